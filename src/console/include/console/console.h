// The console library: the console itself, the prompts that ask through it
// (prompt.h) and the layout tables with the frame drawer (layout.h).
//
// The text console: the screen model, the keyboard buffer and the terminal
// port it is handed, with frames shown at a bounded rate while working and at
// once before every key wait. Dialogs print through screen() and read keys here.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/ansi_writer.h"
#include "console/key.h"
#include "console/screen.h"
#include "console/timed_key_decoder.h"
#include "console/terminal_port.h"
#include "shared/program_end.h"

namespace kestralin {

class Console {
public:
    // The keyboard buffer holds this many keys. While it is full, piped
    // input is not read, so the rest waits, in order, where it came from; a
    // terminal is read on: Ctrl-C and Ctrl-Break go to the front of the
    // buffer, any other key typed into it is lost with a beep.
    static constexpr size_t kKeyBufferSize = 256;

    // Waits, up to the Esc wait, for the terminal's answers to the queries it
    // was sent at start; keys typed meanwhile are kept.
    explicit Console(TerminalPort& terminal);

    Screen& screen() { return screen_; }
    // Either standard input or standard output is not a terminal: no pauses,
    // no "Hit any key" wait.
    bool redirected() const { return !terminal_.inputIsTerminal() || !terminal_.outputIsTerminal(); }
    bool outputIsTerminal() const { return terminal_.outputIsTerminal(); }

    // The next key waiting, or nothing; never waits. Ctrl-Break and refused
    // characters are no keys.
    std::optional<Key> pollKey();
    // The next key as pollKey gives it, waited for (the screen shown first):
    // the keys that waitForEnter and waitForSpace take.
    Key waitPolledKey();
    // Waits for the next key event, Ctrl-Break and refused characters
    // included. Shows the screen first. At the end of piped input the program
    // ends with InputPastEnd. A terminating signal ends the program.
    Key waitKey();
    void waitForEnter();
    // waitForEnter, while the scroll keys (viewStepFor) move the shown window
    // back through the rows the screen keeps and forward again. Enter, from
    // any view, goes on with the live rows shown.
    void waitForEnterLookingBack();
    void waitForSpace();
    // Everything typed so far is thrown away, however much that is.
    void emptyKeyboardBuffer();
    // Waits until `fd` can be read or has hung up, with the screen shown and
    // the keys typed meanwhile kept in order. Ctrl-C or Ctrl-Break, typed or
    // piped, ends the program as a break in a prompt does, "*Break*" at
    // the cursor; a terminating signal ends it.
    void awaitReadable(int fd);
    // Waits until `fd` has space for a write, or has hung up or failed, with
    // the screen shown and the keys typed meanwhile kept; a terminating
    // signal ends the program.
    void awaitWritable(int fd);
    // Whether the program is to end now: a terminating signal has come or
    // Ctrl-C or Ctrl-Break has been typed or piped. Takes the input
    // there is without waiting and never throws: a library's own wait (the
    // spooler's) asks it from inside, and gives up when it says so.
    bool endPending();
    // Ends the program as endPending found it is to end: by the signal, or
    // as a break in a prompt does ("*Break*" at the cursor). Returns when
    // nothing is pending.
    void endIfPending();

    // Called often while the program works: shows the screen if the last
    // frame is older than a frame interval, and ends the program when a
    // terminating signal has come.
    void showWhileWorking();
    // Shows the screen now if it changed.
    void present();
    // A short pause that keeps keys typed meanwhile; no pause when redirected.
    void pause(std::chrono::milliseconds length);

    // The program's end: the screen rule, then the last frame (or, when output
    // is not a terminal, the final screen as plain text). After a signal that
    // came while an answer was typed, the terminal's cursor is left at column 1
    // of the row below it. Then the terminal is given back. 0, or the errno
    // of a final screen that could not be written.
    int finish();

    // How the terminal's character set spells the page's glyphs in host file names.
    const GlyphSpelling& nameSpelling() const { return writer_.characterSet().nameSpelling(); }

private:
    Console(TerminalPort& terminal, const CharacterSet& characterSet);
    void awaitTerminalReports();
    void followTerminalCaps();
    // Takes bytes the terminal already has, without waiting, as far as the
    // keyboard buffer has space.
    void takeAvailableInput();
    // One read of input; a terminating signal ends the program. With
    // `readyFd`, the read also ends when that descriptor is ready (to be
    // written, with `forWriting`).
    TerminalPort::Input::Kind takeInput(std::optional<std::chrono::milliseconds> timeout, int readyFd = -1,
                                        bool forWriting = false);
    TerminalPort::Input readInput(std::optional<std::chrono::milliseconds> timeout, int readyFd = -1, bool forWriting = false);
    void takeIntoFullBuffer(const std::vector<Key>& decoded);
    void breakOffIfTyped();
    [[noreturn]] void endBySignal(int signal);

    TerminalPort& terminal_;
    Screen screen_;
    AnsiWriter writer_;
    TimedKeyDecoder decoder_;
    std::array<uint8_t, 4096> inputBuffer_{};
    std::deque<Key> keys_;
    uint64_t shownRevision_ = ~uint64_t{0};
    // The view looked back this many rows, for as long as the screen stays at
    // viewRevision_: anything new on it shows the live rows again.
    size_t viewBack_ = 0;
    uint64_t viewRevision_ = 0;
    size_t shownBack_ = 0;
    std::chrono::steady_clock::time_point lastFrame_{};
    bool inputEnded_ = false;
    bool endedBySignal_ = false;
    int pendingSignal_ = 0;  // came while the start waited for the terminal's answers
};

// Rows the view moves back (up) for a scroll key, forward (down) when
// negative: PgUp and PgDn a window of 24 rows, Up and Down one row, Home to
// the oldest kept row and End to the live rows. Nothing for any other key.
std::optional<long> viewStepFor(Key key);

}  // namespace kestralin
