// What the terminal at hand can show: its size and its colour and cursor forms.
#pragma once

namespace kestralin {

struct TerminalCaps {
    int rows = 25;
    int cols = 80;
    bool sixteenColours = true;  // else bright foregrounds are sent as bold
    bool linuxConsole = false;   // cursor shapes in the Linux console's own form
};

}  // namespace kestralin
