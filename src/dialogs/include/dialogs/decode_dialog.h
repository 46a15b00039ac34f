// Menu choice 2: asks for the encoded file, the seed and the destination,
// then decodes the file into a disk file, onto the printer or the screen.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "console/console.h"
#include "devices/printer_port.h"
#include "dialogs/job_state.h"
#include "recovery/trap.h"

namespace kestralin {

// How "LPT1:" is reached: the host's printer (openPrinterPort), or a stand-in.
using PrinterOpener = std::function<OpenedPrinter()>;

void decodeDialog(Console& console, Trap& trap, JobState& job);
void decodeDialog(Console& console, Trap& trap, JobState& job, const PrinterOpener& openPrinter);

// Where the decoded bytes go: a disk file, the printer or the screen.
enum class Destination { DiskFile, Printer, Screen };

// The destination an answer chooses, compared exactly and in full.
Destination destinationOf(std::string_view answer);

}  // namespace kestralin
