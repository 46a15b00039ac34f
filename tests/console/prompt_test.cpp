// Prompted answers asked through a scripted terminal: the prompt, the
// answer's conversion, and the refusal sequence below a refused answer.
#include "console/prompt.h"

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/scripted_terminal.h"
#include "golden_screen.h"
#include "program_end.h"
#include "shared/program_end.h"

namespace kestralin {
namespace {

using testing_support::endOf;
using testing_support::GoldenScreen;
using testing_support::screenIs;

// Enter after the x moves to row 14, which stays empty, so the message stands on row 15 and the
// second prompt on row 16. The repeated prompt does not return to column 23, where the first one
// began.
TEST(PromptNumber, ARefusedAnswerLeavesARowThenRedoFromStartThenThePromptAtColumnOne) {
    ScriptedTerminal terminal("x\r254\r");
    Console console(terminal);
    console.screen().locate(13, 23);
    EXPECT_EQ(askNumber(console, "Enter seed number [1 - 254].:"), 254.0f);
    GoldenScreen expected;
    expected.put(13, 23, "Enter seed number [1 - 254].:x")
        .put(15, 1, "Redo from start")
        .put(16, 1, "Enter seed number [1 - 254].:254");
    EXPECT_TRUE(screenIs(console.screen(), expected));
    // Enter after an accepted answer moves down one row only, from 16 to 17.
    EXPECT_EQ(console.screen().row(), 17);
}

// 1E40 is beyond the largest float, about 3.4E38. Overflow takes row 5, after the one empty row,
// and pushes the message and the new prompt down to rows 6 and 7.
TEST(PromptNumber, OverflowComesOnItsOwnRowBeforeRedoFromStart) {
    ScriptedTerminal terminal("1E40\r5\r");
    Console console(terminal);
    console.screen().locate(3, 1);
    EXPECT_EQ(askNumber(console, "N:"), 5.0f);
    GoldenScreen expected;
    expected.put(3, 1, "N:1E40").put(5, 1, "Overflow").put(6, 1, "Redo from start").put(7, 1, "N:5");
    EXPECT_TRUE(screenIs(console.screen(), expected));
}

TEST(PromptNumber, AcceptedFormsAndTheEmptyAnswer) {
    struct Case {
        const char* keys;
        float value;
    };
    // Blanks inside a number are skipped, a trailing exclamation mark is accepted, and Enter alone
    // counts as 0 and is not refused. Each case has its own console, so the prompt is on row 1 and
    // an accepted answer ends on row 2.
    for (const Case& c : {Case{"254\r", 254}, Case{"2.54E2\r", 254}, Case{"254!\r", 254}, Case{"2 5 4\r", 254},
                          Case{"\r", 0}, Case{"-1\r", -1}}) {
        SCOPED_TRACE(c.keys);
        ScriptedTerminal terminal(c.keys);
        Console console(terminal);
        EXPECT_EQ(askNumber(console, "N:"), c.value);
        // Accepted at once: nothing below the answer.
        EXPECT_EQ(console.screen().row(), 2);
    }
}

// The caller's text has no question mark of its own; the flag puts one and a blank between the
// colon and the answer.
TEST(PromptText, TheQuestionMarkFlagAddsQuestionMarkAndBlank) {
    ScriptedTerminal terminal("s\r");
    Console console(terminal);
    console.screen().locate(15, 23);
    EXPECT_EQ(askText(console, "Send output to [D]isk, [P]rinter or [S]creen:", QuestionMark::Yes), "s");
    GoldenScreen expected;
    expected.put(15, 23, "Send output to [D]isk, [P]rinter or [S]creen:? s");
    EXPECT_TRUE(screenIs(console.screen(), expected));
}

// The quotes let the comma through and are stripped from the returned text, but the screen keeps
// them as typed.
TEST(PromptText, ACommaIsRefusedAndTheQuotedFormAccepted) {
    ScriptedTerminal terminal("A,B\r\"A,B\"\r");
    Console console(terminal);
    EXPECT_EQ(askText(console, "Name:"), "A,B");
    GoldenScreen expected;
    expected.put(1, 1, "Name:A,B").put(3, 1, "Redo from start").put(4, 1, "Name:\"A,B\"");
    EXPECT_TRUE(screenIs(console.screen(), expected));
}

// No fit rule before a prompt: it wraps where the row ends, and so does the answer.
TEST(PromptText, APromptThatDoesNotFitWrapsCharacterByCharacter) {
    ScriptedTerminal terminal("abc\r");
    Console console(terminal);
    // Columns 70 to 80 hold 11 of the 12 characters, so the last s lands on row 6, column 1, and
    // the answer goes on from column 2.
    console.screen().locate(5, 70);
    EXPECT_EQ(askText(console, "Twelve chars"), "abc");
    GoldenScreen expected;
    expected.put(5, 70, "Twelve char").put(6, 1, "sabc");
    EXPECT_TRUE(screenIs(console.screen(), expected));
}

// Keys typed while the program was busy (here during a pause) wait in the
// keyboard buffer and go into the next answer.
TEST(PromptText, KeysTypedBeforeThePromptGoIntoTheAnswer) {
    // The whole answer, Enter included, is scripted before the pause begins; a pause that threw
    // away waiting keys would lose it.
    ScriptedTerminal terminal("early\r", {.inputIsTerminal = true, .outputIsTerminal = true, .caps = {}});
    Console console(terminal);
    console.pause(std::chrono::milliseconds(100));
    terminal.later(std::chrono::seconds(1));
    EXPECT_EQ(askText(console, "?"), "early");
}

// askText does not return here: it is left through a ProgramEnd, which endOf hands back for
// checking. What was typed stays on the screen, and the break text follows it on the same row,
// with no line end between.
TEST(PromptText, CtrlCBreaksOffRightAfterTheAnswer) {
    ScriptedTerminal terminal("half\x03");
    Console console(terminal);
    const auto end = endOf<ProgramEnd>([&] { askText(console, "Name:"); });
    ASSERT_TRUE(end);
    EXPECT_EQ(end->status, kBreakStatus);
    EXPECT_TRUE(end->withEndSequence);
    GoldenScreen expected;
    expected.put(1, 1, "Name:half*Break*");
    EXPECT_TRUE(screenIs(console.screen(), expected));
}

}  // namespace
}  // namespace kestralin
