// The host's failure reports (errno) sorted into the program's failure codes,
// one table for every step that meets them.
#pragma once

#include "shared/error_code.h"

namespace kestralin {

enum class FileStep {
    OpenInput,
    OpenOutput,
    Read,
    Write,        // closing the output included
    SpoolCopy,    // any step of the spooler job's copy on disk
    LinePrinter,  // a write to the line printer device
};

ErrorCode codeForErrno(int error, FileStep step);

}  // namespace kestralin
