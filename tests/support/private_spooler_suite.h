// A test suite against the test printer (tests/printer/test_printer.sh),
// unit or end-to-end: its scheduler started once for the suite in a folder
// of its own (two runs of a suite at once each have their own), CUPS_SERVER
// pointed at it and HOME there, which keeps out an operator's own default.
// What the suite set in the environment is put back at its end. Its default
// destination, "capture", writes each job's bytes to a file of its own.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "private_scheduler.h"

namespace kestralin::testing_support {

// The one job in `now` that is not in `before`, or nothing with a failure.
inline std::optional<int> theOneNewJob(const std::set<int>& before, const std::set<int>& now) {
    std::vector<int> made;
    for (int id : now)
        if (!before.contains(id)) made.push_back(id);
    EXPECT_EQ(made.size(), 1u) << "jobs made";
    if (made.size() != 1) return std::nullopt;
    return made.front();
}

// `Suite`, the fixture itself, gives each fixture its own scheduler and folder.
template <class Suite>
class PrivateSpoolerSuite : public ::testing::Test {
protected:
    // For SetUpTestSuite: the folder made from `pattern` (short: a socket
    // path must be), CUPS_SERVER and HOME pointed into it; false, with the
    // start's error, when there is none.
    static bool makeSuiteFolder(const char* pattern) {
        std::string name = pattern;
        if (!::mkdtemp(name.data())) {
            startError_ = "no temporary folder";
            return false;
        }
        dir_ = name;
        setForTheSuite("CUPS_SERVER", socket().string());
        setForTheSuite("HOME", dir_.string());
        return true;
    }

    // Set (or, with nothing, unset) until the suite ends.
    static void setForTheSuite(const char* name, const std::optional<std::string>& value) {
        const char* was = std::getenv(name);
        savedEnvironment_.emplace_back(name, was ? std::optional<std::string>(was) : std::nullopt);
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }

    // For SetUpTestSuite, once the environment is set: the scheduler started.
    static void startSuiteScheduler() {
        scheduler_.emplace(KESTRALIN_TEST_PRINTER, dir_);
        startError_ = startScheduler();
    }

    static void TearDownTestSuite() {
        if (dir_.empty()) return;
        scheduler_->end();
        scheduler_->removeFolder(suiteFailed());
        scheduler_.reset();
        for (auto it = savedEnvironment_.rbegin(); it != savedEnvironment_.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
        savedEnvironment_.clear();
        dir_.clear();
    }

    // For SetUp (under ASSERT_NO_FATAL_FAILURE): the suite's scheduler
    // running, with its queue put back as it was (present, the default,
    // enabled, accepting), and no local printer that `printer` (what the
    // test prints through) would use instead.
    static void readyForATest(std::string_view printer) {
        ASSERT_TRUE(startError_.empty()) << startError_;
        for (const char* device : {"/dev/lp0", "/dev/usb/lp0"})
            ASSERT_FALSE(std::filesystem::exists(device))
                << device << " exists on this machine: " << printer << " would print there, "
                << "not to the test printer";
        const std::string error = startScheduler();
        ASSERT_TRUE(error.empty()) << error;
    }

    static std::filesystem::path socket() { return dir_ / "cups.sock"; }

    // Started (again, after a stop or a kill), or just the queue put back:
    // "" or what went wrong.
    static std::string startScheduler() { return scheduler_->start(); }

    // The script's `command` (stop, kill) on the suite's scheduler; its output.
    static std::string script(const std::string& command, int* status = nullptr) {
        return commandOutput(std::string(KESTRALIN_TEST_PRINTER) + " " + command + " " + dir_.string(), status);
    }

    // An administration command (cupsdisable, lpadmin ...) on the private
    // scheduler; they live in sbin, which a user's PATH may lack.
    static ::testing::AssertionResult admin(const std::string& command) {
        int status = -1;
        const std::string output = commandOutput("PATH=\"$PATH:/usr/sbin:/sbin\" " + command + " 2>&1", &status);
        if (status == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << command << ": status " << status << ": " << output;
    }

    static std::filesystem::path jobFile(int id) { return dir_ / "jobs" / ("job-" + std::to_string(id)); }

    // The job files the printer has written whole so far.
    static std::vector<std::filesystem::path> jobPaths() {
        std::vector<std::filesystem::path> files;
        std::error_code error;
        for (std::filesystem::directory_iterator it(dir_ / "jobs", error), end; !error && it != end;
             it.increment(error))
            if (it->path().filename().string().starts_with("job-")) files.push_back(it->path());
        return files;
    }

    static size_t jobFiles() { return jobPaths().size(); }

    static inline std::filesystem::path dir_;
    static inline std::optional<PrivateScheduler> scheduler_;
    static inline std::string startError_ = "the test printer was never started";
    static inline std::vector<std::pair<std::string, std::optional<std::string>>> savedEnvironment_;
};

}  // namespace kestralin::testing_support
