#include "console/terminal.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <new>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "console/ansi_writer.h"
#include "console/standard_streams.h"

namespace kestralin {

namespace {

// Shared with the signal handlers, so plain globals of async-signal-safe types.
volatile sig_atomic_t gEndSignal = 0;
volatile sig_atomic_t gResized = 0;
int gWakeRead = -1;
int gWakeWrite = -1;
bool gSavedValid = false;
termios gSaved{};
std::string_view gRestore = AnsiWriter::restoreSequence({});
std::string gRestoreWithKeypad;  // set once, before the handlers that read it

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kOtherSignals = 2;  // SIGWINCH, SIGPIPE

// The handlers found at start, put back when the terminal goes.
struct SavedAction {
    int signal;
    struct sigaction action;
};
SavedAction gSavedActions[std::size(kEndSignals) + std::size(kCrashSignals) + kOtherSignals]{};
size_t gSavedCount = 0;

void wake() {
    const char byte = 0;
    [[maybe_unused]] auto ignored = ::write(gWakeWrite, &byte, 1);
}

void onEndSignal(int sig) {
    if (gEndSignal == 0) gEndSignal = sig;
    wake();
}

void onResize(int) {
    gResized = 1;
    wake();
}

// A crash: give the terminal back, then die of the same signal.
void onCrash(int sig) {
    if (isatty(STDOUT_FILENO)) {
        [[maybe_unused]] auto ignored =
            ::write(STDOUT_FILENO, gRestore.data(), gRestore.size());
    }
    if (gSavedValid) tcsetattr(STDIN_FILENO, TCSANOW, &gSaved);
    signal(sig, SIG_DFL);
    raise(sig);
}

void install(int sig, void (*handler)(int), int flags, struct sigaction* previous) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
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

}  // namespace

Terminal::Terminal()
    : inputIsTerminal_(isatty(STDIN_FILENO) != 0),
      outputIsTerminal_(isatty(STDOUT_FILENO) != 0),
      type_(lookUpTerminalType()) {
    // The keypad goes back to its ordinary mode last, after colours and cursor.
    gRestoreWithKeypad = std::string(AnsiWriter::restoreSequence(caps())) + type_.keypadOff;
    gRestore = gRestoreWithKeypad;
    int wakePipe[2];
    if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        gWakeRead = wakePipe[0];
        gWakeWrite = wakePipe[1];
    }
    if (inputIsTerminal_ && tcgetattr(STDIN_FILENO, &gSaved) == 0) {
        gSavedValid = true;
        termios raw = gSaved;
        // Keys arrive one by one, unechoed; Ctrl-C, Ctrl-\, Ctrl-S and Ctrl-Z are keys too.
        raw.c_iflag &= static_cast<tcflag_t>(~(BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON));
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        rawMode_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    }
    gEndSignal = 0;
    gResized = 0;
    gSavedCount = 0;
    const auto installSaving = [](int sig, void (*handler)(int), int flags) {
        SavedAction& saved = gSavedActions[gSavedCount++];
        saved.signal = sig;
        install(sig, handler, flags, &saved.action);
    };
    for (int sig : kEndSignals) installSaving(sig, onEndSignal, 0);
    for (int sig : kCrashSignals) installSaving(sig, onCrash, SA_RESETHAND);
    installSaving(SIGWINCH, onResize, SA_RESTART);
    installSaving(SIGPIPE, SIG_IGN, 0);
    // The keys in the forms the terminal's description lists, until the restore.
    write(type_.keypadOn);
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
    write(gRestore);
    if (rawMode_) tcsetattr(STDIN_FILENO, TCSANOW, &gSaved);
    gSavedValid = false;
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
    // A terminal that takes nothing more has gone; nothing more can be shown.
    if (outputIsTerminal_) writeAll(STDOUT_FILENO, bytes);
}

int Terminal::writeText(std::string_view text) { return writeAll(STDOUT_FILENO, text); }

int Terminal::endSignal() const { return gEndSignal; }

Terminal::Input Terminal::read(uint8_t* buffer, size_t size, int timeoutMs) {
    for (;;) {
        if (gEndSignal != 0) return {Input::Kind::Signal, 0, gEndSignal};
        if (gResized != 0) {
            gResized = 0;
            return {Input::Kind::Resize};
        }
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {gWakeRead, POLLIN, 0}};
        const int ready = poll(fds, 2, timeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        // No memory for the wait is the program's memory lacking, as any allocation's.
        if (ready < 0 && errno == ENOMEM) throw std::bad_alloc();
        if (ready == 0) return {Input::Kind::Timeout};
        if (fds[1].revents & POLLIN) {
            char drain[64];
            while (::read(gWakeRead, drain, sizeof drain) > 0) {
            }
            continue;
        }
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
