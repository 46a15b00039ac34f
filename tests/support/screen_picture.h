// The README's pictures of the screen, as SVG: one rectangle for each run of
// cells with the same background on a row, the code-page-437 line and block
// characters drawn as rectangles that meet at the cell's edges (as a terminal
// draws them, whatever font the viewer has), and the rest as text in a
// monospace font.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestralin::e2e {

// A cell is kCellWidth x kCellHeight pixels.
inline constexpr int kCellWidth = 9;
inline constexpr int kCellHeight = 16;

// A rectangle in a cell's own pixels (0,0 the top-left), painted in the
// cell's foreground colour at this opacity.
struct CellRect {
    int x, y, width, height;
    double opacity = 1.0;
    friend bool operator==(const CellRect&, const CellRect&) = default;
};

// How a line or block character is drawn; nothing for a character drawn as
// text. `glyph` is one character in UTF-8, as a cell reads.
std::optional<std::vector<CellRect>> drawnCell(std::string_view glyph);

struct PictureCell {
    std::string text;  // UTF-8; a blank or empty cell shows its background only
    std::string fg, bg;  // "#rrggbb"
    bool bold = false;
};

struct Picture {
    int rows = 0, cols = 0;
    std::vector<PictureCell> cells;  // row by row
    // 1-based; none when the cursor is hidden.
    std::optional<int> cursorRow, cursorCol;
    bool underlineCursor = false;
};

std::string svgPicture(const Picture& picture);

}  // namespace kestralin::e2e
