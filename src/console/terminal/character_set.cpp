#include "console/character_set.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

#include "console/utf8.h"

namespace kestralin {

namespace {

// A byte an 8-bit terminal shows as a character: no control byte, and none of
// 80-9F, which it takes as C1 codes.
constexpr bool isShownByte(uint8_t byte) { return (byte >= 0x20 && byte < 0x7F) || byte >= 0xA0; }

// The glyphs a terminal's line-drawing set can stand for, by the VT100
// character that names them there, and the plain character each is drawn as
// where the terminal has none. Double and mixed lines are the single lines of
// their shape; the shades and the full block are the checker board and the
// block.
struct LineForm {
    uint8_t byte;
    char vt100;
    char standIn;
};
constexpr std::array kLineForms = {
    // Single lines.
    LineForm{0xB3, 'x', '|'}, LineForm{0xC4, 'q', '-'}, LineForm{0xDA, 'l', '+'}, LineForm{0xBF, 'k', '+'},
    LineForm{0xC0, 'm', '+'}, LineForm{0xD9, 'j', '+'}, LineForm{0xC3, 't', '+'}, LineForm{0xB4, 'u', '+'},
    LineForm{0xC2, 'w', '+'}, LineForm{0xC1, 'v', '+'}, LineForm{0xC5, 'n', '+'},
    // Double lines.
    LineForm{0xBA, 'x', '|'}, LineForm{0xCD, 'q', '-'}, LineForm{0xC9, 'l', '+'}, LineForm{0xBB, 'k', '+'},
    LineForm{0xC8, 'm', '+'}, LineForm{0xBC, 'j', '+'}, LineForm{0xCC, 't', '+'}, LineForm{0xB9, 'u', '+'},
    LineForm{0xCB, 'w', '+'}, LineForm{0xCA, 'v', '+'}, LineForm{0xCE, 'n', '+'},
    // Single and double mixed.
    LineForm{0xD5, 'l', '+'}, LineForm{0xD6, 'l', '+'}, LineForm{0xB8, 'k', '+'}, LineForm{0xB7, 'k', '+'},
    LineForm{0xD4, 'm', '+'}, LineForm{0xD3, 'm', '+'}, LineForm{0xBE, 'j', '+'}, LineForm{0xBD, 'j', '+'},
    LineForm{0xC6, 't', '+'}, LineForm{0xC7, 't', '+'}, LineForm{0xB5, 'u', '+'}, LineForm{0xB6, 'u', '+'},
    LineForm{0xD1, 'w', '+'}, LineForm{0xD2, 'w', '+'}, LineForm{0xCF, 'v', '+'}, LineForm{0xD0, 'v', '+'},
    LineForm{0xD8, 'n', '+'}, LineForm{0xD7, 'n', '+'},
    // Shades and blocks.
    LineForm{0xB0, 'a', '#'}, LineForm{0xB1, 'a', '#'}, LineForm{0xB2, 'a', '#'}, LineForm{0xDB, '0', '#'},
    LineForm{0xDC, '\0', '#'}, LineForm{0xDD, '\0', '#'}, LineForm{0xDE, '\0', '#'}, LineForm{0xDF, '\0', '#'},
    // Symbols the line-drawing set also has.
    LineForm{0x04, '`', '+'}, LineForm{0xF8, 'f', '\''}, LineForm{0xF1, 'g', '#'}, LineForm{0xF3, 'y', '<'},
    LineForm{0xF2, 'z', '>'}, LineForm{0xE3, '{', '*'}, LineForm{0x9C, '}', 'f'}, LineForm{0xF9, '~', 'o'},
    LineForm{0xFA, '~', 'o'}, LineForm{0x07, '~', 'o'}, LineForm{0x1A, '+', '>'}, LineForm{0x10, '+', '>'},
    LineForm{0x1B, ',', '<'}, LineForm{0x11, ',', '<'}, LineForm{0x18, '-', '^'}, LineForm{0x1E, '-', '^'},
    LineForm{0x19, '.', 'v'}, LineForm{0x1F, '.', 'v'},
};
constexpr char kStandIn = '?';

// One iconv conversion direction; a set the system does not know converts nothing.
class Converter {
public:
    Converter(const std::string& to, const std::string& from) : cd_(iconv_open(to.c_str(), from.c_str())) {}
    ~Converter() {
        if (opened()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    enum class Outcome { Done, Invalid, Incomplete };
    // The bytes converted whole and exactly (no approximation), or why not.
    Outcome convert(std::string_view in, std::string& out) const {
        out.clear();
        if (!opened()) return Outcome::Invalid;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // the initial shift state
        std::string input(in);
        char buffer[16];
        char* inAt = input.data();
        size_t inLeft = input.size();
        char* outAt = buffer;
        size_t outLeft = sizeof buffer;
        const size_t approximated = iconv(cd_, &inAt, &inLeft, &outAt, &outLeft);
        if (approximated == static_cast<size_t>(-1)) return errno == EINVAL ? Outcome::Incomplete : Outcome::Invalid;
        if (approximated != 0 || iconv(cd_, nullptr, nullptr, &outAt, &outLeft) == static_cast<size_t>(-1))
            return Outcome::Invalid;
        out.assign(buffer, static_cast<size_t>(outAt - buffer));
        return Outcome::Done;
    }

private:
    bool opened() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t cd_;
};

// A set's typed characters through iconv, as UTF-32: the set's own reading
// of its bytes, with nothing approximated.
class IconvMultibyteSet final : public MultibyteSet {
public:
    explicit IconvMultibyteSet(const std::string& codeset) : toCodePoints_("UTF-32LE", codeset) {}

    Reading read(std::string_view bytes) const override {
        std::string utf32;
        switch (toCodePoints_.convert(bytes, utf32)) {
        case Converter::Outcome::Incomplete: return {continues(bytes) ? Outcome::Incomplete : Outcome::Invalid};
        case Converter::Outcome::Invalid: return {Outcome::Invalid};
        case Converter::Outcome::Done: break;
        }
        if (utf32.empty()) return {Outcome::Incomplete};  // a shift of state alone
        if (utf32.size() != 4) return {Outcome::Invalid};
        char32_t codePoint = 0;
        for (size_t i = 4; i-- > 0;) codePoint = (codePoint << 8) | static_cast<uint8_t>(utf32[i]);
        return {Outcome::Character, codePoint};
    }

private:
    // Whether one more byte can still lead to a character: iconv calls the
    // start of a GB18030 four-byte form incomplete, whatever its third byte,
    // until all four have come, and a typed space must not wait behind it.
    bool continues(std::string_view bytes) const {
        std::string longer(bytes);
        longer.push_back('\0');
        std::string utf32;
        for (int next = 0; next <= 0xFF; ++next) {
            longer.back() = static_cast<char>(next);
            if (toCodePoints_.convert(longer, utf32) != Converter::Outcome::Invalid) return true;
        }
        return false;
    }

    Converter toCodePoints_;
};

const LineForm* lineFormOf(uint8_t byte) {
    const auto it = std::ranges::find(kLineForms, byte, &LineForm::byte);
    return it == kLineForms.end() ? nullptr : &*it;
}

// The terminal's own character for each VT100 line-drawing character, or 0.
std::array<char, 128> terminalLineCharacters(const LineDrawingSet& lines) {
    std::array<char, 128> own{};
    if (lines.enter.empty() || lines.leave.empty()) return own;
    for (size_t i = 0; i + 1 < lines.pairs.size(); i += 2) {
        const auto vt100 = static_cast<uint8_t>(lines.pairs[i]);
        const auto shown = static_cast<uint8_t>(lines.pairs[i + 1]);
        if (vt100 < own.size() && isShownByte(shown) && shown != ' ') own[vt100] = static_cast<char>(shown);
    }
    return own;
}

}  // namespace

bool isUtf8Name(std::string_view codeset) {
    std::string bare;
    for (const char c : codeset) {
        if (c == '-' || c == '_') continue;
        bare += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return bare == "UTF8";
}

CharacterSet::CharacterSet() {
    for (size_t byte = 0; byte < glyphs_.size(); ++byte) glyphs_[byte].bytes = kCp437Glyphs[byte];
}

// Each glyph is converted once, here; the renderer only looks them up.
CharacterSet::CharacterSet(std::string_view codeset, const LineDrawingSet& lines) : CharacterSet() {
    if (isUtf8Name(codeset)) return;
    utf8_ = false;
    const std::string name(codeset);
    const Converter toSet(name, "UTF-8");
    const Converter fromSet("UTF-8", name);
    const std::array<char, 128> lineCharacters = terminalLineCharacters(lines);
    bool drawsLines = false;
    std::string converted;
    for (size_t byte = 0; byte < glyphs_.size(); ++byte) {
        Glyph& glyph = glyphs_[byte];
        const std::string_view utf8 = kCp437Glyphs[byte];
        if (utf8.size() == 1) continue;  // ASCII is every set's own
        if (toSet.convert(utf8, converted) == Converter::Outcome::Done && converted.size() == 1 &&
            isShownByte(static_cast<uint8_t>(converted[0]))) {
            glyph.bytes = converted;
            continue;
        }
        const LineForm* form = lineFormOf(static_cast<uint8_t>(byte));
        const char own = form ? lineCharacters[static_cast<uint8_t>(form->vt100)] : '\0';
        if (own != '\0') {
            glyph = {std::string(1, own), true};
            drawsLines = true;
        } else {
            glyph.bytes.assign(1, form ? form->standIn : kStandIn);
        }
    }
    if (drawsLines) lines_ = lines;

    // A name's glyphs exactly, in as many bytes as the set gives each; none
    // may hold a byte the host reads as a separator or as the name's end.
    auto names = std::make_shared<GlyphSpelling>();
    for (size_t byte = 0; byte < names->size(); ++byte) {
        const std::string_view utf8 = kCp437Glyphs[byte];
        if (utf8.size() == 1) {
            (*names)[byte] = utf8;
        } else if (toSet.convert(utf8, converted) == Converter::Outcome::Done &&
                   converted.find_first_of(std::string_view("/\0", 2)) == std::string::npos) {
            (*names)[byte] = converted;
        }
    }
    names_ = std::move(names);

    // A byte of a set of several bytes a character starts a character it does
    // not end; in an 8-bit set every byte is one (or none).
    EightBitCharacters typed{};
    for (size_t i = 0; i < typed.size(); ++i) {
        const char byte = static_cast<char>(0x80 + i);
        const Converter::Outcome outcome = fromSet.convert(std::string_view(&byte, 1), converted);
        if (outcome == Converter::Outcome::Incomplete) {
            typed = {};
            multibyte_ = std::make_shared<IconvMultibyteSet>(name);
            break;
        }
        if (outcome == Converter::Outcome::Done) {
            const char32_t codePoint = utf8CodePoint(converted);
            if (codePoint >= 0x80) typed[i] = cp437FromCodePoint(codePoint);
        }
    }
    typed_ = typed;
}

}  // namespace kestralin
