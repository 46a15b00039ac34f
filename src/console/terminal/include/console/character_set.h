// The character set a terminal shows and types in, as its locale names it,
// with the terminal's line-drawing set for the glyphs the set lacks.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/cp437.h"
#include "console/multibyte_reader.h"

namespace kestralin {

// The terminal's line-drawing set, as its terminfo entry describes it.
struct LineDrawingSet {
    std::string pairs;   // acsc: each VT100 line-drawing character, then the terminal's own for it
    std::string enter;   // smacs
    std::string leave;   // rmacs
    std::string enable;  // enacs: makes the set ready; sent before it is first used
};

// How each code-page-437 glyph is drawn in the set, and what its typed bytes
// are. In UTF-8 every glyph is the table's. In any other set a glyph is the
// set's own character where the set has it as one byte, else a line or block
// glyph through the terminal's line-drawing set, else a stand-in; no glyph is
// ever a control byte or a byte 80-9F, which an 8-bit terminal takes as C1
// codes.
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
    // character (no byte alone is one there).
    const std::optional<EightBitCharacters>& typedBytes() const { return typed_; }
    // Typed text in a set of several bytes a character, read as the set reads
    // it, character by character; nothing for UTF-8 and the 8-bit sets.
    const std::shared_ptr<const MultibyteSet>& typedMultibyte() const { return multibyte_; }
    // Each glyph in a host file name: the set's own bytes for it, however
    // many, or nothing where the set lacks it.
    const GlyphSpelling& nameSpelling() const { return names_ ? *names_ : utf8GlyphSpelling(); }

private:
    bool utf8_ = true;
    std::array<Glyph, 256> glyphs_;
    LineDrawingSet lines_;
    std::optional<EightBitCharacters> typed_;
    std::shared_ptr<const MultibyteSet> multibyte_;
    std::shared_ptr<const GlyphSpelling> names_;  // nothing: UTF-8's
};

// True for the names UTF-8 goes by ("UTF-8", "utf8", ...).
bool isUtf8Name(std::string_view codeset);

}  // namespace kestralin
