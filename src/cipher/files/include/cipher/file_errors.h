// The host's failure reports (errno) sorted into the program's failure codes.
#pragma once

#include "shared/error_code.h"

namespace kestralin {

enum class FileStep { OpenInput, OpenOutput, Transfer };  // Transfer: reading, writing, closing

ErrorCode codeForErrno(int error, FileStep step);

}  // namespace kestralin
