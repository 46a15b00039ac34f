// Bytes as hexadecimal pairs ("1B 5B 41 "), for test messages about what
// went to or came from a terminal.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace kestralin::testing_support {

inline std::string hexBytes(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X ", static_cast<unsigned>(static_cast<uint8_t>(c)));
        text += hex;
    }
    return text;
}

}  // namespace kestralin::testing_support
