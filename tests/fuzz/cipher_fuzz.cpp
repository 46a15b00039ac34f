// The cipher's kernels on arbitrary blocks and tables: every kernel this
// processor runs, at any start past an alignment, gives each byte exactly
// its table's entry, and touches nothing outside the block; a seed's table
// is the byte rules'.
//
// Input: one byte (bit 0 the direction, bits 1 to 5 the start past a
// 32-byte alignment, bits 6 and 7 the table), then the table's bytes, then
// the block. The table: four bytes of a single-precision seed (one the seed
// rule refuses is folded onto a valid one); or a count (1 to 6) and that
// many runs of three bytes, a start, a base and a mask bit, each run's
// entries (x + base) & mask; or 256 entries as they come.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "cipher/seed_cipher.h"

namespace {

using namespace kestralin;
using Entries = std::array<uint8_t, 256>;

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

std::optional<Entries> runEntries(const uint8_t*& data, size_t& size) {
    if (size < 1) return std::nullopt;
    const size_t count = data[0] % 6 + 1;
    if (size < 1 + 3 * count) return std::nullopt;
    std::array<int, 6> starts{};
    for (size_t j = 0; j < count; ++j) starts[j] = j == 0 ? 0 : data[1 + 3 * j];
    std::sort(starts.begin(), starts.begin() + static_cast<std::ptrdiff_t>(count));
    Entries entries{};
    for (int x = 0; x < 256; ++x) {
        size_t j = 0;
        while (j + 1 < count && x >= starts[j + 1]) ++j;
        const uint8_t base = data[2 + 3 * j];
        const uint8_t mask = (data[3 + 3 * j] & 1) ? 0xFE : 0xFF;
        entries[x] = static_cast<uint8_t>((x + base) & mask);
    }
    data += 1 + 3 * count;
    size -= 1 + 3 * count;
    return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t first = data[0];
    const Direction direction = (first & 1) ? Direction::Decode : Direction::Encode;
    const size_t offset = (first >> 1) & 31;
    ++data;
    --size;
    std::optional<ByteTable> table;
    switch (first >> 6) {
    case 0:
    case 1:
        table = seedTable(direction, data, size);
        break;
    case 2:
        if (const auto entries = runEntries(data, size)) table.emplace(*entries);
        break;
    default:
        if (size >= 256) {
            Entries entries{};
            std::copy(data, data + 256, entries.begin());
            table.emplace(entries);
            data += 256;
            size -= 256;
        }
        break;
    }
    if (!table) return 0;

    constexpr size_t kGuard = 64;
    for (CipherKernel kernel : {CipherKernel::Scalar, CipherKernel::Sse2, CipherKernel::Sse41, CipherKernel::Avx2}) {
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
