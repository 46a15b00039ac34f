// The three framed notices, drawn through a scripted terminal.
#include "dialogs/notices.h"

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/scripted_terminal.h"
#include "golden_screen.h"
#include "standard_screens.h"

namespace kestralin {
namespace {

using testing_support::GoldenScreen;
using testing_support::screenIs;
using testing_support::withClosingNotice;
using testing_support::withDataDiskNotice;
using testing_support::withPrinterNotice;

TEST(DataDiskNotice, FramedBelowTheCursorsLineAndHeldUntilEnter) {
    // Every key but Enter is read and ignored; what follows Enter stays.
    ScriptedTerminal terminal(" x\x1b\rnext");
    Console console(terminal);
    console.screen().locate(18, 1);  // where the answer's line end leaves it after row 17
    dataDiskNotice(console);
    GoldenScreen expected;
    withDataDiskNotice(expected, 19);
    EXPECT_TRUE(screenIs(console.screen(), expected));
    EXPECT_EQ(console.screen().row(), 22);
    EXPECT_EQ(console.pollKey(), Key::ch('n'));
}

// On the decode-to-disk path it reaches row 23, and nothing scrolls.
TEST(DataDiskNotice, FromRow19ItEndsOnRow23WithoutScrolling) {
    ScriptedTerminal terminal("\r");
    Console console(terminal);
    console.screen().locate(1, 1);
    console.screen().writeText("top");
    console.screen().locate(20, 1);
    dataDiskNotice(console);
    GoldenScreen expected;
    withDataDiskNotice(expected.put(1, 1, "top"), 21);
    EXPECT_TRUE(screenIs(console.screen(), expected));
    EXPECT_EQ(console.screen().row(), 24);
}

TEST(PrinterNotice, RowsElevenToThirteenOfAClearedScreen) {
    ScriptedTerminal terminal("\r");
    Console console(terminal);
    console.screen().writeText("cleared away");
    printerNotice(console);
    GoldenScreen expected;
    withPrinterNotice(expected);
    EXPECT_TRUE(screenIs(console.screen(), expected));
    EXPECT_EQ(console.screen().row(), 13);
    EXPECT_EQ(console.screen().col(), 1);
}

TEST(ClosingNotice, TwoLineEndsBelowTheTextThenTheFrame) {
    ScriptedTerminal terminal("\x03\r");
    Console console(terminal);
    console.screen().writeText("abc");
    closingNotice(console);
    GoldenScreen expected;
    withClosingNotice(expected.put(1, 1, "abc"), 3);
    EXPECT_TRUE(screenIs(console.screen(), expected));
}

// Below a full screen its line ends scroll like any other output.
TEST(ClosingNotice, OnAFullScreenItsLineEndsScroll) {
    ScriptedTerminal terminal("\r");
    Console console(terminal);
    console.screen().locate(24, 1);
    console.screen().writeText("last");
    closingNotice(console);
    GoldenScreen expected;
    withClosingNotice(expected.put(19, 1, "last"), 21);
    EXPECT_TRUE(screenIs(console.screen(), expected));
    EXPECT_EQ(console.screen().row(), 24);
}

}  // namespace
}  // namespace kestralin
