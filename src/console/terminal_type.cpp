// Kept apart: the terminfo header defines macros with common names.
#include <cstdlib>
#include <cstring>

#include "console/terminal.h"

#include <curses.h>
#include <term.h>

namespace kestralin {

TerminalType lookUpTerminalType() {
    TerminalType type;
    const char* name = std::getenv("TERM");
    if (name && std::strcmp(name, "dumb") == 0) type.canAddressCursor = false;
    if (name && std::strncmp(name, "linux", 5) == 0) type.linuxConsole = true;
    int error = 0;
    if (setupterm(nullptr, -1, &error) != OK) return type;  // unknown: ANSI
    const char* cup = tigetstr(const_cast<char*>("cup"));
    if (cup == nullptr || cup == reinterpret_cast<char*>(-1)) type.canAddressCursor = false;
    const int colours = tigetnum(const_cast<char*>("colors"));
    type.sixteenColours = colours >= 16;
    del_curterm(cur_term);  // nothing more is asked of terminfo
    return type;
}

}  // namespace kestralin
