/*
 * Checks the characters of a typed name, then builds the host path part by part, counting depth on
 * the way. Parts are copied as typed, `..` included; the count only decides whether a climb is
 * allowed. A refusal returns its code with an empty path.
 */
#include "cipher/host_name.h"

#include <climits>
#include <string_view>

#include "console/cp437.h"

namespace kestralin {

namespace {

constexpr std::string_view kForbidden = "\"*?+,;<=>[]|";

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Taken unsigned: as negative chars, 80-FF would fall below 0x20 and be refused.
bool isBadNameChar(uint8_t c) {
    return c < 0x20 || c == 0x7F || c == ':' || kForbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

bool isDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

HostPath hostPathOf(std::string_view name, int workingDepth) {
    if (name.empty()) return {ErrorCode::BadFileNameOrNumber, {}};
    char drive = 'C';
    if (name.size() >= 2 && name[1] == ':' && isDriveLetter(name[0])) {
        drive = static_cast<char>(name[0] & ~0x20);
        name.remove_prefix(2);
    }
    for (char c : name)
        if (isBadNameChar(static_cast<uint8_t>(c))) return {ErrorCode::BadFileName, {}};
    const bool fromRoot = !name.empty() && isSeparator(name.front());
    if (drive != 'C') return {fromRoot ? ErrorCode::PathNotFound : ErrorCode::DeviceUnavailable, {}};

    HostPath host;
    // With workingDepth 1, `..\X` goes to 0, then 1; `..\..\X` is refused at the second `..`.
    int depth = fromRoot ? 0 : workingDepth;
    std::string part;
    // One part at a time: ".." may not climb above the root, no part may be
    // longer than the host allows.
    const auto endPart = [&]() {
        if (part == "..") {
            if (depth == 0) return false;
            --depth;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        // Counted in UTF-8 bytes, so é takes two.
        if (part.size() > NAME_MAX) return false;
        host.path += part;
        part.clear();
        return true;
    };
    for (char c : name) {
        if (isSeparator(c)) {
            if (!endPart()) return {ErrorCode::BadFileName, {}};
            host.path += '/';
        } else {
            part += cp437Glyph(static_cast<uint8_t>(c));
        }
    }
    // The last part has no separator to end it; PATH_MAX counts the closing null.
    if (!endPart() || host.path.size() >= PATH_MAX) return {ErrorCode::BadFileName, {}};
    return host;
}

}  // namespace kestralin
