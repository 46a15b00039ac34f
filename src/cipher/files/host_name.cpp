#include "cipher/host_name.h"

#include <algorithm>
#include <climits>
#include <string_view>

#include "console/cp437.h"

namespace kestralin {

namespace {

constexpr std::string_view kForbidden = "\"*?+,;<=>[]|";

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool isBadNameChar(uint8_t c) {
    return c < 0x20 || c == 0x7F || c == ':' || kForbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

bool isDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

constexpr size_t kNowhere = std::string_view::npos;

// The parts of `name` from `start` on, as a host path into `path`. Returns
// where the name rules first refuse them (a ".." that climbs above the root,
// a part or the whole path longer than the host allows, a glyph the locale's
// set lacks: then `unspelled`), or kNowhere.
size_t walkParts(std::string_view name, size_t start, int depth, const GlyphSpelling& spelling, std::string& path,
                 bool& unspelled) {
    size_t partStart = 0;  // where the current part begins in `path`
    for (size_t i = start; i <= name.size(); ++i) {
        if (i == name.size() || isSeparator(name[i])) {
            const std::string_view part = std::string_view(path).substr(partStart);
            if (part == "..") {
                if (depth == 0) return i;
                --depth;
            } else if (!part.empty() && part != ".") {
                ++depth;
            }
            if (i == name.size()) break;
            path += '/';
            partStart = path.size();
        } else {
            const std::string& glyph = spelling[static_cast<uint8_t>(name[i])];
            if (glyph.empty()) {
                unspelled = true;
                return i;
            }
            path += glyph;
            if (path.size() - partStart > NAME_MAX) return i;
        }
        if (path.size() >= PATH_MAX) return i;
    }
    return kNowhere;
}

}  // namespace

HostPath hostPathOf(std::string_view directory, std::string_view name, int workingDepth,
                    const GlyphSpelling& spelling) {
    const std::string joined = std::string(directory).append(name);
    if (joined.empty()) return std::unexpected(Failure(ErrorCode::BadFileNameOrNumber));
    char drive = 'C';
    size_t start = 0;
    if (joined.size() >= 2 && joined[1] == ':' && isDriveLetter(joined[0])) {
        drive = static_cast<char>(joined[0] & ~0x20);
        start = 2;
    }
    // Where the name rules first refuse the joined name: a refusal found
    // before the name answer begins is the directory answer's.
    size_t fault = kNowhere;
    for (size_t i = start; i < joined.size() && fault == kNowhere; ++i)
        if (isBadNameChar(static_cast<uint8_t>(joined[i]))) fault = i;
    const bool fromRoot = start < joined.size() && isSeparator(joined[start]);
    if (drive != 'C' && fault == kNowhere)
        return std::unexpected(Failure(fromRoot ? ErrorCode::PathNotFound : ErrorCode::DeviceUnavailable));

    std::string path;
    bool unspelled = false;
    if (drive == 'C') {
        const size_t walked = walkParts(joined, start, fromRoot ? 0 : workingDepth, spelling, path, unspelled);
        unspelled = unspelled && walked < fault;
        fault = std::min(fault, walked);
    }
    if (unspelled) return std::unexpected(Failure(ErrorCode::FileNotFound));
    if (fault != kNowhere) return std::unexpected(Failure(ErrorCode::BadFileName, fault < directory.size()));
    return path;
}

}  // namespace kestralin
