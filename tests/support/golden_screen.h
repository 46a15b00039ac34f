// A screen written by hand for a test to compare with: texts placed at rows
// and columns, every other cell blank, turned into the same plain text as
// the program's final screen (trailing blanks and blank trailing rows left
// out), so that a failing comparison prints both screens whole.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/screen.h"

namespace kestralin::testing_support {

class GoldenScreen {
public:
    GoldenScreen() { cells_.fill(" "); }

    // UTF-8 text from (row, col) rightwards, one glyph a cell; no wrapping.
    GoldenScreen& put(int row, int col, std::string_view text) {
        size_t i = 0;
        while (i < text.size()) {
            size_t length = 1;
            const auto lead = static_cast<unsigned char>(text[i]);
            if (lead >= 0xF0) length = 4;
            else if (lead >= 0xE0) length = 3;
            else if (lead >= 0xC0) length = 2;
            EXPECT_LE(col, Screen::kCols) << "a golden text runs past column 80 on row " << row;
            if (col > Screen::kCols) break;
            cells_[static_cast<size_t>((row - 1) * Screen::kCols + col - 1)] = std::string(text.substr(i, length));
            i += length;
            ++col;
        }
        return *this;
    }

    std::string text() const {
        std::string out;
        std::string pendingRows;
        for (int row = 1; row <= Screen::kRows; ++row) {
            int last = Screen::kCols;
            while (last > 0 && cell(row, last) == " ") --last;
            if (last == 0) {
                pendingRows += '\n';
                continue;
            }
            out += pendingRows;
            pendingRows.clear();
            for (int col = 1; col <= last; ++col) out += cell(row, col);
            out += '\n';
        }
        return out;
    }

private:
    const std::string& cell(int row, int col) const {
        return cells_[static_cast<size_t>((row - 1) * Screen::kCols + col - 1)];
    }
    std::array<std::string, Screen::kRows * Screen::kCols> cells_;
};

// `count` horizontal lines of a frame's border.
inline std::string lines(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += "═";
    return out;
}

// The data-disk notice's frame with its top border on row `top`.
inline GoldenScreen& withDataDiskNotice(GoldenScreen& screen, int top) {
    return screen.put(top, 23, "╔" + lines(33) + "╗")
        .put(top + 1, 23, "║ Insert data disk - press enter  ║")
        .put(top + 2, 23, "╚" + lines(33) + "╝");
}

// The closing notice's frame with its top border on row `top`.
inline GoldenScreen& withClosingNotice(GoldenScreen& screen, int top) {
    return screen.put(top, 28, "╔" + lines(25) + "╗")
        .put(top + 1, 28, "║ Press ENTER to continue ║")
        .put(top + 2, 28, "╚" + lines(25) + "╝");
}

// The screen's text against the golden one, both printed whole on a difference.
inline ::testing::AssertionResult screenIs(const Screen& screen, const GoldenScreen& golden) {
    const std::string shown = screenAsText(screen);
    const std::string expected = golden.text();
    if (shown == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the screen shows:\n" << shown << "-- but should show:\n" << expected << "--";
}

}  // namespace kestralin::testing_support
