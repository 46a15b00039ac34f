// The golden screen against the console's screen model.
#include <cstdio>
#include <sstream>

#include "console/screen.h"
#include "code_page_437.h"
#include "golden_screen.h"
#include "hex_bytes.h"

namespace kestralin::testing_support {

namespace {

// Compares the model with the golden screen in two ways: the glyphs as whole texts, the colours
// cell by cell. screenIs has shownBy redraw the model as a golden screen, so that both sides go
// through the same text() and lose the same trailing blanks. Only a failure needs linesOf, which
// cuts the two texts into rows again for rowDifferences.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    // The line break that ends a text adds no empty row: "a\n\nb\n" gives three lines, and an
    // empty text none.
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The model's cells as the screen shows them, each byte read through the
// tests' own code page table.
GoldenScreen shownBy(const Screen& screen) {
    GoldenScreen shown;
    for (int row = 1; row <= Screen::kRows; ++row) {
        for (int col = 1; col <= Screen::kCols; ++col) shown.put(row, col, glyphOfByte(screen.cell(row, col).ch));
    }
    return shown;
}

}  // namespace

::testing::AssertionResult screenIs(const Screen& screen, const GoldenScreen& golden) {
    // Checked first, since the loops below ask the golden screen for a colour at each of the
    // model's positions.
    if (golden.rows() != Screen::kRows || golden.cols() != Screen::kCols) {
        return ::testing::AssertionFailure() << "a golden screen of " << golden.rows() << "x" << golden.cols()
                                             << " for the " << Screen::kRows << "x" << Screen::kCols << " screen";
    }
    const std::string shown = shownBy(screen).text();
    const std::string expected = golden.text();
    std::ostringstream colours;
    int wrongColours = 0;
    for (int row = 1; row <= Screen::kRows; ++row) {
        for (int col = 1; col <= Screen::kCols; ++col) {
            const std::optional<uint8_t> wanted = golden.colourAt(row, col);
            const uint8_t attr = screen.cell(row, col).attr;
            if (!wanted || attr == *wanted) continue;
            // Counting goes on past the fifth cell, so that the total in the message is right
            // though only five are listed.
            if (++wrongColours <= 5) {
                colours << " (" << row << "," << col << ") " << hexByte(attr) << " for " << hexByte(*wanted);
            }
        }
    }
    if (shown == expected && wrongColours == 0) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure();
    failure << rowDifferences(linesOf(expected), linesOf(shown));
    if (wrongColours > 0) {
        failure << wrongColours << " cells in other colours:" << colours.str() << (wrongColours > 5 ? " ..." : "")
                << "\n";
    }
    return failure << "the screen shows:\n" << shown << "-- but should show:\n" << expected << "--";
}

}  // namespace kestralin::testing_support
