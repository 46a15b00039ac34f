// UTF-8, the one rule for its byte forms: how many bytes a character takes,
// how they carry its code point, and which forms are well formed. The glyph
// table and the key decoder both read UTF-8 by it.
#pragma once

#include <cstdint>
#include <string_view>

namespace kestralin {

// Bytes a character takes by its lead byte: 1 for ASCII, 2-4 by the lead's
// high bits, 0 for a continuation byte or F8-FF, which lead nothing. A form
// whose code point is too long or out of range is read whole and then
// refused (isWellFormedUtf8), so its bytes count as one broken character.
constexpr int utf8Length(uint8_t lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC0 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF7) return 4;
    return 0;
}

constexpr bool isUtf8Continuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// The code point bits a lead byte of a `length`-byte form carries.
constexpr char32_t utf8LeadBits(uint8_t lead, int length) {
    return length == 1 ? lead : lead & (0x7Fu >> length);
}

// The code point so far with one continuation byte's bits added.
constexpr char32_t withUtf8Continuation(char32_t codePoint, uint8_t continuation) {
    return (codePoint << 6) | (continuation & 0x3Fu);
}

// A code point read from `length` bytes stands for a character: it needed
// that many (no longer form than the shortest), it is no surrogate, and it
// lies within Unicode.
constexpr bool isWellFormedUtf8(char32_t codePoint, int length) {
    constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (length < 1 || length > 4) return false;
    if (codePoint < kShortest[length]) return false;
    return codePoint < 0xD800 || (codePoint > 0xDFFF && codePoint <= 0x10FFFF);
}

// The code point of the first character of the text, or nothing (0) where
// the text is empty or does not begin with a well-formed character.
constexpr char32_t utf8CodePoint(std::string_view text) {
    if (text.empty()) return 0;
    const auto lead = static_cast<uint8_t>(text[0]);
    const int length = utf8Length(lead);
    if (length == 0 || text.size() < static_cast<size_t>(length)) return 0;
    char32_t codePoint = utf8LeadBits(lead, length);
    for (int i = 1; i < length; ++i) {
        const auto byte = static_cast<uint8_t>(text[static_cast<size_t>(i)]);
        if (!isUtf8Continuation(byte)) return 0;
        codePoint = withUtf8Continuation(codePoint, byte);
    }
    return isWellFormedUtf8(codePoint, length) ? codePoint : 0;
}

}  // namespace kestralin
