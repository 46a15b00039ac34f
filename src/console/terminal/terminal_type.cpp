// Kept apart: the terminfo header defines macros with common names.
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <string>
#include <string_view>
#include <vector>

#include "console/key_tables.h"
#include "console/terminal_type.h"

#include <curses.h>
#include <term.h>

namespace kestralin {

namespace {

// A string capability, or nothing where the entry has none.
const char* stringCapability(const char* name) {
    const char* value = tigetstr(const_cast<char*>(name));
    return value == reinterpret_cast<char*>(-1) ? nullptr : value;
}

// Without its padding ($<5>, $<2*/>): no terminal on a pseudo-terminal needs
// the delay, and the text itself must not reach the screen.
std::string withoutPadding(const char* value) {
    std::string text = value ? value : "";
    for (size_t at = text.find("$<"); at != std::string::npos; at = text.find("$<", at)) {
        const size_t close = text.find_first_not_of("0123456789.*/", at + 2);
        if (close != std::string::npos && text[close] == '>')
            text.erase(at, close - at + 1);
        else
            at += 2;
    }
    return text;
}

// Keys a terminal sends in its own mode, the keypad not transmitting (the
// program changes no mode it cannot give back), in forms its entry (which
// lists the transmit mode's) and the built-in forms do not know: a row each.
struct OwnModeKey {
    std::string_view terminal;  // the type's name, or the start of its name before '-'
    std::string_view bytes;
    Key key;
};
constexpr OwnModeKey kOwnModeKeys[] = {
    {"st", "\x1b[P", Key::ext(scan::Del)},
    {"st", "\x1b[2K", Key::ext(scan::Del)},  // with Shift
    {"st", "\x1b[4h", Key::ext(scan::Ins)},
    {"st", "\x1b[4l", Key::ext(scan::Ins)},  // with Shift
    {"st", "\x1b[L", Key::ext(scan::CtrlIns)},
    {"st", "\x1b[J", Key::ext(scan::CtrlEnd)},
    {"st", "\x1b[K", Key::ext(scan::End)},   // with Shift
    {"st", "\x1b[2J", Key::ext(scan::Home)},  // with Shift
};

bool namesTerminal(std::string_view name, std::string_view terminal) {
    return name == terminal || (name.starts_with(terminal) && name.substr(terminal.size()).starts_with('-'));
}

}  // namespace

std::vector<KeyString> ownModeKeyStrings(std::string_view name) {
    std::vector<KeyString> strings;
    for (const OwnModeKey& row : kOwnModeKeys)
        if (namesTerminal(name, row.terminal)) strings.push_back({std::string(row.bytes), row.key});
    return strings;
}

TerminalCaps lookUpTerminalType() {
    TerminalCaps type;
    type.sixteenColours = false;
    const char* name = std::getenv("TERM");
    if (name && std::strcmp(name, "dumb") == 0) type.canAddressCursor = false;
    if (name && std::strncmp(name, "linux", 5) == 0) type.linuxConsole = true;
    if (name && std::strcmp(name, "xterm-kitty") == 0) type.kittyEntry = true;
    int error = 0;
    if (setupterm(nullptr, -1, &error) != OK) return type;  // unknown: ANSI
    if (stringCapability("cup") == nullptr) type.canAddressCursor = false;
    const int colours = tigetnum(const_cast<char*>("colors"));
    type.sixteenColours = colours >= 16;
    // The pairs are characters, not a string to send: nothing in them is padding.
    const char* pairs = stringCapability("acsc");
    type.lineDrawing = {pairs ? pairs : "", withoutPadding(stringCapability("smacs")),
                        withoutPadding(stringCapability("rmacs")), withoutPadding(stringCapability("enacs"))};
    for (const KeyCapability& capability : keyCapabilities()) {
        if (const char* bytes = stringCapability(capability.name.c_str()))
            type.keyStrings.push_back({bytes, capability.key});
    }
    // After the entry's: of a string given twice, the entry's key wins.
    for (KeyString& own : ownModeKeyStrings(name ? name : "")) type.keyStrings.push_back(std::move(own));
    del_curterm(cur_term);  // nothing more is asked of terminfo
    return type;
}

// The locale's set, asked for and then put back: nothing else in the program
// depends on the locale. The C and POSIX locales, and a locale the system
// does not have (as often over a remote shell or in a container), stand for
// UTF-8: almost every terminal they are seen on takes it.
std::string terminalCodeset() {
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    const std::string before = current ? current : "C";
    const char* name = std::setlocale(LC_CTYPE, "");
    std::string codeset = "UTF-8";
    if (name && std::strcmp(name, "C") != 0 && std::strcmp(name, "POSIX") != 0) codeset = nl_langinfo(CODESET);
    std::setlocale(LC_CTYPE, before.c_str());
    return codeset;
}

}  // namespace kestralin
