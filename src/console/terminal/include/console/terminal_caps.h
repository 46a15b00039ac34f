// What the terminal at hand can show: its size and its colour and cursor
// forms; and what it had before the program took it.
#pragma once

#include <optional>
#include <string>

namespace kestralin {

struct TerminalCaps {
    int rows = 25;
    int cols = 80;
    bool sixteenColours = true;  // else bright foregrounds are sent as bold
    bool linuxConsole = false;   // cursor shapes in the Linux console's own form
    bool cursorShapes = true;    // the cursor's shape may be changed: it can be given back
};

// The terminal's own cursor style and key modes before the program, as it
// answered when asked: only what it answered is changed, and given back.
struct TerminalAsFound {
    std::optional<int> cursorStyle;             // its DECSCUSR number, as it reported it
    bool cursorStyleIsOwnReset = false;         // that number names the style its own reset gives
    std::optional<bool> cursorKeysApplication;  // DECCKM (mode 1) as it reported it, where it is changed
    std::optional<bool> keypadApplication;      // DECNKM (mode 66) as it reported it, where it is changed
};

}  // namespace kestralin
