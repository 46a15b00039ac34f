// The cipher's kernels on arbitrary blocks and seeds: every kernel this
// processor runs, at any start past an alignment, gives each byte exactly
// what the byte rules give, and touches nothing outside the block.
//
// Input: one byte (bit 0 the direction, bits 1 to 5 the start past a
// 32-byte alignment), four bytes of a single-precision seed (one the seed
// rule refuses is folded onto a valid one), then the block.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "cipher/seed_cipher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    using namespace kestralin;
    const Direction direction = (data[0] & 1) ? Direction::Decode : Direction::Encode;
    const size_t offset = (data[0] >> 1) & 31;
    uint32_t bits = 0;
    std::memcpy(&bits, data + 1, 4);
    float seed = 0;
    std::memcpy(&seed, &bits, 4);
    if (!isValidSeed(seed)) {
        seed = 1.0f + static_cast<float>(bits % 25300) / 100.0f;
        if (!isValidSeed(seed)) seed = 13.5f;
    }
    const uint8_t* plain = data + 5;
    const size_t length = size - 5;

    const ByteTable table(direction, seed);
    constexpr size_t kGuard = 64;
    for (CipherKernel kernel : {CipherKernel::Scalar, CipherKernel::Sse2, CipherKernel::Ssse3, CipherKernel::Avx2}) {
        if (!hasCipherKernel(kernel)) continue;
        // 32-byte aligned storage with guard bytes either side.
        std::vector<uint8_t> storage(kGuard + 32 + length + kGuard + 32, 0xA5);
        uint8_t* aligned = storage.data() + (32 - reinterpret_cast<uintptr_t>(storage.data()) % 32) % 32;
        uint8_t* block = aligned + kGuard + offset;
        std::copy(plain, plain + length, block);
        table.apply(block, length, kernel);
        for (size_t i = 0; i < length; ++i) {
            const uint8_t expected = direction == Direction::Encode ? encodeByte(plain[i], seed) : decodeByte(plain[i], seed);
            if (block[i] != expected || table[plain[i]] != expected) __builtin_trap();
        }
        for (const uint8_t* p = storage.data(); p < block; ++p)
            if (*p != 0xA5) __builtin_trap();
        for (const uint8_t* p = block + length; p < storage.data() + storage.size(); ++p)
            if (*p != 0xA5) __builtin_trap();
    }
    return 0;
}
