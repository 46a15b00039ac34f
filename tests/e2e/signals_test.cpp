// Signals from outside and a terminal that misbehaves: an end signal while
// the terminal takes no more output, the job-control stops and the continue
// after them, every signal whose default would end the process, and a
// file-size limit.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "program_screens.h"
#include "terminal_harness.h"

namespace kestralin::e2e {
namespace {

namespace fs = std::filesystem;

// The cursor-keys mode of both terminal types the suite runs under: set by
// the keypad's transmit mode, reset when it is given back.
constexpr std::string_view kCursorKeysOn = "\x1b[?1h";
constexpr std::string_view kCursorKeysOff = "\x1b[?1l";

// The terminal as it was before the program: modes, cursor, pen, keypad.
::testing::AssertionResult terminalGivenBack(const Terminal& t, size_t since = 0) {
    if (auto modes = t.termiosRestored(); !modes) return modes;
    // The key modes are changed only once the terminal has answered what
    // they were: a program ended before its answer came changed nothing, and
    // has nothing to give back.
    const std::string& sent = t.transcript();
    const size_t off = sent.rfind(kCursorKeysOff);
    const size_t on = sent.rfind(kCursorKeysOn);
    if (on != std::string::npos && (off == std::string::npos || off < since || on > off))
        return ::testing::AssertionFailure() << "the keypad left in transmit mode\n" << t.dump();
    if (!t.cursorVisible()) return ::testing::AssertionFailure() << "the cursor left hidden\n" << t.dump();
    if (t.penFg().kind != Colour::Kind::Default || t.penBg().kind != Colour::Kind::Default || t.penBold() ||
        t.penBlink() || t.penReverse())
        return ::testing::AssertionFailure() << "the pen not the terminal's own: " << t.penFg().describe() << " on "
                                             << t.penBg().describe() << "\n"
                                             << t.dump();
    return ::testing::AssertionSuccess();
}

// The program's own modes: keys one by one, unechoed, Ctrl-C, Ctrl-Z and
// Ctrl-S as keys.
::testing::AssertionResult inRawMode(const Terminal& t) {
    const termios now = t.currentTermios();
    const tcflag_t local = now.c_lflag & (ICANON | ECHO | ISIG | IEXTEN);
    const tcflag_t input = now.c_iflag & (IXON | ICRNL);
    if (local == 0 && input == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not the program's raw mode: c_lflag bits 0" << std::oct << local
                                         << ", c_iflag bits 0" << input;
}

// Looks now and then (the kernel tells nobody) until `seen` holds, reading
// output meanwhile.
::testing::AssertionResult waitSeen(Terminal& t, const std::function<bool()>& seen, std::string_view what) {
    const auto deadline = std::chrono::steady_clock::now() + kDefaultTimeout;
    while (!seen()) {
        if (std::chrono::steady_clock::now() > deadline || !t.running())
            return ::testing::AssertionFailure() << "never seen: " << what << "\n" << t.dump();
        t.pumpFor(2ms);
    }
    return ::testing::AssertionSuccess();
}

// The system call the program waits in, and on which descriptor; -1 when it
// waits in none (or /proc does not tell).
struct Waiting {
    long call = -1;
    int fd = -1;
};

Waiting waitingIn(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    Waiting waiting;
    std::string fd;
    if (!(in >> waiting.call >> fd)) return {};
    waiting.fd = static_cast<int>(std::stol(fd, nullptr, 16));
    return waiting;
}

bool blockedWritingTheScreen(pid_t pid) {
    const Waiting waiting = waitingIn(pid);
    return waiting.call == SYS_write && waiting.fd == STDOUT_FILENO;
}

bool readingFrom(pid_t pid, const fs::path& path) {
    const Waiting waiting = waitingIn(pid);
    std::error_code ignored;
    return waiting.call == SYS_read &&
           fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(waiting.fd), ignored) == path;
}

// Lines "line 01" ... each with an LF.
std::string numberedLines(int first, int last) {
    std::string text;
    for (int n = first; n <= last; ++n) text += std::string("line ") + (n < 10 ? "0" : "") + std::to_string(n) + "\n";
    return text;
}

// Those lines from row 1 as a decode to the screen shows them, with the
// closing notice two rows below the last.
GoldenScreen linesWithNotice(int count) {
    GoldenScreen image;
    for (int n = 1; n <= count; ++n) image.put(n, 1, std::string("line ") + (n < 10 ? "0" : "") + std::to_string(n));
    return withClosingNotice(image, count + 3);
}

LaunchOptions asJobIn(const ScratchDirectory& dir) {
    LaunchOptions options;
    options.workDir = dir.path();
    options.asJob = true;
    return options;
}

// --- an end signal while the terminal takes no output ---

enum class Stall { OutputPaused, ReaderStopped };

struct StalledCase {
    const char* name;
    int signo;
    Stall stall;
    friend void PrintTo(const StalledCase& c, std::ostream* out) { *out << c.name; }
};

class EndSignalOnAStalledTerminal : public ::testing::TestWithParam<StalledCase> {};

// The program waits in a write the terminal does not take: the signal ends
// it all the same, the modes given back at once.
TEST_P(EndSignalOnAStalledTerminal, EndsWith128PlusTheSignal) {
    const StalledCase& c = GetParam();
    ScratchDirectory dir;
    Terminal t = onTerminalIn(dir);
    if (c.stall == Stall::OutputPaused) {
        // Paused at a prompt: the echo of the keys waits.
        ASSERT_TRUE(reachMenu(t));
        t.pauseOutput(true);
        t.send("12");
    } else {
        // A decode to the screen whose reader stops as it starts: its frames
        // wait. Rows of line-drawing glyphs, each unlike the last, so that
        // every frame is large.
        std::string text;
        for (int line = 0; text.size() < (16u << 20); ++line) {
            for (int col = 0; col < 79; ++col) text += static_cast<char>(0xB0 + (line + col) % 48);
            text += '\n';
        }
        dir.write("long.enc", shiftedUp(text, 9));
        ASSERT_TRUE(reachMenu(t));
        GoldenScreen screen;
        ASSERT_TRUE(answerDecodeDialog(t, screen, {"long.enc", "", "9", "S"}));
        ASSERT_TRUE(waitForNotice(t, withDataDiskNotice(screen, 17), "the data-disk notice"));
        t.stallReader(true);
        t.fillWithOtherOutput();
        t.send("\r");
    }
    ASSERT_TRUE(waitSeen(t, [&] { return blockedWritingTheScreen(t.pid()); }, "the program waiting in a write"));

    t.signal(c.signo);
    EXPECT_EQ(t.waitExit(), 128 + c.signo);
    EXPECT_TRUE(t.termiosRestored());
    if (c.stall == Stall::OutputPaused) t.pauseOutput(false);
    t.stallReader(false);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, EndSignalOnAStalledTerminal,
    ::testing::Values(StalledCase{"TermOutputPaused", SIGTERM, Stall::OutputPaused},
                      StalledCase{"HangUpOutputPaused", SIGHUP, Stall::OutputPaused},
                      StalledCase{"InterruptOutputPaused", SIGINT, Stall::OutputPaused},
                      StalledCase{"QuitOutputPaused", SIGQUIT, Stall::OutputPaused},
                      StalledCase{"TermReaderStopped", SIGTERM, Stall::ReaderStopped},
                      StalledCase{"HangUpReaderStopped", SIGHUP, Stall::ReaderStopped},
                      StalledCase{"InterruptReaderStopped", SIGINT, Stall::ReaderStopped},
                      StalledCase{"QuitReaderStopped", SIGQUIT, Stall::ReaderStopped}),
    [](const auto& p) { return std::string(p.param.name); });

// --- job control ---

// What the shell shows once the job has stopped, over the program's screen.
constexpr std::string_view kShellText = "\x1b[H\x1b[2J$ kill -TSTP %1\r\n[1]+  Stopped  kestralin\r\n$ fg\r\n";

// Stops the program by `signo`, checks the terminal is the shell's while it
// is stopped, lets the shell write over the screen and continues it. `since`
// is where the transcript stood at the stop.
void stopThenContinue(Terminal& t, int signo) {
    const size_t atStop = t.transcript().size();
    t.signal(signo);
    ASSERT_TRUE(t.waitStopped(true, "stopped by the signal"));
    if (signo == SIGSTOP) {
        // Nothing can be done before this stop: the shell puts its own modes back.
        t.setTermios(t.initialTermios());
    } else {
        // Everything written before the stop is there to read.
        ASSERT_TRUE(t.waitFor([&](Terminal& s) { return terminalGivenBack(s, atStop); },
                              "the terminal given back while stopped"))
            << terminalGivenBack(t, atStop).message();
        EXPECT_TRUE(t.stopped());
    }
    t.writeAsAnotherProgram(kShellText);
    ASSERT_TRUE(t.waitForText(3, 1, "$ fg"));
    t.signal(SIGCONT);
    ASSERT_TRUE(t.waitStopped(false, "continued"));
}

// Taken again: the program's modes, the keypad transmitting.
void expectTakenAgain(const Terminal& t, size_t atContinue) {
    EXPECT_TRUE(inRawMode(t));
    EXPECT_NE(t.transcript().find(kCursorKeysOn, atContinue), std::string::npos) << "the keypad not transmitting";
}

struct StopCase {
    const char* name;
    int signo;
    friend void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }
};

class StoppedAtTheMenu : public ::testing::TestWithParam<StopCase> {};

// At a prompt with an answer begun: the whole screen back, the answer and the
// cursor where they were; Ctrl-Z typed then is a key as before, not a stop.
TEST_P(StoppedAtTheMenu, TheWholeScreenComesBackAndTheAnswerGoesOn) {
    ScratchDirectory dir;
    Terminal t(asJobIn(dir));
    ASSERT_TRUE(reachMenu(t));
    t.send("12");
    GoldenScreen answered = menuScreen();
    answered.put(19, 48, "12");
    ASSERT_TRUE(waitForQuestion(t, answered, 19, 50, "the answer begun"));

    stopThenContinue(t, GetParam().signo);
    const size_t atContinue = t.transcript().size();
    ASSERT_TRUE(waitForQuestion(t, answered, 19, 50, "the screen drawn anew"));
    expectTakenAgain(t, atContinue);
    ASSERT_TRUE(cellsColoured(t, 1, 25, kGrey, kBlue));

    t.send("\x1a");
    t.send("3");
    ASSERT_TRUE(waitForQuestion(t, answered.put(19, 50, "3"), 19, 51, "the answer going on past Ctrl-Z"));
    EXPECT_FALSE(t.stopped());
    t.send("\r");
    ASSERT_TRUE(t.waitFor(menuShown, "the menu again"));
    t.send("3\r");
    EXPECT_EQ(t.waitExit(), 0) << t.dump();
    EXPECT_TRUE(terminalGivenBack(t));
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedAtTheMenu,
                         ::testing::Values(StopCase{"TerminalStop", SIGTSTP}, StopCase{"TerminalInput", SIGTTIN},
                                           StopCase{"TerminalOutput", SIGTTOU}, StopCase{"Stop", SIGSTOP}),
                         [](const auto& p) { return std::string(p.param.name); });

// A terminating signal to a stopped program waits for the continue (as the
// shell's kill sends along), then ends it.
TEST(EndWhileStopped, ATerminatingSignalEndsTheProgramOnceContinued) {
    ScratchDirectory dir;
    Terminal t(asJobIn(dir));
    ASSERT_TRUE(reachMenu(t));
    t.signal(SIGTSTP);
    ASSERT_TRUE(t.waitStopped(true, "stopped by SIGTSTP"));
    t.signal(SIGTERM);
    t.signal(SIGCONT);
    EXPECT_EQ(t.waitExit(), 128 + SIGTERM) << t.dump();
    EXPECT_TRUE(terminalGivenBack(t));
}

TEST(StoppedAtTheTitle, TheTitleComesBackAndTheSpaceBarGoesOn) {
    ScratchDirectory dir;
    Terminal t(asJobIn(dir));
    ASSERT_TRUE(t.waitFor(titleShown, "the title"));
    stopThenContinue(t, SIGTSTP);
    const size_t atContinue = t.transcript().size();
    ASSERT_TRUE(waitForScreen(t, titleScreen(), "the title drawn anew"));
    ASSERT_TRUE(t.waitFor(titleShown, "the title with its cursor hidden"));
    expectTakenAgain(t, atContinue);
    t.send(" ");
    ASSERT_TRUE(t.waitFor(menuShown, "the menu"));
    t.send("3\r");
    EXPECT_EQ(t.waitExit(), 0) << t.dump();
}

TEST(StoppedAtTheClosingNotice, TheTextAndTheNoticeComeBack) {
    ScratchDirectory dir;
    dir.write("short.enc", shiftedUp(numberedLines(1, 4), 17));
    Terminal t(asJobIn(dir));
    ASSERT_TRUE(reachMenu(t));
    GoldenScreen screen;
    ASSERT_TRUE(answerDecodeDialog(t, screen, {"short.enc", "", "17", "S"}));
    ASSERT_TRUE(waitForNotice(t, withDataDiskNotice(screen, 17), "the data-disk notice"));
    t.send("\r");
    const GoldenScreen decoded = linesWithNotice(4);
    ASSERT_TRUE(waitForNotice(t, decoded, "the text and the closing notice"));

    stopThenContinue(t, SIGTSTP);
    const size_t atContinue = t.transcript().size();
    ASSERT_TRUE(waitForNotice(t, decoded, "the text and the notice drawn anew"));
    expectTakenAgain(t, atContinue);
    t.send("\r");
    ASSERT_TRUE(t.waitFor(menuShown, "the menu"));
    t.send("3\r");
    EXPECT_EQ(t.waitExit(), 0) << t.dump();
}

// A pass whose input is a FIFO fed by this test: stopped while it waits for
// more, it draws the whole screen anew as it goes on, so that nothing the
// shell wrote meanwhile stays.
TEST(StoppedDuringAPass, TheRowsShownBeforeTheStopAreDrawnAgain) {
    ScratchDirectory dir;
    const fs::path fifo = dir.path() / "slow.enc";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Read and write: the open does not wait, and the program's reads wait
    // for more while this end is open.
    int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct CloseAtEnd {
        int& fd;
        ~CloseAtEnd() {
            if (fd >= 0) ::close(fd);
        }
    } closeAtEnd{fd};
    const auto feed = [&](const std::string& text) {
        const std::string bytes = shiftedUp(text, 17);
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())) << std::strerror(errno);
    };
    feed(numberedLines(1, 5));

    Terminal t(asJobIn(dir));
    ASSERT_TRUE(reachMenu(t));
    GoldenScreen screen;
    ASSERT_TRUE(answerDecodeDialog(t, screen, {"slow.enc", "", "17", "S"}));
    ASSERT_TRUE(waitForNotice(t, withDataDiskNotice(screen, 17), "the data-disk notice"));
    t.send("\r");
    ASSERT_TRUE(waitSeen(t, [&] { return readingFrom(t.pid(), fifo); }, "the pass waiting for more input"));

    stopThenContinue(t, SIGTSTP);
    const size_t atContinue = t.transcript().size();
    feed(numberedLines(6, 10));
    ::close(fd);
    fd = -1;
    ASSERT_TRUE(waitForNotice(t, linesWithNotice(10), "every row and the closing notice"));
    expectTakenAgain(t, atContinue);
    t.send("\r");
    ASSERT_TRUE(t.waitFor(menuShown, "the menu"));
    t.send("3\r");
    EXPECT_EQ(t.waitExit(), 0) << t.dump();
}

// --- every signal whose default would end the process ---

struct EndCase {
    const char* name;
    int signo;
    friend void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }
};

class SignalThatEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(SignalThatEnds, GivesTheTerminalBackWith128PlusTheSignal) {
    Terminal t;
    ASSERT_TRUE(t.waitFor([](Terminal& s) { return s.bg(1, 1).isIndex(kBlue); }, "the title's first frame"));
    t.signal(GetParam().signo);
    EXPECT_EQ(t.waitExit(), 128 + GetParam().signo) << t.dump();
    EXPECT_TRUE(terminalGivenBack(t));
}

std::vector<EndCase> endCases() {
    std::vector<EndCase> cases{
        {"Interrupt", SIGINT}, {"Quit", SIGQUIT}, {"User1", SIGUSR1}, {"User2", SIGUSR2},
        {"Alarm", SIGALRM}, {"VirtualAlarm", SIGVTALRM}, {"Profiling", SIGPROF}, {"CpuLimit", SIGXCPU},
        {"InputOutput", SIGIO}, {"Power", SIGPWR}, {"StackFault", SIGSTKFLT},
        // Faults of the program's own: it dies of them, the terminal given back first.
        {"Trap", SIGTRAP}, {"BadSystemCall", SIGSYS}};
    // The real-time signals' numbers are known only at run time.
    cases.push_back({"RealTimeFirst", SIGRTMIN});
    cases.push_back({"RealTimeLast", SIGRTMAX});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalThatEnds, ::testing::ValuesIn(endCases()),
                         [](const auto& p) { return std::string(p.param.name); });

// --- a file-size limit ---

// The limit fails the write that reaches it: a full disk, whose prompt asks
// again while it lasts; every byte under the limit is in the file.
TEST(FileSizeLimit, IsAFullDiskNotTheEnd) {
    ScratchDirectory dir;
    std::string text;
    for (int line = 0; text.size() < (256u << 10); ++line) text += "line " + std::to_string(line) + " of the text\r\n";
    dir.write("long.txt", text);
    constexpr rlim_t kLimit = 64 << 10;
    LaunchOptions options;
    options.workDir = dir.path();
    options.limits = {{RLIMIT_FSIZE, kLimit}};
    Terminal t(options);
    ASSERT_TRUE(reachMenu(t));
    ASSERT_TRUE(answerEncodeDialog(t, {"long.txt", "", "42", "long.enc", ""}));
    t.send("\r");

    const std::string prompt = "DISK FULL. REPLACE AND PRESS ENTER.";
    const int answerCol = 1 + static_cast<int>(prompt.size());
    GoldenScreen full;
    full.put(12, 32, "*** Encoding ***");
    ASSERT_TRUE(waitForQuestion(t, full.put(13, 1, prompt), 13, answerCol, "the disk-full prompt"));
    t.send("\r");
    ASSERT_TRUE(waitForQuestion(t, full.put(14, 1, prompt), 14, answerCol, "the prompt again"));
    EXPECT_TRUE(bytesEqual(dir.read("long.enc"), shiftedUp(text, 42).substr(0, kLimit)));
    t.send("\x03");
    ASSERT_TRUE(t.waitForText(15, 1, "Hit any key to return to system"));
    ASSERT_TRUE(stillWaitingFor(t));
    t.send("q");
    EXPECT_EQ(t.waitExit(), 130) << t.dump();
    EXPECT_TRUE(terminalGivenBack(t));
}

}  // namespace
}  // namespace kestralin::e2e
