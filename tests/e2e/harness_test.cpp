// The harness checked against the shell, so that a program test that passes
// means the program is right: colours, cursor modes, exit statuses and the
// check of the terminal's modes must each be able to fail.
#include <gtest/gtest-spi.h>
#include <signal.h>
#include <vterm.h>

#include <functional>
#include <string>
#include <vector>

#include "program_screens.h"
#include "terminal_harness.h"

namespace kestralin::e2e {
namespace {

LaunchOptions shell(std::string script) {
    LaunchOptions options;
    options.program = "/bin/sh";
    options.args = {"-c", std::move(script)};
    return options;
}

TEST(Harness, ReadsTextColoursAndCursorModes) {
    Terminal t(shell("printf '\\033[2J\\033[3;5H\\033[37;44mhi\\033[0m\\033[1;91mX\\033[0m\\342\\225\\224"
                     "\\033[?25l\\033[4 q\\033[10;20H'; sleep 5"));
    ASSERT_TRUE(t.waitFor([](Terminal& s) { return !s.cursorVisible() && s.cursorRow() == 10; }, "cursor hidden"));
    EXPECT_EQ(t.text(3, 5, 4), "hiX╔");
    EXPECT_EQ(t.cellText(3, 4), " ");  // erased
    EXPECT_TRUE(t.fg(3, 5).isIndex(7));
    EXPECT_TRUE(t.bg(3, 5).isIndex(4));
    EXPECT_TRUE(t.fg(3, 7).isIndex(9));
    EXPECT_TRUE(t.cell(3, 7).bold);
    EXPECT_EQ(t.fg(3, 8).kind, Colour::Kind::Default);
    EXPECT_EQ(t.bg(3, 8).kind, Colour::Kind::Default);
    EXPECT_EQ(t.cursorCol(), 20);
    EXPECT_EQ(t.cursorShape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);
    EXPECT_FALSE(t.cursorBlink());
    EXPECT_EQ(t.initialCursorShape(), VTERM_PROP_CURSORSHAPE_BLOCK);
    EXPECT_FALSE(t.altScreenEverEntered());
    EXPECT_TRUE(cellsColoured(t, 3, 3, 7, 4, 5, 6));
    EXPECT_FALSE(cellsColoured(t, 3, 3, 7, 4, 5, 7));
}

// A golden screen against the terminal: its text, and the colours it asks
// for as the terminal shows them (PC blue is the terminal's 4, PC grey its 7).
TEST(Harness, AGoldenScreenIsComparedWithTheTerminalTextAndColours) {
    Terminal t(shell("printf '\\033[2J\\033[3;5H\\033[37;44mhi\\033[0m\\033[1;91mX\\033[0m\\033[?25l'; sleep 5"));
    ASSERT_TRUE(t.waitFor([](Terminal& s) { return !s.cursorVisible(); }, "cursor hidden"));
    GoldenScreen golden;
    golden.put(3, 5, "hiX");
    EXPECT_TRUE(screenIs(t, golden)) << screenDifference(t, golden);
    EXPECT_TRUE(screenIs(t, GoldenScreen(golden).colour(0x17, 3, 3, 5, 6))) << t.dump();
    EXPECT_FALSE(screenIs(t, GoldenScreen(golden).colour(0x71, 3, 3, 5, 6))) << "blue on grey";
    const GoldenScreen brightToo = GoldenScreen(golden).colour(0x17, 3, 3, 5, 7);
    EXPECT_FALSE(screenIs(t, brightToo));
    EXPECT_NE(screenDifference(t, brightToo).find("1 cells in other colours: (3,7) fg 9 bg default bold"),
              std::string::npos)
        << screenDifference(t, brightToo);
    const GoldenScreen otherText = GoldenScreen().put(3, 5, "hX").colour(0x17, 3, 3, 5, 6);
    EXPECT_FALSE(screenIs(t, otherText));
    EXPECT_NE(screenDifference(t, otherText).find("row 3 expected |    hX"), std::string::npos)
        << screenDifference(t, otherText);
}

// A read that ends inside a glyph leaves the glyph whole on the screen.
TEST(Harness, AGlyphSplitBetweenTwoReadsIsShownWhole) {
    Terminal t(shell("stty raw -echo; printf 'a\\342\\225'; dd bs=1 count=1 >/dev/null 2>&1; printf '\\224b'; sleep 5"));
    ASSERT_TRUE(t.waitFor([](Terminal& s) { return s.transcript().ends_with("a\xe2\x95"); }, "the glyph's first bytes"));
    t.send("k");
    ASSERT_TRUE(t.waitForText(1, 3, "b"));
    EXPECT_EQ(t.text(1, 1, 3), "a╔b");
}

// An 8-bit terminal: every byte goes in as it comes, none held back as the
// start of a glyph; the line-drawing set shows as lines; C1 codes act.
TEST(Harness, AnEightBitTerminalTakesEveryByteAsItComes) {
    LaunchOptions options = shell("stty raw -echo; printf 'a\\351'; dd bs=1 count=1 >/dev/null 2>&1;"
                                  "printf '\\033(0lqk\\033(B\\2332Cz'; sleep 5");
    options.utf8Terminal = false;
    Terminal t(options);
    ASSERT_TRUE(t.waitForText(1, 2, "i"));
    t.send("k");
    ASSERT_TRUE(t.waitForText(1, 8, "z"));
    // E9 with its high bit dropped, the lines, and 9B as CSI: two columns on.
    EXPECT_EQ(t.text(1, 1, 5), "ai┌─┐");
    EXPECT_EQ(t.text(1, 6, 2), "  ");
    EXPECT_NE(t.transcript().find("a\xe9"), std::string::npos);
}

TEST(Harness, SeesTheAlternateScreenTheBellAndThePen) {
    Terminal t(shell("printf '\\033[?1049h\\a\\033[?1049l\\033[32mok'; sleep 5"));
    ASSERT_TRUE(t.waitForText(1, 1, "ok"));
    EXPECT_TRUE(t.altScreenEverEntered());
    EXPECT_FALSE(t.altScreenActive());
    EXPECT_EQ(t.bells(), 1);
    EXPECT_TRUE(t.penFg().isIndex(2));
}

TEST(Harness, AnswersTheProgramsQueries) {
    // A cursor position report comes back as input to the program.
    Terminal t(shell("stty raw -echo; printf '\\033[5;7H\\033[6n'; dd bs=1 count=6 2>/dev/null | od -An -c"));
    ASSERT_TRUE(t.waitFor([](Terminal& s) { return s.rowText(5).find("033   [   5   ;   7   R") != std::string::npos; },
                          "the report echoed"));
}

// A program that asks what the program asks at start, and shows the answers
// on row 2 with Esc as E, once the device attributes (the last) are in.
LaunchOptions askingAtStart() {
    LaunchOptions options;
    options.program = "/usr/bin/python3";
    options.args = {"-c",
                    "import os, tty\n"
                    "tty.setraw(0)\n"
                    "os.write(1, b'\\x1bP$q q\\x1b\\\\\\x1b[?1$p\\x1b[?66$p\\x1b[c')\n"
                    "got = b''\n"
                    "while not got.endswith(b'c'): got += os.read(0, 64)\n"
                    "os.write(1, b'\\r\\n' + got.replace(b'\\x1b', b'E'))\n"
                    "os.read(0, 1)\n"};
    return options;
}

TEST(Harness, AnswersTheTerminalsStateAsChosenOrNotAtAll) {
    struct Case {
        const char* what;
        std::function<void(LaunchOptions&)> choose;
        std::string answers;
    };
    const std::vector<Case> cases = {
        {"as the emulator is", [](LaunchOptions&) {}, "EP1$r1 qE\\E[?1;2$yE[?66;0$yE[?1;2c"},
        {"a chosen terminal",
         [](LaunchOptions& o) {
             o.cursorStyle = 6;
             o.cursorKeysApplication = true;
             o.keypadApplication = true;
         },
         "EP1$r6 qE\\E[?1;1$yE[?66;1$yE[?1;2c"},
        {"the keypad numeric", [](LaunchOptions& o) { o.keypadApplication = false; },
         "EP1$r1 qE\\E[?1;2$yE[?66;2$yE[?1;2c"},
        {"silent but for the attributes", [](LaunchOptions& o) { o.answersState = false; }, "E[?1;2c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LaunchOptions options = askingAtStart();
        c.choose(options);
        Terminal t(options);
        ASSERT_TRUE(t.waitForText(2, 1, c.answers));
        EXPECT_EQ(t.rowText(2, static_cast<int>(c.answers.size()) + 1), std::string(80 - c.answers.size(), ' '));
        t.send("q");
        EXPECT_EQ(t.waitExit(), 0);
    }
}

TEST(Harness, ReadsTheCursorKeysModeBack) {
    Terminal set(shell("printf '\\033[?1h'"));
    EXPECT_EQ(set.waitExit(), 0);
    EXPECT_EQ(set.privateMode(1), 1);
    Terminal reset(shell("printf '\\033[?1h\\033[?1l'"));
    EXPECT_EQ(reset.waitExit(), 0);
    EXPECT_EQ(reset.privateMode(1), 2);
}

TEST(Harness, ExitStatusesAndSignals) {
    {
        Terminal t(shell("exit 62"));
        EXPECT_EQ(t.waitExit(), 62);
    }
    {
        Terminal t(shell("sleep 5"));
        t.signal(SIGTERM);
        EXPECT_EQ(t.waitExit(), 143);
    }
}

TEST(Harness, TerminalModesLeftChangedAreSeen) {
    Terminal changed(shell("stty raw -echo"));
    EXPECT_EQ(changed.waitExit(), 0);
    EXPECT_FALSE(changed.termiosRestored());

    Terminal restored(shell("s=$(stty -g); stty raw -echo; stty \"$s\""));
    EXPECT_EQ(restored.waitExit(), 0);
    EXPECT_TRUE(restored.termiosRestored());
}

TEST(Harness, TypedKeysReachTheProgram) {
    Terminal t(shell("stty raw -echo; printf ready; dd bs=1 count=3 2>/dev/null | od -An -tx1; sleep 5"));
    ASSERT_TRUE(t.waitForText(1, 1, "ready"));
    t.send("\x1b[D");
    ASSERT_TRUE(t.waitFor([](Terminal& s) { return s.rowText(1).find("1b 5b 44") != std::string::npos; },
                          "the key's bytes"));
}

// A test that shows nothing happens watches for the change; the watch ends
// with what it sees (output, the end), and runs out when nothing comes.
TEST(Harness, WatchingForAChangeSeesItAndOnlyIt) {
    Terminal t(shell("stty raw -echo; printf ready; dd bs=1 count=1 >/dev/null 2>&1; printf done; "
                     "dd bs=1 count=1 >/dev/null 2>&1; exit 4"));
    ASSERT_TRUE(t.waitForText(1, 1, "ready"));
    const auto done = [](Terminal& s) { return s.textAt(1, 6, "done"); };
    EXPECT_FALSE(t.changesWithin(done));
    EXPECT_TRUE(t.running());

    t.send("k");
    EXPECT_TRUE(t.changesWithin(done, kDefaultTimeout)) << t.dump();
    t.send("k");
    EXPECT_TRUE(t.changesWithin([](Terminal& s) { return !s.running(); }, kDefaultTimeout)) << t.dump();
    EXPECT_EQ(t.waitExit(), 4);
}

TEST(Harness, WatchingARunWithoutATerminalSeesItsEnd) {
    LaunchOptions options = shell("read line; exit 5");
    options.withTerminal = false;
    options.stdinBytes = "go\n";
    Terminal t(options);
    EXPECT_TRUE(t.changesWithin([](Terminal& s) { return !s.running(); }, kDefaultTimeout));
    EXPECT_EQ(t.exitStatus(), 5);
}

// A key sent before the program has settled a lone Esc goes on it (Alt with
// the key, or a sequence): another key than the test meant.
TEST(Harness, AKeyStraightAfterALoneEscIsRefused) {
    // Shows each byte in hex as it reads it, one read a byte.
    LaunchOptions options;
    options.program = "/usr/bin/python3";
    options.args = {"-c",
                    "import os, tty\n"
                    "tty.setraw(0)\n"
                    "os.write(1, b'ready ')\n"
                    "while True:\n"
                    "    os.write(1, os.read(0, 1).hex().encode() + b' ')\n"};
    Terminal t(options);
    ASSERT_TRUE(t.waitForText(1, 1, "ready"));
    std::string shown = "ready ";
    const auto showsAll = [&](Terminal& s) { return s.rowText(1).starts_with(shown); };
    for (const auto& [next, hex] : {std::pair{"[A", "5b 41 "}, {"OP", "4f 50 "}, {"x", "78 "}}) {
        SCOPED_TRACE(next);
        t.sendEsc();
        EXPECT_EQ(t.unreadInput(), 0) << "the Esc is not yet read";
        EXPECT_NONFATAL_FAILURE(t.send(next), "straight after a lone Esc");
        shown += std::string("1b ") + hex;
        ASSERT_TRUE(t.waitFor(showsAll, "every byte read"));
    }
    // Settled by a watch past the Esc wait, or by what the Esc was seen to do.
    t.sendEsc();
    EXPECT_FALSE(t.changesWithin([](Terminal&) { return false; }));
    t.send("[B");
    shown += "1b 5b 42 ";
    ASSERT_TRUE(t.waitFor(showsAll, "every byte read"));
    t.sendEsc();
    shown += "1b ";
    ASSERT_TRUE(t.waitFor(showsAll, "the Esc read"));
    t.send("y");
    shown += "79 ";
    ASSERT_TRUE(t.waitFor(showsAll, "every byte read"));
}

TEST(Harness, PlainChildWithRedirectedInputAndOutput) {
    LaunchOptions options = shell("tr a-z A-Z; test -t 0 || echo notty; exit 3");
    options.withTerminal = false;
    options.stdinBytes = "abc\n";
    Terminal t(options);
    EXPECT_EQ(t.waitExit(), 3);
    EXPECT_EQ(t.stdoutText(), "ABC\nnotty\n");
}

// More input than a pipe holds, for a program that never reads it: the
// harness drops it when the program ends, and the test goes on.
TEST(Harness, PipedInputThatIsNeverReadIsDropped) {
    LaunchOptions options = shell("exit 3");
    options.withTerminal = false;
    options.stdinBytes = std::string(1 << 20, 'x');
    Terminal t(options);
    EXPECT_EQ(t.waitExit(), 3);
}

TEST(Harness, EnvironmentAndWorkingDirectory) {
    LaunchOptions options = shell("echo \"$TERM|$LANG|$(pwd)|${KESTRALIN_TEST_TERM:-unset}\"");
    options.withTerminal = false;
    Terminal t(options);
    EXPECT_EQ(t.waitExit(), 0);
    EXPECT_EQ(t.stdoutText(), testTerm() + "|C.UTF-8|" + t.workDir().string() + "|unset\n");
}

TEST(Harness, WritesTheScreenAsAPicture) {
    Terminal t(shell("printf '\\033[37;44m\\033[2J<&>'; sleep 5"));
    ASSERT_TRUE(t.waitForText(1, 1, "<&>"));
    auto path = t.workDir() / "screen.svg";
    t.writeSvg(path);
    const std::string svg = fileBytes(path);
    EXPECT_EQ(svg.rfind("<svg ", 0), 0u);
    EXPECT_NE(svg.find(">&lt;</text>"), std::string::npos);
    EXPECT_NE(svg.find(">&amp;</text>"), std::string::npos);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
}

}  // namespace
}  // namespace kestralin::e2e
