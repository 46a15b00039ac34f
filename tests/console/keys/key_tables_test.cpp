// The keyboard's tables read directly: terminfo's key names.
#include "console/key_tables.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestralin {
namespace {

constexpr Key X(uint8_t scan) { return Key::ext(scan); }

TEST(KeyCapabilities, NamesStandForTheirKeys) {
    const auto keyOf = [](std::string_view name) -> std::optional<Key> {
        for (const KeyCapability& capability : keyCapabilities())
            if (capability.name == name) return capability.key;
        return std::nullopt;
    };
    const std::vector<std::pair<std::string_view, Key>> named = {
        {"kdch1", X(0x53)}, {"kich1", X(0x52)}, {"khome", X(0x47)}, {"kend", X(0x4F)},  {"kpp", X(0x49)},
        {"knp", X(0x51)},   {"kcuu1", X(0x48)}, {"kcud1", X(0x50)}, {"kcub1", X(0x4B)}, {"kcuf1", X(0x4D)},
        {"kf1", X(0x3B)},   {"kf10", X(0x44)},  {"kf11", X(0x85)},  {"kf12", X(0x86)},  {"kcbt", X(0x0F)},
        // Shift: the plain key; 3 Alt, 5 Ctrl; Ctrl wins over Alt and Shift.
        {"kDC", X(0x53)},   {"kLFT", X(0x4B)},  {"kRIT2", X(0x4D)}, {"kUP3", X(0x98)},  {"kDN4", X(0xA0)},
        {"kLFT5", X(0x73)}, {"kRIT5", X(0x74)}, {"kEND5", X(0x75)}, {"kHOM6", X(0x77)}, {"kDC7", X(0x93)},
        {"kPRV8", X(0x84)}, {"kNXT3", X(0xA1)}, {"kIC5", X(0x92)},
    };
    for (const auto& [name, key] : named) {
        SCOPED_TRACE(name);
        EXPECT_EQ(keyOf(name), key);
    }
    // Names whose keys differ from one terminal to the next, and modifier
    // numbers beyond xterm's.
    for (const std::string_view name : {"kf13", "kf25", "kUP", "kDN", "kLFT9", "kDC1", "kbs"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(keyOf(name), std::nullopt);
    }
}

}  // namespace
}  // namespace kestralin
