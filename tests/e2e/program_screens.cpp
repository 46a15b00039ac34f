/*
 * Compares what the terminal shows with golden screens, and drives the program by typing keys and
 * waiting for the screens they should bring. The wait helpers hand the terminal a condition built
 * on screenIs, and on failure add screenDifference to the result. The dialog helpers carry one
 * expected screen along, adding each prompt before its wait and each answer after it is typed, so
 * they have to follow the dialog's order, starting from the menu. The remaining helpers shift
 * bytes, launch runs in a scratch directory and check plain-text output.
 */
#include "program_screens.h"

#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace kestralin::e2e {

namespace {

// How the terminal shows a PC colour of the eight the program's attributes
// use: PC blue is the terminal's colour 4, PC red its 1, and so on.
constexpr int kTerminalColourOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Where a cell's colours are not what the image asks: why, or nothing.
std::optional<std::string> colourDifference(const Cell& cell, uint8_t attribute) {
    // The low four bits are the foreground, bits 4 to 6 the background: 0x17 asks for foreground 7
    // and background 1, which the table turns into the terminal's 7 and 4, light grey on blue.
    const int fg = attribute & 0x0F;
    const int bg = (attribute >> 4) & 0x07;
    // Reported whatever the cell shows, so an image asking for such a colour can never match.
    if (fg > 7 || (attribute & 0x80)) return "a bright or blinking colour, which these tests do not ask for";
    if (cell.fg.isIndex(kTerminalColourOf[fg]) && cell.bg.isIndex(kTerminalColourOf[bg]) && !cell.bold &&
        !cell.blink && !cell.reverse)
        return std::nullopt;
    return "fg " + cell.fg.describe() + " bg " + cell.bg.describe() + (cell.bold ? " bold" : "") +
           (cell.blink ? " blink" : "") + (cell.reverse ? " reverse" : "");
}

std::vector<std::string> rowsOf(const Terminal& t, int rows) {
    std::vector<std::string> out;
    for (int row = 1; row <= rows; ++row) out.push_back(t.rowText(row));
    return out;
}

std::vector<std::string> rowsOf(const GoldenScreen& image) {
    std::vector<std::string> out;
    for (int row = 1; row <= image.rows(); ++row) out.push_back(image.rowText(row));
    return out;
}

// The cells in other colours than the image asks, the first few named.
std::string colourDifferences(const Terminal& t, const GoldenScreen& image) {
    if (!image.hasColours()) return {};
    std::ostringstream out;
    int count = 0;
    for (int row = 1; row <= image.rows(); ++row) {
        for (int col = 1; col <= image.cols(); ++col) {
            const std::optional<uint8_t> wanted = image.colourAt(row, col);
            if (!wanted) continue;
            const std::optional<std::string> wrong = colourDifference(t.cell(row, col), *wanted);
            // Every wrong cell is counted but only five are described: with 7 wrong cells the text
            // names five and ends in " ...".
            if (wrong && ++count <= 5) out << " (" << row << "," << col << ") " << *wrong;
        }
    }
    if (count == 0) return {};
    return std::to_string(count) + " cells in other colours:" + out.str() + (count > 5 ? " ..." : "") + "\n";
}

}  // namespace

// Rows are compared first, and colours only once all the text agrees. An image without colours is
// matched by its text alone.
bool screenIs(const Terminal& t, const GoldenScreen& image) {
    for (int row = 1; row <= image.rows(); ++row) {
        if (t.rowText(row) != image.rowText(row)) return false;
    }
    return colourDifferences(t, image).empty();
}

std::string screenDifference(const Terminal& t, const GoldenScreen& image) {
    return testing_support::rowDifferences(rowsOf(image), rowsOf(t, image.rows())) + colourDifferences(t, image);
}

::testing::AssertionResult waitForScreen(Terminal& t, const GoldenScreen& image, std::string_view what) {
    auto r = t.waitFor([&](Terminal& s) { return screenIs(s, image); }, what);
    if (!r) r << screenDifference(t, image);
    return r;
}

bool titleShown(Terminal& t) {
    static const GoldenScreen title = titleScreen();
    return !t.cursorVisible() && screenIs(t, title);
}

bool menuShown(Terminal& t) {
    static const GoldenScreen menu = menuScreen();
    // The text alone does not count: the cursor must also be visible at the answer before the menu
    // is taken as waiting.
    return t.cursorVisible() && t.cursorRow() == kMenuPromptRow && t.cursorCol() == kMenuAnswerCol && screenIs(t, menu);
}

::testing::AssertionResult reachMenu(Terminal& t) {
    if (auto r = t.waitFor(titleShown, "the title screen"); !r) return r;
    t.send(" ");
    return t.waitFor(menuShown, "the menu");
}

::testing::AssertionResult waitForQuestion(Terminal& t, const GoldenScreen& screen, int row, int col,
                                           std::string_view what) {
    auto r = t.waitFor(
        [&](Terminal& s) {
            return s.cursorVisible() && s.cursorRow() == row && s.cursorCol() == col && screenIs(s, screen);
        },
        std::string(what) + " waiting at row " + std::to_string(row) + " col " + std::to_string(col));
    if (!r) r << screenDifference(t, screen);
    return r;
}

::testing::AssertionResult waitForPrompt(Terminal& t, const GoldenScreen& screen, const DialogPrompt& prompt) {
    return waitForQuestion(t, screen, prompt.row, prompt.answerCol, "\"" + std::string(prompt.text) + "\"");
}

::testing::AssertionResult answerPrompt(Terminal& t, GoldenScreen& screen, const DialogPrompt& prompt,
                                        std::string_view answer) {
    screen.put(prompt.row, kPromptCol, prompt.text);
    auto r = waitForPrompt(t, screen, prompt);
    if (!r) return r;
    t.send(std::string(answer) + "\r");
    // The echo is not waited for here: the answer goes on the expected screen, and the next wait
    // with that screen checks it. After a failed wait `screen` holds the prompt without an answer.
    screen.put(prompt.row, prompt.answerCol, answer);
    return r;
}

::testing::AssertionResult waitForNotice(Terminal& t, const GoldenScreen& screen, std::string_view what) {
    auto r = t.waitFor([&](Terminal& s) { return screenIs(s, screen) && !s.cursorVisible(); },
                       std::string(what) + ", cursor hidden");
    if (!r) r << screenDifference(t, screen);
    return r;
}

::testing::AssertionResult answerEncodeDialog(Terminal& t, const EncodeAnswers& answers) {
    // The menu must already be waiting, as after reachMenu: nothing here checks for it before the
    // selection is typed.
    t.send("1\r");
    GoldenScreen screen;
    for (size_t i = 0; i < answers.size(); ++i) {
        if (auto r = answerPrompt(t, screen, kEncodeDialog[i], answers[i]); !r) return r;
    }
    return waitForNotice(t, encodeNoticeScreen(answers), "the data-disk notice");
}

::testing::AssertionResult answerDecodeDialog(Terminal& t, GoldenScreen& screen,
                                              const std::vector<std::string>& answers) {
    t.send("2\r");
    screen = GoldenScreen();
    for (size_t i = 0; i < answers.size(); ++i) {
        // at() throws when there are more answers than prompts. With fewer, the dialog is left at
        // its next prompt, and the last answer's echo is checked only by the caller's next wait
        // with `screen`.
        if (auto r = answerPrompt(t, screen, kDecodeDialog.at(i), answers[i]); !r) return r;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult stillWaitingFor(Terminal& t, std::string_view what) {
    // The condition is the one that must not come about: success means the watch ran out with the
    // program still running.
    if (!t.changesWithin([](Terminal& s) { return !s.running(); })) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the program must wait for " << what << "\n" << t.dump();
}

void expectDefaultPen(const Terminal& t) {
    EXPECT_EQ(t.penFg().kind, Colour::Kind::Default) << t.penFg().describe();
    EXPECT_EQ(t.penBg().kind, Colour::Kind::Default) << t.penBg().describe();
    EXPECT_FALSE(t.penBold());
    EXPECT_FALSE(t.penBlink());
    EXPECT_FALSE(t.penReverse());
}

std::string shiftedUp(std::string_view bytes, int seed) {
    std::string out;
    for (char c : bytes) {
        // Taken through unsigned char, as a plain char may be signed and bytes above 127 would
        // then count as negative. With seed 10, byte 250 gives 260 and becomes 5.
        int value = static_cast<unsigned char>(c) + seed;
        if (value > 255) value -= 255;
        out += static_cast<char>(value);
    }
    return out;
}

std::string shiftedDown(std::string_view bytes, int seed) {
    std::string out;
    for (char c : bytes) {
        int value = static_cast<unsigned char>(c) - seed;
        // One correction is enough for seeds from 0 to 255. With seed 10, byte 5 gives -5 and
        // becomes 250.
        if (value < 0) value += 255;
        out += static_cast<char>(value);
    }
    return out;
}

Terminal onTerminalIn(const ScratchDirectory& dir, std::vector<std::string> environment) {
    LaunchOptions options;
    options.workDir = dir.path();
    options.environment = std::move(environment);
    return Terminal(options);
}

Terminal scriptedIn(const ScratchDirectory& dir, std::string keys) {
    LaunchOptions options;
    options.workDir = dir.path();
    options.withTerminal = false;
    // Set even when `keys` is empty, so standard input is then a pipe that ends at once. PtyChild
    // closes the pipe after the last key, which the program reads as end of input.
    options.stdinBytes = std::move(keys);
    return Terminal(options);
}

::testing::AssertionResult plainScreenIs(const std::string& text, const GoldenScreen& image) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Row by row, trailing blanks dropped; rows beyond either side read as empty.
    std::vector<std::string> expected = rowsOf(image);
    // An all-blank row has no last non-blank, and npos + 1 is 0, so the whole row goes; "ab  " is
    // cut at 2. The lines of `text` are passed on untrimmed.
    for (std::string& row : expected) row.erase(row.find_last_not_of(' ') + 1);
    const std::string diff = testing_support::rowDifferences(expected, lines);
    if (diff.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the final screen differs:\n" << diff << "the whole file:\n" << text;
}

}  // namespace kestralin::e2e
