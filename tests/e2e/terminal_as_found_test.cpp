// The terminal given back as it was found: the program asks it at start for
// its cursor style and its cursor-keys and keypad modes, and every way out
// gives them back; a terminal that does not answer gets what its entry
// says. The answers are never keys, and nothing is asked of an output that
// is no terminal.
#include <signal.h>
#include <vterm.h>

#include <functional>
#include <string>

#include "program_screens.h"
#include "terminal_harness.h"

namespace kestralin::e2e {
namespace {

// The keypad's mode after the last of the program's keypad sequences.
bool keypadLeftInApplicationMode(const std::string& transcript) {
    const size_t application = transcript.rfind("\x1b=");
    const size_t numeric = transcript.rfind("\x1b>");
    return application != std::string::npos && (numeric == std::string::npos || application > numeric);
}

bool lastWordsShown(Terminal& t) {
    for (int row = 1; row <= t.rows(); ++row)
        if (t.rowText(row).starts_with("Hit any key to return to system")) return true;
    return false;
}

struct WayOut {
    const char* name;
    std::function<void(Terminal&)> leave;
    int status;
    friend void PrintTo(const WayOut& w, std::ostream* out) { *out << w.name; }
};

void afterTheLastWords(Terminal& t, std::string_view key) {
    ASSERT_TRUE(t.waitFor(lastWordsShown, "the last words"));
    ASSERT_TRUE(stillWaitingFor(t, "a key after the last words"));
    t.send(key);
}

const WayOut kWaysOut[] = {
    {"NormalEnd", [](Terminal& t) { t.send("3\r"); }, 0},
    {"Break",
     [](Terminal& t) {
         t.send("\x03");
         afterTheLastWords(t, "q");
     },
     130},
    {"FatalEnd",
     [](Terminal& t) {
         ASSERT_TRUE(answerEncodeDialog(t, {"in.txt", "nodir\\", "7", "out.enc", ""}));
         t.send("\r");  // Path not found
         afterTheLastWords(t, "x");
     },
     76},
    {"Signal", [](Terminal& t) { t.signal(SIGTERM); }, 128 + SIGTERM},
    {"Crash", [](Terminal& t) { t.signal(SIGSEGV); }, 128 + SIGSEGV},
};

// A terminal as the program finds it, and the state it is to be left in.
struct FoundTerminal {
    const char* name;
    std::function<void(LaunchOptions&)> setUp;
    int shape;  // VTERM_PROP_CURSORSHAPE_*
    bool blink;
    bool cursorKeysApplication;
    bool keypadApplication;
    friend void PrintTo(const FoundTerminal& f, std::ostream* out) { *out << f.name; }
};

const FoundTerminal kFoundTerminals[] = {
    // A steady bar, cursor keys and keypad in application mode, all answered.
    {"AnswersItsStyleAndModes",
     [](LaunchOptions& o) {
         o.cursorStyle = 6;
         o.cursorKeysApplication = true;
         o.keypadApplication = true;
     },
     VTERM_PROP_CURSORSHAPE_BAR_LEFT, false, true, true},
    // The same terminal silent to the questions: nothing of them changed,
    // so all as it was (not the entry's Se, a steady block, nor its rmkx).
    {"AnswersOnlyItsAttributes",
     [](LaunchOptions& o) {
         o.cursorStyle = 6;
         o.cursorKeysApplication = true;
         o.answersState = false;
     },
     VTERM_PROP_CURSORSHAPE_BAR_LEFT, false, true, false},
    // Silent altogether, under an entry without Se: the same (not DECSCUSR
    // 0, which this terminal shows as a blinking block).
    {"AnswersNothingAndItsEntryHasNoSe",
     [](LaunchOptions& o) {
         o.term = "screen-256color";
         o.cursorStyle = 6;
         o.answersState = false;
         o.answersAttributes = false;
     },
     VTERM_PROP_CURSORSHAPE_BAR_LEFT, false, false, false},
    // Answering both modes, the keypad's answer moving with DECKPAM: both
    // changed and given back.
    {"AnswersBothModesTheKeypadsMoving",
     [](LaunchOptions& o) {
         o.cursorStyle = 4;
         o.keypadApplication = false;
     },
     VTERM_PROP_CURSORSHAPE_UNDERLINE, false, false, false},
    // The keypad's answer never moving (reset, though DECKPAM was in before
    // and since): no answer, so the keypad is left as DECKPAM leaves it.
    {"ItsKeypadAnswerNeverMoves",
     [](LaunchOptions& o) {
         o.keypadApplication = true;
         o.keypadAnswered = false;
         o.keypadAnswerMoves = false;
     },
     VTERM_PROP_CURSORSHAPE_BLOCK, true, false, true},
};

class GivenBackAsFound : public ::testing::TestWithParam<std::tuple<FoundTerminal, WayOut>> {};

TEST_P(GivenBackAsFound, OnEveryWayOut) {
    const auto& [found, way] = GetParam();
    LaunchOptions options;
    found.setUp(options);
    Terminal t(options);
    ASSERT_TRUE(reachMenu(t));
    way.leave(t);
    EXPECT_EQ(t.waitExit(), way.status) << t.dump();
    EXPECT_TRUE(t.transcript().starts_with(kStartQueries)) << "asked once, at the start";
    EXPECT_EQ(t.cursorShape(), found.shape) << t.dump();
    EXPECT_EQ(t.cursorBlink(), found.blink) << t.dump();
    EXPECT_TRUE(t.cursorVisible());
    EXPECT_EQ(t.privateMode(1), found.cursorKeysApplication ? 1 : 2) << "cursor keys";
    EXPECT_EQ(keypadLeftInApplicationMode(t.transcript()), found.keypadApplication) << "keypad";
    EXPECT_TRUE(t.termiosRestored());
}

INSTANTIATE_TEST_SUITE_P(Terminals, GivenBackAsFound,
                         ::testing::Combine(::testing::ValuesIn(kFoundTerminals), ::testing::ValuesIn(kWaysOut)),
                         [](const auto& p) {
                             return std::string(std::get<0>(p.param).name) + "_" + std::get<1>(p.param).name;
                         });

// The terminal's answers come in among keys typed at once: the keys keep
// their order (the space leaves the title, 3 and Enter the menu) and no
// answer is taken as typing, which would have put it into the menu's answer.
TEST(TerminalAnswers, KeysTypedAmongThemKeepTheirOrder) {
    LaunchOptions options;
    options.answersState = false;  // the answers are the test's own
    options.answersAttributes = false;
    Terminal t(options);
    ASSERT_TRUE(t.waitFor([](Terminal& s) { return s.transcript().starts_with(kStartQueries); }, "the questions"));
    t.send("\x1bP1$r4 q\x1b\\ \x1b[?1;1$y3\x1b[?66;1$y\r\x1b[?62;22c");
    EXPECT_EQ(t.waitExit(), 0) << t.dump();
    EXPECT_TRUE(rowsBlank(t, 1, 25)) << t.dump();
    // Given back as the answers said: a steady underline, both modes set.
    EXPECT_EQ(t.cursorShape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);
    EXPECT_FALSE(t.cursorBlink());
    EXPECT_EQ(t.privateMode(1), 1);
    EXPECT_TRUE(keypadLeftInApplicationMode(t.transcript()));
}

// Answers come back on the input: nothing is asked unless both the input
// and the output are the terminal.
TEST(TerminalAnswers, NothingIsAskedOfOutputToAFile) {
    LaunchOptions options;
    options.stdoutToFile = true;
    Terminal t(options);
    t.send(" 3\r");
    EXPECT_EQ(t.waitExit(), 0) << t.stdoutText();
    EXPECT_EQ(t.stdoutText().find('\x1b'), std::string::npos) << t.stdoutText();
    EXPECT_EQ(t.transcript().find('\x1b'), std::string::npos) << "written to the terminal";
}

TEST(TerminalAnswers, NothingIsAskedWhenTheKeysComeFromAPipe) {
    LaunchOptions options;
    options.stdinBytes = " 3\n";
    options.cursorStyle = 6;
    Terminal t(options);
    EXPECT_EQ(t.waitExit(), 0) << t.dump();
    EXPECT_EQ(t.transcript().find("\x1bP"), std::string::npos);
    EXPECT_EQ(t.transcript().find("\x1b[c"), std::string::npos);
    // Unasked, so unchanged: the style it had.
    EXPECT_EQ(t.cursorShape(), VTERM_PROP_CURSORSHAPE_BAR_LEFT);
    EXPECT_FALSE(t.cursorBlink());
}

}  // namespace
}  // namespace kestralin::e2e
