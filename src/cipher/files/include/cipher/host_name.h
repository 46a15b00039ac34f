// From the operator's file name (directory answer and name answer joined as
// typed, code page 437) to a path on this host, in the operator's locale's
// character set: each glyph as the set spells it (é is E9 under Latin-1, C3 A9
// under UTF-8). `\` and `/` both separate parts. The host has one drive, C:,
// whose root is / and whose current directory is the working directory; any
// other drive does not exist.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "console/cp437.h"
#include "shared/error_code.h"

namespace kestralin {

// The host path, or why the name cannot be opened. A bad name (BadFileName)
// refused within the directory answer, so that no name answer after it could
// make it good, is the directory's (inDirectory). A glyph the locale's set
// lacks is FileNotFound, the one code that comes from here rather than from
// the disk: no file has such a name, nor can one be made, and an output
// reports it as PathFileAccessError.
using HostPath = std::expected<std::string, Failure>;

// The directory answer and the name answer, joined as typed. workingDepth:
// how many directories the working directory lies below the root, so that
// ".." parts can be checked against the root.
HostPath hostPathOf(std::string_view directory, std::string_view name, int workingDepth,
                    const GlyphSpelling& spelling = utf8GlyphSpelling());
// A name typed whole, with an empty directory answer.
inline HostPath hostPathOf(std::string_view name, int workingDepth, const GlyphSpelling& spelling = utf8GlyphSpelling()) {
    return hostPathOf({}, name, workingDepth, spelling);
}

}  // namespace kestralin
