// Menu selection 2, decoding a file: where the answer sends the output, the
// disk round trip, the decoded text shown on the screen, the printer's
// notices, and an output named as its own input.
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "program_screens.h"
#include "terminal_harness.h"

namespace kestralin::e2e {
namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

// Every byte value but the two a round trip cannot keep: 1A ends an encoding's
// input, and FF comes back as 00 (both shift to the seed itself).
std::string everyByteARoundTripKeeps() {
    std::string s;
    for (int b = 0; b < 255; ++b) {
        if (b != 0x1A) s += static_cast<char>(b);
    }
    return s;
}

// --- where the output goes ---

enum class Device { Disk, Printer, Screen };

struct DestinationCase {
    const char* answer;
    Device device;
};

// The input ends after one more answer, so each run's final screen shows the
// step the destination led to.
TEST(DecodeScripted, OnlyPOrSInFullChooseThePrinterOrTheScreen) {
    ScratchDirectory dir;
    const std::string text = "Decoded text";
    dir.write("in.enc", shiftedUp(text, 42));
    const std::vector<DestinationCase> cases{
        {"P", Device::Printer}, {"p", Device::Printer}, {"S", Device::Screen}, {"s", Device::Screen},
        {"D", Device::Disk},    {"d", Device::Disk},    {"x", Device::Disk},   {"PRINTER", Device::Disk},
        {"Screen", Device::Disk}, {"", Device::Disk},
    };
    for (const DestinationCase& c : cases) {
        SCOPED_TRACE("destination \""s + c.answer + "\"");
        Terminal t = scriptedIn(dir, " 2\nin.enc\n\n42\n"s + c.answer + "\nout.dec\n");
        EXPECT_EQ(t.waitExit(), 62) << t.stdoutText() << t.stderrText();

        GoldenScreen expected;
        switch (c.device) {
            case Device::Disk: {
                const std::array<std::string, 5> answers{"in.enc", "", "42", c.answer, "out.dec"};
                expected = dialogScreen(kDecodeDialog, kDecodeDialog.size(), answers);
                expected.put(20, 1, "Input past end of file");
                break;
            }
            case Device::Printer:
                // The Enter meant for the output name passed the printer notice.
                withDataDiskNotice(withPrinterNotice(expected), 14).put(18, 1, "Input past end of file");
                break;
            case Device::Screen:
                // ... or the data-disk notice, and the text was shown.
                withClosingNotice(expected.put(1, 1, text), 3).put(7, 1, "Input past end of file");
                break;
        }
        EXPECT_TRUE(plainScreenIs(t.stdoutText(), expected));
        EXPECT_FALSE(dir.exists("out.dec"));
    }
}

// --- to disk ---

TEST(DecodeDialog, DiskRoundTripKeepsEveryByteAfterAnEncoded1A) {
    ScratchDirectory dir;
    // 239 + 42 - 255 = 1A: the encoded file holds the end-of-text byte with more after it.
    const std::string text = "Before the mark\r\n\xef"s + "after it\r\n" + everyByteARoundTripKeeps() + "\xef\xef" + "end";
    dir.write("plain.txt", text);
    fs::create_directory(dir.path() / "dec");
    Terminal t = onTerminalIn(dir);
    ASSERT_TRUE(reachMenu(t));

    ASSERT_TRUE(answerEncodeDialog(t, {"plain.txt", "", "42", "coded.enc", ""}));
    t.send("\r");
    ASSERT_TRUE(t.waitFor(menuShown, "the menu after encoding"));
    const std::string encoded = dir.read("coded.enc");
    ASSERT_TRUE(bytesEqual(encoded, shiftedUp(text, 42)));
    ASSERT_LT(encoded.find('\x1a'), 20u) << "the text must encode to a 1A early on";

    GoldenScreen screen;
    ASSERT_TRUE(answerDecodeDialog(t, screen, {"coded.enc", ""}));
    // A refused seed loses its first three cells and is asked for again.
    for (const char* refused : {"1300", "13"}) {
        ASSERT_TRUE(answerPrompt(t, screen, kDecodeDialog[2], refused));
        screen.put(13, 52, "   ");
    }
    ASSERT_TRUE(answerPrompt(t, screen, kDecodeDialog[2], "42"));
    ASSERT_TRUE(answerPrompt(t, screen, kDecodeDialog[3], "D"));
    ASSERT_TRUE(answerPrompt(t, screen, kDecodeDialog[4], "plain.dec"));
    ASSERT_TRUE(answerPrompt(t, screen, kDecodeDialog[5], "dec\\"));
    // Under the last prompt, with nothing scrolled.
    ASSERT_TRUE(waitForNotice(t, withDataDiskNotice(screen, 21), "the decode dialog's data-disk notice"));
    EXPECT_TRUE(cellsColoured(t, 1, 25, kGrey, kBlue));
    EXPECT_FALSE(dir.exists("dec/plain.dec")) << "the output exists before Enter";

    t.send("\r");
    ASSERT_TRUE(t.waitFor(menuShown, "the menu after decoding"));
    EXPECT_TRUE(bytesEqual(dir.read("dec/plain.dec"), text));
    EXPECT_EQ(dir.read("coded.enc"), encoded) << "the input was changed";
    t.send("3\r");
    EXPECT_EQ(t.waitExit(), 0) << t.dump();
}

// Both spellings name the one file: opening it for output would empty the input.
TEST(DecodeScripted, OutputNamedAsTheInputEndsWithFileAlreadyOpen) {
    ScratchDirectory dir;
    const std::string encoded = shiftedUp("the only copy\r\n", 17);
    for (const char* outputDirectory : {"", "./"}) {
        SCOPED_TRACE("output directory \""s + outputDirectory + "\"");
        dir.write("data.enc", encoded);
        Terminal t = scriptedIn(dir, " 2\ndata.enc\n\n17\nD\ndata.enc\n"s + outputDirectory + "\n\n");
        EXPECT_EQ(t.waitExit(), 55) << t.stdoutText() << t.stderrText();

        // The notice left the cursor on row 24: each line end there scrolls.
        const std::array<std::string, 6> answers{"data.enc", "", "17", "D", "data.enc", outputDirectory};
        GoldenScreen ended = dialogScreen(kDecodeDialog, answers.size(), answers);
        withDataDiskNotice(ended, 21).scroll().put(24, 1, "File already open").scroll();
        EXPECT_TRUE(plainScreenIs(t.stdoutText(), ended));
        EXPECT_EQ(dir.read("data.enc"), encoded) << "the input was changed";
    }
}

// --- to the screen ---

// Each case's text, and the screen it leaves written out by hand: the bytes
// shown one at a time from the top-left of a cleared screen by the console's
// rules, then the closing notice with its top border at `noticeTop`.
struct ScreenCase {
    const char* name;
    std::string text;
    int seed;
    GoldenScreen shown;
    int noticeTop;
    int bells;
};

std::vector<ScreenCase> screenCases() {
    std::string lines;
    // Rows 16-18 come out empty at the end, where the closing notice goes.
    for (int n = 1; n <= 30; ++n) lines += (n >= 23 && n <= 25 ? ""s : "line " + std::to_string(n)) + "\n";
    lines += "end" + std::string(10, '\x1e');
    // Thirty line ends from row 1: the last seven scroll, so line n stands on
    // row n - 7; "end" on row 24, then ten rows up to row 14.
    GoldenScreen scrolled;
    for (int n = 8; n <= 30; ++n) {
        if (n < 23 || n > 25) scrolled.put(n - 7, 1, "line " + std::to_string(n));
    }
    scrolled.put(24, 1, "end");

    std::string fullRow;
    for (int i = 0; i < 8; ++i) fullRow += "0123456789";

    return {
        // The closing notice one blank row under the text...
        {"no line end", "abc", 42, GoldenScreen().put(1, 1, "abc"), 3, 0},
        // ... and three under a CR LF, which is two line ends.
        {"CR LF", "abc\r\n", 200, GoldenScreen().put(1, 1, "abc"), 5, 0},
        // What a terminal would take as commands shows as glyphs; the BEL beeps
        // and takes no cell.
        {"escape sequences", "\x1b]0;owned\x07\x1b[31;46m\x1b[?25h\x1b[?1049h\x1b[2J\x1b[5;5H\x1b"s + "c", 254,
         GoldenScreen().put(1, 1, "\u2190]0;owned\u2190[31;46m\u2190[?25h\u2190[?1049h\u2190[2J\u2190[5;5H\u2190c"), 3,
         1},
        // Cleared first; the tab to column 9, glyphs of control bytes, a blank
        // for 00; then right twice, up, down and left, and home: H over the A,
        // w on a blank of the tab, y and z on row 2.
        {"control bytes",
         "gone\x0c"s + "A\tB\x01\x7f"s + '\0' + "C\n" + "x\x1c\x1cy\x1e" + "w\x1f\x1d" + "z\x0bH", 12,
         GoldenScreen().put(1, 1, "H   w   B\u263a\u2302 C").put(2, 1, "x  yz"), 3, 0},
        // A full row leaves the cursor past column 80: the CR after it is a
        // second line end.
        {"a full row then CR", fullRow + "\ry", 1, GoldenScreen().put(1, 1, fullRow).put(3, 1, "y"), 5, 0},
        // Line ends on row 24 scroll the text up; then up ten rows.
        {"scrolled", lines, 99, scrolled, 16, 0},
    };
}

TEST(DecodeToScreen, EachByteByTheConsoleRulesThenTheClosingNotice) {
    ScratchDirectory dir;
    const std::vector<ScreenCase> cases = screenCases();
    for (size_t i = 0; i < cases.size(); ++i) {
        dir.write("s" + std::to_string(i) + ".enc", shiftedUp(cases[i].text, cases[i].seed));
    }
    Terminal t = onTerminalIn(dir);
    ASSERT_TRUE(reachMenu(t));
    const std::string title = t.title();

    for (size_t i = 0; i < cases.size(); ++i) {
        const ScreenCase& c = cases[i];
        SCOPED_TRACE(c.name);
        GoldenScreen screen;
        ASSERT_TRUE(answerDecodeDialog(t, screen,
                                       {"s" + std::to_string(i) + ".enc", "", std::to_string(c.seed), i % 2 ? "s" : "S"}));
        ASSERT_TRUE(waitForNotice(t, withDataDiskNotice(screen, 17), "the data-disk notice"));
        const bool cursorVisible = t.cursorVisible();
        const int bells = t.bells();

        t.send("\r");
        GoldenScreen expected = c.shown;
        withClosingNotice(expected, c.noticeTop);
        ASSERT_TRUE(waitForScreen(t, expected, "the decoded text and the notice"));
        // Only Enter goes on.
        t.send(" ");
        t.sendEsc();
        t.changesWithin([&](Terminal& s) { return !screenIs(s, expected) || !s.running(); });
        ASSERT_TRUE(screenIs(t, expected)) << screenDifference(t, expected) << t.dump();
        ASSERT_TRUE(t.running()) << t.dump();

        EXPECT_TRUE(cellsColoured(t, 1, 25, kGrey, kBlue));
        EXPECT_EQ(t.bells() - bells, c.bells);
        EXPECT_EQ(t.cursorVisible(), cursorVisible);
        EXPECT_EQ(t.title(), title);
        EXPECT_FALSE(t.altScreenEverEntered());

        t.send("\r");
        ASSERT_TRUE(t.waitFor(menuShown, "the menu after the closing notice"));
    }
    t.send("3\r");
    EXPECT_EQ(t.waitExit(), 0) << t.dump();
}

// --- looking back at a screen decode ---

// Lines "<label> 01" ... "<label> <count>", each with an LF: one line end each.
std::string numberedLines(std::string_view label, int count) {
    std::string text;
    for (int n = 1; n <= count; ++n) text += std::string(label) + (n < 10 ? " 0" : " ") + std::to_string(n) + "\n";
    return text;
}

// Rows 1-24 from `first` of the lines "line 01" ... "line 60", the blank rows
// the notice's two line ends leave, then its frame, counted here as lines 61
// to 65: the lines 43-60 and the notice in rows 21-23 are the live rows, the
// lines 01-42 scrolled off. Row 25 stays blank.
GoldenScreen linesFrom(int first) {
    GoldenScreen image;
    for (int row = 1; row <= 24; ++row) {
        const int line = first + row - 1;
        if (line <= 60) image.put(row, 1, "line " + std::string(line < 10 ? "0" : "") + std::to_string(line));
        if (line >= 63 && line <= 65) image.put(row, kClosingNotice.left, noticeRow(kClosingNotice, line - 63));
    }
    return image;
}

struct LookBackStep {
    const char* keys;
    const char* what;
    int firstLine;  // the line at row 1
};

TEST(DecodeToScreen, TheScrollKeysLookBackThroughTheRowsThatScrolledOff) {
    ScratchDirectory dir;
    dir.write("lines.enc", shiftedUp(numberedLines("line", 60), 17));
    // A second decode keeps only its own rows.
    dir.write("next.enc", shiftedUp(numberedLines("next", 30), 17));
    Terminal t = onTerminalIn(dir);
    ASSERT_TRUE(reachMenu(t));
    GoldenScreen dialog;
    ASSERT_TRUE(answerDecodeDialog(t, dialog, {"lines.enc", "", "17", "S"}));
    ASSERT_TRUE(waitForNotice(t, withDataDiskNotice(dialog, 17), "the data-disk notice"));
    t.send("\r");
    const GoldenScreen live = linesFrom(43);
    ASSERT_TRUE(waitForNotice(t, live, "the last lines and the closing notice"));

    // Each step waits for its screen; a key that should do nothing is sent
    // before one that moves, so a move it made would show.
    const std::vector<LookBackStep> steps{
        {"\x1b[5~", "PgUp: a window of 24 rows back", 19},
        {"\x1b[5~", "PgUp again: held at the first kept row", 1},
        {"\x1b[5~\x1b[B", "PgUp at the top, then Down", 2},
        {"\x1b[H", "Home: the first kept row at the top", 1},
        {"\x1b[6~", "PgDn", 25},
        {"\x1b[F", "End: the live rows", 43},
        {"\x1b[A", "Up: the notice moves down with the text", 42},
        {"\x1b[D\x1b[C\x1b[2~ qI\x1b[A", "other keys do nothing, then Up", 41},
        {"\x1b[6~\x1b[B\x1b[A", "PgDn to the live rows, Down there, then Up", 42},
        {"\x1b[B", "Down: the live rows again", 43},
    };
    for (const LookBackStep& step : steps) {
        SCOPED_TRACE(step.what);
        t.send(step.keys);
        const GoldenScreen expected = linesFrom(step.firstLine);
        ASSERT_TRUE(waitForNotice(t, expected, step.what));
        EXPECT_TRUE(cellsColoured(t, 1, 25, kGrey, kBlue));
    }
    EXPECT_TRUE(screenIs(t, live)) << screenDifference(t, live);

    // Enter from a view looked back goes on to the menu.
    t.send("\x1b[5~");
    ASSERT_TRUE(waitForNotice(t, linesFrom(19), "PgUp before Enter"));
    t.send("\r");
    ASSERT_TRUE(t.waitFor(menuShown, "the menu after Enter from a view looked back"));

    ASSERT_TRUE(answerDecodeDialog(t, dialog, {"next.enc", "", "17", "s"}));
    ASSERT_TRUE(waitForNotice(t, withDataDiskNotice(dialog, 17), "the second data-disk notice"));
    t.send("\r");
    GoldenScreen next;
    for (int row = 1; row <= 18; ++row) next.put(row, 1, "next " + std::to_string(row + 12));
    withClosingNotice(next, 21);
    ASSERT_TRUE(waitForNotice(t, next, "the second text's last lines"));
    t.send("\x1b[H");
    GoldenScreen first;
    for (int row = 1; row <= 24; ++row) first.put(row, 1, "next " + std::string(row < 10 ? "0" : "") + std::to_string(row));
    ASSERT_TRUE(waitForNotice(t, first, "Home: the second text's first line, nothing of the first"));
    t.send("\r");
    ASSERT_TRUE(t.waitFor(menuShown, "the menu after the second decode"));
    t.send("3\r");
    EXPECT_EQ(t.waitExit(), 0) << t.dump();
}

// --- to the printer ---

// No line printer device and a spooler that cannot be reached. The input is
// opened first: its missing name is asked for before the printer is found absent.
TEST(DecodeDialog, PrinterNoticesThenTheInputThenNoPrinterEndsWithDeviceUnavailable) {
    for (const char* device : {"/dev/lp0", "/dev/usb/lp0"}) {
        if (::access(device, F_OK) == 0) GTEST_SKIP() << device << " exists here";
    }
    ScratchDirectory dir;
    dir.write("in.enc", shiftedUp("to print\r\n", 3));
    Terminal t = onTerminalIn(dir, {"CUPS_SERVER=" + (dir.path() / "no-spooler" / "socket").string()});
    ASSERT_TRUE(reachMenu(t));
    GoldenScreen screen;
    ASSERT_TRUE(answerDecodeDialog(t, screen, {"gone.enc", "", "3", "p"}));

    GoldenScreen printer;
    withPrinterNotice(printer);
    ASSERT_TRUE(waitForNotice(t, printer, "the printer notice on a cleared screen"));
    EXPECT_TRUE(cellsColoured(t, 1, 25, kGrey, kBlue));
    t.send("\r");
    ASSERT_TRUE(waitForNotice(t, withDataDiskNotice(printer, 14), "the data-disk notice under the printer's"));
    t.send("\r");
    ASSERT_TRUE(waitForQuestion(t, printer.put(17, 1, "FILE NOT FOUND. NEW FILE NAME? "), 17, 32,
                                "the new-name prompt for the input"));
    t.send("in.enc\r");

    GoldenScreen ended = printer;
    ended.put(17, 32, "in.enc").put(19, 1, "Device unavailable").put(21, 1, "Hit any key to return to system");
    ASSERT_TRUE(waitForScreen(t, ended, "Device unavailable and the last words"));
    ASSERT_TRUE(stillWaitingFor(t));
    t.send("q");
    EXPECT_EQ(t.waitExit(), 68) << t.dump();
    EXPECT_TRUE(t.termiosRestored());
}

}  // namespace
}  // namespace kestralin::e2e
