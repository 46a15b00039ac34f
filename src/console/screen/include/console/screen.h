// The screen library of the console: the screen model here, the view of it
// that frames show, live or looked back (screen_view.h), and the screen as a
// ByteSink (screen_sink.h).
//
// The text screen as the operator sees it: 25 rows × 80 columns of cells,
// each a code-page-437 byte with a colour attribute, plus the cursor, the
// current attribute and a count of beeps. Every printing rule lives here; the
// renderer only shows the result. No I/O.
//
// Rows and columns count from 1 at the top-left. Rows 1-24 are the text
// window: printing, line ends, scrolling and cursor-moving bytes stay in it;
// row 25 is only ever written by a clear. Column 81 is the waiting-to-wrap
// state after a character went into column 80.
//
// While asked to, the screen also keeps the rows that scroll off the top of
// the window (up to kMaxKeptRows, the oldest dropped first), so they can be
// looked back at; they are no part of the live screen that cell() shows.
//
// Attribute byte: bit 7 blink, bits 4-6 background 0-7, bits 0-3 foreground 0-15.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestralin {

struct Cell {
    uint8_t ch = ' ';
    uint8_t attr = 0x07;
    friend constexpr bool operator==(Cell, Cell) = default;
};

// True for the bytes that act instead of showing a glyph.
constexpr bool isControlByte(uint8_t byte) {
    return byte == 0x07 || (byte >= 0x09 && byte <= 0x0D) || (byte >= 0x1C && byte <= 0x1F);
}

// The colours of the standard PC text palette that the program uses.
enum PcColour : int { kBlack = 0, kBlue = 1, kLightGrey = 7 };

// The attribute byte of a foreground 0-31 (16-31 blink) on a background 0-15 (only 0-7 show).
constexpr uint8_t attributeOf(int foreground, int background) {
    return static_cast<uint8_t>(((foreground & 16) ? 0x80 : 0) | ((background & 7) << 4) | (foreground & 15));
}

enum class CursorShape : uint8_t {
    Ordinary,   // the terminal's own shape, as the program found it
    Underline,  // while an answer is typed
    HalfBlock,  // while an answer is typed in insert mode
};

class Screen {
public:
    static constexpr int kRows = 25;
    static constexpr int kCols = 80;
    static constexpr int kWindowRows = 24;
    // The program's colours: light grey on blue.
    static constexpr uint8_t kGreyOnBlue = attributeOf(kLightGrey, kBlue);
    static constexpr size_t kMaxKeptRows = 10'000;
    using Row = std::array<Cell, kCols>;

    const Cell& cell(int row, int col) const { return rowCells(row)[static_cast<size_t>(col - 1)]; }
    int row() const { return row_; }
    int col() const { return col_; }
    uint8_t attribute() const { return attr_; }
    bool cursorVisible() const { return cursorVisible_; }
    CursorShape cursorShape() const { return cursorShape_; }
    // Every beep so far: a renderer rings once for any it has not rung for.
    uint64_t beeps() const { return beeps_; }
    // Counts every change, so a renderer can tell that nothing changed.
    uint64_t revision() const { return revision_; }

    // Foreground 0-31 (16-31 blink), background 0-15 (only 0-7 show).
    void setColours(int foreground, int background);
    // Rows 1-25 blanked in the current attribute; cursor to row 1, column 1.
    void clearScreen();
    // Rows 1-25, columns 1-80. Anything else moves nothing and ends the
    // program with IllegalFunctionCall (a FailureEnd).
    void locate(int row, int col);

    // One byte of printed text: control bytes act, every other byte is drawn
    // as its glyph. At column 81 a line end comes first. (The same as a
    // one-character print item: the fit rule can only ask for that line end.)
    void writeByte(uint8_t byte) {
        if (col_ > kCols) lineEnd();
        if (isControlByte(byte)) return controlByte(byte);
        drawGlyph(byte);
    }
    // Every byte through writeByte: the screen as an output device.
    void writeBytes(const uint8_t* bytes, size_t count);
    // Every byte of the text through writeByte, with no fit rule.
    void writeText(std::string_view text);
    // A text item of a print statement: the fit rule, then writeText.
    void printItem(std::string_view text);
    // Cursor to column 1 of the next row; on row 24 or 25 the window scrolls instead.
    void lineEnd();
    // Blanks up to column n (or to column n of the next row when past it).
    void tabTo(int n);
    // n mod 80 blanks, none for n < 1; they wrap like any character.
    void spaces(int n);

    void setCursorVisible(bool visible);
    void setCursorShape(CursorShape shape);
    void beep();

    // The end of the program: later output grey on black, row 25 rewritten as
    // 80 blanks in that colour, the cursor shown in its ordinary shape where
    // it stands. Nothing else is cleared.
    void programEnd();

    // For the answer line, which draws its echo cell by cell.
    void putCell(int row, int col, uint8_t ch);
    // Cursor anywhere in rows 1-25, columns 1-81.
    void setCursor(int row, int col);
    // Rows 1-24 move up one; row 24 blanked in the current attribute; row 25 kept.
    // While rows are kept, the old row 1 becomes the newest kept row.
    void scrollWindow();

    // From now on the rows that scroll off the window are kept (or not); either
    // way the rows kept so far are dropped and their memory given back.
    void keepScrolledRows(bool keep);
    size_t keptRows() const { return kept_; }
    // Kept row i, 0 the oldest (i < keptRows()).
    const Row& keptRow(size_t i) const { return ring_[wrapped(top_ + (ringRows_ - kept_) + i)]; }

private:
    // The window's rows are a ring, so that a scroll moves no cells: row r of
    // the window is ring_[top_ + r - 1], counted round the ring. Kept rows
    // stand just above row 1 in the same ring, so keeping one costs a scroll
    // nothing: the ring grows by a row a scroll up to kMaxKeptRows more than
    // the window, then the oldest kept row comes round as the new row 24.
    // Row 25 never scrolls and is a row of its own.
    Row& rowCells(int row) { return row > kWindowRows ? lastRow_ : ring_[windowRow(row)]; }
    const Row& rowCells(int row) const { return row > kWindowRows ? lastRow_ : ring_[windowRow(row)]; }
    size_t windowRow(int row) const { return wrapped(top_ + static_cast<size_t>(row - 1)); }
    // An index less than twice the ring's size, brought round into it.
    size_t wrapped(size_t index) const { return index < ringRows_ ? index : index - ringRows_; }
    void drawGlyph(uint8_t byte) {
        rowCells(row_)[static_cast<size_t>(col_ - 1)] = Cell{byte, attr_};
        ++col_;
        changed();
    }
    void controlByte(uint8_t byte);
    void blankRow(int row);
    void changed() { ++revision_; }

    std::vector<Row> ring_ = std::vector<Row>(kWindowRows);
    size_t ringRows_ = kWindowRows;  // ring_.size(), at hand for every cell written
    Row lastRow_{};
    size_t top_ = 0;
    size_t kept_ = 0;
    bool keeping_ = false;
    int row_ = 1;
    int col_ = 1;
    uint8_t attr_ = 0x07;
    bool cursorVisible_ = false;
    CursorShape cursorShape_ = CursorShape::Ordinary;
    uint64_t beeps_ = 0;
    uint64_t revision_ = 0;
};

// The screen as plain UTF-8 text: trailing blanks and blank trailing rows left out.
std::string screenAsText(const Screen& screen);

// Rows that scroll off the screen's window are kept while it lives, to be
// looked back at; it drops them when it goes, however the scope is left.
class KeepingScrolledRows {
public:
    explicit KeepingScrolledRows(Screen& screen) : screen_(screen) { screen_.keepScrolledRows(true); }
    ~KeepingScrolledRows() { screen_.keepScrolledRows(false); }
    KeepingScrolledRows(const KeepingScrolledRows&) = delete;
    KeepingScrolledRows& operator=(const KeepingScrolledRows&) = delete;

private:
    Screen& screen_;
};

}  // namespace kestralin
