// The seed cipher: every byte shifted up (encode) or down (decode) by the
// seed, in single precision, with the wrap at 255 (not 256) in both
// directions and halves rounded to even. The wrap constant is part of the
// file format: encoded files already written depend on it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "shared/direction.h"

namespace kestralin {

// From 1 to 254, and not exactly 13; fractions in between are accepted.
bool isValidSeed(float seed);
uint8_t encodeByte(uint8_t byte, float seed);
uint8_t decodeByte(uint8_t byte, float seed);

// The whole cipher of one job as a 256-entry table, built once from the rules
// above, and applied to blocks in place.
class ByteTable {
public:
    ByteTable(Direction direction, float seed);

    uint8_t operator[](uint8_t byte) const { return table_[byte]; }
    // Transforms bytes in place. Where the table is a whole-number shift with
    // the wrap (every whole seed), a vectorised loop does the work.
    void apply(uint8_t* bytes, size_t count) const;

private:
    Direction direction_;
    std::array<uint8_t, 256> table_{};
    std::optional<uint8_t> shift_;  // set when the table equals the whole shift
};

}  // namespace kestralin
