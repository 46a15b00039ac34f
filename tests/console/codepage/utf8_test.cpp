// The one UTF-8 rule: lengths by the lead byte, well-formed code points, and
// the first character of a text; the code page's glyphs read by it whole.
#include "console/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "console/cp437.h"
#include "utf8.h"

namespace kestralin {
namespace {

TEST(Utf8Length, ByTheLeadBytesHighBits) {
    struct Case {
        uint8_t lead;
        int length;
    };
    const Case cases[] = {
        {0x00, 1}, {0x41, 1}, {0x7F, 1},                // ASCII
        {0x80, 0}, {0xA9, 0}, {0xBF, 0},                // continuation bytes lead nothing
        {0xC0, 2}, {0xC1, 2}, {0xC3, 2}, {0xDF, 2},     // C0 and C1 only ever make too long a form
        {0xE0, 3}, {0xED, 3}, {0xEF, 3},
        {0xF0, 4}, {0xF4, 4}, {0xF5, 4}, {0xF7, 4},     // F5-F7 only ever lead past Unicode
        {0xF8, 0}, {0xFC, 0}, {0xFE, 0}, {0xFF, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(utf8Length(c.lead), c.length) << std::hex << int{c.lead};
}

// The tests read screens by the same rule, without the program's headers.
TEST(Utf8Length, TheTestsCountAsTheProgramDoesForEveryByte) {
    for (int byte = 0; byte <= 0xFF; ++byte) {
        const auto length = static_cast<size_t>(utf8Length(static_cast<uint8_t>(byte)));
        EXPECT_EQ(testing_support::utf8Length(static_cast<char>(byte)), length) << std::hex << byte;
    }
}

TEST(Utf8WellFormed, TheShortestFormNoSurrogateWithinUnicode) {
    struct Case {
        char32_t codePoint;
        int length;
        bool wellFormed;
    };
    const Case cases[] = {
        {0x41, 1, true},       {0x7F, 1, true},
        {0x80, 2, true},       {0x7FF, 2, true},      {0x7F, 2, false},    {0x00, 2, false},
        {0x800, 3, true},      {0xFFFD, 3, true},     {0x7FF, 3, false},
        {0xD7FF, 3, true},     {0xD800, 3, false},    {0xDFFF, 3, false},  {0xE000, 3, true},
        {0x10000, 4, true},    {0x10FFFF, 4, true},   {0xFFFF, 4, false},  {0x110000, 4, false},
        {0x41, 0, false},      {0x41, 5, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isWellFormedUtf8(c.codePoint, c.length), c.wellFormed)
            << std::hex << static_cast<uint32_t>(c.codePoint) << " in " << c.length << " bytes";
}

TEST(Utf8CodePoint, TheFirstCharacterOrNothingWhenItIsBroken) {
    struct Case {
        std::string_view text;
        char32_t codePoint;
    };
    const Case cases[] = {
        {"A", 0x41},
        {"\xC3\xA9", 0xE9},                 // é
        {"\xE2\x82\xAC", 0x20AC},           // €
        {"\xF0\x9F\x98\x80", 0x1F600},
        {"\xC3\xA9tude", 0xE9},             // only the first character counts
        {"", 0},
        {"\xC3", 0},                        // cut short
        {"\xE2\x82", 0},
        {"\xC3\x41", 0},                    // a continuation byte missing
        {"\xA9", 0},                        // a continuation byte first
        {"\xC0\x80", 0},                    // too long a form of NUL
        {"\xE0\x80\xAF", 0},                // too long a form of '/'
        {"\xED\xA0\x80", 0},                // a surrogate
        {"\xF4\x90\x80\x80", 0},            // past Unicode
        {"\xFF", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8CodePoint(c.text), c.codePoint) << ::testing::PrintToString(std::string(c.text));
    }
}

// The glyph table and the rule agree: every glyph is one character, read whole.
TEST(Utf8CodePoint, EveryGlyphOfTheCodePageIsOneWellFormedCharacter) {
    for (unsigned byte = 0; byte <= 0xFF; ++byte) {
        const std::string_view glyph = cp437Glyph(static_cast<uint8_t>(byte));
        ASSERT_FALSE(glyph.empty()) << byte;
        EXPECT_EQ(utf8Length(static_cast<uint8_t>(glyph[0])), static_cast<int>(glyph.size())) << byte;
        EXPECT_NE(utf8CodePoint(glyph), 0u) << byte;
    }
}

}  // namespace
}  // namespace kestralin
