#include "console/terminal.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <optional>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "console/ansi_writer.h"
#include "console/standard_streams.h"

namespace kestralin {

namespace {

// Shared with the signal handlers, so plain globals of async-signal-safe
// types, each set before the handlers that read it are installed.
volatile sig_atomic_t gEndSignal = 0;
volatile sig_atomic_t gResized = 0;  // a resize, or the terminal taken again: redraw in full
volatile sig_atomic_t gActive = 0;   // from the start to restore(): the terminal is the program's
volatile sig_atomic_t gHeld = 0;     // the terminal in the program's modes, not handed back
volatile sig_atomic_t gStopAgain = 0;  // continued in the background: to stop until in the foreground
int gWakeRead = -1;
int gWakeWrite = -1;
int gTerminalFd = -1;  // whose foreground is asked: standard input, else output, when a terminal
int gOutputFd = -1;    // standard output, when a terminal
int gOutputFlags = 0;  // its file status flags as found
bool gRawMode = false;
termios gSaved{};
termios gRaw{};
std::string gKeypadOn;
long long gEndDeadlineMs = 0;  // main thread only: when the last bytes stop waiting for room

// The bytes that give the terminal back as it was found (colours, cursor,
// key modes): the one sequence every way out writes, the signal handlers'
// included. Two fixed slots: a new sequence is written into the one not in
// use and then made the one in use, so a handler, whenever it comes, finds a
// whole sequence. Room for the longest the terminal's strings can make.
struct RestoreSlot {
    char bytes[512];
    size_t length;
};
RestoreSlot gRestoreSlots[2]{};
volatile sig_atomic_t gRestoreInUse = 0;

void setRestoreBytes(std::string_view bytes) {
    const int next = 1 - gRestoreInUse;
    RestoreSlot& slot = gRestoreSlots[next];
    if (bytes.size() > sizeof slot.bytes) return;  // the terminal's strings are bounded below this
    std::memcpy(slot.bytes, bytes.data(), bytes.size());
    slot.length = bytes.size();
    std::atomic_signal_fence(std::memory_order_seq_cst);  // the slot is whole before it is in use
    gRestoreInUse = next;
}

// What gives the terminal back now. Async-signal-safe.
std::string_view restoreBytes() {
    const RestoreSlot& slot = gRestoreSlots[gRestoreInUse];
    return {slot.bytes, slot.length};
}

// The terminal's cursor style (DECRQSS for DECSCUSR), its cursor-keys and
// keypad modes (DECRQM 1 and 66), and last the primary device attributes:
// every terminal answers those, and in order, so their answer says that any
// other answer is in.
constexpr std::string_view kStartQueries = "\x1bP$q q\x1b\\" "\x1b[?1$p" "\x1b[?66$p" "\x1b[c";

// A mode's state in a DECRPM report; nothing where the terminal does not know it.
std::optional<bool> modeSet(int state) {
    if (state == 1 || state == 3) return true;
    if (state == 2 || state == 4) return false;
    return std::nullopt;
}

// Answers come back on the input only when input and output are one terminal.
bool sameTerminal(int in, int out) {
    struct stat a {};
    struct stat b {};
    return fstat(in, &a) == 0 && fstat(out, &b) == 0 && S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode) &&
           a.st_rdev == b.st_rdev;
}

// Their default ends the process: they end the program (TERM, HUP, INT and
// QUIT from outside, a timer, a CPU limit, ...), as do the real-time signals.
constexpr int kEndSignals[] = {
    SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
// A fault of the program itself: it dies of it, the terminal given back first.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
// Job control: the terminal handed back, the program stopped; then taken again.
constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// How long the terminal's remaining bytes may wait for room once the program
// is to end, or to stop: a terminal that has stopped reading gets no more.
constexpr int kLastBytesWaitMs = 500;

// The handlers found at start, put back when the terminal goes.
struct SavedAction {
    int signal;
    struct sigaction action;
};
SavedAction gSavedActions[NSIG]{};
size_t gSavedCount = 0;

void wake() {
    const char byte = 0;
    [[maybe_unused]] auto ignored = ::write(gWakeWrite, &byte, 1);
}

long long nowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Standard output's writes as found, or returning at once when it has no room.
void outputAsFound() {
    if (gOutputFd >= 0) fcntl(gOutputFd, F_SETFL, gOutputFlags);
}
void outputNonBlocking() {
    if (gOutputFd >= 0) fcntl(gOutputFd, F_SETFL, gOutputFlags | O_NONBLOCK);
}

// Sends what a non-blocking descriptor takes until the deadline (nowMs);
// what it has no room for by then is dropped. Safe in a signal handler.
void writeUntil(int fd, std::string_view bytes, long long deadlineMs) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return;
        const long long left = deadlineMs - nowMs();
        if (left <= 0) return;
        pollfd out{fd, POLLOUT, 0};
        poll(&out, 1, static_cast<int>(left));
    }
}

// The same from a signal handler, with its own wait; standard output's
// writes are left as the program's run needs them.
void writeFromHandler(std::string_view bytes) {
    outputNonBlocking();
    writeUntil(gOutputFd, bytes, nowMs() + kLastBytesWaitMs);
    if (gEndSignal == 0) outputAsFound();
}

// The program's process group has the terminal (or the terminal is not its
// controlling one, so nobody else's).
bool inForeground() {
    const pid_t group = tcgetpgrp(gTerminalFd);
    return group < 0 || group == getpgrp();
}

// From a handler: the terminal as found (colours, cursor, keypad, then the
// modes, at once, without waiting for the output to drain).
void handOverFromHandler() {
    if (!gHeld) return;
    gHeld = 0;
    if (gOutputFd >= 0) writeFromHandler(restoreBytes());
    if (gRawMode) tcsetattr(STDIN_FILENO, TCSANOW, &gSaved);
}

// From a handler: the terminal in the program's modes again, the keypad
// transmitting, and the whole screen to be drawn anew. Not from the
// background, where the terminal is another job's.
void takeBack() {
    if (!gActive || !inForeground()) return;
    if (gRawMode) tcsetattr(STDIN_FILENO, TCSANOW, &gRaw);
    if (gOutputFd >= 0) writeFromHandler(gKeypadOn);
    gHeld = 1;
    gResized = 1;
    wake();
}

void onEndSignal(int sig) {
    const int savedErrno = errno;
    if (gEndSignal == 0) gEndSignal = sig;
    // A write to a terminal that has stopped reading returns instead of
    // waiting, whenever the signal came.
    if (gActive) outputNonBlocking();
    wake();
    errno = savedErrno;
}

void onResize(int) {
    gResized = 1;
    wake();
}

// Hands the terminal back and stops as the signal's default does (a process
// group nobody could continue is not stopped); carries on here when continued.
void onStop(int sig) {
    const int savedErrno = errno;
    if (gActive && inForeground()) handOverFromHandler();
    outputAsFound();
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    struct sigaction ours {};
    sigaction(sig, &byDefault, &ours);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    raise(sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);  // stopped here
    sigprocmask(SIG_BLOCK, &only, nullptr);
    sigaction(sig, &ours, nullptr);
    // SIGCONT's handler has taken the terminal again; without a stop it is
    // taken here.
    if (!gHeld) takeBack();
    if (gEndSignal != 0 && gActive) outputNonBlocking();
    errno = savedErrno;
}

// Continued in the foreground, the terminal is taken again. Continued in the
// background (bg), where the terminal is another job's, the program is to stop
// again, as a job that touches the terminal from there does, until it is
// brought to the foreground; that is left to the next wait for input, which
// sees first whether the program is to end instead (kill %1 sends a
// terminating signal with the continue).
void onContinue(int) {
    const int savedErrno = errno;
    if (gActive && !inForeground()) {
        gStopAgain = 1;
        wake();
    } else {
        takeBack();
    }
    errno = savedErrno;
}

// A crash: give the terminal back, then die of the same signal.
void onCrash(int sig) {
    if (gActive && gHeld) {
        if (gOutputFd >= 0) {
            outputNonBlocking();
            writeUntil(gOutputFd, restoreBytes(), nowMs() + kLastBytesWaitMs);
            outputAsFound();
        }
        if (gRawMode) tcsetattr(STDIN_FILENO, TCSANOW, &gSaved);
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

void install(int sig, void (*handler)(int), int flags, const sigset_t& mask, struct sigaction* previous) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_mask = mask;
    action.sa_flags = flags;
    sigaction(sig, &action, previous);
}

// 0 once every byte is out, else the errno that stopped the writing.
int writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd out{fd, POLLOUT, 0};
            poll(&out, 1, -1);
        } else {
            return n < 0 ? errno : EIO;
        }
    }
    return 0;
}

// Bytes for the terminal, waiting for room as long as it takes; once the
// program is to end, only until a short deadline (the terminal may have
// stopped reading), the rest dropped.
void sendToTerminal(std::string_view bytes) {
    while (!bytes.empty()) {
        if (gEndSignal != 0) {
            if (gEndDeadlineMs == 0) gEndDeadlineMs = nowMs() + kLastBytesWaitMs;
            outputNonBlocking();
            writeUntil(gOutputFd, bytes, gEndDeadlineMs);
            return;
        }
        const ssize_t n = ::write(gOutputFd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Found non-blocking: wait for room, or for a signal.
            pollfd fds[2] = {{gOutputFd, POLLOUT, 0}, {gWakeRead, POLLIN, 0}};
            if (poll(fds, 2, -1) > 0 && (fds[1].revents & POLLIN)) {
                char drain[64];
                while (::read(gWakeRead, drain, sizeof drain) > 0) {
                }
            }
        } else {
            return;  // a terminal that takes nothing more has gone
        }
    }
}

// Signals blocked while the terminal is handed back by the program itself.
sigset_t jobControlSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kStopSignals) sigaddset(&set, sig);
    sigaddset(&set, SIGCONT);
    return set;
}

}  // namespace

Terminal::Terminal()
    : inputIsTerminal_(isatty(STDIN_FILENO) != 0),
      outputIsTerminal_(isatty(STDOUT_FILENO) != 0),
      type_(lookUpTerminalType()),
      // Asked only for a terminal: a scripted run has no use for the locale.
      characterSet_(inputIsTerminal_ || outputIsTerminal_ ? CharacterSet(terminalCodeset(), type_.lineDrawing)
                                                          : CharacterSet()) {
    found_.cursorStyleReset = type_.cursorStyleReset;
    found_.keypadOff = type_.keypadOff;
    updateRestoreBytes();
    gKeypadOn = type_.keypadOn;
    int wakePipe[2];
    if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        gWakeRead = wakePipe[0];
        gWakeWrite = wakePipe[1];
    }
    gTerminalFd = inputIsTerminal_ ? STDIN_FILENO : outputIsTerminal_ ? STDOUT_FILENO : -1;
    gOutputFd = outputIsTerminal_ ? STDOUT_FILENO : -1;
    gOutputFlags = outputIsTerminal_ ? fcntl(STDOUT_FILENO, F_GETFL) : 0;
    if (gOutputFlags < 0) gOutputFlags = 0;
    gRawMode = false;
    if (inputIsTerminal_ && tcgetattr(STDIN_FILENO, &gSaved) == 0) {
        gRaw = gSaved;
        // Keys arrive one by one, unechoed; Ctrl-C, Ctrl-\, Ctrl-S and Ctrl-Z are keys too.
        gRaw.c_iflag &= static_cast<tcflag_t>(~(BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON));
        gRaw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
        gRaw.c_cc[VMIN] = 1;
        gRaw.c_cc[VTIME] = 0;
        gRawMode = tcsetattr(STDIN_FILENO, TCSANOW, &gRaw) == 0;
    }
    rawMode_ = gRawMode;
    gEndSignal = 0;
    gStopAgain = 0;
    gEndDeadlineMs = 0;
    gResized = 0;
    gHeld = 1;
    gActive = 1;
    gSavedCount = 0;
    const auto installSaving = [](int sig, void (*handler)(int), int flags, const sigset_t& mask) {
        SavedAction& saved = gSavedActions[gSavedCount++];
        saved.signal = sig;
        install(sig, handler, flags, mask, &saved.action);
    };
    sigset_t none;
    sigemptyset(&none);
    for (int sig : kEndSignals) installSaving(sig, onEndSignal, 0, none);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) installSaving(sig, onEndSignal, 0, none);
    for (int sig : kCrashSignals) installSaving(sig, onCrash, SA_RESETHAND, none);
    if (gTerminalFd >= 0) {
        sigset_t stops;
        sigemptyset(&stops);
        for (int sig : kStopSignals) sigaddset(&stops, sig);
        for (int sig : kStopSignals) installSaving(sig, onStop, SA_RESTART, stops);
        installSaving(SIGCONT, onContinue, SA_RESTART, none);
    }
    installSaving(SIGWINCH, onResize, SA_RESTART, none);
    installSaving(SIGPIPE, SIG_IGN, 0, none);
    // A file-size limit fails the write (EFBIG): a full disk, not the end.
    installSaving(SIGXFSZ, SIG_IGN, 0, none);
    // Asked before the keypad changes, in raw mode so that no answer is
    // echoed. The Linux console knows none of the questions, and would show them.
    std::string start;
    if (rawMode_ && outputIsTerminal_ && !type_.linuxConsole && sameTerminal(STDIN_FILENO, STDOUT_FILENO)) {
        start = kStartQueries;
        awaitingReports_ = true;
    }
    // The keys in the forms the terminal's description lists, until the restore.
    write(start + type_.keypadOn);
}

Terminal::~Terminal() {
    restore();
    while (gSavedCount > 0) {
        const SavedAction& saved = gSavedActions[--gSavedCount];
        sigaction(saved.signal, &saved.action, nullptr);
    }
    if (gWakeRead >= 0) ::close(gWakeRead);
    if (gWakeWrite >= 0) ::close(gWakeWrite);
    gWakeRead = gWakeWrite = -1;
}

void Terminal::restore() {
    if (restored_) return;
    restored_ = true;
    // Not stopped half-way, nor taken again afterwards.
    const sigset_t jobControl = jobControlSignals();
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &jobControl, &previous);
    if (gHeld) {
        gHeld = 0;
        if (outputIsTerminal_) sendToTerminal(restoreBytes());
        if (rawMode_) tcsetattr(STDIN_FILENO, TCSANOW, &gSaved);
    }
    gActive = 0;
    outputAsFound();
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void Terminal::takeReport(const TerminalReport& report) {
    if (!awaitingReports_) return;  // no answer to the program's questions
    switch (report.kind) {
        case TerminalReport::Kind::CursorStyle: found_.cursorStyle = report.value; break;
        case TerminalReport::Kind::Mode:
            if (report.mode == 1) found_.cursorKeysApplication = modeSet(report.value);
            if (report.mode == 66) found_.keypadApplication = modeSet(report.value);
            break;
        case TerminalReport::Kind::Attributes: awaitingReports_ = false; break;
    }
    updateRestoreBytes();
}

// First of all the ordinary characters again, should a frame be cut short;
// then colours, cursor and key modes as found.
void Terminal::updateRestoreBytes() {
    setRestoreBytes(std::string(characterSet_.leaveLineDrawing()) + AnsiWriter::restoreSequence(caps(), found_));
}

TerminalCaps Terminal::caps() const {
    TerminalCaps caps;
    caps.sixteenColours = type_.sixteenColours;
    caps.linuxConsole = type_.linuxConsole;
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        caps.rows = size.ws_row;
        caps.cols = size.ws_col;
    }
    return caps;
}

void Terminal::write(std::string_view bytes) {
    // Nothing while the terminal is handed back: it is drawn anew when taken again.
    if (outputIsTerminal_ && gHeld) sendToTerminal(bytes);
}

int Terminal::writeText(std::string_view text) { return writeAll(STDOUT_FILENO, text); }

int Terminal::endSignal() const { return gEndSignal; }

Terminal::Input Terminal::read(uint8_t* buffer, size_t size, int timeoutMs) {
    return readOrReady(-1, true, buffer, size, timeoutMs);
}

Terminal::Input Terminal::readOrReady(int fd, bool withInput, uint8_t* buffer, size_t size, int timeoutMs) {
    for (;;) {
        if (gEndSignal != 0) return {Input::Kind::Signal, 0, gEndSignal};
        if (gStopAgain != 0) {
            gStopAgain = 0;
            if (!gHeld && !inForeground()) raise(SIGTTOU);
            continue;
        }
        if (gResized != 0) {
            gResized = 0;
            return {Input::Kind::Resize};
        }
        // poll() passes over a negative descriptor: no room for bytes, or no
        // input wanted, and only a signal, a resize, the time or `fd` ends the wait.
        pollfd fds[3] = {{withInput && size > 0 ? STDIN_FILENO : -1, POLLIN, 0}, {gWakeRead, POLLIN, 0}, {fd, POLLIN, 0}};
        const int ready = poll(fds, 3, timeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) return {Input::Kind::Timeout};
        if (fds[1].revents & POLLIN) {
            char drain[64];
            while (::read(gWakeRead, drain, sizeof drain) > 0) {
            }
            continue;
        }
        if (fds[2].revents != 0) return {Input::Kind::Ready};
        if (const short events = fds[0].revents) {
            ssize_t n = -1;
            int error = EBADF;
            if (!(events & POLLNVAL)) {
                n = ::read(STDIN_FILENO, buffer, size);
                error = errno;
            }
            switch (judgeInputRead(events, n, error)) {
                case InputRead::Bytes: return {Input::Kind::Bytes, static_cast<size_t>(n)};
                case InputRead::Again: continue;
                case InputRead::Ended: break;
            }
            // A terminal that reads nothing more has hung up; a pipe has ended.
            if (inputIsTerminal_) return {Input::Kind::Signal, 0, SIGHUP};
            return {Input::Kind::End};
        }
        if (ready < 0) return {Input::Kind::End};
    }
}

}  // namespace kestralin
