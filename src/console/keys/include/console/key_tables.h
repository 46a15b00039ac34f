// The PC keyboard's forms as terminals send them, and terminfo's names for
// keys: which sequence stands for which key, held as tables. The key
// decoder's machine (key_decoder.h) reads a sequence to its end and asks
// here what it stands for; where Alt-F1 is mapped is read here alone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/key.h"

namespace kestralin {

// The parameters of a sequence, as the decoder read them (parseParameters):
// decimal numbers that were separated by ';'.
struct SequenceParameters {
    std::array<int, 4> values{};
    size_t count = 0;
};

// The key a CSI sequence stands for, by its parameters and final byte, or
// nothing where no table knows it: with a letter final, the xterm and VT220
// cursor keys, xterm's F1-F4 and rxvt's Shift-arrows; with a number and '~'
// (or rxvt's modifier finals), the editing and function keys. Modifiers as
// xterm and rxvt send them.
std::optional<Key> csiLetterKey(const SequenceParameters& parameters, char final);
std::optional<Key> csiNumberKey(const SequenceParameters& parameters, char final);
// The same for an SS3 sequence: cursor and F1-F4 keys, rxvt's Ctrl-arrows
// and the application keypad, whose keys are the characters on its caps.
std::optional<Key> ss3Key(const SequenceParameters& parameters, char final);
// The Linux console's F1-F5 (CSI [ and a letter); nothing for another letter.
std::optional<Key> linuxConsoleFunctionKey(char letter);

// Esc, then this byte: Alt with its key (the PC's scan code of the key
// pressed, whatever Shift says). Nothing for NUL (Ctrl-Alt-Space); a refusal
// for keys the PC has no Alt form of (Ctrl-Alt-A and the like).
std::optional<Key> altKey(uint8_t byte);
// Alt with a key that already has its modified form: Ctrl and Alt stay, Shift
// gives way to Alt. Keypad characters and Shift-Tab stay as they are.
Key withAlt(Key key);

// A terminfo capability that names a key, with the program's key for it: the
// editing, cursor and function keys, and their modified forms (kDC5, kLFT3, ...).
struct KeyCapability {
    std::string name;
    Key key;
};
// Unmodified keys come first, so where an entry gives one string to two names
// the plain key wins.
const std::vector<KeyCapability>& keyCapabilities();

}  // namespace kestralin
