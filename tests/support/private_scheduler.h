// The test printer's scheduler (tests/printer/test_printer.sh) for the
// printer tests, unit and end-to-end: a child of the test process, tied to
// it, so that it never outlives the test however the test ends; its log is
// kept when a test of the suite failed.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "tied_process.h"

namespace kestralin::testing_support {

// Runs a command line; its standard output, and its wait status in `status`.
inline std::string commandOutput(const std::string& command, int* status = nullptr) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        if (status) *status = -1;
        return "";
    }
    std::string output;
    std::array<char, 512> buffer;
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), n);
    const int result = ::pclose(pipe);
    if (status) *status = result;
    return output;
}

class PrivateScheduler {
public:
    PrivateScheduler(std::string script, std::filesystem::path dir) : script_(std::move(script)), dir_(std::move(dir)) {}
    ~PrivateScheduler() { end(); }
    PrivateScheduler(const PrivateScheduler&) = delete;
    PrivateScheduler& operator=(const PrivateScheduler&) = delete;

    std::filesystem::path socket() const { return dir_ / "cups.sock"; }

    // Started, unless it runs already (one stopped or killed since is
    // reaped and another started), and its queue put back as at start:
    // "" once it answers, else what went wrong.
    std::string start() {
        if (pid_ > 0 && reapChild(pid_, false)) pid_ = -1;
        if (pid_ < 0) {
            pid_ = startTiedToThisProcess({script_, "serve", dir_.string()});
            if (pid_ < 0) return "the test printer could not be started: " + std::string(std::strerror(errno));
        }
        int status = -1;
        const std::string output = commandOutput(script_ + " ready " + dir_.string(), &status);
        if (status != 0 || output != socket().string() + "\n")
            return "the test printer did not start (status " + std::to_string(status) + ", output \"" + output +
                   "\"): see the messages above";
        return "";
    }

    // Stopped, and reaped.
    void end() {
        if (pid_ < 0) return;
        commandOutput(script_ + " stop " + dir_.string());
        // The script's stop ends with SIGKILL for a scheduler that will not
        // go; one that never became the scheduler is killed here.
        if (!reapChild(pid_, false)) {
            ::kill(pid_, SIGKILL);
            reapChild(pid_, true);
        }
        pid_ = -1;
    }

    // The folder removed, but for the scheduler's log when `keepLog` (a test
    // failed): its path and its last lines go to the test's output.
    void removeFolder(bool keepLog) {
        std::error_code ignored;
        if (!keepLog) {
            std::filesystem::remove_all(dir_, ignored);
            return;
        }
        for (const auto& entry : std::filesystem::directory_iterator(dir_, ignored))
            if (entry.path().filename() != "log") std::filesystem::remove_all(entry.path(), ignored);
        std::cerr << "The test printer's log is kept in " << (dir_ / "log").string() << "; its error_log ends:\n"
                  << commandOutput("tail -40 " + (dir_ / "log" / "error_log").string()) << std::flush;
    }

private:
    std::string script_;
    std::filesystem::path dir_;
    pid_t pid_ = -1;
};

// Whether a test of the suite running now has failed (from TearDownTestSuite).
inline bool suiteFailed() {
    const ::testing::TestSuite* suite = ::testing::UnitTest::GetInstance()->current_test_suite();
    return suite && suite->Failed();
}

}  // namespace kestralin::testing_support
