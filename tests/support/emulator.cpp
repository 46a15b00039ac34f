/*
 * Feeds a program's terminal output through libvterm and turns the library's state back into plain
 * values that tests can compare. Output goes in through feed(), which records it, tracks the
 * keypad mode and passes it to the parser; libvterm then calls back into the object for property
 * changes, bells and answers. Answers pass through a filter that imitates the chosen terminal
 * before they reach the sink. The queries read the library's screen and state on demand, so only
 * modes, counters and the transcript are kept here. Rows and columns are counted from 1 outside
 * and from 0 inside libvterm.
 */
#include "emulator.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "utf8.h"

namespace kestralin::e2e {

namespace {

// The default flags are tested first because libvterm sets them on top of an RGB or indexed value;
// tested later, a default colour would come out as a plain RGB one. A default keeps none of its
// components, so two defaults compare equal.
Colour toColour(const VTermColor& c) {
    Colour out;
    // The macros are right; their comments in the header are swapped.
    if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) {
        out.kind = Colour::Kind::Default;
    } else if (VTERM_COLOR_IS_INDEXED(&c)) {
        out.kind = Colour::Kind::Indexed;
        out.index = c.indexed.idx;
    } else {
        out.kind = Colour::Kind::Rgb;
        out.red = c.rgb.red;
        out.green = c.rgb.green;
        out.blue = c.rgb.blue;
    }
    return out;
}

const char* shapeName(int shape) {
    switch (shape) {
        case VTERM_PROP_CURSORSHAPE_BLOCK: return "block";
        case VTERM_PROP_CURSORSHAPE_UNDERLINE: return "underline";
        case VTERM_PROP_CURSORSHAPE_BAR_LEFT: return "bar";
        default: return "?";
    }
}

}  // namespace

// A palette colour is its bare number and an RGB one is hex, so 255, 0, 128 gives #ff0080.
std::string Colour::describe() const {
    switch (kind) {
        case Kind::Default: return "default";
        case Kind::Indexed: return std::to_string(index);
        case Kind::Rgb: {
            char buf[16];
            std::snprintf(buf, sizeof buf, "#%02x%02x%02x", red, green, blue);
            return buf;
        }
    }
    return "?";
}

Emulator::Emulator(const TerminalSetup& options)
    : rows_(options.rows), cols_(options.cols), utf8_(options.utf8Terminal) {
    vt_ = vterm_new(rows_, cols_);
    vterm_set_utf8(vt_, utf8_ ? 1 : 0);
    vterm_output_set_callback(vt_, &Emulator::onOutput, this);
    screen_ = vterm_obtain_screen(vt_);
    state_ = vterm_obtain_state(vt_);
    // Without a second buffer the terminal would ignore a switch to it, and
    // the switch could not be seen.
    vterm_screen_enable_altscreen(screen_, 1);
    // libvterm keeps the pointer to this table, so it must outlive the constructor. One static
    // table serves every emulator, since the object itself arrives as the user argument. The
    // lambda adapts the library's types to the int and void pointers that let the header do
    // without vterm.h.
    static const VTermScreenCallbacks callbacks = [] {
        VTermScreenCallbacks c{};
        c.settermprop = [](VTermProp prop, VTermValue* val, void* user) {
            return Emulator::onSetTermProp(prop, val, user);
        };
        c.bell = &Emulator::onBell;
        return c;
    }();
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    // The callbacks are in place before the reset, so the cursor properties it announces land in
    // the members.
    vterm_screen_reset(screen_, 1);
    // The terminal as the program is to find it.
    std::string before;
    if (options.cursorStyle) before += "\x1b[" + std::to_string(*options.cursorStyle) + " q";
    if (options.cursorKeysApplication) before += "\x1b[?1h";
    if (options.keypadApplication.value_or(false)) before += "\x1b=";
    // Written straight to the parser and not through feed(), so the transcript holds nothing the
    // program did not send.
    vterm_input_write(vt_, before.data(), before.size());
    keypadApplication_ = options.keypadApplication;
    // An explicitly chosen answer wins over the mode; with neither set, mode 66 stays unknown to
    // this terminal.
    keypadAnswer_ = options.keypadAnswered ? options.keypadAnswered : options.keypadApplication;
    keypadAnswerMoves_ = options.keypadAnswerMoves;
    answersState_ = options.answersState;
    answersAttributes_ = options.answersAttributes;
    // Taken after the set-up sequences, so a cursorStyle of 3 makes the initial cursor a blinking
    // underline, not the block left by the reset.
    initialCursorShape_ = cursorShape_;
    initialCursorBlink_ = cursorBlink_;
}

// Frees the screen and the state too, which belong to the VTerm; copying is deleted, so this
// happens once.
Emulator::~Emulator() { vterm_free(vt_); }

int Emulator::onSetTermProp(int prop, void* value, void* user) {
    auto* self = static_cast<Emulator*>(user);
    auto* val = static_cast<VTermValue*>(value);
    switch (prop) {
        case VTERM_PROP_CURSORVISIBLE: self->cursorVisible_ = val->boolean; break;
        case VTERM_PROP_CURSORSHAPE: self->cursorShape_ = val->number; break;
        case VTERM_PROP_CURSORBLINK: self->cursorBlink_ = val->boolean; break;
        case VTERM_PROP_ALTSCREEN:
            self->altScreen_ = val->boolean;
            // Latched: leaving the alternate screen clears altScreen_ but not this.
            if (val->boolean) self->altScreenEver_ = true;
            break;
        case VTERM_PROP_TITLE: self->title_ = val->string ? val->string : ""; break;
        default: break;
    }
    return 1;
}

int Emulator::onBell(void* user) {
    ++static_cast<Emulator*>(user)->bells_;
    return 1;
}

// The terminal's answers to the program's queries go back as typed input.
void Emulator::onOutput(const char* bytes, size_t length, void* user) {
    // While privateMode() is asking, the answer goes to its string unfiltered, and the program
    // never sees it.
    auto* self = static_cast<Emulator*>(user);
    if (self->capturedAnswer_) {
        self->capturedAnswer_->append(bytes, length);
        return;
    }
    const std::string answer = self->answerAsChosen(std::string_view(bytes, length));
    if (self->answers_ && !answer.empty()) self->answers_(answer);
}

// The emulator gives each answer whole, in one call.
std::string Emulator::answerAsChosen(std::string_view answer) const {
    const bool status = answer.starts_with("\x1bP");
    const bool mode = answer.starts_with("\x1b[?") && answer.ends_with("$y");
    const bool attributes = answer.starts_with("\x1b[?") && answer.ends_with("c");
    if ((status || mode) && !answersState_) return {};
    if (attributes && !answersAttributes_) return {};
    // libvterm reports 0, unknown, for mode 66. With keypadAnswer_ set, that becomes 1 for
    // application or 2 for numeric; without it, the 0 goes through as it is.
    if (answer == "\x1b[?66;0$y" && keypadAnswer_) return *keypadAnswer_ ? "\x1b[?66;1$y" : "\x1b[?66;2$y";
    return std::string(answer);
}

// Works because libvterm calls onOutput() before vterm_input_write() returns. For mode 25 the
// query is ESC [?25$p, and an answer of ESC [?25;1$y yields 1, as atoi stops at the dollar sign.
// For mode 66 this is the library's own answer, not the chosen keypad one.
int Emulator::privateMode(int mode) {
    std::string answer;
    capturedAnswer_ = &answer;
    const std::string query = "\x1b[?" + std::to_string(mode) + "$p";
    vterm_input_write(vt_, query.data(), query.size());
    // Must be cleared before returning: it points to a local string, and later answers belong to
    // the program again.
    capturedAnswer_ = nullptr;
    const std::string prefix = "\x1b[?" + std::to_string(mode) + ";";
    if (!answer.starts_with(prefix) || !answer.ends_with("$y")) return -1;
    return std::atoi(answer.c_str() + prefix.size());
}

// Only whole UTF-8 sequences go to the terminal emulator: a glyph whose
// bytes come in two writes, after other text in the first, becomes a
// replacement character there, and a read may end inside a glyph whenever
// it overtakes the program writing a frame.
void Emulator::feed(const char* bytes, size_t length) {
    transcript_.append(bytes, length);
    // Runs before the parser sees the bytes, since the parser answers questions while it reads
    // them.
    followKeypad(std::string_view(bytes, length));
    if (!utf8_) {
        vterm_input_write(vt_, bytes, length);  // every byte a character or a control of its own
        return;
    }
    unfed_.append(bytes, length);
    // A last glyph not all there waits for the rest.
    const size_t whole = testing_support::wholeGlyphsLength(unfed_);
    vterm_input_write(vt_, unfed_.data(), whole);
    // If a read ends after two bytes of a three-byte glyph, those two stay here and go out with
    // the third.
    unfed_.erase(0, whole);
}

// A terminal that knows the keypad's mode answers it as the last DECKPAM or
// DECKPNM left it (those of one write, before its questions are answered).
void Emulator::followKeypad(std::string_view bytes) {
    if (!keypadApplication_) return;
    const size_t application = bytes.rfind("\x1b=");
    const size_t numeric = bytes.rfind("\x1b>");
    if (application == std::string_view::npos && numeric == std::string_view::npos) return;
    // The later sequence wins: with ESC = at offset 0 and ESC > at offset 5, the keypad ends up
    // numeric.
    keypadApplication_ = application != std::string_view::npos && (numeric == std::string_view::npos || application > numeric);
    if (keypadAnswerMoves_) keypadAnswer_ = keypadApplication_;
}

// rows_ and cols_ bound cell() and every walk over the screen, so they must change together with
// libvterm's size.
void Emulator::resize(int rows, int cols) {
    vterm_set_size(vt_, rows, cols);
    rows_ = rows;
    cols_ = cols;
}

Cell Emulator::cell(int row, int col) const {
    Cell out;
    if (row < 1 || row > rows_ || col < 1 || col > cols_) {
        // ADD_FAILURE marks the test failed but does not stop it, so the caller still gets a
        // default Cell.
        ADD_FAILURE() << "cell outside the screen: row " << row << " col " << col;
        return out;
    }
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c);
    // chars is not terminated when full; 0 first means an erased cell.
    if (c.chars[0] == 0) {
        out.text = " ";
    } else if (c.chars[0] != static_cast<uint32_t>(-1)) {
        // A first value of -1 marks the second column of a wide glyph. Its text stays empty, so
        // rowText() shows the glyph once.
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i)
            testing_support::appendUtf8(out.text, c.chars[i]);
    }
    // Colours are kept as stored, without applying reverse; picture() does the swap.
    out.fg = toColour(c.fg);
    out.bg = toColour(c.bg);
    out.bold = c.attrs.bold;
    out.blink = c.attrs.blink;
    out.reverse = c.attrs.reverse;
    out.underline = c.attrs.underline != 0;
    return out;
}

std::string Emulator::rowText(int row, int first, int last) const {
    if (last == 0) last = cols_;
    std::string out;
    for (int col = first; col <= last; ++col) out += cellText(row, col);
    return out;
}

bool Emulator::textAt(int row, int col, std::string_view utf8) const {
    // Compare cell by cell: one code point per cell.
    int c = col;
    for (const std::string_view glyph : testing_support::glyphsOf(utf8)) {
        // The column is checked first, so text running past the right edge is a plain mismatch and
        // not a failure recorded by cell().
        if (c > cols_ || cellText(row, c) != glyph) return false;
        ++c;
    }
    return true;
}

int Emulator::cursorRow() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(state_, &pos);
    return pos.row + 1;
}

int Emulator::cursorCol() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(state_, &pos);
    return pos.col + 1;
}

// The pen comes from the state, not from a cell: it is what the next character would get, even if
// nothing has been written with it.
Colour Emulator::penFg() const {
    VTermValue v{};
    vterm_state_get_penattr(state_, VTERM_ATTR_FOREGROUND, &v);
    return toColour(v.color);
}

Colour Emulator::penBg() const {
    VTermValue v{};
    vterm_state_get_penattr(state_, VTERM_ATTR_BACKGROUND, &v);
    return toColour(v.color);
}

bool Emulator::penBold() const {
    VTermValue v{};
    vterm_state_get_penattr(state_, VTERM_ATTR_BOLD, &v);
    return v.boolean;
}

bool Emulator::penBlink() const {
    VTermValue v{};
    vterm_state_get_penattr(state_, VTERM_ATTR_BLINK, &v);
    return v.boolean;
}

bool Emulator::penReverse() const {
    VTermValue v{};
    vterm_state_get_penattr(state_, VTERM_ATTR_REVERSE, &v);
    return v.boolean;
}

std::string Emulator::dump(std::string_view state) const {
    std::ostringstream out;
    out << "screen " << rows_ << "x" << cols_ << ", cursor row " << cursorRow() << " col " << cursorCol()
        << (cursorVisible_ ? " visible " : " hidden ") << shapeName(cursorShape_)
        << (cursorBlink_ ? " blinking" : " steady") << (altScreenEver_ ? ", alternate screen entered" : "")
        << ", bells " << bells_ << state;
    // Four blanks match the width of the row label, two digits, a space and a bar, so the rulers
    // line up with the text.
    out << "\n    ";
    // Tens digit above each tenth column: 8 over column 80, and 0 over column 100.
    for (int col = 1; col <= cols_; ++col) out << (col % 10 == 0 ? char('0' + (col / 10) % 10) : ' ');
    out << "\n    ";
    for (int col = 1; col <= cols_; ++col) out << char('0' + col % 10);
    out << "\n";
    for (int row = 1; row <= rows_; ++row) {
        char num[16];
        std::snprintf(num, sizeof num, "%2d |", row);
        out << num << rowText(row) << "|";
        // Colour runs, as fg/bg(+b bold, +k blink) x count.
        std::string runs;
        Cell prev = cell(row, 1);
        // Starts at 0 because the loop visits column 1 again and counts it there.
        int count = 0;
        auto flush = [&](const Cell& c, int n) {
            runs += " " + c.fg.describe() + "/" + c.bg.describe() + (c.bold ? "+b" : "") + (c.blink ? "+k" : "") +
                    (c.reverse ? "+r" : "") + "x" + std::to_string(n);
        };
        for (int col = 1; col <= cols_; ++col) {
            Cell c = cell(row, col);
            // Underline is not compared, so it neither splits a run nor shows in the dump.
            if (c.fg == prev.fg && c.bg == prev.bg && c.bold == prev.bold && c.blink == prev.blink &&
                c.reverse == prev.reverse) {
                ++count;
            } else {
                flush(prev, count);
                prev = c;
                count = 1;
            }
        }
        // The last run has no change after it to trigger a flush. A row of 80 bold cells in colour
        // 7 on 0 reads 7/0+bx80.
        flush(prev, count);
        out << runs << "\n";
    }
    return out.str();
}

Picture Emulator::picture() const {
    // A default colour carries no value of its own, so isFg decides which of the terminal's two
    // defaults stands in for it.
    auto rgb = [&](const Colour& c, bool isFg) {
        VTermColor v{};
        if (c.kind == Colour::Kind::Indexed) {
            vterm_color_indexed(&v, static_cast<uint8_t>(c.index));
            vterm_screen_convert_color_to_rgb(screen_, &v);
        } else if (c.kind == Colour::Kind::Rgb) {
            vterm_color_rgb(&v, c.red, c.green, c.blue);
        } else {
            VTermColor dfg{}, dbg{};
            vterm_state_get_default_colors(state_, &dfg, &dbg);
            v = isFg ? dfg : dbg;
            vterm_screen_convert_color_to_rgb(screen_, &v);
        }
        char buf[8];
        std::snprintf(buf, sizeof buf, "#%02x%02x%02x", v.rgb.red, v.rgb.green, v.rgb.blue);
        return std::string(buf);
    };
    Picture picture;
    picture.rows = rows_;
    picture.cols = cols_;
    for (int row = 1; row <= rows_; ++row) {
        for (int col = 1; col <= cols_; ++col) {
            Cell c = cell(row, col);
            const Colour& f = c.reverse ? c.bg : c.fg;
            const Colour& b = c.reverse ? c.fg : c.bg;
            // The flags follow the swap: in a reversed cell the text is drawn in the stored
            // background, so a default there must resolve to the default background.
            picture.cells.push_back({c.text, rgb(f, !c.reverse), rgb(b, c.reverse), c.bold});
        }
    }
    // With the cursor hidden, the picture's cursor fields keep their initial values.
    if (cursorVisible_) {
        picture.cursorRow = cursorRow();
        picture.cursorCol = cursorCol();
        picture.underlineCursor = cursorShape_ == VTERM_PROP_CURSORSHAPE_UNDERLINE;
    }
    return picture;
}

}  // namespace kestralin::e2e
