// The program's standard streams when they are not what an operator at a
// terminal gives it: closed, unwritable, or cut off by a signal in the middle
// of an answer.
#include <signal.h>

#include <string>
#include <vector>

#include "program_screens.h"
#include "terminal_harness.h"

namespace kestralin::e2e {
namespace {

// --- standard input closed ---

struct ClosedInputCase {
    const char* name;
    bool withTerminal;
    friend void PrintTo(const ClosedInputCase& c, std::ostream* out) { *out << c.name; }
};

class ClosedInput : public ::testing::TestWithParam<ClosedInputCase> {};

// Nothing of the program's own may take descriptor 0 and be waited on as if
// it were the keyboard: the input has simply ended.
TEST_P(ClosedInput, EndsAtOnceAsInputPastEndOfFile) {
    LaunchOptions options;
    options.withTerminal = GetParam().withTerminal;
    options.closedDescriptors = {0};
    Terminal t(options);
    EXPECT_EQ(t.waitExit(), 62) << t.stderrText();
    const std::string shown = GetParam().withTerminal ? t.dump() : t.stdoutText();
    EXPECT_NE(shown.find("Input past end of file"), std::string::npos) << shown;
}

INSTANTIATE_TEST_SUITE_P(Outputs, ClosedInput,
                         ::testing::Values(ClosedInputCase{"ScreenOnATerminal", true},
                                           ClosedInputCase{"ScreenToAFile", false}),
                         [](const auto& p) { return std::string(p.param.name); });

// --- standard output that takes nothing ---

struct UnwritableCase {
    const char* name;
    void (*setUp)(LaunchOptions&);
    const char* report;  // on standard error
    friend void PrintTo(const UnwritableCase& c, std::ostream* out) { *out << c.name; }
};

class FinalScreenLost : public ::testing::TestWithParam<UnwritableCase> {};

// The scripted run ends with "Input past end of file", a failure whose status
// stays; the screen that could not be written is reported besides.
TEST_P(FinalScreenLost, IsReportedOnStandardErrorAndTheFailureStays) {
    LaunchOptions options;
    options.withTerminal = false;
    options.stdinBytes = " x\n";
    GetParam().setUp(options);
    Terminal t(options);
    EXPECT_EQ(t.waitExit(), 62);
    EXPECT_EQ(t.stderrText(), GetParam().report);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, FinalScreenLost,
    ::testing::Values(
        UnwritableCase{"Full", [](LaunchOptions& o) { o.stdoutPath = "/dev/full"; },
                       "kestralin: write error: No space left on device\n"},
        UnwritableCase{"Closed", [](LaunchOptions& o) { o.closedDescriptors = {1}; },
                       "kestralin: write error: Bad file descriptor\n"},
        UnwritableCase{"ReaderGone", [](LaunchOptions& o) { o.stdoutBrokenPipe = true; },
                       "kestralin: write error: Broken pipe\n"},
        UnwritableCase{"AFileTakesIt", [](LaunchOptions&) {}, ""},
        UnwritableCase{"ErrorClosedToo", [](LaunchOptions& o) { o.closedDescriptors = {1, 2}; }, ""}),
    [](const auto& p) { return std::string(p.param.name); });

// Leaving from the menu clears the screen: the final screen is no text at all,
// so nothing is lost and the run stays a success.
TEST(FinalScreen, ABlankOneNeedsNoSpace) {
    LaunchOptions options;
    options.withTerminal = false;
    options.stdinBytes = " 3\n";
    options.stdoutPath = "/dev/full";
    Terminal t(options);
    EXPECT_EQ(t.waitExit(), 0);
    EXPECT_EQ(t.stderrText(), "");
}

// --- a signal while an answer is typed ---

struct CutAnswerCase {
    const char* name;
    std::string typed;
    std::string keys;  // after the typing, before the signal
    int cursorRow;     // where the typed answer leaves the cursor
    int cursorCol;
    int signo;
    int status;
    int freshRow;      // the row the shell's prompt will start on
    friend void PrintTo(const CutAnswerCase& c, std::ostream* out) { *out << c.name; }
};

class SignalWhileTyping : public ::testing::TestWithParam<CutAnswerCase> {};

TEST_P(SignalWhileTyping, LeavesTheCursorAtTheStartOfTheRowBelowTheAnswer) {
    const CutAnswerCase& c = GetParam();
    Terminal t;
    ASSERT_TRUE(reachMenu(t));
    t.send(c.typed);
    ASSERT_TRUE(t.waitForText(19, 48, c.typed.substr(0, 33)));
    t.send(c.keys);
    ASSERT_TRUE(t.waitFor([&](Terminal& s) { return s.cursorRow() == c.cursorRow && s.cursorCol() == c.cursorCol; },
                          "the cursor where the typing left it"));

    t.signal(c.signo);
    EXPECT_EQ(t.waitExit(), c.status) << t.dump();
    EXPECT_EQ(t.cursorRow(), c.freshRow) << t.dump();
    EXPECT_EQ(t.cursorCol(), 1) << t.dump();
    // The answer stays as typed, and the terminal is the operator's again.
    EXPECT_TRUE(t.textAt(19, 32, std::string(kMenuPrompt) + c.typed.substr(0, 33))) << t.dump();
    EXPECT_TRUE(t.termiosRestored());
    EXPECT_TRUE(t.cursorVisible());
    expectDefaultPen(t);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SignalWhileTyping,
    ::testing::Values(CutAnswerCase{"Term", "ab", "", 19, 50, SIGTERM, 143, 20},
                      CutAnswerCase{"InterruptFromOutside", "ab", "", 19, 50, SIGINT, 130, 20},
                      CutAnswerCase{"HangUp", "ab", "", 19, 50, SIGHUP, 129, 20},
                      // The last character in column 80: one row down, not two.
                      CutAnswerCase{"EndingInTheLastColumn", std::string(33, '7'), "", 20, 1, SIGTERM, 143, 20},
                      // The cursor moved back to the start of a two-row answer.
                      CutAnswerCase{"CursorInsideAWrappedAnswer", std::string(40, '5'), "\x1b[H", 19, 48, SIGTERM,
                                    143, 21}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace kestralin::e2e
