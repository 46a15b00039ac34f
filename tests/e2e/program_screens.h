// The program's screens as a person sees them, for the end-to-end tests:
// whole-screen pictures to compare cell by cell, and the steps that bring the
// program to its menu.
#pragma once

#include <array>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "terminal_harness.h"

namespace kestralin::e2e {

// The colour attribute on the terminal: light grey on blue.
inline constexpr int kGrey = 7;
inline constexpr int kBlue = 4;
inline constexpr int kBlack = 0;

// An expected screen: every cell's text, blank unless put.
class ScreenImage {
public:
    explicit ScreenImage(int rows = 25, int cols = 80);
    // Writes UTF-8 text from (row, col), one code point per cell.
    ScreenImage& put(int row, int col, std::string_view utf8);
    // A double-line box from (top, left) to (bottom, right), corners included.
    ScreenImage& box(int top, int left, int bottom, int right);
    std::string rowText(int row) const;
    int rows() const { return static_cast<int>(cells_.size()); }
    // One code point a cell, as the terminal's rows read.
    const std::vector<std::vector<std::string>>& cells() const { return cells_; }
    // Rows 1-24 moved up by `lines` as the program's line end on row 24 moves
    // them, blank rows coming in at row 24; row 25 stays.
    ScreenImage& scroll(int lines = 1);

private:
    std::vector<std::vector<std::string>> cells_;
};

// True when every row of the terminal reads as the image.
bool screenIs(const Terminal& t, const ScreenImage& image);
// The rows that differ, expected and actual.
std::string screenDifference(const Terminal& t, const ScreenImage& image);
// Waits for the terminal to read as the image; fails with the rows that differ.
::testing::AssertionResult waitForScreen(Terminal& t, const ScreenImage& image, std::string_view what);

// The title screen once the banner has unfolded.
ScreenImage titleScreen();
// The menu with an empty answer.
ScreenImage menuScreen();

// The title screen complete, cursor hidden.
bool titleShown(Terminal& t);
// The menu, cleared, with the cursor visible at the answer's first cell.
bool menuShown(Terminal& t);

// Waits for the complete title screen, presses the space bar and waits for the menu.
::testing::AssertionResult reachMenu(Terminal& t);

// --- the dialogs ---

// A question of a dialog: its row, its text from column 23, and the first
// cell of the answer.
struct DialogPrompt {
    int row;
    std::string_view text;
    int answerCol;
};
inline constexpr int kPromptCol = 23;

inline constexpr std::array<DialogPrompt, 5> kEncodeDialog{{
    {9, "Enter name of file to encode.:", 53},
    {11, "Enter Drive\\Path of file.:", 49},
    {13, "Enter seed number [1 - 254].:", 52},
    {15, "Enter name for encoded file.:", 52},
    {17, "Enter Drive\\Path for encoded file.:", 58},
}};

// The last two only for the disk.
inline constexpr std::array<DialogPrompt, 6> kDecodeDialog{{
    {9, "Enter name of file to decode.:", 53},
    {11, "Enter Drive\\Path of file.:", 49},
    {13, "Enter seed number [1 - 254].:", 52},
    {15, "Send output to [D]isk, [P]rinter or [S]creen:? ", 70},
    {17, "Enter name for decoded file.:", 52},
    {19, "Enter Drive\\Path for decoded file.:", 58},
}};

// A dialog's screen: its first `shown` prompts, and after them the answers
// given so far.
ScreenImage dialogScreen(std::span<const DialogPrompt> dialog, size_t shown, std::span<const std::string> answers);

// The notices, each a double-line frame from its top row.
ScreenImage& withDataDiskNotice(ScreenImage& s, int top);
ScreenImage& withPrinterNotice(ScreenImage& s);
ScreenImage& withClosingNotice(ScreenImage& s, int top);

using EncodeAnswers = std::array<std::string, 5>;
// The encode dialog with its answers and the data-disk notice under them.
ScreenImage encodeNoticeScreen(const EncodeAnswers& answers);

// `screen` shown with the cursor visible at (row, col), as a question waits.
::testing::AssertionResult waitForQuestion(Terminal& t, const ScreenImage& screen, int row, int col,
                                           std::string_view what);
// `screen` shown with the cursor visible at the prompt's answer.
::testing::AssertionResult waitForPrompt(Terminal& t, const ScreenImage& screen, const DialogPrompt& prompt);
// Puts the prompt on `screen`, waits for it, types the answer and Enter, and
// puts the answer on `screen` too.
::testing::AssertionResult answerPrompt(Terminal& t, ScreenImage& screen, const DialogPrompt& prompt,
                                        std::string_view answer);
// A notice waiting for Enter: the screen as given, the cursor hidden.
::testing::AssertionResult waitForNotice(Terminal& t, const ScreenImage& screen, std::string_view what);

// From the menu: selection 1, the answers, and the data-disk notice waiting;
// the cursor is then at row 22, column 1.
::testing::AssertionResult answerEncodeDialog(Terminal& t, const EncodeAnswers& answers);
// From the menu: selection 2 and the first answers (name, directory, seed,
// destination ...); `screen` is left holding what the dialog shows.
::testing::AssertionResult answerDecodeDialog(Terminal& t, ScreenImage& screen, const std::vector<std::string>& answers);

// --- the end ---

// Watches the program for the time a person takes to read its last words;
// fails as soon as it ends instead of waiting for `what`.
::testing::AssertionResult stillWaitingFor(Terminal& t, std::string_view what = "a key");
// The pen the terminal's own again, so that what comes next is not grey on blue.
void expectDefaultPen(const Terminal& t);

// --- files ---

// A directory of its own for a test's files, removed afterwards.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    void write(const std::filesystem::path& name, std::string_view bytes) const;
    bool exists(const std::filesystem::path& name) const;
    std::string read(const std::filesystem::path& name) const;

private:
    std::filesystem::path path_;
};

// The shift of every byte with a whole seed: up by it, less 255 above 255;
// down by it, plus 255 below 0. The whole input, whatever it holds.
std::string shiftedUp(std::string_view bytes, int seed);
std::string shiftedDown(std::string_view bytes, int seed);

// Equal bytes, or the sizes and the first difference.
::testing::AssertionResult bytesEqual(const std::string& actual, const std::string& expected);

// --- runs ---

// The program on a terminal, working in `dir`, with more environment settings.
Terminal onTerminalIn(const ScratchDirectory& dir, std::vector<std::string> environment = {});
// Keys from a pipe, the screen to a file, no terminal.
Terminal scriptedIn(const ScratchDirectory& dir, std::string keys);

// The final screen a scripted run leaves in its standard output file is the
// image's rows as plain text, trailing blanks dropped.
::testing::AssertionResult plainScreenIs(const std::string& text, const ScreenImage& image);

}  // namespace kestralin::e2e
