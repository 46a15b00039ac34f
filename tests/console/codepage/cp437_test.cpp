// Typed characters to the code page: printable ASCII as itself, 80-FF by the
// glyph table, and nothing for the control glyphs or what the page lacks.
#include "console/cp437.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "code_page_437.h"
#include "console/utf8.h"

namespace kestralin {
namespace {

// Against the code page's chart as the tests write it out.
TEST(Cp437Glyph, EveryByteIsTheGlyphOfTheChart) {
    for (unsigned byte = 0; byte <= 0xFF; ++byte) {
        EXPECT_EQ(cp437Glyph(static_cast<uint8_t>(byte)), testing_support::glyphOfByte(static_cast<uint8_t>(byte)))
            << std::hex << byte;
    }
}

TEST(Cp437FromCodePoint, EveryGlyphFrom80UpIsItsOwnByteAgain) {
    for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
        const char32_t codePoint = utf8CodePoint(cp437Glyph(static_cast<uint8_t>(byte)));
        EXPECT_EQ(cp437FromCodePoint(codePoint), std::optional<uint8_t>(static_cast<uint8_t>(byte)))
            << std::hex << byte;
    }
}

TEST(Cp437FromCodePoint, PrintableAsciiAsItselfControlGlyphsAndOthersNothing) {
    struct Case {
        char32_t codePoint;
        std::optional<uint8_t> byte;
    };
    const Case cases[] = {
        {U' ', 0x20},         {U'A', 0x41},         {U'~', 0x7E},
        {U'\u00e9', 0x82},    {U'\u2591', 0xB0},    {U'\u2550', 0xCD},  {U'\u00a0', 0xFF},
        // The glyphs of 01-1F and 7F are no typeable characters.
        {U'\u263a', {}},      {U'\u2302', {}},      {U'\u2190', {}},    {U'\u25bc', {}},
        // Control characters and what the page lacks.
        {0x00, {}},           {0x1B, {}},           {0x7F, {}},         {0x80, {}},
        {U'\u20ac', {}},      {U'\u00c0', {}},      {0x1F600, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cp437FromCodePoint(c.codePoint), c.byte) << std::hex << static_cast<uint32_t>(c.codePoint);
}

}  // namespace
}  // namespace kestralin
