// What the terminal at hand can do: its size and its colour and cursor
// forms, and what terminfo says of its type (the strings that set and give
// back its keypad and cursor, its own key strings and its line-drawing set);
// and what it had before the program took it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "console/character_set.h"
#include "console/key_decoder.h"

namespace kestralin {

struct TerminalCaps {
    int rows = 25;
    int cols = 80;
    bool sixteenColours = true;  // else bright foregrounds are sent as bold
    bool linuxConsole = false;   // cursor shapes in the Linux console's own form
    bool kittyEntry = false;     // kitty's own type, whose cursor style 1 is its configured one
    bool cursorShapes = true;    // the cursor's shape may be changed: it can be given back
    bool canAddressCursor = true;
    std::vector<KeyString> keyStrings{};
    LineDrawingSet lineDrawing{};  // acsc, smacs, rmacs, enacs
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
