// The host name mapping on arbitrary answers: it never crashes, what it
// accepts is a path with none of the refused characters, as UTF-8, and a bad
// name it lays on the directory answer stays bad whatever name follows.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cipher/host_name.h"

namespace {

using kestralin::ErrorCode;
using kestralin::HostPath;

ErrorCode codeOf(const HostPath& host) { return host ? ErrorCode::None : host.error().code; }
bool inDirectory(const HostPath& host) { return !host && host.error().inDirectory; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    using namespace kestralin;
    const int depth = data[0] % 8;
    const std::string_view name(reinterpret_cast<const char*>(data + 1), size - 1);
    const HostPath host = hostPathOf(name, depth);
    // The same answer split in two, the first piece as the directory answer.
    const std::string_view directory = name.substr(0, std::min<size_t>(data[0] >> 3, name.size()));
    const HostPath split = hostPathOf(directory, name.substr(directory.size()), depth);
    if (codeOf(split) != codeOf(host) || split.value_or("") != host.value_or("")) __builtin_trap();
    if (inDirectory(split)) {
        for (std::string_view other : {"x", "\\x", ""}) {
            const HostPath again = hostPathOf(directory, other, depth);
            if (codeOf(again) != ErrorCode::BadFileName || !inDirectory(again)) __builtin_trap();
        }
    }
    if (name.empty() && codeOf(host) != ErrorCode::BadFileNameOrNumber) __builtin_trap();
    if (!host) return 0;
    for (char c : *host) {
        const auto byte = static_cast<uint8_t>(c);
        if (byte < 0x20 || byte == 0x7F || c == '\\' || c == '*' || c == '?' || c == '"' || c == '|') __builtin_trap();
    }
    // A separator in the answer is one in the path; nothing else makes one.
    size_t separators = 0;
    for (char c : name) separators += c == '\\' || c == '/';
    size_t slashes = 0;
    for (char c : *host) slashes += c == '/';
    if (slashes != separators) __builtin_trap();
    return 0;
}
