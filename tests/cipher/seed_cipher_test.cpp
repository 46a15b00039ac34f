#include "cipher/seed_cipher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <fstream>
#include <numeric>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kestralin {
namespace {

std::vector<int> wholeSeeds() {
    std::vector<int> seeds;
    for (int s = 1; s <= 254; ++s)
        if (s != 13) seeds.push_back(s);
    return seeds;
}

TEST(SeedRule, EdgesTable) {
    struct Case {
        float seed;
        bool valid;
    };
    for (const Case& c : std::vector<Case>{{0.0f, false},
                                           {0.999f, false},
                                           {1.0f, true},
                                           {254.0f, true},
                                           {254.001f, false},
                                           {255.0f, false},
                                           {300.0f, false},
                                           {-1.0f, false},
                                           {13.0f, false},
                                           {12.999f, true},
                                           {13.001f, true},
                                           {2.5f, true},
                                           {std::nanf(""), false}})
        EXPECT_EQ(isValidSeed(c.seed), c.valid) << c.seed;
}

TEST(SeedCipher, EdgeBytesTable) {
    struct Case {
        Direction direction;
        uint8_t byte;
        float seed;
        uint8_t result;
    };
    for (const Case& c : std::vector<Case>{
             {Direction::Encode, 0, 1, 1},      {Direction::Encode, 254, 1, 255}, {Direction::Encode, 255, 1, 1},
             {Direction::Decode, 1, 1, 0},      {Direction::Encode, 1, 254, 255}, {Direction::Encode, 2, 254, 1},
             {Direction::Decode, 1, 254, 2},    {Direction::Encode, 155, 100, 255},  // a sum of 255 is kept
             {Direction::Encode, 156, 100, 1},                                        // 256 wraps to 1
             {Direction::Decode, 100, 100, 0},                                        // 0 is not wrapped
             {Direction::Decode, 99, 100, 254},                                       // -1 gives 254
             {Direction::Encode, 0, 2.5f, 2},   {Direction::Encode, 1, 2.5f, 4},      // halves to even
             {Direction::Encode, 0, 3.5f, 4},   {Direction::Decode, 10, 2.5f, 8},
         }) {
        const uint8_t got = c.direction == Direction::Encode ? encodeByte(c.byte, c.seed) : decodeByte(c.byte, c.seed);
        EXPECT_EQ(got, c.result) << (c.direction == Direction::Encode ? "encode " : "decode ") << int(c.byte) << " by "
                                 << c.seed;
    }
}

TEST(SeedCipher, WholeSeedsRoundTripEveryByteBut255) {
    for (int s : wholeSeeds()) {
        const auto seed = static_cast<float>(s);
        for (int b = 0; b <= 254; ++b)
            ASSERT_EQ(decodeByte(encodeByte(static_cast<uint8_t>(b), seed), seed), b) << "seed " << s;
        // Byte 255 collapses onto byte 0: the seed itself, which decodes to 0.
        EXPECT_EQ(encodeByte(255, seed), s);
        EXPECT_EQ(encodeByte(0, seed), s);
        EXPECT_EQ(decodeByte(encodeByte(255, seed), seed), 0);
    }
}

TEST(SeedCipher, WholeSeedsProduceEveryCodeFrom1To255Once) {
    for (int s : wholeSeeds()) {
        std::set<int> codes;
        for (int b = 0; b <= 254; ++b) codes.insert(encodeByte(static_cast<uint8_t>(b), static_cast<float>(s)));
        EXPECT_EQ(codes.size(), 255u) << "seed " << s;
        EXPECT_EQ(*codes.begin(), 1) << "seed " << s;
        EXPECT_EQ(*codes.rbegin(), 255) << "seed " << s;
    }
}

TEST(SeedCipher, TheByteThatEncodesTo1A) {
    for (int s : wholeSeeds()) {
        const int plain = s <= 26 ? 26 - s : 281 - s;
        EXPECT_EQ(encodeByte(static_cast<uint8_t>(plain), static_cast<float>(s)), 0x1A) << "seed " << s;
        int count = 0;
        for (int b = 0; b <= 255; ++b) count += encodeByte(static_cast<uint8_t>(b), static_cast<float>(s)) == 0x1A;
        EXPECT_EQ(count, s == 26 ? 2 : 1) << "seed " << s;  // with 26, byte 255 does as well
    }
}

TEST(SeedCipher, AHalfSeedPairsNeighbouringBytes) {
    // 0 + 2.5 rounds down to 2 and 1 + 2.5 up to 4: even results only, and
    // around each odd sum two neighbours meet (2.5 -> 2 from byte 0, 3.5 -> 4
    // from byte 1, 4.5 -> 4 from byte 2).
    EXPECT_EQ(encodeByte(1, 2.5f), encodeByte(2, 2.5f));
    std::set<int> codes;
    for (int b = 0; b <= 254; ++b) codes.insert(encodeByte(static_cast<uint8_t>(b), 2.5f));
    EXPECT_LT(codes.size(), 255u);
    int roundTrips = 0;
    for (int b = 0; b <= 254; ++b)
        roundTrips += decodeByte(encodeByte(static_cast<uint8_t>(b), 2.5f), 2.5f) == b;
    EXPECT_LT(roundTrips, 255);
}

// The block transform agrees with the byte rules for every seed kind, with
// the best kernel of this processor, at every length around the chunk size.
TEST(ByteTable, BlocksMatchTheByteRules) {
    std::mt19937 random(11);
    std::vector<uint8_t> plain(1000);
    for (auto& b : plain) b = static_cast<uint8_t>(random());
    for (float seed : {1.0f, 2.0f, 12.0f, 14.0f, 26.0f, 127.0f, 128.0f, 253.0f, 254.0f, 2.5f, 100.25f, 253.75f}) {
        for (Direction direction : {Direction::Encode, Direction::Decode}) {
            const ByteTable table(direction, seed);
            for (size_t length : {0u, 1u, 63u, 64u, 65u, 129u, 1000u}) {
                std::vector<uint8_t> block(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(length));
                table.apply(block.data(), block.size());
                for (size_t i = 0; i < length; ++i) {
                    const uint8_t expected =
                        direction == Direction::Encode ? encodeByte(plain[i], seed) : decodeByte(plain[i], seed);
                    ASSERT_EQ(block[i], expected) << "seed " << seed << " length " << length << " at " << i;
                }
            }
            for (int b = 0; b < 256; ++b) {
                const auto byte = static_cast<uint8_t>(b);
                ASSERT_EQ(table[byte],
                          direction == Direction::Encode ? encodeByte(byte, seed) : decodeByte(byte, seed));
            }
        }
    }
}

uint8_t byRule(Direction direction, uint8_t byte, float seed) {
    return direction == Direction::Encode ? encodeByte(byte, seed) : decodeByte(byte, seed);
}

const char* nameOf(Direction direction) { return direction == Direction::Encode ? "encode" : "decode"; }

// Every kernel this processor runs: Scalar always, the vector ones where it has them.
std::vector<CipherKernel> kernelsHere() {
    std::vector<CipherKernel> kernels;
    for (CipherKernel kernel : {CipherKernel::Scalar, CipherKernel::Sse2, CipherKernel::Avx2})
        if (hasCipherKernel(kernel)) kernels.push_back(kernel);
    return kernels;
}

// Seeds a hair away from a half or a whole, whose sums round differently
// in single precision below and above 128 or 256: their tables (in the
// direction given, or both) take no arithmetic form but runs.
struct RunSeed {
    float seed;
    bool encode;
    bool decode;
};
const std::vector<RunSeed> kRunSeeds = {
    {42.50001f, true, false},  {42.500004f, true, true}, {1.5000001f, false, true}, {42.49999f, true, false},
    {200.50002f, true, false}, {100.50001f, true, true}, {7.4999995f, true, true},
};

// Every seed form: the whole seeds 1 to 254 but 13, the halves 1.5 to 253.5,
// other fractions, and the hair's-breadth ones.
std::vector<float> everySeedForm() {
    std::vector<float> seeds;
    for (int s : wholeSeeds()) seeds.push_back(static_cast<float>(s));
    for (int s = 1; s <= 253; ++s) seeds.push_back(static_cast<float>(s) + 0.5f);
    for (int s = 1; s <= 253; s += 6)
        for (float fraction : {0.001f, 0.25f, 0.3f, 0.7f, 0.75f, 0.999f}) seeds.push_back(static_cast<float>(s) + fraction);
    for (const RunSeed& run : kRunSeeds) seeds.push_back(run.seed);
    return seeds;
}

using Entries = std::array<uint8_t, 256>;

TEST(CipherKernel, TheBestIsOneThisProcessorRuns) {
    EXPECT_TRUE(hasCipherKernel(CipherKernel::Scalar));
    EXPECT_TRUE(hasCipherKernel(bestCipherKernel()));
    for (CipherKernel kernel : kernelsHere()) EXPECT_GE(bestCipherKernel(), kernel) << cipherKernelName(kernel);
#if defined(__x86_64__)
    // SSE2 is every x86-64's; AVX2 where the system lists it.
    EXPECT_TRUE(hasCipherKernel(CipherKernel::Sse2));
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line) && line.rfind("flags", 0) != 0) {
    }
    if (!line.empty()) {
        std::istringstream words(line);
        std::set<std::string> flags{std::istream_iterator<std::string>(words), {}};
        EXPECT_EQ(hasCipherKernel(CipherKernel::Avx2), flags.count("avx2") == 1);
    }
#endif
}

TEST(CipherKernel, NamesTable) {
    EXPECT_EQ(cipherKernelName(CipherKernel::Scalar), "scalar");
    EXPECT_EQ(cipherKernelName(CipherKernel::Sse2), "sse2");
    EXPECT_EQ(cipherKernelName(CipherKernel::Avx2), "avx2");
}

// Which tables take the arithmetic form: every whole and half seed and the
// common fractions do (they are the fast ones); the hair's-breadth ones take
// runs, and no seed's table is left to the lookup. The threshold found is
// the first byte whose entry shows the wrap.
TEST(ByteTable, ArithmeticFormsOfTheSeeds) {
    struct Case {
        Direction direction;
        float seed;
        ArithmeticForm form;
    };
    for (const Case& c : std::vector<Case>{
             {Direction::Encode, 42, {214, 42, 0xFF}},     // 213 + 42 = 255 kept, 214 wraps to 1
             {Direction::Decode, 42, {42, 213, 0xFF}},     // 42 gives 0, 41 gives 254
             {Direction::Encode, 1, {255, 1, 0xFF}},
             {Direction::Encode, 254, {2, 254, 0xFF}},
             {Direction::Decode, 254, {254, 1, 0xFF}},
             // 0 + 42.5 gives 42, 1 + 42.5 gives 44; the wrap shows first at
             // 214 (to 2.5, 2), as 213 + 42.5 = 255.5 gives 0 either way.
             {Direction::Encode, 42.5f, {214, 43, 0xFE}},
             {Direction::Decode, 42.5f, {44, 213, 0xFE}},
             {Direction::Encode, 42.7f, {213, 43, 0xFF}},  // the shift by 43
             {Direction::Encode, 42.3f, {213, 42, 0xFF}},  // 213 + 42.3 wraps to 0.3, which gives 0
             {Direction::Decode, 42.3f, {43, 213, 0xFF}},  // 42 - 42.3 wraps to 254.7, which gives 255
         }) {
        const ByteTable table(c.direction, c.seed);
        ASSERT_TRUE(table.form()) << nameOf(c.direction) << " " << c.seed;
        EXPECT_EQ(*table.form(), c.form) << nameOf(c.direction) << " " << c.seed << ": threshold "
                                         << int(table.form()->threshold) << " base " << int(table.form()->base)
                                         << " mask " << int(table.form()->mask);
    }
    for (Direction direction : {Direction::Encode, Direction::Decode}) {
        for (float seed : everySeedForm()) {
            bool runs = false;
            for (const RunSeed& run : kRunSeeds)
                if (run.seed == seed) runs = direction == Direction::Encode ? run.encode : run.decode;
            const ByteTable table(direction, seed);
            EXPECT_EQ(table.form().has_value(), !runs) << nameOf(direction) << " " << seed;
            EXPECT_EQ(table.runs().has_value(), runs) << nameOf(direction) << " " << seed;
        }
    }
}

// The runs of two hair's-breadth seeds.
TEST(ByteTable, RunFormsTable) {
    // 212 + 42.50001 gives 255; 213 + 42.50001 wraps to 0.50001, which gives 1;
    // 214 + 42.50001 rounds to 256.5 above 256, which wraps to 1.5 and pairs.
    const RunForm fiftyOne{3, {0, 213, 215, 215}, {43, 44, 44, 44}, {0xFF, 0xFF, 0xFE, 0xFE}};
    // Below the wrap a shift by 42; above it 255.49999 and up round to halves.
    const RunForm fortyNine{2, {0, 213, 213, 213}, {42, 44, 44, 44}, {0xFF, 0xFE, 0xFE, 0xFE}};
    struct Case {
        const char* name;
        ByteTable table;
        std::optional<RunForm> runs;
    };
    for (const Case& c : std::vector<Case>{
             {"encode 42.50001", ByteTable(Direction::Encode, 42.50001f), fiftyOne},
             {"encode 42.49999", ByteTable(Direction::Encode, 42.49999f), fortyNine},
         }) {
        EXPECT_FALSE(c.table.form()) << c.name;
        EXPECT_EQ(c.table.runs(), c.runs) << c.name;
    }
}

// Every kernel against the byte rules, for every byte value and every seed
// form, in a block long enough for each kernel's widest loop, begun off the
// alignment. The plain kernel looks the runs up byte by byte: the plain
// lookup is tried here too.
TEST(CipherKernel, EveryKernelMatchesTheRulesForEverySeedForm) {
    constexpr size_t kOffset = 5;
    std::vector<uint8_t> plain(kOffset + 1024 + 37);
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 167 + i / 256);
    auto check = [&](const ByteTable& table, const Entries& expected, const std::string& what) {
        for (CipherKernel kernel : kernelsHere()) {
            std::vector<uint8_t> block = plain;
            table.apply(block.data() + kOffset, block.size() - kOffset, kernel);
            for (size_t i = 0; i < block.size(); ++i) {
                ASSERT_EQ(block[i], i < kOffset ? plain[i] : expected[plain[i]])
                    << cipherKernelName(kernel) << " " << what << " at " << i << " byte " << int(plain[i]);
            }
        }
    };
    for (Direction direction : {Direction::Encode, Direction::Decode}) {
        for (float seed : everySeedForm()) {
            const ByteTable table(direction, seed);
            Entries rule{};
            for (int b = 0; b < 256; ++b) {
                rule[b] = byRule(direction, static_cast<uint8_t>(b), seed);
                ASSERT_EQ(table[static_cast<uint8_t>(b)], rule[b]) << nameOf(direction) << " " << seed << " byte " << b;
            }
            check(table, rule, std::string(nameOf(direction)) + " " + std::to_string(seed));
        }
    }
}

// Every kernel at every start from 0 to 31 bytes past an alignment and
// every length from 0 to past its widest loop and a tail, for each way of
// applying a table: the bytes inside are transformed, the bytes either side
// untouched.
TEST(CipherKernel, EveryAlignmentAndTailLength) {
    constexpr size_t kGuard = 48;
    constexpr size_t kLongest = 4 * 32 + 32 + 31 + 1;
    alignas(64) std::array<uint8_t, kGuard + 32 + kLongest + kGuard> plain{};
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 101 + 7);
    struct Subject {
        std::string name;
        ByteTable table;
        Entries expected;
    };
    std::vector<Subject> subjects;
    for (Direction direction : {Direction::Encode, Direction::Decode}) {
        for (float seed : {42.0f, 1.0f, 254.0f, 42.5f, 1.5f, 253.5f, 42.7f, 42.3f, 42.50001f, 1.5000001f}) {
            Entries rule{};
            for (int b = 0; b < 256; ++b) rule[b] = byRule(direction, static_cast<uint8_t>(b), seed);
            subjects.push_back({std::string(nameOf(direction)) + " " + std::to_string(seed), ByteTable(direction, seed), rule});
        }
    }
    for (const Subject& subject : subjects) {
        for (CipherKernel kernel : kernelsHere()) {
            for (size_t offset = 0; offset < 32; ++offset) {
                for (size_t length = 0; length <= kLongest; ++length) {
                    auto block = plain;
                    auto expected = plain;
                    const size_t start = kGuard + offset;
                    for (size_t i = start; i < start + length; ++i) expected[i] = subject.expected[plain[i]];
                    subject.table.apply(block.data() + start, length, kernel);
                    // Compared whole first: a byte at a time through the assertion is
                    // slow under the sanitizers, and only the first difference is told.
                    if (block == expected) continue;
                    const size_t i = static_cast<size_t>(
                        std::mismatch(block.begin(), block.end(), expected.begin()).first - block.begin());
                    ASSERT_EQ(block[i], expected[i]) << cipherKernelName(kernel) << " " << subject.name << " offset "
                                                     << offset << " length " << length << " at " << i;
                }
            }
        }
    }
}

}  // namespace
}  // namespace kestralin
