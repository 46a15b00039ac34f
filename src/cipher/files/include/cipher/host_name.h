// From the operator's file name (directory answer and name answer joined as
// typed, code page 437) to a path on this host. `\` and `/` both separate
// parts. The host has one drive, C:, whose root is / and whose current
// directory is the working directory; any other drive does not exist.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "shared/error_code.h"

namespace kestralin {

// The UTF-8 host path, or why the name cannot be opened. A bad name
// (BadFileName) refused within the directory answer, so that no name answer
// after it could make it good, is the directory's (inDirectory).
using HostPath = std::expected<std::string, Failure>;

// The directory answer and the name answer, joined as typed. workingDepth:
// how many directories the working directory lies below the root, so that
// ".." parts can be checked against the root.
HostPath hostPathOf(std::string_view directory, std::string_view name, int workingDepth);
// A name typed whole, with an empty directory answer.
inline HostPath hostPathOf(std::string_view name, int workingDepth) { return hostPathOf({}, name, workingDepth); }

}  // namespace kestralin
