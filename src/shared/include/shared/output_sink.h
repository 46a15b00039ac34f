// Where a job's transformed bytes go: a disk file, the printer or the screen.
#pragma once

namespace kestralin {

enum class OutputSink { DiskFile, Printer, Screen };

}  // namespace kestralin
