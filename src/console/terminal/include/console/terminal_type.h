// The terminal type as terminfo describes $TERM: what it can do, the strings
// that set and give back its keypad and cursor, its own key strings and its
// line-drawing set; and the locale's character set that it shows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/character_set.h"
#include "console/key_decoder.h"

namespace kestralin {

struct TerminalType {
    bool canAddressCursor = true;
    bool sixteenColours = false;
    bool linuxConsole = false;
    std::string keypadOn;   // smkx: the keys send the forms the key strings list
    std::string keypadOff;  // rmkx
    std::string cursorStyleReset;  // Se: the cursor style the entry calls the terminal's own
    std::vector<KeyString> keyStrings;
    LineDrawingSet lineDrawing;  // acsc, smacs, rmacs, enacs
};
// What terminfo says of $TERM; an unknown type is driven as an 8-colour ANSI
// terminal whose keys the built-in forms know, without a line-drawing set.
TerminalType lookUpTerminalType();
// The keys the terminal of that name sends in its own keypad mode in forms
// neither its entry nor the built-in table knows (st's Delete, ESC [ P).
std::vector<KeyString> ownModeKeyStrings(std::string_view name);
// The character set of the locale (LC_ALL, LC_CTYPE, LANG), by its
// nl_langinfo(CODESET) name: "UTF-8" for the C and POSIX locales and for a
// locale the system does not have.
std::string terminalCodeset();

}  // namespace kestralin
