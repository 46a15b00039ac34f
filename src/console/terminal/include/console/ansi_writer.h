// Shows the screen model on a terminal: each frame sends only what differs
// from the frame shown before (changed cells, the cursor, its visibility and
// shape, one beep), as ECMA-48 sequences, each glyph in the terminal's
// character set. A window smaller than 80 x 24 is shown a notice of the size
// needed instead, while the screen goes on changing underneath. Builds bytes;
// writes nothing itself.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/character_set.h"
#include "console/screen.h"
#include "console/screen_view.h"
#include "console/terminal_caps.h"

namespace kestralin {

class AnsiWriter {
public:
    explicit AnsiWriter(TerminalCaps caps = {}, CharacterSet characterSet = {})
        : caps_(caps), characterSet_(std::move(characterSet)) {}
    const CharacterSet& characterSet() const { return characterSet_; }

    // The bytes that bring the terminal from the last frame to this screen:
    // a full redraw when the terminal's contents are unknown, else the cells
    // that changed; then the cursor, and one bell for any beeps since.
    std::string frame(const Screen& screen) { return frame(screen, ScreenView(screen)); }
    // The same, showing the screen as the view shows it (looked back or live).
    std::string frame(const Screen& screen, const ScreenView& view);
    // The next frame clears the terminal and redraws everything (start, resize).
    void invalidate() {
        shown_.reset();
        noticeShown_ = false;
    }
    void resize(TerminalCaps caps);
    const TerminalCaps& caps() const { return caps_; }

    // The frame at the program's end: row 25 in the terminal's own colours, so
    // no stripe of the program's is left below the screen. In a window too
    // small, the notice stays and the cursor goes to the row below it.
    std::string lastFrame(const Screen& screen);

    // Smaller than 80 x 24, the window shows the notice instead of the screen.
    bool tooSmall() const { return caps_.rows < Screen::kWindowRows || caps_.cols < Screen::kCols; }
    // The notice's lines for a window of that size: wrapped at its width and
    // cut to its height, the last row one short so that nothing scrolls.
    static std::vector<std::string> smallWindowNotice(int rows, int cols);

    // What ends the program's hold on the terminal: colours reset, the cursor
    // shown in the style the terminal answered it had (nothing where it did
    // not answer: nothing changed it; the Linux console's ordinary cursor
    // there), then the cursor-keys and keypad modes it answered.
    static std::string restoreSequence(const TerminalCaps& caps, const TerminalAsFound& found = {});
    // All that every way out writes, the signal paths' included, in at most
    // `capacity` bytes: row 25 rewritten in the terminal's own colours, its
    // ordinary characters again (`leaveLineDrawing`, held to the bound of the
    // other restoring strings), then restoreSequence's parts. Where not all
    // fit, the key modes are kept first, then the cursor, then the colours.
    static std::string restoreBytes(const TerminalCaps& caps, const TerminalAsFound& found,
                                    std::string_view leaveLineDrawing, size_t capacity);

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
    // The terminal's own colours, as after a reset.
    void setDefaultPen(std::string& out);
    // The glyph in the terminal's set, entering or leaving line drawing as it needs.
    void putGlyph(std::string& out, uint8_t ch);
    void leaveLineDrawing(std::string& out);
    // The notice of the sizes on a cleared window, the cursor hidden.
    void showNotice(std::string& out);

    TerminalCaps caps_;
    CharacterSet characterSet_;
    std::optional<Shown> shown_;
    // Terminal cursor and pen after the last bytes sent; 0 / kUnknownPen = unknown.
    static constexpr int kUnknownPen = -1;
    static constexpr int kDefaultPen = 0x100;  // beside the 256 attributes
    int termRow_ = 0;
    int termCol_ = 0;
    int pen_ = kUnknownPen;
    bool lineDrawing_ = false;  // inside the terminal's line-drawing set
    bool lastRowDefault_ = false;  // row 25 goes in the terminal's own colours
    bool noticeShown_ = false;     // the window shows the notice for its size
    int noticeRows_ = 0;           // its rows
    uint64_t beepsRung_ = 0;  // the screen's beep count at the last bell
};

// ANSI colour number of a PC colour 0-7: blue and red swap places.
constexpr int ansiColour(int pcColour) {
    return ((pcColour & 1) << 2) | (pcColour & 2) | ((pcColour & 4) >> 2);
}

}  // namespace kestralin
