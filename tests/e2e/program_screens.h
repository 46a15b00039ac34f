// The program's screens on the terminal, for the end-to-end tests: the
// golden screens compared cell by cell with what the terminal shows, and the
// steps that bring the program to its menu and through its dialogs.
#pragma once

#include <array>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hex_bytes.h"
#include "scratch_directory.h"
#include "standard_screens.h"
#include "terminal_harness.h"

namespace kestralin::e2e {

// The program's colours as the terminal holds them: light grey on blue.
inline constexpr int kGrey = 7;
inline constexpr int kBlue = 4;
inline constexpr int kBlack = 0;

// The one golden screen of the tests.
using testing_support::GoldenScreen;

// The program's own screens, written once for both kinds of tests.
using testing_support::DialogPrompt;
using testing_support::dialogScreen;
using testing_support::EncodeAnswers;
using testing_support::encodeNoticeScreen;
using testing_support::kClosingNotice;
using testing_support::kDataDiskNotice;
using testing_support::kDecodeDialog;
using testing_support::kEncodeDialog;
using testing_support::kMenuAnswerCol;
using testing_support::kMenuPrompt;
using testing_support::kMenuPromptCol;
using testing_support::kMenuPromptRow;
using testing_support::kPrinterNotice;
using testing_support::kPromptCol;
using testing_support::menuScreen;
using testing_support::noticeRow;
using testing_support::titleScreen;
using testing_support::withClosingNotice;
using testing_support::withDataDiskNotice;
using testing_support::withPrinterNotice;

// True when every row of the terminal reads as the image, and every cell
// the image gives a colour shows that colour.
bool screenIs(const Terminal& t, const GoldenScreen& image);
// The rows that differ, expected and actual, and the cells in other colours.
std::string screenDifference(const Terminal& t, const GoldenScreen& image);
// Waits for the terminal to read as the image; fails with the rows that differ.
::testing::AssertionResult waitForScreen(Terminal& t, const GoldenScreen& image, std::string_view what);

// The title screen complete, cursor hidden.
bool titleShown(Terminal& t);
// The menu, cleared, with the cursor visible at the answer's first cell.
bool menuShown(Terminal& t);

// Waits for the complete title screen, presses the space bar and waits for the menu.
::testing::AssertionResult reachMenu(Terminal& t);

// --- the dialogs ---

// `screen` shown with the cursor visible at (row, col), as a question waits.
::testing::AssertionResult waitForQuestion(Terminal& t, const GoldenScreen& screen, int row, int col,
                                           std::string_view what);
// `screen` shown with the cursor visible at the prompt's answer.
::testing::AssertionResult waitForPrompt(Terminal& t, const GoldenScreen& screen, const DialogPrompt& prompt);
// Puts the prompt on `screen`, waits for it, types the answer and Enter, and
// puts the answer on `screen` too.
::testing::AssertionResult answerPrompt(Terminal& t, GoldenScreen& screen, const DialogPrompt& prompt,
                                        std::string_view answer);
// A notice waiting for Enter: the screen as given, the cursor hidden.
::testing::AssertionResult waitForNotice(Terminal& t, const GoldenScreen& screen, std::string_view what);

// From the menu: selection 1, the answers, and the data-disk notice waiting;
// the cursor is then at row 22, column 1.
::testing::AssertionResult answerEncodeDialog(Terminal& t, const EncodeAnswers& answers);
// From the menu: selection 2 and the first answers (name, directory, seed,
// destination ...); `screen` is left holding what the dialog shows.
::testing::AssertionResult answerDecodeDialog(Terminal& t, GoldenScreen& screen,
                                              const std::vector<std::string>& answers);

// --- the end ---

// Watches the program for the time a person takes to read its last words;
// fails as soon as it ends instead of waiting for `what`.
::testing::AssertionResult stillWaitingFor(Terminal& t, std::string_view what = "a key");
// The pen the terminal's own again, so that what comes next is not grey on blue.
void expectDefaultPen(const Terminal& t);

// --- files ---

using testing_support::ScratchDirectory;

// The shift of every byte with a whole seed: up by it, less 255 above 255;
// down by it, plus 255 below 0. The whole input, whatever it holds.
std::string shiftedUp(std::string_view bytes, int seed);
std::string shiftedDown(std::string_view bytes, int seed);

using testing_support::bytesEqual;

// --- runs ---

// The program on a terminal, working in `dir`, with more environment settings.
Terminal onTerminalIn(const ScratchDirectory& dir, std::vector<std::string> environment = {});
// Keys from a pipe, the screen to a file, no terminal.
Terminal scriptedIn(const ScratchDirectory& dir, std::string keys);

// The final screen a scripted run leaves in its standard output file is the
// image's rows as plain text, trailing blanks dropped.
::testing::AssertionResult plainScreenIs(const std::string& text, const GoldenScreen& image);

}  // namespace kestralin::e2e
