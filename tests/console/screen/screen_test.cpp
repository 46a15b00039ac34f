#include "console/screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "program_end.h"
#include "shared/program_end.h"

namespace kestralin {
namespace {

using testing_support::endOf;

// A screen cleared grey on blue, as the program keeps it.
Screen blueScreen() {
    Screen screen;
    screen.setColours(7, 1);
    screen.clearScreen();
    return screen;
}

std::string rowText(const Screen& screen, int row, int from = 1, int to = Screen::kCols) {
    std::string text;
    for (int col = from; col <= to; ++col) text += static_cast<char>(screen.cell(row, col).ch);
    return text;
}

TEST(ScreenClear, FillsAllTwentyFiveRowsInTheCurrentAttribute) {
    Screen screen;
    screen.writeText("junk");
    screen.setColours(7, 1);
    screen.clearScreen();
    for (int row = 1; row <= Screen::kRows; ++row)
        for (int col = 1; col <= Screen::kCols; ++col)
            ASSERT_EQ(screen.cell(row, col), (Cell{' ', 0x17})) << row << "," << col;
    EXPECT_EQ(screen.row(), 1);
    EXPECT_EQ(screen.col(), 1);
}

TEST(ScreenColours, BlinkBitAndBackgroundHalf) {
    struct Case {
        int fg, bg;
        uint8_t attr;
    };
    for (const Case& c : std::vector<Case>{{7, 1, 0x17}, {7, 0, 0x07}, {15, 1, 0x1F}, {23, 1, 0x97}, {31, 7, 0xFF},
                                           {7, 9, 0x17}}) {
        Screen screen;
        screen.setColours(c.fg, c.bg);
        EXPECT_EQ(screen.attribute(), c.attr) << c.fg << " on " << c.bg;
    }
}

// Byte sequences printed from a place, against where the cursor ends and what one row shows.
struct WriteCase {
    const char* name;
    int row, col;
    std::string bytes;
    int endRow, endCol;
    int checkRow;
    std::string checkText;  // the row's cells from column 1, as far as given
};

TEST(ScreenWriteByte, CursorAndCellsTable) {
    const std::vector<WriteCase> cases = {
        {"80 characters wait at column 81", 3, 1, std::string(80, 'a'), 3, 81, 4, " "},
        {"the 81st character wraps", 3, 1, std::string(81, 'a'), 4, 2, 4, "a "},
        {"tab from column 1 goes to 9", 2, 1, "\tX", 2, 10, 2, "        X"},
        {"tab from column 8 writes one blank", 2, 8, "\t", 2, 9, 2, "        "},
        {"tab from column 74 stops at 81", 2, 74, "\t", 2, 81, 2, std::string(80, ' ')},
        {"LF is a line end", 2, 5, "ab\ncd", 3, 3, 3, "cd"},
        {"CR is a line end", 2, 5, "ab\rcd", 3, 3, 3, "cd"},
        {"CR LF makes two line ends", 2, 5, "ab\r\ncd", 4, 3, 4, "cd"},
        {"0B homes without clearing", 5, 5, "ab\x0b" "c", 1, 2, 5, "    ab"},
        {"08 is a glyph", 1, 1, "a\x08" "b", 1, 4, 1, "a\x08" "b"},
        {"00, 7F and FF are glyphs", 1, 1, std::string("\x00\x7f\xff", 3), 1, 4, 1, std::string("\x00\x7f\xff", 3)},
        {"1C moves right and on to the next row", 2, 80, "\x1c", 3, 1, 2, " "},
        {"1C on row 24 column 80 stays", 24, 80, "\x1c", 24, 80, 24, " "},
        {"1D moves left and back to the row above", 3, 1, "\x1d", 2, 80, 3, " "},
        {"1D on row 1 column 1 stays", 1, 1, "\x1d", 1, 1, 1, " "},
        {"1E on row 1 stays", 1, 7, "\x1e", 1, 7, 1, " "},
        {"1F on row 24 stays without scrolling", 24, 7, "\x1fX", 24, 8, 24, "      X"},
        {"1E and 1F move by a row", 5, 3, "\x1e\x1e\x1f", 4, 3, 4, " "},
        {"bell does not move the cursor", 2, 2, "\x07", 2, 2, 2, " "},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        Screen screen = blueScreen();
        screen.locate(c.row, c.col);
        screen.writeText(c.bytes);
        EXPECT_EQ(screen.row(), c.endRow);
        EXPECT_EQ(screen.col(), c.endCol);
        EXPECT_EQ(rowText(screen, c.checkRow, 1, static_cast<int>(c.checkText.size())), c.checkText);
    }
}

TEST(ScreenWriteByte, BellIsCountedAndFormFeedClears) {
    Screen screen = blueScreen();
    screen.writeText("abc\x07\x07");
    EXPECT_EQ(screen.beeps(), 2);
    screen.writeText("\x0c");
    EXPECT_EQ(rowText(screen, 1, 1, 3), "   ");
    EXPECT_EQ(screen.row(), 1);
    EXPECT_EQ(screen.col(), 1);
}

// writeByte is the rule of a decoded byte on the screen, each one its own
// one-character print item; the screen sink prints blocks. All three agree
// cell for cell, on the cursor and on the beeps.
TEST(ScreenWriteByte, BlocksAndOneCharacterItemsAgreeWithWriteByte) {
    std::mt19937 random(5);
    std::vector<uint8_t> bytes(20000);
    for (auto& b : bytes) b = static_cast<uint8_t>(random() % 4 == 0 ? random() % 0x20 : random());
    Screen single = blueScreen();
    for (uint8_t b : bytes) single.writeByte(b);
    Screen block = blueScreen();
    block.writeBytes(bytes.data(), bytes.size());
    Screen items = blueScreen();
    for (uint8_t b : bytes) items.printItem(std::string(1, static_cast<char>(b)));
    for (const Screen* other : {&block, &items}) {
        for (int row = 1; row <= Screen::kRows; ++row)
            for (int col = 1; col <= Screen::kCols; ++col)
                ASSERT_EQ(other->cell(row, col), single.cell(row, col)) << row << "," << col;
        EXPECT_EQ(other->row(), single.row());
        EXPECT_EQ(other->col(), single.col());
        EXPECT_EQ(other->beeps(), single.beeps());
    }
    EXPECT_GT(single.beeps(), 0u);
}

TEST(ScreenLineEnd, AtColumn81MovesDownOnlyOnce) {
    Screen screen = blueScreen();
    screen.writeText(std::string(80, 'x'));
    screen.lineEnd();
    EXPECT_EQ(screen.row(), 2);
    EXPECT_EQ(screen.col(), 1);
}

TEST(ScreenLineEnd, OnRow24ScrollsTheWindowAndKeepsRow25) {
    Screen screen = blueScreen();
    for (int row = 1; row <= 24; ++row) {
        screen.locate(row, 1);
        screen.writeText(std::string(1, static_cast<char>('A' + row - 1)));
    }
    screen.locate(25, 1);
    screen.putCell(25, 1, 'Z');
    screen.setColours(7, 4);  // the blanked row takes the current attribute
    screen.locate(24, 5);
    screen.lineEnd();
    EXPECT_EQ(screen.cell(1, 1).ch, 'B');
    EXPECT_EQ(screen.cell(23, 1).ch, 'X');
    EXPECT_EQ(screen.cell(24, 1), (Cell{' ', 0x47}));
    EXPECT_EQ(screen.cell(25, 1).ch, 'Z');
    EXPECT_EQ(screen.row(), 24);
    EXPECT_EQ(screen.col(), 1);
    // From row 25 as well: the window scrolls, the cursor stands on row 24.
    screen.locate(25, 3);
    screen.lineEnd();
    EXPECT_EQ(screen.cell(1, 1).ch, 'C');
    EXPECT_EQ(screen.row(), 24);
}

TEST(ScreenFitRule, ItemThatDoesNotFitStartsANewRow) {
    struct Case {
        int col;
        std::string item;
        int endRow, endCol;
    };
    for (const Case& c : std::vector<Case>{
             {71, "1234567890", 1, 81},           // exactly fits
             {72, "1234567890", 2, 11},           // one too long: line end first
             {81, "x", 2, 2},                     // column 81: no space at all
             {81, "", 1, 81},                     // an empty item never moves
             {1, std::string(100, 'y'), 2, 21}})  // from column 1 it just wraps
    {
        SCOPED_TRACE(c.col);
        Screen screen = blueScreen();
        if (c.col == 81) screen.writeText(std::string(80, '-'));
        else screen.locate(1, c.col);
        screen.printItem(c.item);
        EXPECT_EQ(screen.row(), c.endRow);
        EXPECT_EQ(screen.col(), c.endCol);
    }
}

TEST(ScreenTabAndSpaces, Table) {
    struct Case {
        const char* name;
        int col;
        bool tab;
        int n;
        int endRow, endCol;
        int blanksWritten;  // cells overwritten on row 1 from the start column
    };
    for (const Case& c : std::vector<Case>{
             {"tabTo 57 from column 58 goes to the next row", 58, true, 57, 2, 57, 0},
             {"tabTo 23 from column 23 writes nothing", 23, true, 23, 1, 23, 0},
             {"tabTo 23 from column 1", 1, true, 23, 1, 23, 22},
             {"tabTo 0 counts as column 1", 5, true, 0, 2, 1, 0},
             {"tabTo 81 is column 1", 5, true, 81, 2, 1, 0},
             {"tabTo 80 from column 81 needs a new row", 81, true, 80, 2, 80, 0},
             {"spaces 80 writes none", 10, false, 80, 1, 10, 0},
             {"spaces 85 writes 5", 10, false, 85, 1, 15, 5},
             {"spaces -3 writes none", 10, false, -3, 1, 10, 0},
             {"spaces wrap like characters", 78, false, 5, 2, 3, 3},
         }) {
        SCOPED_TRACE(c.name);
        Screen screen = blueScreen();
        screen.locate(1, 1);
        screen.writeText(std::string(80, '#'));
        if (c.col <= 80) screen.locate(1, c.col);
        if (c.tab) screen.tabTo(c.n);
        else screen.spaces(c.n);
        EXPECT_EQ(screen.row(), c.endRow);
        EXPECT_EQ(screen.col(), c.endCol);
        const int from = c.col <= 80 ? c.col : 81;
        EXPECT_EQ(rowText(screen, 1, from, from + c.blanksWritten - 1), std::string(static_cast<size_t>(c.blanksWritten), ' '));
        if (from + c.blanksWritten <= 80) {
            EXPECT_EQ(screen.cell(1, from + c.blanksWritten).ch, '#');
        }
    }
}

TEST(ScreenLocate, OutOfRangeIsIllegalFunctionCall) {
    Screen screen = blueScreen();
    screen.locate(3, 4);
    for (auto [row, col] : std::vector<std::pair<int, int>>{{0, 1}, {26, 1}, {1, 0}, {1, 81}, {-1, -1}}) {
        const auto end = endOf<FailureEnd>([&] { screen.locate(row, col); });
        ASSERT_TRUE(end) << row << "," << col;
        EXPECT_EQ(end->code, ErrorCode::IllegalFunctionCall) << row << "," << col;
        EXPECT_EQ(screen.row(), 3);
        EXPECT_EQ(screen.col(), 4);
    }
    screen.locate(25, 80);  // the last place of all is on the screen
    EXPECT_EQ(screen.row(), 25);
    EXPECT_EQ(screen.col(), 80);
}

TEST(ScreenProgramEnd, GreyOnBlackRow25OrdinaryCursorNothingElseCleared) {
    Screen screen = blueScreen();
    screen.locate(10, 10);
    screen.writeText("kept");
    screen.setCursorShape(CursorShape::HalfBlock);
    screen.programEnd();
    EXPECT_EQ(screen.attribute(), 0x07);
    for (int col = 1; col <= 80; ++col) ASSERT_EQ(screen.cell(25, col), (Cell{' ', 0x07}));
    EXPECT_EQ(screen.cell(10, 10), (Cell{'k', 0x17}));
    EXPECT_EQ(screen.cell(24, 1), (Cell{' ', 0x17}));
    EXPECT_EQ(screen.cursorShape(), CursorShape::Ordinary);
    EXPECT_TRUE(screen.cursorVisible());
    EXPECT_EQ(screen.row(), 10);
    EXPECT_EQ(screen.col(), 14);
}

// --- rows kept as they scroll off the window ---

std::string keptText(const Screen& screen, size_t i, int length) {
    std::string text;
    for (int col = 1; col <= length; ++col) text += static_cast<char>(screen.keptRow(i)[static_cast<size_t>(col - 1)].ch);
    return text;
}

// "00001", "00002", ...: the text of line n, one line end after each.
std::string numbered(size_t n) {
    std::string text = std::to_string(n);
    return std::string(5 - text.size(), '0') + text;
}

void writeNumberedLines(Screen& screen, size_t first, size_t last) {
    for (size_t n = first; n <= last; ++n) {
        screen.writeText(numbered(n));
        screen.lineEnd();
    }
}

TEST(ScreenKeptRows, NoneUnlessAskedAndNoneAfter) {
    Screen screen = blueScreen();
    writeNumberedLines(screen, 1, 40);
    EXPECT_EQ(screen.keptRows(), 0u);

    screen.keepScrolledRows(true);
    EXPECT_EQ(screen.keptRows(), 0u) << "rows scrolled before keeping began";
    writeNumberedLines(screen, 41, 50);
    ASSERT_EQ(screen.keptRows(), 10u);
    EXPECT_EQ(keptText(screen, 0, 5), "00018");  // the row 1 of the moment keeping began
    EXPECT_EQ(keptText(screen, 9, 5), "00027");

    screen.keepScrolledRows(false);
    EXPECT_EQ(screen.keptRows(), 0u);
    EXPECT_EQ(rowText(screen, 1, 1, 5), "00028") << "stopping changed the live rows";
    EXPECT_EQ(rowText(screen, 23, 1, 5), "00050");
    writeNumberedLines(screen, 51, 60);
    EXPECT_EQ(screen.keptRows(), 0u);
    EXPECT_EQ(rowText(screen, 1, 1, 5), "00038");

    // Asked again, the rows of before are gone.
    screen.keepScrolledRows(true);
    writeNumberedLines(screen, 61, 61);
    ASSERT_EQ(screen.keptRows(), 1u);
    EXPECT_EQ(keptText(screen, 0, 5), "00038");
}

// Up to the bound the oldest stays; each row more drops the oldest, and the
// order holds however often the ring has come round.
TEST(ScreenKeptRows, TenThousandAndOneMoreDropsTheOldest) {
    struct Case {
        size_t lines;      // each with a line end, from row 1
        size_t oldest;     // the line in the oldest kept row
    };
    // 23 line ends fill the window before the first scroll.
    for (const Case& c : std::vector<Case>{{23, 0},
                                           {24, 1},
                                           {Screen::kMaxKeptRows + 23, 1},
                                           {Screen::kMaxKeptRows + 24, 2},
                                           {Screen::kMaxKeptRows + 25, 3},
                                           {3 * Screen::kMaxKeptRows + 1000, 2 * Screen::kMaxKeptRows + 978}}) {
        SCOPED_TRACE(testing::Message() << c.lines << " lines");
        Screen screen = blueScreen();
        screen.keepScrolledRows(true);
        writeNumberedLines(screen, 1, c.lines);
        const size_t kept = c.lines > 23 ? std::min(c.lines - 23, Screen::kMaxKeptRows) : 0;
        ASSERT_EQ(screen.keptRows(), kept);
        for (size_t i = 0; i < kept; ++i) ASSERT_EQ(keptText(screen, i, 6), numbered(c.oldest + i) + " ") << "kept row " << i;
        // The live window goes on from the newest kept row.
        EXPECT_EQ(rowText(screen, 1, 1, 5), numbered(c.lines - 22));
        EXPECT_EQ(rowText(screen, 23, 1, 5), numbered(c.lines));
        EXPECT_EQ(rowText(screen, 24), std::string(80, ' '));
    }
}

// A clear blanks the window where it stands: those rows did not scroll and
// are not kept, while the rows kept before it stay.
TEST(ScreenKeptRows, AFormFeedKeepsNothing) {
    Screen screen = blueScreen();
    screen.keepScrolledRows(true);
    writeNumberedLines(screen, 1, 20);
    screen.writeText("\x0c");
    writeNumberedLines(screen, 21, 30);
    EXPECT_EQ(screen.keptRows(), 0u);

    writeNumberedLines(screen, 31, 50);  // line 21 at row 1, 7 rows scroll
    screen.writeText("\x0c");
    writeNumberedLines(screen, 51, 60);
    ASSERT_EQ(screen.keptRows(), 7u);
    EXPECT_EQ(keptText(screen, 0, 5), "00021");
    EXPECT_EQ(keptText(screen, 6, 5), "00027");
    EXPECT_EQ(rowText(screen, 1, 1, 5), "00051");
}

// Kept rows are the cells as they were, colours included, and keeping them
// changes nothing of the live screen: the same bytes with and without keeping
// leave the same 25 rows and cursor.
TEST(ScreenKeptRows, CellsWithTheirColoursAndTheLiveScreenUnchanged) {
    Screen kept = blueScreen();
    Screen plain = blueScreen();
    kept.keepScrolledRows(true);
    std::vector<std::vector<Cell>> scrolled;  // row 1 as each line end on row 24 found it
    for (int line = 0; line < 300; ++line) {
        for (Screen* screen : {&kept, &plain}) {
            screen->setColours(line % 32, line % 8);
            // Less than a row, so only the line ends below can scroll.
            screen->writeText(std::string(static_cast<size_t>(line % 80), static_cast<char>('!' + line % 90)));
            screen->writeText("\x1e\x1d\x1f\t");
        }
        for (int end = 0; end < (line % 7 ? 1 : 2); ++end) {
            if (plain.row() == 24) scrolled.emplace_back(&plain.cell(1, 1), &plain.cell(1, 1) + Screen::kCols);
            for (Screen* screen : {&kept, &plain}) screen->lineEnd();
        }
    }
    ASSERT_EQ(kept.keptRows(), scrolled.size());
    ASSERT_GT(scrolled.size(), 24u);
    for (size_t i = 0; i < scrolled.size(); ++i)
        ASSERT_TRUE(std::equal(scrolled[i].begin(), scrolled[i].end(), kept.keptRow(i).begin())) << "kept row " << i;
    for (int row = 1; row <= Screen::kRows; ++row)
        for (int col = 1; col <= Screen::kCols; ++col)
            ASSERT_EQ(kept.cell(row, col), plain.cell(row, col)) << row << "," << col;
    EXPECT_EQ(kept.row(), plain.row());
    EXPECT_EQ(kept.col(), plain.col());
}

}  // namespace
}  // namespace kestralin
