// UTF-8 as the tests read and write screens: one glyph a cell, each glyph
// one code point. The one place the tests keep the encoding's length rule.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestralin::testing_support {

// How many bytes the sequence that starts with `lead` takes: 1 for ASCII, 0
// for a byte that starts none (a continuation byte, F8-FF), as the program
// counts them.
inline size_t utf8Length(char lead) {
    const auto byte = static_cast<unsigned char>(lead);
    if (byte < 0x80) return 1;
    if (byte >= 0xC0 && byte <= 0xDF) return 2;
    if (byte >= 0xE0 && byte <= 0xEF) return 3;
    if (byte >= 0xF0 && byte <= 0xF7) return 4;
    return 0;
}

// True for the second and later bytes of a sequence.
inline bool isContinuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// A code point as UTF-8 on the end of `out`.
inline void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The code point of a text that is exactly one whole glyph; 0 for anything
// else (empty, cut short, or more than one).
inline char32_t codePointOf(std::string_view glyph) {
    if (glyph.empty() || glyph.size() != utf8Length(glyph[0])) return 0;
    const auto byte = [&](size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(glyph[i])); };
    if (glyph.size() == 1) return byte(0) < 0x80 ? byte(0) : 0;
    static constexpr char32_t kLeadBits[] = {0, 0, 0x1F, 0x0F, 0x07};
    char32_t cp = byte(0) & kLeadBits[glyph.size()];
    for (size_t i = 1; i < glyph.size(); ++i) {
        if (!isContinuation(glyph[i])) return 0;
        cp = (cp << 6) | (byte(i) & 0x3F);
    }
    return cp;
}

// The text cut into glyphs, one a cell; a sequence cut short at the end is
// a glyph of what there is of it, and a byte that starts none a glyph alone.
inline std::vector<std::string_view> glyphsOf(std::string_view text) {
    std::vector<std::string_view> glyphs;
    for (size_t i = 0; i < text.size();) {
        const size_t length = std::max<size_t>(utf8Length(text[i]), 1);
        glyphs.push_back(text.substr(i, length));
        i += length;
    }
    return glyphs;
}

// How much of `bytes` ends on a whole glyph: all of it, or up to the start
// of a last glyph whose other bytes are still to come.
inline size_t wholeGlyphsLength(std::string_view bytes) {
    // Back over the continuation bytes at the end (three at most) to the byte
    // that starts the last glyph.
    size_t start = bytes.size();
    while (start > 0 && bytes.size() - start < 3 && isContinuation(bytes[start - 1])) --start;
    if (start > 0 && bytes.size() - (start - 1) < utf8Length(bytes[start - 1])) return start - 1;
    return bytes.size();
}

}  // namespace kestralin::testing_support
