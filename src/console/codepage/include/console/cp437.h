// Code page 437: the glyph of every byte the screen can hold, as UTF-8.
// The screen model stores bytes; only the renderer turns them into glyphs,
// so no byte of a file or an answer ever reaches the terminal as itself.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestralin {

// 00 is a blank, 01-1F the smileys, arrows and symbols, 7F the house, FF a
// no-break space.
inline constexpr std::array<std::string_view, 256> kCp437Glyphs = {
    " ",  "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
    "►",  "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",
    " ",  "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",", "-", ".", "/",
    "0",  "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", ";", "<", "=", ">", "?",
    "@",  "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",
    "P",  "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^", "_",
    "`",  "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",
    "p",  "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "{", "|", "}", "~", "⌂",
    "Ç",  "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
    "É",  "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",
    "á",  "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
    "░",  "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└",  "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨",  "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    "α",  "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",
    "≡",  "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00a0",
};

// The glyph of one byte, as UTF-8.
constexpr std::string_view cp437Glyph(uint8_t byte) { return kCp437Glyphs[byte]; }

// The byte whose glyph is the Unicode code point, for typed text: printable
// ASCII as itself, 80-FF by the table. Control glyphs (01-1F, 7F) are not
// typeable characters and give nothing, as does anything outside the page.
std::optional<uint8_t> cp437FromCodePoint(char32_t codePoint);

// The terminal's line-drawing set, as its terminfo entry describes it.
struct LineDrawingSet {
    std::string pairs;   // acsc: each VT100 line-drawing character, then the terminal's own for it
    std::string enter;   // smacs
    std::string leave;   // rmacs
    std::string enable;  // enacs: makes the set ready; sent before it is first used
};

// The code-page-437 character of each byte 80-FF typed in an 8-bit set, or
// nothing where the page lacks it.
using EightBitCharacters = std::array<std::optional<uint8_t>, 128>;

// The character set a terminal shows and types in, as its locale names it:
// how each code-page-437 glyph is drawn there, and what its typed bytes are.
// In UTF-8 every glyph is the table's. In any other set a glyph is the set's
// own character where the set has it as one byte, else a line or block glyph
// through the terminal's line-drawing set, else a stand-in; no glyph is ever
// a control byte or a byte 80-9F, which an 8-bit terminal takes as C1 codes.
class CharacterSet {
public:
    struct Glyph {
        std::string bytes;
        bool lineDrawing = false;  // sent between the line-drawing set's enter and leave
    };

    // UTF-8.
    CharacterSet();
    // The set named as nl_langinfo(CODESET) names it ("UTF-8", "ISO-8859-1",
    // ...); one the system cannot convert to is taken as plain ASCII.
    CharacterSet(std::string_view codeset, const LineDrawingSet& lines);

    bool utf8() const { return utf8_; }
    const Glyph& glyph(uint8_t byte) const { return glyphs_[byte]; }
    // Sent around line-drawing glyphs; empty where none is drawn so.
    const std::string& enterLineDrawing() const { return lines_.enter; }
    const std::string& leaveLineDrawing() const { return lines_.leave; }
    const std::string& enableLineDrawing() const { return lines_.enable; }
    // Typed bytes 80-FF, each a character of an 8-bit set; nothing where typed
    // text is UTF-8, and none found in the page for a set of several bytes a
    // character.
    const std::optional<EightBitCharacters>& typedBytes() const { return typed_; }

private:
    bool utf8_ = true;
    std::array<Glyph, 256> glyphs_;
    LineDrawingSet lines_;
    std::optional<EightBitCharacters> typed_;
};

// True for the names UTF-8 goes by ("UTF-8", "utf8", ...).
bool isUtf8Name(std::string_view codeset);

}  // namespace kestralin
