// The POSIX terminal's hold on the process lasts as long as it does.
#include "console/terminal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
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

// Its questions about the terminal's cursor and modes need a terminal on
// both sides to answer them.
TEST(PosixTerminal, AsksNothingWhereInputOrOutputIsNoTerminal) {
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) GTEST_SKIP() << "standard input and output are a terminal";
    Terminal terminal;
    EXPECT_FALSE(terminal.awaitingReports());
}

}  // namespace
}  // namespace kestralin
