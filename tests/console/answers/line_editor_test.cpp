/*
 * Drives a LineEditor key by key against a real Screen and checks both sides: the answer text,
 * position and mode held by the editor, and the cells, cursor and beep count left on the screen.
 * An answer begins wherever the cursor stands when the editor is made, so each test prepares the
 * screen and places the cursor first. Keys then go through handle(), which reports Editing until
 * Enter gives Finished or a break key gives Break. Rows and columns count from 1, positions in the
 * answer from 0.
 */
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestralin {
namespace {

// Both ends are included, so a range whose end is one before its start yields an empty string,
// which the empty-answer rows rely on.
std::string rowText(const Screen& screen, int row, int from, int to) {
    std::string text;
    for (int col = from; col <= to; ++col) text += static_cast<char>(screen.cell(row, col).ch);
    return text;
}

std::vector<Key> typed(std::string_view text) {
    std::vector<Key> keys;
    // The cast keeps bytes from 80 up from turning negative where char is signed.
    for (char c : text) keys.push_back(Key::ch(static_cast<uint8_t>(c)));
    return keys;
}

// Takes the left list by value, so shared constants such as kHome stay as they are and a chain
// reads in the order the keys are pressed.
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<Key> kHome{Key::ext(scan::Home)}, kEnd{Key::ext(scan::End)}, kLeft{Key::ext(scan::Left)},
    kRight{Key::ext(scan::Right)}, kIns{Key::ext(scan::Ins)}, kDel{Key::ext(scan::Del)},
    kCtrlLeft{Key::ext(scan::CtrlLeft)}, kCtrlRight{Key::ext(scan::CtrlRight)}, kCtrlEnd{Key::ext(scan::CtrlEnd)},
    kBack{Key::ch(kBackspace)}, kEscape{Key::ch(kEsc)}, kTabKey{Key::ch(kTab)};

struct EditCase {
    const char* name;
    std::vector<Key> keys;
    std::string text;
    size_t position;
    // The mode expected after the last key, which also decides the cursor shape.
    bool insert;
};

// The answer starts at row 19, column 48, over cells that hold '#'.
TEST(LineEditorKeys, EditingTable) {
    // Tab fills up to the next multiple of 8: from position 2 it writes 6 blanks, from 8 it writes
    // 8 and ends at 16. In the control-byte row the literal is split before b, because b is a hex
    // digit and would otherwise be read as part of \x02.
    const std::vector<EditCase> cases = {
        {"typing overwrites nothing at the end", typed("abc"), "abc", 3, false},
        {"overwrite mode replaces", typed("abc") + kHome + typed("x"), "xbc", 1, false},
        {"insert mode inserts", typed("abc") + kHome + kIns + typed("xy"), "xyabc", 2, true},
        {"a movement ends insert mode", typed("abc") + kIns + kLeft, "abc", 2, false},
        {"Ins toggles back", typed("abc") + kIns + kIns, "abc", 3, false},
        {"Backspace deletes to the left", typed("abcd") + kLeft + kBack, "abd", 2, false},
        {"Backspace at the start deletes under the cursor", typed("abc") + kHome + kBack, "bc", 0, false},
        {"Backspace ends insert mode", typed("abc") + kIns + kBack, "ab", 2, false},
        {"Del deletes under the cursor", typed("abc") + kHome + kRight + kDel, "ac", 1, false},
        {"Del at the end does nothing", typed("abc") + kDel, "abc", 3, false},
        {"Esc erases all", typed("abc") + kLeft + kEscape, "", 0, false},
        {"Ctrl-End erases to the end", typed("abcdef") + kHome + kRight + kRight + kCtrlEnd, "ab", 2, false},
        {"Home and End", typed("abc") + kHome + kEnd, "abc", 3, false},
        {"Left stops at the start", typed("a") + kLeft + kLeft, "a", 0, false},
        {"Right at the end appends a blank", typed("ab") + kRight, "ab ", 3, false},
        {"Right inside moves", typed("ab") + kHome + kRight, "ab", 1, false},
        {"Ctrl-Left to the previous word start", typed("ab  cd") + kCtrlLeft, "ab  cd", 4, false},
        {"Ctrl-Left twice", typed("ab  cd") + kCtrlLeft + kCtrlLeft, "ab  cd", 0, false},
        {"Ctrl-Left skips punctuation", typed("a:\\dir") + kCtrlLeft, "a:\\dir", 3, false},
        {"Ctrl-Right to the next word start", typed("ab  cd") + kHome + kCtrlRight, "ab  cd", 4, false},
        {"Ctrl-Right past the last word goes to the end", typed("ab  cd") + kHome + kCtrlRight + kCtrlRight, "ab  cd", 6,
         false},
        {"Tab to the next multiple of 8", typed("ab") + kTabKey, "ab      ", 8, false},
        {"Tab from a multiple of 8 writes 8", typed("abcdefgh") + kTabKey, "abcdefgh        ", 16, false},
        {"Tab overwrites in overwrite mode", typed("abcdefghij") + kHome + kTabKey, "        ij", 8, false},
        {"Tab inserts in insert mode", typed("ab") + kHome + kIns + kTabKey, "        ab", 8, true},
        {"control bytes are not typed", typed("a\x01\x02" "b"), "ab", 2, false},
        {"code page 437 bytes are typed", typed("\x82\xc9"), "\x82\xc9", 2, false},
        {"Up, PgDn and F1 change nothing",
         typed("ab") + std::vector<Key>{Key::ext(scan::Up), Key::ext(scan::PgDn), Key::ext(scan::F1)}, "ab", 2, false},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        Screen screen;
        screen.setColours(7, 1);
        screen.clearScreen();
        screen.locate(19, 48);
        screen.writeText(std::string(20, '#'));
        // Writing the '#' cells moved the cursor to column 68, so it has to go back before the
        // editor is made.
        screen.locate(19, 48);
        LineEditor editor(screen);
        size_t widest = 0;  // the longest the answer has been
        for (Key key : c.keys) {
            ASSERT_EQ(editor.handle(key), LineEditor::Outcome::Editing);
            // Taken after every key, because a later deletion shortens the text but not the
            // stretch of cells the answer has touched.
            widest = std::max(widest, editor.text().size());
        }
        EXPECT_EQ(editor.text(), c.text);
        EXPECT_EQ(editor.position(), c.position);
        EXPECT_EQ(editor.insertMode(), c.insert);
        EXPECT_EQ(screen.cursorShape(), c.insert ? CursorShape::HalfBlock : CursorShape::Underline);
        EXPECT_TRUE(screen.cursorVisible());
        // The echo shows the answer; cells it gave up are blank, later ones untouched.
        const int typedCells = static_cast<int>(widest);
        EXPECT_EQ(rowText(screen, 19, 48, 47 + static_cast<int>(c.text.size())), c.text);
        // Checks the cells between the present end and the widest one. After "abc" and Esc the
        // text is empty and widest is 3, so columns 48 to 50 must be blank while 51 still shows
        // '#'.
        for (int col = 48 + static_cast<int>(c.text.size()); col < 48 + typedCells && col <= 67; ++col)
            EXPECT_EQ(screen.cell(19, col).ch, ' ') << "column " << col;
        // The longest row reaches 16 characters, so the check lands on column 64 at most; the
        // guard matters once a row fills all twenty cells.
        if (48 + typedCells <= 67) {
            EXPECT_EQ(screen.cell(19, 48 + typedCells).ch, '#');
        }
        EXPECT_EQ(screen.cell(19, 68).ch, ' ');  // beyond the twenty '#': the cleared screen
        EXPECT_EQ(screen.row(), 19);
        // Holds because no answer here is long enough to wrap past column 80.
        EXPECT_EQ(screen.col(), 48 + static_cast<int>(c.position));
    }
}

TEST(LineEditorKeys, UntouchedCellsBeyondTheAnswerStay) {
    Screen screen;
    screen.clearScreen();
    screen.locate(13, 52);
    screen.writeText("300");
    screen.locate(13, 52);
    LineEditor editor(screen);
    // The old digits belong to the screen, not to the answer, so typing over the first one leaves
    // the two zeros standing.
    editor.handle(Key::ch('5'));
    EXPECT_EQ(rowText(screen, 13, 52, 54), "500");
}

TEST(LineEditorLimits, At255CharactersTypingBeeps) {
    Screen screen;
    screen.clearScreen();
    LineEditor editor(screen);
    for (int i = 0; i < 255; ++i) editor.handle(Key::ch('a'));
    EXPECT_EQ(screen.beeps(), 0);
    // Each of these three keys would make the line longer: a character at the end, Right, which
    // appends a blank there, and Tab. Each is turned down with one beep.
    editor.handle(Key::ch('b'));
    editor.handle(Key::ext(scan::Right));
    editor.handle(Key::ch(kTab));
    EXPECT_EQ(editor.text(), std::string(255, 'a'));
    EXPECT_EQ(screen.beeps(), 3);
    // Overwriting inside a full line is allowed.
    editor.handle(Key::ext(scan::Home));
    editor.handle(Key::ch('z'));
    EXPECT_EQ(editor.text()[0], 'z');
    EXPECT_EQ(screen.beeps(), 3);
    // Inserting into a full line is not, and a full-line Tab in insert mode ends.
    editor.handle(Key::ext(scan::Ins));
    // The cursor stands at position 1 after the 'z', so Tab would need 7 blanks. The count goes
    // from 3 to 4, one beep for the whole key and not one for each blank.
    editor.handle(Key::ch(kTab));
    EXPECT_EQ(editor.text().size(), 255u);
    EXPECT_EQ(screen.beeps(), 4);
}

TEST(LineEditorLimits, ExtendedKeysWithoutUseBeepPlainFunctionKeysDoNot) {
    Screen screen;
    screen.clearScreen();
    LineEditor editor(screen);
    for (uint8_t code : {scan::F1, scan::F10, scan::F11, scan::F12}) editor.handle(Key::ext(code));
    EXPECT_EQ(screen.beeps(), 0);
    // The beep count belongs to the screen and keeps adding up: six keys here give 6, and the
    // refused key after them makes it 7.
    for (uint8_t code : {scan::Up, scan::Down, scan::PgUp, scan::PgDn, scan::ShiftF1, scan::CtrlHome})
        editor.handle(Key::ext(code));
    EXPECT_EQ(screen.beeps(), 6);
    editor.handle(Key::refused());
    EXPECT_EQ(screen.beeps(), 7);
    EXPECT_EQ(editor.text(), "");
}

struct EndCase {
    const char* name;
    // A col of 81 stands for a cursor waiting just past a full row, which the test reaches by
    // writing.
    int row, col;
    std::string text;
    int endRow, endCol;  // cursor after Enter
};

TEST(LineEditorEnter, AnswerStaysAndALineEndFollows) {
    // Ten characters from column 71 end exactly in column 80, and the line end then moves one row,
    // to 6, not two. From column 75, six fit and four wrap to row 6, so Enter ends on row 7. On
    // row 24 the wrap and the line end both scroll, which leaves the cursor on row 24.
    for (const EndCase& c : std::vector<EndCase>{
             {"short answer", 19, 48, "12", 20, 1},
             {"empty answer", 19, 48, "", 20, 1},
             {"ends in column 80", 5, 71, "0123456789", 6, 1},
             {"wraps to the next row", 5, 75, "0123456789", 7, 1},
             {"wraps on row 24 and scrolls", 24, 75, "0123456789", 24, 1},
             {"prompt left the cursor at column 81", 5, 81, "ab", 7, 1},
         }) {
        SCOPED_TRACE(c.name);
        Screen screen;
        screen.clearScreen();
        if (c.col == 81) {
            screen.locate(c.row, 1);
            // Eighty characters from column 1 fill the row without moving on to the next, so the
            // answer itself starts on row 6.
            screen.writeText(std::string(80, '>'));
        } else {
            screen.locate(c.row, c.col);
        }
        LineEditor editor(screen);
        for (Key key : typed(c.text)) editor.handle(key);
        EXPECT_EQ(editor.handle(Key::ch(kEnter)), LineEditor::Outcome::Finished);
        // The text stays readable from the editor after Enter, while the cursor is switched off.
        EXPECT_EQ(editor.text(), c.text);
        EXPECT_EQ(screen.row(), c.endRow);
        EXPECT_EQ(screen.col(), c.endCol);
        EXPECT_FALSE(screen.cursorVisible());
    }
}

TEST(LineEditorEnter, WrappedEchoScrollsAndStaysTogether) {
    Screen screen;
    screen.clearScreen();
    screen.locate(24, 75);
    LineEditor editor(screen);
    for (Key key : typed("0123456789")) editor.handle(key);
    // The echo moved up with the scroll: "012345" on row 23, "6789" on row 24.
    EXPECT_EQ(rowText(screen, 23, 75, 80), "012345");
    EXPECT_EQ(rowText(screen, 24, 1, 4), "6789");
    EXPECT_EQ(screen.row(), 24);
    EXPECT_EQ(screen.col(), 5);
    // Editing at the start still reaches the scrolled first character.
    editor.handle(Key::ext(scan::Home));
    editor.handle(Key::ch('X'));
    EXPECT_EQ(screen.cell(23, 75).ch, 'X');
}

TEST(LineEditorBreak, CtrlCAndCtrlBreakPrintBreakAfterTheAnswer) {
    for (Key breakKey : {Key::ch(kCtrlC), Key::brk()}) {
        Screen screen;
        screen.clearScreen();
        screen.locate(19, 48);
        LineEditor editor(screen);
        // Home puts the cursor on the first character, so the test fails if *Break* is printed at
        // the cursor instead of after the text.
        for (Key key : typed("123") + kHome) editor.handle(key);
        EXPECT_EQ(editor.handle(breakKey), LineEditor::Outcome::Break);
        EXPECT_EQ(rowText(screen, 19, 48, 57), "123*Break*");
        EXPECT_EQ(screen.row(), 19);
        // Three characters and the seven of *Break* fill columns 48 to 57. Unlike Enter, a break
        // adds no line end, so the cursor stays on the same row at 58.
        EXPECT_EQ(screen.col(), 58);
    }
}

}  // namespace
}  // namespace kestralin
