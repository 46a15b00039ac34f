/*
 * Reads the one glyph table both ways: from code point to byte by search, and from byte to UTF-8
 * spelling through a copy.
 */
#include "console/cp437.h"

#include "console/utf8.h"

namespace kestralin {

std::optional<uint8_t> cp437FromCodePoint(char32_t codePoint) {
    if (codePoint >= 0x20 && codePoint < 0x7F) return static_cast<uint8_t>(codePoint);
    // 128 entries searched linearly: typed non-ASCII characters are rare.
    for (unsigned byte = 0x80; byte <= 0xFF; ++byte)
        if (utf8CodePoint(kCp437Glyphs[byte]) == codePoint) return static_cast<uint8_t>(byte);
    return std::nullopt;
}

const GlyphSpelling& utf8GlyphSpelling() {
    // Built on the first call and kept, so the returned reference stays valid.
    static const GlyphSpelling spelling = [] {
        GlyphSpelling glyphs;
        for (size_t byte = 0; byte < glyphs.size(); ++byte) glyphs[byte] = kCp437Glyphs[byte];
        return glyphs;
    }();
    return spelling;
}

}  // namespace kestralin
