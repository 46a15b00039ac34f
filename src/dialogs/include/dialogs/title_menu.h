// The dialogs library: title and menu, the encode and decode dialogs, the
// notices, and the standard streams' care and the exit status for the entry.
//
// The program's start: the blue screen, the framed title with its unfolding
// banner lines, the space-bar wait, and the main menu that runs every job.
#pragma once

#include "console/console.h"

namespace kestralin {

// Start-up, title and main menu; returns when the operator chooses to leave.
// Memory that cannot be had ends it as the failure OutOfMemory (FailureEnd).
void runProgram(Console& console);

}  // namespace kestralin
