// Terminal types and sizes: what the program does with an unknown type, the
// Linux console, one that cannot place a cursor, a terminal too small for the
// screen, and a crash.
#include <csignal>

#include "program_screens.h"
#include "terminal_harness.h"

namespace kestralin::e2e {
namespace {

LaunchOptions ofType(const std::string& term, int rows = 25, int cols = 80) {
    LaunchOptions options;
    options.term = term;
    options.rows = rows;
    options.cols = cols;
    return options;
}

// The whole way through with a type: the title and menu exact, grey on blue,
// the typing cursor, and the terminal given back at the end.
void expectUsable(Terminal& t) {
    ASSERT_TRUE(t.waitFor(titleShown, "the title screen"));
    EXPECT_TRUE(cellsColoured(t, 1, 25, kGrey, kBlue));
    ASSERT_TRUE(reachMenu(t));
    EXPECT_TRUE(t.cursorVisible());
    t.send("3\r");
    EXPECT_EQ(t.waitExit(), 0) << t.dump();
    EXPECT_TRUE(t.termiosRestored());
    EXPECT_TRUE(t.cursorVisible());
    EXPECT_TRUE(t.penFg().kind == Colour::Kind::Default && t.penBg().kind == Colour::Kind::Default);
}

TEST(TerminalTypes, AnUnknownTypeIsDrivenAsAnAnsiTerminal) {
    Terminal t(ofType("kestralin-no-such-terminal"));
    expectUsable(t);
    // Cursor shapes in the common form.
    EXPECT_NE(t.transcript().find("\x1b[3 q"), std::string::npos);
}

TEST(TerminalTypes, TheLinuxConsoleGetsItsOwnCursorSizes) {
    Terminal t(ofType("linux"));
    expectUsable(t);
    // Underline while an answer is typed, the console's default at the end,
    // and none of the forms the console does not know.
    EXPECT_NE(t.transcript().find("\x1b[?2c"), std::string::npos);
    EXPECT_NE(t.transcript().find("\x1b[?0c"), std::string::npos);
    EXPECT_EQ(t.transcript().find(" q"), std::string::npos);
}

TEST(TerminalTypes, ADumbTerminalEndsAtOnceWithAMessage) {
    Terminal t(ofType("dumb"));
    EXPECT_EQ(t.waitExit(), 1);
    EXPECT_EQ(t.transcript().find("\x1b"), std::string::npos) << t.transcript();
    EXPECT_NE(t.transcript().find("cannot place the cursor"), std::string::npos) << t.transcript();
    EXPECT_TRUE(t.termiosRestored());
}

TEST(TerminalSize, ASmallTerminalShowsWhatFitsAndAllOnceItGrows) {
    Terminal t(ofType("xterm-256color", 20, 60));
    // The frame's top-left part: rows 5-19 fit, columns 61-80 do not.
    ASSERT_TRUE(t.waitForText(5, 12, "╔═══"));
    ASSERT_TRUE(t.waitForText(18, 20, " Use the same seed to decode the file.  "));
    EXPECT_TRUE(t.textAt(11, 34, " KESTRALIN"));
    EXPECT_TRUE(t.textAt(19, 12, "╚"));
    EXPECT_TRUE(cellsColoured(t, 1, 20, kGrey, kBlue));
    // The last banner line unfolds on row 22, off this terminal: nothing is
    // sent for it. Resize once the terminal has all there is to see.
    t.resize(25, 80);
    ASSERT_TRUE(t.waitFor(titleShown, "the whole title after the terminal grew"));
    EXPECT_TRUE(cellsColoured(t, 1, 25, kGrey, kBlue));
    ASSERT_TRUE(reachMenu(t));
    t.send("3\r");
    EXPECT_EQ(t.waitExit(), 0);
}

// Grown while the banner still unfolds: the redraw shows what is there so far
// and the rest unfolds on the larger screen.
TEST(TerminalSize, ATerminalThatGrowsWhileTheTitleUnfoldsShowsItWhole) {
    Terminal t(ofType("xterm-256color", 20, 60));
    ASSERT_TRUE(t.waitForText(11, 34, " KESTRALIN"));
    t.resize(25, 80);
    ASSERT_TRUE(t.waitFor(titleShown, "the whole title after the terminal grew"));
    EXPECT_TRUE(cellsColoured(t, 1, 25, kGrey, kBlue));
}

TEST(TerminalSize, ACrashGivesTheTerminalBack) {
    Terminal t;
    ASSERT_TRUE(reachMenu(t));
    t.signal(SIGSEGV);
    EXPECT_EQ(t.waitExit(), 128 + SIGSEGV);
    EXPECT_TRUE(t.termiosRestored());
    EXPECT_TRUE(t.cursorVisible());
}

}  // namespace
}  // namespace kestralin::e2e
