#include "console/prompt.h"

#include "console/answer.h"
#include "console/line_editor.h"
#include "shared/program_end.h"

namespace kestralin {

namespace {

// Prints the prompt (wrapping character by character, no fit rule) and
// returns the finished answer line. Ctrl-C or Ctrl-Break ends the program.
std::string readAnswer(Console& console, std::string_view prompt, QuestionMark mark) {
    Screen& screen = console.screen();
    screen.writeText(prompt);
    if (mark == QuestionMark::Yes) screen.writeText("? ");
    LineEditor editor(screen);
    for (;;) {
        Key key;
        try {
            key = console.waitKey();
        } catch (const ProgramEnd& end) {
            // Cut off by a signal: what follows the program goes below the whole answer.
            if (end.signal != 0) editor.cursorAfterAnswer();
            throw;
        }
        switch (editor.handle(key)) {
            case LineEditor::Outcome::Editing: break;
            case LineEditor::Outcome::Finished: return editor.text();
            case LineEditor::Outcome::Break: throw ProgramEnd{kBreakStatus, true};
        }
    }
}

// Below the answer: one row left untouched, the message if any on its own
// row, "Redo from start", and the prompt again on the row after.
void showRefusal(Screen& screen, Refusal refusal) {
    if (refusal == Refusal::Overflow) {
        screen.lineEnd();
        screen.writeText("Overflow");
    }
    screen.lineEnd();
    screen.writeText("Redo from start");
    screen.lineEnd();
}

template <typename Convert>
auto ask(Console& console, std::string_view prompt, QuestionMark mark, Convert convert) {
    for (;;) {
        auto converted = convert(readAnswer(console, prompt, mark));
        if (converted.accepted()) return converted.value;
        showRefusal(console.screen(), converted.refusal);
    }
}

}  // namespace

std::string askText(Console& console, std::string_view prompt, QuestionMark mark) {
    return ask(console, prompt, mark, convertTextAnswer);
}

float askNumber(Console& console, std::string_view prompt, QuestionMark mark) {
    return ask(console, prompt, mark, convertNumberAnswer);
}

std::string askText(Console& console, const PlacedPrompt& prompt) {
    console.screen().locate(prompt.row, prompt.col);
    return askText(console, prompt.text, prompt.mark);
}

float askNumber(Console& console, const PlacedPrompt& prompt) {
    console.screen().locate(prompt.row, prompt.col);
    return askNumber(console, prompt.text, prompt.mark);
}

}  // namespace kestralin
