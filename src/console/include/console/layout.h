// A screen's layout as data: texts and prompts at fixed places, and the
// double-line frames drawn with the box characters of code page 437. The
// dialogs keep their screens as constant tables of these.
#pragma once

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

// A double-line frame with its sides in columns `left` and `right`. A border
// row of 0 is "where the cursor is": the top border is then tabbed to, the
// bottom border follows the side rows. The first side row may carry a text.
struct FrameLayout {
    int top;
    int left;
    int right;
    int sideRows;
    int bottom;
    PlacedText inner{0, 0, {}};  // its row is not used: the first side row's
    bool lineEndAfter = true;    // after the bottom border
};
// Top border, side rows (tab to left, ║, the text if any, tab to right, ║,
// line end), bottom border.
void drawFrame(Console& console, const FrameLayout& frame);

}  // namespace kestralin
