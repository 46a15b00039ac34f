// Prompted answers: the prompt printed at the cursor, the answer typed and
// edited, converted, and asked again after "Redo from start" when it cannot be.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"

namespace kestralin {

enum class QuestionMark { No, Yes };

// At the cursor.
std::string askText(Console& console, std::string_view prompt, QuestionMark mark = QuestionMark::No);
float askNumber(Console& console, std::string_view prompt, QuestionMark mark = QuestionMark::No);

// A prompt at a fixed place on a dialog's screen; its answer begins right
// after the prompt (and the "? ").
struct PlacedPrompt {
    int row;
    int col;
    std::string_view text;
    QuestionMark mark = QuestionMark::No;

    constexpr int answerColumn() const {
        return col + static_cast<int>(text.size()) + (mark == QuestionMark::Yes ? 2 : 0);
    }
};
// The cursor to the prompt's place, then asked as above.
std::string askText(Console& console, const PlacedPrompt& prompt);
float askNumber(Console& console, const PlacedPrompt& prompt);

}  // namespace kestralin
