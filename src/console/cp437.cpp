#include "console/cp437.h"

namespace kestralin {

namespace {

// Decodes one UTF-8 glyph string to its code point (the table holds valid UTF-8).
char32_t codePointOf(std::string_view utf8) {
    const auto b = [&](size_t i) { return static_cast<char32_t>(static_cast<uint8_t>(utf8[i])); };
    if (utf8.empty()) return 0;
    if (b(0) < 0x80) return b(0);
    if (b(0) < 0xE0) return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    if (b(0) < 0xF0) return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
}

}  // namespace

std::optional<uint8_t> cp437FromCodePoint(char32_t codePoint) {
    if (codePoint >= 0x20 && codePoint < 0x7F) return static_cast<uint8_t>(codePoint);
    // 128 entries searched linearly: typed non-ASCII characters are rare.
    for (unsigned byte = 0x80; byte <= 0xFF; ++byte)
        if (codePointOf(kCp437Glyphs[byte]) == codePoint) return static_cast<uint8_t>(byte);
    return std::nullopt;
}

}  // namespace kestralin
