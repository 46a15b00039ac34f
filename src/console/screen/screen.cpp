#include "console/screen.h"

#include <algorithm>
#include <new>

#include "console/cp437.h"
#include "shared/program_end.h"

namespace kestralin {

void Screen::setColours(int foreground, int background) {
    attr_ = attributeOf(foreground, background);
    changed();
}

void Screen::blankRow(int row) { rowCells(row).fill(Cell{' ', attr_}); }

void Screen::clearScreen() {
    for (int row = 1; row <= kRows; ++row) blankRow(row);
    row_ = 1;
    col_ = 1;
    changed();
}

void Screen::locate(int row, int col) {
    if (row < 1 || row > kRows || col < 1 || col > kCols) throw FailureEnd{ErrorCode::IllegalFunctionCall};
    setCursor(row, col);
}

void Screen::scrollWindow() {
    constexpr size_t kFullRing = kWindowRows + kMaxKeptRows;
    if (keeping_ && ringRows_ < kFullRing) {
        // The ring is still in order (kept rows, then rows 1-24): the old row 1
        // stays as the newest kept row, and a new row 24 comes at the end.
        if (ring_.capacity() < kFullRing) ring_.reserve(kFullRing);
        ring_.emplace_back();
        ++ringRows_;
        ++top_;
        ++kept_;
    } else if (++top_ == ringRows_) {
        top_ = 0;  // the oldest row, kept or the old row 1, comes round as row 24
    }
    blankRow(kWindowRows);
    changed();
}

void Screen::keepScrolledRows(bool keep) {
    // The window's rows in order in a ring of their own: the layout growing
    // starts from, and the kept rows' memory given back where it can be. All
    // in place: this also runs while an end unwinds, with no memory to be had.
    std::rotate(ring_.begin(), ring_.begin() + static_cast<std::ptrdiff_t>(windowRow(1)), ring_.end());
    ring_.resize(kWindowRows);
    try {
        ring_.shrink_to_fit();
    } catch (const std::bad_alloc&) {
        // No space to move the window into: the memory stays with the ring.
    }
    ringRows_ = kWindowRows;
    top_ = 0;
    kept_ = 0;
    keeping_ = keep;
}

void Screen::lineEnd() {
    if (row_ >= kWindowRows) {
        scrollWindow();
        row_ = kWindowRows;
    } else {
        ++row_;
    }
    col_ = 1;
    changed();
}

// The control bytes; the cursor moves stay inside the text window.
void Screen::controlByte(uint8_t byte) {
    switch (byte) {
        case 0x07:
            beep();
            break;
        case 0x09:  // blanks to the next of the columns 9, 17, ..., 81, at least one
            do drawGlyph(' ');
            while (col_ <= kCols && (col_ - 1) % 8 != 0);
            break;
        case 0x0A:
        case 0x0D:
            lineEnd();
            break;
        case 0x0B:
            setCursor(1, 1);
            break;
        case 0x0C:
            clearScreen();
            break;
        case 0x1C:  // right, on to the next row, but not past row 24
            if (col_ < kCols) setCursor(row_, col_ + 1);
            else if (row_ < kWindowRows) setCursor(row_ + 1, 1);
            break;
        case 0x1D:  // left, back to the row above, but not past row 1
            if (col_ > 1) setCursor(row_, col_ - 1);
            else if (row_ > 1) setCursor(row_ - 1, kCols);
            break;
        case 0x1E:
            if (row_ > 1) setCursor(row_ - 1, col_);
            break;
        case 0x1F:
            if (row_ < kWindowRows) setCursor(row_ + 1, col_);
            break;
        default:
            break;
    }
}

void Screen::writeBytes(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) writeByte(bytes[i]);
}

void Screen::writeText(std::string_view text) {
    for (char c : text) writeByte(static_cast<uint8_t>(c));
}

void Screen::printItem(std::string_view text) {
    const auto space = static_cast<size_t>(kCols - col_ + 1);
    if (text.size() > space && col_ != 1) lineEnd();
    writeText(text);
}

void Screen::tabTo(int n) {
    const int target = n < 1 ? 0 : (n - 1) % kCols;
    int position = col_ - 1;
    if (position > target) {
        lineEnd();
        position = 0;
    }
    for (; position < target; ++position) drawGlyph(' ');
}

void Screen::spaces(int n) {
    for (int i = 0; i < (n < 1 ? 0 : n % kCols); ++i) writeByte(' ');
}

void Screen::setCursorVisible(bool visible) {
    if (cursorVisible_ != visible) changed();
    cursorVisible_ = visible;
}

void Screen::setCursorShape(CursorShape shape) {
    if (cursorShape_ != shape) changed();
    cursorShape_ = shape;
}

void Screen::beep() {
    ++beeps_;
    changed();
}

void Screen::programEnd() {
    setColours(kLightGrey, kBlack);
    blankRow(kRows);
    cursorShape_ = CursorShape::Ordinary;
    cursorVisible_ = true;
    changed();
}

void Screen::putCell(int row, int col, uint8_t ch) {
    rowCells(row)[static_cast<size_t>(col - 1)] = Cell{ch, attr_};
    changed();
}

void Screen::setCursor(int row, int col) {
    row_ = std::clamp(row, 1, kRows);
    col_ = std::clamp(col, 1, kCols + 1);
    changed();
}

std::string screenAsText(const Screen& screen) {
    std::string text;
    std::string pendingRows;
    for (int row = 1; row <= Screen::kRows; ++row) {
        int last = Screen::kCols;
        while (last > 0 && (screen.cell(row, last).ch == ' ' || screen.cell(row, last).ch == 0)) --last;
        if (last == 0) {
            pendingRows += '\n';  // kept only if a later row has text
            continue;
        }
        text += pendingRows;
        pendingRows.clear();
        for (int col = 1; col <= last; ++col) text += cp437Glyph(screen.cell(row, col).ch);
        text += '\n';
    }
    return text;
}

}  // namespace kestralin
