// How the end-to-end harness starts a program: its arguments, its
// environment and standard streams, its limits, and the terminal as the
// program finds it.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "emulator.h"

namespace kestralin::e2e {

// The terminal type the suite runs under (KESTRALIN_TEST_TERM, default xterm-256color).
inline std::string testTerm() {
    const char* term = std::getenv("KESTRALIN_TEST_TERM");
    return term && *term ? term : "xterm-256color";
}

// The program under test: the one KESTRALIN_TEST_PROGRAM names, so that one
// build of these tests can drive another tree's program (the sanitizer
// tree's), else the one built beside them.
inline std::string programUnderTest() {
    const char* program = std::getenv("KESTRALIN_TEST_PROGRAM");
    return program && *program ? program : KESTRALIN_BINARY;
}

// Whether the program under test runs under the address sanitizer: this
// build's own, or another tree's program that KESTRALIN_TEST_PROGRAM_SANITIZED
// says is built with it.
inline bool programUnderAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#else
    const char* sanitized = std::getenv("KESTRALIN_TEST_PROGRAM_SANITIZED");
    return sanitized && *sanitized && std::string_view(sanitized) != "0";
#endif
}

// The program gets a clean environment: TERM, PATH, HOME and LANG=C.UTF-8,
// and the sanitizers' settings when they are set here. The terminal it runs
// on is set up as TerminalSetup says (its size, its character set, its state
// and its answers).
struct LaunchOptions : TerminalSetup {
    std::string program = programUnderTest();
    std::vector<std::string> args;
    std::string term = testTerm();
    // Empty: a fresh temporary directory, removed afterwards.
    std::filesystem::path workDir;
    // Standard input a pipe holding these bytes, then end of file.
    std::optional<std::string> stdinBytes;
    // Standard input opened on this path instead: a FIFO the test holds open
    // for writing, to give keys as the run goes on.
    std::filesystem::path stdinPath;
    // Standard output a file (see Terminal::stdoutText()).
    bool stdoutToFile = false;
    // Standard output opened on this path instead (/dev/full, say).
    std::filesystem::path stdoutPath;
    // Standard output a pipe whose reader has already gone.
    bool stdoutBrokenPipe = false;
    // Of descriptors 0-2, those the program starts with closed, as `<&-` leaves them.
    std::vector<int> closedDescriptors;
    // False: a plain child process in a session of its own with no terminal at
    // all; standard input /dev/null unless stdinBytes, standard output and
    // error files.
    bool withTerminal = true;
    // More of the program's environment, each as NAME=value; one of the
    // names above is replaced.
    std::vector<std::string> environment;
    // The program's file-creation mask; unset, it has this process's.
    std::optional<mode_t> umask;
    // Resource limits the program starts under (setrlimit, soft and hard).
    struct Limit {
        int resource;  // RLIMIT_*
        rlim_t value;
    };
    std::vector<Limit> limits;
    // The program runs as a job of a shell: in a process group of its own in
    // the terminal's foreground, under a parent that stands in for the shell
    // and ends with the program's status. Only so do stop signals stop it:
    // the group of a session's leader has nobody to continue it, and the
    // kernel does not stop it.
    bool asJob = false;
};

// What the program asks a terminal at start: its cursor style, its
// cursor-keys and keypad modes, its name and version, then its device attributes.
inline constexpr std::string_view kStartQueries = "\x1bP$q q\x1b\\\x1b[?1$p\x1b[?66$p\x1b[>q\x1b[c";

}  // namespace kestralin::e2e
