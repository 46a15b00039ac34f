#include "console/key.h"

namespace kestralin {

// Test messages show a key as its kind and, where it has one, its code in hex.
std::ostream& operator<<(std::ostream& out, Key key) {
    constexpr char kHex[] = "0123456789ABCDEF";
    const char code[] = {kHex[key.code >> 4], kHex[key.code & 0x0F], '\0'};
    switch (key.kind) {
    case Key::Kind::Char: return out << "Char " << code;
    case Key::Kind::Extended: return out << "Ext " << code;
    case Key::Kind::Break: return out << "Break";
    case Key::Kind::Refused: return out << "Refused";
    }
    return out << "Key(" << static_cast<int>(key.kind) << ' ' << code << ')';
}

}  // namespace kestralin
