// Keys as a terminal sends them: Alt with a key, the keypad put in transmit
// mode for the program's run and given back, and a terminal whose own
// description lists key strings no common terminal sends.
#include <csignal>
#include <functional>

#include "program_screens.h"
#include "terminal_harness.h"

namespace kestralin::e2e {
namespace {

constexpr int kAnswerRow = 19;
constexpr int kAnswerCol = 48;

bool answerShows(Terminal& t, std::string_view echo) {
    std::string expected = std::string(kMenuPrompt) + std::string(echo);
    expected.resize(80 - 32 + 1, ' ');
    return t.rowText(kAnswerRow, 32) == expected && t.cursorRow() == kAnswerRow &&
           t.cursorCol() == kAnswerCol + static_cast<int>(echo.size());
}

::testing::AssertionResult waitForAnswer(Terminal& t, std::string_view echo) {
    return t.waitFor([&](Terminal& s) { return answerShows(s, echo); }, "the answer \"" + std::string(echo) + "\"");
}

TEST(AltKeys, AltWithAKeyBeepsAndLeavesTheAnswer) {
    Terminal t;
    ASSERT_TRUE(reachMenu(t));
    t.send("45");
    ASSERT_TRUE(waitForAnswer(t, "45"));

    // Each in one burst, as a terminal sends Alt with the key: Alt-x, Alt-Up,
    // Alt-0, Alt-Enter.
    for (const std::string_view keys : {"\x1bx", "\x1b\x1b[A", "\x1b" "0", "\x1b\r"}) {
        SCOPED_TRACE(std::string(keys.substr(1)));
        const int bells = t.bells();
        t.send(keys);
        ASSERT_TRUE(t.waitFor([&](Terminal& s) { return s.bells() > bells; }, "a beep"));
        EXPECT_TRUE(answerShows(t, "45")) << t.dump();
    }

    // Esc and a key typed apart are the Esc key, then the key.
    t.sendEsc();
    ASSERT_TRUE(waitForAnswer(t, ""));
    t.send("7");
    ASSERT_TRUE(waitForAnswer(t, "7"));
    t.send("\r");
    ASSERT_TRUE(t.waitFor(menuShown, "the menu again"));
    t.send("3\r");
    EXPECT_EQ(t.waitExit(), 0) << t.dump();
}

// rxvt's Shift-F3 to Shift-F10 and sequences no table knows are keys without
// a use: each beeps at the answer line. F1 to F12 alone are ignored quietly.
TEST(KeysWithoutAUse, RxvtShiftedFunctionKeysAndUnknownSequencesBeep) {
    Terminal t;
    ASSERT_TRUE(reachMenu(t));
    t.send("45");
    ASSERT_TRUE(waitForAnswer(t, "45"));
    for (const std::string_view keys : {"\x1b[25~", "\x1b[34~", "\x1b[28^", "\x1b[99~", "\x1bOz", "\x1b[1;2;3A"}) {
        SCOPED_TRACE(std::string(keys.substr(1)));
        const int bells = t.bells();
        t.send(keys);
        ASSERT_TRUE(t.waitFor([&](Terminal& s) { return s.bells() > bells; }, "a beep"));
        EXPECT_TRUE(answerShows(t, "45")) << t.dump();
    }
    // Each plain function key, then a digit: once the digit shows, the key
    // before it has been taken, without a beep.
    const int bells = t.bells();
    std::string echo = "45";
    for (const std::string_view key : {"\x1bOP", "\x1b[11~", "\x1b[21~", "\x1b[23~", "\x1b[24~", "\x1b[[E"}) {
        SCOPED_TRACE(std::string(key.substr(1)));
        t.send(std::string(key) + "1");
        echo += "1";
        ASSERT_TRUE(waitForAnswer(t, echo));
        EXPECT_EQ(t.bells(), bells);
    }
    t.send("\r");
    ASSERT_TRUE(t.waitFor(menuShown, "the menu again"));
    t.send("3\r");
    EXPECT_EQ(t.waitExit(), 0) << t.dump();
}

// The keypad strings of the st-256color entry.
constexpr std::string_view kStKeypadOn = "\x1b[?1h\x1b=";
constexpr std::string_view kStKeypadOff = "\x1b[?1l\x1b>";

// The keypad put in transmit mode once the terminal has answered its mode,
// which comes before any key typed after the title is read: after the
// questions, and by the time the menu shows (`atMenu`, what the terminal had
// then). Right after the questions where the answers come within the Esc
// wait; after the title's frame where they come later (a slow link, a loaded
// machine).
::testing::AssertionResult keypadOnByTheMenu(std::string_view atMenu, std::string_view keypadOn) {
    if (!atMenu.starts_with(kStartQueries)) return ::testing::AssertionFailure() << "the questions do not come first";
    if (atMenu.find(keypadOn, kStartQueries.size()) == std::string_view::npos)
        return ::testing::AssertionFailure() << "the keypad not in transmit mode by the time the menu shows";
    return ::testing::AssertionSuccess();
}

struct WayOut {
    const char* name;
    std::function<void(Terminal&)> leave;
    int status;
};

TEST(KeypadMode, TransmitModeFromTheFirstBytesAndGivenBackOnEveryWayOut) {
    const std::vector<WayOut> waysOut = {
        {"the normal end", [](Terminal& t) { t.send("3\r"); }, 0},
        {"a break",
         [](Terminal& t) {
             t.send("\x03");
             ASSERT_TRUE(t.waitForText(20, 1, "Hit any key to return to system"));
             ASSERT_TRUE(stillWaitingFor(t, "a key after the message"));
             t.send("q");
         },
         130},
        {"a terminating signal", [](Terminal& t) { t.signal(SIGTERM); }, 128 + SIGTERM},
        {"a crash", [](Terminal& t) { t.signal(SIGSEGV); }, 128 + SIGSEGV},
    };
    for (const WayOut& way : waysOut) {
        SCOPED_TRACE(way.name);
        LaunchOptions options;
        options.term = "st-256color";
        options.keypadApplication = false;  // both modes answered: both may be changed
        Terminal t(options);
        ASSERT_TRUE(reachMenu(t));
        const size_t menuShownAt = t.transcript().size();
        way.leave(t);
        EXPECT_EQ(t.waitExit(), way.status) << t.dump();
        const std::string& sent = t.transcript();
        // As soon as the terminal has answered the modes as they were.
        EXPECT_TRUE(keypadOnByTheMenu(std::string_view(sent).substr(0, menuShownAt), kStKeypadOn)) << sent.substr(0, 40);
        const size_t off = sent.rfind(kStKeypadOff);
        ASSERT_NE(off, std::string::npos);
        EXPECT_GT(off, sent.rfind(kStKeypadOn)) << "the keypad left in transmit mode";
        if (way.status == 0) {
            EXPECT_TRUE(sent.ends_with(kStKeypadOff));
        }
        EXPECT_TRUE(t.termiosRestored());
    }
}

// The compiled test entry: Home is Esc ! h and Del is Esc [ P there.
TEST(TerminalKeyStrings, TheTerminalsOwnKeysEditTheAnswer) {
    LaunchOptions options;
    options.term = "kestralin-keys";
    options.environment = {std::string("TERMINFO=") + KESTRALIN_TEST_TERMINFO};
    options.keypadApplication = false;  // both modes answered: both may be changed
    Terminal t(options);
    ASSERT_TRUE(reachMenu(t));
    // The keypad's transmit mode, without the padding the entry gives its smkx.
    EXPECT_TRUE(keypadOnByTheMenu(t.transcript(), "\x1b[?1h\x1b=")) << t.transcript().substr(0, 40);

    t.send("45");
    ASSERT_TRUE(waitForAnswer(t, "45"));
    t.send("\x1b!h");
    ASSERT_TRUE(t.waitFor([](Terminal& s) { return s.cursorCol() == kAnswerCol; }, "the cursor at the answer's start"));
    EXPECT_TRUE(t.textAt(kAnswerRow, kAnswerCol, "45 "));
    t.send("\x1b[P");
    ASSERT_TRUE(t.waitFor([](Terminal& s) { return s.textAt(kAnswerRow, kAnswerCol, "5 "); }, "the 4 deleted"));
    // The built-in forms stay: End.
    t.send("\x1b[F");
    ASSERT_TRUE(waitForAnswer(t, "5"));
    t.send("\r");
    ASSERT_TRUE(t.waitFor(menuShown, "the menu again"));
    t.send("3\r");
    EXPECT_EQ(t.waitExit(), 0) << t.dump();
    EXPECT_TRUE(t.transcript().ends_with("\x1b[?1l\x1b>"));
}

// st silent to the mode questions: no key mode is sent, and its keys are
// read in the forms it sends in its own mode (Delete as ESC [ P) as well as
// the transmit forms.
TEST(TerminalKeyStrings, ASilentTerminalsKeysInItsOwnModeAndTheOther) {
    LaunchOptions options;
    options.term = "st-256color";
    options.answersState = false;
    Terminal t(options);
    ASSERT_TRUE(reachMenu(t));
    for (const std::string_view mode : {"\x1b[?1h", "\x1b[?1l", "\x1b=", "\x1b>"})
        EXPECT_EQ(t.transcript().find(mode), std::string::npos) << "a key mode sent: " << t.transcript().substr(0, 60);
    t.send("456");
    ASSERT_TRUE(waitForAnswer(t, "456"));
    t.send("\x1b[H");  // Home, the cursor keys' own form
    ASSERT_TRUE(t.waitFor([](Terminal& s) { return s.cursorCol() == kAnswerCol; }, "the cursor at the answer's start"));
    t.send("\x1b[P");  // st's Delete in its own mode
    ASSERT_TRUE(t.waitFor([](Terminal& s) { return s.textAt(kAnswerRow, kAnswerCol, "56 "); }, "the 4 deleted"));
    t.send("\x1bOF");  // End, the transmit form
    ASSERT_TRUE(waitForAnswer(t, "56"));
    t.send("\x1b[D\x1b[3~");  // Left, then Delete in the transmit form
    ASSERT_TRUE(t.waitFor([](Terminal& s) { return s.textAt(kAnswerRow, kAnswerCol, "5 "); }, "the 6 deleted"));
    t.send("\r");
    ASSERT_TRUE(t.waitFor(menuShown, "the menu again"));
    t.send("3\r");
    EXPECT_EQ(t.waitExit(), 0) << t.dump();
}

}  // namespace
}  // namespace kestralin::e2e
