/*
 * Turns a finished answer line into a text or a single-precision number, or into a refusal. A text
 * answer goes by its first character after the blanks: a quote sends it to quotedText, anything
 * else to plainText. A number answer is stripped of blanks, scanned from left to right into a
 * Decimal and converted by toFloat, so bad syntax is refused before the number's size is looked
 * at.
 */
#include "console/answer.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>
#include <system_error>

namespace kestralin {

namespace {

constexpr char kBlank = ' ';
constexpr char kQuote = '"';
constexpr char kComma = ',';

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view skipLeadingBlanks(std::string_view text) {
    const size_t first = text.find_first_not_of(kBlank);
    return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

std::string_view dropTrailingBlanks(std::string_view text) {
    const size_t last = text.find_last_not_of(kBlank);
    return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

bool allBlanks(std::string_view text) { return text.find_first_not_of(kBlank) == std::string_view::npos; }

Converted<std::string> refusedText() { return {{}, Refusal::RedoFromStart}; }

// Without a closing quote the answer runs to the end of the line, trailing blanks included. "a,b"
// gives a,b, while "a"b is refused.
Converted<std::string> quotedText(std::string_view afterQuote) {
    const size_t close = afterQuote.find(kQuote);
    if (close == std::string_view::npos) return {std::string(afterQuote), Refusal::None};
    if (!allBlanks(afterQuote.substr(close + 1))) return refusedText();
    return {std::string(afterQuote.substr(0, close)), Refusal::None};
}

// A quote that is not the first character is kept like any other. An empty line passes as an empty
// text.
Converted<std::string> plainText(std::string_view rest) {
    if (rest.find(kComma) != std::string_view::npos) return refusedText();
    return {std::string(dropTrailingBlanks(rest)), Refusal::None};
}

// Blanks may be typed anywhere inside a number, even between digits.
std::string withoutBlanks(std::string_view line) {
    std::string packed;
    packed.reserve(line.size());
    for (char c : line)
        if (c != kBlank) packed.push_back(c);
    return packed;
}

// Reads a blank-free answer one character at a time.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}
    bool atEnd() const { return pos_ == text_.size(); }
    char peek() const { return atEnd() ? '\0' : text_[pos_]; }
    bool take(char c) {
        if (atEnd() || text_[pos_] != c) return false;
        ++pos_;
        return true;
    }
    bool takeAnyOf(std::string_view set) {
        if (atEnd() || set.find(text_[pos_]) == std::string_view::npos) return false;
        ++pos_;
        return true;
    }
    bool takeDigit(char& digit) {
        if (!isDigit(peek())) return false;
        digit = text_[pos_++];
        return true;
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

// More digits than any float halfway point needs; the rest only matter as
// "something nonzero follows", kept as one sticky digit.
constexpr size_t kMaxSignificantDigits = 200;
// Exponents past this are far beyond the float range in either direction.
constexpr long long kExponentLimit = 1'000'000'000'000LL;

// value = 0.digits * 10^exponent, digits without leading zeros.
struct Decimal {
    bool negative = false;
    std::string digits;
    long long exponent = 0;
    bool truncated = false;

    // Keeps the exponent in step with the point: 12.5 gives digits 125 and exponent 2, 0.05 gives
    // digits 5 and exponent -1. Digits before the point raise the exponent even when there is no
    // more room to store them.
    void addDigit(char digit, bool beforePoint) {
        if (digits.empty() && digit == '0') {
            if (!beforePoint) --exponent;
            return;
        }
        if (beforePoint) ++exponent;
        if (digits.size() < kMaxSignificantDigits)
            digits.push_back(digit);
        else if (digit != '0')
            truncated = true;
    }
};

bool takeSign(Scanner& scan) {
    if (scan.take('-')) return true;
    scan.take('+');
    return false;
}

long long readExponent(Scanner& scan) {
    const bool negative = takeSign(scan);
    long long value = 0;
    char digit = 0;
    // Digits past the limit are still consumed, or readDecimal would find them left over. The
    // check comes before the multiplication, so value stays below 10^13. No digits give 0, so 5E
    // reads as 5.
    while (scan.takeDigit(digit))
        if (value < kExponentLimit) value = value * 10 + (digit - '0');
    return negative ? -value : value;
}

// Parses the whole blank-free answer; false if anything is left over.
bool readDecimal(std::string_view packed, Decimal& number) {
    Scanner scan(packed);
    number.negative = takeSign(scan);
    char digit = 0;
    while (scan.takeDigit(digit)) number.addDigit(digit, true);
    if (scan.take('.'))
        while (scan.takeDigit(digit)) number.addDigit(digit, false);
    if (scan.takeAnyOf("EeDd")) number.exponent += readExponent(scan);
    scan.takeAnyOf("!#");
    // The digits are a fraction, so one more at the end leaves the exponent right and only lifts
    // the value off an exact halfway point.
    if (number.truncated) number.digits.push_back('1');
    return scan.atEnd();
}

Converted<float> signedResult(const Decimal& number, float magnitude) {
    return {number.negative ? -magnitude : magnitude, Refusal::None};
}

// Well outside the float range (about 1.4e-45 to 3.4e38) on both sides, so
// everything between is left to the correctly rounding library conversion.
constexpr long long kSurelyOverflows = 41;
constexpr long long kSurelyUnderflows = -47;

Converted<float> toFloat(const Decimal& number) {
    // Must come before the exponent checks: 0E99 is zero, not an overflow.
    if (number.digits.empty()) return signedResult(number, 0.0f);
    // The first digit is nonzero, so exponent 42 already means at least 0.1 * 10^42 = 1e41.
    if (number.exponent > kSurelyOverflows) return {0.0f, Refusal::Overflow};
    if (number.exponent < kSurelyUnderflows) return signedResult(number, 0.0f);

    // Moves the point behind the last digit: 125 with exponent 2 becomes 125e-1.
    const long long scale = number.exponent - static_cast<long long>(number.digits.size());
    const std::string normalised = number.digits + 'e' + std::to_string(scale);
    float magnitude = 0.0f;
    const std::errc error =
        std::from_chars(normalised.data(), normalised.data() + normalised.size(), magnitude).ec;
    if (error == std::errc::result_out_of_range) {
        // The library reports too large and too small alike, and the exponent tells them apart:
        // 1e39 has 40, 1e-46 has -45. Too small becomes zero, not a refusal.
        if (number.exponent > 0) return {0.0f, Refusal::Overflow};
        return signedResult(number, 0.0f);
    }
    if (std::isinf(magnitude)) return {0.0f, Refusal::Overflow};
    return signedResult(number, magnitude);
}

}  // namespace

Converted<std::string> convertTextAnswer(std::string_view line) {
    const std::string_view rest = skipLeadingBlanks(line);
    if (!rest.empty() && rest.front() == kQuote) return quotedText(rest.substr(1));
    return plainText(rest);
}

Converted<float> convertNumberAnswer(std::string_view line) {
    Decimal number;
    // The packed string is gone after this condition; number holds its own copy of the digits.
    if (!readDecimal(withoutBlanks(line), number)) return {0.0f, Refusal::RedoFromStart};
    return toFloat(number);
}

}  // namespace kestralin
