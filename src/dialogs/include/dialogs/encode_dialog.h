// Menu choice 1: asks for the file to encode, the seed and the file to write,
// then runs one encoding pass into a new disk file.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"
#include "console/prompt.h"
#include "dialogs/job_state.h"
#include "recovery/trap.h"

namespace kestralin {

void encodeDialog(Console& console, Trap& trap, JobState& job);

// A dialog's text prompt: every one stands at column 23 of its row.
std::string askDialogText(Console& console, int row, std::string_view prompt, QuestionMark mark = QuestionMark::No);

// What both dialogs ask first on a cleared screen: the input file's name
// (row 9, with the dialog's own prompt), its directory (row 11) and the seed
// (row 13, asked until it is valid; a refused seed is blanked with three
// blanks where its answer began).
void askInputAndSeed(Console& console, JobState& job, std::string_view namePrompt);

}  // namespace kestralin
