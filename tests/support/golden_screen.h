// A screen written by hand for a test to compare with, the same for the
// unit tests (against the console's screen model) and the end-to-end tests
// (against the terminal the program ran on): texts placed at rows and
// columns, boxes, the scroll of the text window, and the colours a test asks
// for; every other cell blank and of any colour. A failing comparison prints
// the rows that differ and the screens as text.
//
// Rows and columns are 1-based, as on the program's screen.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestralin {

class Screen;

namespace testing_support {

class GoldenScreen {
public:
    static constexpr int kRows = 25;
    static constexpr int kCols = 80;
    // Rows 1-24; row 25 lies outside, and never scrolls.
    static constexpr int kWindowRows = 24;

    explicit GoldenScreen(int rows = kRows, int cols = kCols);

    // UTF-8 text from (row, col) rightwards, one glyph a cell; no wrapping:
    // a text that runs past the last column is a test failure.
    GoldenScreen& put(int row, int col, std::string_view utf8);
    // A double-line frame from (top, left) to (bottom, right), corners
    // included; the cells inside are left as they are.
    GoldenScreen& box(int top, int left, int bottom, int right);
    // Rows 1-24 moved up by `lines`, as the program's line end on row 24
    // moves them, blank rows with no colour asked coming in at row 24; row 25
    // stays.
    GoldenScreen& scroll(int lines = 1);
    // Every cell of rows first..last (0: the last row), columns
    // firstCol..lastCol (0: the last column), in this colour attribute:
    // background 0-7 in the high half, foreground 0-15 in the low one, the
    // blink bit at the top.
    GoldenScreen& colour(uint8_t attribute, int firstRow = 1, int lastRow = 0, int firstCol = 1, int lastCol = 0);

    int rows() const { return static_cast<int>(cells_.size()); }
    int cols() const { return cols_; }
    // One glyph a cell, row by row.
    const std::vector<std::vector<std::string>>& cells() const { return cells_; }
    // A row whole, blanks included.
    std::string rowText(int row) const;
    // The attribute asked of a cell; none where the test asks no colour.
    std::optional<uint8_t> colourAt(int row, int col) const;
    bool hasColours() const;
    // The screen as the program's plain text reads: trailing blanks and
    // blank trailing rows left out.
    std::string text() const;

private:
    bool inside(int row, int col, std::string_view what) const;

    int cols_;
    std::vector<std::vector<std::string>> cells_;
    std::vector<std::vector<std::optional<uint8_t>>> colours_;
};

// `count` horizontal lines of a double frame's border.
std::string lines(int count);

// The rows that differ, each as the expected and the actual text:
// "row N expected |...|" and "row N actual   |...|". A row missing on one
// side reads as empty there.
std::string rowDifferences(const std::vector<std::string>& expected, const std::vector<std::string>& actual);

// The console's screen model against the golden screen: every glyph, and
// the colours where the golden screen asks for them.
::testing::AssertionResult screenIs(const Screen& screen, const GoldenScreen& golden);

}  // namespace testing_support
}  // namespace kestralin
