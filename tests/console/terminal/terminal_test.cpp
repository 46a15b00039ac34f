// The POSIX terminal's hold on the process lasts as long as it does.
#include "console/terminal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>
#include <filesystem>
#include <string_view>
#include <unistd.h>

namespace kestralin {
namespace {

int openDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

void (*handlerOf(int signal))(int) {
    struct sigaction action {};
    sigaction(signal, nullptr, &action);
    return action.sa_handler;
}

TEST(PosixTerminal, ItsSignalHandlersAndWakePipeLastAsLongAsItDoes) {
    // It would put a real terminal into raw mode: this runs where the tests
    // have none (as under ctest), never on the developer's own.
    if (isatty(STDIN_FILENO) || isatty(STDOUT_FILENO)) GTEST_SKIP() << "standard input or output is a terminal";
    const auto termBefore = handlerOf(SIGTERM);
    const auto winchBefore = handlerOf(SIGWINCH);
    const int descriptorsBefore = openDescriptors();
    {
        Terminal terminal;
        EXPECT_NE(handlerOf(SIGTERM), termBefore);
        EXPECT_NE(handlerOf(SIGWINCH), winchBefore);
        EXPECT_EQ(openDescriptors(), descriptorsBefore + 2) << "no wake pipe";
        // A terminating signal is noted, wakes a wait and ends it.
        EXPECT_EQ(terminal.endSignal(), 0);
        raise(SIGTERM);
        EXPECT_EQ(terminal.endSignal(), SIGTERM);
        uint8_t buffer[16];
        const TerminalPort::Input input = terminal.read(buffer, sizeof buffer, -1);
        EXPECT_EQ(input.kind, TerminalPort::Input::Kind::Signal);
        EXPECT_EQ(input.signal, SIGTERM);
    }
    EXPECT_EQ(handlerOf(SIGTERM), termBefore);
    EXPECT_EQ(handlerOf(SIGWINCH), winchBefore);
    EXPECT_EQ(openDescriptors(), descriptorsBefore);
    // A new terminal starts without the old one's signal.
    Terminal next;
    EXPECT_EQ(next.endSignal(), 0);
}

// Every signal whose default ends the process is noted as the program's end.
TEST(PosixTerminal, EverySignalThatWouldEndTheProcessEndsTheProgram) {
    if (isatty(STDIN_FILENO) || isatty(STDOUT_FILENO)) GTEST_SKIP() << "standard input or output is a terminal";
    for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                       SIGIO, SIGPWR, SIGRTMIN, SIGRTMAX}) {
        SCOPED_TRACE(strsignal(signal));
        Terminal terminal;
        raise(signal);
        EXPECT_EQ(terminal.endSignal(), signal);
    }
}

// A file-size limit fails the write instead of ending the process.
TEST(PosixTerminal, AFileSizeLimitIsIgnoredAsASignal) {
    if (isatty(STDIN_FILENO) || isatty(STDOUT_FILENO)) GTEST_SKIP() << "standard input or output is a terminal";
    const auto before = handlerOf(SIGXFSZ);
    {
        Terminal terminal;
        EXPECT_EQ(handlerOf(SIGXFSZ), SIG_IGN);
    }
    EXPECT_EQ(handlerOf(SIGXFSZ), before);
}

// No room for keys: the input stays in the pipe, to be read once there is.
TEST(PosixTerminal, AReadWithoutRoomLeavesTheInputWhereItIs) {
    if (isatty(STDIN_FILENO) || isatty(STDOUT_FILENO)) GTEST_SKIP() << "standard input or output is a terminal";
    int keys[2];
    ASSERT_EQ(pipe(keys), 0);
    ASSERT_EQ(::write(keys[1], "abc", 3), 3);
    const int savedInput = dup(STDIN_FILENO);
    ASSERT_GE(savedInput, 0);
    ASSERT_EQ(dup2(keys[0], STDIN_FILENO), STDIN_FILENO);
    {
        Terminal terminal;
        uint8_t buffer[16];
        EXPECT_EQ(terminal.read(buffer, 0, 0).kind, TerminalPort::Input::Kind::Timeout);
        const TerminalPort::Input input = terminal.read(buffer, sizeof buffer, 0);
        EXPECT_EQ(input.kind, TerminalPort::Input::Kind::Bytes);
        EXPECT_EQ(std::string(buffer, buffer + input.count), "abc");
    }
    dup2(savedInput, STDIN_FILENO);
    close(savedInput);
    close(keys[0]);
    close(keys[1]);
}

// Standard input replaced by a pipe holding `keys` for as long as it lives.
class PipedStandardInput {
public:
    explicit PipedStandardInput(std::string_view keys) : saved_(dup(STDIN_FILENO)) {
        int ends[2];
        EXPECT_EQ(pipe(ends), 0);
        EXPECT_EQ(::write(ends[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
        dup2(ends[0], STDIN_FILENO);
        ::close(ends[0]);
        writeEnd_ = ends[1];
    }
    ~PipedStandardInput() {
        dup2(saved_, STDIN_FILENO);
        ::close(saved_);
        ::close(writeEnd_);
    }

private:
    int saved_;
    int writeEnd_ = -1;
};

// A wait that also watches a descriptor ends when it is ready, and reads the
// input only when asked to; a terminating signal ends it first.
TEST(PosixTerminal, AWaitForADescriptorEndsWhenItIsReadyAndReadsKeysOnlyWhenAsked) {
    if (isatty(STDOUT_FILENO)) GTEST_SKIP() << "standard output is a terminal";
    const PipedStandardInput keys("k");
    int watched[2];
    ASSERT_EQ(pipe(watched), 0);
    {
        Terminal terminal;
        uint8_t buffer[16];
        EXPECT_EQ(terminal.readOrReady(watched[0], false, buffer, sizeof buffer, 0).kind,
                  TerminalPort::Input::Kind::Timeout);
        const TerminalPort::Input input = terminal.readOrReady(watched[0], true, buffer, sizeof buffer, 0);
        EXPECT_EQ(input.kind, TerminalPort::Input::Kind::Bytes);
        EXPECT_EQ(input.count, 1u);
        ASSERT_EQ(::write(watched[1], "r", 1), 1);
        EXPECT_EQ(terminal.readOrReady(watched[0], true, buffer, sizeof buffer, -1).kind,
                  TerminalPort::Input::Kind::Ready);
        raise(SIGTERM);
        const TerminalPort::Input signalled = terminal.readOrReady(watched[0], true, buffer, sizeof buffer, -1);
        EXPECT_EQ(signalled.kind, TerminalPort::Input::Kind::Signal);
        EXPECT_EQ(signalled.signal, SIGTERM);
    }
    ::close(watched[0]);
    ::close(watched[1]);
}

// Its questions about the terminal's cursor and modes need a terminal on
// both sides to answer them.
TEST(PosixTerminal, AsksNothingWhereInputOrOutputIsNoTerminal) {
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) GTEST_SKIP() << "standard input and output are a terminal";
    Terminal terminal;
    EXPECT_FALSE(terminal.awaitingReports());
}

}  // namespace
}  // namespace kestralin
