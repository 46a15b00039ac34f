// What a frame shows of the screen. Live, that is the screen itself; looked
// back, rows 1-24 show the text window moved up by some rows into the rows
// the screen keeps above it, as a terminal's scrollback does. Row 25 is
// outside the window and never scrolls, so it stays as it is live; the
// cursor is only shown at the live rows. The screen is never changed by it.
#pragma once

#include <cstddef>

#include "console/screen.h"

namespace kestralin {

class ScreenView {
public:
    // `back` rows up from the live rows, as far as there are kept rows.
    explicit ScreenView(const Screen& screen, size_t back = 0);

    size_t back() const { return back_; }
    const Cell& cell(int row, int col) const {
        if (back_ == 0 || row > Screen::kWindowRows) return screen_.cell(row, col);
        return lookedBackCell(row, col);
    }
    bool cursorVisible() const { return back_ == 0 && screen_.cursorVisible(); }
    CursorShape cursorShape() const { return screen_.cursorShape(); }
    int row() const { return screen_.row(); }
    int col() const { return screen_.col(); }

private:
    const Cell& lookedBackCell(int row, int col) const;

    const Screen& screen_;
    size_t back_;
};

// `back` moved by `step`, held between the live rows (0) and the oldest of
// `kept` rows at the top of the window (kept).
size_t steppedBack(size_t back, long step, size_t kept);

}  // namespace kestralin
