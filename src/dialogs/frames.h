// The double-line box characters of code page 437 and the borders built from them.
#pragma once

#include <string>

#include "console/screen.h"

namespace kestralin {

inline constexpr char kTopLeft = '\xC9';      // ╔
inline constexpr char kTopRight = '\xBB';     // ╗
inline constexpr char kBottomLeft = '\xC8';   // ╚
inline constexpr char kBottomRight = '\xBC';  // ╝
inline constexpr char kHorizontal = '\xCD';   // ═
inline constexpr char kVertical = '\xBA';     // ║

// A border: a corner, `width` lines, a corner.
inline std::string border(char left, int width, char right) {
    return left + std::string(static_cast<size_t>(width), kHorizontal) + right;
}

inline const std::string kSide(1, kVertical);

// `rows` side rows of a frame: tab to `left`, a line, tab to `right`, a line, line end.
inline void printSideRows(Screen& screen, int rows, int left, int right) {
    for (int row = 0; row < rows; ++row) {
        screen.tabTo(left);
        screen.printItem(kSide);
        screen.tabTo(right);
        screen.printItem(kSide);
        screen.lineEnd();
    }
}

}  // namespace kestralin
