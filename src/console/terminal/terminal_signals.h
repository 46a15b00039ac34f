// The POSIX terminal's process-wide state, which its signal handlers share
// (defined with the terminal, terminal.cpp), and the handlers themselves
// (terminal_signals.cpp): what hands the terminal back on a stop or a crash,
// takes it again on a continue, and wakes a wait for an end signal or a
// resize. The terminal's own sources include this; no other layer sees it.
#pragma once

#include <chrono>
#include <csignal>
#include <cstddef>
#include <string>
#include <string_view>
#include <termios.h>

namespace kestralin::posix_terminal {

// Plain globals of async-signal-safe types, each set before the handlers
// that read it are installed.
extern volatile sig_atomic_t gEndSignal;
extern volatile sig_atomic_t gResized;    // a resize, or the terminal taken again: redraw in full
extern volatile sig_atomic_t gActive;     // from the start to restore(): the terminal is the program's
extern volatile sig_atomic_t gHeld;       // the terminal in the program's modes, not handed back
extern volatile sig_atomic_t gStopAgain;  // continued in the background: to stop until in the foreground
extern int gWakeRead;                     // a byte comes here with every signal that a wait must see
extern int gWakeWrite;
extern int gInputFd;      // the terminal's input, whose modes are changed and given back
extern int gTerminalFd;   // whose foreground is asked: the input, else the output, when a terminal
extern int gOutputFd;     // the terminal's output, when a terminal
extern int gOutputFlags;  // its file status flags as found
extern bool gRawMode;
extern termios gSaved;
extern termios gRaw;
extern std::string gKeypadOn;

// How long the terminal's remaining bytes may wait for it to take them once
// the program is to end, or to stop: a terminal that has stopped reading
// gets no more.
inline constexpr std::chrono::milliseconds kLastBytesWait{500};

// The bytes that give the terminal back as it was found (colours, cursor,
// key modes): the one sequence every way out writes, the signal handlers'
// included. Setting them never leaves a handler half a sequence.
// They fit in this many bytes.
inline constexpr size_t kRestoreBytesCapacity = 512;
void setRestoreBytes(std::string_view bytes);
// What gives the terminal back now. Async-signal-safe.
std::string_view restoreBytes();

// The monotonic clock in milliseconds. Async-signal-safe.
long long nowMs();
// The output's writes as found, or returning at once when it has no space.
void outputAsFound();
void outputNonBlocking();
// Sends what a non-blocking descriptor takes until the deadline (nowMs);
// what it has no space for by then is dropped. Safe in a signal handler.
void writeUntil(int fd, std::string_view bytes, long long deadlineMs);
// The program's process group has the terminal (or the terminal is not its
// controlling one, so nobody else's).
bool inForeground();

// The handlers in: every signal whose default ends the process ends the
// program, a crash gives the terminal back and dies of its signal, a resize
// redraws, and with `jobControl` the stops hand the terminal back and the
// continue takes it again; SIGPIPE and SIGXFSZ are ignored. The handlers
// found are kept, and put back by restoreSignalHandlers().
void installSignalHandlers(bool jobControl);
void restoreSignalHandlers();
// The stops and the continue, blocked while the program itself hands the
// terminal back.
sigset_t jobControlSignals();

}  // namespace kestralin::posix_terminal
