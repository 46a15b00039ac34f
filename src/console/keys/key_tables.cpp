#include "console/key_tables.h"

#include <algorithm>
#include <array>
#include <string>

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

// A letter-final key carries its modifier as "1;m" (or bare "m" in the older SS3 form).
std::optional<Modifier> letterModifier(const SequenceParameters& parameters, bool bareAllowed) {
    if (parameters.count == 0) return Modifier::None;
    if (parameters.count == 1 && bareAllowed) return modifierFromParameter(parameters.values[0]);
    if (parameters.count == 2 && parameters.values[0] <= 1) return modifierFromParameter(parameters.values[1]);
    return std::nullopt;
}

}  // namespace

std::optional<Key> csiLetterKey(const SequenceParameters& parameters, char final) {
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

std::optional<Key> csiNumberKey(const SequenceParameters& parameters, char final) {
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

std::optional<Key> ss3Key(const SequenceParameters& parameters, char final) {
    const auto* form = findForm(kSs3Forms, final, &Ss3Form::final);
    if (form == nullptr) return std::nullopt;
    const auto modifier = letterModifier(parameters, true);
    if (!modifier) return std::nullopt;
    if (form->key.kind != Key::Kind::Extended) return form->key;  // keypad characters ignore modifiers
    return Key::ext(withModifier(form->key.code, *modifier));
}

Key withAlt(Key key) {
    if (key.kind != Key::Kind::Extended) return key;
    for (const ModifiedForms& forms : kModifiedForms)
        if (key.code == forms.plain || key.code == forms.shift) return Key::ext(forms.alt);
    return key;
}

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

std::optional<Key> linuxConsoleFunctionKey(char letter) {
    const auto* form = findForm(kLinuxFunctionKeyForms, letter, &FinalForm::final);
    if (form == nullptr) return std::nullopt;
    return Key::ext(form->scan);
}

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

}  // namespace kestralin
