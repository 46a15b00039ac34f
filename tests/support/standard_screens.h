// The program's own screens as a person sees them, written once for the unit
// and the end-to-end tests: the title, the menu, the dialogs' questions and
// the framed notices.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "golden_screen.h"

namespace kestralin::testing_support {

// The title screen once the banner has unfolded.
GoldenScreen titleScreen();
// The menu with an empty answer.
GoldenScreen menuScreen();
// The menu's question, on row 19 from column 32; the answer from column 48.
inline constexpr std::string_view kMenuPrompt = "Enter selection:";
inline constexpr int kMenuPromptRow = 19;
inline constexpr int kMenuPromptCol = 32;
inline constexpr int kMenuAnswerCol = 48;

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
GoldenScreen dialogScreen(std::span<const DialogPrompt> dialog, size_t shown, std::span<const std::string> answers);

// --- the notices ---

// A notice: one line of text in a double-line frame three rows high, from
// column `left` to column `right`, the text from `textCol`.
struct FramedNotice {
    int left;
    int right;
    int textCol;
    std::string_view text;
};
inline constexpr FramedNotice kDataDiskNotice{23, 57, 25, "Insert data disk - press enter"};
inline constexpr FramedNotice kPrinterNotice{23, 57, 25, "Turn on printer and press ENTER"};
inline constexpr FramedNotice kClosingNotice{28, 54, 30, "Press ENTER to continue"};
// The printer notice stands on a cleared screen, always here.
inline constexpr int kPrinterNoticeTop = 11;

// The notice's frame with its top border on row `top`.
GoldenScreen& withNotice(GoldenScreen& screen, const FramedNotice& notice, int top);
// One of its rows (0 the top border, 1 the text, 2 the bottom border) as it
// reads from its left column, for a screen that shows only part of it.
std::string noticeRow(const FramedNotice& notice, int line);

GoldenScreen& withDataDiskNotice(GoldenScreen& screen, int top);
GoldenScreen& withPrinterNotice(GoldenScreen& screen);
GoldenScreen& withClosingNotice(GoldenScreen& screen, int top);

using EncodeAnswers = std::array<std::string, 5>;
// The encode dialog with its answers and the data-disk notice under them.
GoldenScreen encodeNoticeScreen(const EncodeAnswers& answers);

}  // namespace kestralin::testing_support
