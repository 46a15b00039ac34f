#include "terminal_signals.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace kestralin::posix_terminal {

namespace {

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

}  // namespace

long long nowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void outputAsFound() {
    if (gOutputFd >= 0) fcntl(gOutputFd, F_SETFL, gOutputFlags);
}
void outputNonBlocking() {
    if (gOutputFd >= 0) fcntl(gOutputFd, F_SETFL, gOutputFlags | O_NONBLOCK);
}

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

bool inForeground() {
    const pid_t group = tcgetpgrp(gTerminalFd);
    return group < 0 || group == getpgrp();
}

namespace {

// The same from a signal handler, with its own wait; the output's
// writes are left as the program's run needs them.
void writeFromHandler(std::string_view bytes) {
    outputNonBlocking();
    writeUntil(gOutputFd, bytes, nowMs() + kLastBytesWait.count());
    if (gEndSignal == 0) outputAsFound();
}

// From a handler: the terminal as found (colours, cursor, keypad, then the
// modes, at once, without waiting for the output to drain).
void handOverFromHandler() {
    if (!gHeld) return;
    gHeld = 0;
    if (gOutputFd >= 0) writeFromHandler(restoreBytes());
    if (gRawMode) tcsetattr(gInputFd, TCSANOW, &gSaved);
}

// From a handler: the terminal in the program's modes again, the keypad
// transmitting, and the whole screen to be drawn anew. Not from the
// background, where the terminal is another job's.
void takeBack() {
    if (!gActive || !inForeground()) return;
    if (gRawMode) tcsetattr(gInputFd, TCSANOW, &gRaw);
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
            writeUntil(gOutputFd, restoreBytes(), nowMs() + kLastBytesWait.count());
            outputAsFound();
        }
        if (gRawMode) tcsetattr(gInputFd, TCSANOW, &gSaved);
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

}  // namespace

void installSignalHandlers(bool jobControl) {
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
    if (jobControl) {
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
}

void restoreSignalHandlers() {
    while (gSavedCount > 0) {
        const SavedAction& saved = gSavedActions[--gSavedCount];
        sigaction(saved.signal, &saved.action, nullptr);
    }
}

sigset_t jobControlSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kStopSignals) sigaddset(&set, sig);
    sigaddset(&set, SIGCONT);
    return set;
}

}  // namespace kestralin::posix_terminal
