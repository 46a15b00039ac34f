// The terminal type as terminfo describes $TERM, and the locale's character
// set that it shows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/key_decoder.h"
#include "console/terminal_caps.h"

namespace kestralin {

// What terminfo says of $TERM (the size and the cursor's shape are the
// terminal's own to say); an unknown type is driven as an 8-colour ANSI
// terminal whose keys the built-in forms know, without a line-drawing set.
TerminalCaps lookUpTerminalType();
// The keys the terminal of that name sends in its own keypad mode in forms
// neither its entry nor the built-in table knows (st's Delete, ESC [ P).
std::vector<KeyString> ownModeKeyStrings(std::string_view name);
// The character set of the locale (LC_ALL, LC_CTYPE, LANG), by its
// nl_langinfo(CODESET) name: "UTF-8" for the C and POSIX locales and for a
// locale the system does not have.
std::string terminalCodeset();

}  // namespace kestralin
