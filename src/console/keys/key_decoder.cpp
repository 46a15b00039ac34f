#include "console/key_decoder.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "console/cp437.h"

namespace kestralin {
namespace {

// ---------------------------------------------------------------------------
// Key forms: which final byte or number of a sequence stands for which key.

struct FinalForm {
    char final;
    uint8_t scan;
};

struct NumberForm {
    int number;
    uint8_t scan;
};

struct Ss3Form {
    char final;
    Key key;
};

// F1..F10 are consecutive scan codes; F11 and F12 sit elsewhere.
constexpr uint8_t functionKey(int n) {
    if (n == 11) return scan::F11;
    if (n == 12) return scan::F12;
    return static_cast<uint8_t>(scan::F1 + n - 1);
}

// CSI with a letter final: xterm and VT220 cursor keys, xterm's modified F1-F4.
constexpr std::array kCsiLetterForms = {
    FinalForm{'A', scan::Up},        FinalForm{'B', scan::Down},      FinalForm{'C', scan::Right},
    FinalForm{'D', scan::Left},      FinalForm{'H', scan::Home},      FinalForm{'F', scan::End},
    FinalForm{'P', functionKey(1)},  FinalForm{'Q', functionKey(2)},  FinalForm{'R', functionKey(3)},
    FinalForm{'S', functionKey(4)},  FinalForm{'Z', scan::ShiftTab},
};

// rxvt sends Shift-arrows as CSI with a lower-case final; Shift adds nothing to an arrow.
constexpr std::array kRxvtShiftArrowForms = {
    FinalForm{'a', scan::Up},
    FinalForm{'b', scan::Down},
    FinalForm{'c', scan::Right},
    FinalForm{'d', scan::Left},
};

// Linux console F1-F5: CSI [ letter.
constexpr std::array kLinuxFunctionKeyForms = {
    FinalForm{'A', functionKey(1)}, FinalForm{'B', functionKey(2)}, FinalForm{'C', functionKey(3)},
    FinalForm{'D', functionKey(4)}, FinalForm{'E', functionKey(5)},
};

// CSI number ~ (VT220, xterm; rxvt and the Linux console use the same numbers).
constexpr std::array kNumberForms = {
    NumberForm{1, scan::Home},         NumberForm{2, scan::Ins},          NumberForm{3, scan::Del},
    NumberForm{4, scan::End},          NumberForm{5, scan::PgUp},         NumberForm{6, scan::PgDn},
    NumberForm{7, scan::Home},         NumberForm{8, scan::End},          NumberForm{11, functionKey(1)},
    NumberForm{12, functionKey(2)},    NumberForm{13, functionKey(3)},    NumberForm{14, functionKey(4)},
    NumberForm{15, functionKey(5)},    NumberForm{17, functionKey(6)},    NumberForm{18, functionKey(7)},
    NumberForm{19, functionKey(8)},    NumberForm{20, functionKey(9)},    NumberForm{21, functionKey(10)},
    NumberForm{23, functionKey(11)},   NumberForm{24, functionKey(12)},
};

// rxvt sends Shift-F3 to Shift-F10 as numbers of their own (its Shift-F1
// and Shift-F2 are F11's and F12's): these keys with Shift held.
constexpr std::array kRxvtShiftedNumberForms = {
    NumberForm{25, functionKey(3)}, NumberForm{26, functionKey(4)},  NumberForm{28, functionKey(5)},
    NumberForm{29, functionKey(6)}, NumberForm{31, functionKey(7)},  NumberForm{32, functionKey(8)},
    NumberForm{33, functionKey(9)}, NumberForm{34, functionKey(10)},
};

// SS3 forms: VT220/xterm cursor and F1-F4 keys, rxvt Ctrl-arrows and the
// application keypad, whose keys are the ordinary characters on its caps.
constexpr std::array kSs3Forms = {
    Ss3Form{'A', Key::ext(scan::Up)},       Ss3Form{'B', Key::ext(scan::Down)},
    Ss3Form{'C', Key::ext(scan::Right)},    Ss3Form{'D', Key::ext(scan::Left)},
    Ss3Form{'H', Key::ext(scan::Home)},     Ss3Form{'F', Key::ext(scan::End)},
    Ss3Form{'P', Key::ext(functionKey(1))}, Ss3Form{'Q', Key::ext(functionKey(2))},
    Ss3Form{'R', Key::ext(functionKey(3))}, Ss3Form{'S', Key::ext(functionKey(4))},
    Ss3Form{'a', Key::ext(scan::CtrlUp)},   Ss3Form{'b', Key::ext(scan::CtrlDown)},
    Ss3Form{'c', Key::ext(scan::CtrlRight)}, Ss3Form{'d', Key::ext(scan::CtrlLeft)},
    Ss3Form{'M', Key::ch(kEnter)},          Ss3Form{'X', Key::ch('=')},
    Ss3Form{'j', Key::ch('*')},             Ss3Form{'k', Key::ch('+')},
    Ss3Form{'l', Key::ch(',')},             Ss3Form{'m', Key::ch('-')},
    Ss3Form{'n', Key::ch('.')},             Ss3Form{'o', Key::ch('/')},
    Ss3Form{'p', Key::ch('0')},             Ss3Form{'q', Key::ch('1')},
    Ss3Form{'r', Key::ch('2')},             Ss3Form{'s', Key::ch('3')},
    Ss3Form{'t', Key::ch('4')},             Ss3Form{'u', Key::ch('5')},
    Ss3Form{'v', Key::ch('6')},             Ss3Form{'w', Key::ch('7')},
    Ss3Form{'x', Key::ch('8')},             Ss3Form{'y', Key::ch('9')},
};

// ---------------------------------------------------------------------------
// Modifiers: the PC keyboard gives a distinct scan code per modified key.

// In the order of precedence: of several held, the greatest counts.
enum class Modifier : uint8_t { None, Shift, Alt, Ctrl };

struct ModifiedForms {
    uint8_t plain, shift, ctrl, alt;
};

// A Shift-ed cursor or editing key is the plain key on a PC.
constexpr std::array kModifiedForms = {
    ModifiedForms{scan::Up, scan::Up, scan::CtrlUp, scan::AltUp},
    ModifiedForms{scan::Down, scan::Down, scan::CtrlDown, scan::AltDown},
    ModifiedForms{scan::Left, scan::Left, scan::CtrlLeft, scan::AltLeft},
    ModifiedForms{scan::Right, scan::Right, scan::CtrlRight, scan::AltRight},
    ModifiedForms{scan::Home, scan::Home, scan::CtrlHome, scan::AltHome},
    ModifiedForms{scan::End, scan::End, scan::CtrlEnd, scan::AltEnd},
    ModifiedForms{scan::PgUp, scan::PgUp, scan::CtrlPgUp, scan::AltPgUp},
    ModifiedForms{scan::PgDn, scan::PgDn, scan::CtrlPgDn, scan::AltPgDn},
    ModifiedForms{scan::Ins, scan::Ins, scan::CtrlIns, scan::AltIns},
    ModifiedForms{scan::Del, scan::Del, scan::CtrlDel, scan::AltDel},
    ModifiedForms{0x3B, 0x54, 0x5E, 0x68},
    ModifiedForms{0x3C, 0x55, 0x5F, 0x69},
    ModifiedForms{0x3D, 0x56, 0x60, 0x6A},
    ModifiedForms{0x3E, 0x57, 0x61, 0x6B},
    ModifiedForms{0x3F, 0x58, 0x62, 0x6C},
    ModifiedForms{0x40, 0x59, 0x63, 0x6D},
    ModifiedForms{0x41, 0x5A, 0x64, 0x6E},
    ModifiedForms{0x42, 0x5B, 0x65, 0x6F},
    ModifiedForms{0x43, 0x5C, 0x66, 0x70},
    ModifiedForms{0x44, 0x5D, 0x67, 0x71},
    ModifiedForms{scan::F11, scan::ShiftF11, scan::CtrlF11, scan::AltF11},
    ModifiedForms{scan::F12, scan::ShiftF12, scan::CtrlF12, scan::AltF12},
};
static_assert(kModifiedForms[10].shift == scan::ShiftF1 && kModifiedForms[10].ctrl == scan::CtrlF1 &&
              kModifiedForms[10].alt == scan::AltF1 && kModifiedForms[19].plain == scan::F10);

// rxvt marks a CSI n key's modifier by its final instead of a parameter;
// '~' is the unmodified form, which xterm extends with a modifier parameter.
struct NumberFinal {
    char final;
    Modifier modifier;
};
constexpr std::array kNumberFinals = {
    NumberFinal{'~', Modifier::None},
    NumberFinal{'^', Modifier::Ctrl},
    NumberFinal{'$', Modifier::Shift},
    NumberFinal{'@', Modifier::Ctrl},  // Ctrl-Shift: Ctrl wins
};

template <typename Forms, typename Wanted>
constexpr auto findForm(const Forms& forms, Wanted wanted, auto Forms::value_type::*field) {
    const auto it = std::ranges::find(forms, wanted, field);
    return it == forms.end() ? nullptr : &*it;
}

uint8_t withModifier(uint8_t plain, Modifier modifier) {
    const auto* forms = findForm(kModifiedForms, plain, &ModifiedForms::plain);
    if (forms == nullptr) return plain;  // Shift-Tab: the same key whatever is held
    switch (modifier) {
    case Modifier::None: return forms->plain;
    case Modifier::Shift: return forms->shift;
    case Modifier::Alt: return forms->alt;
    case Modifier::Ctrl: return forms->ctrl;
    }
    return plain;
}

// xterm's modifier parameter is 1 + a bit set: 1 Shift, 2 Alt, 4 Ctrl, 8 Meta
// (a PC has no Meta; it counts as Alt). Ctrl wins over Alt over Shift.
std::optional<Modifier> modifierFromParameter(int value) {
    if (value <= 1) return Modifier::None;  // 0: parameter left out
    if (value > 16) return std::nullopt;
    const int bits = value - 1;
    if ((bits & 4) != 0) return Modifier::Ctrl;
    if ((bits & (2 | 8)) != 0) return Modifier::Alt;
    return Modifier::Shift;
}

// Alt with a key that already has its modified form: Ctrl and Alt stay, Shift
// gives way to Alt. Keypad characters and Shift-Tab stay as they are.
Key withAlt(Key key) {
    if (key.kind != Key::Kind::Extended) return key;
    for (const ModifiedForms& forms : kModifiedForms)
        if (key.code == forms.plain || key.code == forms.shift) return Key::ext(forms.alt);
    return key;
}

// ---------------------------------------------------------------------------
// Alt with an ordinary key: the PC gives the scan code of the key pressed,
// whatever Shift says, and the scan codes run along the keyboard's rows.

struct AltRow {
    std::string_view plain;
    std::string_view shifted;
    uint8_t firstScan;
};
constexpr std::array kAltRows = {
    AltRow{"1234567890-=", "!@#$%^&*()_+", 0x78},
    AltRow{"qwertyuiop[]", "QWERTYUIOP{}", 0x10},
    AltRow{"asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E},
    AltRow{"\\", "|", 0x2B},
    AltRow{"zxcvbnm,./", "ZXCVBNM<>?", 0x2C},
};
static_assert(kAltRows[0].firstScan + 11 == 0x83 && kAltRows[4].firstScan + 9 == 0x35);

struct AltControlForm {
    uint8_t byte;
    Key key;
};
constexpr std::array kAltControlForms = {
    AltControlForm{0x08, Key::ext(scan::AltBackspace)}, AltControlForm{0x7F, Key::ext(scan::AltBackspace)},
    AltControlForm{0x09, Key::ext(scan::AltTab)},       AltControlForm{0x0D, Key::ext(scan::AltEnter)},
    AltControlForm{0x0A, Key::ext(scan::AltEnter)},     AltControlForm{' ', Key::ch(' ')},  // as on the PC
    AltControlForm{0x03, Key::ch(0x03)},                AltControlForm{0x1C, Key::brk()},  // a break stays a break
};

// Esc, then this byte: Alt with its key. Nothing for NUL (Ctrl-Alt-Space);
// a refusal for keys the PC has no Alt form of (Ctrl-Alt-A and the like).
std::optional<Key> altKey(uint8_t byte) {
    if (byte == 0x00) return std::nullopt;
    if (const auto* form = findForm(kAltControlForms, byte, &AltControlForm::byte)) return form->key;
    for (const AltRow& row : kAltRows) {
        for (const std::string_view keys : {row.plain, row.shifted}) {
            const size_t at = keys.find(static_cast<char>(byte));
            if (at != std::string_view::npos) return Key::ext(static_cast<uint8_t>(row.firstScan + at));
        }
    }
    return Key::refused();
}

// ---------------------------------------------------------------------------
// Terminfo names of keys: the plain ones, and the modified ones named by key
// and xterm's modifier parameter (kLFT5 is Ctrl-Left).

struct CapabilityName {
    std::string_view name;
    uint8_t scan;
};
constexpr std::array kPlainCapabilities = {
    CapabilityName{"kcuu1", scan::Up},    CapabilityName{"kcud1", scan::Down}, CapabilityName{"kcub1", scan::Left},
    CapabilityName{"kcuf1", scan::Right}, CapabilityName{"khome", scan::Home}, CapabilityName{"kend", scan::End},
    CapabilityName{"kpp", scan::PgUp},    CapabilityName{"knp", scan::PgDn},   CapabilityName{"kich1", scan::Ins},
    CapabilityName{"kdch1", scan::Del},   CapabilityName{"kcbt", scan::ShiftTab},
};
constexpr int kFunctionKeyCapabilities = 12;  // kf1-kf12; higher numbers mean different keys to different terminals
// The standard Shift forms (kLFT, kDC, ...), which are the plain keys here.
constexpr std::array kShiftCapabilities = {
    CapabilityName{"kLFT", scan::Left}, CapabilityName{"kRIT", scan::Right}, CapabilityName{"kHOM", scan::Home},
    CapabilityName{"kEND", scan::End},  CapabilityName{"kPRV", scan::PgUp},  CapabilityName{"kNXT", scan::PgDn},
    CapabilityName{"kIC", scan::Ins},   CapabilityName{"kDC", scan::Del},
};
// Stems of the extended names that a modifier number follows.
constexpr std::array kModifiedCapabilities = {
    CapabilityName{"kUP", scan::Up},     CapabilityName{"kDN", scan::Down},  CapabilityName{"kLFT", scan::Left},
    CapabilityName{"kRIT", scan::Right}, CapabilityName{"kHOM", scan::Home}, CapabilityName{"kEND", scan::End},
    CapabilityName{"kPRV", scan::PgUp},  CapabilityName{"kNXT", scan::PgDn}, CapabilityName{"kIC", scan::Ins},
    CapabilityName{"kDC", scan::Del},
};
constexpr int kFirstModifierSuffix = 2;  // Shift
constexpr int kLastModifierSuffix = 8;   // Ctrl-Alt-Shift

// ---------------------------------------------------------------------------
// Parameters of a sequence: decimal numbers separated by ';'.

constexpr size_t kMaxParameterBytes = 32;  // longer ones are no key at all
constexpr int kParameterCap = 9999;        // stops overflow; no key number is near it

struct Parameters {
    std::array<int, 4> values{};
    size_t count = 0;
};

// Private markers, sub-parameters and intermediates make a sequence no key.
std::optional<Parameters> parseParameters(std::string_view text) {
    Parameters parameters;
    if (text.empty()) return parameters;
    parameters.count = 1;
    for (const char c : text) {
        if (c == ';') {
            if (parameters.count == parameters.values.size()) return std::nullopt;
            ++parameters.count;
        } else if (c >= '0' && c <= '9') {
            int& value = parameters.values[parameters.count - 1];
            value = std::min(value * 10 + (c - '0'), kParameterCap);
        } else {
            return std::nullopt;
        }
    }
    return parameters;
}

// A letter-final key carries its modifier as "1;m" (or bare "m" in the older SS3 form).
std::optional<Modifier> letterModifier(const Parameters& parameters, bool bareAllowed) {
    if (parameters.count == 0) return Modifier::None;
    if (parameters.count == 1 && bareAllowed) return modifierFromParameter(parameters.values[0]);
    if (parameters.count == 2 && parameters.values[0] <= 1) return modifierFromParameter(parameters.values[1]);
    return std::nullopt;
}

std::optional<Key> csiLetterKey(const Parameters& parameters, char final) {
    if (const auto* form = findForm(kCsiLetterForms, final, &FinalForm::final)) {
        const auto modifier = letterModifier(parameters, false);
        if (!modifier) return std::nullopt;
        return Key::ext(withModifier(form->scan, *modifier));
    }
    if (const auto* form = findForm(kRxvtShiftArrowForms, final, &FinalForm::final)) {
        if (parameters.count != 0) return std::nullopt;
        return Key::ext(form->scan);
    }
    return std::nullopt;
}

std::optional<Key> csiNumberKey(const Parameters& parameters, char final) {
    const auto* numberFinal = findForm(kNumberFinals, final, &NumberFinal::final);
    if (numberFinal == nullptr || parameters.count == 0) return std::nullopt;
    const auto* form = findForm(kNumberForms, parameters.values[0], &NumberForm::number);
    const auto* shifted = findForm(kRxvtShiftedNumberForms, parameters.values[0], &NumberForm::number);
    if (form == nullptr && shifted == nullptr) return std::nullopt;
    std::optional<Modifier> modifier = numberFinal->modifier;
    if (parameters.count == 2 && final == '~')
        modifier = modifierFromParameter(parameters.values[1]);
    else if (parameters.count != 1)
        return std::nullopt;
    if (!modifier) return std::nullopt;
    if (shifted != nullptr) return Key::ext(withModifier(shifted->scan, std::max(*modifier, Modifier::Shift)));
    return Key::ext(withModifier(form->scan, *modifier));
}

std::optional<Key> csiKey(std::string_view text, char final) {
    const auto parameters = parseParameters(text);
    if (!parameters) return std::nullopt;
    if (auto key = csiLetterKey(*parameters, final)) return key;
    return csiNumberKey(*parameters, final);
}

// Sequences a terminal sends of itself rather than for a key: replies (with a
// private marker or intermediate bytes), focus changes, the bracketed paste
// markers, mouse and cursor position reports. A complete sequence that is
// neither a key of the tables nor one of these is a key without a use.
bool isReport(std::string_view text, char final) {
    constexpr std::string_view kPrivateMarkers = "<=>?";
    if (!text.empty() && kPrivateMarkers.find(text.front()) != std::string_view::npos) return true;
    if (std::ranges::any_of(text, [](char c) { return c >= 0x20 && c <= 0x2F; })) return true;
    const auto parameters = parseParameters(text);
    if (!parameters) return false;  // sub-parameters: a key in a newer keyboard protocol
    const size_t count = parameters->count;
    const int first = parameters->values[0];
    switch (final) {
    case 'I':
    case 'O': return count == 0;                                   // focus in, out
    case '~': return count == 1 && (first == 200 || first == 201);  // paste starts, ends
    case 'M':
    case 'm': return count == 3;                                   // mouse, decimal forms
    case 'R': return count == 2;                                   // cursor position
    default: return false;
    }
}

std::optional<Key> ss3Key(std::string_view text, char final) {
    const auto* form = findForm(kSs3Forms, final, &Ss3Form::final);
    const auto parameters = parseParameters(text);
    if (form == nullptr || !parameters) return std::nullopt;
    const auto modifier = letterModifier(*parameters, true);
    if (!modifier) return std::nullopt;
    if (form->key.kind != Key::Kind::Extended) return form->key;  // keypad characters ignore modifiers
    return Key::ext(withModifier(form->key.code, *modifier));
}

// ---------------------------------------------------------------------------
// Byte classes.

constexpr bool isFinalByte(uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }
constexpr bool isParameterByte(uint8_t byte) { return byte >= 0x30 && byte <= 0x3F; }
constexpr bool isIntermediateByte(uint8_t byte) { return byte >= 0x20 && byte <= 0x2F; }
constexpr bool isPrintable(uint8_t byte) { return byte >= 0x20 && byte <= 0x7E; }

constexpr uint8_t kCsiIntroducer = '[';
constexpr uint8_t kSs3Introducer = 'O';
constexpr uint8_t kDcsIntroducer = 'P';
constexpr uint8_t kStringTerminator = '\\';  // after Esc: the end of a control string
constexpr uint8_t kLinuxIntroducer = '[';  // the second '[' of CSI [
constexpr uint8_t kX10MouseFinal = 'M';     // CSI M, then button, column and row as raw bytes
constexpr int kX10MouseBytes = 3;
constexpr uint8_t kCtrlBackslash = 0x1C;
constexpr uint8_t kDel = 0x7F;
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kCarriageReturn = 0x0D;

// A single byte in ground state, other than Esc, line ends and UTF-8.
std::optional<Key> singleByteKey(uint8_t byte) {
    if (byte == 0x00) return std::nullopt;  // Ctrl-Space: no key of the program's
    if (byte == kCtrlBackslash) return Key::brk();
    if (byte == kDel) return Key::ch(kBackspace);
    return Key::ch(byte);
}

// Number of bytes a UTF-8 lead byte starts; 0 for a continuation or an invalid lead.
constexpr int utf8Length(uint8_t lead) {
    if (lead >= 0xC0 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF7) return 4;
    return 0;
}

Key keyFromCodePoint(char32_t codePoint, int length) {
    constexpr std::array<char32_t, 5> kShortest = {0, 0, 0x80, 0x800, 0x10000};
    const bool overlong = codePoint < kShortest[static_cast<size_t>(length)];
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    if (overlong || surrogate || codePoint > 0x10FFFF) return Key::refused();
    const auto byte = cp437FromCodePoint(codePoint);
    return byte ? Key::ch(*byte) : Key::refused();
}

// ---------------------------------------------------------------------------
// The terminal's answers to the program's queries. A private marker starts
// the CSI ones, which no key has.

constexpr char kPrivateMarker = '?';
constexpr char kModeReportFinal = 'y';  // after '$'
constexpr char kAttributesFinal = 'c';

// CSI ? Pd ; Ps $ y: the state of a DEC private mode.
std::optional<TerminalReport> modeReport(std::string_view text) {
    if (!text.starts_with(kPrivateMarker) || !text.ends_with('$')) return std::nullopt;
    const auto parameters = parseParameters(text.substr(1, text.size() - 2));
    if (!parameters || parameters->count != 2) return std::nullopt;
    return TerminalReport{TerminalReport::Kind::Mode, parameters->values[0], parameters->values[1]};
}

// The text of DCS 1 $ r Ps SP q ST: the cursor style the terminal has.
// Another setting, or a request it calls invalid, says nothing of it.
std::optional<TerminalReport> cursorStyleReport(std::string_view text) {
    constexpr std::string_view kValid = "1$r";
    constexpr std::string_view kCursorStyle = " q";
    if (!text.starts_with(kValid) || !text.ends_with(kCursorStyle)) return std::nullopt;
    const auto parameters = parseParameters(text.substr(kValid.size(), text.size() - kValid.size() - kCursorStyle.size()));
    if (!parameters || parameters->count != 1) return std::nullopt;
    return TerminalReport{TerminalReport::Kind::CursorStyle, 0, parameters->values[0]};
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const TerminalReport& report) {
    switch (report.kind) {
    case TerminalReport::Kind::CursorStyle: return out << "CursorStyle " << report.value;
    case TerminalReport::Kind::Mode: return out << "Mode " << report.mode << '=' << report.value;
    case TerminalReport::Kind::Attributes: return out << "Attributes";
    }
    return out << "TerminalReport(" << static_cast<int>(report.kind) << ')';
}

// ---------------------------------------------------------------------------

const std::vector<KeyCapability>& keyCapabilities() {
    static const std::vector<KeyCapability> capabilities = [] {
        std::vector<KeyCapability> list;
        for (const CapabilityName& plain : kPlainCapabilities)
            list.push_back({std::string(plain.name), Key::ext(plain.scan)});
        for (int n = 1; n <= kFunctionKeyCapabilities; ++n)
            list.push_back({"kf" + std::to_string(n), Key::ext(functionKey(n))});
        for (const CapabilityName& shifted : kShiftCapabilities)
            list.push_back({std::string(shifted.name), Key::ext(shifted.scan)});
        for (int suffix = kFirstModifierSuffix; suffix <= kLastModifierSuffix; ++suffix) {
            const Modifier modifier = *modifierFromParameter(suffix);
            for (const CapabilityName& modified : kModifiedCapabilities)
                list.push_back({std::string(modified.name) + std::to_string(suffix),
                                Key::ext(withModifier(modified.scan, modifier))});
        }
        return list;
    }();
    return capabilities;
}

constexpr size_t kMaxKeyStringBytes = 32;  // longer ones are no key's

KeyDecoder::KeyDecoder(Source source, std::vector<KeyString> keyStrings) : source_(source) {
    std::erase_if(keyStrings, [](const KeyString& s) {
        return s.bytes.size() < 2 || s.bytes.size() > kMaxKeyStringBytes || s.bytes[0] != kEsc || s.bytes[1] == kEsc;
    });
    const auto byBytes = [](const KeyString& a, const KeyString& b) { return a.bytes < b.bytes; };
    const auto sameBytes = [](const KeyString& a, const KeyString& b) { return a.bytes == b.bytes; };
    std::stable_sort(keyStrings.begin(), keyStrings.end(), byBytes);
    // Of one string given twice, the first key named for it wins.
    keyStrings.erase(std::unique(keyStrings.begin(), keyStrings.end(), sameBytes), keyStrings.end());
    strings_ = std::move(keyStrings);
}

bool KeyDecoder::pending() const { return state_ != State::Ground || matching_; }

void KeyDecoder::feed(uint8_t byte, std::vector<Key>& out) {
    if (matching_) {
        match(byte, out);
        return;
    }
    builtIn(byte, out);
}

void KeyDecoder::builtIn(uint8_t byte, std::vector<Key>& out) {
    switch (state_) {
    case State::Ground: ground(byte, out); return;
    case State::Escape: escape(byte, out); return;
    case State::AltEscape: altEscape(byte, out); return;
    case State::Csi: csi(byte, out); return;
    case State::Ss3: ss3(byte, out); return;
    case State::LinuxFKey: linuxFunctionKey(byte, out); return;
    case State::Utf8: utf8(byte, out); return;
    case State::MouseReport: mouseReport(); return;
    case State::Dcs: dcs(byte, out); return;
    case State::DcsEscape: dcsEscape(byte, out); return;
    }
}

void KeyDecoder::timeout(std::vector<Key>& out) {
    while (matching_) giveUpMatch(out);
    switch (state_) {
    case State::Escape: out.push_back(Key::ch(kEsc)); break;
    case State::AltEscape: out.push_back(Key::ext(scan::AltEsc)); break;
    case State::Utf8: out.push_back(Key::refused()); break;
    case State::Csi:
    case State::Ss3:
        // Esc [ or Esc O and nothing after: Alt with that key. Anything
        // longer left unfinished is no key.
        if (source_ == Source::Terminal && !alt_ && params_.empty() && !paramsOverflow_)
            out.push_back(*altKey(state_ == State::Csi ? kCsiIntroducer : kSs3Introducer));
        break;
    case State::Dcs:
        // Esc P alone: Alt-P. A control string cut off is no key.
        if (params_.empty() && !paramsOverflow_) out.push_back(*altKey(kDcsIntroducer));
        break;
    default: break;
    }
    state_ = State::Ground;
}

void KeyDecoder::afresh(uint8_t byte, std::vector<Key>& out) {
    state_ = State::Ground;
    ground(byte, out);
}

void KeyDecoder::ground(uint8_t byte, std::vector<Key>& out) {
    const bool lfEndsEnter = afterCr_;
    afterCr_ = false;
    alt_ = false;
    if (byte == kEsc) {
        state_ = State::Escape;
        startMatch();
    } else if (byte >= 0x80) {
        beginCharacter(byte, out);
    } else if (byte == kCarriageReturn) {
        out.push_back(Key::ch(kEnter));
        afterCr_ = source_ == Source::Pipe;
    } else if (byte == kLineFeed) {
        lineFeed(lfEndsEnter, out);
    } else if (const auto key = singleByteKey(byte)) {
        out.push_back(*key);
    }
}

// A terminal sends LF for Enter while it is still in cooked mode (keys typed
// before the program took the keyboard), so LF is Enter there as well.
void KeyDecoder::lineFeed(bool afterCr, std::vector<Key>& out) const {
    if (!afterCr) out.push_back(Key::ch(kEnter));
}

// Alt-x arrives as ESC x, and Alt with a cursor key as ESC in front of the
// key's sequence. From a pipe, ESC x is the Esc key, then x.
void KeyDecoder::escape(uint8_t byte, std::vector<Key>& out) {
    if (byte == kCsiIntroducer) {
        beginSequence(State::Csi);
    } else if (byte == kSs3Introducer) {
        beginSequence(State::Ss3);
    } else if (source_ == Source::Pipe) {
        out.push_back(Key::ch(kEsc));
        afresh(byte, out);
    } else if (byte == kDcsIntroducer) {
        beginSequence(State::Dcs);  // a terminal's report, or Alt-P if nothing follows
    } else if (byte == kEsc) {
        state_ = State::AltEscape;
        alt_ = true;
        startMatch();
    } else if (byte >= 0x80) {
        state_ = State::Ground;
        alt_ = true;  // no character outside ASCII has an Alt form
        beginCharacter(byte, out);
    } else {
        state_ = State::Ground;
        if (const auto key = altKey(byte)) out.push_back(*key);
    }
}

// ESC ESC: Alt with the sequence that follows, else Alt-Esc.
void KeyDecoder::altEscape(uint8_t byte, std::vector<Key>& out) {
    if (byte == kCsiIntroducer || byte == kSs3Introducer) {
        beginSequence(byte == kCsiIntroducer ? State::Csi : State::Ss3);
    } else {
        out.push_back(Key::ext(scan::AltEsc));
        afresh(byte, out);
    }
}

// A key a sequence stands for, with Alt when ESC came in front of it.
void KeyDecoder::sequenceKey(Key key, std::vector<Key>& out) const { out.push_back(alt_ ? withAlt(key) : key); }

void KeyDecoder::startMatch() {
    if (strings_.empty()) return;
    matching_ = true;
    match_.assign(1, static_cast<char>(kEsc));
    matchedLength_ = 0;
}

// The bytes since an Esc against the terminal's own key strings; a string
// that begins a longer one waits to see whether the rest follows. The
// built-in forms have taken the Esc already: when no string can match any
// more, they get the bytes after it, or after the longest string matched.
void KeyDecoder::match(uint8_t byte, std::vector<Key>& out) {
    match_.push_back(static_cast<char>(byte));
    const auto candidates = stringsStartingWith(match_);
    if (candidates.empty()) {
        giveUpMatch(out);
        return;
    }
    if (candidates.front().bytes != match_) return;
    matchedLength_ = match_.size();
    matchedKey_ = candidates.front().key;
    if (candidates.size() == 1) giveUpMatch(out);  // nothing longer can follow
}

void KeyDecoder::giveUpMatch(std::vector<Key>& out) {
    matching_ = false;
    const std::string bytes = std::move(match_);  // feeding them again may start a new match
    size_t from = 1;
    if (matchedLength_ > 0) {
        sequenceKey(matchedKey_, out);
        state_ = State::Ground;
        from = matchedLength_;
    }
    for (size_t i = from; i < bytes.size(); ++i) feed(static_cast<uint8_t>(bytes[i]), out);
}

std::span<const KeyString> KeyDecoder::stringsStartingWith(const std::string& prefix) const {
    const auto first = std::lower_bound(strings_.begin(), strings_.end(), prefix,
                                        [](const KeyString& s, const std::string& p) { return s.bytes < p; });
    auto last = first;
    while (last != strings_.end() && last->bytes.starts_with(prefix)) ++last;
    return {first, last};
}

void KeyDecoder::beginSequence(State family) {
    state_ = family;
    params_.clear();
    paramsOverflow_ = false;
}

void KeyDecoder::collect(uint8_t byte) {
    if (params_.size() < kMaxParameterBytes)
        params_.push_back(static_cast<char>(byte));
    else
        paramsOverflow_ = true;
}

// rxvt's Shift form CSI n $: '$' would otherwise be an intermediate byte.
bool KeyDecoder::endsRxvtShiftForm(uint8_t byte) const {
    return byte == '$' && !params_.empty() && std::ranges::all_of(params_, [](char c) { return c >= '0' && c <= '9'; });
}

void KeyDecoder::csi(uint8_t byte, std::vector<Key>& out) {
    if (byte == kLinuxIntroducer && params_.empty() && !paramsOverflow_) {
        state_ = State::LinuxFKey;
    } else if (isFinalByte(byte) || endsRxvtShiftForm(byte)) {
        state_ = State::Ground;
        dispatchCsi(byte, out);
    } else if (isParameterByte(byte) || isIntermediateByte(byte)) {
        collect(byte);
    } else {
        afresh(byte, out);  // a control or non-ASCII byte breaks the sequence off
    }
}

void KeyDecoder::dispatchCsi(uint8_t final, std::vector<Key>& out) {
    if (csiReport(final) || paramsOverflow_) return;
    if (final == kX10MouseFinal && params_.empty()) {
        state_ = State::MouseReport;  // its raw bytes must not reach the program as typing
        mouseBytesLeft_ = kX10MouseBytes;
        return;
    }
    if (const auto key = csiKey(params_, static_cast<char>(final)))
        sequenceKey(*key, out);
    else if (!isReport(params_, static_cast<char>(final)))
        sequenceKey(Key::ext(scan::Unknown), out);
}

// A mode report or the device attributes: kept as a report. The attributes
// count however long their list (the bytes kept are its start).
bool KeyDecoder::csiReport(uint8_t final) {
    if (!params_.starts_with(kPrivateMarker)) return false;
    if (final == kAttributesFinal) {
        reports_.push_back({TerminalReport::Kind::Attributes});
    } else if (final == kModeReportFinal && !paramsOverflow_) {
        if (const auto report = modeReport(params_)) reports_.push_back(*report);
    }
    return true;  // a private marker makes it no key, whatever it is
}

// A control string's text, up to Esc \. A control or non-ASCII byte breaks it
// off, as in a CSI: what a person types is never lost in it.
void KeyDecoder::dcs(uint8_t byte, std::vector<Key>& out) {
    if (byte == kEsc) {
        state_ = State::DcsEscape;
    } else if (isPrintable(byte)) {
        collect(byte);
    } else {
        afresh(byte, out);
    }
}

void KeyDecoder::dcsEscape(uint8_t byte, std::vector<Key>& out) {
    state_ = State::Ground;
    if (byte == kStringTerminator) {
        if (!paramsOverflow_)
            if (const auto report = cursorStyleReport(params_)) reports_.push_back(*report);
        return;
    }
    // Cut off: the Esc begins what follows.
    feed(kEsc, out);
    feed(byte, out);
}

void KeyDecoder::ss3(uint8_t byte, std::vector<Key>& out) {
    if (isFinalByte(byte)) {
        state_ = State::Ground;
        dispatchSs3(byte, out);
    } else if (isParameterByte(byte)) {
        collect(byte);
    } else {
        afresh(byte, out);
    }
}

void KeyDecoder::dispatchSs3(uint8_t final, std::vector<Key>& out) {
    if (paramsOverflow_) return;
    const auto key = ss3Key(params_, static_cast<char>(final));
    sequenceKey(key ? *key : Key::ext(scan::Unknown), out);
}

void KeyDecoder::linuxFunctionKey(uint8_t byte, std::vector<Key>& out) {
    if (!isPrintable(byte)) {
        afresh(byte, out);
        return;
    }
    state_ = State::Ground;
    const auto* form = findForm(kLinuxFunctionKeyForms, static_cast<char>(byte), &FinalForm::final);
    sequenceKey(Key::ext(form ? form->scan : scan::Unknown), out);
}

void KeyDecoder::mouseReport() {
    if (--mouseBytesLeft_ == 0) state_ = State::Ground;
}

// A byte from 80 up: one character of an 8-bit set, or the lead of UTF-8.
void KeyDecoder::beginCharacter(uint8_t byte, std::vector<Key>& out) {
    if (!eightBit_) {
        beginUtf8(byte, out);
        return;
    }
    const std::optional<uint8_t> character = (*eightBit_)[byte - 0x80];
    out.push_back(character && !alt_ ? Key::ch(*character) : Key::refused());
}

void KeyDecoder::beginUtf8(uint8_t lead, std::vector<Key>& out) {
    const int length = utf8Length(lead);
    if (length == 0) {
        out.push_back(Key::refused());  // stray continuation byte or invalid lead
        return;
    }
    state_ = State::Utf8;
    utf8Length_ = length;
    utf8Left_ = length - 1;
    codePoint_ = lead & (0x7Fu >> length);
}

void KeyDecoder::utf8(uint8_t byte, std::vector<Key>& out) {
    if ((byte & 0xC0) != 0x80) {
        out.push_back(Key::refused());  // the broken character, then the byte that broke it
        afresh(byte, out);
        return;
    }
    codePoint_ = (codePoint_ << 6) | (byte & 0x3Fu);
    if (--utf8Left_ > 0) return;
    state_ = State::Ground;
    out.push_back(alt_ ? Key::refused() : keyFromCodePoint(codePoint_, utf8Length_));
}

}  // namespace kestralin
