// From the operator's file name (directory answer and name answer joined as
// typed, code page 437) to a path on this host, in the operator's locale's
// character set: each glyph as the set spells it (é is E9 under Latin-1, C3 A9
// under UTF-8). `\` and `/` both separate parts. The host has one drive, C:,
// whose root is / and whose current directory is the working directory; any
// other drive does not exist.
#pragma once

#include <string>
#include <string_view>

#include "console/cp437.h"
#include "shared/error_code.h"

namespace kestralin {

struct HostPath {
    ErrorCode code = ErrorCode::None;  // why the name cannot be opened, or None
    std::string path;                   // the host path when code is None
    // A bad name (code BadFileName) refused within the directory answer, so
    // that no name answer after it could make it good.
    bool inDirectory = false;
    // A glyph the locale's set lacks (code FileNotFound): no file has such a
    // name, nor can one be made; an output reports it as PathFileAccessError.
    bool unspelled = false;
};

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
