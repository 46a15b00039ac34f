// A screen's layout as data: texts and prompts at fixed places, and the
// double-line frames drawn with the box characters of code page 437. The
// dialogs keep their screens as constant tables of these.
#pragma once

#include <optional>
#include <string_view>

#include "console/console.h"

namespace kestralin {

// The box characters (code page 437) of every frame.
namespace box {
inline constexpr char kTopLeft = '\xC9';      // ╔
inline constexpr char kTopRight = '\xBB';     // ╗
inline constexpr char kBottomLeft = '\xC8';   // ╚
inline constexpr char kBottomRight = '\xBC';  // ╝
inline constexpr char kHorizontal = '\xCD';   // ═
inline constexpr char kVertical = '\xBA';     // ║
}  // namespace box

// A text printed as one item at its row and column, then a line end.
struct PlacedText {
    int row;
    int col;
    std::string_view text;
};
void printLine(Console& console, const PlacedText& placed);

// The row of a frame's border: a row of the screen, or kAtCursor. A top
// border at the cursor is tabbed to on the cursor's row; a bottom border at
// the cursor follows the side rows.
using BorderRow = std::optional<int>;
inline constexpr BorderRow kAtCursor = std::nullopt;

// A text inside a frame, on its first side row, from its column.
struct FrameCaption {
    int col = 0;
    std::string_view text;
};

// A double-line frame with its sides in columns `left` and `right`, written
// with every field named:
//   FrameLayout{.top = 11, .left = 23, .right = 57, .sideRows = 1, .bottom = 13}
struct FrameLayout {
    BorderRow top;
    int left;
    int right;
    int sideRows;
    BorderRow bottom;
    FrameCaption caption{};    // none when its text is empty
    bool lineEndAfter = true;  // after the bottom border
};
// Top border, side rows (tab to left, ║, the caption if any, tab to right, ║,
// line end), bottom border.
void drawFrame(Console& console, const FrameLayout& frame);

}  // namespace kestralin
