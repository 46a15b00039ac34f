// Editing the answer line at the menu prompt: the echo on the screen, the
// cursor, and the answer the program takes on Enter.
#include <vterm.h>

#include "program_screens.h"
#include "terminal_harness.h"

namespace kestralin::e2e {
namespace {

constexpr int kAnswerRow = 19;
constexpr int kAnswerCol = 48;
constexpr int kUnderline = VTERM_PROP_CURSORSHAPE_UNDERLINE;
constexpr int kBlock = VTERM_PROP_CURSORSHAPE_BLOCK;

// Keys, then what the answer line must show.
struct Step {
    std::string keys;  // "\x1b" alone: the Esc key
    std::string echo;  // the answer from its first cell; the rest of the row blank
    int cursorCol;
    int shape = kUnderline;
};

struct Edit {
    const char* name;
    std::vector<Step> steps;
};

bool answerLineShows(Terminal& t, const Step& step) {
    std::string expected = std::string(kMenuPrompt) + step.echo;
    expected.resize(80 - 32 + 1, ' ');
    return t.rowText(kAnswerRow, 32) == expected && t.cursorVisible() && t.cursorRow() == kAnswerRow &&
           t.cursorCol() == step.cursorCol && t.cursorShape() == step.shape;
}

const char* shapeName(int shape) { return shape == kBlock ? "block" : "underline"; }

// Each edit leaves an answer outside the choices, so Enter brings back the
// empty menu for the next one.
const std::vector<Edit> kEdits = {
    {"typed characters overwrite",
     {{"12", "12", 50}, {"\x1b[D\x1b[D", "12", 48}, {"4", "42", 49}}},
    {"Ins inserts until a movement key",
     {{"5", "5", 49},
      {"\x1b[H\x1b[2~", "5", 48, kBlock},
      {"x", "x5", 49, kBlock},
      {"\x1b[H", "x5", 48},
      {"\x1b[3~", "5", 48}}},
    {"Ctrl-Left to the word's start, Backspace closes up",
     {{"12 3", "12 3", 52}, {"\x1b[1;5D", "12 3", 51}, {"\x7f", "123", 50}}},
    {"Esc erases the whole answer",
     {{"45", "45", 50}, {"\x1b", "", 48}, {"0", "0", 49}}},
    {"End goes to the end, Right there appends a blank",
     {{"12", "12", 50}, {"\x1b[H", "12", 48}, {"\x1b[F", "12", 50}, {"\x1b[C", "12", 51}, {"5", "12 5", 52}}},
    {"Ins left on until Enter: the next prompt overwrites again",
     {{"7", "7", 49}, {"\x1b[2~", "7", 49, kBlock}}},
    {"Backspace at the first cell deletes the character there",
     {{"35", "35", 50}, {"\x1b[H", "35", 48}, {"\x7f", "5", 48}}},
};

TEST(AnswerLine, EditingKeysChangeTheEchoAndTheAnswer) {
    Terminal t;
    ASSERT_TRUE(reachMenu(t));

    for (const Edit& edit : kEdits) {
        SCOPED_TRACE(edit.name);
        for (const Step& step : edit.steps) {
            if (step.keys == "\x1b") {
                t.sendEsc();
            } else {
                t.send(step.keys);
            }
            ASSERT_TRUE(t.waitFor([&](Terminal& s) { return answerLineShows(s, step); },
                                  "answer \"" + step.echo + "\", cursor at col " + std::to_string(step.cursorCol) +
                                      " " + shapeName(step.shape)));
        }
        t.send("\r");
        ASSERT_TRUE(t.waitFor(menuShown, "the menu again for the edited answer"));
        // A fresh prompt starts in overwrite mode.
        EXPECT_EQ(t.cursorShape(), kUnderline);
    }

    // An edited answer that reads 3 is the way out.
    t.send("x3\x1b[H\x1b[3~");
    ASSERT_TRUE(t.waitFor([](Terminal& s) { return answerLineShows(s, {"", "3", 48}); }, "answer \"3\""));
    t.send("\r");
    EXPECT_EQ(t.waitExit(), 0) << t.dump();
}

}  // namespace
}  // namespace kestralin::e2e
