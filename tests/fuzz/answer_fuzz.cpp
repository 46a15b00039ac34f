// Feeds arbitrary answer lines to both converters and traps on any broken
// invariant.
#include "console/answer.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using kestralin::Converted;
using kestralin::Refusal;

// Traps instead of using assert, so the checks also run in builds with NDEBUG.
void require(bool holds) {
    if (!holds) __builtin_trap();
}

bool knownRefusal(Refusal refusal) {
    return refusal == Refusal::None || refusal == Refusal::RedoFromStart || refusal == Refusal::Overflow;
}

// Compares bits, so 0.0 and -0.0 differ; the values of two equal refusals are not looked at.
bool sameNumber(const Converted<float>& a, const Converted<float>& b) {
    if (a.refusal != b.refusal) return false;
    return !a.accepted() || std::bit_cast<std::uint32_t>(a.value) == std::bit_cast<std::uint32_t>(b.value);
}

bool sameText(const Converted<std::string>& a, const Converted<std::string>& b) {
    return a.refusal == b.refusal && (!a.accepted() || a.value == b.value);
}

std::string_view trimmedOfBlanks(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    // For "  a b " first is 2 and the last non-blank 4, so 3 characters remain, the inner blank
    // included.
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool hasNonzeroDigit(std::string_view line) { return line.find_first_of("123456789") != std::string_view::npos; }

// A blank somewhere inside, the place chosen by the input itself.
std::string withBlankInserted(std::string_view line) {
    std::string blanked(line);
    // The cast keeps bytes above 127 from turning into huge indexes, and size + 1 lets the blank
    // land after the last character. For "12", '1' is 49 and 49 % 3 is 1, giving "1 2".
    const size_t at = line.empty() ? 0 : static_cast<unsigned char>(line.front()) % (line.size() + 1);
    blanked.insert(at, 1, ' ');
    return blanked;
}

void checkNumber(std::string_view line) {
    const Converted<float> got = kestralin::convertNumberAnswer(line);
    require(knownRefusal(got.refusal));
    require(got.accepted() == (got.refusal == Refusal::None));
    // Zeros stay zero under whatever exponent, so only a line with a nonzero digit may overflow.
    if (got.refusal == Refusal::Overflow) require(hasNonzeroDigit(line));
    require(sameNumber(got, kestralin::convertNumberAnswer(withBlankInserted(line))));
    if (!got.accepted()) return;
    require(std::isfinite(got.value));
    // Holds for -0.0 too, which compares equal to 0.0f.
    if (!hasNonzeroDigit(line)) require(got.value == 0.0f);
    // An accepted number holds no comma and no quote, so it is also a text.
    const Converted<std::string> asText = kestralin::convertTextAnswer(line);
    require(asText.accepted() && asText.value == trimmedOfBlanks(line));
}

void checkText(std::string_view line) {
    const Converted<std::string> got = kestralin::convertTextAnswer(line);
    require(knownRefusal(got.refusal) && got.refusal != Refusal::Overflow);
    require(sameText(got, kestralin::convertTextAnswer(" " + std::string(line))));
    const std::string_view rest = trimmedOfBlanks(line);
    const bool quoted = !rest.empty() && rest.front() == '"';
    // Without an opening quote a comma is the one ground for refusal; for a quoted line either
    // outcome passes here.
    if (!quoted) require(got.accepted() == (line.find(',') == std::string_view::npos));
    if (!got.accepted()) return;
    // The value must be an unbroken piece of the line, with nothing added or rewritten; an empty
    // value passes.
    require(line.find(got.value) != std::string_view::npos);
    if (quoted) {
        require(got.value.find('"') == std::string::npos);
        return;
    }
    require(got.value == rest);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The size bounds the line, so the data needs no terminating NUL and a NUL inside it stays
    // part of the line.
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    checkNumber(line);
    checkText(line);
    return 0;
}
