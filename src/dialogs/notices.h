// The framed notices that hold a dialog until the operator presses Enter.
#pragma once

#include "console/console.h"

namespace kestralin {

// "Insert data disk - press enter", framed in columns 23-57 below the cursor's line.
void dataDiskNotice(Console& console);
// "Turn on printer and press ENTER", framed in rows 11-13 of a cleared screen.
void printerNotice(Console& console);
// " Press ENTER to continue ", framed in columns 28-54 two line ends below the cursor;
// until Enter the scroll keys look back through the rows the screen keeps.
void closingNotice(Console& console);

}  // namespace kestralin
