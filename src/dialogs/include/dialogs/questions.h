// The questions both dialogs ask first, and the column their prompts share.
#pragma once

#include <string_view>

#include "console/console.h"
#include "console/prompt.h"
#include "dialogs/job_state.h"

namespace kestralin {

// Every dialog prompt stands at column 23 of its row.
inline constexpr int kPromptColumn = 23;

inline constexpr PlacedPrompt kInputDirectoryPrompt{11, kPromptColumn, "Enter Drive\\Path of file.:"};
inline constexpr PlacedPrompt kSeedPrompt{13, kPromptColumn, "Enter seed number [1 - 254].:"};

// On a cleared screen: the input file's name (the dialog's own prompt on
// row 9), its directory (row 11) and the seed (row 13), asked until it is
// valid; a refused seed is blanked with three blanks where its answer began.
void askInputAndSeed(Console& console, JobState& job, const PlacedPrompt& namePrompt);

}  // namespace kestralin
