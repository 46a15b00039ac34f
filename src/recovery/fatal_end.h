// The two ways a job can end the program early, and the end sequence they share.
#pragma once

#include "console/console.h"
#include "recovery/error_code.h"

namespace kestralin {

// Exit status of a break (Ctrl-C or Ctrl-Break in a prompt).
inline constexpr int kBreakStatus = 130;

// The report of a failure no prompt can mend: line end, the code's message,
// line end; then the program ends with the code as its exit status.
[[noreturn]] void fatalEnd(Console& console, ErrorCode code);

// What follows a fatal end or a break once every file is closed: when neither
// input nor output is redirected, "Hit any key to return to system" and a
// wait for one key typed after it.
void endSequence(Console& console);

}  // namespace kestralin
