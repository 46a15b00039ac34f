// The POSIX terminal's hold on the process lasts as long as it does, and it
// reads, writes and changes only the descriptors it is given: pipes and a
// pseudo-terminal of the test's own, never the process's standard streams.
#include "console/terminal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace kestralin {
namespace {

using namespace std::chrono_literals;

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

// A pipe's two ends, closed with it.
class Pipe {
public:
    Pipe() { EXPECT_EQ(pipe2(ends_, O_CLOEXEC), 0); }
    ~Pipe() {
        closeWriteEnd();
        if (ends_[0] >= 0) ::close(ends_[0]);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    int readEnd() const { return ends_[0]; }
    int writeEnd() const { return ends_[1]; }
    void put(std::string_view bytes) const {
        ASSERT_EQ(::write(ends_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void closeWriteEnd() {
        if (ends_[1] >= 0) ::close(ends_[1]);
        ends_[1] = -1;
    }

private:
    int ends_[2] = {-1, -1};
};

// The input and output the terminal is given when neither is a terminal: a
// pipe for keys and one for what it writes.
struct PipedTerminal {
    Pipe keys;
    Pipe output;
};

TEST(PosixTerminal, ItsSignalHandlersAndWakePipeLastAsLongAsItDoes) {
    const PipedTerminal ends;
    const auto termBefore = handlerOf(SIGTERM);
    const auto winchBefore = handlerOf(SIGWINCH);
    const int descriptorsBefore = openDescriptors();
    {
        Terminal terminal(ends.keys.readEnd(), ends.output.writeEnd());
        EXPECT_NE(handlerOf(SIGTERM), termBefore);
        EXPECT_NE(handlerOf(SIGWINCH), winchBefore);
        EXPECT_EQ(openDescriptors(), descriptorsBefore + 2) << "no wake pipe";
        // A terminating signal is noted, wakes a wait and ends it.
        EXPECT_EQ(terminal.endSignal(), 0);
        raise(SIGTERM);
        EXPECT_EQ(terminal.endSignal(), SIGTERM);
        uint8_t buffer[16];
        const TerminalPort::Input input = terminal.read(buffer, sizeof buffer, std::nullopt);
        EXPECT_EQ(input.kind, TerminalPort::Input::Kind::Signal);
        EXPECT_EQ(input.signal, SIGTERM);
    }
    EXPECT_EQ(handlerOf(SIGTERM), termBefore);
    EXPECT_EQ(handlerOf(SIGWINCH), winchBefore);
    EXPECT_EQ(openDescriptors(), descriptorsBefore);
    // A new terminal starts without the old one's signal.
    Terminal next(ends.keys.readEnd(), ends.output.writeEnd());
    EXPECT_EQ(next.endSignal(), 0);
}

// Every signal whose default ends the process is noted as the program's end.
TEST(PosixTerminal, EverySignalThatWouldEndTheProcessEndsTheProgram) {
    const PipedTerminal ends;
    for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                       SIGIO, SIGPWR, SIGRTMIN, SIGRTMAX}) {
        SCOPED_TRACE(strsignal(signal));
        Terminal terminal(ends.keys.readEnd(), ends.output.writeEnd());
        raise(signal);
        EXPECT_EQ(terminal.endSignal(), signal);
    }
}

// A file-size limit fails the write instead of ending the process.
TEST(PosixTerminal, AFileSizeLimitIsIgnoredAsASignal) {
    const PipedTerminal ends;
    const auto before = handlerOf(SIGXFSZ);
    {
        Terminal terminal(ends.keys.readEnd(), ends.output.writeEnd());
        EXPECT_EQ(handlerOf(SIGXFSZ), SIG_IGN);
    }
    EXPECT_EQ(handlerOf(SIGXFSZ), before);
}

// No space for keys: the input stays in the pipe, to be read once there is.
// Its end is an end, not a hang-up: a pipe is no terminal.
TEST(PosixTerminal, AReadWithoutSpaceLeavesTheInputWhereItIs) {
    PipedTerminal ends;
    ends.keys.put("abc");
    Terminal terminal(ends.keys.readEnd(), ends.output.writeEnd());
    EXPECT_FALSE(terminal.inputIsTerminal());
    EXPECT_FALSE(terminal.outputIsTerminal());
    uint8_t buffer[16];
    EXPECT_EQ(terminal.read(buffer, 0, 0ms).kind, TerminalPort::Input::Kind::Timeout);
    const TerminalPort::Input input = terminal.read(buffer, sizeof buffer, 0ms);
    EXPECT_EQ(input.kind, TerminalPort::Input::Kind::Bytes);
    EXPECT_EQ(std::string(buffer, buffer + input.count), "abc");
    ends.keys.closeWriteEnd();
    EXPECT_EQ(terminal.read(buffer, sizeof buffer, std::nullopt).kind, TerminalPort::Input::Kind::End);
}

// Plain text goes to the output it was given, whatever that is.
TEST(PosixTerminal, TextGoesToItsOwnOutput) {
    const PipedTerminal ends;
    Terminal terminal(ends.keys.readEnd(), ends.output.writeEnd());
    EXPECT_EQ(terminal.writeText("final screen\n"), 0);
    char text[32] = {};
    EXPECT_EQ(::read(ends.output.readEnd(), text, sizeof text), 13);
    EXPECT_STREQ(text, "final screen\n");
}

// A wait that also watches a descriptor ends when it is ready, and reads the
// input only when asked to; a terminating signal ends it first.
TEST(PosixTerminal, AWaitForADescriptorEndsWhenItIsReadyAndReadsKeysOnlyWhenAsked) {
    PipedTerminal ends;
    ends.keys.put("k");
    const Pipe watched;
    Terminal terminal(ends.keys.readEnd(), ends.output.writeEnd());
    uint8_t buffer[16];
    EXPECT_EQ(terminal.readOrReady(watched.readEnd(), false, buffer, sizeof buffer, 0ms).kind,
              TerminalPort::Input::Kind::Timeout);
    const TerminalPort::Input input = terminal.readOrReady(watched.readEnd(), true, buffer, sizeof buffer, 0ms);
    EXPECT_EQ(input.kind, TerminalPort::Input::Kind::Bytes);
    EXPECT_EQ(input.count, 1u);
    watched.put("r");
    EXPECT_EQ(terminal.readOrReady(watched.readEnd(), true, buffer, sizeof buffer, std::nullopt).kind,
              TerminalPort::Input::Kind::Ready);
    raise(SIGTERM);
    const TerminalPort::Input signalled =
        terminal.readOrReady(watched.readEnd(), true, buffer, sizeof buffer, std::nullopt);
    EXPECT_EQ(signalled.kind, TerminalPort::Input::Kind::Signal);
    EXPECT_EQ(signalled.signal, SIGTERM);
}

// Its questions about the terminal's cursor and modes need a terminal on
// both sides to answer them.
TEST(PosixTerminal, AsksNothingWhereInputOrOutputIsNoTerminal) {
    const PipedTerminal ends;
    Terminal terminal(ends.keys.readEnd(), ends.output.writeEnd());
    EXPECT_FALSE(terminal.awaitingReports());
    pollfd written{ends.output.readEnd(), POLLIN, 0};
    EXPECT_EQ(poll(&written, 1, 0), 0) << "wrote to a pipe";
}

// A pseudo-terminal of the test's own, of a known type and size, its
// controller side read back. TERM is put back afterwards.
class PtyTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* term = std::getenv("TERM")) savedTerm_ = term;
        setenv("TERM", "xterm-256color", 1);
        winsize size{};
        size.ws_row = 30;
        size.ws_col = 100;
        ASSERT_EQ(openpty(&controller_, &device_, nullptr, nullptr, &size), 0);
        ASSERT_EQ(tcgetattr(device_, &asFound_), 0);
    }
    void TearDown() override {
        if (controller_ >= 0) ::close(controller_);
        if (device_ >= 0) ::close(device_);
        if (savedTerm_) setenv("TERM", savedTerm_->c_str(), 1);
        else unsetenv("TERM");
    }
    // What the terminal wrote so far, waiting for its first byte.
    std::string written() const {
        std::string bytes;
        pollfd ready{controller_, POLLIN, 0};
        for (int wait = 5000; poll(&ready, 1, wait) > 0 && (ready.revents & POLLIN); wait = 0) {
            char chunk[256];
            const ssize_t n = ::read(controller_, chunk, sizeof chunk);
            if (n <= 0) break;
            bytes.append(chunk, static_cast<size_t>(n));
        }
        return bytes;
    }
    void hangUp() {
        ::close(controller_);
        controller_ = -1;
    }

    int controller_ = -1;
    int device_ = -1;
    termios asFound_{};

private:
    std::optional<std::string> savedTerm_;
};

// On a terminal it is given, it takes raw mode there, asks its questions
// there, reads its size from it, and gives the modes back as they were.
TEST_F(PtyTerminal, TakesRawModeAndAsksOnItsOwnTerminalAndGivesItBack) {
    {
        Terminal terminal(device_, device_);
        EXPECT_TRUE(terminal.inputIsTerminal());
        EXPECT_TRUE(terminal.outputIsTerminal());
        termios raw{};
        ASSERT_EQ(tcgetattr(device_, &raw), 0);
        EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
        EXPECT_TRUE(terminal.awaitingReports());
        EXPECT_NE(written().find("\x1b[c"), std::string::npos) << "no device attributes query";
        const TerminalCaps caps = terminal.caps();
        EXPECT_EQ(caps.rows, 30);
        EXPECT_EQ(caps.cols, 100);
        // A key typed there is read at once, unechoed.
        ASSERT_EQ(::write(controller_, "q", 1), 1);
        uint8_t buffer[16];
        const TerminalPort::Input input = terminal.read(buffer, sizeof buffer, 5000ms);
        ASSERT_EQ(input.kind, TerminalPort::Input::Kind::Bytes);
        EXPECT_EQ(std::string(buffer, buffer + input.count), "q");
        terminal.restore();
        EXPECT_NE(written().find("\x1b[0m"), std::string::npos) << "no restore bytes";
    }
    termios after{};
    ASSERT_EQ(tcgetattr(device_, &after), 0);
    EXPECT_EQ(after.c_lflag, asFound_.c_lflag);
    EXPECT_EQ(after.c_iflag, asFound_.c_iflag);
}

// A terminal whose other side has gone has hung up: the program ends as by SIGHUP.
TEST_F(PtyTerminal, ATerminalThatHasGoneIsAHangUp) {
    Terminal terminal(device_, device_);
    written();
    hangUp();
    uint8_t buffer[16];
    const TerminalPort::Input input = terminal.read(buffer, sizeof buffer, 5000ms);
    EXPECT_EQ(input.kind, TerminalPort::Input::Kind::Signal);
    EXPECT_EQ(input.signal, SIGHUP);
}

}  // namespace
}  // namespace kestralin
