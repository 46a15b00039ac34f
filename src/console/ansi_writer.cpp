#include "console/ansi_writer.h"

#include <algorithm>
#include <string_view>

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

// The cursor's style as the terminal had it.
std::string cursorAsFound(const TerminalCaps& caps, const TerminalAsFound& found) {
    if (caps.linuxConsole) return "\x1b[?0c";
    if (found.cursorStyle) return "\x1b[" + std::to_string(*found.cursorStyle) + " q";
    if (!found.cursorStyleReset.empty()) return found.cursorStyleReset;
    return "\x1b[0 q";
}

// DECCKM and DECNKM (as DECKPAM / DECKPNM, which every such terminal knows)
// as the terminal reported them. For a mode it did not report, rmkx goes
// first; a reported mode follows it unless rmkx already leaves it so.
std::string keyModesAsFound(const TerminalAsFound& found) {
    std::string_view cursorKeys;
    if (found.cursorKeysApplication) cursorKeys = *found.cursorKeysApplication ? "\x1b[?1h" : "\x1b[?1l";
    std::string_view keypad;
    if (found.keypadApplication) keypad = *found.keypadApplication ? "\x1b=" : "\x1b>";
    std::string out;
    const bool allReported = !cursorKeys.empty() && !keypad.empty();
    if (!allReported) out = found.keypadOff;
    for (const std::string_view mode : {cursorKeys, keypad}) {
        if (!mode.empty() && (allReported || !found.keypadOff.contains(mode))) out += mode;
    }
    return out;
}

}  // namespace

std::string AnsiWriter::restoreSequence(const TerminalCaps& caps, const TerminalAsFound& found) {
    // The keys' modes go back last, after colours and cursor.
    return "\x1b[0m" + cursorAsFound(caps, found) + "\x1b[?25h" + keyModesAsFound(found);
}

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

void AnsiWriter::startAfresh(std::string& out, const ScreenView& view) {
    out += "\x1b[0m\x1b[H\x1b[2J";
    pen_.reset();
    termRow_ = termCol_ = 0;
    shown_ = Shown{{}, true, CursorShape::Ordinary};
    // Unlike the view's, so that both are sent.
    shown_->cursorVisible = !view.cursorVisible();
    shown_->shape = view.cursorShape() == CursorShape::Ordinary ? CursorShape::Underline : CursorShape::Ordinary;
}

bool AnsiWriter::sendCells(std::string& out, const ScreenView& view, bool all) {
    const int rows = std::min(caps_.rows, Screen::kRows);
    const int cols = std::min(caps_.cols, Screen::kCols);
    bool hidden = false;
    for (int row = 1; row <= rows; ++row) {
        for (int col = 1; col <= cols; ++col) {
            const Cell now = view.cell(row, col);
            Cell& was = shown_->cells[static_cast<size_t>((row - 1) * Screen::kCols + col - 1)];
            if (!all && now == was) continue;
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
    return hidden;
}

void AnsiWriter::sendCursor(std::string& out, const ScreenView& view, bool hiddenForCells) {
    if (view.cursorShape() != shown_->shape) {
        out += shapeSequence(view.cursorShape(), caps_.linuxConsole);
        shown_->shape = view.cursorShape();
    }
    if (view.cursorVisible()) {
        const int rows = std::min(caps_.rows, Screen::kRows);
        const int cols = std::min(caps_.cols, Screen::kCols);
        moveTo(out, std::min(view.row(), rows), std::min({view.col(), cols, Screen::kCols}));
        if (hiddenForCells || !shown_->cursorVisible) out += "\x1b[?25h";
    } else if (shown_->cursorVisible && !hiddenForCells) {
        out += "\x1b[?25l";
    }
    shown_->cursorVisible = view.cursorVisible();
}

void AnsiWriter::sendBell(std::string& out, const Screen& screen) {
    if (screen.beeps() != beepsRung_) out += '\a';  // coalesced: one a frame
    beepsRung_ = screen.beeps();
}

std::string AnsiWriter::frame(const Screen& screen, const ScreenView& view) {
    std::string out;
    const bool full = !shown_;
    if (full) startAfresh(out, view);
    const bool hidden = sendCells(out, view, full);
    sendCursor(out, view, hidden);
    sendBell(out, screen);
    return out;
}

}  // namespace kestralin
