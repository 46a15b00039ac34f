// Menu selection 1, encoding a file: the five prompts, the seed refusals, the
// data-disk notice, the encoded bytes, and the files the answers name.
#include <vterm.h>

#include <cmath>
#include <span>

#include "program_screens.h"
#include "terminal_harness.h"

namespace kestralin::e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kUnderline = VTERM_PROP_CURSORSHAPE_UNDERLINE;

constexpr size_t kSeedPrompt = 2;

// Waits for each prompt in turn (colours and the overwrite cursor checked as
// it waits), answers it, and waits for the data-disk notice.
void fillInDialog(Terminal& t, const EncodeAnswers& answers) {
    for (size_t i = 0; i < answers.size(); ++i) {
        SCOPED_TRACE("prompt " + std::string(kEncodeDialog[i].text));
        ASSERT_TRUE(waitForPrompt(t, dialogScreen(kEncodeDialog, i + 1, std::span(answers).first(i)), kEncodeDialog[i]));
        EXPECT_EQ(t.cursorShape(), kUnderline);
        EXPECT_TRUE(cellsColoured(t, 1, 25, kGrey, kBlue));
        t.send(answers[i] + "\r");
    }
    ASSERT_TRUE(waitForNotice(t, encodeNoticeScreen(answers), "the data-disk notice"));
}

// --- files ---

// Every byte value but the end-of-text byte, line ends in both orders, 00 and
// FF again; then the end-of-text byte and more that must not be encoded.
std::string everyByteThenTextEnd() {
    std::string s;
    for (int b = 0; b < 256; ++b) {
        if (b != 0x1A) s += static_cast<char>(b);
    }
    s += "\r\n\n\r";
    s += '\0';
    s += "\xff\xfe";
    s += '\x1a';
    s += "after the end\r\n\x01\x02\x1a\xff";
    return s;
}

// The encoding worked out here from its rule: up to the first 1A byte, each
// byte plus the seed, less 255 when the sum is past 255, halves to even. Not
// shiftedUp: that one takes whole seeds and every byte, and these tests give
// fractional seeds and inputs that go on past a 1A.
std::string referenceEncoding(std::string_view input, float seed) {
    std::string out;
    for (char c : input) {
        auto b = static_cast<unsigned char>(c);
        if (b == 0x1A) break;
        double value = b + static_cast<double>(seed);
        if (value > 255) value -= 255;
        double whole = std::trunc(value);
        if (whole > value) whole -= 1;  // rounded down
        double rest = value - whole;
        if (rest > 0.5 || (rest == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1;
        out += static_cast<char>(static_cast<int>(whole));
    }
    return out;
}

// One job's keys from the menu: selection 1, the five answers, Enter for the notice.
std::string jobKeys(const EncodeAnswers& answers) {
    std::string keys = "1\n";
    for (const auto& a : answers) keys += a + "\n";
    return keys + "\n";
}

// --- on a terminal ---

TEST(EncodeDialog, PromptsThenNoticeThenEncodesAndReturnsToTheMenu) {
    ScratchDirectory dir;
    const std::string input = everyByteThenTextEnd();
    dir.write("plain.txt", input);
    Terminal t = onTerminalIn(dir);
    ASSERT_TRUE(reachMenu(t));
    t.send("1\r");
    const EncodeAnswers answers{"plain.txt", "./", "254", "coded.enc", "./"};
    ASSERT_NO_FATAL_FAILURE(fillInDialog(t, answers));
    EXPECT_TRUE(cellsColoured(t, 1, 25, kGrey, kBlue));

    // Only Enter goes on; nothing is opened while the notice waits. Esc comes
    // last: what it does here cannot be seen, so no key may follow it
    // before the watch.
    t.send(" ");
    t.send("ay3\x1b[A\t\x7f");
    t.sendEsc();
    const GoldenScreen notice = encodeNoticeScreen(answers);
    t.changesWithin([&](Terminal& s) {
        return !screenIs(s, notice) || s.cursorVisible() || !s.running() || dir.exists("coded.enc");
    });
    EXPECT_TRUE(screenIs(t, notice)) << screenDifference(t, notice) << t.dump();
    EXPECT_FALSE(t.cursorVisible());
    ASSERT_TRUE(t.running()) << t.dump();
    EXPECT_FALSE(dir.exists("coded.enc")) << "the output exists before Enter";

    t.send("\r");
    ASSERT_TRUE(t.waitFor(menuShown, "the menu after the job"));
    EXPECT_TRUE(cellsColoured(t, 1, 25, kGrey, kBlue));
    EXPECT_TRUE(bytesEqual(dir.read("coded.enc"), referenceEncoding(input, 254)));
    EXPECT_EQ(dir.read("plain.txt"), input) << "the input was changed";

    t.send("3\r");
    EXPECT_EQ(t.waitExit(), 0) << t.dump();
}

TEST(EncodeDialog, SeedsOutsideTheRangeAreBlankedAndAskedForAgain) {
    ScratchDirectory dir;
    const std::string input = everyByteThenTextEnd();
    dir.write("in.txt", input);
    Terminal t = onTerminalIn(dir);
    ASSERT_TRUE(reachMenu(t));
    t.send("1\r");
    const std::vector<std::string> given{"in.txt", ""};
    ASSERT_TRUE(waitForPrompt(t, dialogScreen(kEncodeDialog, 1, {}), kEncodeDialog[0]));
    t.send(given[0] + "\r");
    ASSERT_TRUE(waitForPrompt(t, dialogScreen(kEncodeDialog, 2, std::span(given).first(1)), kEncodeDialog[1]));
    t.send(given[1] + "\r");

    // Row 13 from the answer's first cell as the screen holds it: each answer
    // overwrites it, each refusal blanks three cells and leaves the rest.
    std::string cells(80 - 52 + 1, ' ');
    auto seedScreen = [&] { return dialogScreen(kEncodeDialog, 3, given).put(13, 52, cells); };
    ASSERT_TRUE(waitForPrompt(t, seedScreen(), kEncodeDialog[kSeedPrompt]));

    // 13.0 reads as 13; 0.9 and 254.5 are refused before any rounding.
    for (std::string answer : {"0", "13", "255", "300", "13.0", "0.9", "-5", "254.5", "1300"}) {
        SCOPED_TRACE("seed " + answer);
        t.send(answer);
        cells.replace(0, answer.size(), answer);
        ASSERT_TRUE(t.waitFor(
            [&](Terminal& s) { return s.textAt(13, 52, cells) && s.cursorCol() == 52 + int(answer.size()); },
            "the seed echoed"));
        t.send("\r");
        cells.replace(0, 3, "   ");
        ASSERT_TRUE(waitForPrompt(t, seedScreen(), kEncodeDialog[kSeedPrompt]));
        EXPECT_EQ(t.cursorShape(), kUnderline);
        EXPECT_TRUE(cellsColoured(t, 1, 25, kGrey, kBlue));
    }
    // What the refusals left beyond the third cell is still there.
    EXPECT_EQ(t.text(13, 55, 2), "05");

    // 1 is taken: the next prompt, row 13 keeping the leftovers.
    t.send("1\r");
    cells[0] = '1';
    ASSERT_TRUE(waitForPrompt(t, dialogScreen(kEncodeDialog, 4, given).put(13, 52, cells), kEncodeDialog[3]));
    t.send("out.enc\r");
    ASSERT_TRUE(waitForPrompt(t, dialogScreen(kEncodeDialog, 5, given).put(13, 52, cells).put(15, 52, "out.enc"),
                              kEncodeDialog[4]));
    t.send("\r");
    ASSERT_TRUE(t.waitForText(20, kDataDiskNotice.textCol, kDataDiskNotice.text));
    t.send("\r");
    ASSERT_TRUE(t.waitFor(menuShown, "the menu after the job"));
    // Encoded with the seed taken, 1, not with a refused one or the leftovers.
    EXPECT_TRUE(bytesEqual(dir.read("out.enc"), referenceEncoding(input, 1)));
    t.send("3\r");
    EXPECT_EQ(t.waitExit(), 0) << t.dump();
}

// --- scripted ---

TEST(EncodeScripted, EachSeedShiftsEveryByteWithTheWrapAt255) {
    ScratchDirectory dir;
    const std::string input = everyByteThenTextEnd();
    dir.write("all.bin", input);
    // 2.5 and 13.5: fractions, halves to even; 13.5 next to the refused 13.
    const std::vector<std::string> seeds{"1", "2", "26", "127", "254", "2.5", "13.5"};
    std::string keys = " ";
    for (size_t i = 0; i < seeds.size(); ++i) {
        keys += jobKeys({"all.bin", "", seeds[i], "out" + std::to_string(i) + ".enc", ""});
    }
    Terminal t = scriptedIn(dir, keys + "3\n");
    EXPECT_EQ(t.waitExit(), 0) << t.stdoutText() << t.stderrText();

    for (size_t i = 0; i < seeds.size(); ++i) {
        SCOPED_TRACE("seed " + seeds[i]);
        std::string name = "out" + std::to_string(i) + ".enc";
        ASSERT_TRUE(dir.exists(name));
        EXPECT_TRUE(bytesEqual(dir.read(name), referenceEncoding(input, std::stof(seeds[i]))));
    }
    // The screen in the file is plain text.
    EXPECT_EQ(t.stdoutText().find('\x1b'), std::string::npos) << t.stdoutText();
}

TEST(EncodeScripted, NoTextBeforeTheEndLeavesAnEmptyOutput) {
    ScratchDirectory dir;
    struct Case {
        const char* name;
        std::string input;
    };
    const std::vector<Case> cases{{"empty", ""}, {"text end first", std::string("\x1a") + "not encoded"}};
    std::string keys = " ";
    for (size_t i = 0; i < cases.size(); ++i) {
        std::string in = "in" + std::to_string(i) + ".txt";
        std::string out = "out" + std::to_string(i) + ".enc";
        dir.write(in, cases[i].input);
        dir.write(out, std::string(1000, 'x'));
        keys += jobKeys({in, "", "9", out, ""});
    }
    Terminal t = scriptedIn(dir, keys + "3\n");
    EXPECT_EQ(t.waitExit(), 0) << t.stdoutText() << t.stderrText();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        std::string out = "out" + std::to_string(i) + ".enc";
        ASSERT_TRUE(dir.exists(out));
        EXPECT_EQ(fs::file_size(dir.path() / out), 0u);
    }
}

TEST(EncodeScripted, DirectoryAnswersAreJoinedOntoTheNamesAsTyped) {
    ScratchDirectory dir;
    // Decoys where a wrong join would land, so that one shows as the wrong bytes.
    dir.write("DATAX.TXT", "joined straight on");
    dir.write("DATA/X.TXT", "decoy: a separator added");
    dir.write("sub/X.TXT", "inside sub");
    dir.write("sub\\X.TXT", "decoy: the backslash kept in the name");
    fs::create_directories(dir.path() / "OUT");
    fs::create_directories(dir.path() / "osub");

    struct Case {
        const char* inDir;
        const char* opened;
        const char* outDir;
        const char* outName;
        const char* written;
        const char* notWritten;
    };
    const std::vector<Case> cases{
        {"DATA", "DATAX.TXT", "OUT", "1.ENC", "OUT1.ENC", "OUT/1.ENC"},
        {"sub\\", "sub/X.TXT", "osub\\", "2.ENC", "osub/2.ENC", "osub\\2.ENC"},
        {"sub/", "sub/X.TXT", "osub/", "3.ENC", "osub/3.ENC", "osub3.ENC"},
    };
    std::string keys = " ";
    for (const Case& c : cases) keys += jobKeys({"X.TXT", c.inDir, "5", c.outName, c.outDir});
    Terminal t = scriptedIn(dir, keys + "3\n");
    EXPECT_EQ(t.waitExit(), 0) << t.stdoutText() << t.stderrText();

    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("directories \"") + c.inDir + "\" and \"" + c.outDir + "\"");
        ASSERT_TRUE(dir.exists(c.written)) << c.written;
        EXPECT_TRUE(bytesEqual(dir.read(c.written), referenceEncoding(dir.read(c.opened), 5)))
            << "expected " << c.opened << " encoded into " << c.written;
        EXPECT_FALSE(dir.exists(c.notWritten)) << c.notWritten;
    }
}

}  // namespace
}  // namespace kestralin::e2e
