// Bytes as hexadecimal pairs ("1B 5B 41"), for test messages about what
// went to or came from a terminal, a file or a printer; and the one
// comparison of byte strings that tells where they part.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace kestralin::testing_support {

inline std::string hexByte(uint8_t byte) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(byte));
    return hex;
}

inline std::string hexBytes(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) {
        if (!text.empty()) text += ' ';
        text += hexByte(static_cast<uint8_t>(c));
    }
    return text;
}

// Equal bytes, or the sizes and the first difference with the eight bytes
// either side of it on both sides, the differing one in brackets: in
// megabytes of output one byte alone cannot tell where the difference lies.
inline ::testing::AssertionResult bytesEqual(std::string_view actual, std::string_view expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    size_t i = 0;
    while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) ++i;
    const auto around = [i](std::string_view s) {
        std::string out;
        for (size_t at = i >= 8 ? i - 8 : 0; at < s.size() && at < i + 8; ++at) {
            const std::string hex = hexByte(static_cast<uint8_t>(s[at]));
            out += at == i ? "[" + hex + "]" : hex + " ";
        }
        return out.empty() ? std::string("(end)") : out;
    };
    return ::testing::AssertionFailure() << actual.size() << " bytes, expected " << expected.size()
                                         << "; first difference at offset " << i << "\n  actual:   "
                                         << around(actual) << "\n  expected: " << around(expected);
}

}  // namespace kestralin::testing_support
