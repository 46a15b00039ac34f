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
};

// The terminal's own cursor style and key modes before the program: what it
// answered when asked, and its description's strings for what it did not.
struct TerminalAsFound {
    std::optional<int> cursorStyle;             // its DECSCUSR number, as it reported it
    std::string cursorStyleReset;               // terminfo Se, its own style; empty where the entry has none
    std::optional<bool> cursorKeysApplication;  // DECCKM (mode 1) as it reported it
    std::optional<bool> keypadApplication;      // DECNKM (mode 66) as it reported it
    std::string keypadOff;                      // terminfo rmkx
};

}  // namespace kestralin
