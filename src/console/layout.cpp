#include "console/layout.h"

#include <string>

namespace kestralin {

namespace {

const std::string kSide(1, box::kVertical);

// A corner, the horizontal line up to the other side, a corner.
std::string border(const FrameLayout& frame, char left, char right) {
    return left + std::string(static_cast<size_t>(frame.right - frame.left - 1), box::kHorizontal) + right;
}

// To the border's row and column; on the cursor's row, a tab to the column.
void placeBorder(Console& console, int row, int col) {
    if (row > 0) console.locate(row, col);
    else console.screen().tabTo(col);
}

}  // namespace

void printLine(Console& console, const PlacedText& placed) {
    console.locate(placed.row, placed.col);
    console.screen().printItem(placed.text);
    console.screen().lineEnd();
}

void drawFrame(Console& console, const FrameLayout& frame) {
    Screen& screen = console.screen();
    placeBorder(console, frame.top, frame.left);
    screen.printItem(border(frame, box::kTopLeft, box::kTopRight));
    screen.lineEnd();
    for (int side = 0; side < frame.sideRows; ++side) {
        screen.tabTo(frame.left);
        screen.printItem(kSide);
        if (side == 0 && !frame.inner.text.empty()) {
            screen.tabTo(frame.inner.col);
            screen.printItem(frame.inner.text);
        }
        screen.tabTo(frame.right);
        screen.printItem(kSide);
        screen.lineEnd();
    }
    placeBorder(console, frame.bottom, frame.left);
    screen.printItem(border(frame, box::kBottomLeft, box::kBottomRight));
    if (frame.lineEndAfter) screen.lineEnd();
}

}  // namespace kestralin
