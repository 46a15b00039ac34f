#include "cipher/seed_cipher.h"

#include <cmath>

namespace kestralin {

namespace {

// Halves to even, in single precision (the default rounding mode).
uint8_t roundToByte(float value) { return static_cast<uint8_t>(std::nearbyintf(value)); }

// The whole-number shift up by k with the wrap at 255: a sum past 255 loses
// 255, which is 256 (the byte's own wrap) less one.
inline uint8_t shiftUp(uint8_t byte, uint8_t k) {
    const uint8_t sum = static_cast<uint8_t>(byte + k);
    return static_cast<uint8_t>(sum + (sum < byte));
}

// Down by k: a difference below 0 gains 255, which is 256 less one.
inline uint8_t shiftDown(uint8_t byte, uint8_t k) {
    const uint8_t difference = static_cast<uint8_t>(byte - k);
    return static_cast<uint8_t>(difference - (byte < k));
}

// Fixed-size chunks, so the compiler vectorises the loop body at -O2.
constexpr size_t kChunk = 64;

template <uint8_t (*Shift)(uint8_t, uint8_t)>
void shiftBlock(uint8_t* bytes, size_t count, uint8_t k) {
    size_t i = 0;
    for (; i + kChunk <= count; i += kChunk) {
        uint8_t* chunk = bytes + i;
        for (size_t j = 0; j < kChunk; ++j) chunk[j] = Shift(chunk[j], k);
    }
    for (; i < count; ++i) bytes[i] = Shift(bytes[i], k);
}

}  // namespace

bool isValidSeed(float seed) { return seed >= 1.0f && seed <= 254.0f && seed != 13.0f; }

uint8_t encodeByte(uint8_t byte, float seed) {
    float value = static_cast<float>(byte) + seed;
    if (value > 255.0f) value -= 255.0f;
    return roundToByte(value);
}

uint8_t decodeByte(uint8_t byte, float seed) {
    float value = static_cast<float>(byte) - seed;
    if (value < 0.0f) value += 255.0f;
    return roundToByte(value);
}

ByteTable::ByteTable(Direction direction, float seed) : direction_(direction) {
    for (unsigned byte = 0; byte < 256; ++byte) {
        const auto b = static_cast<uint8_t>(byte);
        table_[byte] = direction == Direction::Encode ? encodeByte(b, seed) : decodeByte(b, seed);
    }
    // Byte 0 encodes to k, and byte 255 decodes to 255 - k, for a whole seed k.
    const auto k = static_cast<uint8_t>(direction == Direction::Encode ? table_[0] : 255 - table_[255]);
    for (unsigned byte = 0; byte < 256; ++byte) {
        const auto b = static_cast<uint8_t>(byte);
        if (table_[byte] != (direction == Direction::Encode ? shiftUp(b, k) : shiftDown(b, k))) return;
    }
    shift_ = k;
}

void ByteTable::apply(uint8_t* bytes, size_t count) const {
    if (shift_ && direction_ == Direction::Encode) {
        shiftBlock<shiftUp>(bytes, count, *shift_);
    } else if (shift_) {
        shiftBlock<shiftDown>(bytes, count, *shift_);
    } else {
        for (size_t i = 0; i < count; ++i) bytes[i] = table_[bytes[i]];
    }
}

}  // namespace kestralin
