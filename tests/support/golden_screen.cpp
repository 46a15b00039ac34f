/*
 * Builds the screen a test expects and turns screens into text for comparison. Two grids of the
 * same size hold it, one glyph string and one optional colour per cell, and callers count rows and
 * columns from 1 while the grids count from 0. Drawing outside the screen fails the running test
 * but does not stop it. The drawing calls return the screen itself, so they can be chained, and
 * later ones overwrite earlier ones.
 */
#include "golden_screen.h"

#include <algorithm>
#include <sstream>

#include "utf8.h"

namespace kestralin::testing_support {

GoldenScreen::GoldenScreen(int rows, int cols)
    : cols_(cols),
      cells_(static_cast<size_t>(rows), std::vector<std::string>(static_cast<size_t>(cols), " ")),
      colours_(static_cast<size_t>(rows), std::vector<std::optional<uint8_t>>(static_cast<size_t>(cols))) {}

// ADD_FAILURE lets the test run on, so callers must skip the write themselves when this returns
// false.
bool GoldenScreen::inside(int row, int col, std::string_view what) const {
    if (row >= 1 && row <= rows() && col >= 1 && col <= cols_) return true;
    ADD_FAILURE() << "a golden " << what << " at row " << row << " col " << col << " lies outside the "
                  << rows() << "x" << cols_ << " screen";
    return false;
}

// Text does not wrap. On 80 columns, "abc" put at column 79 fills 79 and 80, then reports one
// failure and stops.
GoldenScreen& GoldenScreen::put(int row, int col, std::string_view utf8) {
    for (const std::string_view glyph : glyphsOf(utf8)) {
        if (!inside(row, col, "text \"" + std::string(utf8) + "\"")) break;
        cells_[static_cast<size_t>(row - 1)][static_cast<size_t>(col - 1)] = std::string(glyph);
        ++col;
    }
    return *this;
}

// The corners belong to the box: from column 1 to 80 the edge has 78 lines between them. Cells
// inside keep their contents.
GoldenScreen& GoldenScreen::box(int top, int left, int bottom, int right) {
    const std::string horizontal = lines(right - left - 1);
    put(top, left, "╔" + horizontal + "╗");
    for (int row = top + 1; row < bottom; ++row) put(row, left, "║").put(row, right, "║");
    put(bottom, left, "╚" + horizontal + "╝");
    return *this;
}

GoldenScreen& GoldenScreen::scroll(int lines) {
    // Rows below the window stay where they are.
    const size_t window = std::min(static_cast<size_t>(kWindowRows), cells_.size());
    for (int i = 0; i < lines && window > 0; ++i) {
        for (size_t row = 0; row + 1 < window; ++row) {
            cells_[row] = cells_[row + 1];
            colours_[row] = colours_[row + 1];
        }
        cells_[window - 1].assign(static_cast<size_t>(cols_), " ");
        colours_[window - 1].assign(static_cast<size_t>(cols_), std::nullopt);
    }
    return *this;
}

// A last row or column of 0 means the screen's edge. Checking two opposite corners covers the
// whole rectangle.
GoldenScreen& GoldenScreen::colour(uint8_t attribute, int firstRow, int lastRow, int firstCol, int lastCol) {
    if (lastRow == 0) lastRow = rows();
    if (lastCol == 0) lastCol = cols_;
    if (!inside(firstRow, firstCol, "colour") || !inside(lastRow, lastCol, "colour")) return *this;
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int col = firstCol; col <= lastCol; ++col)
            colours_[static_cast<size_t>(row - 1)][static_cast<size_t>(col - 1)] = attribute;
    }
    return *this;
}

// Keeps trailing blanks. A row outside the screen throws from at().
std::string GoldenScreen::rowText(int row) const {
    std::string out;
    for (const std::string& glyph : cells_.at(static_cast<size_t>(row - 1))) out += glyph;
    return out;
}

std::optional<uint8_t> GoldenScreen::colourAt(int row, int col) const {
    return colours_.at(static_cast<size_t>(row - 1)).at(static_cast<size_t>(col - 1));
}

bool GoldenScreen::hasColours() const {
    return std::ranges::any_of(colours_, [](const auto& row) {
        return std::ranges::any_of(row, [](const std::optional<uint8_t>& c) { return c.has_value(); });
    });
}

// Trailing blanks and trailing blank rows are dropped, inner blank rows kept: "A" on row 1 and "C"
// on row 3 give "A\n\nC\n".
std::string GoldenScreen::text() const {
    std::string out;
    std::string pendingRows;  // blank rows, kept only if a later row has text
    for (const auto& row : cells_) {
        size_t last = row.size();
        while (last > 0 && row[last - 1] == " ") --last;
        if (last == 0) {
            pendingRows += '\n';
            continue;
        }
        out += pendingRows;
        pendingRows.clear();
        for (size_t col = 0; col < last; ++col) out += row[col];
        out += '\n';
    }
    return out;
}

std::string lines(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += "═";
    return out;
}

std::string rowDifferences(const std::vector<std::string>& expected, const std::vector<std::string>& actual) {
    std::ostringstream out;
    for (size_t i = 0; i < std::max(expected.size(), actual.size()); ++i) {
        // A row missing on one side counts as empty, so it differs only if the other side has text
        // there.
        const std::string& wanted = i < expected.size() ? expected[i] : std::string();
        const std::string& shown = i < actual.size() ? actual[i] : std::string();
        if (wanted == shown) continue;
        out << "row " << i + 1 << " expected |" << wanted << "|\n"
            << "row " << i + 1 << " actual   |" << shown << "|\n";
    }
    return out.str();
}

}  // namespace kestralin::testing_support
