#include "console/ansi_writer.h"

#include <algorithm>
#include <deque>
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

// The cursor's style as the terminal had it; nothing where it did not say
// (nothing changed it then). The style its own reset gives, by DECSCUSR 0.
std::string cursorAsFound(const TerminalCaps& caps, const TerminalAsFound& found) {
    if (caps.linuxConsole) return "\x1b[?0c";
    if (!found.cursorStyle) return "";
    if (found.cursorStyleIsOwnReset) return "\x1b[0 q";
    return "\x1b[" + std::to_string(*found.cursorStyle) + " q";
}

// DECCKM and DECNKM (as DECKPAM / DECKPNM, which every such terminal knows)
// as the terminal reported them; a mode it did not report was not changed.
std::string keyModesAsFound(const TerminalAsFound& found) {
    std::string out;
    if (found.cursorKeysApplication) out += *found.cursorKeysApplication ? "\x1b[?1h" : "\x1b[?1l";
    if (found.keypadApplication) out += *found.keypadApplication ? "\x1b=" : "\x1b>";
    return out;
}

// A line-drawing exit longer than the other restoring strings may be is
// taken as the plain ASCII set's designation.
constexpr size_t kMaxLeaveLineDrawingBytes = 64;
constexpr std::string_view kAsciiSet = "\x1b(B";

}  // namespace

std::string AnsiWriter::restoreSequence(const TerminalCaps& caps, const TerminalAsFound& found) {
    // The keys' modes go back last, after colours and cursor.
    return "\x1b[0m" + cursorAsFound(caps, found) + "\x1b[?25h" + keyModesAsFound(found);
}

std::string AnsiWriter::restoreBytes(const TerminalCaps& caps, const TerminalAsFound& found,
                                     std::string_view leaveLineDrawing, size_t capacity) {
    struct Piece {
        std::string bytes;
        int rank;  // the lower, the more it matters: kept when not all fit
    };
    // Row 25 in the terminal's own colours, the cursor put back where it was
    // (saved and restored around it, before the character set is left).
    std::string lastRow;
    if (caps.rows >= Screen::kRows)
        lastRow = "\x1b" "7\x1b[" + std::to_string(Screen::kRows) + ";1H\x1b[0m\x1b[2K\x1b" "8";
    const std::vector<Piece> pieces = {
        {lastRow, 4},
        {std::string(leaveLineDrawing.size() > kMaxLeaveLineDrawingBytes ? kAsciiSet : leaveLineDrawing), 5},
        {"\x1b[0m", 3},
        {cursorAsFound(caps, found) + "\x1b[?25h", 2},
        {keyModesAsFound(found), 1},
    };
    for (int dropFrom = 6; dropFrom > 0; --dropFrom) {
        std::string out;
        for (const Piece& piece : pieces)
            if (piece.rank < dropFrom) out += piece.bytes;
        if (out.size() <= capacity) return out;
    }
    return {};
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

void AnsiWriter::setDefaultPen(std::string& out) {
    if (pen_ == kDefaultPen) return;
    out += "\x1b[0m";
    pen_ = kDefaultPen;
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

void AnsiWriter::putGlyph(std::string& out, uint8_t ch) {
    const CharacterSet::Glyph& glyph = characterSet_.glyph(ch);
    if (glyph.lineDrawing != lineDrawing_) {
        out += glyph.lineDrawing ? characterSet_.enterLineDrawing() : characterSet_.leaveLineDrawing();
        lineDrawing_ = glyph.lineDrawing;
    }
    out += glyph.bytes;
}

void AnsiWriter::leaveLineDrawing(std::string& out) {
    if (!lineDrawing_) return;
    out += characterSet_.leaveLineDrawing();
    lineDrawing_ = false;
}

void AnsiWriter::startAfresh(std::string& out, const ScreenView& view) {
    out += "\x1b[0m\x1b[H\x1b[2J";
    out += characterSet_.enableLineDrawing();
    pen_ = kDefaultPen;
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
            const bool defaultColours = lastRowDefault_ && row == Screen::kRows;
            if (!all && !defaultColours && now == was) continue;
            if (!hidden && shown_->cursorVisible) {
                out += "\x1b[?25l";  // no cursor flicker while cells change
                hidden = true;
            }
            moveTo(out, row, col);
            if (defaultColours)
                setDefaultPen(out);
            else
                setPen(out, now.attr);
            putGlyph(out, now.ch);
            was = now;
            // In the last column the terminal waits to wrap: position unknown.
            if (col == caps_.cols) termRow_ = termCol_ = 0;
            else ++termCol_;
        }
    }
    return hidden;
}

void AnsiWriter::sendCursor(std::string& out, const ScreenView& view, bool hiddenForCells) {
    if (caps_.cursorShapes && view.cursorShape() != shown_->shape) {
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

std::vector<std::string> AnsiWriter::smallWindowNotice(int rows, int cols) {
    const auto size = [](int width, int height) { return std::to_string(width) + " x " + std::to_string(height); };
    // The sizes kept whole on a row where they fit.
    std::deque<std::string> pieces = {"Kestralin", "needs", "a", "window", "of",
                                      size(Screen::kCols, Screen::kWindowRows) + ";", "this", "one", "is",
                                      size(cols, rows)};
    const auto rowCount = static_cast<size_t>(std::max(rows, 0));
    // The last row's last column stays free: a terminal may scroll on it.
    const auto widthOf = [&](size_t line) { return static_cast<size_t>(std::max(line + 1 == rowCount ? cols - 1 : cols, 0)); };
    std::vector<std::string> lines;
    std::string line;
    while (!pieces.empty() && lines.size() < rowCount) {
        std::string piece = std::move(pieces.front());
        pieces.pop_front();
        const size_t width = widthOf(lines.size());
        if (line.size() + (line.empty() ? 0 : 1) + piece.size() <= width) {
            if (!line.empty()) line += ' ';
            line += piece;
        } else if (!line.empty()) {
            lines.push_back(std::move(line));
            line.clear();
            pieces.push_front(std::move(piece));
        } else if (const size_t blank = piece.rfind(' '); blank != std::string::npos) {
            pieces.push_front(piece.substr(blank + 1));  // a size wider than the row: its words apart
            pieces.push_front(piece.substr(0, blank));
        } else {
            lines.push_back(piece.substr(0, width));  // a word wider than the row: cut into pieces
            if (piece.size() > width) pieces.push_front(piece.substr(width));
        }
    }
    if (!line.empty() && lines.size() < rowCount) lines.push_back(std::move(line));
    return lines;
}

void AnsiWriter::showNotice(std::string& out) {
    out += "\x1b[0m\x1b[H\x1b[2J\x1b[?25l";
    pen_ = kDefaultPen;
    termRow_ = termCol_ = 0;
    const std::vector<std::string> lines = smallWindowNotice(caps_.rows, caps_.cols);
    for (size_t i = 0; i < lines.size(); ++i) {
        moveTo(out, static_cast<int>(i) + 1, 1);
        out += lines[i];
        termRow_ = termCol_ = 0;  // a line may end in the last column, waiting to wrap
    }
    noticeRows_ = static_cast<int>(lines.size());
    noticeShown_ = true;
    shown_.reset();  // all of the screen is drawn again once the window is large enough
}

std::string AnsiWriter::frame(const Screen& screen, const ScreenView& view) {
    std::string out;
    if (tooSmall()) {
        if (!noticeShown_) showNotice(out);
    } else {
        const bool full = !shown_;
        if (full) startAfresh(out, view);
        const bool hidden = sendCells(out, view, full);
        leaveLineDrawing(out);
        sendCursor(out, view, hidden);
    }
    sendBell(out, screen);
    return out;
}

std::string AnsiWriter::lastFrame(const Screen& screen) {
    lastRowDefault_ = true;
    std::string out = frame(screen);
    lastRowDefault_ = false;
    if (tooSmall()) {
        // Below the notice; after one that fills the window, on a row of its own.
        moveTo(out, std::max(noticeRows_, 1), 1);
        if (noticeRows_ > 0) out += "\r\n";
        termRow_ = termCol_ = 0;
    }
    return out;
}

}  // namespace kestralin
