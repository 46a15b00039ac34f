/*
 * Checks how a typed line turns into a text or number answer. The converters return a Converted
 * holding a value and a refusal, and the value counts only when the refusal is None. Hand-written
 * tables pin the edge cases first. For numbers, random tests then print floats and demand the same
 * bits back, probe the points halfway between neighbouring floats, and compare a line with a copy
 * that has blanks put in. Each random test seeds its own generator with a constant, so the order
 * of draws fixes the inputs and a failure repeats on the next run.
 */
#include "console/answer.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace kestralin {

// Lets a failing comparison name the refusal instead of printing raw bytes.
void PrintTo(Refusal refusal, std::ostream* out) {
    // GoogleTest finds this overload by argument-dependent lookup, which does not reach into
    // unnamed namespaces, so the function has to stand outside the one below. Each case returns,
    // so a value without a case falls through to the numeric form.
    switch (refusal) {
        case Refusal::None: *out << "None"; return;
        case Refusal::RedoFromStart: *out << "RedoFromStart"; return;
        case Refusal::Overflow: *out << "Overflow"; return;
    }
    *out << "Refusal(" << static_cast<int>(refusal) << ")";
}

namespace {

constexpr float kFloatMax = std::numeric_limits<float>::max();
// The smallest positive float, 2^-149 or about 1.4E-45. Half of it, about 7.006E-46, is where
// input stops rounding to zero: 1E-45 becomes this value, 1E-46 becomes 0.
constexpr float kTiniest = std::numeric_limits<float>::denorm_min();
// This is 1 + 2^-23. Its bit pattern is odd and that of 1 is even, so a tie between the two goes
// to 1.
const float kAboveOne = std::nextafter(1.0f, 2.0f);

// Comparing bits tells -0 from 0, which == treats as equal. The lowest bit also shows which of two
// neighbouring floats is the even one.
std::uint32_t bitsOf(float value) { return std::bit_cast<std::uint32_t>(value); }

std::string repeated(char c, size_t count) { return std::string(count, c); }

// ---------------------------------------------------------------- text

struct TextCase {
    std::string input;
    // Compared only when refusal is None, so refused rows leave it empty.
    std::string value;
    Refusal refusal = Refusal::None;
};

TextCase refusedText(std::string input) { return {std::move(input), "", Refusal::RedoFromStart}; }

TEST(AnswerText, CasesFromTable) {
    const std::vector<TextCase> cases = {
        // Empty and blank lines.
        {"", ""},
        {"   ", ""},
        // Unquoted: leading and trailing blanks go, everything else stays.
        {"  A:\\  ", "A:\\"},
        {"Hello World", "Hello World"},
        {"  MiXeD  cAsE ", "MiXeD  cAsE"},
        {"ab\"c", "ab\"c"},
        {"x\"", "x\""},
        {"a\"b,c\"", "", Refusal::RedoFromStart},
        {"\xB0\xDB\xE6 9", "\xB0\xDB\xE6 9"},
        {"\tA\t", "\tA\t"},
        // A comma outside quotes refuses the answer.
        refusedText("A,B"),
        refusedText(","),
        refusedText("a ,b"),
        refusedText("ab,"),
        refusedText("   ,   "),
        // Quoted: the text between the quotes, blanks and commas included.
        {"\"A,B\"", "A,B"},
        {"  \"  x , y  \"  ", "  x , y  "},
        {"\"\"", ""},
        {"\"A\"   ", "A"},
        {"\"'single'\"", "'single'"},
        // Only blanks may follow the closing quote.
        refusedText("\"A\" x"),
        refusedText("\"A\"\"B\""),
        refusedText("\"A\","),
        refusedText("\"A\"x"),
        // No closing quote: the rest of the line, trailing blanks kept.
        {"\"abc", "abc"},
        {"\"abc  ", "abc  "},
        {"\"a,b", "a,b"},
        {" \"", ""},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE("input " + testing::PrintToString(c.input));
        const Converted<std::string> got = convertTextAnswer(c.input);
        EXPECT_EQ(got.refusal, c.refusal);
        EXPECT_EQ(got.accepted(), c.refusal == Refusal::None);
        if (c.refusal == Refusal::None) {
            EXPECT_EQ(got.value, c.value);
        }
    }
}

TEST(AnswerText, AcceptsAnyLengthAndEveryByteButComma) {
    std::string line;
    // The counter is an int because an 8-bit one could never pass 0xFF and the loop would not end.
    // Blanks are left out because those at the ends are trimmed, and a comma would refuse the
    // line. The first byte is '!', so the line counts as unquoted.
    for (int byte = 0x21; byte <= 0xFF; ++byte)
        if (byte != ',' && byte != '"') line.push_back(static_cast<char>(byte));
    line += repeated('x', 100000);
    // The blanks on both sides must vanish while the 100221 characters between them come back
    // unchanged.
    const Converted<std::string> got = convertTextAnswer("  " + line + "   ");
    ASSERT_TRUE(got.accepted());
    EXPECT_EQ(got.value, line);
}

// ---------------------------------------------------------------- numbers

struct NumberCase {
    std::string input;
    float value = 0.0f;
    Refusal refusal = Refusal::None;
};

NumberCase refusedNumber(std::string input) { return {std::move(input), 0.0f, Refusal::RedoFromStart}; }
// Overflow differs from RedoFromStart: the line is well formed, but its value rounds past the
// largest float.
NumberCase overflowing(std::string input) { return {std::move(input), 0.0f, Refusal::Overflow}; }

// Exactly halfway between 1 and the next float; a conversion that goes
// through double first loses whatever follows these digits.
const std::string kHalfAboveOne = "1.000000059604644775390625";
// Exactly halfway between 0 and the smallest float.
const std::string kHalfTiniest =
    "7.00649232162408535461864791644958065640130970938257885878534141944895541342930300743319094181060791015625E-46";
// Exactly halfway between the largest float and the next power of two.
const std::string kHalfAboveMax = "340282356779733661637539395458142568448";

// Range is judged on the whole value, not on the digits or the exponent alone: a 1 with 300 zeros
// and E-300 is 1, and 0E999999999999 is 0. An exponent too long for any integer type still gives
// overflow or zero by its sign. Stray characters win over range, so 1E999999999999x is
// RedoFromStart, not Overflow.
std::vector<NumberCase> numberCases() {
    // Rounding rows worked through: 16777217 lies midway between 16777216 and 16777218 and goes to
    // the even 16777216, while 16777219 goes up to 16777220. A nonzero digit after 300 zeros still
    // lifts kHalfAboveOne to the next float, so digits may not simply be cut off. kHalfAboveMax
    // ties towards 2^128, which no float holds, so it overflows, whereas 3.4028235677973366E38
    // lies just below it and gives the largest float.
    return {
        // The same value written in every accepted form.
        {"254", 254}, {"2.54E2", 254}, {"254!", 254}, {"254#", 254}, {"2 5 4", 254},
        {"+254", 254}, {"25.4e+1", 254}, {"2540d-1", 254}, {"2540D-1", 254}, {"0254", 254},
        {"  254  ", 254}, {"2 . 5 4 E + 2", 254}, {"- 254", -254}, {"1 000", 1000},
        // Pieces left out.
        {"", 0}, {"   ", 0}, {"-", 0}, {"+", 0}, {".", 0}, {"-.", 0}, {"+.", 0},
        {".5", 0.5f}, {"5.", 5}, {"-.5", -0.5f}, {"5E", 5}, {"5E+", 5}, {"5e-", 5},
        {"5D", 5}, {"5.E1", 50}, {".5E1", 5}, {"-0", 0}, {"0.000", 0},
        {"E5", 0}, {"!", 0}, {"-#", 0},
        // Values that need correct rounding.
        {"1.5", 1.5f}, {"0.9", 0.9f}, {"-1", -1}, {"0.1", 0.1f}, {"16777217", 16777216.0f},
        {"16777219", 16777220.0f}, {kHalfAboveOne, 1.0f},
        {kHalfAboveOne + "0000000001", kAboveOne},
        {kHalfAboveOne + repeated('0', 300) + "1", kAboveOne},
        {"1.0000000596046447753906249999", 1.0f},
        // The edges of the range.
        {"3.4028235E38", kFloatMax}, {"-3.4028235E38", -kFloatMax}, {"1E38", 1e38f},
        {"10000E34", 1e38f}, {"0.00001E43", 1e38f}, {"3.4028235677973366E38", kFloatMax},
        overflowing(kHalfAboveMax), overflowing("3.5E38"), overflowing("-3.5E38"),
        overflowing("1E40"), overflowing("-1E40"), overflowing("1E39"), overflowing("0.1E40"),
        overflowing("1" + repeated('0', 39)), overflowing("1E999999999999"),
        overflowing("1E+99999999999999999999999999999999"),
        {"1E-50", 0}, {"-1E-50", 0}, {"1E-46", 0}, {"1E-45", kTiniest}, {"1.4E-45", kTiniest},
        {"7E-46", 0}, {"7.1E-46", kTiniest}, {kHalfTiniest, 0}, {"1.1754944E-38", 1.1754944e-38f},
        {"1E-999999999999", 0}, {"1E-99999999999999999999999999999999", 0},
        {"0E999999999999", 0}, {"0E99999999999999999999999999999999", 0},
        // Long digit strings.
        {"1E0000000000000000000000000000001", 10},
        {"1" + repeated('0', 300) + "E-300", 1},
        {"0." + repeated('0', 300) + "1E301", 1},
        {repeated('0', 1000) + "7", 7},
        {"0." + repeated('9', 400), 1},
        overflowing(repeated('9', 400)),
        // Anything left over.
        refusedNumber("x"), refusedNumber("1,2"), refusedNumber("1.2.3"), refusedNumber("12a"),
        refusedNumber("1e5x"), refusedNumber("254!x"), refusedNumber("254!!"), refusedNumber("254!#"),
        refusedNumber("254%"), refusedNumber("254&"), refusedNumber("&H10"), refusedNumber("&O7"),
        refusedNumber("&10"), refusedNumber("--1"), refusedNumber("+-1"), refusedNumber("1-"),
        refusedNumber("1E5E5"), refusedNumber("1E5.5"), refusedNumber("1E+-5"), refusedNumber("..5"),
        refusedNumber("!5"), refusedNumber("1F"), refusedNumber("\t1"), refusedNumber("5\xB0"),
        refusedNumber("\"5\""), refusedNumber(","), refusedNumber("1E5" + std::string(1, '\0')),
        refusedNumber("1" + repeated('0', 1000) + "x"), refusedNumber("1E999999999999x"),
    };
}

TEST(AnswerNumber, CasesFromTable) {
    for (const NumberCase& c : numberCases()) {
        SCOPED_TRACE("input " + testing::PrintToString(c.input));
        const Converted<float> got = convertNumberAnswer(c.input);
        EXPECT_EQ(got.refusal, c.refusal);
        EXPECT_EQ(got.accepted(), c.refusal == Refusal::None);
        if (c.refusal == Refusal::None) {
            // This == takes -0 and 0 as equal, so rows such as "-0" and "-1E-50" leave the sign of
            // a zero open.
            EXPECT_EQ(got.value, c.value);
        }
    }
}

// Any finite float, bit pattern chosen at random.
float randomFloat(std::mt19937& random) {
    // Infinities and NaNs take 1 in 256 of the bit patterns, so a redraw is rare. Random bits
    // spread the values evenly over the exponents, so tiny and huge floats come up as often as
    // ordinary ones.
    for (;;) {
        const float value = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
        if (std::isfinite(value)) return value;
    }
}

std::string printed(float value, std::chars_format format) {
    char buffer[128];
    // Without a precision, to_chars writes the shortest text that reads back as the same float. It
    // adds no terminating zero, so the string must end at result.ptr. The longest fixed form of a
    // float takes about 50 characters.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format);
    return std::string(buffer, result.ptr);
}

// The exponent letter of a printed number, swapped for any accepted one.
std::string withExponentLetter(std::string text, char letter) {
    const size_t e = text.find('e');
    if (e != std::string::npos) text[e] = letter;
    return text;
}

TEST(AnswerNumber, ShortestPrintedFloatsConvertBack) {
    std::mt19937 random(254);
    const std::string letters = "eEdD";
    for (int i = 0; i < 20000; ++i) {
        const float value = randomFloat(random);
        const char letter = letters[random() % letters.size()];
        // The same value goes in twice, once with an exponent and once written out in full, which
        // can put dozens of zeros before or after the digits.
        const std::string forms[] = {
            withExponentLetter(printed(value, std::chars_format::scientific), letter),
            printed(value, std::chars_format::fixed),
        };
        for (const std::string& form : forms) {
            SCOPED_TRACE("input " + form);
            const Converted<float> got = convertNumberAnswer(form);
            ASSERT_TRUE(got.accepted());
            // Bits are compared so that a printed -0 must come back as -0.
            EXPECT_EQ(bitsOf(got.value), bitsOf(value));
        }
    }
}

// The exact decimal of a double, with enough digits to show every one.
std::string exactDecimal(double value) {
    char buffer[512];
    // Halfway points between floats are multiples of 2^-150, so they have no digit past the 150th
    // decimal place and at most 39 before the point. The 201 digits printed here therefore hold
    // them exactly, padded with zeros.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 200);
    return std::string(buffer, result.ptr);
}

std::string withDigitAppended(const std::string& scientific, char digit) {
    std::string text = scientific;
    // The text must contain an 'e', or insert throws. With '1', 1.50e+00 becomes 1.501e+00: larger
    // by one unit in a new last place.
    text.insert(text.find('e'), 1, digit);
    return text;
}

// Halfway between two neighbouring floats ties to the even one; a trace
// above halfway rounds up, even far past the digits that are usually kept.
TEST(AnswerNumber, HalfwayPointsRoundToEvenAndTracesAboveRoundUp) {
    std::mt19937 random(437);
    for (int i = 0; i < 5000; ++i) {
        // Working with magnitudes makes nextafter step away from zero. The sign is put back on the
        // text and on the expected value further down.
        const float lower = std::fabs(randomFloat(random));
        // The neighbour above the largest float is infinity, which has no halfway point.
        if (lower == kFloatMax) continue;
        const float upper = std::nextafter(lower, std::numeric_limits<float>::infinity());
        // Exact in double: the midpoint needs one bit more than a float's 24, and a double has 53.
        const double halfway = (static_cast<double>(lower) + static_cast<double>(upper)) / 2;
        // Bit patterns of neighbours differ by one, so exactly one of the two is even.
        const float even = bitsOf(lower) % 2 == 0 ? lower : upper;
        const bool negative = random() % 2 == 1;
        const std::string sign = negative ? "-" : "";
        const float direction = negative ? -1.0f : 1.0f;

        const std::string tie = sign + exactDecimal(halfway);
        const std::string above = withDigitAppended(tie, '1');
        SCOPED_TRACE("input " + tie);
        const Converted<float> tieGot = convertNumberAnswer(tie);
        const Converted<float> aboveGot = convertNumberAnswer(above);
        ASSERT_TRUE(tieGot.accepted());
        ASSERT_TRUE(aboveGot.accepted());
        EXPECT_EQ(tieGot.value, direction * even);
        EXPECT_EQ(aboveGot.value, direction * upper);
    }
}

std::string withBlanksInserted(std::string text, std::mt19937& random) {
    const size_t count = random() % 6;
    // The length is read again for each blank, and the + 1 allows a blank at the very end. It also
    // keeps the modulus above zero for an empty text.
    for (size_t i = 0; i < count; ++i) text.insert(random() % (text.size() + 1), 1, ' ');
    return text;
}

std::string randomNumberish(std::mt19937& random) {
    // Mixes characters that numbers may contain with x , % and &, which get refused, so both
    // outcomes turn up.
    const std::string alphabet = "0123456789+-.eEdD!#x,%&";
    std::string text;
    for (size_t length = random() % 12; length > 0; --length) text.push_back(alphabet[random() % alphabet.size()]);
    return text;
}

TEST(AnswerNumber, BlanksAnywhereChangeNothing) {
    std::mt19937 random(1000);
    for (int i = 0; i < 20000; ++i) {
        const std::string plain =
            i % 2 == 0 ? randomNumberish(random) : printed(randomFloat(random), std::chars_format::general);
        const std::string blanked = withBlanksInserted(plain, random);
        SCOPED_TRACE("input " + testing::PrintToString(plain) + " with blanks " + testing::PrintToString(blanked));
        // The converter's own result for the plain line is the yardstick here, so this test shows
        // only that blanks make no difference; whether the value is right is left to the tests
        // above.
        const Converted<float> expected = convertNumberAnswer(plain);
        const Converted<float> got = convertNumberAnswer(blanked);
        ASSERT_EQ(got.refusal, expected.refusal);
        if (expected.accepted()) {
            EXPECT_EQ(bitsOf(got.value), bitsOf(expected.value));
        }
    }
}

}  // namespace
}  // namespace kestralin
