// The locale's character set: under ISO-8859-1 on an 8-bit terminal the
// frames come through the terminal's line-drawing set, no byte the terminal
// takes as a C1 code is ever sent, and keys typed in the set are read in it,
// in a set of several bytes a character (Big5, GB18030) character by
// character; the C and POSIX locales and a missing one are taken as UTF-8.
#include <csignal>
#include <string>

#include "program_screens.h"
#include "terminal_harness.h"

namespace kestralin::e2e {
namespace {

constexpr const char* kLatin1Locale = "LANG=en_US.ISO-8859-1";

// The picture as an 8-bit terminal shows it: the frames' double lines drawn
// as the single lines of its line-drawing set.
GoldenScreen withSingleLines(const GoldenScreen& image) {
    const std::pair<const char*, const char*> singleFor[] = {{"╔", "┌"}, {"╗", "┐"}, {"╚", "└"},
                                                             {"╝", "┘"}, {"═", "─"}, {"║", "│"}};
    GoldenScreen single(image.rows(), static_cast<int>(image.cells().at(0).size()));
    for (int row = 1; row <= image.rows(); ++row) {
        const auto& cells = image.cells()[static_cast<size_t>(row - 1)];
        for (size_t col = 0; col < cells.size(); ++col) {
            std::string glyph = cells[col];
            for (const auto& [dbl, sgl] : singleFor)
                if (glyph == dbl) glyph = sgl;
            single.put(row, static_cast<int>(col) + 1, glyph);
        }
    }
    return single;
}

LaunchOptions eightBitTerminal(const char* locale) {
    LaunchOptions options;
    options.environment = {locale};
    options.utf8Terminal = false;
    return options;
}
LaunchOptions latin1Terminal() { return eightBitTerminal(kLatin1Locale); }

// A question of a dialog, its cursor at the answer.
::testing::AssertionResult awaitPrompt(Terminal& t, const DialogPrompt& prompt) {
    return t.waitFor(
        [&](Terminal& s) { return s.textAt(prompt.row, kPromptCol, prompt.text) && s.cursorCol() == prompt.answerCol; },
        prompt.text);
}

// The encode dialog's answers from its question `first` on, up to the data-disk notice.
::testing::AssertionResult answerEncodeFrom(Terminal& t, size_t first, const std::vector<std::string>& answers) {
    for (size_t i = 0; i < answers.size(); ++i) {
        if (auto r = awaitPrompt(t, kEncodeDialog.at(first + i)); !r) return r;
        t.send(answers[i] + "\r");
    }
    return t.waitForText(20, kDataDiskNotice.textCol, kDataDiskNotice.text);
}

// The notice taken and the job done: the menu again.
::testing::AssertionResult menuAfterTheJob(Terminal& t) {
    t.send("\r");
    static const GoldenScreen menu = withSingleLines(menuScreen());
    return t.waitFor([](Terminal& s) { return s.cursorVisible() && screenIs(s, menu); }, "the menu after the job");
}

// From the title to the encode dialog's first question.
::testing::AssertionResult reachEncodeDialog(Terminal& t) {
    static const GoldenScreen title = withSingleLines(titleScreen());
    if (auto r = waitForScreen(t, title, "the title"); !r) return r;
    t.send(" 1\r");
    return awaitPrompt(t, kEncodeDialog[0]);
}


// The first byte the terminal would take as a C1 code, if any.
::testing::AssertionResult noC1Byte(const std::string& transcript) {
    for (size_t i = 0; i < transcript.size(); ++i) {
        const auto byte = static_cast<uint8_t>(transcript[i]);
        if (byte >= 0x80 && byte <= 0x9F) {
            return ::testing::AssertionFailure() << "byte " << std::hex << int(byte) << " at " << std::dec << i
                                                 << " of the output";
        }
    }
    return ::testing::AssertionSuccess();
}

// After the last switch to the line-drawing set, the switch back.
::testing::AssertionResult ordinaryCharactersAtTheEnd(const std::string& transcript) {
    const size_t entered = transcript.rfind("\x1b(0");
    if (entered == std::string::npos) return ::testing::AssertionFailure() << "the line-drawing set was never used";
    if (transcript.find("\x1b(B", entered) == std::string::npos)
        return ::testing::AssertionFailure() << "the terminal was left in its line-drawing set";
    return ::testing::AssertionSuccess();
}

TEST(CharacterSets, UnderLatin1TheFramesComeThroughTheLineDrawingSet) {
    Terminal t(latin1Terminal());
    static const GoldenScreen title = withSingleLines(titleScreen());
    ASSERT_TRUE(waitForScreen(t, title, "the title with the terminal's own lines"));
    EXPECT_FALSE(t.cursorVisible());
    EXPECT_TRUE(cellsColoured(t, 1, 25, kGrey, kBlue));
    t.send(" ");
    static const GoldenScreen menu = withSingleLines(menuScreen());
    ASSERT_TRUE(t.waitFor(
        [](Terminal& s) { return s.cursorVisible() && s.cursorRow() == 19 && s.cursorCol() == 48 && screenIs(s, menu); },
        "the menu with the terminal's own lines"));
    t.send("3\r");
    EXPECT_EQ(t.waitExit(), 0);
    EXPECT_TRUE(noC1Byte(t.transcript()));
    EXPECT_TRUE(ordinaryCharactersAtTheEnd(t.transcript()));
    EXPECT_EQ(t.transcript().find("\xe2\x95"), std::string::npos) << "a frame glyph went out as UTF-8";
    EXPECT_TRUE(t.termiosRestored());
    expectDefaultPen(t);
}

// é typed on a Latin-1 terminal is one byte, E9: the program takes it as the
// code page's 82, whose host name is é in the locale's set, E9 again, and
// finds the file.
TEST(CharacterSets, ALatin1EAcuteTypedIsTheCodePagesEAcute) {
    ScratchDirectory dir;
    dir.write("\xe9t\xe9.txt", "summer");
    LaunchOptions options = latin1Terminal();
    options.workDir = dir.path();
    Terminal t(options);
    static const GoldenScreen title = withSingleLines(titleScreen());
    ASSERT_TRUE(waitForScreen(t, title, "the title"));
    t.send(" 1\r");
    const DialogPrompt& first = kEncodeDialog[0];
    ASSERT_TRUE(t.waitFor(
        [&](Terminal& s) { return s.textAt(first.row, kPromptCol, first.text) && s.cursorCol() == first.answerCol; },
        "the first question"));
    t.send("\xe9t\xe9.txt");
    // Seven characters echoed, the e acutes as Latin-1 bytes.
    ASSERT_TRUE(t.waitFor([](Terminal& s) { return s.cursorRow() == 9 && s.cursorCol() == 60; }, "the name echoed"));
    EXPECT_NE(t.transcript().find("\xe9t\xe9.txt"), std::string::npos);
    t.send("\r\r1\rout.enc\r\r");
    ASSERT_TRUE(t.waitForText(20, kDataDiskNotice.textCol, kDataDiskNotice.text));
    ASSERT_TRUE(menuAfterTheJob(t));
    EXPECT_TRUE(bytesEqual(dir.read("out.enc"), shiftedUp("summer", 1)));
    t.send("3\r");
    EXPECT_EQ(t.waitExit(), 0);
    EXPECT_TRUE(noC1Byte(t.transcript()));
}

// A redirected output's final screen is plain UTF-8 text whatever the locale,
// and piped keys are UTF-8 too: here a name with an e acute, found as such.
TEST(CharacterSets, UnderLatin1ARedirectedRunStaysUtf8) {
    ScratchDirectory dir;
    dir.write("caf\xc3\xa9.txt", "tea");
    LaunchOptions options;
    options.workDir = dir.path();
    options.withTerminal = false;
    options.environment = {kLatin1Locale};
    options.stdinBytes = " 1\ncaf\xc3\xa9.txt\n\n3\nout.enc\n\n\n";
    Terminal t(options);
    EXPECT_EQ(t.waitExit(), 62) << t.stderrText();
    EXPECT_TRUE(bytesEqual(dir.read("out.enc"), shiftedUp("tea", 3)));
    const std::string screen = t.stdoutText();
    EXPECT_NE(screen.find("\xe2\x95\x94"), std::string::npos) << "the menu's frame corner in UTF-8\n" << screen;
    EXPECT_NE(screen.find("Input past end of file"), std::string::npos) << screen;
}

// Where the locale says nothing of the terminal's set, it is UTF-8.
TEST(CharacterSets, TheCAndPosixLocalesAndAMissingOneAreUtf8) {
    for (const char* locale : {"LANG=C", "LANG=POSIX", "LANG=xx_NO.SUCH-SET"}) {
        SCOPED_TRACE(locale);
        LaunchOptions options;
        options.environment = {locale};
        Terminal t(options);
        ASSERT_TRUE(t.waitFor(titleShown, "the title in UTF-8"));
        EXPECT_EQ(t.transcript().find("\x1b(0"), std::string::npos);
        t.signal(SIGTERM);
        EXPECT_EQ(t.waitExit(), 128 + SIGTERM);
    }
}

// File names are bytes in the locale's set: under Latin-1 café.txt is
// caf E9 .txt, whether typed first or as the new name a missing one asks for,
// and an output typed sé.enc is made as s E9 .enc, never as UTF-8.
TEST(CharacterSets, UnderLatin1FileNamesAreLatin1Bytes) {
    ScratchDirectory dir;
    dir.write("caf\xe9.txt", "latin");
    dir.write("caf\xc3\xa9.txt", "the name in UTF-8");
    LaunchOptions options = latin1Terminal();
    options.workDir = dir.path();
    Terminal t(options);
    ASSERT_TRUE(reachEncodeDialog(t));
    t.send("th\xe9.txt\r");
    ASSERT_TRUE(answerEncodeFrom(t, 1, {"", "4", "s\xe9.enc", ""}));
    t.send("\r");
    // The missing name, and the new one asked for, shown as typed: é as E9.
    ASSERT_TRUE(t.waitForText(22, 1, "FILE NOT FOUND. NEW FILE NAME? "));
    const DialogPrompt& name = kEncodeDialog[0];
    EXPECT_TRUE(t.textAt(name.row, name.answerCol, "thi.txt")) << t.dump();  // the emulator drops the high bit
    t.send("caf\xe9.txt");
    ASSERT_TRUE(t.waitForText(22, 32, "cafi.txt"));
    ASSERT_TRUE(menuAfterTheJob(t));
    EXPECT_TRUE(bytesEqual(dir.read("s\xe9.enc"), shiftedUp("latin", 4)));
    EXPECT_FALSE(dir.exists("s\xc3\xa9.enc"));
    t.send("3\r");
    EXPECT_EQ(t.waitExit(), 0);
    EXPECT_TRUE(noC1Byte(t.transcript()));
}

// --- sets of several bytes a character ---

constexpr const char* kBig5Locale = "LANG=zh_TW.BIG5";
constexpr const char* kGb18030Locale = "LANG=zh_CN.GB18030";


// A5 5C under Big5 is one character the page lacks: refused whole with one
// beep, its trail byte no backslash. The name is AB, not the file B in A.
TEST(CharacterSets, UnderBig5ACharacterThePageLacksIsRefusedWhole) {
    ScratchDirectory dir;
    dir.write("AB", "whole");
    dir.write("A/B", "the trail byte as a backslash");
    LaunchOptions options = eightBitTerminal(kBig5Locale);
    options.workDir = dir.path();
    Terminal t(options);
    ASSERT_TRUE(reachEncodeDialog(t));
    const int bells = t.bells();
    t.send("A\xa5\x5c" "B");
    const DialogPrompt& name = kEncodeDialog[0];
    ASSERT_TRUE(t.waitFor([&](Terminal& s) { return s.cursorCol() == name.answerCol + 2; }, "A and B echoed"));
    EXPECT_EQ(t.text(name.row, name.answerCol, 3), "AB ");
    t.send("\r");
    ASSERT_TRUE(answerEncodeFrom(t, 1, {"", "5", "out.enc", ""}));
    ASSERT_TRUE(menuAfterTheJob(t));
    EXPECT_EQ(t.bells() - bells, 1);
    EXPECT_TRUE(bytesEqual(dir.read("out.enc"), shiftedUp("whole", 5)));
    t.send("3\r");
    EXPECT_EQ(t.waitExit(), 0);
    EXPECT_TRUE(noC1Byte(t.transcript()));
}

// GB18030's four-byte forms carry digits as their second and fourth bytes:
// at the seed prompt a four-byte character types none of them. 81 30 81 30
// (U+0080) is none of the page's: one beep. 81 30 87 32 is A diaeresis, the
// page's 8E, and names the file in the set's own four bytes.
TEST(CharacterSets, UnderGb18030AFourByteCharacterIsOneCharacter) {
    ScratchDirectory dir;
    dir.write("\x81\x30\x87\x32.txt", "four bytes");
    LaunchOptions options = eightBitTerminal(kGb18030Locale);
    options.workDir = dir.path();
    Terminal t(options);
    ASSERT_TRUE(reachEncodeDialog(t));
    t.send("\x81\x30\x87\x32.txt\r");
    ASSERT_TRUE(awaitPrompt(t, kEncodeDialog[1]));
    t.send("\r");
    ASSERT_TRUE(awaitPrompt(t, kEncodeDialog[2]));
    const int bells = t.bells();
    t.send("1\x81\x30\x81\x30");
    const DialogPrompt& seed = kEncodeDialog[2];
    ASSERT_TRUE(t.waitFor([&](Terminal& s) { return s.bells() > bells && s.cursorCol() == seed.answerCol + 1; },
                          "1 echoed and a beep"));
    t.send("2");
    ASSERT_TRUE(t.waitFor([&](Terminal& s) { return s.cursorCol() == seed.answerCol + 2; }, "2 echoed"));
    EXPECT_EQ(t.text(seed.row, seed.answerCol, 3), "12 ");
    EXPECT_EQ(t.bells() - bells, 1);
    t.send("\r");
    ASSERT_TRUE(answerEncodeFrom(t, 3, {"out.enc", ""}));
    ASSERT_TRUE(menuAfterTheJob(t));
    EXPECT_TRUE(bytesEqual(dir.read("out.enc"), shiftedUp("four bytes", 12)));
    t.send("3\r");
    EXPECT_EQ(t.waitExit(), 0);
}

}  // namespace
}  // namespace kestralin::e2e
