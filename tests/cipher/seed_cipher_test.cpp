#include "cipher/seed_cipher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>
#include <set>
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

// The block transform agrees with the byte rules for every seed kind,
// whole ones through the vector loop and fractional ones through the table,
// at every length around the chunk size.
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

}  // namespace
}  // namespace kestralin
