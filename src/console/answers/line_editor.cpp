/*
 * Edits one answer line in memory and repaints it on the screen after every key. handle passes the
 * key to the editing methods, which change text_, pos_ and insert mode; show then redraws the
 * echo, and only after that does a finishing or breaking key put the cursor behind the answer.
 * Screen places are worked out afresh from the start cell, which moves up whenever place scrolls
 * the window.
 */
#include "console/line_editor.h"

#include <algorithm>
#include <cctype>

namespace kestralin {

namespace {

// Characters from 80 up count as gaps between words, accented letters included.
bool isWordChar(uint8_t ch) { return ch < 0x80 && std::isalnum(ch); }

// F1-F12 without Shift, Ctrl or Alt: ignored by the answer line.
constexpr bool isPlainFunctionKey(Key key) {
    return key.kind == Key::Kind::Extended &&
           ((key.code >= scan::F1 && key.code <= scan::F10) || key.code == scan::F11 || key.code == scan::F12);
}

}  // namespace

LineEditor::LineEditor(Screen& screen) : screen_(screen) {
    if (screen_.col() > Screen::kCols) screen_.lineEnd();
    startRow_ = screen_.row();
    startCol_ = screen_.col();
    screen_.setCursorShape(CursorShape::Underline);
    screen_.setCursorVisible(true);
}

// The offset counts cells from column 1 of the start row: with the start in column 75, character 6
// has offset 80 and lands in column 1 of the next row.
void LineEditor::place(size_t i, int& row, int& col) {
    const size_t offset = static_cast<size_t>(startCol_ - 1) + i;
    row = startRow_ + static_cast<int>(offset / Screen::kCols);
    col = static_cast<int>(offset % Screen::kCols) + 1;
    while (row > Screen::kWindowRows) {
        screen_.scrollWindow();
        // The echo moved up with the window, so its start must too, or later places would be a row
        // too low.
        --startRow_;
        --row;
    }
}

void LineEditor::show() {
    int row = 0;
    int col = 0;
    // Covers the old echo as well as the new: when ten characters shrink to nine, the tenth cell
    // is blanked.
    const size_t cells = std::max(text_.size(), shown_);
    for (size_t i = 0; i < cells; ++i) {
        place(i, row, col);
        screen_.putCell(row, col, i < text_.size() ? static_cast<uint8_t>(text_[i]) : ' ');
    }
    shown_ = text_.size();
    place(pos_, row, col);
    screen_.setCursor(row, col);
}

// The cursor just past the last character, in the waiting-to-wrap state when
// that character stands in column 80, so a line end moves down only once.
void LineEditor::cursorAfterAnswer() {
    int row = 0;
    int col = 0;
    // Ten characters from column 71 end in column 80, as 70 + 10 is a multiple of 80. An empty
    // answer is kept out because size() - 1 would wrap around.
    if (!text_.empty() && (static_cast<size_t>(startCol_ - 1) + text_.size()) % Screen::kCols == 0) {
        place(text_.size() - 1, row, col);
        screen_.setCursor(row, Screen::kCols + 1);
    } else {
        place(text_.size(), row, col);
        screen_.setCursor(row, col);
    }
}

void LineEditor::setInsert(bool on) {
    insert_ = on;
    screen_.setCursorShape(on ? CursorShape::HalfBlock : CursorShape::Underline);
}

bool LineEditor::type(uint8_t ch) {
    // Overwriting inside the text does not grow it, so it still works on a full line.
    const bool grows = insert_ || pos_ == text_.size();
    if (grows && text_.size() >= kMaxLength) {
        screen_.beep();
        return false;
    }
    if (grows) text_.insert(pos_, 1, static_cast<char>(ch));
    else text_[pos_] = static_cast<char>(ch);
    ++pos_;
    return true;
}

// Past the end nothing is removed, but insert mode still ends. pos_ is left alone, so Backspace
// steps back before calling this.
void LineEditor::erase(size_t at) {
    if (at < text_.size()) text_.erase(at, 1);
    setInsert(false);
}

void LineEditor::moveTo(size_t pos) {
    pos_ = std::min(pos, text_.size());
    setInsert(false);
}

// Blanks up to the next multiple of 8 from the start of the answer.
void LineEditor::tab() {
    // At least one blank is typed: from position 3 five reach 8, from 8 eight reach 16. Without
    // insert mode they replace the characters there. A full line ends the loop with a beep.
    while (type(' ') && pos_ % 8 != 0) {
    }
}

// Skips the gap before the cursor, then the word: in "ab, cd" from 6 to 4, then to 0.
void LineEditor::wordLeft() {
    size_t pos = pos_;
    while (pos > 0 && !isWordChar(static_cast<uint8_t>(text_[pos - 1]))) --pos;
    while (pos > 0 && isWordChar(static_cast<uint8_t>(text_[pos - 1]))) --pos;
    moveTo(pos);
}

// Leaves the current word first, then the gap: in "ab, cd" from 0 to 4, then to the end.
void LineEditor::wordRight() {
    size_t pos = pos_;
    while (pos < text_.size() && isWordChar(static_cast<uint8_t>(text_[pos]))) ++pos;
    while (pos < text_.size() && !isWordChar(static_cast<uint8_t>(text_[pos]))) ++pos;
    moveTo(pos);
}

LineEditor::Outcome LineEditor::extendedKey(uint8_t code) {
    switch (code) {
        case scan::Home: moveTo(0); break;
        case scan::End: moveTo(text_.size()); break;
        case scan::Left: moveTo(pos_ > 0 ? pos_ - 1 : 0); break;
        case scan::Right:
            if (pos_ == text_.size()) {
                setInsert(false);
                type(' ');  // at the end, Right appends a blank
            } else {
                moveTo(pos_ + 1);
            }
            break;
        case scan::CtrlLeft: wordLeft(); break;
        case scan::CtrlRight: wordRight(); break;
        case scan::CtrlEnd:
            text_.erase(pos_);
            setInsert(false);
            break;
        case scan::Del: erase(pos_); break;
        case scan::Ins: setInsert(!insert_); break;
        default:
            if (!isPlainFunctionKey(Key::ext(code))) screen_.beep();
            break;
    }
    return Outcome::Editing;
}

LineEditor::Outcome LineEditor::handle(Key key) {
    Outcome outcome = Outcome::Editing;
    switch (key.kind) {
        case Key::Kind::Break:
            outcome = Outcome::Break;
            break;
        case Key::Kind::Refused:
            screen_.beep();
            break;
        case Key::Kind::Extended:
            outcome = extendedKey(key.code);
            break;
        case Key::Kind::Char:
            switch (key.code) {
                case kCtrlC: outcome = Outcome::Break; break;
                case kEnter: outcome = Outcome::Finished; break;
                case kBackspace:
                    if (pos_ > 0) {
                        --pos_;
                        erase(pos_);
                    } else {
                        erase(0);  // at the first position: the character under the cursor
                    }
                    break;
                case kEsc:
                    // shown_ still holds the old length, so show blanks the cells of the cleared
                    // text.
                    text_.clear();
                    moveTo(0);
                    break;
                case kTab: tab(); break;
                default:
                    if (key.code >= 0x20) type(key.code);
                    break;
            }
            break;
    }
    // Must run before cursorAfterAnswer, because it leaves the cursor at the edit position, which
    // may be inside the answer.
    show();
    if (outcome == Outcome::Finished) {
        cursorAfterAnswer();
        screen_.setCursorVisible(false);
        screen_.lineEnd();
    } else if (outcome == Outcome::Break) {
        cursorAfterAnswer();
        screen_.setCursorVisible(false);
        screen_.writeText("*Break*");
    }
    return outcome;
}

}  // namespace kestralin
