// The menu: its screen, the answers that redraw it, the refused answers and
// the way out.
#include <vterm.h>

#include "program_screens.h"
#include "terminal_harness.h"

namespace kestralin::e2e {
namespace {

// The answer as echoed from the answer's first cell, the cursor after it.
auto answerEchoed(std::string answer) {
    return [answer](Terminal& t) {
        int length = static_cast<int>(answer.size());
        return t.textAt(19, 48, answer) && t.cursorRow() == 19 && t.cursorCol() == 48 + length;
    };
}

// Row 25 in the terminal's own colours, as whatever comes after the program is.
::testing::AssertionResult lastRowInDefaultColours(const Terminal& t) {
    for (int col = 1; col <= t.cols(); ++col) {
        const Cell c = t.cell(25, col);
        if (c.fg.kind != Colour::Kind::Default || c.bg.kind != Colour::Kind::Default || c.bold || c.blink)
            return ::testing::AssertionFailure() << "row 25 col " << col << " is " << c.fg.describe() << " on "
                                                 << c.bg.describe() << "\n" << t.dump();
    }
    return ::testing::AssertionSuccess();
}

// After the program has ended by selection 3.
void expectExitScreen(Terminal& t) {
    EXPECT_TRUE(rowsBlank(t, 1, 25)) << t.dump();
    EXPECT_TRUE(cellsColoured(t, 1, 24, kGrey, kBlue));
    EXPECT_TRUE(lastRowInDefaultColours(t));
    EXPECT_EQ(t.transcript().find("\x1b[0;37;40m"), std::string::npos) << "the old grey on black stripe";
    EXPECT_TRUE(t.cursorVisible());
    EXPECT_EQ(t.cursorRow(), 1);
    EXPECT_EQ(t.cursorCol(), 1);
    // The terminal's own cursor again, as it was before the program.
    EXPECT_EQ(t.cursorShape(), t.initialCursorShape());
    EXPECT_EQ(t.cursorBlink(), t.initialCursorBlink());
    EXPECT_TRUE(t.termiosRestored());
    EXPECT_FALSE(t.altScreenEverEntered());
}

TEST(Menu, AnswersOutsideTheChoicesRedrawTheMenu) {
    Terminal t;
    ASSERT_TRUE(reachMenu(t));
    EXPECT_TRUE(cellsColoured(t, 1, 25, kGrey, kBlue));
    EXPECT_EQ(t.cursorShape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);

    // Below 1 or above 3 (before rounding) is no choice at all.
    for (std::string answer : {"0", "4", "-1", "0.9", "3.4"}) {
        SCOPED_TRACE("answer " + answer);
        t.send(answer);
        ASSERT_TRUE(t.waitFor(answerEchoed(answer), "the answer echoed"));
        t.send("\r");
        ASSERT_TRUE(t.waitFor(menuShown, "the menu again, answer empty"));
        EXPECT_TRUE(cellsColoured(t, 1, 25, kGrey, kBlue));
        EXPECT_EQ(t.cursorShape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);
    }

    {
        // The empty answer, given after a refusal so that the redraw shows:
        // the refusal's rows go with it.
        SCOPED_TRACE("the empty answer");
        t.send("x\r");
        ASSERT_TRUE(t.waitForText(21, 1, "Redo from start"));
        t.send("\r");
        ASSERT_TRUE(t.waitFor(menuShown, "the menu again, cleared"));
    }

    // 2.6 rounds to 3: the way out.
    t.send("2.6\r");
    EXPECT_EQ(t.waitExit(), 0) << t.dump();
    EXPECT_TRUE(rowsBlank(t, 1, 25)) << t.dump();
}

TEST(Menu, RefusedAnswersAreAskedForAgainBelow) {
    Terminal t;
    ASSERT_TRUE(reachMenu(t));

    // Beyond single precision: Overflow, then the usual refusal.
    t.send("1E40\r");
    GoldenScreen overflow = menuScreen();
    overflow.put(19, 48, "1E40").put(21, 1, "Overflow").put(22, 1, "Redo from start").put(23, 1, kMenuPrompt);
    ASSERT_TRUE(t.waitFor(
        [&](Terminal& s) { return screenIs(s, overflow) && s.cursorRow() == 23 && s.cursorCol() == 17; },
        "Overflow and the prompt again at row 23"))
        << screenDifference(t, overflow);
    EXPECT_TRUE(t.cursorVisible());
    EXPECT_TRUE(cellsColoured(t, 1, 25, kGrey, kBlue));

    // The empty answer there: a fresh menu.
    t.send("\r");
    ASSERT_TRUE(t.waitFor(menuShown, "the menu again, cleared"));

    // Not a number: the row under the answer stays blank.
    t.send("x\r");
    GoldenScreen redo = menuScreen();
    redo.put(19, 48, "x").put(21, 1, "Redo from start").put(22, 1, kMenuPrompt);
    ASSERT_TRUE(
        t.waitFor([&](Terminal& s) { return screenIs(s, redo) && s.cursorRow() == 22 && s.cursorCol() == 17; },
                  "Redo from start and the prompt again at row 22"))
        << screenDifference(t, redo);
    EXPECT_TRUE(t.cursorVisible());
    EXPECT_EQ(t.cursorShape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);
    EXPECT_TRUE(cellsColoured(t, 1, 25, kGrey, kBlue));

    // The prompt asked again takes the choice as the first one would.
    t.send("3\r");
    EXPECT_EQ(t.waitExit(), 0) << t.dump();
    expectExitScreen(t);
}

TEST(Menu, ExitClearsTheScreenAndGivesTheTerminalBack) {
    Terminal t;
    ASSERT_TRUE(reachMenu(t));
    t.send("3\r");
    EXPECT_EQ(t.waitExit(), 0) << t.dump();
    expectExitScreen(t);
}

}  // namespace
}  // namespace kestralin::e2e
