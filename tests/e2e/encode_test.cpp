// Menu selection 1, encoding a file: the five prompts, the seed refusals, the
// data-disk notice, the encoded bytes, and the files the answers name.
#include <stdlib.h>
#include <vterm.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "program_screens.h"
#include "terminal_harness.h"

namespace kestralin::e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kUnderline = VTERM_PROP_CURSORSHAPE_UNDERLINE;

struct Prompt {
    int row;
    const char* text;  // from column 23
    int answerCol;
};

constexpr std::array<Prompt, 5> kPrompts{{
    {9, "Enter name of file to encode.:", 53},
    {11, "Enter Drive\\Path of file.:", 49},
    {13, "Enter seed number [1 - 254].:", 52},
    {15, "Enter name for encoded file.:", 52},
    {17, "Enter Drive\\Path for encoded file.:", 58},
}};
constexpr int kSeedPrompt = 2;

// The dialog's screen with the first `shown` prompts and the answers given so
// far, all rows moved up by `scrolled` (the text that scrolled off is gone).
ScreenImage dialogScreen(const std::vector<std::string>& answers, size_t shown, int scrolled = 0) {
    ScreenImage s;
    for (size_t i = 0; i < shown; ++i) {
        const Prompt& p = kPrompts[i];
        s.put(p.row - scrolled, 23, p.text);
        if (i < answers.size()) s.put(p.row - scrolled, p.answerCol, answers[i]);
    }
    return s;
}

// The data-disk notice under the fifth answer.
ScreenImage& withNotice(ScreenImage& s, int scrolled = 0) {
    return s.box(19 - scrolled, 23, 21 - scrolled, 57).put(20 - scrolled, 25, "Insert data disk - press enter");
}

// A prompt waiting on `screen`: the cursor visible at its answer's first cell.
::testing::AssertionResult waitForPrompt(Terminal& t, const ScreenImage& screen, size_t index) {
    const Prompt& p = kPrompts[index];
    auto r = t.waitFor(
        [&](Terminal& s) {
            return screenIs(s, screen) && s.cursorVisible() && s.cursorRow() == p.row && s.cursorCol() == p.answerCol;
        },
        std::string("prompt \"") + p.text + "\" waiting at row " + std::to_string(p.row) + " col " +
            std::to_string(p.answerCol));
    if (!r) return r << screenDifference(t, screen);
    return r;
}

// Waits for each prompt in turn (colours and the overwrite cursor checked as
// it waits), answers it, and waits for the data-disk notice.
void fillInDialog(Terminal& t, const std::array<std::string, 5>& answers) {
    std::vector<std::string> given;
    for (size_t i = 0; i < answers.size(); ++i) {
        SCOPED_TRACE(std::string("prompt ") + kPrompts[i].text);
        ASSERT_TRUE(waitForPrompt(t, dialogScreen(given, i + 1), i));
        EXPECT_EQ(t.cursorShape(), kUnderline);
        EXPECT_TRUE(cellsColoured(t, 1, 25, kGrey, kBlue));
        t.send(answers[i] + "\r");
        given.push_back(answers[i]);
    }
    ScreenImage notice = dialogScreen(given, 5);
    withNotice(notice);
    ASSERT_TRUE(t.waitFor([&](Terminal& s) { return screenIs(s, notice) && !s.cursorVisible(); },
                          "the data-disk notice, cursor hidden"))
        << screenDifference(t, notice);
}

// --- files ---

class ScratchDir {
public:
    ScratchDir() {
        char pattern[] = "/tmp/kestralin-encode-XXXXXX";
        if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const fs::path& path() const { return path_; }
    void write(const fs::path& name, std::string_view bytes) const {
        fs::create_directories((path_ / name).parent_path());
        std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    bool exists(const fs::path& name) const { return fs::exists(path_ / name); }
    std::string read(const fs::path& name) const {
        std::ifstream in(path_ / name, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

private:
    fs::path path_;
};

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
// byte plus the seed, less 255 when the sum is past 255, halves to even.
std::string referenceEncoding(std::string_view input, float seed) {
    std::string out;
    for (char c : input) {
        auto b = static_cast<unsigned char>(c);
        if (b == 0x1A) break;
        double value = b + static_cast<double>(seed);
        if (value > 255) value -= 255;
        double whole = std::floor(value);
        double rest = value - whole;
        if (rest > 0.5 || (rest == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1;
        out += static_cast<char>(static_cast<int>(whole));
    }
    return out;
}

::testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    size_t i = 0;
    while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) ++i;
    auto hex = [](const std::string& s, size_t at) {
        if (at >= s.size()) return std::string("(end)");
        char buf[8];
        std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned char>(s[at]));
        return std::string(buf);
    };
    return ::testing::AssertionFailure() << actual.size() << " bytes, expected " << expected.size()
                                         << "; first difference at offset " << i << ": " << hex(actual, i)
                                         << ", expected " << hex(expected, i);
}

Terminal onTerminalIn(const ScratchDir& dir) {
    LaunchOptions options;
    options.workDir = dir.path();
    return Terminal(options);
}

// Keys from a pipe, the screen to a file, no terminal.
Terminal scriptedIn(const ScratchDir& dir, std::string keys) {
    LaunchOptions options;
    options.workDir = dir.path();
    options.withTerminal = false;
    options.stdinBytes = std::move(keys);
    return Terminal(options);
}

// One job's keys from the menu: selection 1, the five answers, Enter for the notice.
std::string jobKeys(const std::array<std::string, 5>& answers) {
    std::string keys = "1\n";
    for (const auto& a : answers) keys += a + "\n";
    return keys + "\n";
}

// --- on a terminal ---

TEST(EncodeDialog, PromptsThenNoticeThenEncodesAndReturnsToTheMenu) {
    ScratchDir dir;
    const std::string input = everyByteThenTextEnd();
    dir.write("plain.txt", input);
    Terminal t = onTerminalIn(dir);
    ASSERT_TRUE(reachMenu(t));
    t.send("1\r");
    ASSERT_NO_FATAL_FAILURE(fillInDialog(t, {"plain.txt", "./", "254", "coded.enc", "./"}));
    EXPECT_TRUE(cellsColoured(t, 1, 25, kGrey, kBlue));

    // Only Enter goes on; nothing is opened while the notice waits.
    t.send(" ");
    t.sendEsc();
    t.send("ay3\x1b[A\t\x7f");
    t.pumpFor(300ms);
    ScreenImage notice = dialogScreen({"plain.txt", "./", "254", "coded.enc", "./"}, 5);
    withNotice(notice);
    EXPECT_TRUE(screenIs(t, notice)) << screenDifference(t, notice) << t.dump();
    EXPECT_FALSE(t.cursorVisible());
    ASSERT_TRUE(t.running()) << t.dump();
    EXPECT_FALSE(dir.exists("coded.enc")) << "the output exists before Enter";

    t.send("\r");
    ASSERT_TRUE(t.waitFor(menuShown, "the menu after the job"));
    EXPECT_TRUE(cellsColoured(t, 1, 25, kGrey, kBlue));
    EXPECT_TRUE(sameBytes(dir.read("coded.enc"), referenceEncoding(input, 254)));
    EXPECT_EQ(dir.read("plain.txt"), input) << "the input was changed";

    t.send("3\r");
    EXPECT_EQ(t.waitExit(), 0) << t.dump();
}

TEST(EncodeDialog, SeedsOutsideTheRangeAreBlankedAndAskedForAgain) {
    ScratchDir dir;
    const std::string input = everyByteThenTextEnd();
    dir.write("in.txt", input);
    Terminal t = onTerminalIn(dir);
    ASSERT_TRUE(reachMenu(t));
    t.send("1\r");
    const std::vector<std::string> given{"in.txt", ""};
    ASSERT_TRUE(waitForPrompt(t, dialogScreen({}, 1), 0));
    t.send(given[0] + "\r");
    ASSERT_TRUE(waitForPrompt(t, dialogScreen({given[0]}, 2), 1));
    t.send(given[1] + "\r");

    // Row 13 from the answer's first cell as the screen holds it: each answer
    // overwrites it, each refusal blanks three cells and leaves the rest.
    std::string cells(80 - 52 + 1, ' ');
    auto seedScreen = [&] { return dialogScreen(given, 3).put(13, 52, cells); };
    ASSERT_TRUE(waitForPrompt(t, seedScreen(), kSeedPrompt));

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
        ASSERT_TRUE(waitForPrompt(t, seedScreen(), kSeedPrompt));
        EXPECT_EQ(t.cursorShape(), kUnderline);
        EXPECT_TRUE(cellsColoured(t, 1, 25, kGrey, kBlue));
    }
    // What the refusals left beyond the third cell is still there.
    EXPECT_EQ(t.text(13, 55, 2), "05");

    // 1 is taken: the next prompt, row 13 keeping the leftovers.
    t.send("1\r");
    cells[0] = '1';
    ASSERT_TRUE(waitForPrompt(t, dialogScreen(given, 4).put(13, 52, cells), 3));
    t.send("out.enc\r");
    ASSERT_TRUE(waitForPrompt(t, dialogScreen(given, 5).put(13, 52, cells).put(15, 52, "out.enc"), 4));
    t.send("\r");
    ASSERT_TRUE(t.waitForText(20, 25, "Insert data disk - press enter"));
    t.send("\r");
    ASSERT_TRUE(t.waitFor(menuShown, "the menu after the job"));
    // Encoded with the seed taken, 1, not with a refused one or the leftovers.
    EXPECT_TRUE(sameBytes(dir.read("out.enc"), referenceEncoding(input, 1)));
    t.send("3\r");
    EXPECT_EQ(t.waitExit(), 0) << t.dump();
}

// --- scripted ---

TEST(EncodeScripted, EachSeedShiftsEveryByteWithTheWrapAt255) {
    ScratchDir dir;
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
        EXPECT_TRUE(sameBytes(dir.read(name), referenceEncoding(input, std::stof(seeds[i]))));
    }
    // The screen in the file is plain text.
    EXPECT_EQ(t.stdoutText().find('\x1b'), std::string::npos) << t.stdoutText();
}

TEST(EncodeScripted, NoTextBeforeTheEndLeavesAnEmptyOutput) {
    ScratchDir dir;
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
    ScratchDir dir;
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
        EXPECT_TRUE(sameBytes(dir.read(c.written), referenceEncoding(dir.read(c.opened), 5)))
            << "expected " << c.opened << " encoded into " << c.written;
        EXPECT_FALSE(dir.exists(c.notWritten)) << c.notWritten;
    }
}

}  // namespace
}  // namespace kestralin::e2e
