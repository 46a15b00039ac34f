// Menu choice 2: asks for the encoded file, the seed and the destination,
// then decodes the file into a disk file, onto the printer or the screen.
#pragma once

#include <string_view>

#include "console/console.h"
#include "dialogs/job_state.h"
#include "recovery/trap.h"
#include "shared/output_sink.h"

namespace kestralin {

void decodeDialog(Console& console, Trap& trap, JobState& job);

// The destination an answer chooses, compared exactly and in full.
OutputSink destinationOf(std::string_view answer);

}  // namespace kestralin
