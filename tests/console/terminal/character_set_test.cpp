// The code page's glyphs in a terminal's character set, and its typed bytes:
// UTF-8 as the table has them, an 8-bit set through its own characters, the
// terminal's line-drawing set and stand-ins, never a control or C1 byte.
#include "console/character_set.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "hex_bytes.h"

namespace kestralin {
namespace {

// As xterm's terminfo entry has them: no full block ('0'), no arrows.
const LineDrawingSet kXtermLines{"``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~", "\x1b(0", "\x1b(B", ""};
// As the Linux console's and screen's: shifted in and out, made ready first.
const LineDrawingSet kShiftedLines{"++,,--..00``aaffgghhiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~", "\x0e", "\x0f",
                                   "\x1b(B\x1b)0"};

using testing_support::hexBytes;

struct GlyphCase {
    uint8_t byte;
    std::string bytes;
    bool lineDrawing;
};

void expectGlyphs(const CharacterSet& set, const std::vector<GlyphCase>& cases) {
    for (const GlyphCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "code-page-437 byte " << std::hex << int(c.byte));
        EXPECT_EQ(hexBytes(set.glyph(c.byte).bytes), hexBytes(c.bytes));
        EXPECT_EQ(set.glyph(c.byte).lineDrawing, c.lineDrawing);
    }
}

// Whatever the set: every glyph one byte that an 8-bit terminal shows as a
// character, none of them a control byte or a C1 code.
void expectEveryGlyphOneShownByte(const CharacterSet& set) {
    for (int byte = 0; byte < 256; ++byte) {
        const std::string& bytes = set.glyph(static_cast<uint8_t>(byte)).bytes;
        SCOPED_TRACE(testing::Message() << "code-page-437 byte " << std::hex << byte << ": " << hexBytes(bytes));
        ASSERT_EQ(bytes.size(), 1u);
        const auto shown = static_cast<uint8_t>(bytes[0]);
        EXPECT_TRUE((shown >= 0x20 && shown < 0x7F) || shown >= 0xA0);
    }
}

TEST(CharacterSetUtf8, EveryGlyphAsTheTableHasItUnderEachNameOfUtf8) {
    for (const char* name : {"UTF-8", "utf8", "utf-8", "UTF_8"}) {
        SCOPED_TRACE(name);
        const CharacterSet set(name, kXtermLines);
        EXPECT_TRUE(set.utf8());
        EXPECT_FALSE(set.typedBytes());
        EXPECT_EQ(set.enterLineDrawing(), "");
        for (int byte = 0; byte < 256; ++byte) {
            ASSERT_EQ(set.glyph(static_cast<uint8_t>(byte)).bytes, cp437Glyph(static_cast<uint8_t>(byte))) << byte;
            ASSERT_FALSE(set.glyph(static_cast<uint8_t>(byte)).lineDrawing) << byte;
        }
    }
    EXPECT_TRUE(CharacterSet().utf8());
    EXPECT_EQ(CharacterSet().glyph(0xC9).bytes, "╔");
    EXPECT_FALSE(isUtf8Name("UTF-16"));
    EXPECT_FALSE(isUtf8Name("ISO-8859-1"));
}

TEST(CharacterSetLatin1, OwnCharactersLinesThroughTheLineDrawingSetStandInsForTheRest) {
    const CharacterSet set("ISO-8859-1", kXtermLines);
    EXPECT_FALSE(set.utf8());
    expectGlyphs(set, {
                          // ASCII, and what Latin-1 has of its own (before any line-drawing form).
                          {0x41, "A", false},
                          {0x00, " ", false},
                          {0x82, "\xe9", false},  // e acute
                          {0x8E, "\xc4", false},  // A diaeresis
                          {0xE1, "\xdf", false},  // sharp s
                          {0xFF, "\xa0", false},  // no-break space
                          {0x14, "\xb6", false},  // pilcrow
                          {0x9C, "\xa3", false},  // pound, though the line-drawing set has one
                          {0xF8, "\xb0", false},  // degree, likewise
                          {0xF1, "\xb1", false},  // plus-minus
                          {0xFA, "\xb7", false},  // middle dot
                          // The frames' double lines as single ones.
                          {0xC9, "l", true},
                          {0xBB, "k", true},
                          {0xC8, "m", true},
                          {0xBC, "j", true},
                          {0xCD, "q", true},
                          {0xBA, "x", true},
                          {0xCC, "t", true},
                          {0xB9, "u", true},
                          {0xCB, "w", true},
                          {0xCA, "v", true},
                          {0xCE, "n", true},
                          // Single and mixed lines.
                          {0xC4, "q", true},
                          {0xB3, "x", true},
                          {0xDA, "l", true},
                          {0xD9, "j", true},
                          {0xC5, "n", true},
                          {0xB5, "u", true},
                          {0xD6, "l", true},
                          {0xD1, "w", true},
                          {0xD0, "v", true},
                          // Shades, and symbols the set lacks but the line-drawing set has.
                          {0xB0, "a", true},
                          {0xB2, "a", true},
                          {0xF3, "y", true},
                          {0xF2, "z", true},
                          {0xE3, "{", true},
                          {0x04, "`", true},
                          {0xF9, "~", true},
                          // What neither has: the line-drawing set's plain stand-in, else '?'.
                          {0xDB, "#", false},  // xterm's set has no full block
                          {0xDF, "#", false},
                          {0x1A, ">", false},  // nor arrows
                          {0x7F, "?", false},
                          {0x01, "?", false},
                          {0xE0, "?", false},  // alpha
                          {0x9F, "?", false},  // florin
                          {0xEC, "?", false},  // infinity
                      });
    EXPECT_EQ(set.enterLineDrawing(), "\x1b(0");
    EXPECT_EQ(set.leaveLineDrawing(), "\x1b(B");
    expectEveryGlyphOneShownByte(set);
}

TEST(CharacterSetLatin1, TheTerminalsOwnLineDrawingForms) {
    // Shifted in and out, with arrows and a full block.
    const CharacterSet shifted("ISO-8859-1", kShiftedLines);
    expectGlyphs(shifted, {{0xDB, "0", true}, {0x1A, "+", true}, {0x1B, ",", true}, {0x18, "-", true},
                           {0x19, ".", true}, {0xC9, "l", true}});
    EXPECT_EQ(shifted.enterLineDrawing(), "\x0e");
    EXPECT_EQ(shifted.leaveLineDrawing(), "\x0f");
    EXPECT_EQ(shifted.enableLineDrawing(), "\x1b(B\x1b)0");
    expectEveryGlyphOneShownByte(shifted);

    // Characters of the terminal's own for the VT100 ones; a pair naming a
    // control byte or a C1 code, or cut short, is no form at all.
    const CharacterSet own("ISO-8859-1", {"lAqB0Ek\x9bx\x01m", "\x1b(0", "\x1b(B", ""});
    expectGlyphs(own, {{0xC9, "A", true}, {0xCD, "B", true}, {0xDB, "E", true}, {0xBB, "+", false},
                       {0xBA, "|", false}, {0xC8, "+", false}});
    expectEveryGlyphOneShownByte(own);
}

TEST(CharacterSetLatin1, WithoutALineDrawingSetLinesArePlainCharacters) {
    for (const LineDrawingSet& lines : {LineDrawingSet{}, LineDrawingSet{kXtermLines.pairs, "", "", ""}}) {
        const CharacterSet set("ISO-8859-1", lines);
        expectGlyphs(set, {{0xC9, "+", false}, {0xCD, "-", false}, {0xBA, "|", false}, {0xC4, "-", false},
                           {0xB1, "#", false}, {0xF3, "<", false}, {0x82, "\xe9", false}});
        for (int byte = 0; byte < 256; ++byte) ASSERT_FALSE(set.glyph(static_cast<uint8_t>(byte)).lineDrawing) << byte;
        // Nothing to enter or leave, so nothing is sent for it.
        EXPECT_EQ(set.enterLineDrawing(), "");
        EXPECT_EQ(set.leaveLineDrawing(), "");
        expectEveryGlyphOneShownByte(set);
    }
}

// KOI8-R holds the lines, some at bytes an 8-bit terminal takes as C1 codes:
// those come through the line-drawing set, the rest as the set's own.
TEST(CharacterSetOther, ASetsOwnLinesExceptAtC1Bytes) {
    const CharacterSet koi8("KOI8-R", kXtermLines);
    expectGlyphs(koi8, {{0xCD, "\xa0", false}, {0xBA, "\xa1", false}, {0xC4, "q", true}, {0xB3, "x", true},
                        {0xE0, "?", false}, {0x82, "?", false}});
    expectEveryGlyphOneShownByte(koi8);
    // A Windows set puts letters at 80-9F: florin is 83 there, never sent.
    const CharacterSet windows("CP1252", kXtermLines);
    expectGlyphs(windows, {{0x9F, "?", false}, {0x82, "\xe9", false}, {0xC9, "l", true}});
    expectEveryGlyphOneShownByte(windows);
}

// A set of several bytes a character, one the system does not know, plain
// ASCII: ASCII, lines and stand-ins, and no typed byte from 80 up is a character.
TEST(CharacterSetOther, SetsWithoutOneByteCharactersOfThePage) {
    for (const char* name : {"EUC-JP", "NO-SUCH-SET", "ANSI_X3.4-1968"}) {
        SCOPED_TRACE(name);
        const CharacterSet set(name, kXtermLines);
        EXPECT_FALSE(set.utf8());
        expectGlyphs(set, {{0x41, "A", false}, {0x82, "?", false}, {0xC9, "l", true}, {0xE1, "?", false}});
        expectEveryGlyphOneShownByte(set);
        ASSERT_TRUE(set.typedBytes());
        for (size_t i = 0; i < 128; ++i) EXPECT_FALSE((*set.typedBytes())[i]) << "byte " << 0x80 + i;
    }
}

TEST(CharacterSetTyped, Latin1BytesAreTheirCodePageCharacters) {
    const CharacterSet set("ISO-8859-1", kXtermLines);
    ASSERT_TRUE(set.typedBytes());
    const EightBitCharacters& typed = *set.typedBytes();
    const auto at = [&](int byte) { return typed[static_cast<size_t>(byte - 0x80)]; };
    const std::vector<std::pair<int, int>> found = {
        {0xE9, 0x82}, {0xC4, 0x8E}, {0xD6, 0x99}, {0xFC, 0x81}, {0xDF, 0xE1}, {0xA0, 0xFF},
        {0xB5, 0xE6}, {0xF7, 0xF6}, {0xB0, 0xF8}, {0xAA, 0xA6}, {0xBF, 0xA8}, {0xA3, 0x9C},
    };
    for (const auto& [byte, character] : found) EXPECT_EQ(at(byte), character) << std::hex << "byte " << byte;
    // The C1 codes, and characters the page lacks (currency sign, A tilde, thorn).
    for (int byte = 0x80; byte <= 0x9F; ++byte) EXPECT_FALSE(at(byte)) << std::hex << "byte " << byte;
    for (int byte : {0xA4, 0xC3, 0xFE}) EXPECT_FALSE(at(byte)) << std::hex << "byte " << byte;
}

}  // namespace
}  // namespace kestralin
