// The terminal's answers in every form it may give them: 7-bit or C1
// (raw, or as characters in UTF-8), and split by a slow link; what is
// changed is only what was answered, kitty's configured cursor comes back
// by its own reset, and every way out writes its restore bytes whole, row 25
// in the terminal's own colours included, whatever the entry's strings.
#include <signal.h>
#include <vterm.h>

#include <chrono>
#include <string>

#include "program_screens.h"
#include "terminal_harness.h"

namespace kestralin::e2e {
namespace {

using namespace std::chrono_literals;

constexpr const char* kLatin1Locale = "LANG=en_US.ISO-8859-1";

// The questions asked; the harness answers none of them, the test does.
::testing::AssertionResult asked(Terminal& t) {
    return t.waitFor([](Terminal& s) { return s.transcript().starts_with(kStartQueries); }, "the questions");
}

LaunchOptions answeredByTheTest() {
    LaunchOptions options;
    options.answersState = false;
    options.answersAttributes = false;
    return options;
}

// The bytes of the last restore before `end` ends: what precedes its DECTCEM.
std::string cursorBeforeTheLastShow(const std::string& transcript) {
    const size_t show = transcript.rfind("\x1b[?25h");
    return show == std::string::npos ? "" : transcript.substr(0, show);
}

struct AnswerForm {
    const char* name;
    std::string dcs, csi, st;
};

const AnswerForm kAnswerForms[] = {
    {"seven-bit", "\x1bP", "\x1b[", "\x1b\\"},
    {"raw C1", "\x90", "\x9b", "\x9c"},
    {"C1 in UTF-8", "\xc2\x90", "\xc2\x9b", "\xc2\x9c"},
};

// Answers in each form, a key typed between each: the space passes the
// title, 3 and Enter end at the menu; the answers, read as such, are what is
// given back (a steady underline; the cursor keys set, as the answer says,
// though they were not).
TEST(TerminalAnswerForms, EveryFormIsAReportAndTheKeysKeepTheirOrder) {
    for (const AnswerForm& f : kAnswerForms) {
        SCOPED_TRACE(f.name);
        Terminal t(answeredByTheTest());
        ASSERT_TRUE(asked(t));
        t.send(f.dcs + "1$r4 q" + f.st + " " + f.csi + "?1;1$y" + f.csi + "?66;0$y3" + f.csi + "?62;22c\r");
        EXPECT_EQ(t.waitExit(), 0) << t.dump();
        EXPECT_TRUE(rowsBlank(t, 1, 25)) << t.dump();
        EXPECT_EQ(t.cursorShape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);
        EXPECT_FALSE(t.cursorBlink());
        EXPECT_EQ(t.privateMode(1), 1);
    }
}

// A slow link splits the cursor style's answer by 200 ms, four times the Esc
// wait: it is still one answer, and nothing of it is typed (its blank would
// have passed the title).
TEST(TerminalAnswerForms, AnAnswerSplitBy200MsIsStillOne) {
    for (const AnswerForm& f : kAnswerForms) {
        SCOPED_TRACE(f.name);
        Terminal t(answeredByTheTest());
        ASSERT_TRUE(asked(t));
        t.send(f.dcs + "1$r");
        t.pumpFor(200ms);
        t.send("4 q" + f.st + f.csi + "?62;22c");
        ASSERT_TRUE(t.waitFor(titleShown, "the title"));
        ASSERT_TRUE(stillWaitingFor(t, "a key at the title"));
        t.send(" 3\r");
        EXPECT_EQ(t.waitExit(), 0) << t.dump();
        EXPECT_EQ(t.cursorShape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);
        EXPECT_FALSE(t.cursorBlink());
    }
}

// A terminal silent to the questions: no cursor shape and no key mode is
// ever sent, so its own stay.
TEST(TerminalAnswerForms, ASilentTerminalIsSentNoShapeAndNoKeyMode) {
    LaunchOptions options;
    options.answersState = false;
    options.cursorStyle = 6;
    Terminal t(options);
    ASSERT_TRUE(reachMenu(t));
    t.send("3\r");
    EXPECT_EQ(t.waitExit(), 0) << t.dump();
    const std::string sent = t.transcript().substr(kStartQueries.size());
    for (const char* shape : {"\x1b[0 q", "\x1b[1 q", "\x1b[2 q", "\x1b[3 q", "\x1b[4 q", "\x1b[6 q"})
        EXPECT_EQ(sent.find(shape), std::string::npos) << "a cursor shape sent";
    for (const char* mode : {"\x1b[?1h", "\x1b[?1l", "\x1b=", "\x1b>"})
        EXPECT_EQ(sent.find(mode), std::string::npos) << "a key mode sent";
    EXPECT_EQ(t.cursorShape(), VTERM_PROP_CURSORSHAPE_BAR_LEFT);
    EXPECT_FALSE(t.cursorBlink());
}

// kitty answers 1 for the shape its configuration gives: that comes back by
// its own reset, DECSCUSR 0, whether kitty is known by its entry's name or
// by its answer to XTVERSION; another terminal's 1 comes back as 1.
TEST(TerminalAnswerForms, KittysConfiguredShapeComesBackByItsOwnReset) {
    struct Case {
        const char* what;
        std::string term;
        std::string version;
        std::string restored;
    };
    const Case cases[] = {
        {"kitty by its entry", "xterm-kitty", "", "\x1b[0 q"},
        {"kitty by its version", "xterm-256color", "\x1bP>|kitty(0.31.0)\x1b\\", "\x1b[0 q"},
        {"another terminal", "xterm-256color", "\x1bP>|XTerm(390)\x1b\\", "\x1b[1 q"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LaunchOptions options = answeredByTheTest();
        options.term = c.term;
        Terminal t(options);
        ASSERT_TRUE(asked(t));
        t.send("\x1bP1$r1 q\x1b\\" + c.version + "\x1b[?62;22c");
        ASSERT_TRUE(reachMenu(t));
        t.send("3\r");
        EXPECT_EQ(t.waitExit(), 0) << t.dump();
        EXPECT_TRUE(cursorBeforeTheLastShow(t.transcript()).ends_with(c.restored)) << t.transcript().substr(t.transcript().size() - 40);
    }
}

// An entry whose rmacs is 600 bytes, under an 8-bit locale where line
// drawing goes through it: the restore bytes still fit, with the plain ASCII
// set's designation instead, and give back cursor and key modes on the
// normal way out and on the crash path alike.
TEST(RestoreBytes, ALongLineDrawingExitLeavesTheRestWhole) {
    for (const int crash : {0, SIGSEGV}) {
        SCOPED_TRACE(crash);
        LaunchOptions options;
        options.term = "kestralin-long-rmacs";
        options.environment = {std::string("TERMINFO=") + KESTRALIN_TEST_TERMINFO, kLatin1Locale};
        options.utf8Terminal = false;
        options.cursorStyle = 4;
        options.cursorKeysApplication = true;
        options.keypadApplication = false;
        Terminal t(options);
        ASSERT_TRUE(t.waitForText(22, 26, "Press SpaceBar to continue"));
        if (crash) {
            t.signal(crash);
        } else {
            t.send(" 3\r");
        }
        EXPECT_EQ(t.waitExit(), crash ? 128 + crash : 0) << t.dump();
        EXPECT_EQ(t.cursorShape(), VTERM_PROP_CURSORSHAPE_UNDERLINE) << t.dump();
        EXPECT_FALSE(t.cursorBlink());
        EXPECT_TRUE(t.cursorVisible());
        EXPECT_EQ(t.privateMode(1), 1) << "cursor keys";
        EXPECT_LT(t.transcript().rfind("\x1b>"), std::string::npos) << "keypad given back";
        EXPECT_TRUE(cursorBeforeTheLastShow(t.transcript()).ends_with("\x1b(B\x1b[0m\x1b[4 q"));
        EXPECT_TRUE(t.termiosRestored());
    }
}

// Each signal that takes the crash path: the process dies of it, and row 25
// is back in the terminal's own colours, not the program's blue.
TEST(RestoreBytes, TheCrashPathLeavesRowTwentyFiveInTheTerminalsColours) {
    for (const int signo : {SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGSYS, SIGTRAP}) {
        SCOPED_TRACE(signo);
        Terminal t;
        ASSERT_TRUE(reachMenu(t));
        ASSERT_NE(t.bg(25, 1).kind, Colour::Kind::Default) << "row 25 in the program's colours first";
        t.signal(signo);
        EXPECT_EQ(t.waitExit(), 128 + signo) << t.dump();
        for (int col = 1; col <= 80; ++col) {
            EXPECT_EQ(t.bg(25, col).kind, Colour::Kind::Default) << col << "\n" << t.dump();
            EXPECT_EQ(t.cellText(25, col), " ");
        }
        EXPECT_TRUE(t.cursorVisible());
    }
}

}  // namespace
}  // namespace kestralin::e2e
