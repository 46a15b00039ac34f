#include "console/terminal.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <new>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "console/ansi_writer.h"
#include "console/input_read.h"
#include "terminal_signals.h"

namespace kestralin {

namespace posix_terminal {

// Shared with the signal handlers, so plain globals of async-signal-safe
// types, each set before the handlers that read it are installed.
volatile sig_atomic_t gEndSignal = 0;
volatile sig_atomic_t gResized = 0;  // a resize, or the terminal taken again: redraw in full
volatile sig_atomic_t gActive = 0;   // from the start to restore(): the terminal is the program's
volatile sig_atomic_t gHeld = 0;     // the terminal in the program's modes, not handed back
volatile sig_atomic_t gStopAgain = 0;  // continued in the background: to stop until in the foreground
int gWakeRead = -1;
int gWakeWrite = -1;
int gInputFd = -1;     // the terminal's input, whose modes are changed and given back
int gTerminalFd = -1;  // whose foreground is asked: the input, else the output, when a terminal
int gOutputFd = -1;    // the terminal's output, when a terminal
int gOutputFlags = 0;  // its file status flags as found
bool gRawMode = false;
termios gSaved{};
termios gRaw{};
std::string gKeypadOn;

namespace {

// The bytes that give the terminal back as it was found (colours, cursor,
// key modes): the one sequence every way out writes, the signal handlers'
// included. Two fixed slots: a new sequence is written into the one not in
// use and then made the one in use, so a handler, whenever it comes, finds a
// whole sequence; the restore bytes are made to fit it.
struct RestoreSlot {
    char bytes[kRestoreBytesCapacity];
    size_t length;
};
RestoreSlot gRestoreSlots[2]{};
volatile sig_atomic_t gRestoreInUse = 0;

}  // namespace

void setRestoreBytes(std::string_view bytes) {
    const int next = 1 - gRestoreInUse;
    RestoreSlot& slot = gRestoreSlots[next];
    if (bytes.size() > sizeof slot.bytes) return;  // made to fit: never so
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

}  // namespace posix_terminal

using namespace posix_terminal;

namespace {

long long gEndDeadlineMs = 0;  // main thread only: when the last bytes stop waiting for the terminal

// The terminal's cursor style (DECRQSS for DECSCUSR), its cursor-keys and
// keypad modes (DECRQM 1 and 66), its name (XTVERSION), and last the primary
// device attributes: every terminal answers those, and in order, so their
// answer says that any other answer is in.
constexpr std::string_view kStartQueries = "\x1bP$q q\x1b\\" "\x1b[?1$p" "\x1b[?66$p" "\x1b[>q" "\x1b[c";
// The keypad mode asked again once DECKPAM is in: an answer that does not
// move with it says nothing of the mode.
constexpr std::string_view kKeypadQueryAgain = "\x1b[?66$p" "\x1b[c";
constexpr std::string_view kCursorKeysApplication = "\x1b[?1h";
constexpr std::string_view kKeypadApplication = "\x1b=";
// The cursor style kitty answers for the one its configuration gives, which
// its own reset (DECSCUSR 0) brings back.
constexpr int kKittyConfiguredStyle = 1;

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

// Bytes for the terminal, waiting for space as long as it takes; once the
// program is to end, only until a short deadline (the terminal may have
// stopped reading), the rest dropped.
void sendToTerminal(std::string_view bytes) {
    while (!bytes.empty()) {
        if (gEndSignal != 0) {
            if (gEndDeadlineMs == 0) gEndDeadlineMs = nowMs() + kLastBytesWait.count();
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
            // Found non-blocking: wait for space, or for a signal.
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

// poll()'s timeout: -1 for none, else the milliseconds, held to its range.
int pollTimeout(std::optional<std::chrono::milliseconds> timeout) {
    if (!timeout) return -1;
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(timeout->count(), 0, INT_MAX));
}

}  // namespace

Terminal::Terminal(int inputFd, int outputFd)
    : inputFd_(inputFd),
      outputFd_(outputFd),
      inputIsTerminal_(isatty(inputFd) != 0),
      outputIsTerminal_(isatty(outputFd) != 0),
      type_(lookUpTerminalType()),
      // Asked only for a terminal: a scripted run has no use for the locale.
      characterSet_(inputIsTerminal_ || outputIsTerminal_ ? CharacterSet(terminalCodeset(), type_.lineDrawing)
                                                          : CharacterSet()) {
    kitty_ = type_.kittyEntry;
    updateRestoreBytes();
    gKeypadOn.clear();
    int wakePipe[2];
    if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        gWakeRead = wakePipe[0];
        gWakeWrite = wakePipe[1];
    }
    gInputFd = inputFd_;
    gTerminalFd = inputIsTerminal_ ? inputFd_ : outputIsTerminal_ ? outputFd_ : -1;
    gOutputFd = outputIsTerminal_ ? outputFd_ : -1;
    gOutputFlags = outputIsTerminal_ ? fcntl(outputFd_, F_GETFL) : 0;
    if (gOutputFlags < 0) gOutputFlags = 0;
    gRawMode = false;
    if (inputIsTerminal_ && tcgetattr(inputFd_, &gSaved) == 0) {
        gRaw = gSaved;
        // Keys arrive one by one, unechoed; Ctrl-C, Ctrl-\, Ctrl-S and Ctrl-Z are keys too.
        gRaw.c_iflag &= static_cast<tcflag_t>(~(BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON));
        gRaw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
        gRaw.c_cc[VMIN] = 1;
        gRaw.c_cc[VTIME] = 0;
        gRawMode = tcsetattr(inputFd_, TCSANOW, &gRaw) == 0;
    }
    rawMode_ = gRawMode;
    gEndSignal = 0;
    gStopAgain = 0;
    gEndDeadlineMs = 0;
    gResized = 0;
    gHeld = 1;
    gActive = 1;
    // Job control only where there is a terminal to hand back.
    installSignalHandlers(gTerminalFd >= 0);
    // Asked in raw mode so that no answer is echoed; the key modes change
    // only once the answers have said what they were. The Linux console
    // knows none of the questions, and would show them.
    if (rawMode_ && outputIsTerminal_ && !type_.linuxConsole && sameTerminal(inputFd_, outputFd_)) {
        awaitingReports_ = true;
        write(kStartQueries);
    }
}

Terminal::~Terminal() {
    restore();
    restoreSignalHandlers();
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
        if (rawMode_) tcsetattr(inputFd_, TCSANOW, &gSaved);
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
            if (report.mode == 1 && !confirmingKeypad_) cursorKeysAnswer_ = modeSet(report.value);
            if (report.mode == 66) (confirmingKeypad_ ? keypadAnswerAgain_ : keypadAnswer_) = modeSet(report.value);
            break;
        case TerminalReport::Kind::Version: kitty_ = kitty_ || report.value == 1; break;
        case TerminalReport::Kind::Attributes:
            if (confirmingKeypad_)
                keypadConfirmed();
            else
                answersIn();
            break;
    }
    found_.cursorStyleIsOwnReset = kitty_ && found_.cursorStyle == kKittyConfiguredStyle;
    updateRestoreBytes();
}

// Every first answer is in: a mode the terminal said is put in the form its
// keys are read in; the keypad's answer is asked again once DECKPAM is in.
// What is to be given back is known before anything changes.
void Terminal::answersIn() {
    std::string change;
    if (cursorKeysAnswer_) {
        found_.cursorKeysApplication = cursorKeysAnswer_;
        change += kCursorKeysApplication;
    }
    if (keypadAnswer_) {
        found_.keypadApplication = keypadAnswer_;
        change += kKeypadApplication;
        confirmingKeypad_ = true;
    } else {
        awaitingReports_ = false;
    }
    updateRestoreBytes();
    gKeypadOn = change;
    write(confirmingKeypad_ ? change + std::string(kKeypadQueryAgain) : change);
}

// An answer that moved from reset to set with DECKPAM is the keypad's mode;
// one that did not move says nothing, and nothing of it is given back.
void Terminal::keypadConfirmed() {
    awaitingReports_ = false;
    if (!(keypadAnswer_ == false && keypadAnswerAgain_ == true)) found_.keypadApplication.reset();
}

void Terminal::updateRestoreBytes() {
    setRestoreBytes(AnsiWriter::restoreBytes(caps(), found_, characterSet_.leaveLineDrawing(), kRestoreBytesCapacity));
}

TerminalCaps Terminal::caps() const {
    TerminalCaps caps = type_;
    // A shape only where the terminal said which it had.
    caps.cursorShapes = type_.linuxConsole || found_.cursorStyle.has_value();
    winsize size{};
    if (ioctl(outputFd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        caps.rows = size.ws_row;
        caps.cols = size.ws_col;
    }
    return caps;
}

void Terminal::write(std::string_view bytes) {
    // Nothing while the terminal is handed back: it is drawn anew when taken again.
    if (outputIsTerminal_ && gHeld) sendToTerminal(bytes);
}

int Terminal::writeText(std::string_view text) { return writeAll(outputFd_, text); }

int Terminal::endSignal() const { return gEndSignal; }

Terminal::Input Terminal::read(uint8_t* buffer, size_t size, std::optional<std::chrono::milliseconds> timeout) {
    return readOrReady(-1, true, buffer, size, timeout);
}

Terminal::Input Terminal::readOrReady(int fd, bool withInput, uint8_t* buffer, size_t size,
                                      std::optional<std::chrono::milliseconds> timeout) {
    return readOrEvent(fd, POLLIN, withInput, buffer, size, timeout);
}

Terminal::Input Terminal::readOrWritable(int fd, bool withInput, uint8_t* buffer, size_t size,
                                         std::optional<std::chrono::milliseconds> timeout) {
    return readOrEvent(fd, POLLOUT, withInput, buffer, size, timeout);
}

Terminal::Input Terminal::readOrEvent(int fd, short wanted, bool withInput, uint8_t* buffer, size_t size,
                                      std::optional<std::chrono::milliseconds> timeout) {
    const int timeoutMs = pollTimeout(timeout);
    for (;;) {
        if (gEndSignal != 0) return {Input::Kind::Signal, 0, gEndSignal};
        if (gStopAgain != 0) {
            gStopAgain = 0;
            if (!gHeld && !inForeground()) raise(SIGTTOU);
            continue;
        }
        if (gResized != 0) {
            gResized = 0;
            updateRestoreBytes();  // row 25 may have come or gone
            return {Input::Kind::Resize};
        }
        // poll() passes over a negative descriptor: no space for bytes, or no
        // input wanted, and only a signal, a resize, the time or `fd` ends the wait.
        pollfd fds[3] = {{withInput && size > 0 ? inputFd_ : -1, POLLIN, 0}, {gWakeRead, POLLIN, 0}, {fd, wanted, 0}};
        const int ready = poll(fds, 3, timeoutMs);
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
        if (fds[2].revents != 0) return {Input::Kind::Ready};
        if (const short events = fds[0].revents) {
            ssize_t n = -1;
            int error = EBADF;
            if (!(events & POLLNVAL)) {
                n = ::read(inputFd_, buffer, size);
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
