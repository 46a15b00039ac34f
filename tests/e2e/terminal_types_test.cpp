// Terminal types and sizes: what the program does with an unknown type, the
// Linux console, one that cannot place a cursor, a terminal too small for the
// screen, and a crash.
#include <chrono>
#include <csignal>
#include <string>
#include <vector>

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

// The notice a window too small shows, row by row from the top, nothing below it.
::testing::AssertionResult noticeShown(const Terminal& t, const std::vector<std::string>& lines) {
    for (int row = 1; row <= t.rows(); ++row) {
        std::string expected = row <= static_cast<int>(lines.size()) ? lines[static_cast<size_t>(row - 1)] : "";
        expected.resize(static_cast<size_t>(t.cols()), ' ');
        if (t.rowText(row) != expected)
            return ::testing::AssertionFailure() << "row " << row << " is not |" << expected << "|\n" << t.dump();
    }
    return ::testing::AssertionSuccess();
}

auto showsNotice(std::vector<std::string> lines) {
    return [lines](Terminal& t) { return !t.cursorVisible() && noticeShown(t, lines); };
}

// Too small a window: the notice in the window's own size and colours, while
// the program works on; keys typed meanwhile answer it, a whole encode job
// runs, and a window grown large enough shows the whole screen at once.
TEST(TerminalSize, ASmallWindowShowsTheNoticeWhileTheProgramWorksOn) {
    ScratchDirectory dir;
    const std::string text(200'000, 'k');
    dir.write("big.txt", text);
    LaunchOptions options = ofType("xterm-256color", 17, 60);
    options.workDir = dir.path();
    Terminal t(options);
    ASSERT_TRUE(t.waitFor(showsNotice({"Kestralin needs a window of 80 x 24; this one is 60 x 17"}), "the notice"));
    EXPECT_EQ(t.fg(1, 1).kind, Colour::Kind::Default);
    EXPECT_EQ(t.bg(1, 1).kind, Colour::Kind::Default);
    // The title, the menu, the dialog and the data-disk notice, unseen.
    t.send(" 1\rbig.txt\r\r7\rbig.enc\r\r\r");
    // Nothing shows the job's progress behind the notice: look at the file now and then.
    const auto deadline = std::chrono::steady_clock::now() + kDefaultTimeout;
    while (dir.read("big.enc").size() != text.size() && t.running() && std::chrono::steady_clock::now() < deadline)
        t.pumpFor(Millis(10));
    ASSERT_EQ(dir.read("big.enc").size(), text.size()) << "the job did not finish behind the notice\n" << t.dump();
    EXPECT_TRUE(noticeShown(t, {"Kestralin needs a window of 80 x 24; this one is 60 x 17"}));
    t.resize(25, 80);
    ASSERT_TRUE(t.waitFor(menuShown, "the menu once the window is large enough"));
    EXPECT_TRUE(cellsColoured(t, 1, 25, kGrey, kBlue));
    EXPECT_TRUE(bytesEqual(dir.read("big.enc"), shiftedUp(text, 7)));
    // Smaller again, and a row short: the notice again, with the size now.
    t.resize(24, 79);
    ASSERT_TRUE(t.waitFor(showsNotice({"Kestralin needs a window of 80 x 24; this one is 79 x 24"}), "the notice again"));
    t.resize(24, 80);
    static const GoldenScreen menu = menuScreen();
    ASSERT_TRUE(t.waitFor(
        [](Terminal& s) {
            for (int row = 1; row <= 24; ++row)
                if (s.rowText(row) != menu.rowText(row)) return false;
            return s.cursorVisible() && s.cursorRow() == 19 && s.cursorCol() == 48;
        },
        "rows 1-24 of the menu in 80 x 24"));
    t.send("3\r");
    EXPECT_EQ(t.waitExit(), 0);
}

// Grown while the banner still unfolds: the redraw shows what is there so far
// and the rest unfolds on the larger screen.
TEST(TerminalSize, ATerminalThatGrowsWhileTheTitleUnfoldsShowsItWhole) {
    Terminal t(ofType("xterm-256color", 20, 60));
    ASSERT_TRUE(t.waitFor(showsNotice({"Kestralin needs a window of 80 x 24; this one is 60 x 20"}), "the notice"));
    t.resize(25, 80);
    ASSERT_TRUE(t.waitFor(titleShown, "the whole title after the terminal grew"));
    EXPECT_TRUE(cellsColoured(t, 1, 25, kGrey, kBlue));
}

// However narrow and short, the notice fits: wrapped at the width, cut to the
// height, the window never scrolled by it.
TEST(TerminalSize, ANarrowWindowWrapsTheNoticeAndNeverScrolls) {
    Terminal t(ofType("xterm-256color", 3, 12));
    ASSERT_TRUE(t.waitFor(showsNotice({"Kestralin", "needs a", "window of"}), "the notice in three rows"));
    t.resize(5, 20);
    ASSERT_TRUE(t.waitFor(showsNotice({"Kestralin needs a", "window of 80 x 24;", "this one is 20 x 5"}),
                          "the notice in five rows"));
    t.resize(1, 40);
    ASSERT_TRUE(t.waitFor(showsNotice({"Kestralin needs a window of 80 x 24;"}), "the notice in one row"));
    t.resize(25, 80);
    ASSERT_TRUE(t.waitFor(titleShown, "the title"));
}

// An end in a small window: the notice stays, the terminal is given back, and
// the shell's prompt comes on the row below the notice.
TEST(TerminalSize, AnEndInASmallWindowLeavesTheNoticeAndAFreshRow) {
    Terminal t(ofType("xterm-256color", 17, 60));
    ASSERT_TRUE(t.waitFor(showsNotice({"Kestralin needs a window of 80 x 24; this one is 60 x 17"}), "the notice"));
    t.send(" 3\r");
    EXPECT_EQ(t.waitExit(), 0);
    EXPECT_TRUE(noticeShown(t, {"Kestralin needs a window of 80 x 24; this one is 60 x 17"}));
    EXPECT_TRUE(t.cursorVisible());
    EXPECT_EQ(t.cursorRow(), 2);
    EXPECT_EQ(t.cursorCol(), 1);
    EXPECT_TRUE(t.termiosRestored());
    EXPECT_TRUE(t.penFg().kind == Colour::Kind::Default && t.penBg().kind == Colour::Kind::Default);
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
