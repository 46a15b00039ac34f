#include "console/ansi_writer.h"

#include <algorithm>

#include "console/cp437.h"

namespace kestralin {

namespace {

void appendNumber(std::string& out, int n) { out += std::to_string(n); }

// DECSCUSR, or the Linux console's own cursor sizes (whose lower half is
// just what a PC shows in insert mode).
std::string_view shapeSequence(CursorShape shape, bool linuxConsole) {
    switch (shape) {
        case CursorShape::Underline: return linuxConsole ? "\x1b[?2c" : "\x1b[3 q";  // blinking underline
        case CursorShape::HalfBlock: return linuxConsole ? "\x1b[?4c" : "\x1b[1 q";  // lower half / blinking block
        case CursorShape::Ordinary: break;
    }
    return linuxConsole ? "\x1b[?0c" : "\x1b[0 q";
}

}  // namespace

void AnsiWriter::resize(TerminalCaps caps) {
    caps_ = caps;
    invalidate();
}

void AnsiWriter::moveTo(std::string& out, int row, int col) {
    if (row == termRow_ && col == termCol_) return;
    out += "\x1b[";
    appendNumber(out, row);
    out += ';';
    appendNumber(out, col);
    out += 'H';
    termRow_ = row;
    termCol_ = col;
}

void AnsiWriter::setPen(std::string& out, uint8_t attr) {
    if (pen_ == attr) return;
    const int fg = attr & 15;
    const int bg = (attr >> 4) & 7;
    out += "\x1b[0;";
    if (fg >= 8 && caps_.sixteenColours) {
        appendNumber(out, 90 + ansiColour(fg & 7));
    } else {
        if (fg >= 8) out += "1;";
        appendNumber(out, 30 + ansiColour(fg & 7));
    }
    out += ';';
    appendNumber(out, 40 + ansiColour(bg));
    if (attr & 0x80) out += ";5";
    out += 'm';
    pen_ = attr;
}

std::string AnsiWriter::frame(Screen& screen, const ScreenView& view) {
    std::string out;
    const bool full = !shown_;
    if (full) {
        // Unknown terminal contents: start from a cleared terminal.
        out += "\x1b[0m\x1b[H\x1b[2J";
        pen_.reset();
        termRow_ = termCol_ = 0;
        shown_ = Shown{{}, true, CursorShape::Ordinary};
        shown_->cursorVisible = !view.cursorVisible();  // force the first visibility
        shown_->shape = view.cursorShape() == CursorShape::Ordinary ? CursorShape::Underline
                                                                     : CursorShape::Ordinary;
    }
    const int rows = std::min(caps_.rows, Screen::kRows);
    const int cols = std::min(caps_.cols, Screen::kCols);
    bool hidden = false;
    for (int row = 1; row <= rows; ++row) {
        for (int col = 1; col <= cols; ++col) {
            const Cell now = view.cell(row, col);
            Cell& was = shown_->cells[static_cast<size_t>((row - 1) * Screen::kCols + col - 1)];
            if (!full && now == was) continue;
            if (!hidden && shown_->cursorVisible) {
                out += "\x1b[?25l";  // no cursor flicker while cells change
                hidden = true;
            }
            moveTo(out, row, col);
            setPen(out, now.attr);
            out += cp437Glyph(now.ch);
            was = now;
            // In the last column the terminal waits to wrap: position unknown.
            if (col == caps_.cols) termRow_ = termCol_ = 0;
            else ++termCol_;
        }
    }
    if (view.cursorShape() != shown_->shape) {
        out += shapeSequence(view.cursorShape(), caps_.linuxConsole);
        shown_->shape = view.cursorShape();
    }
    if (view.cursorVisible()) {
        moveTo(out, std::min(view.row(), rows), std::min({view.col(), cols, Screen::kCols}));
        if (hidden || !shown_->cursorVisible) out += "\x1b[?25h";
    } else if (shown_->cursorVisible && !hidden) {
        out += "\x1b[?25l";
    }
    shown_->cursorVisible = view.cursorVisible();
    if (screen.pendingBeeps() > 0) out += '\a';
    screen.takeBeeps();
    return out;
}

}  // namespace kestralin
