// End-to-end harness: runs a program on a pseudo-terminal of its own and
// plays the terminal with libvterm, so tests can type keys and read the
// screen cell by cell as a person at the terminal would see it.
//
// Rows and columns are 1-based throughout, as on the program's screen.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utf8.h"

struct VTerm;
struct VTermScreen;
struct VTermState;

namespace kestralin::e2e {

using namespace std::chrono_literals;
using Millis = std::chrono::milliseconds;

// Generous guards: a wait that runs out is a failure, never a measurement.
inline constexpr Millis kDefaultTimeout = 10s;
// How long a test watches for a change that must not come: well past the
// program's own waits, so that a key it acted on would have shown by then.
inline constexpr Millis kQuietTime = 300ms;

// UTF-8 as the screens read: one glyph a cell.
using testing_support::appendUtf8;
using testing_support::utf8Length;

// The terminal type the suite runs under (KESTRALIN_TEST_TERM, default xterm-256color).
std::string testTerm();

// The program gets a clean environment: TERM, PATH, HOME and LANG=C.UTF-8,
// and the sanitizers' settings when they are set here.
struct LaunchOptions {
    std::string program = KESTRALIN_BINARY;
    std::vector<std::string> args;
    int rows = 25;
    int cols = 80;
    std::string term = testTerm();
    // Empty: a fresh temporary directory, removed afterwards.
    std::filesystem::path workDir;
    // Standard input a pipe holding these bytes, then end of file.
    std::optional<std::string> stdinBytes;
    // Standard output a file (see Terminal::stdoutText()).
    bool stdoutToFile = false;
    // Standard output opened on this path instead (/dev/full, say).
    std::filesystem::path stdoutPath;
    // Standard output a pipe whose reader has already gone.
    bool stdoutBrokenPipe = false;
    // Of descriptors 0-2, those the program starts with closed, as `<&-` leaves them.
    std::vector<int> closedDescriptors;
    // False: a plain child process in a session of its own with no terminal at
    // all; standard input /dev/null unless stdinBytes, standard output and
    // error files.
    bool withTerminal = true;
    // More of the program's environment, each as NAME=value; one of the
    // names above is replaced.
    std::vector<std::string> environment;
    // The program's file-creation mask; unset, it has this process's.
    std::optional<mode_t> umask;
    // Resource limits the program starts under (setrlimit, soft and hard).
    struct Limit {
        int resource;  // RLIMIT_*
        rlim_t value;
    };
    std::vector<Limit> limits;
    // The program runs as a job of a shell: in a process group of its own in
    // the terminal's foreground, under a parent that stands in for the shell
    // and ends with the program's status. Only so do stop signals stop it:
    // the group of a session's leader has nobody to continue it, and the
    // kernel does not stop it.
    bool asJob = false;
    // False: the terminal takes bytes as an 8-bit one, 80-9F as C1 codes and
    // line drawing through its DEC set, as under an ISO-8859-1 locale (with
    // LANG set to one in `environment`). Such a terminal reads the bytes
    // A0-FF with their high bit dropped: look for them in the transcript.
    bool utf8Terminal = true;

    // The terminal as the program finds it, and how it answers the program's
    // questions about itself (kStartQueries). The emulator itself answers the
    // cursor style and the cursor-keys mode as they are, and does not know
    // the keypad mode (66).
    // A DECSCUSR number in force before the program starts.
    std::optional<int> cursorStyle;
    // DECCKM set before the program starts.
    bool cursorKeysApplication = false;
    // The keypad put in application mode (true) or left numeric, and mode 66
    // answered accordingly, as a terminal that knows it does.
    std::optional<bool> keypadApplication;
    // False: no answer to the cursor style or to a mode, as a terminal that
    // knows neither question.
    bool answersState = true;
    // False: no answer to the device attributes either.
    bool answersAttributes = true;
};

// What the program asks a terminal at start: its cursor style, its
// cursor-keys and keypad modes, then its device attributes.
inline constexpr std::string_view kStartQueries = "\x1bP$q q\x1b\\\x1b[?1$p\x1b[?66$p\x1b[c";

// A colour as the terminal holds it: a palette index, the default, or RGB.
struct Colour {
    enum class Kind { Default, Indexed, Rgb };
    Kind kind = Kind::Default;
    int index = -1;  // Indexed only
    uint8_t red = 0, green = 0, blue = 0;

    bool isIndex(int i) const { return kind == Kind::Indexed && index == i; }
    std::string describe() const;
    friend bool operator==(const Colour&, const Colour&) = default;
};

struct Cell {
    std::string text;  // UTF-8; an erased cell reads as a blank
    Colour fg, bg;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    bool underline = false;
};

class Terminal {
public:
    explicit Terminal(LaunchOptions options = {});
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // --- the program ---
    pid_t pid() const { return programPid_; }
    bool running();
    // Stopped by a signal (job control), as the kernel tells.
    bool stopped() const;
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
    int unreadInput() const;
    // Bytes the program has read from anything so far (the kernel's count);
    // none once it has ended or where the count cannot be read.
    std::optional<uint64_t> bytesRead() const;
    // Keeps reading the program's output for the given time, whatever comes:
    // for a pause between pieces of input that something else waits on.
    void pumpFor(Millis duration);
    void signal(int signo);
    // Bytes another program (the shell, say) writes to the terminal.
    void writeAsAnotherProgram(std::string_view bytes);
    // The terminal's output suspended, as a terminal paused by its operator
    // (or by flow control) suspends it: each write of the program waits.
    void pauseOutput(bool paused);
    // The terminal stops reading the program's output, as a stalled
    // connection does, or reads it again. Meanwhile the waits watch only for
    // the program's end, and the screen shows nothing new.
    void stallReader(bool stalled) { readerStalled_ = stalled; }
    // While the reader is stalled: another program's bytes fill what the
    // terminal holds for its reader, so that the program's next write waits.
    void fillWithOtherOutput();
    // The terminal takes a new size, as a window does when it is resized: the
    // program is told by SIGWINCH.
    void resize(int rows, int cols);
    // Exit status (WEXITSTATUS, or 128 + signal) once the program has ended and
    // its remaining output is read; -1 and a test failure if it does not end.
    int waitExit(Millis timeout = kDefaultTimeout);
    std::optional<int> exitStatus() const { return exitStatus_; }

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
    int rows() const { return rows_; }
    int cols() const { return cols_; }
    Cell cell(int row, int col) const;
    std::string cellText(int row, int col) const;
    // Columns first..last of a row (last 0: to the end of the row).
    std::string rowText(int row, int first = 1, int last = 0) const;
    // `length` cells from `col`, as text.
    std::string text(int row, int col, int length) const;
    bool textAt(int row, int col, std::string_view utf8) const;
    Colour fg(int row, int col) const { return cell(row, col).fg; }
    Colour bg(int row, int col) const { return cell(row, col).bg; }
    // The whole screen, numbered, with the cursor and the colours per row.
    std::string dump() const;
    // The screen as an SVG picture in its colours.
    void writeSvg(const std::filesystem::path& path) const;

    // --- the cursor and the terminal's modes ---
    int cursorRow() const;
    int cursorCol() const;
    bool cursorVisible() const { return cursorVisible_; }
    int cursorShape() const { return cursorShape_; }  // VTERM_PROP_CURSORSHAPE_*
    bool cursorBlink() const { return cursorBlink_; }
    int initialCursorShape() const { return initialCursorShape_; }
    bool initialCursorBlink() const { return initialCursorBlink_; }
    bool altScreenActive() const { return altScreen_; }
    bool altScreenEverEntered() const { return altScreenEver_; }
    const std::string& title() const { return title_; }
    int bells() const { return bells_; }
    // The pen the terminal would write the next character with.
    Colour penFg() const;
    Colour penBg() const;
    bool penBold() const;
    bool penBlink() const;
    bool penReverse() const;

    // Everything the program wrote to the terminal, as received.
    const std::string& transcript() const { return transcript_; }
    // A DEC private mode as the emulator reports it (DECRPM: 1 set, 2 reset,
    // 0 unknown to it; -1 no report), once the program's output is all in;
    // the report does not reach the program.
    int privateMode(int mode);

    // The pty's modes now (the slave's, read through the master) and as they
    // were before the program started.
    termios currentTermios() const;
    // The pty's modes set by another program (the shell, say).
    void setTermios(const termios& modes);
    const termios& initialTermios() const { return initialTermios_; }
    ::testing::AssertionResult termiosRestored() const;

    // Redirected runs: what the program wrote to standard output / error files.
    std::string stdoutText() const;
    std::string stderrText() const;

    const std::filesystem::path& workDir() const { return workDir_; }

private:
    // Reads what is there within `wait`; false once the output has ended.
    bool pumpOnce(Millis wait);
    // Waits up to `wait` for output or for the program's end, and takes it.
    void awaitActivity(Millis wait);
    void writeToProgram(std::string_view bytes);
    void feed(const char* bytes, size_t length);
    bool reap(bool block);
    void startChild(const LaunchOptions& options);

    static int onSetTermProp(int prop, void* value, void* user);
    static int onBell(void* user);
    static void onOutput(const char* bytes, size_t length, void* user);
    // The emulator's answer as the chosen terminal gives it; empty: none.
    std::string answerAsChosen(std::string_view answer) const;

    int rows_;
    int cols_;
    bool withTerminal_;
    pid_t pid_ = -1;         // the child waited for: the program, or the shell standing in
    pid_t programPid_ = -1;  // the program itself
    int master_ = -1;
    bool readerStalled_ = false;
    std::string slavePath_;
    int pidfd_ = -1;
    bool outputEnded_ = false;
    // A lone Esc sent, and nothing seen or sent since that settles it.
    bool escUnsettled_ = false;
    std::optional<int> exitStatus_;

    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    VTermState* state_ = nullptr;
    bool cursorVisible_ = true;
    int cursorShape_ = 0;
    bool cursorBlink_ = false;
    int initialCursorShape_ = 0;
    bool initialCursorBlink_ = false;
    bool altScreen_ = false;
    bool altScreenEver_ = false;
    std::string title_;
    int bells_ = 0;
    std::string transcript_;
    std::string unfed_;  // the start of a glyph whose other bytes are still to come
    bool utf8_ = true;   // the terminal reads UTF-8
    termios initialTermios_{};
    std::optional<bool> keypadApplication_;
    bool answersState_ = true;
    bool answersAttributes_ = true;
    std::string* capturedAnswer_ = nullptr;  // set: the emulator's answers go here, not to the program

    std::filesystem::path tempRoot_;
    std::filesystem::path workDir_;
    bool ownWorkDir_ = false;
};

// Every cell of rows first..last has these palette indexes, without bold or
// blink; names the first cells that differ.
::testing::AssertionResult cellsColoured(const Terminal& t, int firstRow, int lastRow, int fgIndex, int bgIndex,
                                         int firstCol = 1, int lastCol = 0);

// The rows first..last read as blanks.
bool rowsBlank(const Terminal& t, int firstRow, int lastRow);

// A file's bytes as they are; empty when it cannot be read.
std::string fileBytes(const std::filesystem::path& path);

}  // namespace kestralin::e2e
