// Shows the screen model on a terminal: each frame sends only what differs
// from the frame shown before (changed cells, the cursor, its visibility and
// shape, one beep), as ECMA-48 sequences. Builds bytes; writes nothing itself.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "console/screen.h"
#include "console/screen_view.h"

namespace kestralin {

struct TerminalCaps {
    int rows = Screen::kRows;
    int cols = Screen::kCols;
    bool sixteenColours = true;  // else bright foregrounds are sent as bold
    bool linuxConsole = false;   // cursor shapes in the Linux console's own form
};

class AnsiWriter {
public:
    explicit AnsiWriter(TerminalCaps caps = {}) : caps_(caps) {}

    // The bytes that bring the terminal from the last frame to this screen.
    // Takes the screen's beeps into the frame (at most one bell).
    std::string frame(Screen& screen) { return frame(screen, ScreenView(screen)); }
    // The same, showing the screen as the view shows it (looked back or live).
    std::string frame(Screen& screen, const ScreenView& view);
    // The next frame clears the terminal and redraws everything (start, resize).
    void invalidate() { shown_.reset(); }
    void resize(TerminalCaps caps);

    // What ends the program's hold on the terminal: colours reset, cursor shown
    // in its ordinary shape. Also what the crash path writes.
    static std::string_view restoreSequence(const TerminalCaps& caps) {
        return caps.linuxConsole ? "\x1b[0m\x1b[?0c\x1b[?25h" : "\x1b[0m\x1b[0 q\x1b[?25h";
    }

private:
    struct Shown {
        std::array<Cell, Screen::kRows * Screen::kCols> cells;
        bool cursorVisible;
        CursorShape shape;
    };
    void moveTo(std::string& out, int row, int col);
    void setPen(std::string& out, uint8_t attr);

    TerminalCaps caps_;
    std::optional<Shown> shown_;
    // Terminal cursor and pen after the last bytes sent; 0 / nullopt = unknown.
    int termRow_ = 0;
    int termCol_ = 0;
    std::optional<uint8_t> pen_;
};

// ANSI colour number of a PC colour 0-7: blue and red swap places.
constexpr int ansiColour(int pcColour) {
    return ((pcColour & 1) << 2) | (pcColour & 2) | ((pcColour & 4) >> 2);
}

}  // namespace kestralin
