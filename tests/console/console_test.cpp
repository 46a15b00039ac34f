// The console through a scripted terminal: the key waits and the poll, the
// ends that come from the terminal, the frames and the final screen.
#include "console/console.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include <unistd.h>

#include "console/layout.h"
#include "console/prompt.h"
#include "console/scripted_terminal.h"
#include "program_end.h"
#include "shared/program_end.h"

namespace kestralin {
namespace {

using testing_support::endOf;

TEST(ConsoleWaits, WaitForEnterTakesEveryKeyUpToEnterAndLeavesTheRest) {
    // Ctrl-C and Ctrl-Break (Ctrl-\) are ordinary, ignored keys to a wait; so
    // are Esc, letters and an extended key.
    ScriptedTerminal terminal("a\x03\x1c\x1b[A \rb", {.inputIsTerminal = true, .outputIsTerminal = true, .caps = {}});
    Console console(terminal);
    console.waitForEnter();
    EXPECT_EQ(console.pollKey(), Key::ch('b'));
    EXPECT_EQ(console.pollKey(), std::nullopt);
}

TEST(ConsoleWaits, WaitForSpaceIgnoresEnterAndOtherKeys) {
    ScriptedTerminal terminal("\r\x1bOPx y");
    Console console(terminal);
    console.waitForSpace();
    EXPECT_EQ(console.pollKey(), Key::ch('y'));
}

TEST(ConsolePoll, NothingWaitingIsNothingAndCtrlBreakIsNoKey) {
    ScriptedTerminal terminal("\x1c", {.inputIsTerminal = true, .outputIsTerminal = true, .caps = {}});
    Console console(terminal);
    EXPECT_EQ(console.pollKey(), std::nullopt);
    EXPECT_EQ(console.pollKey(), std::nullopt);
    EXPECT_FALSE(terminal.scriptRanOut()) << "the poll waited";
}

TEST(ConsolePoll, ExtendedKeysComeAsTheirScanCode) {
    ScriptedTerminal terminal("\x1b[A\x1b[3~", {.inputIsTerminal = true, .outputIsTerminal = true, .caps = {}});
    Console console(terminal);
    EXPECT_EQ(console.pollKey(), Key::ext(scan::Up));
    EXPECT_EQ(console.pollKey(), Key::ext(scan::Del));
}

// The waits take the keys pollKey gives, in the same order: a key script of
// every kind, polled on one console and waited for on another.
TEST(ConsolePoll, TheWaitsTakeExactlyTheKeysThePollGives) {
    const std::string keys = "a\x1c\x1b[A\xe2\x82\xac\x03 \x1bOP\xc3\xa9\r\x7f\x1b[1;5D";
    const ScriptedTerminal::Options fromTerminal{.inputIsTerminal = true, .outputIsTerminal = true, .caps = {}};
    ScriptedTerminal polledTerminal(keys, fromTerminal);
    Console polled(polledTerminal);
    std::vector<Key> byPoll;
    while (const std::optional<Key> key = polled.pollKey()) byPoll.push_back(*key);
    // Ctrl-Break (1C) and the euro sign, which code page 437 lacks, are no
    // keys; a terminal's 7F is its Backspace.
    EXPECT_EQ(byPoll, (std::vector<Key>{Key::ch('a'), Key::ext(scan::Up), Key::ch(kCtrlC), Key::ch(' '),
                                        Key::ext(scan::F1), Key::ch(0x82), Key::ch(kEnter), Key::ch(kBackspace),
                                        Key::ext(scan::CtrlLeft)}));

    ScriptedTerminal waitedTerminal(keys, fromTerminal);
    Console waited(waitedTerminal);
    std::vector<Key> byWait;
    for (size_t i = 0; i < byPoll.size(); ++i) byWait.push_back(waited.waitPolledKey());
    EXPECT_EQ(byWait, byPoll);
    EXPECT_FALSE(waitedTerminal.scriptRanOut());
}

// Typed at a terminal in Latin-1, a byte is a character; piped, the bytes
// are UTF-8 whatever the terminal's set, as the final screen's text is.
TEST(ConsolePoll, KeysTypedInTheTerminalsEightBitSet) {
    const CharacterSet latin1("ISO-8859-1", {});
    const std::string keys = "\xe9\xc3\xa9\x9b" "A";
    ScriptedTerminal typed(keys, {.inputIsTerminal = true, .outputIsTerminal = true, .caps = {},
                                  .textWriteError = 0, .characterSet = latin1});
    Console atTerminal(typed);
    std::vector<Key> fromTerminal;
    while (const std::optional<Key> key = atTerminal.pollKey()) fromTerminal.push_back(*key);
    // e acute; A tilde and the copyright sign, which the page lacks; then C1
    // CSI, the start of a sequence as its 7-bit form is: A makes it Up.
    EXPECT_EQ(fromTerminal, (std::vector<Key>{Key::ch(0x82), Key::ext(0x48)}));

    ScriptedTerminal piped(keys, {.inputIsTerminal = false, .outputIsTerminal = true, .caps = {},
                                  .textWriteError = 0, .characterSet = latin1});
    Console fromPipe(piped);
    std::vector<Key> fromScript;
    while (const std::optional<Key> key = fromPipe.pollKey()) fromScript.push_back(*key);
    EXPECT_EQ(fromScript, (std::vector<Key>{Key::ch(0x82), Key::ch('A')}));
}

TEST(ConsoleEmpty, TheKeyboardBufferLosesWhatWasTyped) {
    ScriptedTerminal terminal("abc");
    Console console(terminal);
    console.emptyKeyboardBuffer();
    EXPECT_EQ(console.pollKey(), std::nullopt);
}

// --- the keyboard buffer ---

// Letters in turn: more keys than the buffer holds, each one's place visible.
std::string lettersInTurn(size_t count) {
    std::string keys;
    for (size_t i = 0; i < count; ++i) keys += static_cast<char>('a' + i % 26);
    return keys;
}

// A producer of piped keys that never stops: whatever takes keys (a pass, a
// pause, a wait), the buffer holds no more than its bound, the rest waits
// unread, and every key comes in its turn.
TEST(ConsoleKeyboardBuffer, WhileFullTheRestWaitsUnreadAndEveryKeyComesInItsTurn) {
    using namespace std::chrono_literals;
    const std::string keys = lettersInTurn(20 * Console::kKeyBufferSize);
    ScriptedTerminal terminal(keys, {.inputIsTerminal = false, .outputIsTerminal = true, .caps = {}});
    Console console(terminal);
    const auto held = [&](size_t given) { return keys.size() - terminal.unreadBytes() - given; };
    console.showWhileWorking();
    console.pause(100ms);
    EXPECT_GT(held(0), 0u);
    EXPECT_LE(held(0), Console::kKeyBufferSize);
    for (size_t i = 0; i < keys.size(); ++i) {
        ASSERT_EQ(console.waitKey(), Key::ch(static_cast<uint8_t>(keys[i]))) << "key " << i;
        if (i % 100 == 0) {
            console.pause(20ms);
            ASSERT_LE(held(i + 1), Console::kKeyBufferSize) << "after key " << i;
        }
    }
    EXPECT_EQ(terminal.unreadBytes(), 0u);
}

// On a terminal a full buffer is no reason to stop reading: Ctrl-C and
// Ctrl-Break typed behind it come first, the keys it holds stay in order
// after them, and any other key typed into it is lost with a beep.
TEST(ConsoleKeyboardBuffer, FromATerminalABreakGoesFirstAndOtherKeysTypedIntoItAreLostWithABeep) {
    const std::string held = lettersInTurn(Console::kKeyBufferSize);
    ScriptedTerminal terminal(held + "xyz\x03" + "uvw\x1c" + "t", {.inputIsTerminal = true, .outputIsTerminal = true, .caps = {}});
    Console console(terminal);
    console.showWhileWorking();
    EXPECT_EQ(terminal.unreadBytes(), 0u) << "the terminal was not read past the full buffer";
    EXPECT_GE(console.screen().beeps(), 1u);
    EXPECT_EQ(console.waitKey(), Key::brk());
    EXPECT_EQ(console.waitKey(), Key::ch(kCtrlC));
    for (size_t i = 0; i < held.size(); ++i)
        ASSERT_EQ(console.waitKey(), Key::ch(static_cast<uint8_t>(held[i]))) << "key " << i;
    EXPECT_EQ(console.pollKey(), std::nullopt) << "a key typed into the full buffer was kept";
}

// Work that looks at the keys now and then is not held up by a terminal
// that never stops sending into a full buffer: one read past it each time.
TEST(ConsoleKeyboardBuffer, AFloodBehindAFullBufferDoesNotHoldTheWorkUp) {
    ScriptedTerminal terminal(lettersInTurn(64 * Console::kKeyBufferSize),
                              {.inputIsTerminal = true, .outputIsTerminal = true, .caps = {}});
    Console console(terminal);
    console.showWhileWorking();
    EXPECT_GT(terminal.unreadBytes(), 0u);
}

// Emptying a buffer is no typing into a full one: nothing is refused.
TEST(ConsoleKeyboardBuffer, EmptyingItDoesNotBeep) {
    ScriptedTerminal terminal(lettersInTurn(3 * Console::kKeyBufferSize), {.inputIsTerminal = true, .outputIsTerminal = true, .caps = {}});
    Console console(terminal);
    console.emptyKeyboardBuffer();
    EXPECT_EQ(terminal.unreadBytes(), 0u);
    EXPECT_EQ(console.screen().beeps(), 0u);
    EXPECT_EQ(console.pollKey(), std::nullopt);
}

TEST(ConsoleKeyboardBuffer, EmptyingItLosesEverythingTypedHoweverMuch) {
    using namespace std::chrono_literals;
    ScriptedTerminal terminal(lettersInTurn(5 * Console::kKeyBufferSize + 7),
                              {.inputIsTerminal = true, .outputIsTerminal = true, .caps = {}});
    terminal.later(100ms);
    terminal.type("!");
    Console console(terminal);
    console.emptyKeyboardBuffer();
    EXPECT_EQ(console.waitKey(), Key::ch('!'));
}

TEST(ConsoleEnds, TheEndOfPipedInputIsInputPastEndOfFile) {
    ScriptedTerminal terminal("x");
    Console console(terminal);
    const auto end = endOf<FailureEnd>([&] { console.waitForEnter(); });
    ASSERT_TRUE(end);
    EXPECT_EQ(end->code, ErrorCode::InputPastEnd);
}

// A place off the screen, whoever asks for it (a prompt, a placed text, a
// frame), ends the program the one way: IllegalFunctionCall, nothing moved.
TEST(ConsoleEnds, APlaceOffTheScreenIsIllegalFunctionCallWhoeverAsksForIt) {
    using Ask = std::function<void(Console&, int row, int col)>;
    const std::vector<std::pair<const char*, Ask>> askers{
        {"prompt", [](Console& console, int row, int col) { askText(console, PlacedPrompt{row, col, "Name:"}); }},
        {"text", [](Console& console, int row, int col) { printLine(console, PlacedText{row, col, "text"}); }},
        {"frame", [](Console& console, int row, int col) {
             drawFrame(console, FrameLayout{.top = row, .left = col, .right = 60, .sideRows = 1, .bottom = kAtCursor});
         }},
    };
    for (const auto& [what, ask] : askers) {
        for (auto [row, col] : {std::pair{0, 1}, {26, 1}, {1, 0}, {1, 81}}) {
            ScriptedTerminal terminal("typed\r");
            Console console(terminal);
            console.screen().locate(5, 7);
            const auto end = endOf<FailureEnd>([&] { ask(console, row, col); });
            ASSERT_TRUE(end) << what << " at " << row << "," << col;
            EXPECT_EQ(end->code, ErrorCode::IllegalFunctionCall) << what << " at " << row << "," << col;
            EXPECT_EQ(console.screen().row(), 5) << what;
            EXPECT_EQ(console.screen().col(), 7) << what;
            EXPECT_EQ(screenAsText(console.screen()), "") << what << ": nothing printed";
        }
    }
}

TEST(ConsoleEnds, ATerminatingSignalEndsWithItsStatusAndNoEndSequence) {
    ScriptedTerminal terminal("a");
    terminal.signal(SIGTERM);
    Console console(terminal);
    const auto end = endOf<ProgramEnd>([&] { console.waitForEnter(); });
    ASSERT_TRUE(end);
    EXPECT_EQ(end->status, 128 + SIGTERM);
    EXPECT_FALSE(end->withEndSequence);
}

// A pipe whose read end is ready: something to read, or its writer gone.
// The scripted terminal looks at it only once its script has run out.
struct ReadyPipe {
    int ends[2]{-1, -1};
    explicit ReadyPipe(bool hungUp) {
        EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
        EXPECT_EQ(::write(ends[1], "x", 1), 1);
        if (hungUp) {
            ::close(ends[1]);
            ends[1] = -1;
        }
    }
    ~ReadyPipe() {
        ::close(ends[0]);
        if (ends[1] >= 0) ::close(ends[1]);
    }
    int readEnd() const { return ends[0]; }
};

// The text of a row of the screen from a column.
std::string textAt(const Screen& screen, int row, int col, size_t length) {
    std::string text;
    for (size_t i = 0; i < length; ++i) text += static_cast<char>(screen.cell(row, col + static_cast<int>(i)).ch);
    return text;
}

// Keys typed while a descriptor is waited for stay in the keyboard buffer in
// order, for the waits that come after, typed or piped.
TEST(ConsoleAwaitsADescriptor, KeysTypedMeanwhileWaitInOrder) {
    for (const bool fromTerminal : {true, false}) {
        SCOPED_TRACE(fromTerminal ? "typed on a terminal" : "piped");
        const std::string keys = "ab\x1b[Ac";
        ScriptedTerminal terminal(keys, {.inputIsTerminal = fromTerminal, .outputIsTerminal = true, .caps = {}});
        Console console(terminal);
        const ReadyPipe ready(false);
        console.awaitReadable(ready.readEnd());
        EXPECT_GE(terminal.frames(), 1) << "the screen was not shown before the wait";
        EXPECT_EQ(console.pollKey(), Key::ch('a'));
        EXPECT_EQ(console.pollKey(), Key::ch('b'));
        EXPECT_EQ(console.pollKey(), Key::ext(scan::Up));
        EXPECT_EQ(console.pollKey(), Key::ch('c'));
    }
}

// Ctrl-C or Ctrl-Break typed on the terminal gives the wait up as a break in
// a prompt does, "*Break*" at the cursor; a signal that ends the program ends it.
TEST(ConsoleAwaitsADescriptor, ABreakTypedOrAnEndSignalEndsTheProgram) {
    struct Case {
        const char* what;
        std::string keys;
        int signal;
        int status;
        bool piped = false;
    };
    for (const Case& c : std::vector<Case>{
             {"Ctrl-C", "\x03", 0, kBreakStatus},
             {"Ctrl-Break", "\x1c", 0, kBreakStatus},
             {"keys, then Ctrl-C", "xy\x03", 0, kBreakStatus},
             {"more keys than the buffer holds, then Ctrl-C", lettersInTurn(300) + "\x03", 0, kBreakStatus},
             {"more keys than the buffer holds, then Ctrl-Break", lettersInTurn(300) + "\x1c", 0, kBreakStatus},
             {"piped Ctrl-C", "\x03", 0, kBreakStatus, true},
             {"piped keys, then Ctrl-Break", "xy\x1c", 0, kBreakStatus, true},
             {"a terminating signal", "", SIGTERM, 128 + SIGTERM},
             {"a hang-up after keys", "z", SIGHUP, 128 + SIGHUP},
         }) {
        SCOPED_TRACE(c.what);
        ScriptedTerminal terminal(c.keys, {.inputIsTerminal = !c.piped, .outputIsTerminal = true, .caps = {}});
        if (c.signal != 0) terminal.signal(c.signal);
        Console console(terminal);
        console.screen().locate(22, 1);
        const ReadyPipe afterTheKeys(true);
        const auto end = endOf<ProgramEnd>([&] { console.awaitReadable(afterTheKeys.readEnd()); });
        ASSERT_TRUE(end);
        EXPECT_EQ(end->status, c.status);
        EXPECT_EQ(end->withEndSequence, c.signal == 0);
        EXPECT_EQ(textAt(console.screen(), 22, 1, 7), c.signal == 0 ? "*Break*" : "       ");
    }
}

// A pipe carries no break past a full buffer: its keys wait unread, a Ctrl-C
// among them in its turn, and none is lost.
TEST(ConsoleAwaitsADescriptor, PipedKeysBehindAFullBufferWaitUnreadAndNoneIsLost) {
    const std::string keys = lettersInTurn(300) + "\x03" + "z";
    ScriptedTerminal terminal(keys, {.inputIsTerminal = false, .outputIsTerminal = true, .caps = {}});
    Console console(terminal);
    const ReadyPipe ready(false);
    console.awaitReadable(ready.readEnd());
    EXPECT_GT(terminal.unreadBytes(), 0u);
    for (size_t i = 0; i < keys.size(); ++i)
        ASSERT_EQ(console.waitKey(), Key::ch(static_cast<uint8_t>(keys[i]))) << "key " << i;
    EXPECT_EQ(console.screen().beeps(), 0u);
}

// A library's wait asks whether to give up: yes for a break typed on the
// terminal or piped, or a signal that ends the program, asked without
// throwing; the end then comes as a break in a prompt or as the signal's.
// Plain keys are kept for later.
TEST(ConsoleAskedFromAWait, ABreakTypedOrAnEndSignalIsPendingAndEndsTheProgram) {
    struct Case {
        const char* what;
        std::string keys;
        bool fromTerminal;
        int signal;
        int status;  // 0: nothing pending
    };
    for (const Case& c : std::vector<Case>{
             {"Ctrl-C", "\x03", true, 0, kBreakStatus},
             {"Ctrl-Break", "\x1c", true, 0, kBreakStatus},
             {"keys, then Ctrl-C", "xy\x03", true, 0, kBreakStatus},
             {"a terminating signal", "", true, SIGTERM, 128 + SIGTERM},
             {"a hang-up after keys", "z", true, SIGHUP, 128 + SIGHUP},
             {"plain keys", "ab", true, 0, 0},
             {"a piped Ctrl-C", "\x03", false, 0, kBreakStatus},
             {"piped plain keys", "ab", false, 0, 0},
         }) {
        SCOPED_TRACE(c.what);
        ScriptedTerminal terminal(c.keys, {.inputIsTerminal = c.fromTerminal, .outputIsTerminal = true, .caps = {}});
        if (c.signal != 0) terminal.signal(c.signal);
        Console console(terminal);
        console.screen().locate(22, 1);
        bool pending = false;
        EXPECT_NO_THROW(pending = console.endPending());
        EXPECT_EQ(pending, c.status != 0);
        if (c.status == 0) {
            EXPECT_NO_THROW(console.endIfPending());
            EXPECT_EQ(console.pollKey(), Key::ch(c.keys[0]));
            continue;
        }
        const auto end = endOf<ProgramEnd>([&] { console.endIfPending(); });
        ASSERT_TRUE(end);
        EXPECT_EQ(end->status, c.status);
        EXPECT_EQ(end->withEndSequence, c.signal == 0);
        EXPECT_EQ(textAt(console.screen(), 22, 1, 7), c.signal == 0 ? "*Break*" : "       ");
    }
}

// At start, the terminal's answers to the queries it was sent: handed to
// the terminal, never keys, and waited for no longer than the Esc wait.
const ScriptedTerminal::Options kAsked{
    .inputIsTerminal = true, .outputIsTerminal = true, .caps = {}, .textWriteError = 0, .asked = true};
const std::string kStyleAnswer = "\x1bP1$r6 q\x1b\\";
const std::string kModeAnswers = "\x1b[?1;1$y\x1b[?66;2$y";
const std::string kAttributesAnswer = "\x1b[?62;22c";

std::vector<Key> keysWaitedFor(Console& console, size_t count) {
    std::vector<Key> keys;
    for (size_t i = 0; i < count; ++i) keys.push_back(console.waitKey());
    return keys;
}

TEST(ConsoleStart, TheAnswersGoToTheTerminalAndTheKeysAroundThemKeepTheirOrder) {
    ScriptedTerminal terminal("a" + kStyleAnswer + "b" + kModeAnswers + "\x1b[A" + kAttributesAnswer + "c", kAsked);
    terminal.later(std::chrono::seconds(1));
    terminal.type("d");
    const auto start = terminal.now();
    Console console(terminal);
    EXPECT_EQ(terminal.now(), start) << "waited on after the device attributes";
    const std::vector<TerminalReport> expected = {{TerminalReport::Kind::CursorStyle, 0, 6},
                                                  {TerminalReport::Kind::Mode, 1, 1},
                                                  {TerminalReport::Kind::Mode, 66, 2},
                                                  {TerminalReport::Kind::Attributes}};
    EXPECT_EQ(terminal.reports(), expected);
    EXPECT_FALSE(terminal.awaitingReports());
    EXPECT_EQ(keysWaitedFor(console, 5),
              (std::vector<Key>{Key::ch('a'), Key::ch('b'), Key::ext(scan::Up), Key::ch('c'), Key::ch('d')}));
}

TEST(ConsoleStart, ATerminalThatDoesNotAnswerIsWaitedForOnlyTheEscWait) {
    ScriptedTerminal terminal("", kAsked);
    terminal.later(std::chrono::milliseconds(10));
    terminal.type("a");
    terminal.later(std::chrono::milliseconds(200));
    terminal.type("b");
    const auto start = terminal.now();
    Console console(terminal);
    EXPECT_EQ(terminal.now() - start, TimedKeyDecoder::kEscWait);
    EXPECT_TRUE(terminal.reports().empty());
    EXPECT_EQ(keysWaitedFor(console, 2), (std::vector<Key>{Key::ch('a'), Key::ch('b')}));
}

TEST(ConsoleStart, AnswersThatComeAfterTheWaitAreStillNoKeys) {
    ScriptedTerminal terminal("", kAsked);
    terminal.later(std::chrono::milliseconds(100));
    terminal.type("x" + kStyleAnswer + "y" + kAttributesAnswer);
    Console console(terminal);
    EXPECT_EQ(keysWaitedFor(console, 2), (std::vector<Key>{Key::ch('x'), Key::ch('y')}));
    EXPECT_EQ(terminal.reports(), (std::vector<TerminalReport>{{TerminalReport::Kind::CursorStyle, 0, 6},
                                                               {TerminalReport::Kind::Attributes}}));
}

TEST(ConsoleStart, ASignalInTheWaitEndsTheProgramAtItsFirstRead) {
    ScriptedTerminal terminal("", kAsked);
    terminal.signal(SIGTERM);
    terminal.type("a");
    Console console(terminal);
    const auto end = endOf<ProgramEnd>([&] { console.waitKey(); });
    ASSERT_TRUE(end);
    EXPECT_EQ(end->status, 128 + SIGTERM);
}

TEST(ConsoleStart, NothingAskedNothingAwaited) {
    ScriptedTerminal terminal("", {.inputIsTerminal = true, .outputIsTerminal = true, .caps = {}});
    terminal.later(std::chrono::milliseconds(10));
    terminal.type("a");
    const auto start = terminal.now();
    Console console(terminal);
    EXPECT_EQ(terminal.now(), start);
    EXPECT_EQ(console.waitKey(), Key::ch('a'));
}

TEST(ConsoleLookingBack, TheScrollKeysAndNoOthers) {
    struct Case {
        Key key;
        std::optional<long> step;
    };
    const long all = static_cast<long>(Screen::kMaxKeptRows);
    const std::vector<Case> cases{
        {Key::ext(scan::PgUp), 24},   {Key::ext(scan::PgDn), -24},     {Key::ext(scan::Up), 1},
        {Key::ext(scan::Down), -1},   {Key::ext(scan::Home), all},     {Key::ext(scan::End), -all},
        // The same codes as ordinary keys are characters, not scroll keys.
        {Key::ch(scan::PgUp), {}},    {Key::ch(scan::Up), {}},         {Key::ch(kEnter), {}},
        {Key::ch(' '), {}},           {Key::ch(kEsc), {}},             {Key::ext(scan::Left), {}},
        {Key::ext(scan::Right), {}},  {Key::ext(scan::CtrlHome), {}},  {Key::ext(scan::CtrlPgUp), {}},
        {Key::ext(scan::AltUp), {}},  {Key::ext(scan::F1), {}},        {Key::brk(), {}},
        {Key::refused(), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(viewStepFor(c.key), c.step) << c.key;
}

TEST(ConsoleFrames, AWaitShowsTheScreenFirstAndAnUnchangedOneIsNotSentAgain) {
    ScriptedTerminal terminal("\r\r");
    Console console(terminal);
    console.screen().writeText("Shown");
    console.waitForEnter();
    ASSERT_EQ(terminal.frames(), 1);
    EXPECT_NE(terminal.sent().find("Shown"), std::string::npos) << terminal.sent();
    console.waitForEnter();
    EXPECT_EQ(terminal.frames(), 1);
}

TEST(ConsoleFrames, AResizeRedrawsInFull) {
    ScriptedTerminal terminal("\r");
    Console console(terminal);
    console.screen().writeText("Kept");
    console.present();
    terminal.resize({.rows = 30, .cols = 100, .sixteenColours = true, .linuxConsole = false});
    terminal.type("\r");
    console.waitForEnter();
    console.waitForEnter();
    ASSERT_EQ(terminal.frames(), 2);
    const std::string second = terminal.sent().substr(terminal.sent().rfind("\x1b[2J"));
    EXPECT_NE(second.find("Kept"), std::string::npos) << "the redraw left out the text";
}

// Too small a window: keys reach the program and the screen changes behind
// the notice; grown large enough, the whole screen is drawn at once.
TEST(ConsoleFrames, ASmallWindowShowsTheNoticeWhileKeysGoOnAndAGrowRedrawsAll) {
    ScriptedTerminal terminal("", {.inputIsTerminal = true, .outputIsTerminal = true,
                                   .caps = {.rows = 17, .cols = 60, .sixteenColours = true, .linuxConsole = false}});
    terminal.type("ab\r");
    terminal.resize({.rows = 25, .cols = 80, .sixteenColours = true, .linuxConsole = false});
    terminal.type("\r");
    Console console(terminal);
    console.screen().writeText("Hidden");
    EXPECT_EQ(console.waitKey(), Key::ch('a'));
    EXPECT_EQ(console.waitKey(), Key::ch('b'));
    console.screen().writeText("Behind");
    console.waitForEnter();
    ASSERT_NE(terminal.sent().find("this one is 60 x 17"), std::string::npos) << terminal.sent();
    EXPECT_EQ(terminal.sent().find("Hidden"), std::string::npos) << "the screen was drawn behind the notice";
    const size_t grown = terminal.sent().size();
    console.waitForEnter();
    const std::string redraw = terminal.sent().substr(grown);
    EXPECT_NE(redraw.find("\x1b[2J"), std::string::npos) << redraw;
    EXPECT_NE(redraw.find("HiddenBehind"), std::string::npos) << redraw;
}

TEST(ConsoleFinish, RedirectedOutputGetsTheFinalScreenAsPlainTextAndNoFrames) {
    ScriptedTerminal terminal("", {.inputIsTerminal = false, .outputIsTerminal = false, .caps = {}});
    Console console(terminal);
    console.screen().locate(2, 3);
    console.screen().writeText("\xC9\xCD\xBB");
    console.screen().beep();
    console.present();
    console.finish();
    EXPECT_EQ(terminal.frames(), 0);
    EXPECT_EQ(terminal.text(), "\n  ╔═╗\n");
    EXPECT_TRUE(terminal.restored());
}

// A signal while an answer is typed: what follows the program starts on a
// fresh row, below the cut answer.
TEST(ConsoleFinish, AfterASignalInAnAnswerTheTerminalIsLeftOnAFreshRow) {
    for (const bool typing : {true, false}) {
        SCOPED_TRACE(typing ? "in an answer" : "at a wait");
        ScriptedTerminal terminal("ab");
        terminal.signal(SIGHUP);
        Console console(terminal);
        if (typing) console.screen().setCursorVisible(true);  // as the answer line shows it
        EXPECT_TRUE(endOf<ProgramEnd>([&] { console.waitForEnter(); }));
        EXPECT_EQ(console.finish(), 0);
        EXPECT_EQ(terminal.sent().ends_with("\r\n"), typing) << testing::PrintToString(terminal.sent());
    }
}

TEST(ConsoleFinish, AFinalScreenThatCannotBeWrittenGivesItsErrno) {
    ScriptedTerminal terminal(
        "", {.inputIsTerminal = false, .outputIsTerminal = false, .caps = {}, .textWriteError = ENOSPC});
    Console console(terminal);
    console.screen().writeText("lost");
    EXPECT_EQ(console.finish(), ENOSPC);
    EXPECT_TRUE(terminal.restored());
}

TEST(ConsoleFinish, OnATerminalTheLastFrameIsSentAndTheTerminalGivenBack) {
    ScriptedTerminal terminal;
    Console console(terminal);
    console.screen().setColours(7, 1);
    console.screen().clearScreen();
    console.finish();
    EXPECT_EQ(terminal.frames(), 1);
    EXPECT_EQ(terminal.text(), "");
    EXPECT_TRUE(terminal.restored());
    // Row 25 grey on black.
    EXPECT_EQ(console.screen().cell(25, 1).attr, 0x07);
    EXPECT_EQ(console.screen().cell(24, 1).attr, 0x17);
}

}  // namespace
}  // namespace kestralin
