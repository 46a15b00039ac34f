// The terminal the program runs on, played by libvterm: it takes the
// program's output as it comes and holds what a person would see, cell by
// cell with the colours, the cursor and the modes; it answers the program's
// questions about itself as the chosen terminal would. It knows nothing of
// the program's process: the child does.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "screen_picture.h"

struct VTerm;
struct VTermScreen;
struct VTermState;

namespace kestralin::e2e {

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

// The terminal as the program finds it, and how it answers the program's
// questions about itself (the launch's kStartQueries). The emulator itself answers the
// cursor style and the cursor-keys mode as they are, and does not know the
// keypad mode (66).
struct TerminalSetup {
    int rows = 25;
    int cols = 80;
    // False: the terminal takes bytes as an 8-bit one, 80-9F as C1 codes and
    // line drawing through its DEC set, as under an ISO-8859-1 locale (with
    // LANG set to one in the launch's environment). Such a terminal reads the bytes
    // A0-FF with their high bit dropped: look for them in the transcript.
    bool utf8Terminal = true;
    // A DECSCUSR number in force before the program starts.
    std::optional<int> cursorStyle;
    // DECCKM set before the program starts.
    bool cursorKeysApplication = false;
    // The keypad put in application mode (true) or left numeric, and mode 66
    // answered accordingly, as a terminal that knows it does.
    std::optional<bool> keypadApplication;
    // False: the keypad's answer stays the one it first gives, whatever the
    // keypad's mode since (a terminal that does not follow it).
    bool keypadAnswerMoves = true;
    // The keypad's first answer where it is not its mode's (set: answered
    // set), as a terminal that does not follow the mode gives.
    std::optional<bool> keypadAnswered;
    // False: no answer to the cursor style or to a mode, as a terminal that
    // knows neither question.
    bool answersState = true;
    // False: no answer to the device attributes either.
    bool answersAttributes = true;
};

class Emulator {
public:
    // Where the terminal's answers go: typed back to the program.
    using AnswerSink = std::function<void(std::string_view)>;

    // The size, the character set and the state the program is to find
    // (cursor style, cursor-keys and keypad modes), and which questions the
    // terminal answers; answers are dropped until answerTo().
    explicit Emulator(const TerminalSetup& setup = {});
    ~Emulator();
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    void answerTo(AnswerSink sink) { answers_ = std::move(sink); }
    // The program's output as received. Only whole UTF-8 glyphs go on to the
    // screen; the start of one whose other bytes are still to come waits.
    void feed(const char* bytes, size_t length);
    void feed(std::string_view bytes) { feed(bytes.data(), bytes.size()); }
    void resize(int rows, int cols);

    // --- the screen ---
    int rows() const { return rows_; }
    int cols() const { return cols_; }
    // A test failure, and a blank, outside the screen.
    Cell cell(int row, int col) const;
    std::string cellText(int row, int col) const { return cell(row, col).text; }
    // Columns first..last of a row (last 0: to the end of the row).
    std::string rowText(int row, int first = 1, int last = 0) const;
    // `length` cells from `col`, as text.
    std::string text(int row, int col, int length) const { return rowText(row, col, col + length - 1); }
    // The text shown from (row, col), one glyph a cell.
    bool textAt(int row, int col, std::string_view utf8) const;

    // --- the cursor and the modes ---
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
    // A DEC private mode as the emulator reports it (DECRPM: 1 set, 2 reset,
    // 0 unknown to it; -1 no report); the report does not reach the program.
    int privateMode(int mode);

    // Everything fed so far, as received.
    const std::string& transcript() const { return transcript_; }
    // The whole screen, numbered, with the cursor and the colours per row;
    // `state` more to say on the first line.
    std::string dump(std::string_view state = {}) const;
    // The screen in its colours, for an SVG picture.
    Picture picture() const;

private:
    static int onSetTermProp(int prop, void* value, void* user);
    static int onBell(void* user);
    static void onOutput(const char* bytes, size_t length, void* user);
    // The emulator's answer as the chosen terminal gives it; empty: none.
    std::string answerAsChosen(std::string_view answer) const;
    void followKeypad(std::string_view bytes);

    int rows_;
    int cols_;
    bool utf8_;  // the terminal reads UTF-8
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
    std::optional<bool> keypadApplication_;  // the keypad's mode, where the terminal knows it
    std::optional<bool> keypadAnswer_;       // as it answers it
    bool keypadAnswerMoves_ = true;
    bool answersState_ = true;
    bool answersAttributes_ = true;
    AnswerSink answers_;
    std::string* capturedAnswer_ = nullptr;  // set: the answers go here, not to the program
};

}  // namespace kestralin::e2e
