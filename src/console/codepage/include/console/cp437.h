// The code page library of the console: code page 437 and the UTF-8 rule
// (utf8.h) that its glyphs and the typed keys are read by.
//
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

// 00 is a blank, 01-1F the smileys, arrows and symbols, 7F the ⌂, FF a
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

// How a locale's character set spells each glyph of the page in the host's
// file names: its bytes there, or nothing (empty) where the set lacks it.
using GlyphSpelling = std::array<std::string, 256>;
// UTF-8's: every glyph as the table has it.
const GlyphSpelling& utf8GlyphSpelling();

// The code-page-437 character of each byte 80-FF typed in an 8-bit set, or
// nothing where the page lacks it.
using EightBitCharacters = std::array<std::optional<uint8_t>, 128>;

}  // namespace kestralin
