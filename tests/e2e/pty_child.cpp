#include "pty_child.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tied_process.h"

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
    // Blocked before the first write, so that a SIGPIPE stays pending on this thread instead of
    // acting.
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    const timespec none{0, 0};
    // The zero timeout collects only what is already pending. This has to come before the old mask
    // is restored, or the signal would be delivered then.
    while (sigtimedwait(&pipeSignal, nullptr, &none) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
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
    // From "120 (a) b) S 100 1" this reads " S 100 1": state S, parent 100. Cutting at the first
    // ')' would give b as the state.
    std::istringstream fields(line.substr(close + 1));
    fields >> stat.state >> stat.parent;
    return stat;
}

}  // namespace

void failedCall(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

PtyChild::PtyChild(const LaunchOptions& options)
    : withTerminal_(options.withTerminal) {
    if (options.workDir.empty()) {
        workDir_ = tempRoot_.path() / "work";
        std::filesystem::create_directory(workDir_);
    } else {
        workDir_ = options.workDir;
    }
    try {
        start(options);
    } catch (...) {
        // No destructor runs for a constructor that throws.
        if (master_ >= 0) ::close(master_);
        throw;
    }
}

PtyChild::~PtyChild() {
    // Once the end has been taken, the process number may belong to another process, so nothing is
    // killed. Until then the child keeps its number, even as a zombie.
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
}

void PtyChild::start(const LaunchOptions& options) {
    int slave = -1;
    if (withTerminal_) {
        winsize size{};
        size.ws_row = static_cast<unsigned short>(options.rows);
        size.ws_col = static_cast<unsigned short>(options.cols);
        if (::openpty(&master_, &slave, nullptr, nullptr, &size) < 0) failedCall("openpty");
        if (const char* name = ::ptsname(master_)) slavePath_ = name;
        ::fcntl(master_, F_SETFD, FD_CLOEXEC);
        // Taken before the program exists, as the state termiosRestored compares with. Asked on
        // the master, the call gives the slave's modes.
        if (::tcgetattr(master_, &initialTermios_) < 0) failedCall("tcgetattr");
    }

    int inPipe[2] = {-1, -1};
    if (options.stdinBytes && ::pipe(inPipe) < 0) failedCall("pipe");
    // The stand-in shell tells the program's process id through it.
    int jobPipe[2] = {-1, -1};
    if (options.asJob && ::pipe2(jobPipe, O_CLOEXEC) < 0) failedCall("pipe");
    int brokenPipe[2] = {-1, -1};
    if (options.stdoutBrokenPipe) {
        if (::pipe(brokenPipe) < 0) failedCall("pipe");
        ::close(brokenPipe[0]);  // nobody will ever read it
    }

    // Everything the child needs is prepared before fork: after it, only
    // async-signal-safe calls.
    std::vector<std::string> argStrings{options.program};
    argStrings.insert(argStrings.end(), options.args.begin(), options.args.end());
    // These pointers lead into argStrings, which must not grow or change from here until execve.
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
    // The sanitizers' own settings, when a sanitizer build is tested, the
    // print spooler a printer test points the program at, and the test run's
    // marker, by which a program left running is found.
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "CUPS_SERVER", "KESTRALIN_TEST_RUN"}) {
        if (const char* value = std::getenv(name)) envStrings.push_back(std::string(name) + "=" + value);
    }
    // A test's own setting replaces one passed on from here.
    for (const std::string& setting : options.environment) {
        // The '=' belongs to the prefix, so "TERM=vt100" replaces TERM but leaves an earlier
        // "TERMINFO=..." alone.
        const std::string prefix = setting.substr(0, setting.find('=') + 1);
        std::erase_if(envStrings, [&](const std::string& e) { return e.starts_with(prefix); });
        envStrings.push_back(setting);
    }
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::string workDir = workDir_.string();
    std::string stdoutPath = (tempRoot_.path() / "stdout").string();
    std::string stderrPath = (tempRoot_.path() / "stderr").string();
    std::string otherStdoutPath = options.stdoutPath.string();
    std::string otherStdinPath = options.stdinPath.string();
    bool stdoutToFile = options.stdoutToFile || !withTerminal_;

    const pid_t harness = ::getpid();
    pid_ = ::fork();
    if (pid_ < 0) failedCall("fork");
    if (pid_ == 0) {
        // Ended with the test, however it ends: nothing of it outlives it.
        testing_support::dieWithParent(harness);
        // Blocked and ignored signals are inherited through fork and exec; without this reset the
        // program's behaviour would depend on how the tests were started.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int s = 1; s < NSIG; ++s) ::signal(s, SIG_DFL);
        ::setsid();
        // setsid has just made this process a session leader with no terminal, which taking the
        // slave as its controlling terminal requires.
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
        // From here on a later dup2 replaces an earlier one: for input the file wins over the
        // pipe, for output the broken pipe over the given path, and that over the run's own file.
        if (inPipe[0] >= 0) ::dup2(inPipe[0], 0);
        if (!otherStdinPath.empty()) {
            int in = ::open(otherStdinPath.c_str(), O_RDONLY);
            ::dup2(in, 0);
        }
        if (stdoutToFile) {
            int out = ::open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(out, 1);
        }
        if (!otherStdoutPath.empty()) {
            int out = ::open(otherStdoutPath.c_str(), O_WRONLY);
            ::dup2(out, 1);
        }
        if (brokenPipe[1] >= 0) ::dup2(brokenPipe[1], 1);
        if (options.asJob) {
            // The program goes on only once its group has the terminal: a
            // background job setting its modes would be stopped for it.
            int go[2];
            if (!withTerminal_ || ::pipe(go) < 0) ::_exit(126);
            const pid_t shell = ::getpid();
            const pid_t job = ::fork();
            if (job < 0) ::_exit(126);
            if (job == 0) testing_support::dieWithParent(shell);
            if (job > 0) {
                ::setpgid(job, job);
                ::tcsetpgrp(slave, job);
                // The parent is told the job's number first; then the byte in `go` releases the
                // job, whose group has been given the terminal by now.
                [[maybe_unused]] ssize_t told = ::write(jobPipe[1], &job, sizeof job);
                told = ::write(go[1], "", 1);
                ::close_range(3, ~0U, 0);
                int status = 0;
                // The shell passes the job's end on as its own, 128 plus the signal for a killed
                // one, so that exitStatus reads the same with and without asJob.
                while (::waitpid(job, &status, 0) < 0 && errno == EINTR) {
                }
                ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
            }
            ::setpgid(0, 0);
            ::close(go[1]);
            // Waits for the shell's byte. The job has closed its own writing end, so if the shell
            // dies first the read returns 0 instead of hanging.
            char ready = 0;
            while (::read(go[0], &ready, 1) < 0 && errno == EINTR) {
            }
        }
        ::close_range(3, ~0U, 0);
        // Everything from 3 up is closed by now, including this process's copy of the input pipe's
        // writing end, which would keep the program from seeing end of input.
        for (int fd : options.closedDescriptors) ::close(fd);
        // Redirection paths were opened from the harness's directory, but a relative program path
        // is looked up from workDir. Status 126 means the preparation failed, 127 that execve did.
        if (::chdir(workDir.c_str()) < 0) ::_exit(126);
        if (options.umask) ::umask(*options.umask);
        // Last, so that only the program itself starts under them.
        for (const LaunchOptions::Limit& limit : options.limits) {
            // Soft and hard limit alike, so an unprivileged program cannot raise it again.
            const rlimit value{limit.value, limit.value};
            if (::setrlimit(static_cast<decltype(RLIMIT_AS)>(limit.resource), &value) < 0) ::_exit(126);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }

    // While a slave descriptor stayed open here, the master would not report that the program's
    // side is closed.
    if (slave >= 0) ::close(slave);
    if (brokenPipe[1] >= 0) ::close(brokenPipe[1]);
    programPid_ = pid_;
    if (jobPipe[0] >= 0) {
        ::close(jobPipe[1]);
        // The read below ends with the number or, if the shell ends without sending it, with 0
        // bytes; for that the parent's own writing end had to be closed first.
        pid_t job = -1;
        ssize_t n;
        while ((n = ::read(jobPipe[0], &job, sizeof job)) < 0 && errno == EINTR) {
        }
        ::close(jobPipe[0]);
        if (n == static_cast<ssize_t>(sizeof job)) programPid_ = job;
    }
    pidfd_ = openPidfd(pid_);
    // The reading end is closed before writing: if the program ends early, the pipe has no reader
    // left and the write fails instead of blocking for good. Closing the writing end gives the end
    // of input.
    if (inPipe[0] >= 0) {
        ::close(inPipe[0]);
        writeUnlessUnread(inPipe[1], *options.stdinBytes);
        ::close(inPipe[1]);
    }
}

bool PtyChild::reap(bool block) {
    if (exitStatus_) return true;
    if (pid_ <= 0) return false;
    int status = 0;
    pid_t r;
    do {
        // Without `block`, waitpid gives 0 while the child runs, which the comparison below turns
        // into false. A child killed by SIGKILL, signal 9, is recorded as 137.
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

void PtyChild::signal(int signo) {
    if (programPid_ > 0 && !exitStatus_) ::kill(programPid_, signo);
}

bool PtyChild::stopped() const { return programPid_ > 0 && !exitStatus_ && processStat(programPid_).state == 'T'; }

void PtyChild::writeInput(std::string_view bytes) {
    if (master_ >= 0) writeUnlessUnread(master_, bytes);
}

std::optional<uint64_t> PtyChild::bytesRead() const {
    if (programPid_ <= 0 || exitStatus_) return std::nullopt;
    std::ifstream io("/proc/" + std::to_string(programPid_) + "/io");
    std::string name;
    uint64_t value = 0;
    while (io >> name >> value) {
        if (name == "rchar:") return value;
    }
    return std::nullopt;
}

int PtyChild::unreadInput() const {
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

void PtyChild::writeAsAnotherProgram(std::string_view bytes) {
    // Written on the slave side, so that the bytes pass through the terminal's output modes like
    // the program's own. O_NOCTTY keeps the terminal from becoming the test process's controlling
    // one.
    const int fd = ::open(slavePath_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) failedCall("open " + slavePath_);
    writeUnlessUnread(fd, bytes);
    ::close(fd);
}

void PtyChild::fillWithOtherOutput() {
    const int fd = ::open(slavePath_.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) failedCall("open " + slavePath_);
    const std::string filler(4096, '.');
    // Until no space comes back: the terminal moves what it holds on to its
    // reader's side a while after each write, as far as that has space.
    for (;;) {
        // The descriptor does not block, so a full terminal ends this loop; poll then allows 100
        // ms for room to appear, and the filling stops when none does.
        while (::write(fd, filler.data(), filler.size()) > 0 || errno == EINTR) {
        }
        pollfd writable{fd, POLLOUT, 0};
        if (::poll(&writable, 1, 100) <= 0) break;
    }
    ::close(fd);
}

void PtyChild::pauseOutput(bool paused) {
    const int fd = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) failedCall("open " + slavePath_);
    const int done = ::tcflow(fd, paused ? TCOOFF : TCOON);
    ::close(fd);
    if (done < 0) failedCall("tcflow");
}

void PtyChild::resize(int rows, int cols) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    // Setting the size on the master makes the kernel send SIGWINCH to the terminal's foreground
    // process group; a size equal to the present one sends nothing.
    if (::ioctl(master_, TIOCSWINSZ, &size) < 0) failedCall("TIOCSWINSZ");
}

termios PtyChild::currentTermios() const {
    termios now{};
    if (master_ >= 0) ::tcgetattr(master_, &now);
    return now;
}

void PtyChild::setTermios(const termios& modes) {
    if (::tcsetattr(master_, TCSANOW, &modes) < 0) failedCall("tcsetattr");
}

::testing::AssertionResult PtyChild::termiosRestored() const {
    if (master_ < 0) return ::testing::AssertionFailure() << "no terminal";
    termios now{};
    if (::tcgetattr(master_, &now) < 0) return ::testing::AssertionFailure() << "tcgetattr: " << std::strerror(errno);
    const termios& was = initialTermios_;
    std::ostringstream diff;
    auto flag = [&](const char* name, tcflag_t before, tcflag_t after) {
        // Flags are shown in octal: 11 before and 3 after reads "013 -> 03". std::dec puts the
        // stream back, as the c_cc values further on are decimal.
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

// This file is written only when the program's output goes to the run's own file, and the one for
// stderrText only in a run without a terminal; otherwise the text is empty.
std::string PtyChild::stdoutText() const { return fileBytes(tempRoot_.path() / "stdout"); }
std::string PtyChild::stderrText() const { return fileBytes(tempRoot_.path() / "stderr"); }

std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}
}  // namespace kestralin::e2e
