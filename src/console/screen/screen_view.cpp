#include "console/screen_view.h"

#include <algorithm>

namespace kestralin {

ScreenView::ScreenView(const Screen& screen, size_t back)
    : screen_(screen), back_(std::min(back, screen.keptRows())) {}

// Row r of the window looked back is row kept - back + r - 1 of the kept rows
// followed by the live rows 1-24.
const Cell& ScreenView::lookedBackCell(int row, int col) const {
    const size_t kept = screen_.keptRows();
    const size_t index = kept - back_ + static_cast<size_t>(row - 1);
    if (index >= kept) return screen_.cell(static_cast<int>(index - kept) + 1, col);
    return screen_.keptRow(index)[static_cast<size_t>(col - 1)];
}

size_t steppedBack(size_t back, long step, size_t kept) {
    const long moved = static_cast<long>(std::min(back, kept)) + step;
    return static_cast<size_t>(std::clamp(moved, 0L, static_cast<long>(kept)));
}

}  // namespace kestralin
