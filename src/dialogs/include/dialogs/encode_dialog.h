// Menu choice 1: asks for the file to encode, the seed and the file to write,
// then runs one encoding pass into a new disk file.
#pragma once

#include "console/console.h"
#include "dialogs/job_state.h"
#include "recovery/trap.h"

namespace kestralin {

void encodeDialog(Console& console, Trap& trap, JobState& job);

}  // namespace kestralin
