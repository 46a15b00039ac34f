// How the program ends when a job cannot go on: the fatal report of a
// failure, and the end sequence a fatal end and a break share.
#pragma once

#include "console/console.h"
#include "shared/error_code.h"

namespace kestralin {

// The report of a failure no prompt can mend, at the cursor: line end, the
// code's message, line end. Returns the exit status the program ends with:
// the code itself.
int fatalReport(Console& console, ErrorCode code);

// What follows a fatal end or a break once every file is closed: when neither
// input nor output is redirected, "Hit any key to return to system" and a
// wait for one key typed after it.
void endSequence(Console& console);

}  // namespace kestralin
