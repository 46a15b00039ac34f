// Converting a typed answer line into the value a prompt asked for. Pure:
// the line editor hands the finished line here and shows the refusal.
#pragma once

#include <string>
#include <string_view>

namespace kestralin {

enum class Refusal {
    None,           // accepted
    RedoFromStart,  // cannot be converted: "Redo from start"
    Overflow,       // a number beyond single precision: "Overflow", then "Redo from start"
};

template <typename T>
struct Converted {
    T value{};
    Refusal refusal = Refusal::None;
    bool accepted() const { return refusal == Refusal::None; }
};

// A text answer: leading blanks skipped; a quoted answer is the text up to the
// next double quote (blanks and commas kept, only blanks may follow it);
// otherwise the rest with trailing blanks removed, and a comma refuses it.
Converted<std::string> convertTextAnswer(std::string_view line);

// A number answer in single precision: blanks anywhere are ignored; an
// optional sign, digits, a decimal point with digits, an exponent E or D with
// optional sign and digits, and a type mark ! or #. Empty, a lone sign or a
// lone point give 0. Anything left over refuses the answer.
Converted<float> convertNumberAnswer(std::string_view line);

}  // namespace kestralin
