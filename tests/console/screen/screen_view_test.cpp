/*
 * Checks the view that shows rows scrolled off a Screen above its live ones. steppedBack() works
 * out how many rows back a key step leads, and a ScreenView built with that number picks for each
 * of rows 1 to 24 either a kept row or a live one. Row 25 is not part of the scrolling and comes
 * from the live screen however far back the view is.
 */
#include "console/screen_view.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace kestralin {
namespace {

std::string viewRow(const ScreenView& view, int row, int length = 6) {
    std::string text;
    for (int col = 1; col <= length; ++col) text += static_cast<char>(view.cell(row, col).ch);
    return text;
}

// Lines "row 01" ... with a line end after each, from row 1 of a cleared
// screen that keeps what scrolls: `lines` - 23 rows are kept.
Screen screenOfLines(int lines) {
    Screen screen;
    screen.setColours(7, 1);
    screen.clearScreen();
    screen.keepScrolledRows(true);
    for (int n = 1; n <= lines; ++n) {
        screen.writeText((n < 10 ? "row 0" : "row ") + std::to_string(n));
        screen.lineEnd();
    }
    return screen;
}

// The result is back plus step, held between 0 and kept: 24 + 24 with 42 kept gives 42, and 0 - 1
// gives 0, not a wrapped unsigned number.
TEST(ScreenViewKeys, StepsAreHeldBetweenTheLiveRowsAndTheOldestKept) {
    struct Case {
        size_t back;
        long step;
        size_t kept;
        size_t expected;
    };
    // Signed, so that it can be negated for the steps towards the live rows.
    const long all = static_cast<long>(Screen::kMaxKeptRows);
    const std::vector<Case> cases{
        {0, 24, 42, 24},  {24, 24, 42, 42}, {42, 24, 42, 42}, {41, 1, 42, 42},  {42, 1, 42, 42},
        {42, -24, 42, 18}, {18, -24, 42, 0}, {1, -1, 42, 0},  {0, -1, 42, 0},   {0, -24, 42, 0},
        {0, all, 42, 42},  {42, -all, 42, 0}, {0, all, Screen::kMaxKeptRows, Screen::kMaxKeptRows},
        {0, 24, 0, 0},     {0, 1, 0, 0},     {0, -all, 0, 0},
        // A view from before fewer rows were kept starts from the oldest.
        {50, -1, 42, 41},
    };
    for (const Case& c : cases)
        EXPECT_EQ(steppedBack(c.back, c.step, c.kept), c.expected)
            << c.back << " back, step " << c.step << ", " << c.kept << " kept";
}

// 42 rows kept, the live window from "row 43" down to "row 65" and a blank row 24.
TEST(ScreenViewCells, KeptRowsAboveTheLiveOnesRow25StaysTheCursorHides) {
    Screen screen = screenOfLines(65);
    screen.putCell(25, 1, 'Z');
    // Switched on so that a hidden cursor further down can only come from the view.
    screen.setCursorVisible(true);
    ASSERT_EQ(screen.keptRows(), 42u);

    const ScreenView live(screen);
    EXPECT_EQ(live.back(), 0u);
    for (int row = 1; row <= Screen::kRows; ++row)
        for (int col = 1; col <= Screen::kCols; ++col) ASSERT_EQ(live.cell(row, col), screen.cell(row, col));
    EXPECT_TRUE(live.cursorVisible());

    struct Case {
        size_t back;
        size_t shownBack;
        std::vector<std::pair<int, std::string>> rows;
    };
    const std::vector<Case> cases{
        {1, 1, {{1, "row 42"}, {2, "row 43"}, {24, "row 65"}}},
        {24, 24, {{1, "row 19"}, {24, "row 42"}}},
        {42, 42, {{1, "row 01"}, {10, "row 10"}, {24, "row 24"}}},
        {500, 42, {{1, "row 01"}, {24, "row 24"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.back << " rows back");
        const ScreenView view(screen, c.back);
        EXPECT_EQ(view.back(), c.shownBack);
        for (const auto& [row, text] : c.rows) EXPECT_EQ(viewRow(view, row), text) << "row " << row;
        EXPECT_EQ(view.cell(25, 1).ch, 'Z');
        // A blank cell right of the text still has grey on blue, 0x17, whether its row is kept or
        // live.
        EXPECT_EQ(view.cell(5, 70), (Cell{' ', 0x17}));
        EXPECT_FALSE(view.cursorVisible());
    }
}

}  // namespace
}  // namespace kestralin
