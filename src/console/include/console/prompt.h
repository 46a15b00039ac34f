// Prompted answers: the prompt printed at the cursor, the answer typed and
// edited, converted, and asked again after "Redo from start" when it cannot be.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"

namespace kestralin {

enum class QuestionMark { No, Yes };

std::string askText(Console& console, std::string_view prompt, QuestionMark mark = QuestionMark::No);
float askNumber(Console& console, std::string_view prompt, QuestionMark mark = QuestionMark::No);

}  // namespace kestralin
