// The program's start: the blue screen, the framed title with its unfolding
// banner lines, the space-bar wait, and the main menu that runs every job.
#pragma once

#include <string_view>

#include "console/console.h"

namespace kestralin {

// Start-up, title and main menu; returns when the operator chooses to leave.
void runProgram(Console& console);

// One banner line grown from the middle of the screen outwards on its row.
void unfoldBanner(Console& console, std::string_view text, int row);

}  // namespace kestralin
