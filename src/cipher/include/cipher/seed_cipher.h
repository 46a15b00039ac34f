// The seed cipher: every byte shifted up (encode) or down (decode) by the
// seed, in single precision, with the wrap at 255 (not 256) in both
// directions and halves rounded to even. The wrap constant is part of the
// file format: encoded files already written depend on it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "shared/direction.h"

namespace kestralin {

// From 1 to 254, and not exactly 13; fractions in between are accepted.
bool isValidSeed(float seed);
uint8_t encodeByte(uint8_t byte, float seed);
uint8_t decodeByte(uint8_t byte, float seed);

// The loops a table can be applied with: plain code that runs anywhere, and
// vector loops for the instruction sets an x86-64 processor may have, for
// the arithmetic forms and runs below: SSE2 16 bytes at a time, AVX2 32.
enum class CipherKernel { Scalar, Sse2, Avx2 };
// Whether this processor runs the kernel; Scalar always.
bool hasCipherKernel(CipherKernel kernel);
// The best kernel this processor runs, asked once.
CipherKernel bestCipherKernel();
std::string_view cipherKernelName(CipherKernel kernel);

// The one arithmetic form every seed's table takes but for a few fractions
// a hair away from a half or a whole: out = (x + base + (x >= threshold ?
// 1 : 0)) & mask, mod 256. A whole shift up by k is base k with threshold
// 256 - k (past 255 a sum loses 255, which is 256 less one); a shift down is
// base 255 - k with threshold k; the pairs of a half seed are a shift by the
// next whole number with mask FE (the even neighbour); other fractions are
// shifts by the nearer whole number with the wrap a byte earlier or later.
struct ArithmeticForm {
    uint8_t threshold = 0;
    uint8_t base = 0;
    uint8_t mask = 0xFF;
    friend bool operator==(const ArithmeticForm&, const ArithmeticForm&) = default;
};

// The form of those few: runs of bytes, each with a base and a mask of its
// own, out = (x + base[j]) & mask[j] for start[j] <= x < start[j + 1]. Their
// sums round in single precision one way below 128 or 256 and the other way
// above, so a shift and the pairs of a half meet in one table, with the
// wrap: three runs at most. Runs past `count` repeat the last one.
struct RunForm {
    static constexpr size_t kMost = 4;
    uint8_t count = 0;
    std::array<uint8_t, kMost> start{};  // start[0] is 0
    std::array<uint8_t, kMost> base{};
    std::array<uint8_t, kMost> mask{};
    friend bool operator==(const RunForm&, const RunForm&) = default;
};

// The whole cipher of one job as a 256-entry table, built once from the rules
// above, and applied to blocks in place.
class ByteTable {
public:
    ByteTable(Direction direction, float seed);

    uint8_t operator[](uint8_t byte) const { return table_[byte]; }
    // The arithmetic form the table equals, if it equals one: then the
    // arithmetic loop applies it; else the runs, if it has at most
    // RunForm::kMost of them; else (no seed's table) it is looked up byte by byte.
    const std::optional<ArithmeticForm>& form() const { return form_; }
    const std::optional<RunForm>& runs() const { return runs_; }
    // Transforms bytes in place with the best kernel of this processor.
    void apply(uint8_t* bytes, size_t count) const { apply(bytes, count, kernel_); }
    // With the kernel given, which this processor must run.
    void apply(uint8_t* bytes, size_t count, CipherKernel kernel) const;

private:
    void findForms();

    std::array<uint8_t, 256> table_{};
    std::optional<ArithmeticForm> form_;
    std::optional<RunForm> runs_;
    CipherKernel kernel_;
};

}  // namespace kestralin
