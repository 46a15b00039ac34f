// The cipher's kernels on arbitrary blocks and seeds: every kernel this
// processor runs, at any start past an alignment, gives each byte exactly
// its table's entry, and touches nothing outside the block; a seed's table
// is the byte rules'.
//
// Input: one byte (bit 0 the direction, bits 1 to 5 the start past a
// 32-byte alignment), then four bytes of a single-precision seed (one the
// seed rule refuses is folded onto a valid one), then the block.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "cipher/seed_cipher.h"

namespace {

using namespace kestralin;

// A seed's table: the bytes it takes, or nothing when there are too few.
std::optional<ByteTable> seedTable(Direction direction, const uint8_t*& data, size_t& size) {
    if (size < 4) return std::nullopt;
    uint32_t bits = 0;
    std::memcpy(&bits, data, 4);
    data += 4;
    size -= 4;
    float seed = 0;
    std::memcpy(&seed, &bits, 4);
    if (!isValidSeed(seed)) {
        seed = 1.0f + static_cast<float>(bits % 25300) / 100.0f;
        if (!isValidSeed(seed)) seed = 13.5f;
    }
    const ByteTable table(direction, seed);
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<uint8_t>(b);
        if (table[byte] != (direction == Direction::Encode ? encodeByte(byte, seed) : decodeByte(byte, seed)))
            __builtin_trap();
    }
    return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t first = data[0];
    const Direction direction = (first & 1) ? Direction::Decode : Direction::Encode;
    const size_t offset = (first >> 1) & 31;
    ++data;
    --size;
    const std::optional<ByteTable> table = seedTable(direction, data, size);
    if (!table) return 0;

    constexpr size_t kGuard = 64;
    for (CipherKernel kernel : {CipherKernel::Scalar, CipherKernel::Sse2, CipherKernel::Avx2}) {
        if (!hasCipherKernel(kernel)) continue;
        // 32-byte aligned storage with guard bytes either side.
        std::vector<uint8_t> storage(kGuard + 32 + size + kGuard + 32, 0xA5);
        uint8_t* aligned = storage.data() + (32 - reinterpret_cast<uintptr_t>(storage.data()) % 32) % 32;
        uint8_t* block = aligned + kGuard + offset;
        std::copy(data, data + size, block);
        table->apply(block, size, kernel);
        for (size_t i = 0; i < size; ++i)
            if (block[i] != (*table)[data[i]]) __builtin_trap();
        for (const uint8_t* p = storage.data(); p < block; ++p)
            if (*p != 0xA5) __builtin_trap();
        for (const uint8_t* p = block + size; p < storage.data() + storage.size(); ++p)
            if (*p != 0xA5) __builtin_trap();
    }
    return 0;
}
