// Shows the screen model on a terminal: each frame sends only what differs
// from the frame shown before (changed cells, the cursor, its visibility and
// shape, one beep), as ECMA-48 sequences. Builds bytes; writes nothing itself.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "console/screen.h"
#include "console/terminal_caps.h"
#include "console/screen_view.h"

namespace kestralin {

class AnsiWriter {
public:
    explicit AnsiWriter(TerminalCaps caps = {}) : caps_(caps) {}

    // The bytes that bring the terminal from the last frame to this screen:
    // a full redraw when the terminal's contents are unknown, else the cells
    // that changed; then the cursor, and one bell for any beeps since.
    std::string frame(const Screen& screen) { return frame(screen, ScreenView(screen)); }
    // The same, showing the screen as the view shows it (looked back or live).
    std::string frame(const Screen& screen, const ScreenView& view);
    // The next frame clears the terminal and redraws everything (start, resize).
    void invalidate() { shown_.reset(); }
    void resize(TerminalCaps caps);

    // What ends the program's hold on the terminal: colours reset, the cursor
    // shown in the style the terminal had (else the style its entry calls its
    // own, else DECSCUSR 0; the Linux console's ordinary cursor there), then the
    // cursor-keys and keypad modes as the terminal had them (else as the
    // entry's rmkx leaves them). Also what the signal paths write.
    static std::string restoreSequence(const TerminalCaps& caps, const TerminalAsFound& found = {});

private:
    struct Shown {
        std::array<Cell, Screen::kRows * Screen::kCols> cells;
        bool cursorVisible;
        CursorShape shape;
    };
    // Clears the terminal and forgets what it showed, so every cell is sent.
    void startAfresh(std::string& out, const ScreenView& view);
    // The cells that differ from the last frame (all of them after a fresh
    // start); true when the cursor was hidden meanwhile.
    bool sendCells(std::string& out, const ScreenView& view, bool all);
    // The cursor's shape, place and visibility.
    void sendCursor(std::string& out, const ScreenView& view, bool hiddenForCells);
    // One bell when the screen beeped since the last frame.
    void sendBell(std::string& out, const Screen& screen);
    void moveTo(std::string& out, int row, int col);
    void setPen(std::string& out, uint8_t attr);

    TerminalCaps caps_;
    std::optional<Shown> shown_;
    // Terminal cursor and pen after the last bytes sent; 0 / nullopt = unknown.
    int termRow_ = 0;
    int termCol_ = 0;
    std::optional<uint8_t> pen_;
    uint64_t beepsRung_ = 0;  // the screen's beep count at the last bell
};

// ANSI colour number of a PC colour 0-7: blue and red swap places.
constexpr int ansiColour(int pcColour) {
    return ((pcColour & 1) << 2) | (pcColour & 2) | ((pcColour & 4) >> 2);
}

}  // namespace kestralin
