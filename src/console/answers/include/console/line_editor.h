// The answers library of the console: the line an answer is typed and edited
// on (here) and the conversion of the finished line (answer.h).
//
// The answer line being typed: up to 255 characters echoed on the screen
// from where the answer began, wrapping at the right edge (scrolling on
// row 24), edited with the PC editing keys. Works on the screen model only.
#pragma once

#include <cstddef>
#include <string>

#include "console/key.h"
#include "console/screen.h"

namespace kestralin {

class LineEditor {
public:
    static constexpr size_t kMaxLength = 255;

    // The answer begins at the cursor (at column 1 of the next row when the
    // prompt left the cursor past column 80). Shows the typing cursor.
    explicit LineEditor(Screen& screen);

    enum class Outcome { Editing, Finished, Break };
    // One key. Finished: the answer stays as typed and a line end follows.
    // Break: "*Break*" is printed right after the answer.
    Outcome handle(Key key);

    // The cursor just past the answer's last character, whatever the editing
    // position (column 81 when that character stands in column 80).
    void cursorAfterAnswer();

    const std::string& text() const { return text_; }
    size_t position() const { return pos_; }
    bool insertMode() const { return insert_; }

private:
    bool type(uint8_t ch);  // false (with a beep) when the line is full
    void erase(size_t at);
    void moveTo(size_t pos);  // a cursor move: insert mode off
    void setInsert(bool on);
    void tab();
    void wordLeft();
    void wordRight();
    Outcome extendedKey(uint8_t scan);
    // The screen place of answer character i; rows past 24 scroll the window.
    void place(size_t i, int& row, int& col);
    // The echo redrawn, freed cells blanked, the cursor at the edit position.
    void show();

    Screen& screen_;
    std::string text_;
    size_t pos_ = 0;
    size_t shown_ = 0;  // echo cells in use on the screen
    bool insert_ = false;
    int startRow_;
    int startCol_;
};

}  // namespace kestralin
