// End-to-end harness: runs a program on a pseudo-terminal of its own and
// plays the terminal with libvterm, so tests can type keys and read the
// screen cell by cell as a person at the terminal would see it.
//
// Its parts: the child on its pty (pty_child.h), the emulator (emulator.h),
// the reading of the output and the waits (waits.h), the pictures
// (screen_picture.h); Terminal puts them together for a test.
//
// Rows and columns are 1-based throughout, as on the program's screen.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "emulator.h"
#include "launch_options.h"
#include "pty_child.h"
#include "utf8.h"
#include "waits.h"

namespace kestralin::e2e {

// UTF-8 as the screens read: one glyph a cell.
using testing_support::appendUtf8;
using testing_support::utf8Length;

class Terminal {
public:
    explicit Terminal(LaunchOptions options = {});
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // --- the program ---
    pid_t pid() const { return child_.programPid(); }
    bool running() { return !child_.reap(false); }
    // Stopped by a signal (job control), as the kernel tells.
    bool stopped() const { return child_.stopped(); }
    // Waits, reading output, until the program is stopped or no longer is.
    [[nodiscard]] ::testing::AssertionResult waitStopped(bool stopped, std::string_view what,
                                                         Millis timeout = kDefaultTimeout);
    // Writes keys as a terminal sends them.
    void send(std::string_view bytes);
    // A lone Esc, returning once the program has read it. The program takes
    // it as the Esc key when its Esc wait passes with nothing after it; any key
    // that comes sooner goes on it (Alt with the key, or a sequence). So before
    // the next key, wait for what the Esc does (waitFor) or watch that it does
    // nothing (changesWithin); a key sent straight after it is a test failure.
    void sendEsc();
    // Bytes sent that the program has not read yet.
    int unreadInput() const { return child_.unreadInput(); }
    // Bytes the program has read from anything so far (the kernel's count);
    // none once it has ended or where the count cannot be read.
    std::optional<uint64_t> bytesRead() const { return child_.bytesRead(); }
    // Keeps reading the program's output for the given time, whatever comes:
    // for a pause between pieces of input that something else waits on.
    void pumpFor(Millis duration) { reader_.pumpFor(duration); }
    void signal(int signo) { child_.signal(signo); }
    // Bytes another program (the shell, say) writes to the terminal.
    void writeAsAnotherProgram(std::string_view bytes) { child_.writeAsAnotherProgram(bytes); }
    // The terminal's output suspended, as a terminal paused by its operator
    // (or by flow control) suspends it: each write of the program waits.
    void pauseOutput(bool paused) { child_.pauseOutput(paused); }
    // The terminal stops reading the program's output, as a stalled
    // connection does, or reads it again. Meanwhile the waits watch only for
    // the program's end, and the screen shows nothing new.
    void stallReader(bool stalled) { reader_.stall(stalled); }
    // While the reader is stalled: another program's bytes fill what the
    // terminal holds for its reader, so that the program's next write waits.
    void fillWithOtherOutput() { child_.fillWithOtherOutput(); }
    // The terminal takes a new size, as a window does when it is resized: the
    // program is told by SIGWINCH.
    void resize(int rows, int cols);
    // Exit status (WEXITSTATUS, or 128 + signal) once the program has ended and
    // its remaining output is read; -1 and a test failure if it does not end.
    int waitExit(Millis timeout = kDefaultTimeout);
    std::optional<int> exitStatus() const { return child_.exitStatus(); }

    // --- waiting for the screen ---
    using Predicate = std::function<bool(Terminal&)>;
    // Reads output until the predicate holds. Fails with the screen dump when
    // the timeout runs out or the program ends first.
    [[nodiscard]] ::testing::AssertionResult waitFor(const Predicate& predicate, std::string_view what,
                                                     Millis timeout = kDefaultTimeout);
    [[nodiscard]] ::testing::AssertionResult waitForText(int row, int col, std::string_view text,
                                                         Millis timeout = kDefaultTimeout);
    // For a test that shows that nothing happens: reads output until `change`
    // holds, or for `bound`; checked after every piece of output and when the
    // program ends. True when the change came. The program's end counts only
    // through the predicate (running()).
    bool changesWithin(const Predicate& change, Millis bound = kQuietTime);

    // --- the screen ---
    int rows() const { return emulator_.rows(); }
    int cols() const { return emulator_.cols(); }
    Cell cell(int row, int col) const { return emulator_.cell(row, col); }
    std::string cellText(int row, int col) const { return emulator_.cellText(row, col); }
    // Columns first..last of a row (last 0: to the end of the row).
    std::string rowText(int row, int first = 1, int last = 0) const { return emulator_.rowText(row, first, last); }
    // `length` cells from `col`, as text.
    std::string text(int row, int col, int length) const { return emulator_.text(row, col, length); }
    bool textAt(int row, int col, std::string_view utf8) const { return emulator_.textAt(row, col, utf8); }
    Colour fg(int row, int col) const { return cell(row, col).fg; }
    Colour bg(int row, int col) const { return cell(row, col).bg; }
    // The whole screen, numbered, with the cursor and the colours per row.
    std::string dump() const;
    // The screen as an SVG picture in its colours.
    void writeSvg(const std::filesystem::path& path) const;

    // --- the cursor and the terminal's modes ---
    int cursorRow() const { return emulator_.cursorRow(); }
    int cursorCol() const { return emulator_.cursorCol(); }
    bool cursorVisible() const { return emulator_.cursorVisible(); }
    int cursorShape() const { return emulator_.cursorShape(); }  // VTERM_PROP_CURSORSHAPE_*
    bool cursorBlink() const { return emulator_.cursorBlink(); }
    int initialCursorShape() const { return emulator_.initialCursorShape(); }
    bool initialCursorBlink() const { return emulator_.initialCursorBlink(); }
    bool altScreenActive() const { return emulator_.altScreenActive(); }
    bool altScreenEverEntered() const { return emulator_.altScreenEverEntered(); }
    const std::string& title() const { return emulator_.title(); }
    int bells() const { return emulator_.bells(); }
    // The pen the terminal would write the next character with.
    Colour penFg() const { return emulator_.penFg(); }
    Colour penBg() const { return emulator_.penBg(); }
    bool penBold() const { return emulator_.penBold(); }
    bool penBlink() const { return emulator_.penBlink(); }
    bool penReverse() const { return emulator_.penReverse(); }

    // Everything the program wrote to the terminal, as received.
    const std::string& transcript() const { return emulator_.transcript(); }
    // A DEC private mode as the emulator reports it (DECRPM: 1 set, 2 reset,
    // 0 unknown to it; -1 no report), once the program's output is all in;
    // the report does not reach the program.
    int privateMode(int mode) { return emulator_.privateMode(mode); }

    // The pty's modes now (the slave's, read through the master) and as they
    // were before the program started.
    termios currentTermios() const { return child_.currentTermios(); }
    // The pty's modes set by another program (the shell, say).
    void setTermios(const termios& modes) { child_.setTermios(modes); }
    const termios& initialTermios() const { return child_.initialTermios(); }
    ::testing::AssertionResult termiosRestored() const { return child_.termiosRestored(); }

    // Redirected runs: what the program wrote to standard output / error files.
    std::string stdoutText() const { return child_.stdoutText(); }
    std::string stderrText() const { return child_.stderrText(); }

    const std::filesystem::path& workDir() const { return child_.workDir(); }

private:
    // The emulator first: the terminal is as the program is to find it
    // before the program starts.
    Emulator emulator_;
    PtyChild child_;
    OutputReader reader_;
    // A lone Esc sent, and nothing seen or sent since that settles it.
    bool escUnsettled_ = false;
};

// Every cell of rows first..last has these palette indexes, without bold or
// blink; names the first cells that differ.
::testing::AssertionResult cellsColoured(const Terminal& t, int firstRow, int lastRow, int fgIndex, int bgIndex,
                                         int firstCol = 1, int lastCol = 0);

// The rows first..last read as blanks.
bool rowsBlank(const Terminal& t, int firstRow, int lastRow);

}  // namespace kestralin::e2e
