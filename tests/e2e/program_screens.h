// The program's screens as a person sees them, for the end-to-end tests:
// whole-screen pictures to compare cell by cell, and the steps that bring the
// program to its menu.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "terminal_harness.h"

namespace kestralin::e2e {

// The colour attribute on the terminal: light grey on blue.
inline constexpr int kGrey = 7;
inline constexpr int kBlue = 4;
inline constexpr int kBlack = 0;

// An expected screen: every cell's text, blank unless put.
class ScreenImage {
public:
    explicit ScreenImage(int rows = 25, int cols = 80);
    // Writes UTF-8 text from (row, col), one code point per cell.
    ScreenImage& put(int row, int col, std::string_view utf8);
    // A double-line box from (top, left) to (bottom, right), corners included.
    ScreenImage& box(int top, int left, int bottom, int right);
    std::string rowText(int row) const;
    int rows() const { return static_cast<int>(cells_.size()); }

private:
    std::vector<std::vector<std::string>> cells_;
};

// True when every row of the terminal reads as the image.
bool screenIs(const Terminal& t, const ScreenImage& image);
// The rows that differ, expected and actual.
std::string screenDifference(const Terminal& t, const ScreenImage& image);

// The title screen once the banner has unfolded.
ScreenImage titleScreen();
// The menu with an empty answer.
ScreenImage menuScreen();

// The title screen complete, cursor hidden.
bool titleShown(Terminal& t);
// The menu, cleared, with the cursor visible at the answer's first cell.
bool menuShown(Terminal& t);

// Waits for the complete title screen, presses the space bar and waits for the menu.
::testing::AssertionResult reachMenu(Terminal& t);

}  // namespace kestralin::e2e
