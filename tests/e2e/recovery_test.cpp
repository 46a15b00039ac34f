// Failures during a job: the prompts that let the operator mend them and the
// failed step repeated, the failures that end the program, and a
// terminating signal in the middle of a pass.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "program_screens.h"
#include "terminal_harness.h"

namespace kestralin::e2e {
namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

// A job's text: printable, line ends, and high bytes, but no end-of-text byte.
std::string jobText(std::string_view name) {
    std::string s = "A job's text: " + std::string(name) + "\r\n";
    for (int b = 0x80; b < 0x100; b += 7) s += static_cast<char>(b);
    return s + "\r\nlast line";
}

void expectTerminalGivenBack(const Terminal& t) {
    EXPECT_TRUE(t.termiosRestored());
    EXPECT_TRUE(t.cursorVisible());
    expectDefaultPen(t);
}

// --- prompts that mend ---

// A missing input, named again in the same directory: in the first job, and
// after two good jobs again the same prompt at the same place.
TEST(Recovery, MissingInputAsksForANewNameInTheSameDirectory) {
    ScratchDirectory dir;
    const std::string text = jobText("in sub");
    dir.write("sub/real.txt", text);
    dir.write("real.txt", "decoy: the directory answer dropped");
    dir.write("good.txt", jobText("good"));
    Terminal t = onTerminalIn(dir);
    ASSERT_TRUE(reachMenu(t));

    // Each wrong name brings the prompt again a row lower.
    auto missingInputJob = [&](const std::string& output, const std::vector<std::string>& alsoMissing) {
        const EncodeAnswers answers{"gone.txt", "sub/", "9", output, ""};
        ASSERT_TRUE(answerEncodeDialog(t, answers));
        t.send("\r");
        GoldenScreen screen = encodeNoticeScreen(answers);
        int row = 22;
        for (const std::string& name : alsoMissing) {
            ASSERT_TRUE(waitForQuestion(t, screen.put(row, 1, "FILE NOT FOUND. NEW FILE NAME? "), row, 32,
                                        "the new-name prompt"));
            EXPECT_TRUE(cellsColoured(t, 1, 25, kGrey, kBlue));
            t.send(name + "\r");
            screen.put(row++, 32, name);
        }
        ASSERT_TRUE(waitForQuestion(t, screen.put(row, 1, "FILE NOT FOUND. NEW FILE NAME? "), row, 32,
                                    "the new-name prompt"));
        EXPECT_FALSE(dir.exists(output)) << "the output was made before its input was found";
        t.send("real.txt\r");
        ASSERT_TRUE(t.waitFor(menuShown, "the menu after the mended job"));
        EXPECT_TRUE(bytesEqual(dir.read(output), shiftedUp(text, 9)));
    };

    {
        SCOPED_TRACE("first job");
        ASSERT_NO_FATAL_FAILURE(missingInputJob("first.enc", {"also-gone.txt"}));
    }
    for (const char* output : {"second.enc", "third.enc"}) {
        SCOPED_TRACE(output);
        ASSERT_TRUE(answerEncodeDialog(t, {"good.txt", "", "9", output, ""}));
        t.send("\r");
        ASSERT_TRUE(t.waitFor(menuShown, "the menu after a good job"));
        EXPECT_TRUE(bytesEqual(dir.read(output), shiftedUp(dir.read("good.txt"), 9)));
    }
    {
        SCOPED_TRACE("fourth job");
        ASSERT_NO_FATAL_FAILURE(missingInputJob("fourth.enc", {}));
    }
    t.send("3\r");
    EXPECT_EQ(t.waitExit(), 0) << t.dump();
}

TEST(Recovery, BadOutputNamesAskForANewNameInTheSameDirectory) {
    ScratchDirectory dir;
    const std::string text = jobText("to a bad name");
    dir.write("in.txt", text);
    fs::create_directory(dir.path() / "osub");
    Terminal t = onTerminalIn(dir);
    ASSERT_TRUE(reachMenu(t));

    // The first bad name is the dialog's answer, each next one the prompt's.
    const std::vector<std::string> badNames{"a*b", "a?"};
    const EncodeAnswers answers{"in.txt", "", "5", badNames[0], "osub\\"};
    ASSERT_TRUE(answerEncodeDialog(t, answers));
    t.send("\r");
    GoldenScreen screen = encodeNoticeScreen(answers);
    int row = 22;
    for (size_t i = 1; i <= badNames.size(); ++i) {
        SCOPED_TRACE("after \"" + badNames[i - 1] + "\"");
        ASSERT_TRUE(waitForQuestion(t, screen.put(row, 1, "BAD FILE NAME. NEW FILE NAME? "), row, 31,
                                    "the new-name prompt"));
        const std::string answer = i < badNames.size() ? badNames[i] : "good.enc";
        t.send(answer + "\r");
        screen.put(row++, 31, answer);
    }
    ASSERT_TRUE(t.waitFor(menuShown, "the menu after the mended job"));
    EXPECT_TRUE(bytesEqual(dir.read("osub/good.enc"), shiftedUp(text, 5)));
    // Nothing else was made, in either directory.
    std::vector<std::string> made;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
        made.push_back(fs::relative(entry.path(), dir.path()).string());
    }
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, (std::vector<std::string>{"in.txt", "osub", "osub/good.enc"}));
    t.send("3\r");
    EXPECT_EQ(t.waitExit(), 0) << t.dump();
}

// Another program's lock on the input, held through one more Enter, then let go.
TEST(Recovery, LockedInputAsksToChangeTheDiskUntilTheLockGoes) {
    ScratchDirectory dir;
    const std::string text = jobText("locked");
    dir.write("held.txt", text);
    Terminal t = onTerminalIn(dir);
    ASSERT_TRUE(reachMenu(t));
    const EncodeAnswers answers{"held.txt", "", "77", "held.enc", ""};
    ASSERT_TRUE(answerEncodeDialog(t, answers));

    struct HeldLock {
        int fd;
        void release() {
            if (fd >= 0) ::close(fd);
            fd = -1;
        }
        ~HeldLock() { release(); }
    } lock{::open((dir.path() / "held.txt").c_str(), O_RDONLY | O_CLOEXEC)};
    ASSERT_GE(lock.fd, 0);
    ASSERT_EQ(::flock(lock.fd, LOCK_EX), 0);
    t.send("\r");
    GoldenScreen screen = encodeNoticeScreen(answers);
    const std::string prompt = "DISK WRITE PROTECTED. CHANGE AND PRESS ENTER.";
    for (int row : {22, 23}) {
        SCOPED_TRACE("row " + std::to_string(row));
        ASSERT_TRUE(waitForQuestion(t, screen.put(row, 1, prompt), row, 1 + int(prompt.size()),
                                    "the write-protected prompt"));
        EXPECT_FALSE(dir.exists("held.enc")) << "the output was made before its input was opened";
        if (row == 23) lock.release();
        t.send("\r");
    }
    ASSERT_TRUE(t.waitFor(menuShown, "the menu after the lock went"));
    EXPECT_TRUE(bytesEqual(dir.read("held.enc"), shiftedUp(text, 77)));
    t.send("3\r");
    EXPECT_EQ(t.waitExit(), 0) << t.dump();
}

// A small output is refused when it is closed, after the status screen; each
// Enter tries again, a break ends it.
TEST(Recovery, FullDiskAsksAgainAfterEachEnterUntilABreak) {
    ScratchDirectory dir;
    dir.write("in.enc", shiftedUp(jobText("to a full disk"), 42));
    Terminal t = onTerminalIn(dir);
    ASSERT_TRUE(reachMenu(t));
    GoldenScreen screen;
    ASSERT_TRUE(answerDecodeDialog(t, screen, {"in.enc", "", "42", "D", "full", "\\dev\\"}));
    ASSERT_TRUE(waitForNotice(t, withDataDiskNotice(screen, 21), "the data-disk notice"));
    t.send("\r");

    const std::string prompt = "DISK FULL. REPLACE AND PRESS ENTER.";
    GoldenScreen full;
    full.put(12, 32, "*** Decoding ***");
    for (int row : {13, 14, 15}) {
        SCOPED_TRACE("row " + std::to_string(row));
        ASSERT_TRUE(waitForQuestion(t, full.put(row, 1, prompt), row, 1 + int(prompt.size()), "the disk-full prompt"));
        EXPECT_TRUE(cellsColoured(t, 1, 25, kGrey, kBlue));
        if (row < 15) t.send("\r");
    }
    t.send("x");
    ASSERT_TRUE(t.waitForText(15, 1 + int(prompt.size()), "x"));
    t.send("\x03");
    full.put(15, 1 + int(prompt.size()), "x*Break*").put(16, 1, "Hit any key to return to system");
    ASSERT_TRUE(waitForScreen(t, full, "*Break* and the last words"));
    ASSERT_TRUE(stillWaitingFor(t));
    t.send("q");
    EXPECT_EQ(t.waitExit(), 130) << t.dump();
    expectTerminalGivenBack(t);
}

// A large output refused from its first block on: each Enter repeats the
// write, which fails again, and the prompt comes again on the next row with
// the answer typed before it still shown; the status screen does not come
// back in between.
TEST(Recovery, FullDiskInAPassAsksAgainOnTheNextRowKeepingTheAnswer) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this host";
    ScratchDirectory dir;
    std::string text;
    while (text.size() < (200 << 10)) text += jobText("longer than the output's buffer");
    dir.write("long.txt", text);
    Terminal t = onTerminalIn(dir);
    ASSERT_TRUE(reachMenu(t));
    ASSERT_TRUE(answerEncodeDialog(t, {"long.txt", "", "42", "full", "\\dev\\"}));
    t.send("\r");

    const std::string prompt = "DISK FULL. REPLACE AND PRESS ENTER.";
    const int answerCol = 1 + int(prompt.size());
    GoldenScreen full;
    full.put(12, 32, "*** Encoding ***");
    ASSERT_TRUE(waitForQuestion(t, full.put(13, 1, prompt), 13, answerCol, "the first prompt"));
    t.send("abc");
    ASSERT_TRUE(waitForQuestion(t, full.put(13, answerCol, "abc"), 13, answerCol + 3, "the answer typed"));
    for (int row : {14, 15}) {
        SCOPED_TRACE("row " + std::to_string(row));
        t.send("\r");
        ASSERT_TRUE(waitForQuestion(t, full.put(row, 1, prompt), row, answerCol, "the prompt again, the answers above"));
    }
    t.send("\x03");
    full.put(15, answerCol, "*Break*").put(16, 1, "Hit any key to return to system");
    ASSERT_TRUE(waitForScreen(t, full, "*Break* and the last words"));
    ASSERT_TRUE(stillWaitingFor(t));
    t.send("q");
    EXPECT_EQ(t.waitExit(), 130) << t.dump();
    expectTerminalGivenBack(t);
}

// --- failures that end the program ---

// The input is opened first: no output is made. A key typed with the Enter
// comes before the last words and does not answer them.
TEST(Recovery, MissingInputDirectoryEndsWithPathNotFound) {
    ScratchDirectory dir;
    dir.write("in.txt", jobText("never read"));
    Terminal t = onTerminalIn(dir);
    ASSERT_TRUE(reachMenu(t));
    const EncodeAnswers answers{"in.txt", "nodir\\", "7", "never.enc", ""};
    ASSERT_TRUE(answerEncodeDialog(t, answers));
    t.send("\rq");

    // From row 22: a line end, the message on row 23, a line end to row 24,
    // and the line end there scrolls rows 1-24 up by one.
    GoldenScreen ended = encodeNoticeScreen(answers);
    ended.put(23, 1, "Path not found").scroll().put(24, 1, "Hit any key to return to system");
    ASSERT_TRUE(waitForScreen(t, ended, "Path not found and the last words"));
    EXPECT_TRUE(cellsColoured(t, 1, 25, kGrey, kBlue));
    ASSERT_TRUE(stillWaitingFor(t, "a key typed after the message"));
    EXPECT_FALSE(dir.exists("never.enc")) << "the output was made";

    t.send("x");
    EXPECT_EQ(t.waitExit(), 76) << t.dump();
    // One more line end after the key, so what comes next starts on a row of its own.
    ended.scroll();
    EXPECT_TRUE(screenIs(t, ended)) << screenDifference(t, ended) << t.dump();
    EXPECT_EQ(t.cursorRow(), 24);
    EXPECT_EQ(t.cursorCol(), 1);
    expectTerminalGivenBack(t);
    EXPECT_FALSE(dir.exists("never.enc")) << "the output was made";
}

struct ScriptedEnd {
    const char* name;
    std::string keys;    // after the space bar for the title
    int status;
    size_t answered;     // the encode dialog's prompts shown with their answers
    bool notice;         // the data-disk notice shown
    int messageRow;
    const char* message;
    EncodeAnswers answers{"in.txt", "", "5", "locked.enc", ""};
};

TEST(RecoveryScripted, FailuresWithoutAPromptEndTheProgram) {
    const std::vector<ScriptedEnd> cases{
        // An existing file without write permission, refused even to a superuser.
        {"read-only output", "1\nin.txt\n\n5\nlocked.enc\n\n\n", 75, 5, true, 23, "Path/File access error"},
        // The keys run out at the seed prompt.
        {"input ending in the dialog", "1\nin.txt\n\n", 62, 2, false, 14, "Input past end of file"},
        // A directory named as the file to encode.
        {"directory as input", "1\nadir\n\n5\nout.enc\n\n\n", 75, 5, true, 23, "Path/File access error",
         {"adir", "", "5", "out.enc", ""}},
    };
    for (const ScriptedEnd& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory dir;
        dir.write("in.txt", jobText("scripted"));
        dir.write("locked.enc", "keep me");
        fs::create_directory(dir.path() / "adir");
        const fs::path locked = dir.path() / "locked.enc";
        fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        Terminal t = scriptedIn(dir, " " + c.keys);
        EXPECT_EQ(t.waitExit(), c.status) << t.stdoutText() << t.stderrText();

        GoldenScreen expected = dialogScreen(kEncodeDialog, c.answered + (c.notice ? 0 : 1),
                                            std::span(c.answers).first(c.answered));
        if (c.notice) withDataDiskNotice(expected, 19);
        expected.put(c.messageRow, 1, c.message);
        EXPECT_TRUE(plainScreenIs(t.stdoutText(), expected));
        EXPECT_EQ(dir.read("locked.enc"), "keep me");
        EXPECT_FALSE(fs::exists(dir.path() / "out.enc"));
        EXPECT_EQ(fs::status(locked).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
}

// --- a signal in the middle of a pass ---

// True while the program sits in a read of the file at `path`.
bool readingFrom(pid_t pid, const fs::path& path) {
    const fs::path proc = "/proc/" + std::to_string(pid);
    std::ifstream in(proc / "syscall");
    long number = -1;
    std::string fd;
    if (!(in >> number >> fd) || number != SYS_read) return false;
    std::error_code ignored;
    return fs::read_symlink(proc / "fd" / std::to_string(std::stol(fd, nullptr, 16)), ignored) == path;
}

struct Feed {
    const char* name;
    size_t piece;             // bytes per write into the FIFO
    bool outputWholeFirst;    // wait for the whole output before the signal
};

// The input a FIFO this test writes 1 MiB into: the program reads it all and
// waits for more when the signal comes. Output kept back in the program's
// buffer must reach the file as it ends.
TEST(Recovery, TerminateSignalWhileEncodingKeepsEveryByteRead) {
    std::string data(1 << 20, '\0');
    for (size_t i = 0; i < data.size(); ++i) {
        auto b = static_cast<unsigned char>((i * 131 + (i >> 9)) & 0xFF);
        data[i] = static_cast<char>(b == 0x1A ? 0x1B : b);
    }
    const std::vector<Feed> feeds{
        // Each piece fills the pipe, the program takes it whole: its output
        // reaches the file while it waits.
        {"pipe-fulls of 64 KiB", 64 << 10, true},
        {"pieces of 10000 bytes", 10000, false},
    };
    for (const Feed& feed : feeds) {
        SCOPED_TRACE(feed.name);
        ScratchDirectory dir;
        const fs::path fifo = dir.path() / "feed";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // Read and write: the open does not wait for the program, and the
        // program's reads wait instead of ending while this end is open.
        const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        struct CloseAtEnd {
            int fd;
            ~CloseAtEnd() { ::close(fd); }
        } closeAtEnd{fd};
        ASSERT_GE(::fcntl(fd, F_SETPIPE_SZ, 64 << 10), 64 << 10);

        Terminal t = onTerminalIn(dir);
        ASSERT_TRUE(reachMenu(t));
        ASSERT_TRUE(answerEncodeDialog(t, {"feed", "", "77", "fed.enc", ""}));
        t.send("\r");

        const fs::path output = dir.path() / "fed.enc";
        auto outputSize = [&] {
            std::error_code ignored;
            auto size = fs::file_size(output, ignored);
            return ignored ? uintmax_t{0} : size;
        };
        auto unread = [&] {
            int n = -1;
            ::ioctl(fd, FIONREAD, &n);
            return n;
        };
        size_t written = 0;
        auto waiting = [&] {
            return written == data.size() && unread() == 0 && readingFrom(t.pid(), fifo) &&
                   (!feed.outputWholeFirst || outputSize() == data.size());
        };
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!waiting()) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline)
                << written << " bytes written into the FIFO, " << unread() << " unread, the output holds "
                << outputSize() << ", the program " << (readingFrom(t.pid(), fifo) ? "is" : "is not")
                << " seen reading the FIFO\n" << t.dump();
            ASSERT_TRUE(t.running()) << t.dump();
            if (written < data.size()) {
                ssize_t n = ::write(fd, data.data() + written, std::min(feed.piece, data.size() - written));
                if (n > 0) written += static_cast<size_t>(n);
                else ASSERT_TRUE(n < 0 && (errno == EAGAIN || errno == EINTR)) << std::strerror(errno);
            }
            t.pumpFor(2ms);
        }
        EXPECT_TRUE(t.waitForText(12, 32, "*** Encoding ***"));

        t.signal(SIGTERM);
        EXPECT_EQ(t.waitExit(), 143) << t.dump();
        EXPECT_TRUE(bytesEqual(dir.read("fed.enc"), shiftedUp(data, 77)));
        expectTerminalGivenBack(t);
    }
}

}  // namespace
}  // namespace kestralin::e2e
