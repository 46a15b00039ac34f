// The program under test as a child process: on a pseudo-terminal of its
// own (or with no terminal at all), in a clean environment, its standard
// streams as the launch options ask, and its end as the kernel reports it.
// It knows nothing of what the terminal shows: the emulator does.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "launch_options.h"
#include "scratch_directory.h"

namespace kestralin::e2e {

// A call of the system that must not fail for the harness to go on: thrown
// with errno's text.
[[noreturn]] void failedCall(const std::string& what);

// A file's bytes as they are; empty when it cannot be read.
std::string fileBytes(const std::filesystem::path& path);

class PtyChild {
public:
    // Starts the program; a temporary directory of its own holds its
    // redirected streams (and its working directory, unless one is given).
    explicit PtyChild(const LaunchOptions& options);
    // A program still running is killed (the job first), and waited for.
    ~PtyChild();
    PtyChild(const PtyChild&) = delete;
    PtyChild& operator=(const PtyChild&) = delete;

    bool hasTerminal() const { return master_ >= 0; }
    // The terminal's master side, from which the program's output is read; -1 without one.
    int master() const { return master_; }
    // Readable once the child has ended; -1 where the kernel gives none.
    int pidfd() const { return pidfd_; }
    // The child waited for: the program, or the shell standing in for one.
    pid_t pid() const { return pid_; }
    // The program itself.
    pid_t programPid() const { return programPid_; }

    // Takes the child's end if it has come (block: waits for it); true once it has ended.
    bool reap(bool block);
    // WEXITSTATUS, or 128 + the signal; none while it runs.
    std::optional<int> exitStatus() const { return exitStatus_; }
    // Stopped by a signal (job control), as the kernel tells.
    bool stopped() const;
    void signal(int signo);

    // Bytes typed on the terminal; what the program leaves unread when it ends is dropped.
    void writeInput(std::string_view bytes);
    // Bytes typed that the program has not read yet.
    int unreadInput() const;
    // Bytes the program has read from anything so far (the kernel's count);
    // none once it has ended or where the count cannot be read.
    std::optional<uint64_t> bytesRead() const;
    // Bytes another program (the shell, say) writes to the terminal.
    void writeAsAnotherProgram(std::string_view bytes);
    // Another program's bytes fill what the terminal holds for its reader.
    void fillWithOtherOutput();
    // The terminal's output suspended (tcflow), or going again.
    void pauseOutput(bool paused);
    // The terminal's new size; the program is told by SIGWINCH.
    void resize(int rows, int cols);

    // The pty's modes now (the slave's, read through the master), set by
    // another program, and as they were before the program started.
    termios currentTermios() const;
    void setTermios(const termios& modes);
    const termios& initialTermios() const { return initialTermios_; }
    ::testing::AssertionResult termiosRestored() const;

    // Redirected runs: what the program wrote to its standard output / error files.
    std::string stdoutText() const;
    std::string stderrText() const;
    const std::filesystem::path& workDir() const { return workDir_; }

private:
    void start(const LaunchOptions& options);

    bool withTerminal_;
    pid_t pid_ = -1;
    pid_t programPid_ = -1;
    int master_ = -1;
    std::string slavePath_;
    int pidfd_ = -1;
    std::optional<int> exitStatus_;
    termios initialTermios_{};
    testing_support::ScratchDirectory tempRoot_{"e2e"};  // the work folder unless given one, the output files
    std::filesystem::path workDir_;
};

}  // namespace kestralin::e2e
