// The ways the program ends before the operator leaves the menu. Whoever
// meets one throws it; it unwinds to the entry, closing every file on the
// way, and the entry runs the end.
#pragma once

#include "shared/error_code.h"

namespace kestralin {

// Exit status of a break (Ctrl-C or Ctrl-Break in a prompt).
inline constexpr int kBreakStatus = 130;

// A failure no prompt can mend: the entry prints its fatal report and ends
// with the code as exit status.
struct FailureEnd {
    ErrorCode code = ErrorCode::None;
    bool printoutUnsent = false;  // a printout under way was left unsent
};

// An end whose words are already on the screen (a break) or that has none
// (a terminating signal).
struct ProgramEnd {
    int status = 0;
    bool withEndSequence = false;  // "Hit any key to return to system" when not redirected
    int signal = 0;                // the terminating signal that ends it, if any
    bool printoutUnsent = false;   // a printout under way was left unsent
};

}  // namespace kestralin
