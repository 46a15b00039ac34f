// The double-line box characters of code page 437 and the borders built from them.
#pragma once

#include <string>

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

}  // namespace kestralin
