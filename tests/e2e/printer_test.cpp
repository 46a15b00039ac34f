// Decoding to the printer, against a private print spooler
// (tests/printer/test_printer.sh): its default destination "capture" keeps
// each job's bytes in a file of its own, so a test reads back exactly what
// the printer was sent, and how many jobs it took.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "private_spooler_suite.h"
#include "program_screens.h"
#include "terminal_harness.h"

namespace kestralin::e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kQueue = "capture";
// A guard against a hang, never a measure.
constexpr Millis kJobTimeout = 30s;
constexpr int kSeed = 42;
constexpr std::string_view kNotReady = "DEVICE NOT READY. FIX AND PRESS ENTER.";
// What a FIFO feed gives the program before it holds the rest back.
constexpr size_t kFirstPart = 1 << 20;

// --- the bytes ---

std::string repeated(std::string_view pattern, size_t length) {
    std::string out;
    while (out.size() < length) out += pattern;
    out.resize(length);
    return out;
}

// A text for the printer's line rules: a line longer than the width, CR LF
// pairs, backspaces (one at the line's start, where the count cannot go
// lower), a line of exactly 80 before its CR LF, a lone LF inside a line,
// control bytes (00, 1A, tab) that take no column, bytes above 7F that do,
// and one the seed encodes as 1A, so the encoded file must be read past it.
// Its last line has no line end, so the next copy starts part-way along.
std::string printerText() {
    std::string text;
    text += repeated("The quick brown fox jumps over the lazy dog. ", 100) + "\r\n";
    text += "A short line\r\n\r\n";
    text += "\b" + repeated("0123456789", 80) + "after the wrap\r\n";
    text += repeated("abcdefghij", 80) + "\r\n";
    text += repeated("x", 79) + "\b" + "yz" + "past a backspace\r\n";
    text += repeated("L", 40) + "\n" + repeated("F", 45) + "\r\n";
    text += repeated("c", 40) + '\0' + '\x1a' + '\t' + repeated("d", 45) + "\r\n";
    text += "\xef" "is encoded as 1A\r\n";
    text += repeated("\xe9\xb0\x7f", 85) + "\r\n";
    text += "The last line has no line end";
    return text;
}

// What the printer gets for one copy of the text, spelled out line by line:
// 80 printable bytes end a line with the stream's CR LF; every CR of the text
// gets an LF; a backspace takes a column back, an LF none; control bytes take
// no column, 7F and the bytes above it one each.
std::string printoutOfText() {
    std::string out;
    const std::string fox = repeated("The quick brown fox jumps over the lazy dog. ", 100);
    out += fox.substr(0, 80) + "\r\n" + fox.substr(80) + "\r\n\n";
    out += "A short line\r\n\n\r\n\n";
    out += "\b" + repeated("0123456789", 80) + "\r\n" + "after the wrap\r\n\n";
    out += repeated("abcdefghij", 80) + "\r\n" + "\r\n\n";
    out += repeated("x", 79) + "\b" + "yz" + "\r\n" + "past a backspace\r\n\n";
    out += repeated("L", 40) + "\n" + repeated("F", 40) + "\r\n" + repeated("F", 5) + "\r\n\n";
    out += repeated("c", 40) + '\0' + '\x1a' + '\t' + repeated("d", 40) + "\r\n" + repeated("d", 5) + "\r\n\n";
    out += "\xef" "is encoded as 1A\r\n\n";
    out += repeated("\xe9\xb0\x7f", 80) + "\r\n" + "\x7f\xe9\xb0\x7f\xe9" + "\r\n\n";
    return out;
}

// One copy in the encoded file: the text, a 00 (which no byte of the text
// encodes to with this seed) and a little more.
std::string encodedCopy() {
    return shiftedUp(printerText(), kSeed) + '\0' + shiftedUp(" after an encoded 00\r\n", kSeed);
}

// The encoded file: copies enough for several of the pass's blocks, and for
// a first part that a FIFO feed gives before holding the rest back.
std::string encodedPrintout() {
    constexpr size_t kSize = (4u << 20) + 12345;
    const std::string copy = encodedCopy();
    std::string out;
    while (out.size() < kSize) out += copy;
    return out;
}

// The whole printout: for each copy its text, then the last line's end (the
// 00 decodes to D5, which takes a column) with its CR's LF; after the last
// copy the form feed and line end that close the job.
std::string printoutOf(const std::string& encoded) {
    const std::string copy = printoutOfText() + "The last line has no line end" + "\xd5" + " after an encoded 00\r\n\n";
    EXPECT_EQ(encoded.size() % encodedCopy().size(), 0u) << "the encoded file must be whole copies";
    std::string out;
    for (size_t i = 0; i < encoded.size() / encodedCopy().size(); ++i) out += copy;
    return out + "\x0c\r\n";
}

// --- the screens ---

// One entry a cell, as the terminal's rows read.
using Cells = std::vector<std::vector<std::string>>;

GoldenScreen statusScreen() {
    GoldenScreen s;
    s.put(12, 32, "*** Decoding ***");
    return s;
}

// The terminal played again from the program's output: what the screen
// showed at each point of it.
class ScreenReplay {
public:
    void feed(std::string_view bytes) { emulator_.feed(bytes.data(), bytes.size()); }

    Cells cells() const {
        Cells out(25, std::vector<std::string>(80));
        for (int row = 0; row < 25; ++row) {
            for (int col = 0; col < 80; ++col)
                out[static_cast<size_t>(row)][static_cast<size_t>(col)] = emulator_.cellText(row + 1, col + 1);
        }
        return out;
    }

private:
    // Its answers to queries have nowhere to go; the live terminal gave them.
    Emulator emulator_{LaunchOptions{}};
};

std::string rowsOf(const Cells& cells) {
    std::string out;
    for (size_t row = 0; row < cells.size(); ++row) {
        out += (row < 9 ? " " : "") + std::to_string(row + 1) + " |";
        for (const std::string& c : cells[row]) out += c;
        out += "|\n";
    }
    return out;
}

// The screens the program's output passed through from `from` on (looked at
// before each escape sequence and at the end): the status screen alone must
// be among them, and after the last of them only the way to the menu, every
// cell blank or as the status screen or the menu has it. So nothing came
// between the last printed byte and the menu. A pass taken up again after a
// prompt may end within one frame's time, before any frame shows the status
// screen: with `mayEndWithinAFrame`, the screen may then go from the one at
// `from` straight to the menu, with nothing else between.
::testing::AssertionResult statusScreenStoodUntilTheMenu(const std::string& transcript, size_t from,
                                                          bool mayEndWithinAFrame = false) {
    const Cells status = statusScreen().cells();
    const Cells menu = menuScreen().cells();
    ScreenReplay replay;
    replay.feed(std::string_view(transcript).substr(0, from));
    std::vector<Cells> seen{replay.cells()};
    for (size_t at = from; at < transcript.size();) {
        size_t next = transcript.find('\x1b', at + 1);
        if (next == std::string::npos) next = transcript.size();
        replay.feed(std::string_view(transcript).substr(at, next - at));
        seen.push_back(replay.cells());
        at = next;
    }
    std::optional<size_t> last;
    for (size_t i = 0; i < seen.size(); ++i)
        if (seen[i] == status) last = i;
    // Without it, the screen before the Enter may stand in cells the menu's
    // frame has not reached yet.
    const bool wentStraight = !last && mayEndWithinAFrame;
    if (wentStraight) last = 0;
    if (!last)
        return ::testing::AssertionFailure() << "the status screen never stood alone; the screen at the end:\n"
                                             << rowsOf(seen.back());
    for (size_t i = *last + 1; i < seen.size(); ++i) {
        for (size_t row = 0; row < 25; ++row) {
            for (size_t col = 0; col < 80; ++col) {
                const std::string& c = seen[i][row][col];
                if (c != " " && c != status[row][col] && c != menu[row][col] &&
                    !(wentStraight && c == seen.front()[row][col]))
                    return ::testing::AssertionFailure()
                           << "between the status screen and the menu the screen showed \"" << c << "\" at row "
                           << row + 1 << " col " << col + 1 << ":\n"
                           << rowsOf(seen[i]);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// --- the program ---

// From the menu: selection 2, the answers that print `name` decoded with the
// test's seed, and both notices, up to the data-disk notice waiting for Enter.
::testing::AssertionResult upToTheDataDiskNotice(Terminal& t, const std::string& name, std::string_view printer = "P") {
    GoldenScreen dialog;
    if (auto r = answerDecodeDialog(t, dialog, {name, "", std::to_string(kSeed), std::string(printer)}); !r) return r;
    GoldenScreen notice;
    withPrinterNotice(notice);
    if (auto r = waitForNotice(t, notice, "the printer notice on a cleared screen"); !r) return r;
    t.send("\r");
    return waitForNotice(t, withDataDiskNotice(notice, 14), "the data-disk notice under the printer's");
}

// The status screen with the not-ready prompt on rows 13 .. lastRow, the
// last one waiting for Enter.
::testing::AssertionResult waitForNotReady(Terminal& t, int lastRow) {
    GoldenScreen expected = statusScreen();
    for (int row = 13; row <= lastRow; ++row) expected.put(row, 1, kNotReady);
    return waitForQuestion(t, expected, lastRow, 1 + static_cast<int>(kNotReady.size()), "the not-ready prompt");
}

// --- the spooler ---

// The test printer, started once for the suite in a folder of its own; the
// program is pointed at it through CUPS_SERVER.
class PrintToSpooler : public testing_support::PrivateSpoolerSuite<PrintToSpooler> {
protected:
    static void SetUpTestSuite() {
        if (makeSuiteFolder("/tmp/kestralin-e2e-prn-XXXXXX")) startSuiteScheduler();
    }

    void SetUp() override { ASSERT_NO_FATAL_FAILURE(readyForATest("the program")); }

    // Runs a command line; its standard output.
    static std::string shell(const std::string& command, int* status = nullptr) {
        return testing_support::commandOutput(command, status);
    }

    // Every job the scheduler knows, by number, whatever its state.
    static std::set<int> jobIds(std::string_view which = "all") {
        std::set<int> ids;
        std::istringstream lines(shell("lpstat -W " + std::string(which) + " -o 2>/dev/null"));
        const std::string prefix = std::string(kQueue) + "-";
        for (std::string line; std::getline(lines, line);) {
            const std::string name = line.substr(0, line.find_first_of(" \t"));
            if (name.starts_with(prefix) && name.size() > prefix.size())
                ids.insert(std::stoi(name.substr(prefix.size())));
        }
        return ids;
    }

    // The one job made since `before`, or nothing with a failure.
    static std::optional<int> theNewJob(const std::set<int>& before) {
        return testing_support::theOneNewJob(before, jobIds());
    }

    // What the printer got for the job once it has completed: its file is
    // written whole only when the backend has taken every byte.
    static ::testing::AssertionResult printed(int id, std::string& bytes) {
        const auto deadline = std::chrono::steady_clock::now() + kJobTimeout;
        for (;;) {
            if (jobIds("completed").contains(id) && fs::exists(jobFile(id))) {
                bytes = fileBytes(jobFile(id));
                return ::testing::AssertionSuccess();
            }
            if (std::chrono::steady_clock::now() >= deadline)
                return ::testing::AssertionFailure()
                       << "job " << id << " did not complete within " << kJobTimeout.count() << " ms:\n"
                       << shell("lpstat -l -W all -o 2>&1; lpstat -l -p 2>&1");
            std::this_thread::sleep_for(20ms);
        }
    }
};

// The encoded file through a FIFO that the test fills, so that a job can be
// caught under way: the program prints what it has been given and waits for
// the rest, which a thread of its own writes once it is let go on.
class FifoFeed {
public:
    explicit FifoFeed(fs::path path) : path_(std::move(path)) {
        if (::mkfifo(path_.c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo " << path_ << ": " << std::strerror(errno);
    }
    // Let go on, and the writer joined, however the test ends.
    ~FifoFeed() {
        if (!released_) goOn_.set_value();
        if (writer_.joinable()) writer_.join();
    }
    FifoFeed(const FifoFeed&) = delete;
    FifoFeed& operator=(const FifoFeed&) = delete;

    // Once the program has the FIFO open: `first` written, the rest held back
    // until goOn(), then written and the FIFO closed.
    ::testing::AssertionResult start(std::string first, std::string rest) {
        const auto deadline = std::chrono::steady_clock::now() + kDefaultTimeout;
        int fd = -1;
        // No reader yet is ENXIO for a writer that does not wait.
        while ((fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 && errno == ENXIO) {
            if (std::chrono::steady_clock::now() >= deadline)
                return ::testing::AssertionFailure() << "the program did not open " << path_;
            std::this_thread::sleep_for(10ms);
        }
        if (fd < 0) return ::testing::AssertionFailure() << "open " << path_ << ": " << std::strerror(errno);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        firstWritten_ = firstDone_.get_future();
        writer_ = std::thread([this, fd, first = std::move(first), rest = std::move(rest)] {
            // A program that has gone makes the writes fail, not end the test.
            sigset_t pipeSignal;
            sigemptyset(&pipeSignal);
            sigaddset(&pipeSignal, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
            const bool whole = writeAll(fd, first);
            firstDone_.set_value(whole);
            goOn_.get_future().wait();
            if (whole) writeAll(fd, rest);
            ::close(fd);
        });
        return ::testing::AssertionSuccess();
    }
    // Waits until the program has taken the first part (all but what the
    // FIFO holds). Failing, it shows the program's screen of the time.
    ::testing::AssertionResult firstTaken(Terminal& t) {
        if (firstWritten_.wait_for(kJobTimeout) != std::future_status::ready || !firstWritten_.get()) {
            t.pumpFor(1s);
            return ::testing::AssertionFailure() << "the program did not take the first part:\n" << t.dump();
        }
        return ::testing::AssertionSuccess();
    }
    void goOn() {
        released_ = true;
        goOn_.set_value();
    }

private:
    static bool writeAll(int fd, std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<size_t>(n));
        }
        return true;
    }

    fs::path path_;
    std::promise<bool> firstDone_;
    std::future<bool> firstWritten_;
    std::promise<void> goOn_;
    bool released_ = false;
    std::thread writer_;
};

// The program sends the screen at most about 60 times a second: a pass that
// ends within one frame's time goes from the notice to the menu without the
// status screen ever being sent, and a whole printout can take about that
// long. A pass held up this long, on input it is waiting for, spans frames.
constexpr Millis kLongerThanAFrame = 100ms;

// Once the program has taken the feed's first part, the rest is held back
// for longer than a frame, then let go on.
::testing::AssertionResult holdThePassLongerThanAFrame(Terminal& t, FifoFeed& feed) {
    if (auto r = feed.firstTaken(t); !r) return r;
    t.pumpFor(kLongerThanAFrame);
    feed.goOn();
    return ::testing::AssertionSuccess();
}

// One printout: every byte decoded and sent by the stream's rules, the form
// feed and line end after the last, all in one raw job; the status screen
// stands until the menu comes back. The input comes through a FIFO, so that
// the pass can be held up for longer than a frame.
TEST_F(PrintToSpooler, PrintsEveryDecodedByteByTheLineRulesAsOneJob) {
    const std::string text = printerText();
    ASSERT_EQ(shiftedDown(shiftedUp(text, kSeed), kSeed), text) << "the text must survive the round trip";
    const std::string encoded = encodedPrintout();
    ASSERT_LT(encoded.find('\x1a'), encoded.size() - 1) << "the encoded file must hold a 1A with more after it";
    ASSERT_LT(encoded.find('\0'), encoded.size() - 1) << "and a 00";
    const std::string expected = printoutOf(encoded);
    ASSERT_TRUE(expected.ends_with("\x0c\r\n"));

    ScratchDirectory folder;
    FifoFeed feed(folder.path() / "in.enc");
    Terminal t = onTerminalIn(folder);
    ASSERT_TRUE(reachMenu(t));
    ASSERT_TRUE(upToTheDataDiskNotice(t, "in.enc", "p"));
    const std::set<int> before = jobIds();
    const size_t filesBefore = jobFiles();
    const size_t passStart = t.transcript().size();
    t.send("\r");
    ASSERT_TRUE(feed.start(encoded.substr(0, kFirstPart), encoded.substr(kFirstPart)));
    ASSERT_TRUE(holdThePassLongerThanAFrame(t, feed));
    ASSERT_TRUE(t.waitFor(menuShown, "the menu after printing"));
    EXPECT_TRUE(statusScreenStoodUntilTheMenu(t.transcript(), passStart));

    const std::optional<int> job = theNewJob(before);
    ASSERT_TRUE(job);
    std::string bytes;
    ASSERT_TRUE(printed(*job, bytes));
    EXPECT_TRUE(bytesEqual(bytes, expected));
    EXPECT_EQ(jobIds(), [&] {
        std::set<int> ids = before;
        ids.insert(*job);
        return ids;
    }()) << "a job was made after the printout";
    EXPECT_EQ(jobFiles(), filesBefore + 1);

    t.send("3\r");
    EXPECT_EQ(t.waitExit(), 0) << t.dump();
}

// A stopped queue fails the first byte: the prompt at the status screen's
// cursor, again on the next row while it stays stopped; once enabled, the same
// byte and the rest make one job, the same as a printout never held up.
TEST_F(PrintToSpooler, AStoppedQueuePromptsAtTheFirstByteThenPrintsTheWholeJobOnce) {
    const std::string encoded = encodedPrintout();
    const std::string decoded = shiftedDown(encoded, kSeed);
    ASSERT_GE(static_cast<unsigned char>(decoded.front()), 0x20) << "the byte that fails first must be a plain one";
    const std::string expected = printoutOf(encoded);

    ScratchDirectory folder;
    FifoFeed feed(folder.path() / "held.enc");
    folder.write("again.enc", encoded);
    Terminal t = onTerminalIn(folder);
    ASSERT_TRUE(reachMenu(t));
    // Not asked at open: the program goes as far as the first byte.
    ASSERT_TRUE(admin("cupsdisable capture"));
    ASSERT_TRUE(upToTheDataDiskNotice(t, "held.enc"));
    const std::set<int> before = jobIds();
    const size_t filesBefore = jobFiles();
    t.send("\r");
    ASSERT_TRUE(feed.start(encoded.substr(0, kFirstPart), encoded.substr(kFirstPart)));
    ASSERT_TRUE(waitForNotReady(t, 13));
    EXPECT_TRUE(cellsColoured(t, 1, 25, kGrey, kBlue));

    t.send("\r");
    ASSERT_TRUE(waitForNotReady(t, 14));
    ASSERT_TRUE(t.running());

    ASSERT_TRUE(admin("cupsenable capture"));
    const size_t retryStart = t.transcript().size();
    t.send("\r");
    ASSERT_TRUE(holdThePassLongerThanAFrame(t, feed));
    ASSERT_TRUE(t.waitFor(menuShown, "the menu after printing"));
    EXPECT_TRUE(statusScreenStoodUntilTheMenu(t.transcript(), retryStart));

    const std::optional<int> held = theNewJob(before);
    ASSERT_TRUE(held);
    std::string heldBytes;
    ASSERT_TRUE(printed(*held, heldBytes));
    EXPECT_TRUE(bytesEqual(heldBytes, expected));
    EXPECT_EQ(jobFiles(), filesBefore + 1);

    // The same bytes again, from a file on disk, on a ready printer, in the
    // same run: the two jobs are alike byte for byte.
    ASSERT_TRUE(upToTheDataDiskNotice(t, "again.enc"));
    const std::set<int> beforeSecond = jobIds();
    t.send("\r");
    ASSERT_TRUE(t.waitFor(menuShown, "the menu after the second printout"));
    const std::optional<int> undisturbed = theNewJob(beforeSecond);
    ASSERT_TRUE(undisturbed);
    std::string undisturbedBytes;
    ASSERT_TRUE(printed(*undisturbed, undisturbedBytes));
    EXPECT_TRUE(bytesEqual(heldBytes, undisturbedBytes));
    EXPECT_EQ(jobFiles(), filesBefore + 2);

    t.send("3\r");
    EXPECT_EQ(t.waitExit(), 0) << t.dump();
}

// The scheduler ends while the job is under way, stopped (it keeps the job,
// without its document) or killed (it forgets the job): the next byte brings
// the not-ready prompt, again at each Enter while it is away; once it is back,
// Enter goes on and a new job gets the whole printout, the only one printed.
TEST_F(PrintToSpooler, ASchedulerEndedMidJobAndStartedAgainGetsTheWholePrintoutOnce) {
    const std::string encoded = encodedPrintout();
    const std::string expected = printoutOf(encoded);
    for (const char* how : {"stop", "kill"}) {
        SCOPED_TRACE(std::string("the scheduler ended by ") + how);
        ScratchDirectory folder;
        FifoFeed feed(folder.path() / "feed.enc");
        Terminal t = onTerminalIn(folder);
        ASSERT_TRUE(reachMenu(t));
        ASSERT_TRUE(upToTheDataDiskNotice(t, "feed.enc"));
        const std::set<int> before = jobIds();
        const size_t filesBefore = jobFiles();
        t.send("\r");
        ASSERT_TRUE(feed.start(encoded.substr(0, kFirstPart), encoded.substr(kFirstPart)));
        ASSERT_TRUE(feed.firstTaken(t));
        const auto deadline = std::chrono::steady_clock::now() + kJobTimeout;
        while (jobIds() == before) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no job was made";
            std::this_thread::sleep_for(20ms);
        }

        int status = -1;
        script(how, &status);
        ASSERT_EQ(status, 0);
        feed.goOn();
        ASSERT_TRUE(waitForNotReady(t, 13));
        t.send("\r");
        ASSERT_TRUE(waitForNotReady(t, 14));

        ASSERT_TRUE(startScheduler().empty());
        // A killed scheduler may have forgotten earlier jobs and give their
        // numbers again.
        const std::set<int> afterRestart = jobIds();
        const size_t retryStart = t.transcript().size();
        t.send("\r");
        ASSERT_TRUE(t.waitFor(menuShown, "the menu after printing", kJobTimeout));
        EXPECT_TRUE(statusScreenStoodUntilTheMenu(t.transcript(), retryStart, true));

        const std::optional<int> job = theNewJob(afterRestart);
        ASSERT_TRUE(job);
        std::string bytes;
        ASSERT_TRUE(printed(*job, bytes));
        EXPECT_TRUE(bytesEqual(bytes, expected));
        // The lost job is gone, and nothing of it was printed.
        for (int id : jobIds()) EXPECT_TRUE(id == *job || before.contains(id)) << "job " << id << " is left";
        EXPECT_LE(jobFiles(), filesBefore + 1);

        t.send("3\r");
        EXPECT_EQ(t.waitExit(), 0) << t.dump();
    }
}

// No printer to be found once the input is open: the program ends with
// "Device unavailable" and status 68, after the last words and a key.
TEST_F(PrintToSpooler, NoDefaultDestinationEndsWithDeviceUnavailable) {
    struct Case {
        const char* name;
        bool schedulerAnswers;  // with no destination, or nothing listening at all
    };
    for (const Case c : {Case{"a scheduler without a destination", true}, Case{"nothing at the socket", false}}) {
        SCOPED_TRACE(c.name);
        if (c.schedulerAnswers) {
            ASSERT_TRUE(admin("lpadmin -x capture"));
        } else {
            ::setenv("CUPS_SERVER", (dir_ / "nobody" / "listens.sock").c_str(), 1);
        }
        const size_t filesBefore = jobFiles();
        ScratchDirectory folder;
        folder.write("in.enc", shiftedUp(printerText(), kSeed));
        Terminal t = onTerminalIn(folder);
        ::setenv("CUPS_SERVER", socket().c_str(), 1);
        ASSERT_TRUE(reachMenu(t));
        ASSERT_TRUE(upToTheDataDiskNotice(t, "in.enc"));
        t.send("\r");

        GoldenScreen ended;
        withDataDiskNotice(withPrinterNotice(ended), 14)
            .put(18, 1, "Device unavailable")
            .put(20, 1, "Hit any key to return to system");
        ASSERT_TRUE(waitForScreen(t, ended, "Device unavailable and the last words"));
        // A person reads the words before pressing a key.
        ASSERT_TRUE(stillWaitingFor(t));
        t.send("q");
        EXPECT_EQ(t.waitExit(), 68) << t.dump();
        EXPECT_TRUE(t.termiosRestored());
        EXPECT_EQ(jobFiles(), filesBefore);
        // The next case, and the next test, have the queue back.
        ASSERT_TRUE(startScheduler().empty());
    }
}

}  // namespace
}  // namespace kestralin::e2e
