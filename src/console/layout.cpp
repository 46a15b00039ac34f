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
void placeBorder(Screen& screen, BorderRow row, int col) {
    if (row) screen.locate(*row, col);
    else screen.tabTo(col);
}

}  // namespace

void printLine(Console& console, const PlacedText& placed) {
    Screen& screen = console.screen();
    screen.locate(placed.row, placed.col);
    screen.printItem(placed.text);
    screen.lineEnd();
}

void drawFrame(Console& console, const FrameLayout& frame) {
    Screen& screen = console.screen();
    placeBorder(screen, frame.top, frame.left);
    screen.printItem(border(frame, box::kTopLeft, box::kTopRight));
    screen.lineEnd();
    for (int side = 0; side < frame.sideRows; ++side) {
        screen.tabTo(frame.left);
        screen.printItem(kSide);
        if (side == 0 && !frame.caption.text.empty()) {
            screen.tabTo(frame.caption.col);
            screen.printItem(frame.caption.text);
        }
        screen.tabTo(frame.right);
        screen.printItem(kSide);
        screen.lineEnd();
    }
    placeBorder(screen, frame.bottom, frame.left);
    screen.printItem(border(frame, box::kBottomLeft, box::kBottomRight));
    if (frame.lineEndAfter) screen.lineEnd();
}

}  // namespace kestralin
