#include "console/terminal.h"

#include <atomic>
#include <cerrno>
#include <csignal>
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

// Shared with the signal handlers, so plain globals of async-signal-safe types.
volatile sig_atomic_t gEndSignal = 0;
volatile sig_atomic_t gResized = 0;
int gWakeRead = -1;
int gWakeWrite = -1;
bool gSavedValid = false;
termios gSaved{};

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
        const std::string_view bytes = restoreBytes();
        [[maybe_unused]] auto ignored = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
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
    found_.cursorStyleReset = type_.cursorStyleReset;
    found_.keypadOff = type_.keypadOff;
    setRestoreBytes(AnsiWriter::restoreSequence(caps(), found_));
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
    write(restoreBytes());
    if (rawMode_) tcsetattr(STDIN_FILENO, TCSANOW, &gSaved);
    gSavedValid = false;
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
    setRestoreBytes(AnsiWriter::restoreSequence(caps(), found_));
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
