// The golden screen the tests compare with, and UTF-8 as they read it: a
// test that passes must mean the screen is right, so each comparison must
// be able to fail.
#include "golden_screen.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

#include "console/screen.h"
#include "standard_screens.h"
#include "utf8.h"

namespace kestralin {
namespace {

using testing_support::GoldenScreen;
using testing_support::screenIs;

// Tries the golden screen from the bottom up: first drawing, scrolling and colouring by itself,
// then the row report, then screenIs against a real model, and last the notice and UTF-8 helpers
// beside it. Both outcomes are tried for screenIs, and its failure messages are searched for the
// row or cell at fault. Tests build their own screens and share no state, so their order does not
// matter.
TEST(GoldenScreen, PutsOneGlyphACellAndReadsAsTrimmedText) {
    GoldenScreen s;
    s.put(2, 3, "a╔b").put(4, 1, "x  ");
    // cells() counts from 0 and put() from 1, so row 2, column 3 is [1][2].
    EXPECT_EQ(s.cells()[1][2], "a");
    EXPECT_EQ(s.cells()[1][3], "╔");
    EXPECT_EQ(s.cells()[1][4], "b");
    // Two blanks, three glyphs and 75 blanks make 80 cells, though the string is longer in bytes
    // because the corner takes three.
    EXPECT_EQ(s.rowText(2), "  a╔b" + std::string(75, ' '));
    // Trailing blanks and blank trailing rows left out, the blank rows between kept.
    EXPECT_EQ(s.text(), "\n  a╔b\n\nx\n");
    EXPECT_EQ(GoldenScreen().text(), "");
}

TEST(GoldenScreen, ATextPastTheLastColumnOrOffTheScreenIsATestFailure) {
    // The macro wants exactly one failure: a and b fill columns 79 and 80, and only c falls
    // outside, at 81.
    EXPECT_NONFATAL_FAILURE(GoldenScreen().put(1, 79, "abc"), "lies outside the 25x80 screen");
    EXPECT_NONFATAL_FAILURE(GoldenScreen().put(26, 1, "a"), "row 26 col 1");
    GoldenScreen s;
    EXPECT_NONFATAL_FAILURE(s.put(3, 80, "yz"), "col 81");
    EXPECT_EQ(s.rowText(3), std::string(79, ' ') + "y") << "the cells that fit are still put";
}

TEST(GoldenScreen, ABoxHasItsCornersAndSidesAndLeavesItsInside) {
    GoldenScreen s;
    // The frame stands in columns 2 and 7 of row 3 and the text in 4 and 5, so the blanks at 3 and
    // 6 show that box() writes nothing inside.
    s.put(3, 4, "in").box(2, 2, 4, 7);
    EXPECT_EQ(s.text(), "\n ╔════╗\n ║ in ║\n ╚════╝\n");
}

TEST(GoldenScreen, AScrollMovesTheWindowRowsAndTheirColoursAndKeepsRow25) {
    GoldenScreen s;
    s.put(1, 1, "first").put(2, 1, "second").put(24, 1, "bottom").put(25, 1, "last row");
    // Row 2 and row 24 get different colours, so that a colour left behind by its row would show.
    s.colour(0x17, 2, 2).colour(0x70, 24, 24);
    s.scroll();
    EXPECT_EQ(s.rowText(1).substr(0, 6), "second");
    EXPECT_EQ(s.rowText(23).substr(0, 6), "bottom");
    EXPECT_EQ(s.rowText(24), std::string(80, ' '));
    EXPECT_EQ(s.rowText(25).substr(0, 8), "last row");
    // Column 80 is asked because colour() was given rows only, which must reach the whole width.
    EXPECT_EQ(s.colourAt(1, 80), 0x17);
    EXPECT_EQ(s.colourAt(23, 1), 0x70);
    EXPECT_EQ(s.colourAt(24, 1), std::nullopt) << "a row that comes in has no colour asked of it";
    // The row put at 24 is at 23 after the first scroll, and two more lines bring it to 21.
    s.scroll(2);
    EXPECT_EQ(s.rowText(21).substr(0, 6), "bottom");
}

TEST(GoldenScreen, ColoursAreAskedOnlyOfTheCellsGiven) {
    GoldenScreen s;
    EXPECT_FALSE(s.hasColours());
    s.colour(0x17, 3, 4, 10, 12);
    EXPECT_TRUE(s.hasColours());
    EXPECT_EQ(s.colourAt(3, 10), 0x17);
    EXPECT_EQ(s.colourAt(4, 12), 0x17);
    // The cells asked here lie one column before the area and one row below it, where a bound
    // wrong by one would show.
    EXPECT_EQ(s.colourAt(3, 9), std::nullopt);
    EXPECT_EQ(s.colourAt(5, 10), std::nullopt);
    EXPECT_EQ(GoldenScreen().colour(0x07).colourAt(25, 80), 0x07) << "0 as the end: the last row and column";
}

TEST(GoldenScreen, RowDifferencesNameEachRowThatDiffersOnBothSides) {
    // Row 1 is equal and goes unreported; row 3 exists only on the actual side and so reads as
    // empty on the expected one.
    EXPECT_EQ(testing_support::rowDifferences({"a", "b"}, {"a", "c", "d"}),
              "row 2 expected |b|\nrow 2 actual   |c|\nrow 3 expected ||\nrow 3 actual   |d|\n");
    EXPECT_EQ(testing_support::rowDifferences({"a"}, {"a"}), "");
}

TEST(GoldenScreenOfTheModel, TheSameGlyphsPassAndAnyOtherGlyphFailsNamingItsRow) {
    Screen screen;
    screen.locate(3, 5);
    // The model takes code page bytes and the golden screen UTF-8, so a pass here also needs the
    // table between them to be right.
    screen.writeText("hi\xc9");  // code page 437: a double frame's top-left corner
    GoldenScreen same;
    same.put(3, 5, "hi╔");
    EXPECT_TRUE(screenIs(screen, same));

    GoldenScreen other;
    other.put(3, 5, "ho╔");
    const ::testing::AssertionResult differs = screenIs(screen, other);
    EXPECT_FALSE(differs);
    // The row in the message keeps its four leading blanks, as the text starts in column 5, but
    // has no trailing ones.
    EXPECT_NE(std::string(differs.message()).find("row 3 expected |    ho╔|"), std::string::npos)
        << differs.message();
    EXPECT_FALSE(screenIs(screen, GoldenScreen())) << "text where the golden screen has none";
    // The extra glyph stands in the very last cell, which shows that the comparison reaches the
    // end of the screen.
    EXPECT_FALSE(screenIs(screen, GoldenScreen().put(3, 5, "hi╔").put(25, 80, "x"))) << "a glyph missing";
}

TEST(GoldenScreenOfTheModel, ColoursAreComparedWhereTheGoldenScreenAsksForThem) {
    Screen screen;
    // Foreground 7 on background 1 is attribute 17 in hexadecimal, and 15 on 1 is 1F; the w is the
    // one cell written in the second.
    screen.setColours(7, 1);
    screen.clearScreen();
    screen.setColours(15, 1);
    screen.writeText("w");
    GoldenScreen golden;
    golden.put(1, 1, "w");
    EXPECT_TRUE(screenIs(screen, golden)) << "no colour asked";
    // A copy takes the colours, so golden itself still asks for none. Column 1 is asked only in
    // row 1; the rows below it there stay free.
    EXPECT_TRUE(screenIs(screen, GoldenScreen(golden).colour(0x17, 1, 25, 2, 80).colour(0x1F, 1, 1, 1, 1)));
    // Now every cell is asked for 17, and only the w differs, hence the count of 1 in the message.
    const ::testing::AssertionResult differs = screenIs(screen, GoldenScreen(golden).colour(0x17));
    EXPECT_FALSE(differs);
    EXPECT_NE(std::string(differs.message()).find("1 cells in other colours: (1,1) 1F for 17"), std::string::npos)
        << differs.message();
}

TEST(StandardScreens, ANoticeRowReadsAsTheNoticeDrawsIt) {
    using testing_support::kClosingNotice;
    GoldenScreen drawn;
    testing_support::withClosingNotice(drawn, 5);
    // The notice is 27 cells wide, so 27 blanks before it leave 26 after it in the 80 columns.
    const std::string margin(27, ' ');
    EXPECT_EQ(drawn.text(), "\n\n\n\n" + margin + "╔═════════════════════════╗\n" + margin +
                                "║ Press ENTER to continue ║\n" + margin + "╚═════════════════════════╝\n");
    GoldenScreen fromRows;
    // The same notice put together from single rows must give the same screen, so a test may use
    // either way.
    for (int line = 0; line < 3; ++line)
        fromRows.put(5 + line, kClosingNotice.left, testing_support::noticeRow(kClosingNotice, line));
    EXPECT_EQ(fromRows.text(), drawn.text());
}

TEST(Utf8, LengthsAndCodePointsBothWays) {
    struct Case {
        char32_t cp;
        const char* utf8;
    };
    // One character for each length in UTF-8, from one byte to four.
    for (const Case& c : {Case{U'a', "a"}, Case{U'é', "\xc3\xa9"}, Case{U'╔', "\xe2\x95\x94"},
                          Case{U'\U0001F600', "\xf0\x9f\x98\x80"}}) {
        std::string out;
        testing_support::appendUtf8(out, c.cp);
        EXPECT_EQ(out, c.utf8) << static_cast<uint32_t>(c.cp);
        // The length comes from the first byte alone, so it must match what appendUtf8 wrote.
        EXPECT_EQ(testing_support::utf8Length(out[0]), out.size()) << out;
        EXPECT_EQ(testing_support::codePointOf(out), c.cp) << out;
    }
    // The program's rule: a byte that starts no sequence has no length.
    EXPECT_EQ(testing_support::utf8Length('\x95'), 0u) << "a stray continuation byte";
    EXPECT_EQ(testing_support::utf8Length('\xF8'), 0u) << "no sequence starts with F8";
    // The first byte's leading bits decide, 11110 meaning four, even though no valid character
    // starts with F7.
    EXPECT_EQ(testing_support::utf8Length('\xF7'), 4u);
    // The literal is split because a hexadecimal escape takes every hex digit after it, and b is
    // one.
    EXPECT_EQ(testing_support::glyphsOf("a\x95" "b").size(), 3u) << "a stray byte is a glyph alone";
    // From here on 0 stands for anything that is not exactly one whole glyph.
    EXPECT_EQ(testing_support::codePointOf("ab"), 0u) << "two glyphs";
    EXPECT_EQ(testing_support::codePointOf("\xe2\x95"), 0u) << "cut short";
    EXPECT_EQ(testing_support::codePointOf("\xe2\x95x"), 0u) << "not a continuation";
    EXPECT_EQ(testing_support::codePointOf(""), 0u);
}

TEST(Utf8, GlyphsAndTheWholeGlyphsOfEveryCut) {
    // Glyphs of 1, 3, 2, 4 and 1 bytes, 11 in all, ending at bytes 1, 4, 6, 10 and 11.
    const std::string text = "a╔\xc3\xa9\xf0\x9f\x98\x80z";
    EXPECT_EQ(testing_support::glyphsOf(text),
              (std::vector<std::string_view>{"a", "╔", "\xc3\xa9", "\xf0\x9f\x98\x80", "z"}));
    // Each cut, and where the glyphs before it end whole.
    const size_t whole[] = {0, 1, 1, 1, 4, 4, 6, 6, 6, 6, 10, 11};
    // The cut at the full size is included, so there are 12 cuts for 11 bytes. Cut 3 falls inside
    // the corner and gives 1; cut 4 completes it and gives 4.
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        EXPECT_EQ(testing_support::wholeGlyphsLength(std::string_view(text).substr(0, cut)), whole[cut]) << cut;
    }
}

}  // namespace
}  // namespace kestralin
