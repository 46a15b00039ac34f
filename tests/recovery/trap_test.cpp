// The failure trap and the fatal end, driven through a scripted terminal.
#include "recovery/trap.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/scripted_terminal.h"
#include "golden_screen.h"
#include "program_end.h"
#include "recovery/fatal_end.h"
#include "shared/program_end.h"

namespace kestralin {
namespace {

using testing_support::endOf;
using testing_support::GoldenScreen;
using testing_support::screenIs;

// One row of the prompt table. asksForName decides two expectations at once: whether "? " follows
// the prompt, and whether the typed answer replaces the name.
struct PromptCase {
    ErrorCode code;
    std::string prompt;
    bool asksForName;
};

// Every handled code, with the prompt its row of the table shows.
const std::vector<PromptCase> kPromptCases{
    {ErrorCode::DeviceTimeout, "DEVICE NOT READY. FIX AND PRESS ENTER.", false},
    {ErrorCode::DeviceFault, "DEVICE NOT READY. FIX AND PRESS ENTER.", false},
    {ErrorCode::OutOfPaper, "DEVICE NOT READY. FIX AND PRESS ENTER.", false},
    {ErrorCode::FileNotFound, "FILE NOT FOUND. NEW FILE NAME", true},
    {ErrorCode::DeviceIoError, "BAD DISK. REPLACE AND PRESS ENTER.", false},
    {ErrorCode::DiskMediaError, "BAD DISK. REPLACE AND PRESS ENTER.", false},
    {ErrorCode::DiskFull, "DISK FULL. REPLACE AND PRESS ENTER.", false},
    {ErrorCode::TooManyFiles, "DISK FULL. REPLACE AND PRESS ENTER.", false},
    {ErrorCode::BadFileName, "BAD FILE NAME. NEW FILE NAME", true},
    {ErrorCode::PermissionDenied, "DISK WRITE PROTECTED. CHANGE AND PRESS ENTER.", false},
    {ErrorCode::DiskNotReady, "DISK NOT READY. FIX AND PRESS ENTER.", false},
};

// The same typed answer goes to every row, so a prompt that only wants Enter also gets text. For
// DiskFull the row reads "DISK FULL. REPLACE AND PRESS ENTER.NEW.TXT" and the name stays OLD.TXT;
// for FileNotFound it reads "FILE NOT FOUND. NEW FILE NAME? NEW.TXT" and the name changes.
TEST(TrapPrompts, EachHandledCodeAsksItsPromptAtTheCursorAndOnlyNewNamesReplaceTheName) {
    for (const PromptCase& c : kPromptCases) {
        SCOPED_TRACE(c.prompt + " for code " + std::to_string(static_cast<int>(c.code)));
        ScriptedTerminal terminal("NEW.TXT\r");
        Console console(terminal);
        Trap trap(console);
        // A start away from column 1 shows that the prompt begins at the cursor and not on a fresh
        // row.
        console.screen().locate(20, 5);
        std::string name = "OLD.TXT";
        // The name goes in by pointer and is replaced in place, so the caller's own string is what
        // the next try would use.
        trap.recover(c.code, &name);

        EXPECT_EQ(name, c.asksForName ? "NEW.TXT" : "OLD.TXT");
        GoldenScreen expected;
        expected.put(20, 5, c.prompt + (c.asksForName ? "? " : "") + "NEW.TXT");
        EXPECT_TRUE(screenIs(console.screen(), expected));
        // The answer's line end: the cursor below it, at column 1.
        EXPECT_EQ(console.screen().row(), 21);
        EXPECT_EQ(console.screen().col(), 1);
    }
}

// The value 99, made by a cast, must end the program just as the named codes do, with the number
// carried through unchanged.
TEST(TrapPrompts, CodesWithoutAPromptEndTheProgramWithTheirCodeAndPrintNothing) {
    for (ErrorCode code : {ErrorCode::IllegalFunctionCall, ErrorCode::OutOfMemory, ErrorCode::BadFileNameOrNumber,
                           ErrorCode::FileAlreadyOpen,
                           ErrorCode::InputPastEnd, ErrorCode::BadRecordNumber, ErrorCode::DeviceUnavailable,
                           ErrorCode::PathFileAccessError, ErrorCode::PathNotFound, static_cast<ErrorCode>(99)}) {
        SCOPED_TRACE(static_cast<int>(code));
        // The scripted Enter would answer a prompt shown by mistake, so recover would return and
        // the test would fail at the missing end. Without it the input would run out and raise
        // InputPastEnd, which is itself one of the codes expected here.
        ScriptedTerminal terminal("\r");
        Console console(terminal);
        Trap trap(console);
        std::string name = "KEPT";
        const auto end = endOf<FailureEnd>([&] { trap.recover(code, &name); });
        ASSERT_TRUE(end);
        EXPECT_EQ(end->code, code);
        EXPECT_EQ(name, "KEPT");
        EXPECT_TRUE(screenIs(console.screen(), GoldenScreen{}));
    }
}

// A refused name within the directory answer: a new name answer replaces
// only the name, so it could never mend it, and the program ends at once.
TEST(TrapPrompts, ANewNameCannotMendARefusalInTheDirectoryAnswer) {
    // These are the two codes whose prompts ask for a new name, so without the directory mark both
    // would be prompted for.
    for (ErrorCode code : {ErrorCode::BadFileName, ErrorCode::FileNotFound}) {
        SCOPED_TRACE(static_cast<int>(code));
        ScriptedTerminal terminal("NEW.TXT\r");
        Console console(terminal);
        Trap trap(console);
        std::string name = "KEPT";
        // The true marks the failure as lying in the directory answer. The scripted NEW.TXT must
        // stay unused, as the unchanged name and the blank screen show.
        const auto end = endOf<FailureEnd>([&] { trap.recover(Failure{code, true}, &name); });
        ASSERT_TRUE(end);
        EXPECT_EQ(end->code, code);
        EXPECT_EQ(name, "KEPT");
        EXPECT_TRUE(screenIs(console.screen(), GoldenScreen{}));
    }
}

// The operation is carried out until it succeeds, with a prompt for every
// failure, each on the row below the one before.
TEST(TrapAttempt, RepeatsTheOperationAfterEveryPromptUntilItSucceeds) {
    // One answer per failure, in order: Enter for DiskFull, Enter for DiskNotReady, then a name
    // and Enter for FileNotFound.
    ScriptedTerminal terminal("\r\rgood.txt\r");
    Console console(terminal);
    Trap trap(console);
    // None has to come last, since it is what stops attempt, and the operation takes one entry per
    // call.
    const std::vector<ErrorCode> results{ErrorCode::DiskFull, ErrorCode::DiskNotReady, ErrorCode::FileNotFound,
                                         ErrorCode::None};
    std::vector<std::string> namesTried;
    std::string name = "bad.txt";
    size_t calls = 0;
    console.screen().locate(10, 1);
    trap.attempt(
        [&] {
            // The name is captured by reference, so each entry records what the trap had left in
            // it before that try.
            namesTried.push_back(name);
            return results[calls++];
        },
        &name);
    EXPECT_EQ(calls, 4u);
    // The first three tries see the old name, because the two Enter prompts leave it alone; only
    // the fourth follows the name prompt.
    EXPECT_EQ(namesTried, (std::vector<std::string>{"bad.txt", "bad.txt", "bad.txt", "good.txt"}));
    GoldenScreen expected;
    expected.put(10, 1, "DISK FULL. REPLACE AND PRESS ENTER.")
        .put(11, 1, "DISK NOT READY. FIX AND PRESS ENTER.")
        .put(12, 1, "FILE NOT FOUND. NEW FILE NAME? good.txt");
    EXPECT_TRUE(screenIs(console.screen(), expected));
}

// The script is empty and attempt gets no name. A wait without a timeout would find the script
// ended and set scriptRanOut, so the flag staying false shows that no key was waited for.
TEST(TrapAttempt, AnOperationThatSucceedsAtOnceAsksNothing) {
    ScriptedTerminal terminal;
    Console console(terminal);
    Trap trap(console);
    int calls = 0;
    trap.attempt([&] {
        ++calls;
        return ErrorCode::None;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(terminal.scriptRanOut());
}

// A failure while the prompt itself waits (here the keys run out) ends the
// program with that failure; it is not prompted for.
TEST(TrapAttempt, AFailureWhileHandlingOneEndsTheProgram) {
    // There is no Enter, so the prompt echoes the text and keeps waiting until the script ends.
    ScriptedTerminal terminal("half an answer");
    Console console(terminal);
    Trap trap(console);
    const auto end = endOf<FailureEnd>([&] { trap.attempt([] { return ErrorCode::DiskFull; }); });
    ASSERT_TRUE(end);
    // The code is that of the failed wait, not the DiskFull being handled: the newer failure takes
    // over.
    EXPECT_EQ(end->code, ErrorCode::InputPastEnd);
    GoldenScreen expected;
    expected.put(1, 1, "DISK FULL. REPLACE AND PRESS ENTER.half an answer");
    EXPECT_TRUE(screenIs(console.screen(), expected));
}

TEST(TrapAttempt, CtrlCInARecoveryPromptBreaksOffWithTheBreakStatus) {
    // Byte 3 is Ctrl-C. It leaves through ProgramEnd and not FailureEnd, so it carries a status
    // and a request for the end sequence in place of an error code. The break mark lands right
    // after the typed "ab", on the prompt's row.
    ScriptedTerminal terminal("ab\x03");
    Console console(terminal);
    Trap trap(console);
    const auto end = endOf<ProgramEnd>([&] { trap.attempt([] { return ErrorCode::DeviceTimeout; }); });
    ASSERT_TRUE(end);
    EXPECT_EQ(end->status, kBreakStatus);
    EXPECT_TRUE(end->withEndSequence);
    GoldenScreen expected;
    expected.put(1, 1, "DEVICE NOT READY. FIX AND PRESS ENTER.ab*Break*");
    EXPECT_TRUE(screenIs(console.screen(), expected));
}

// The same trap serves every job: a mended failure leaves it ready for the next.
TEST(TrapAttempt, AfterAMendedFailureTheNextOneIsPromptedAgain) {
    // One Enter for each job's single failure.
    ScriptedTerminal terminal("\r\r");
    Console console(terminal);
    Trap trap(console);
    for (int job = 0; job < 2; ++job) {
        bool failed = false;
        // exchange returns the old flag while setting it: the first call gets false and reports
        // DiskFull, the retry gets true and reports None. The flag is declared inside the loop, so
        // the second job fails once as well.
        trap.attempt([&] { return std::exchange(failed, true) ? ErrorCode::None : ErrorCode::DiskFull; });
    }
    GoldenScreen expected;
    expected.put(1, 1, "DISK FULL. REPLACE AND PRESS ENTER.").put(2, 1, "DISK FULL. REPLACE AND PRESS ENTER.");
    EXPECT_TRUE(screenIs(console.screen(), expected));
}

// The report returns the error's number for use as the exit status. A code with no message of its
// own, such as 99, still gets text and keeps its number.
TEST(FatalReport, TheMessageOnItsOwnRowAndTheCodeAsStatus) {
    struct Case {
        ErrorCode code;
        const char* message;
    };
    for (const Case& c : std::vector<Case>{{ErrorCode::PathNotFound, "Path not found"},
                                           {ErrorCode::FileAlreadyOpen, "File already open"},
                                           {ErrorCode::InputPastEnd, "Input past end of file"},
                                           {ErrorCode::DiskMediaError, "Disk-media error"},
                                           {ErrorCode::OutOfMemory, "Out of memory"},
                                           {static_cast<ErrorCode>(99), "Unprintable error"}}) {
        SCOPED_TRACE(c.message);
        ScriptedTerminal terminal;
        Console console(terminal);
        console.screen().locate(7, 30);
        // This leaves the cursor in mid-row at column 31, so the message has to move to row 8,
        // column 1 by itself; its own line end then puts the cursor on row 9.
        console.screen().writeText("x");
        EXPECT_EQ(fatalReport(console, c.code), static_cast<int>(c.code));
        GoldenScreen expected;
        expected.put(7, 30, "x").put(8, 1, c.message);
        EXPECT_TRUE(screenIs(console.screen(), expected));
        EXPECT_EQ(console.screen().row(), 9);
        EXPECT_EQ(console.screen().col(), 1);
    }
}

// The first keys are there at once and must not count as the answer.
TEST(EndSequence, OnATerminalAsksForAnyKeyTypedAfterItAndTakesOnlyThat) {
    ScriptedTerminal terminal("typed ahead", {.inputIsTerminal = true, .outputIsTerminal = true, .caps = {}});
    Console console(terminal);
    // The gap keeps q out of reach until a read has waited for it. Only the scripted clock moves,
    // so the test does not really take a second.
    terminal.later(std::chrono::seconds(1));
    terminal.type("q");
    endSequence(console);
    GoldenScreen expected;
    expected.put(2, 1, "Hit any key to return to system");
    EXPECT_TRUE(screenIs(console.screen(), expected));
    EXPECT_EQ(console.screen().row(), 3);
    // Once q is taken the script is empty, so another wait without a timeout would set this flag.
    EXPECT_FALSE(terminal.scriptRanOut());
}

// Each pass makes exactly one side a terminal: output in the first, input in the second. Either
// redirection alone must be enough to skip the prompt.
TEST(EndSequence, RedirectedInputOrOutputSkipsIt) {
    for (const bool inputIsTerminal : {false, true}) {
        ScriptedTerminal terminal("", {.inputIsTerminal = inputIsTerminal, .outputIsTerminal = !inputIsTerminal,
                                       .caps = {}});
        Console console(terminal);
        endSequence(console);
        EXPECT_TRUE(screenIs(console.screen(), GoldenScreen{}));
        // With an empty script, waiting for a key would have set this flag even if nothing was
        // printed.
        EXPECT_FALSE(terminal.scriptRanOut());
    }
}

}  // namespace
}  // namespace kestralin
