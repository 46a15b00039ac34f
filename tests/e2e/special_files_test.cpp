// Names that are not plain files: a FIFO whose other end is not there yet,
// whose open waits, and a symbolic link planted where the output goes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

#include "program_screens.h"
#include "terminal_harness.h"

namespace kestralin::e2e {
namespace {

namespace fs = std::filesystem;

// --- what the program is doing, as the system shows it ---

// A file of /proc: empty once the process has gone, whenever it goes.
std::string procText(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

fs::path procOf(pid_t pid, const char* name) { return fs::path("/proc") / std::to_string(pid) / name; }

// The system call a process sits in, or -1 while it runs.
long systemCallOf(pid_t pid) {
    long number = -1;
    return std::sscanf(procText(procOf(pid, "syscall")).c_str(), "%ld", &number) == 1 ? number : -1;
}

// The names in a directory of /proc, as far as it can be read while
// processes come and go.
std::vector<fs::path> procEntries(const fs::path& directory) {
    std::vector<fs::path> entries;
    std::error_code error;
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    return entries;
}

bool holdsOpen(pid_t pid, const fs::path& path) {
    std::error_code ignored;
    for (const fs::path& fd : procEntries(procOf(pid, "fd")))
        if (fs::read_symlink(fd, ignored) == path) return true;
    return false;
}

std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> children;
    for (const fs::path& entry : procEntries("/proc")) {
        const std::string name = entry.filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = procText(entry / "stat");
        // pid (name) state ppid ...: the name may hold anything but its last ')'.
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        long ppid = -1;
        if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &ppid) == 2 && ppid == parent)
            children.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return children;
}

bool inOpen(pid_t pid) {
    const long call = systemCallOf(pid);
    return call == SYS_openat || call == SYS_open;
}

// Asleep in the kernel's wait of a FIFO's open for the other end.
bool inFifoOpen(pid_t pid) {
    return procText(procOf(pid, "wchan")) == "wait_for_partner";
}

// The program waits for the FIFO's other end: in poll() with the FIFO open,
// in the open itself, or with a helper of its own in the open (the only
// child it has).
bool waitingForPartner(pid_t pid, const fs::path& fifo) {
    const long call = systemCallOf(pid);
    if ((call == SYS_poll || call == SYS_ppoll) && holdsOpen(pid, fifo)) return true;
    if (inFifoOpen(pid)) return true;
    for (pid_t child : childrenOf(pid))
        if (inOpen(child)) return true;
    return false;
}

::testing::AssertionResult seenWaitingForPartner(Terminal& t, const fs::path& fifo) {
    const auto deadline = std::chrono::steady_clock::now() + kDefaultTimeout;
    while (!waitingForPartner(t.pid(), fifo)) {
        if (!t.running()) return ::testing::AssertionFailure() << "the program ended\n" << t.dump();
        if (std::chrono::steady_clock::now() > deadline)
            return ::testing::AssertionFailure() << "the program is not seen waiting for the FIFO's other end\n"
                                                 << t.dump();
        t.pumpFor(2ms);
    }
    return ::testing::AssertionSuccess();
}

std::string jobText() {
    std::string s = "Through a FIFO\r\n";
    for (int b = 0; b < 0xFF; b += 3) s += static_cast<char>(b == 0x1A ? 0x1B : b);  // 255 does not come back
    return s + "\r\nlast line";
}

// The encode dialog's answers: from `input` into `output`, seed 42.
EncodeAnswers encoding(const std::string& input, const std::string& output) { return {input, "", "42", output, ""}; }

// A job through a FIFO in `dir`: the text in in.txt, and the answers that
// encode from the FIFO into out.enc or from in.txt into the FIFO.
EncodeAnswers fifoJob(const ScratchDirectory& dir, bool fifoIsOutput) {
    dir.write("in.txt", jobText());
    return fifoIsOutput ? encoding("in.txt", "fifo") : encoding("fifo", "out.enc");
}

struct WaitCase {
    const char* name;
    bool fifoIsOutput;
    bool onTerminal;
    int signal;
};

// An end signal while the open waits ends the program at once with its
// status: no prompt, nothing written, the terminal given back.
TEST(BlockingOpen, AnEndSignalWhileAFifoWaitsForItsOtherEndEndsWithoutAPrompt) {
    for (const WaitCase& c : std::vector<WaitCase>{
             {"input, piped, TERM", false, false, SIGTERM},
             {"output, piped, TERM", true, false, SIGTERM},
             {"output, piped, QUIT", true, false, SIGQUIT},
             {"input, on a terminal, TERM", false, true, SIGTERM},
             {"input, on a terminal, INT", false, true, SIGINT},
             {"output, on a terminal, TERM", true, true, SIGTERM},
         }) {
        SCOPED_TRACE(c.name);
        ScratchDirectory dir;
        const EncodeAnswers answers = fifoJob(dir, c.fifoIsOutput);
        const fs::path fifo = dir.path() / "fifo";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        std::string keys = " 1\n";
        for (const std::string& answer : answers) keys += answer + "\n";
        keys += "\n";  // the data-disk notice
        Terminal t = c.onTerminal ? onTerminalIn(dir) : scriptedIn(dir, keys);
        if (c.onTerminal) {
            ASSERT_TRUE(reachMenu(t));
            ASSERT_TRUE(answerEncodeDialog(t, answers));
            t.send("\r");
        }
        ASSERT_TRUE(seenWaitingForPartner(t, fifo));

        t.signal(c.signal);
        EXPECT_EQ(t.waitExit(), 128 + c.signal) << t.dump() << t.stdoutText();
        if (c.onTerminal) {
            EXPECT_TRUE(screenIs(t, encodeNoticeScreen(answers))) << screenDifference(t, encodeNoticeScreen(answers));
            EXPECT_TRUE(t.termiosRestored());
            EXPECT_TRUE(t.cursorVisible());
        } else {
            EXPECT_TRUE(plainScreenIs(t.stdoutText(), encodeNoticeScreen(answers)));
        }
        EXPECT_FALSE(dir.exists("out.enc"));
        EXPECT_TRUE(fs::is_fifo(fifo));
    }
}

// A break while the open of a FIFO, the job's output or its input, waits.
struct BreakCase {
    const char* name;
    bool fifoIsOutput;
    std::string breakKey;
};

// Ctrl-C or Ctrl-Break typed while the open waits breaks off as at a prompt:
// "*Break*" where the cursor stands, the last words, status 130.
TEST(BlockingOpen, ABreakTypedWhileAFifoWaitsEndsTheProgramAsAtAPrompt) {
    for (const BreakCase& c : std::vector<BreakCase>{
             {"output, Ctrl-C", true, "\x03"},
             {"output, Ctrl-Break", true, "\x1c"},
             {"input, a key and then Ctrl-C", false, "x\x03"},
             {"input, Ctrl-Break", false, "\x1c"},
         }) {
        SCOPED_TRACE(c.name);
        ScratchDirectory dir;
        const EncodeAnswers answers = fifoJob(dir, c.fifoIsOutput);
        const fs::path fifo = dir.path() / "fifo";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        Terminal t = onTerminalIn(dir);
        ASSERT_TRUE(reachMenu(t));
        ASSERT_TRUE(answerEncodeDialog(t, answers));
        t.send("\r");
        ASSERT_TRUE(seenWaitingForPartner(t, fifo));

        t.send(c.breakKey);
        GoldenScreen broken = encodeNoticeScreen(answers);
        broken.put(22, 1, "*Break*").put(23, 1, "Hit any key to return to system");
        ASSERT_TRUE(waitForScreen(t, broken, "*Break* and the last words"));
        ASSERT_TRUE(stillWaitingFor(t, "a key typed after the message"));
        t.send("q");
        EXPECT_EQ(t.waitExit(), 130) << t.dump();
        EXPECT_TRUE(t.termiosRestored());
        EXPECT_TRUE(t.cursorVisible());
        expectDefaultPen(t);
        EXPECT_FALSE(dir.exists("out.enc"));
    }
}

// Keys pasted while the open waits fill the keyboard buffer: Ctrl-C or
// Ctrl-Break typed behind them still breaks off at once, and the keys typed
// into the full buffer are lost with a beep.
TEST(BlockingOpen, ABreakTypedBehindAFullKeyboardBufferStillBreaksOff) {
    for (const std::string breakKey : {"\x03", "\x1c"}) {
        SCOPED_TRACE(breakKey == "\x03" ? "Ctrl-C" : "Ctrl-Break");
        ScratchDirectory dir;
        dir.write("in.txt", jobText());
        const fs::path fifo = dir.path() / "fifo";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const EncodeAnswers answers = encoding("in.txt", "fifo");
        Terminal t = onTerminalIn(dir);
        ASSERT_TRUE(reachMenu(t));
        ASSERT_TRUE(answerEncodeDialog(t, answers));
        t.send("\r");
        ASSERT_TRUE(seenWaitingForPartner(t, fifo));
        const int bellsBefore = t.bells();

        t.send(std::string(300, 'x'));
        t.send(breakKey);
        GoldenScreen broken = encodeNoticeScreen(answers);
        broken.put(22, 1, "*Break*").put(23, 1, "Hit any key to return to system");
        ASSERT_TRUE(waitForScreen(t, broken, "*Break* and the last words"));
        EXPECT_GT(t.bells(), bellsBefore) << "no beep for the keys typed into the full buffer";
        ASSERT_TRUE(stillWaitingFor(t, "a key typed after the message"));
        t.send("q");
        EXPECT_EQ(t.waitExit(), 130) << t.dump();
        EXPECT_TRUE(t.termiosRestored());
        EXPECT_FALSE(dir.exists("out.enc"));
    }
}

// Standard input a FIFO held open here, keys written into it as the run goes
// on, as a pipe from another program gives them.
class PipedKeys {
public:
    explicit PipedKeys(const fs::path& path) {
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
        fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);  // a writer already, so the program's open does not wait
        EXPECT_GE(fd_, 0) << std::strerror(errno);
    }
    ~PipedKeys() { ::close(fd_); }
    PipedKeys(const PipedKeys&) = delete;
    PipedKeys& operator=(const PipedKeys&) = delete;
    void type(std::string_view keys) const {
        ASSERT_EQ(::write(fd_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())) << std::strerror(errno);
    }

private:
    int fd_ = -1;
};

Terminal scriptedThrough(const ScratchDirectory& dir, const fs::path& keys) {
    LaunchOptions options;
    options.workDir = dir.path();
    options.withTerminal = false;
    options.stdinPath = keys;
    return Terminal(options);
}

std::string keysFor(const EncodeAnswers& answers) {
    std::string keys = "1\n";
    for (const std::string& answer : answers) keys += answer + "\n";
    return keys + "\n";  // the data-disk notice
}

// Piped keys are keys: Ctrl-C or Ctrl-Break that comes down the pipe while
// the open waits breaks off as a typed one does, with status 130.
TEST(BlockingOpen, APipedBreakWhileAFifoWaitsEndsTheProgramAsATypedOne) {
    for (const BreakCase& c : std::vector<BreakCase>{
             {"output, Ctrl-C", true, "\x03"},
             {"output, Ctrl-Break", true, "\x1c"},
             {"input, keys and then Ctrl-C", false, "ab\x03"},
         }) {
        SCOPED_TRACE(c.name);
        ScratchDirectory dir;
        dir.write("in.txt", jobText());
        const fs::path fifo = dir.path() / "fifo";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const EncodeAnswers answers = c.fifoIsOutput ? encoding("in.txt", "fifo") : encoding("fifo", "out.enc");
        const PipedKeys keys(dir.path() / "keys");
        keys.type(" " + keysFor(answers));
        Terminal t = scriptedThrough(dir, dir.path() / "keys");
        ASSERT_TRUE(seenWaitingForPartner(t, fifo));

        keys.type(c.breakKey);
        EXPECT_EQ(t.waitExit(), 130) << t.stdoutText();
        GoldenScreen broken = encodeNoticeScreen(answers);
        broken.put(22, 1, "*Break*");
        EXPECT_TRUE(plainScreenIs(t.stdoutText(), broken));
        EXPECT_FALSE(dir.exists("out.enc"));
    }
}

// Reads the FIFO the program writes until the program's end hangs it up:
// all it was sent, in `got`; on a hang, what the program showed (`shown`).
::testing::AssertionResult readUntilHungUp(Terminal& t, const fs::path& fifo, std::string& got,
                                           std::string (Terminal::*shown)() const) {
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (reader < 0) return ::testing::AssertionFailure() << std::strerror(errno);
    const auto deadline = std::chrono::steady_clock::now() + kDefaultTimeout;
    for (bool hungUp = false; !hungUp;) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::close(reader);
            return ::testing::AssertionFailure() << got.size() << " bytes read\n" << (t.*shown)();
        }
        pollfd look{reader, POLLIN, 0};
        hungUp = ::poll(&look, 1, 0) > 0 && (look.revents & POLLHUP);
        char buffer[4096];
        for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<size_t>(n));
        if (!hungUp) t.pumpFor(2ms);
    }
    ::close(reader);
    return ::testing::AssertionSuccess();
}

// A pipe carries no break past a full keyboard buffer: what comes behind it
// waits in the pipe and is taken in its turn once the job is done, none lost.
TEST(BlockingOpen, PipedKeysBehindAFullKeyboardBufferWaitAndNoneIsLost) {
    const std::string text = jobText();
    ScratchDirectory dir;
    dir.write("in.txt", text);
    const fs::path fifo = dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const PipedKeys keys(dir.path() / "keys");
    keys.type(" " + keysFor(encoding("in.txt", "fifo")));
    Terminal t = scriptedThrough(dir, dir.path() / "keys");
    ASSERT_TRUE(seenWaitingForPartner(t, fifo));

    // Answers outside the menu's choices, more than the buffer holds; behind
    // them, a second job, which is done only if none of its keys is lost.
    std::string more;
    for (size_t i = 0; i < 150; ++i) more += "4\n";
    keys.type(more + keysFor(encoding("in.txt", "out.enc")) + "3\n");
    std::string got;
    ASSERT_TRUE(readUntilHungUp(t, fifo, got, &Terminal::stdoutText));
    EXPECT_EQ(t.waitExit(), 0) << t.stdoutText();
    EXPECT_TRUE(bytesEqual(got, shiftedUp(text, 42)));
    EXPECT_TRUE(bytesEqual(dir.read("out.enc"), shiftedUp(text, 42)));
}

// A FIFO works as before once its other end comes; the keys typed while the
// open waited are there for the menu after the job, in order.
TEST(BlockingOpen, AFifoWhoseOtherEndComesLaterCarriesTheWholeJob) {
    const std::string text = jobText();
    {
        SCOPED_TRACE("a FIFO to encode, its writer coming later");
        ScratchDirectory dir;
        const fs::path fifo = dir.path() / "fifo";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        Terminal t = onTerminalIn(dir);
        ASSERT_TRUE(reachMenu(t));
        ASSERT_TRUE(answerEncodeDialog(t, encoding("fifo", "out.enc")));
        t.send("\r");
        ASSERT_TRUE(seenWaitingForPartner(t, fifo));
        t.send("3\r");  // leave, once back at the menu
        ASSERT_FALSE(t.changesWithin([](Terminal& s) { return !s.running(); })) << "the keys typed during the wait were acted on";

        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(writer, 0) << std::strerror(errno);
        ASSERT_EQ(::write(writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::close(writer);
        EXPECT_EQ(t.waitExit(), 0) << t.dump();
        EXPECT_TRUE(bytesEqual(dir.read("out.enc"), shiftedUp(text, 42)));
    }
    {
        SCOPED_TRACE("a FIFO to decode into, its reader coming later");
        ScratchDirectory dir;
        dir.write("coded.enc", shiftedUp(text, 17));
        const fs::path fifo = dir.path() / "fifo";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        Terminal t = onTerminalIn(dir);
        ASSERT_TRUE(reachMenu(t));
        GoldenScreen screen;
        ASSERT_TRUE(answerDecodeDialog(t, screen, {"coded.enc", "", "17", "D", "fifo", ""}));
        withDataDiskNotice(screen, 21);
        ASSERT_TRUE(waitForNotice(t, screen, "the data-disk notice"));
        t.send("\r");
        ASSERT_TRUE(seenWaitingForPartner(t, fifo));
        t.send("3\r");

        // The reader sees a hang-up once the program's end has come and gone.
        std::string got;
        ASSERT_TRUE(readUntilHungUp(t, fifo, got, &Terminal::dump));
        EXPECT_EQ(t.waitExit(), 0) << t.dump();
        EXPECT_TRUE(bytesEqual(got, text));
    }
}

// Bytes waiting in a pipe, and how many it holds at most.
size_t bytesWaitingIn(int reader) {
    int waiting = 0;
    return ::ioctl(reader, FIONREAD, &waiting) == 0 ? static_cast<size_t>(waiting) : 0;
}

// A FIFO output whose reader takes a little and then stops reading: the
// pass is held with the FIFO full, and an end signal then ends the program
// at once with 128 + the signal, as anywhere else.
TEST(FifoOutput, AnEndSignalWhileTheReaderHasStoppedEndsTheProgram) {
    std::string text;
    while (text.size() < (4u << 20)) text += "A line of a long text for a reader that stops\r\n";
    for (const bool onTerminal : {true, false}) {
        SCOPED_TRACE(onTerminal ? "on a terminal" : "piped keys");
        ScratchDirectory dir;
        dir.write("in.txt", text);
        const fs::path fifo = dir.path() / "fifo";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const EncodeAnswers answers = encoding("in.txt", "fifo");
        std::string keys = " 1\n";
        for (const std::string& answer : answers) keys += answer + "\n";
        keys += "\n";  // the data-disk notice
        Terminal t = onTerminal ? onTerminalIn(dir) : scriptedIn(dir, keys);
        if (onTerminal) {
            ASSERT_TRUE(reachMenu(t));
            ASSERT_TRUE(answerEncodeDialog(t, answers));
            t.send("\r");
        }
        ASSERT_TRUE(seenWaitingForPartner(t, fifo));
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0) << std::strerror(errno);
        const size_t capacity = static_cast<size_t>(::fcntl(reader, F_GETPIPE_SZ));
        // A little read, once there is something to read; then no more.
        const auto deadline = std::chrono::steady_clock::now() + kDefaultTimeout;
        char little[4096];
        while (::read(reader, little, sizeof little) <= 0) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "nothing came through the FIFO\n" << t.dump();
            t.pumpFor(2ms);
        }
        while (bytesWaitingIn(reader) + sizeof little < capacity) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the FIFO did not fill\n" << t.dump();
            ASSERT_TRUE(t.running()) << t.dump();
            t.pumpFor(2ms);
        }

        t.signal(SIGTERM);
        EXPECT_EQ(t.waitExit(), 128 + SIGTERM) << "still held by the full FIFO\n" << t.dump();
        if (onTerminal) {
            EXPECT_TRUE(t.termiosRestored());
        }
        ::close(reader);
    }
}

// A symbolic link to nothing as the output is refused, wherever it points,
// and nothing is made there; a link to a file that is there is written through.
TEST(PlantedLink, ALinkToNothingAsTheOutputIsRefusedALinkToAFileWrittenThrough) {
    const std::string text = jobText();
    for (const std::string target : {"made.enc", "nowhere/made.enc"}) {
        SCOPED_TRACE(target);
        ScratchDirectory dir;
        dir.write("in.txt", text);
        fs::create_symlink(target, dir.path() / "planted.enc");
        const EncodeAnswers answers = encoding("in.txt", "planted.enc");
        Terminal t = scriptedIn(dir, " 1\nin.txt\n\n42\nplanted.enc\n\n\n");
        EXPECT_EQ(t.waitExit(), 75) << t.stdoutText() << t.stderrText();
        GoldenScreen expected = encodeNoticeScreen(answers);
        expected.put(23, 1, "Path/File access error");
        EXPECT_TRUE(plainScreenIs(t.stdoutText(), expected));
        EXPECT_FALSE(fs::exists(dir.path() / target));
        EXPECT_FALSE(fs::exists(dir.path() / "nowhere"));
        EXPECT_TRUE(fs::is_symlink(dir.path() / "planted.enc"));
    }
    {
        SCOPED_TRACE("a link to a file that is there");
        ScratchDirectory dir;
        dir.write("in.txt", text);
        dir.write("real.enc", std::string(5000, 'o'));
        fs::create_symlink("real.enc", dir.path() / "through.enc");
        Terminal t = scriptedIn(dir, " 1\nin.txt\n\n42\nthrough.enc\n\n\n3\n");
        EXPECT_EQ(t.waitExit(), 0) << t.stdoutText() << t.stderrText();
        EXPECT_TRUE(bytesEqual(dir.read("real.enc"), shiftedUp(text, 42)));
        EXPECT_TRUE(fs::is_symlink(dir.path() / "through.enc"));
    }
}

}  // namespace
}  // namespace kestralin::e2e
