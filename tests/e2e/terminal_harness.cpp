#include "terminal_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "screen_picture.h"

namespace kestralin::e2e {

namespace {

// Bytes for the program, on its terminal or its piped standard input; what a
// program that has gone or ends without reading them (--version, say) leaves
// unread is dropped. A pipe without a reader raises SIGPIPE on this thread: it
// is taken here instead of ending the test.
void writeUnlessUnread(int fd, std::string_view bytes) {
    sigset_t pipeSignal;
    sigset_t previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    const timespec none{0, 0};
    while (sigtimedwait(&pipeSignal, nullptr, &none) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

Colour toColour(const VTermColor& c) {
    Colour out;
    // The macros are right; their comments in the header are swapped.
    if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) {
        out.kind = Colour::Kind::Default;
    } else if (VTERM_COLOR_IS_INDEXED(&c)) {
        out.kind = Colour::Kind::Indexed;
        out.index = c.indexed.idx;
    } else {
        out.kind = Colour::Kind::Rgb;
        out.red = c.rgb.red;
        out.green = c.rgb.green;
        out.blue = c.rgb.blue;
    }
    return out;
}

int millisLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

int openPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

struct ProcessStat {
    char state = '?';
    pid_t parent = -1;
};

// The state letter and the parent of a process, from /proc.
ProcessStat processStat(pid_t pid) {
    ProcessStat stat;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    // The name in parentheses may hold anything: the fields follow its last ')'.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) return stat;
    std::istringstream fields(line.substr(close + 1));
    fields >> stat.state >> stat.parent;
    return stat;
}

const char* shapeName(int shape) {
    switch (shape) {
        case VTERM_PROP_CURSORSHAPE_BLOCK: return "block";
        case VTERM_PROP_CURSORSHAPE_UNDERLINE: return "underline";
        case VTERM_PROP_CURSORSHAPE_BAR_LEFT: return "bar";
        default: return "?";
    }
}

}  // namespace

std::string testTerm() {
    const char* term = std::getenv("KESTRALIN_TEST_TERM");
    return term && *term ? term : "xterm-256color";
}

std::string Colour::describe() const {
    switch (kind) {
        case Kind::Default: return "default";
        case Kind::Indexed: return std::to_string(index);
        case Kind::Rgb: {
            char buf[16];
            std::snprintf(buf, sizeof buf, "#%02x%02x%02x", red, green, blue);
            return buf;
        }
    }
    return "?";
}

Terminal::Terminal(LaunchOptions options)
    : rows_(options.rows), cols_(options.cols), withTerminal_(options.withTerminal), utf8_(options.utf8Terminal) {
    char pattern[] = "/tmp/kestralin-e2e-XXXXXX";
    if (!::mkdtemp(pattern)) fail("mkdtemp");
    tempRoot_ = pattern;
    if (options.workDir.empty()) {
        workDir_ = tempRoot_ / "work";
        std::filesystem::create_directory(workDir_);
        ownWorkDir_ = true;
    } else {
        workDir_ = options.workDir;
    }

    vt_ = vterm_new(rows_, cols_);
    vterm_set_utf8(vt_, utf8_ ? 1 : 0);
    vterm_output_set_callback(vt_, &Terminal::onOutput, this);
    screen_ = vterm_obtain_screen(vt_);
    state_ = vterm_obtain_state(vt_);
    // Without a second buffer the terminal would ignore a switch to it, and
    // the switch could not be seen.
    vterm_screen_enable_altscreen(screen_, 1);
    static const VTermScreenCallbacks callbacks = [] {
        VTermScreenCallbacks c{};
        c.settermprop = [](VTermProp prop, VTermValue* val, void* user) {
            return Terminal::onSetTermProp(prop, val, user);
        };
        c.bell = &Terminal::onBell;
        return c;
    }();
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_reset(screen_, 1);
    // The terminal as the program is to find it.
    std::string before;
    if (options.cursorStyle) before += "\x1b[" + std::to_string(*options.cursorStyle) + " q";
    if (options.cursorKeysApplication) before += "\x1b[?1h";
    if (options.keypadApplication.value_or(false)) before += "\x1b=";
    vterm_input_write(vt_, before.data(), before.size());
    keypadApplication_ = options.keypadApplication;
    answersState_ = options.answersState;
    answersAttributes_ = options.answersAttributes;
    initialCursorShape_ = cursorShape_;
    initialCursorBlink_ = cursorBlink_;

    try {
        startChild(options);
    } catch (...) {
        // No destructor runs for a constructor that throws.
        if (master_ >= 0) ::close(master_);
        vterm_free(vt_);
        std::error_code ignored;
        std::filesystem::remove_all(tempRoot_, ignored);
        throw;
    }
}

Terminal::~Terminal() {
    if (pid_ > 0 && !exitStatus_) {
        // The job first, while it is known to be the stand-in shell's child.
        if (programPid_ != pid_ && processStat(programPid_).parent == pid_) ::kill(programPid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (pidfd_ >= 0) ::close(pidfd_);
    if (master_ >= 0) ::close(master_);
    if (vt_) vterm_free(vt_);
    std::error_code ignored;
    std::filesystem::remove_all(tempRoot_, ignored);
}

void Terminal::startChild(const LaunchOptions& options) {
    int slave = -1;
    if (withTerminal_) {
        winsize size{};
        size.ws_row = static_cast<unsigned short>(rows_);
        size.ws_col = static_cast<unsigned short>(cols_);
        if (::openpty(&master_, &slave, nullptr, nullptr, &size) < 0) fail("openpty");
        if (const char* name = ::ptsname(master_)) slavePath_ = name;
        ::fcntl(master_, F_SETFD, FD_CLOEXEC);
        if (::tcgetattr(master_, &initialTermios_) < 0) fail("tcgetattr");
    }

    int inPipe[2] = {-1, -1};
    if (options.stdinBytes && ::pipe(inPipe) < 0) fail("pipe");
    // The stand-in shell tells the program's process id through it.
    int jobPipe[2] = {-1, -1};
    if (options.asJob && ::pipe2(jobPipe, O_CLOEXEC) < 0) fail("pipe");
    int brokenPipe[2] = {-1, -1};
    if (options.stdoutBrokenPipe) {
        if (::pipe(brokenPipe) < 0) fail("pipe");
        ::close(brokenPipe[0]);  // nobody will ever read it
    }

    // Everything the child needs is prepared before fork: after it, only
    // async-signal-safe calls.
    std::vector<std::string> argStrings{options.program};
    argStrings.insert(argStrings.end(), options.args.begin(), options.args.end());
    std::vector<char*> argv;
    for (auto& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);

    const char* path = std::getenv("PATH");
    const char* home = std::getenv("HOME");
    std::vector<std::string> envStrings{
        "TERM=" + options.term,
        std::string("PATH=") + (path ? path : "/usr/bin:/bin"),
        std::string("HOME=") + (home ? home : workDir_.c_str()),
        "LANG=C.UTF-8",
    };
    // The sanitizers' own settings, when a sanitizer build is tested, and the
    // print spooler a printer test points the program at.
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "CUPS_SERVER"}) {
        if (const char* value = std::getenv(name)) envStrings.push_back(std::string(name) + "=" + value);
    }
    // A test's own setting replaces one passed on from here.
    for (const std::string& setting : options.environment) {
        const std::string prefix = setting.substr(0, setting.find('=') + 1);
        std::erase_if(envStrings, [&](const std::string& e) { return e.starts_with(prefix); });
        envStrings.push_back(setting);
    }
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::string workDir = workDir_.string();
    std::string stdoutPath = (tempRoot_ / "stdout").string();
    std::string stderrPath = (tempRoot_ / "stderr").string();
    std::string otherStdoutPath = options.stdoutPath.string();
    bool stdoutToFile = options.stdoutToFile || !withTerminal_;

    pid_ = ::fork();
    if (pid_ < 0) fail("fork");
    if (pid_ == 0) {
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int s = 1; s < NSIG; ++s) ::signal(s, SIG_DFL);
        ::setsid();
        if (withTerminal_) {
            ::ioctl(slave, TIOCSCTTY, 0);
            ::dup2(slave, 0);
            ::dup2(slave, 1);
            ::dup2(slave, 2);
        } else {
            int null = ::open("/dev/null", O_RDONLY);
            ::dup2(null, 0);
            int err = ::open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(err, 2);
        }
        if (inPipe[0] >= 0) ::dup2(inPipe[0], 0);
        if (stdoutToFile) {
            int out = ::open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(out, 1);
        }
        if (!otherStdoutPath.empty()) {
            int out = ::open(otherStdoutPath.c_str(), O_WRONLY);
            ::dup2(out, 1);
        }
        if (brokenPipe[1] >= 0) ::dup2(brokenPipe[1], 1);
        for (const LaunchOptions::Limit& limit : options.limits) {
            const rlimit value{limit.value, limit.value};
            if (::setrlimit(limit.resource, &value) < 0) ::_exit(126);
        }
        if (options.asJob) {
            // The program goes on only once its group has the terminal: a
            // background job setting its modes would be stopped for it.
            int go[2];
            if (!withTerminal_ || ::pipe(go) < 0) ::_exit(126);
            const pid_t job = ::fork();
            if (job < 0) ::_exit(126);
            if (job > 0) {
                ::setpgid(job, job);
                ::tcsetpgrp(slave, job);
                [[maybe_unused]] ssize_t told = ::write(jobPipe[1], &job, sizeof job);
                told = ::write(go[1], "", 1);
                ::close_range(3, ~0U, 0);
                int status = 0;
                while (::waitpid(job, &status, 0) < 0 && errno == EINTR) {
                }
                ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
            }
            ::setpgid(0, 0);
            ::close(go[1]);
            char ready = 0;
            while (::read(go[0], &ready, 1) < 0 && errno == EINTR) {
            }
        }
        ::close_range(3, ~0U, 0);
        for (int fd : options.closedDescriptors) ::close(fd);
        if (::chdir(workDir.c_str()) < 0) ::_exit(126);
        if (options.umask) ::umask(*options.umask);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }

    if (slave >= 0) ::close(slave);
    if (brokenPipe[1] >= 0) ::close(brokenPipe[1]);
    programPid_ = pid_;
    if (jobPipe[0] >= 0) {
        ::close(jobPipe[1]);
        pid_t job = -1;
        ssize_t n;
        while ((n = ::read(jobPipe[0], &job, sizeof job)) < 0 && errno == EINTR) {
        }
        ::close(jobPipe[0]);
        if (n == static_cast<ssize_t>(sizeof job)) programPid_ = job;
    }
    pidfd_ = openPidfd(pid_);
    if (inPipe[0] >= 0) {
        ::close(inPipe[0]);
        writeUnlessUnread(inPipe[1], *options.stdinBytes);
        ::close(inPipe[1]);
    }
    if (!withTerminal_) outputEnded_ = true;
}

int Terminal::onSetTermProp(int prop, void* value, void* user) {
    auto* self = static_cast<Terminal*>(user);
    auto* val = static_cast<VTermValue*>(value);
    switch (prop) {
        case VTERM_PROP_CURSORVISIBLE: self->cursorVisible_ = val->boolean; break;
        case VTERM_PROP_CURSORSHAPE: self->cursorShape_ = val->number; break;
        case VTERM_PROP_CURSORBLINK: self->cursorBlink_ = val->boolean; break;
        case VTERM_PROP_ALTSCREEN:
            self->altScreen_ = val->boolean;
            if (val->boolean) self->altScreenEver_ = true;
            break;
        case VTERM_PROP_TITLE: self->title_ = val->string ? val->string : ""; break;
        default: break;
    }
    return 1;
}

int Terminal::onBell(void* user) {
    ++static_cast<Terminal*>(user)->bells_;
    return 1;
}

// The terminal's answers to the program's queries go back as typed input.
void Terminal::onOutput(const char* bytes, size_t length, void* user) {
    auto* self = static_cast<Terminal*>(user);
    if (self->capturedAnswer_) {
        self->capturedAnswer_->append(bytes, length);
        return;
    }
    self->writeToProgram(self->answerAsChosen(std::string_view(bytes, length)));
}

// The emulator gives each answer whole, in one call.
std::string Terminal::answerAsChosen(std::string_view answer) const {
    const bool status = answer.starts_with("\x1bP");
    const bool mode = answer.starts_with("\x1b[?") && answer.ends_with("$y");
    const bool attributes = answer.starts_with("\x1b[?") && answer.ends_with("c");
    if ((status || mode) && !answersState_) return {};
    if (attributes && !answersAttributes_) return {};
    if (answer == "\x1b[?66;0$y" && keypadApplication_) return *keypadApplication_ ? "\x1b[?66;1$y" : "\x1b[?66;2$y";
    return std::string(answer);
}

int Terminal::privateMode(int mode) {
    std::string answer;
    capturedAnswer_ = &answer;
    const std::string query = "\x1b[?" + std::to_string(mode) + "$p";
    vterm_input_write(vt_, query.data(), query.size());
    capturedAnswer_ = nullptr;
    const std::string prefix = "\x1b[?" + std::to_string(mode) + ";";
    if (!answer.starts_with(prefix) || !answer.ends_with("$y")) return -1;
    return std::atoi(answer.c_str() + prefix.size());
}

void Terminal::send(std::string_view bytes) {
    if (escUnsettled_ && !bytes.empty()) {
        ADD_FAILURE() << "\"" << bytes << "\" sent straight after a lone Esc would go on it; "
                      << "wait for what the Esc does first";
        escUnsettled_ = false;
    }
    writeToProgram(bytes);
}

void Terminal::writeToProgram(std::string_view bytes) {
    if (master_ >= 0) writeUnlessUnread(master_, bytes);
}

void Terminal::sendEsc() {
    const std::optional<uint64_t> before = bytesRead();
    send("\x1b");
    escUnsettled_ = true;
    // Read by the program: from then on its own Esc wait runs. The terminal
    // tells nobody when a byte is read, so look now and then. A byte just
    // written may still be on its way to the terminal's input queue, so the
    // empty queue counts only once the program has read something more.
    const auto taken = [&] {
        if (unreadInput() > 0) return false;
        const std::optional<uint64_t> now = bytesRead();
        return !before || !now || *now > *before;
    };
    const auto deadline = Clock::now() + kDefaultTimeout;
    while (!taken()) {
        const int left = millisLeft(deadline);
        if (left == 0) {
            ADD_FAILURE() << "the program did not read the Esc within " << kDefaultTimeout.count() << " ms\n"
                          << dump();
            return;
        }
        if (!running()) return;
        awaitActivity(Millis(std::min(left, 2)));
    }
}

std::optional<uint64_t> Terminal::bytesRead() const {
    if (programPid_ <= 0 || exitStatus_) return std::nullopt;
    std::ifstream io("/proc/" + std::to_string(programPid_) + "/io");
    std::string name;
    uint64_t value = 0;
    while (io >> name >> value) {
        if (name == "rchar:") return value;
    }
    return std::nullopt;
}

int Terminal::unreadInput() const {
    if (slavePath_.empty()) return 0;
    // Opened for the question only: a descriptor kept would hide the end of
    // the program's output.
    const int fd = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    int count = 0;
    if (::ioctl(fd, FIONREAD, &count) < 0) count = 0;
    ::close(fd);
    return count;
}

// Only whole UTF-8 sequences go to the terminal emulator: a glyph whose
// bytes come in two writes, after other text in the first, becomes a
// replacement character there, and a read may end inside a glyph whenever
// it overtakes the program writing a frame.
void Terminal::feed(const char* bytes, size_t length) {
    transcript_.append(bytes, length);
    if (!utf8_) {
        vterm_input_write(vt_, bytes, length);  // every byte a character or a control of its own
        return;
    }
    unfed_.append(bytes, length);
    // A last glyph not all there waits for the rest.
    const size_t whole = testing_support::wholeGlyphsLength(unfed_);
    vterm_input_write(vt_, unfed_.data(), whole);
    unfed_.erase(0, whole);
}

bool Terminal::pumpOnce(Millis wait) {
    if (outputEnded_) return false;
    if (readerStalled_) return true;
    pollfd fd{master_, POLLIN, 0};
    int ready = ::poll(&fd, 1, static_cast<int>(wait.count()));
    if (ready < 0) {
        if (errno == EINTR) return true;
        fail("poll");
    }
    if (ready == 0) return true;
    // Take everything that is there before anyone looks at the screen, so a
    // frame is seen whole as far as it has been written.
    for (;;) {
        char buf[8192];
        ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0) {
            feed(buf, static_cast<size_t>(n));
            pollfd more{master_, POLLIN, 0};
            if (::poll(&more, 1, 0) > 0 && (more.revents & POLLIN)) continue;
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        // EIO: every holder of the slave side has closed it.
        outputEnded_ = true;
        return false;
    }
}

void Terminal::pumpFor(Millis duration) {
    auto deadline = Clock::now() + duration;
    while (Clock::now() < deadline) awaitActivity(Millis(millisLeft(deadline)));
}

void Terminal::awaitActivity(Millis wait) {
    pollfd fds[2];
    nfds_t n = 0;
    const bool watchOutput = master_ >= 0 && !outputEnded_ && !readerStalled_;
    if (watchOutput) fds[n++] = {master_, POLLIN, 0};
    const bool watchEnd = !exitStatus_ && pid_ > 0;
    if (watchEnd && pidfd_ >= 0) fds[n++] = {pidfd_, POLLIN, 0};
    int ms = static_cast<int>(wait.count());
    // Without a pidfd the end is only seen by looking now and then.
    if (watchEnd && pidfd_ < 0) ms = std::min(ms, 10);
    const int ready = ::poll(n > 0 ? fds : nullptr, n, ms);
    if (ready < 0 && errno != EINTR) fail("poll");
    if (ready > 0 && watchOutput && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) pumpOnce(Millis(0));
    if (watchEnd) reap(false);
}

bool Terminal::reap(bool block) {
    if (exitStatus_) return true;
    if (pid_ <= 0) return false;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r != pid_) return false;
    if (WIFEXITED(status)) {
        exitStatus_ = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        exitStatus_ = 128 + WTERMSIG(status);
    } else {
        return false;
    }
    return true;
}

void Terminal::resize(int rows, int cols) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    vterm_set_size(vt_, rows, cols);
    rows_ = rows;
    cols_ = cols;
    if (::ioctl(master_, TIOCSWINSZ, &size) < 0) fail("TIOCSWINSZ");
}

bool Terminal::running() { return !reap(false); }

void Terminal::signal(int signo) {
    if (programPid_ > 0 && !exitStatus_) ::kill(programPid_, signo);
}

bool Terminal::stopped() const { return programPid_ > 0 && !exitStatus_ && processStat(programPid_).state == 'T'; }

::testing::AssertionResult Terminal::waitStopped(bool stopped, std::string_view what, Millis timeout) {
    // The kernel tells nobody of a stop: look now and then.
    const auto deadline = Clock::now() + timeout;
    while (this->stopped() != stopped) {
        const int left = millisLeft(deadline);
        if (left == 0 || (exitStatus_ && stopped)) {
            return ::testing::AssertionFailure() << "the program is " << (stopped ? "not" : "still")
                                                 << " stopped: " << what << "\n"
                                                 << dump();
        }
        awaitActivity(Millis(std::min(left, 5)));
    }
    return ::testing::AssertionSuccess();
}

void Terminal::writeAsAnotherProgram(std::string_view bytes) {
    const int fd = ::open(slavePath_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) fail("open " + slavePath_);
    writeUnlessUnread(fd, bytes);
    ::close(fd);
}

void Terminal::fillWithOtherOutput() {
    const int fd = ::open(slavePath_.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) fail("open " + slavePath_);
    const std::string filler(4096, '.');
    // Until no room comes back: the terminal moves what it holds on to its
    // reader's side a while after each write, as far as that has room.
    for (;;) {
        while (::write(fd, filler.data(), filler.size()) > 0 || errno == EINTR) {
        }
        pollfd room{fd, POLLOUT, 0};
        if (::poll(&room, 1, 100) <= 0) break;
    }
    ::close(fd);
}

void Terminal::pauseOutput(bool paused) {
    const int fd = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) fail("open " + slavePath_);
    const int done = ::tcflow(fd, paused ? TCOOFF : TCOON);
    ::close(fd);
    if (done < 0) fail("tcflow");
}

int Terminal::waitExit(Millis timeout) {
    escUnsettled_ = false;
    auto deadline = Clock::now() + timeout;
    while (!reap(false)) {
        int left = millisLeft(deadline);
        if (left == 0) {
            ADD_FAILURE() << "the program did not end within " << timeout.count() << " ms\n" << dump();
            return -1;
        }
        awaitActivity(Millis(left));
    }
    // The rest of its output: up to end of file, with a guard in case
    // something else still holds the terminal open.
    auto drainDeadline = Clock::now() + 2s;
    while (!outputEnded_ && !readerStalled_ && Clock::now() < drainDeadline) {
        pollfd fd{master_, POLLIN, 0};
        int ready = ::poll(&fd, 1, 200);
        if (ready <= 0) break;
        pumpOnce(Millis(0));
    }
    return *exitStatus_;
}

::testing::AssertionResult Terminal::waitFor(const Predicate& predicate, std::string_view what, Millis timeout) {
    auto deadline = Clock::now() + timeout;
    for (;;) {
        // What the test waited for shows that the program has taken the keys before it.
        if (predicate(*this)) {
            escUnsettled_ = false;
            return ::testing::AssertionSuccess();
        }
        if (outputEnded_ || (!withTerminal_ && !running())) {
            // One more look: the last output may just have completed it.
            if (predicate(*this)) return ::testing::AssertionSuccess();
            running();
            return ::testing::AssertionFailure()
                   << "the program's output ended before: " << what << " (exit status "
                   << (exitStatus_ ? std::to_string(*exitStatus_) : std::string("not yet known")) << ")\n"
                   << dump();
        }
        int left = millisLeft(deadline);
        if (left == 0) {
            return ::testing::AssertionFailure()
                   << "timed out after " << timeout.count() << " ms waiting for: " << what << "\n"
                   << dump();
        }
        awaitActivity(Millis(left));
    }
}

bool Terminal::changesWithin(const Predicate& change, Millis bound) {
    escUnsettled_ = false;  // by the end the program has taken the Esc either way
    auto deadline = Clock::now() + bound;
    for (;;) {
        if (change(*this)) return true;
        // Ended, its output all read: nothing more can come.
        if (exitStatus_ && (outputEnded_ || !withTerminal_)) return false;
        const int left = millisLeft(deadline);
        if (left == 0) return false;
        awaitActivity(Millis(left));
    }
}

::testing::AssertionResult Terminal::waitForText(int row, int col, std::string_view text, Millis timeout) {
    std::string what = "\"" + std::string(text) + "\" at row " + std::to_string(row) + " col " + std::to_string(col);
    std::string wanted(text);
    return waitFor([=](Terminal& t) { return t.textAt(row, col, wanted); }, what, timeout);
}

Cell Terminal::cell(int row, int col) const {
    Cell out;
    if (row < 1 || row > rows_ || col < 1 || col > cols_) {
        ADD_FAILURE() << "cell outside the screen: row " << row << " col " << col;
        return out;
    }
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c);
    // chars is not terminated when full; 0 first means an erased cell.
    if (c.chars[0] == 0) {
        out.text = " ";
    } else if (c.chars[0] != static_cast<uint32_t>(-1)) {
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i) appendUtf8(out.text, c.chars[i]);
    }
    out.fg = toColour(c.fg);
    out.bg = toColour(c.bg);
    out.bold = c.attrs.bold;
    out.blink = c.attrs.blink;
    out.reverse = c.attrs.reverse;
    out.underline = c.attrs.underline != 0;
    return out;
}

std::string Terminal::cellText(int row, int col) const { return cell(row, col).text; }

std::string Terminal::rowText(int row, int first, int last) const {
    if (last == 0) last = cols_;
    std::string out;
    for (int col = first; col <= last; ++col) out += cellText(row, col);
    return out;
}

std::string Terminal::text(int row, int col, int length) const { return rowText(row, col, col + length - 1); }

bool Terminal::textAt(int row, int col, std::string_view utf8) const {
    // Compare cell by cell: one code point per cell.
    int c = col;
    for (const std::string_view glyph : testing_support::glyphsOf(utf8)) {
        if (c > cols_ || cellText(row, c) != glyph) return false;
        ++c;
    }
    return true;
}

int Terminal::cursorRow() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(state_, &pos);
    return pos.row + 1;
}

int Terminal::cursorCol() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(state_, &pos);
    return pos.col + 1;
}

Colour Terminal::penFg() const {
    VTermValue v{};
    vterm_state_get_penattr(state_, VTERM_ATTR_FOREGROUND, &v);
    return toColour(v.color);
}

Colour Terminal::penBg() const {
    VTermValue v{};
    vterm_state_get_penattr(state_, VTERM_ATTR_BACKGROUND, &v);
    return toColour(v.color);
}

bool Terminal::penBold() const {
    VTermValue v{};
    vterm_state_get_penattr(state_, VTERM_ATTR_BOLD, &v);
    return v.boolean;
}

bool Terminal::penBlink() const {
    VTermValue v{};
    vterm_state_get_penattr(state_, VTERM_ATTR_BLINK, &v);
    return v.boolean;
}

bool Terminal::penReverse() const {
    VTermValue v{};
    vterm_state_get_penattr(state_, VTERM_ATTR_REVERSE, &v);
    return v.boolean;
}

std::string Terminal::dump() const {
    std::ostringstream out;
    out << "screen " << rows_ << "x" << cols_ << ", cursor row " << cursorRow() << " col " << cursorCol()
        << (cursorVisible_ ? " visible " : " hidden ") << shapeName(cursorShape_)
        << (cursorBlink_ ? " blinking" : " steady") << (altScreenEver_ ? ", alternate screen entered" : "")
        << ", bells " << bells_;
    if (exitStatus_) out << ", exit status " << *exitStatus_;
    out << "\n    ";
    for (int col = 1; col <= cols_; ++col) out << (col % 10 == 0 ? char('0' + (col / 10) % 10) : ' ');
    out << "\n    ";
    for (int col = 1; col <= cols_; ++col) out << char('0' + col % 10);
    out << "\n";
    for (int row = 1; row <= rows_; ++row) {
        char num[16];
        std::snprintf(num, sizeof num, "%2d |", row);
        out << num << rowText(row) << "|";
        // Colour runs, as fg/bg(+b bold, +k blink) x count.
        std::string runs;
        Cell prev = cell(row, 1);
        int count = 0;
        auto flush = [&](const Cell& c, int n) {
            runs += " " + c.fg.describe() + "/" + c.bg.describe() + (c.bold ? "+b" : "") + (c.blink ? "+k" : "") +
                    (c.reverse ? "+r" : "") + "x" + std::to_string(n);
        };
        for (int col = 1; col <= cols_; ++col) {
            Cell c = cell(row, col);
            if (c.fg == prev.fg && c.bg == prev.bg && c.bold == prev.bold && c.blink == prev.blink &&
                c.reverse == prev.reverse) {
                ++count;
            } else {
                flush(prev, count);
                prev = c;
                count = 1;
            }
        }
        flush(prev, count);
        out << runs << "\n";
    }
    return out.str();
}

void Terminal::writeSvg(const std::filesystem::path& path) const {
    auto rgb = [&](const Colour& c, bool isFg) {
        VTermColor v{};
        if (c.kind == Colour::Kind::Indexed) {
            vterm_color_indexed(&v, static_cast<uint8_t>(c.index));
            vterm_screen_convert_color_to_rgb(screen_, &v);
        } else if (c.kind == Colour::Kind::Rgb) {
            vterm_color_rgb(&v, c.red, c.green, c.blue);
        } else {
            VTermColor dfg{}, dbg{};
            vterm_state_get_default_colors(state_, &dfg, &dbg);
            v = isFg ? dfg : dbg;
            vterm_screen_convert_color_to_rgb(screen_, &v);
        }
        char buf[8];
        std::snprintf(buf, sizeof buf, "#%02x%02x%02x", v.rgb.red, v.rgb.green, v.rgb.blue);
        return std::string(buf);
    };
    Picture picture;
    picture.rows = rows_;
    picture.cols = cols_;
    for (int row = 1; row <= rows_; ++row) {
        for (int col = 1; col <= cols_; ++col) {
            Cell c = cell(row, col);
            const Colour& f = c.reverse ? c.bg : c.fg;
            const Colour& b = c.reverse ? c.fg : c.bg;
            picture.cells.push_back({c.text, rgb(f, !c.reverse), rgb(b, c.reverse), c.bold});
        }
    }
    if (cursorVisible_) {
        picture.cursorRow = cursorRow();
        picture.cursorCol = cursorCol();
        picture.underlineCursor = cursorShape_ == VTERM_PROP_CURSORSHAPE_UNDERLINE;
    }
    std::ofstream(path) << svgPicture(picture);
}

termios Terminal::currentTermios() const {
    termios now{};
    if (master_ >= 0) ::tcgetattr(master_, &now);
    return now;
}

void Terminal::setTermios(const termios& modes) {
    if (::tcsetattr(master_, TCSANOW, &modes) < 0) fail("tcsetattr");
}

::testing::AssertionResult Terminal::termiosRestored() const {
    if (master_ < 0) return ::testing::AssertionFailure() << "no terminal";
    termios now{};
    if (::tcgetattr(master_, &now) < 0) return ::testing::AssertionFailure() << "tcgetattr: " << std::strerror(errno);
    const termios& was = initialTermios_;
    std::ostringstream diff;
    auto flag = [&](const char* name, tcflag_t before, tcflag_t after) {
        if (before != after) diff << " " << name << " 0" << std::oct << before << " -> 0" << after << std::dec;
    };
    flag("c_iflag", was.c_iflag, now.c_iflag);
    flag("c_oflag", was.c_oflag, now.c_oflag);
    flag("c_cflag", was.c_cflag, now.c_cflag);
    flag("c_lflag", was.c_lflag, now.c_lflag);
    for (int i = 0; i < NCCS; ++i) {
        if (was.c_cc[i] != now.c_cc[i]) diff << " c_cc[" << i << "] " << int(was.c_cc[i]) << " -> " << int(now.c_cc[i]);
    }
    if (cfgetispeed(&was) != cfgetispeed(&now) || cfgetospeed(&was) != cfgetospeed(&now)) diff << " speed";
    if (diff.str().empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "terminal modes differ from before the program:" << diff.str();
}

std::string Terminal::stdoutText() const { return fileBytes(tempRoot_ / "stdout"); }
std::string Terminal::stderrText() const { return fileBytes(tempRoot_ / "stderr"); }

::testing::AssertionResult cellsColoured(const Terminal& t, int firstRow, int lastRow, int fgIndex, int bgIndex,
                                         int firstCol, int lastCol) {
    if (lastCol == 0) lastCol = t.cols();
    std::ostringstream bad;
    int count = 0;
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int col = firstCol; col <= lastCol; ++col) {
            Cell c = t.cell(row, col);
            if (c.fg.isIndex(fgIndex) && c.bg.isIndex(bgIndex) && !c.bold && !c.blink && !c.reverse) continue;
            if (++count <= 5) {
                bad << " (" << row << "," << col << ") fg " << c.fg.describe() << " bg " << c.bg.describe()
                    << (c.bold ? " bold" : "") << (c.blink ? " blink" : "") << (c.reverse ? " reverse" : "");
            }
        }
    }
    if (count == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << count << " cells of rows " << firstRow << "-" << lastRow << " are not "
                                         << fgIndex << " on " << bgIndex << ":" << bad.str()
                                         << (count > 5 ? " ..." : "") << "\n"
                                         << t.dump();
}

bool rowsBlank(const Terminal& t, int firstRow, int lastRow) {
    const std::string blank(static_cast<size_t>(t.cols()), ' ');
    for (int row = firstRow; row <= lastRow; ++row) {
        if (t.rowText(row) != blank) return false;
    }
    return true;
}

std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}
}  // namespace kestralin::e2e
