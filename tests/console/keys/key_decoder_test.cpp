/*
 * Feeds byte strings to a KeyDecoder and compares the keys, and the terminal's reports, that come
 * out with tables of expected results. The tables are built once inside functions and shared by
 * several tests: one run feeds each row whole, another cuts it at every pair of places, and
 * another joins the rows and feeds them in small chunks, so the result must not depend on how the
 * bytes arrive. Keys are appended to a vector the caller passes to feed or timeout, while reports
 * wait inside the decoder until takeReports. Bytes that are still ambiguous stay pending until
 * another byte or a timeout settles them, and separate tests cover that wait. A row added to a
 * shared table is therefore held to the rules of each test that uses the table.
 */
#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <utility>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "hex_bytes.h"

namespace kestralin {
namespace {

using Source = KeyDecoder::Source;
using namespace std::string_literals;

// The code is a code page 437 byte, not a Unicode value: e acute, U+00E9, is expected as C(0x82).
constexpr Key C(uint8_t code) { return Key::ch(code); }
// The code is the PC's extended code for a key with its modifier, so one key has several: Left is
// 4B, Ctrl-Left 73 and Alt-Left 9B.
constexpr Key X(uint8_t scan) { return Key::ext(scan); }
// Expected for the byte 1C, with or without an Esc in front of it.
constexpr Key kBreak = Key::brk();
// Stands for something typed that has no PC key or no place in the code page, such as Ctrl-Alt-A
// or the euro sign. It differs from X(0xFF), expected for a complete but unknown key sequence, and
// from an empty list, expected when the bytes are dropped without a trace.
constexpr Key kRefused = Key::refused();
// From a terminal this key is expected only once the wait after a lone Esc has run out, because a
// byte that follows in time makes it Alt or a sequence. From a pipe, Esc and then x gives this key
// and x.
constexpr Key kEscKey = Key::ch(0x1B);
constexpr Key kEnterKey = Key::ch(0x0D);

// One row: the bytes fed, and the exact keys in order. An empty list of keys is a real
// expectation, that the bytes are consumed and give nothing. Rows used with expectTable must be
// complete, with nothing left pending at the end.
struct Case {
    std::string what;
    // A std::string holds NUL bytes, but a plain literal converted to one stops at the first NUL.
    // Rows with a NUL therefore use the s suffix, as in "a\0b"s, which keeps three bytes; without
    // it only the a would be fed.
    std::string bytes;
    std::vector<Key> keys;
};

using testing_support::hexBytes;

// The bytes are shown in hex because most rows hold control bytes that would be unreadable, or
// would act on the screen, in a failure message.
std::string described(const Case& c) { return c.what + " [" + hexBytes(c.bytes) + "]"; }

// Appends to out without clearing it and leaves the decoder as it stands after the last byte. A
// sequence may therefore be spread over several calls on one decoder.
void feedInto(KeyDecoder& decoder, std::string_view bytes, std::vector<Key>& out) {
    // Plain char may be signed, so the byte C3 can be held as -61; the cast gives back 195, the
    // byte that was sent.
    for (const char c : bytes) decoder.feed(static_cast<uint8_t>(c), out);
}

using Strings = std::vector<KeyString>;

// Uses a fresh decoder for each call and neither checks pending nor calls timeout. Input that ends
// inside a sequence simply gives fewer keys here, so callers pass complete sequences.
std::vector<Key> decode(Source source, std::string_view bytes, const Strings& strings = {}) {
    KeyDecoder decoder(source, strings);
    std::vector<Key> keys;
    feedInto(decoder, bytes, keys);
    return keys;
}

// Ctrl-Left with its first parameter padded by zeros: a valid key but for its length.
std::string longParameters() { return "\x1b[" + std::string(60, '0') + "1;5D"; }

// Keys from a terminal in raw mode.
const std::vector<Case>& terminalCases() {
    // The modifier parameter is 1 plus a sum of Shift 1, Alt 2, Ctrl 4 and Meta 8. So 5 is Ctrl,
    // and 7 is 1+2+4, Alt with Ctrl, where Ctrl wins and Esc [ 1;7D gives 73. The largest sum is
    // 16, hence 17 is expected to be a bad modifier. Some literals are written in two pieces
    // because a hex escape takes in every hex digit after it: "\x1b" "a" is Esc and a, while
    // "\x1ba" would be one escape, too large for a char.
    static const std::vector<Case> cases = {
        // Ordinary keys and control bytes.
        {"printable ASCII", "aZ 0~", {C('a'), C('Z'), C(' '), C('0'), C('~')}},
        {"CR is Enter", "\r", {C(0x0D)}},
        {"LF is Enter too: typed before raw mode, Enter arrives as LF", "\n", {C(0x0D)}},
        {"CR LF from a terminal is two Enters", "\r\n", {C(0x0D), C(0x0D)}},
        {"Tab", "\t", {C(0x09)}},
        {"Backspace sent as DEL", "\x7f", {C(0x08)}},
        {"Backspace sent as Ctrl-H", "\x08", {C(0x08)}},
        {"Ctrl-C is an ordinary key", "\x03", {C(0x03)}},
        {"other control bytes as themselves", "\x01\x1a\x1d\x1f", {C(0x01), C(0x1A), C(0x1D), C(0x1F)}},
        {"Ctrl-backslash is Ctrl-Break", "\x1c", {kBreak}},
        {"NUL (Ctrl-Space) is no key", "a\0b"s, {C('a'), C('b')}},

        // ESC in front of a key in the same burst: Alt with that key, as the PC gives it.
        {"Alt-x", "\x1bx", {X(0x2D)}},
        {"Alt with letters, either case", "\x1b" "a\x1b" "A\x1bq\x1bp\x1bl\x1bz\x1bM", {X(0x1E), X(0x1E), X(0x10), X(0x19), X(0x26), X(0x2C), X(0x32)}},
        {"Alt with the digit row", "\x1b" "1\x1b" "9\x1b" "0\x1b-\x1b=", {X(0x78), X(0x80), X(0x81), X(0x82), X(0x83)}},
        {"Alt with a shifted digit row key is Alt with the key", "\x1b!\x1b(\x1b)\x1b_\x1b+", {X(0x78), X(0x80), X(0x81), X(0x82), X(0x83)}},
        {"Alt with punctuation", "\x1b]\x1b;\x1b'\x1b`\x1b\\\x1b,\x1b.\x1b/",
         {X(0x1B), X(0x27), X(0x28), X(0x29), X(0x2B), X(0x33), X(0x34), X(0x35)}},
        {"Alt with shifted punctuation", "\x1b{\x1b}\x1b:\x1b\"\x1b~\x1b|\x1b<\x1b>\x1b?",
         {X(0x1A), X(0x1B), X(0x27), X(0x28), X(0x29), X(0x2B), X(0x33), X(0x34), X(0x35)}},
        {"Alt-Enter, as CR or LF", "\x1b\r\x1b\n", {X(0x1C), X(0x1C)}},
        {"Alt-Backspace, as DEL or Ctrl-H", "\x1b\x7f\x1b\x08", {X(0x0E), X(0x0E)}},
        {"Alt-Tab", "\x1b\t", {X(0xA5)}},
        {"Alt-Esc", "\x1b\x1bx", {X(0x01), C('x')}},
        {"Alt-Esc then a sequence", "\x1b\x1b\x1b[A", {X(0x01), X(0x48)}},
        {"Alt-Space is a space, as on the PC", "\x1b ", {C(' ')}},
        {"Alt with Ctrl-C stays Ctrl-C", "\x1b\x03", {C(0x03)}},
        {"Alt with Ctrl-backslash stays Ctrl-Break", "\x1b\x1c", {kBreak}},
        {"Ctrl-Alt with a letter is no PC key", "\x1b\x01\x1b\x1a", {kRefused, kRefused}},
        {"Ctrl-Alt-Space is no key at all", "\x1b\0"s, {}},
        {"Alt with a UTF-8 character is no PC key", "\x1b\xc3\xa9\x1b\xe2\x95\x94", {kRefused, kRefused}},
        {"Alt with a broken UTF-8 character, then the byte alone", "\x1b\xc3x", {kRefused, C('x')}},
        {"Alt with cursor and editing keys, ESC in front of their forms",
         "\x1b\x1b[A\x1b\x1bOB\x1b\x1b[D\x1b\x1bOC\x1b\x1b[H\x1b\x1b[4~\x1b\x1b[5~\x1b\x1b[6~\x1b\x1b[2~\x1b\x1b[3~",
         {X(0x98), X(0xA0), X(0x9B), X(0x9D), X(0x97), X(0x9F), X(0x99), X(0xA1), X(0xA2), X(0xA3)}},
        {"Alt with function keys", "\x1b\x1bOP\x1b\x1b[21~\x1b\x1b[24~\x1b\x1b[[B", {X(0x68), X(0x71), X(0x8C), X(0x69)}},
        {"Alt in front of a modified key: Ctrl wins, Shift gives way", "\x1b\x1b[1;5D\x1b\x1b[1;2P\x1b\x1b[1;3A\x1b\x1b[3^",
         {X(0x73), X(0x68), X(0x98), X(0x93)}},
        {"Alt with keypad characters and Shift-Tab keeps them", "\x1b\x1bOq\x1b\x1b[Z", {C('1'), X(0x0F)}},

        // xterm and VT220 cursor keys.
        {"CSI arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {X(0x48), X(0x50), X(0x4D), X(0x4B)}},
        {"SS3 arrows", "\x1bOA\x1bOB\x1bOC\x1bOD", {X(0x48), X(0x50), X(0x4D), X(0x4B)}},
        {"CSI Home End", "\x1b[H\x1b[F", {X(0x47), X(0x4F)}},
        {"SS3 Home End", "\x1bOH\x1bOF", {X(0x47), X(0x4F)}},
        {"VT220 Home End 1~ 4~", "\x1b[1~\x1b[4~", {X(0x47), X(0x4F)}},
        {"rxvt Home End 7~ 8~", "\x1b[7~\x1b[8~", {X(0x47), X(0x4F)}},
        {"Ins Del PgUp PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {X(0x52), X(0x53), X(0x49), X(0x51)}},

        // Function keys.
        {"SS3 F1-F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {X(0x3B), X(0x3C), X(0x3D), X(0x3E)}},
        {"VT220 F1-F4 11~-14~", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {X(0x3B), X(0x3C), X(0x3D), X(0x3E)}},
        {"Linux console F1-F5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
         {X(0x3B), X(0x3C), X(0x3D), X(0x3E), X(0x3F)}},
        {"F5-F10", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
         {X(0x3F), X(0x40), X(0x41), X(0x42), X(0x43), X(0x44)}},
        {"F11 F12", "\x1b[23~\x1b[24~", {X(0x85), X(0x86)}},
        {"Shift-Tab", "\x1b[Z", {X(0x0F)}},

        // xterm modifier parameter: Ctrl.
        {"Ctrl-Left Ctrl-Right", "\x1b[1;5D\x1b[1;5C", {X(0x73), X(0x74)}},
        {"Ctrl-Up Ctrl-Down", "\x1b[1;5A\x1b[1;5B", {X(0x8D), X(0x91)}},
        {"Ctrl-Home Ctrl-End", "\x1b[1;5H\x1b[1;5F", {X(0x77), X(0x75)}},
        {"Ctrl-PgUp Ctrl-PgDn", "\x1b[5;5~\x1b[6;5~", {X(0x84), X(0x76)}},
        {"Ctrl-Ins Ctrl-Del", "\x1b[2;5~\x1b[3;5~", {X(0x92), X(0x93)}},
        {"Ctrl-Home Ctrl-End as 1~ 4~", "\x1b[1;5~\x1b[4;5~", {X(0x77), X(0x75)}},
        {"Ctrl-F1 Ctrl-F4 Ctrl-F5 Ctrl-F10", "\x1b[1;5P\x1b[1;5S\x1b[15;5~\x1b[21;5~",
         {X(0x5E), X(0x61), X(0x62), X(0x67)}},
        {"Ctrl-F11 Ctrl-F12", "\x1b[23;5~\x1b[24;5~", {X(0x89), X(0x8A)}},
        // Alt.
        {"Alt arrows", "\x1b[1;3A\x1b[1;3B\x1b[1;3C\x1b[1;3D", {X(0x98), X(0xA0), X(0x9D), X(0x9B)}},
        {"Alt-Home Alt-End", "\x1b[1;3H\x1b[1;3F", {X(0x97), X(0x9F)}},
        {"Alt-PgUp Alt-PgDn", "\x1b[5;3~\x1b[6;3~", {X(0x99), X(0xA1)}},
        {"Alt-Ins Alt-Del", "\x1b[2;3~\x1b[3;3~", {X(0xA2), X(0xA3)}},
        {"Alt-F1 Alt-F2 Alt-F6 Alt-F10", "\x1b[1;3P\x1b[1;3Q\x1b[17;3~\x1b[21;3~",
         {X(0x68), X(0x69), X(0x6D), X(0x71)}},
        {"Alt-F11 Alt-F12", "\x1b[23;3~\x1b[24;3~", {X(0x8B), X(0x8C)}},
        // Shift.
        {"Shift arrows are plain arrows", "\x1b[1;2A\x1b[1;2D", {X(0x48), X(0x4B)}},
        {"Shift Home End PgUp Del are plain", "\x1b[1;2H\x1b[1;2F\x1b[5;2~\x1b[3;2~",
         {X(0x47), X(0x4F), X(0x49), X(0x53)}},
        {"Shift-F1 Shift-F3 Shift-F5 Shift-F10", "\x1b[1;2P\x1b[1;2R\x1b[15;2~\x1b[21;2~",
         {X(0x54), X(0x56), X(0x58), X(0x5D)}},
        {"Shift-F11 Shift-F12", "\x1b[23;2~\x1b[24;2~", {X(0x87), X(0x88)}},
        // Several held: Ctrl over Alt over Shift.
        {"Ctrl-Alt-Left is Ctrl-Left", "\x1b[1;7D", {X(0x73)}},
        {"Ctrl-Shift-Del is Ctrl-Del", "\x1b[3;6~", {X(0x93)}},
        {"Ctrl-Alt-Shift-F1 is Ctrl-F1", "\x1b[1;8P", {X(0x5E)}},
        {"Alt-Shift-F12 is Alt-F12", "\x1b[24;4~", {X(0x8C)}},
        {"Alt-Shift-Up is Alt-Up", "\x1b[1;4A", {X(0x98)}},
        {"Meta counts as Alt", "\x1b[1;9D", {X(0x9B)}},
        {"Modifier on Shift-Tab keeps Shift-Tab", "\x1b[1;5Z", {X(0x0F)}},
        {"older SS3 modifier forms", "\x1bO2P\x1bO5A\x1bO1;3S", {X(0x54), X(0x8D), X(0x6B)}},

        // rxvt forms.
        {"rxvt SS3 Ctrl arrows", "\x1bOa\x1bOb\x1bOc\x1bOd", {X(0x8D), X(0x91), X(0x74), X(0x73)}},
        {"rxvt Ctrl-Home Ctrl-End", "\x1b[7^\x1b[8^", {X(0x77), X(0x75)}},
        {"rxvt Ctrl-Ins Ctrl-Del Ctrl-PgUp Ctrl-PgDn", "\x1b[2^\x1b[3^\x1b[5^\x1b[6^",
         {X(0x92), X(0x93), X(0x84), X(0x76)}},
        {"rxvt Ctrl-F1 Ctrl-F10 Ctrl-F12", "\x1b[11^\x1b[21^\x1b[24^", {X(0x5E), X(0x67), X(0x8A)}},
        {"rxvt Shift editing keys are plain", "\x1b[7$\x1b[8$\x1b[3$\x1b[6$", {X(0x47), X(0x4F), X(0x53), X(0x51)}},
        {"rxvt Shift-F1 Shift-F12", "\x1b[11$\x1b[24$", {X(0x54), X(0x88)}},
        {"rxvt Ctrl-Shift is Ctrl", "\x1b[3@\x1b[11@", {X(0x93), X(0x5E)}},
        {"rxvt Shift arrows are plain arrows", "\x1b[a\x1b[b\x1b[c\x1b[d", {X(0x48), X(0x50), X(0x4D), X(0x4B)}},

        // Application keypad.
        {"keypad Enter", "\x1bOM", {C(0x0D)}},
        {"keypad operators", "\x1bOj\x1bOk\x1bOl\x1bOm\x1bOn\x1bOo\x1bOX",
         {C('*'), C('+'), C(','), C('-'), C('.'), C('/'), C('=')}},
        {"keypad digits", "\x1bOp\x1bOq\x1bOr\x1bOs\x1bOt\x1bOu\x1bOv\x1bOw\x1bOx\x1bOy",
         {C('0'), C('1'), C('2'), C('3'), C('4'), C('5'), C('6'), C('7'), C('8'), C('9')}},

        // rxvt's own numbers for Shift-F3 to Shift-F10, and with more held.
        {"rxvt Shift-F3 to Shift-F10", "\x1b[25~\x1b[26~\x1b[28~\x1b[29~\x1b[31~\x1b[32~\x1b[33~\x1b[34~",
         {X(0x56), X(0x57), X(0x58), X(0x59), X(0x5A), X(0x5B), X(0x5C), X(0x5D)}},
        {"rxvt Ctrl-Shift-F3 and Ctrl-Shift-F10 are Ctrl", "\x1b[25^\x1b[34^\x1b[25@", {X(0x60), X(0x67), X(0x60)}},
        {"rxvt Shift-F5 with Shift again stays Shift-F5", "\x1b[28$", {X(0x58)}},
        {"Alt with rxvt Shift-F3 is Alt-F3", "\x1b\x1b[25~", {X(0x6A)}},
        {"a modifier on rxvt Shift-F9: Ctrl wins, Alt over Shift", "\x1b[33;5~\x1b[33;3~", {X(0x66), X(0x70)}},
        {"numbers between them are no keys", "\x1b[27~\x1b[30~\x1b[35~", {X(0xFF), X(0xFF), X(0xFF)}},

        // A complete sequence no table knows: a key without a use.
        {"unknown CSI finals", "\x1b[5x\x1b[E\x1b[1;5Ka", {X(0xFF), X(0xFF), X(0xFF), C('a')}},
        {"unknown CSI numbers", "\x1b[16~\x1b[22~\x1b[99~\x1b[0~a", {X(0xFF), X(0xFF), X(0xFF), X(0xFF), C('a')}},
        {"unknown SS3 finals", "\x1bOE\x1bOz\x1bO~a", {X(0xFF), X(0xFF), X(0xFF), C('a')}},
        {"unknown Linux console final", "\x1b[[Fa", {X(0xFF), C('a')}},
        {"CSI with final '[' is not the Linux console form", "\x1b[1[a", {X(0xFF), C('a')}},
        {"extra parameters", "\x1b[1;2;3A\x1b[27;5;13~\x1b[2;5A\x1b[1;5a", {X(0xFF), X(0xFF), X(0xFF), X(0xFF)}},
        {"bad modifier", "\x1b[1;99D\x1b[3;17~", {X(0xFF), X(0xFF)}},
        {"sub-parameters", "\x1b[1:5A", {X(0xFF)}},
        {"a key of a newer keyboard protocol", "\x1b[97;5u", {X(0xFF)}},
        {"Alt with a sequence no table knows", "\x1b\x1b[5x\x1b\x1bOz", {X(0xFF), X(0xFF)}},

        // Sent by a terminal of itself, not for a key: dropped without a trace.
        {"focus in and out", "\x1b[I\x1b[Oa", {C('a')}},
        {"bracketed paste keeps only the text", "\x1b[200~hi\x1b[201~", {C('h'), C('i')}},
        {"SGR mouse press and release", "\x1b[<0;10;20M\x1b[<0;10;20ma", {C('a')}},
        {"X10 mouse report with raw bytes", "\x1b[M !!\x1b[M\x20\xff\xc3" "a", {C('a')}},
        {"decimal mouse report", "\x1b[32;10;20M\x1b[35;1;1ma", {C('a')}},
        {"private marker replies", "\x1b[?1;2c\x1b[>0;276;0c\x1b[=1c\x1b[?25ha", {C('a')}},
        {"cursor position report", "\x1b[12;40Ra", {C('a')}},
        {"intermediate byte", "\x1b[ q\x1b[1;2$ya", {C('a')}},
        {"Alt with a report", "\x1b\x1b[200~a", {C('a')}},
        {"overlong parameters", longParameters() + "a", {C('a')}},
        {"ESC breaks off a sequence", "\x1b[1;5\x1b[B", {X(0x50)}},
        {"a control byte breaks off a sequence and counts", "\x1b[1\r\x1bO\t", {C(0x0D), C(0x09)}},

        // UTF-8 to code page 437.
        {"e acute", "\xc3\xa9", {C(0x82)}},
        {"double box corner", "\xe2\x95\x94", {C(0xC9)}},
        {"no-break space and sharp s", "\xc2\xa0\xc3\x9f", {C(0xFF), C(0xE1)}},
        {"euro sign is not in the page", "\xe2\x82\xac", {kRefused}},
        {"four-byte character is not in the page", "\xf0\x9f\x98\x80", {kRefused}},
        {"a C1 control that begins no answer is not typeable", "\xc2\x85", {kRefused}},
        {"stray continuation bytes", "\xa9\x80x", {kRefused, kRefused, C('x')}},
        {"bad continuation then the byte", "\xc3x\xe2\x95y", {kRefused, C('x'), kRefused, C('y')}},
        {"lead byte breaks a character", "\xc3\xc3\xa9", {kRefused, C(0x82)}},
        {"ESC breaks a character", "\xe2\x1b[A", {kRefused, X(0x48)}},
        {"overlong forms", "\xc0\xaf\xc1\xbf\xe0\x80\xaf\xf0\x80\x80\xaf", {kRefused, kRefused, kRefused, kRefused}},
        {"surrogate", "\xed\xa0\x80", {kRefused}},
        {"beyond the last code point", "\xf4\x90\x80\x80", {kRefused}},
        {"invalid lead bytes", "\xf8\xffx", {kRefused, kRefused, C('x')}},
    };
    // The reference stays valid for the whole run, and the same rows serve the table, cut and
    // concatenation tests, with and without builtInStrings. A changed expectation has to hold in
    // each of them.
    return cases;
}

// Keys read from a pipe or file.
const std::vector<Case>& pipeCases() {
    // The decoder has to remember that the last byte was a CR, and only an LF directly after it is
    // swallowed. For CR CR LF each CR gives an Enter and the LF joins the second, so two Enters
    // are expected. Any key in between ends the pairing, so CR, x, LF gives Enter, x, Enter.
    // Escape sequences still decode here; only Esc as an Alt prefix does not, so Esc Esc [ A is
    // Esc and Up (48) instead of Alt-Up (98).
    static const std::vector<Case> cases = {
        {"CR", "\r", {kEnterKey}},
        {"LF", "\n", {kEnterKey}},
        {"CR LF is one Enter", "\r\n", {kEnterKey}},
        {"CR CR", "\r\r", {kEnterKey, kEnterKey}},
        {"LF LF", "\n\n", {kEnterKey, kEnterKey}},
        {"LF CR", "\n\r", {kEnterKey, kEnterKey}},
        {"CR CR LF", "\r\r\n", {kEnterKey, kEnterKey}},
        {"CR LF CR LF", "\r\n\r\n", {kEnterKey, kEnterKey}},
        {"lines of text", "ab\r\nc\nd\r", {C('a'), C('b'), kEnterKey, C('c'), kEnterKey, C('d'), kEnterKey}},
        {"LF not right after CR", "\rx\n", {kEnterKey, C('x'), kEnterKey}},
        {"sequence between CR and LF", "\r\x1b[A\n", {kEnterKey, X(0x48), kEnterKey}},
        {"keys decode as from a terminal", "\x1b[1;5D\x7f\xc3\xa9\x1c", {X(0x73), C(0x08), C(0x82), kBreak}},
        {"a script has no Alt: Esc, then the key", "\x1bx\x1b\x1b[A\x1b\r", {kEscKey, C('x'), kEscKey, X(0x48), kEscKey, kEnterKey}},
        {"a script's Esc P is Esc, then P", "\x1bP1$r", {kEscKey, C('P'), C('1'), C('$'), C('r')}},
    };
    return cases;
}

// A terminal's own key strings: forms the built-in ones lack or know as other
// keys, strings that extend or begin others, and strings not to be taken.
const Strings& unusualStrings() {
    // The codes differ from what the built-in forms give for the same bytes, so a result shows
    // which table answered: Esc [ P is 53 from here but 3B from the built-in forms. Order matters
    // where a string appears twice. Esc [ 4 h is listed first with 52 and later with 53, and 52 is
    // expected.
    static const Strings strings = {
        {"\x1b[P", X(0x53)},         // built in: F1
        {"\x1b[4h", X(0x52)},        // built in: no key
        {"\x1b!h", X(0x47)},         {"\x1b!e", X(0x4F)},
        {"\x1b[Dq", X(0x49)},        // the built-in Left, and more
        {"\x1b[2", X(0x3F)},         {"\x1b[2z", X(0x40)},
        {"\x1b[M", X(0x3B)},         // built in: a mouse report
        {"\x1b[4h", X(0x53)},        // a second key for one string
        {"\x08", X(0x4B)},           // a lone control byte
        {"\x1b", X(0x3C)},           // a lone Esc
        {"\x1b\x1b[A", X(0x3D)},     // Esc Esc is Alt
        {"\x1b" + std::string(40, '1'), X(0x3E)},  // longer than any key
    };
    return strings;
}

// The expected result for Esc and forty 1s when that long string is not taken: Esc with the first
// 1 is Alt-1 (78), and the other 39 are typed characters, 40 keys from 41 bytes.
std::vector<Key> altOneThenOnes() {
    std::vector<Key> keys{X(0x78)};
    keys.insert(keys.end(), 39, C('1'));
    return keys;
}

const std::vector<Case>& unusualStringCases() {
    // The longest string wins, which means a finished shorter one must be held back while a longer
    // one is still possible. After Esc [ 2 the key 3F is known but not given, since z may follow.
    // A z makes it 40, while an x releases 3F and is then typed itself. Alt is applied to the key
    // a string names: Esc [ 2z names F6 (40), so with another Esc in front it gives Alt-F6 (6D).
    static const std::vector<Case> cases = {
        {"a string the built-in forms know as another key", "\x1b[P", {X(0x53)}},
        {"a string the built-in forms drop; the first key named for it", "\x1b[4h", {X(0x52)}},
        {"strings outside the built-in grammar", "\x1b!h\x1b!e", {X(0x47), X(0x4F)}},
        {"a string broken off after Esc and its first byte: Alt with the byte", "\x1b!x", {X(0x78), C('x')}},
        {"a string that extends a built-in form", "\x1b[Dq", {X(0x49)}},
        {"the built-in form when the rest of the longer string does not follow", "\x1b[Dx", {X(0x4B), C('x')}},
        {"of two strings, one beginning the other: the longer", "\x1b[2z", {X(0x40)}},
        {"of two strings, one beginning the other: the shorter, then the byte", "\x1b[2x", {X(0x3F), C('x')}},
        {"the shorter string, then the next key", "\x1b[2\x1b[P", {X(0x3F), X(0x53)}},
        {"the terminal's form, not a mouse report", "\x1b[M !", {X(0x3B), C(' '), C('!')}},
        {"built-in forms stay", "\x1b[3~\x1bOP\x1b[1;5D\x1b[B\x1b[[A", {X(0x53), X(0x3B), X(0x73), X(0x50), X(0x3B)}},
        {"Alt in front of the terminal's strings", "\x1b\x1b[P\x1b\x1b!h\x1b\x1b[2z", {X(0xA3), X(0x97), X(0x6D)}},
        {"a lone control byte stays its own key", "\x08", {C(0x08)}},
        {"Esc Esc stays Alt", "\x1b\x1b[A", {X(0x98)}},
        {"a string longer than any key is not taken", "\x1b" + std::string(40, '1'), altOneThenOnes()},
    };
    return cases;
}

// The forms of a common terminal's entry, all of which the built-in forms
// know as the same keys.
const Strings& builtInStrings() {
    // Each code must equal the one terminalCases expects for the same bytes, because those rows
    // are run again with these strings and must not change. The strings also add partial matches:
    // Esc [ 1;5 begins two of them, yet an Esc at that point must still break the sequence off.
    static const Strings strings = {
        {"\x1bOA", X(0x48)},    {"\x1bOB", X(0x50)},    {"\x1bOC", X(0x4D)},    {"\x1bOD", X(0x4B)},
        {"\x1b[A", X(0x48)},    {"\x1b[H", X(0x47)},    {"\x1b[F", X(0x4F)},    {"\x1b[1~", X(0x47)},
        {"\x1b[2~", X(0x52)},   {"\x1b[3~", X(0x53)},   {"\x1b[5~", X(0x49)},   {"\x1b[6~", X(0x51)},
        {"\x1bOP", X(0x3B)},    {"\x1b[15~", X(0x3F)},  {"\x1b[24~", X(0x86)},  {"\x1b[1;5D", X(0x73)},
        {"\x1b[1;5C", X(0x74)}, {"\x1b[3;5~", X(0x93)}, {"\x1b[[A", X(0x3B)},   {"\x1b[Z", X(0x0F)},
    };
    return strings;
}

// Needs rows whose bytes settle the result alone, since timeout is never called. The strings
// belong to the cases: a table run with the wrong set expects other keys.
void expectTable(Source source, const std::vector<Case>& cases, const Strings& strings = {}) {
    for (const Case& c : cases) {
        SCOPED_TRACE(described(c));
        // A new decoder for each row keeps a remembered CR or an unfinished sequence from reaching
        // the next one.
        KeyDecoder decoder(source, strings);
        std::vector<Key> keys;
        feedInto(decoder, c.bytes, keys);
        EXPECT_EQ(keys, c.keys);
        // Catches bytes held back where the keys alone would match. The row for Esc and NUL
        // expects no key, so only this check tells a consumed pair from an Esc still waiting. For
        // a pipe's final CR it also requires that remembering the CR does not count as pending.
        EXPECT_FALSE(decoder.pending());
    }
}

TEST(KeyDecoderTable, TerminalForms) { expectTable(Source::Terminal, terminalCases()); }

TEST(KeyDecoderTable, PipeForms) { expectTable(Source::Pipe, pipeCases()); }

// Here unusualStrings override built-in meanings, so terminalCases would not hold with them: Esc [
// M is a key in this set but begins a mouse report there.
TEST(KeyDecoderTable, TheTerminalsOwnStringsFirst) { expectTable(Source::Terminal, unusualStringCases(), unusualStrings()); }

TEST(KeyDecoderTable, StringsThatRepeatTheBuiltInFormsChangeNoKey) {
    // Runs the full terminal table, so it also covers sequences that share only their first bytes
    // with a string, such as Esc [ 1;3D beside Esc [ 1;5D.
    expectTable(Source::Terminal, terminalCases(), builtInStrings());
}

// Each part goes into its own output vector, so a decoder that looks at or
// clears keys it already handed out is caught too.
std::vector<Key> decodeInParts(Source source, std::string_view bytes, const std::vector<size_t>& cuts,
                               const Strings& strings = {}) {
    // One decoder serves all the parts, so a sequence may begin in one and end in another. The
    // cuts must be in ascending order and no larger than the size of bytes. With a smaller cut
    // after a larger one, cut - from would wrap around, the rest would be fed at once, and some
    // bytes would then be fed again.
    KeyDecoder decoder(source, strings);
    std::vector<Key> keys;
    size_t from = 0;
    for (size_t cut : cuts) {
        std::vector<Key> part;
        // Two equal cuts give an empty part, which feeds nothing and must change nothing.
        feedInto(decoder, bytes.substr(from, cut - from), part);
        keys.insert(keys.end(), part.begin(), part.end());
        from = cut;
    }
    std::vector<Key> last;
    // Feeds what follows the last cut; without cuts that is the whole input.
    feedInto(decoder, bytes.substr(from), last);
    keys.insert(keys.end(), last.begin(), last.end());
    return keys;
}

// Tries each pair i <= j, which covers feeds in one, two and three parts, because a cut at 0 or n,
// or two equal cuts, leaves a part empty. A row of 3 bytes has 10 pairs. The number grows with the
// square of the length: the 67 bytes of the overlong row already take 2346 decoders, so very long
// rows are costly here.
void expectSplitsAgree(Source source, const std::vector<Case>& cases, const Strings& strings = {}) {
    for (const Case& c : cases) {
        const size_t n = c.bytes.size();
        for (size_t i = 0; i <= n; ++i) {
            for (size_t j = i; j <= n; ++j) {
                // The trace is set inside the loops so that a failure names its cuts as well as
                // its row.
                SCOPED_TRACE(described(c) + " cut at " + std::to_string(i) + "," + std::to_string(j));
                EXPECT_EQ(decodeInParts(source, c.bytes, {i, j}, strings), c.keys);
            }
        }
    }
}

TEST(KeyDecoderSplit, EveryTerminalEntryAtEveryCut) { expectSplitsAgree(Source::Terminal, terminalCases()); }

TEST(KeyDecoderSplit, EveryPipeEntryAtEveryCut) { expectSplitsAgree(Source::Pipe, pipeCases()); }

TEST(KeyDecoderSplit, EveryTerminalStringEntryAtEveryCut) {
    // A cut between Esc [ 2 and z is the telling one: the end of a part must not make the decoder
    // give the shorter string's key, since only a timeout says that nothing follows.
    expectSplitsAgree(Source::Terminal, unusualStringCases(), unusualStrings());
    expectSplitsAgree(Source::Terminal, terminalCases(), builtInStrings());
}

// Entries back to back, cut into chunks of every size from 1 to 9 bytes; a
// separator keeps a Pipe entry's final CR from joining the next entry's LF.
void expectConcatenationAgrees(Source source, const std::vector<Case>& cases, bool forwards,
                               const Strings& strings = {}) {
    // One decoder reads the joined rows, so state left behind by a row shows up in the next. The
    // full stop also works as a probe: a row that left a sequence or control string open would
    // swallow it, and its key would be missing from the result.
    std::string bytes;
    std::vector<Key> keys;
    for (size_t k = 0; k < cases.size(); ++k) {
        // Backwards, the index counts down from the last row: with 3 rows, k = 0 takes row 2 and k
        // = 2 takes row 0.
        const Case& c = cases[forwards ? k : cases.size() - 1 - k];
        bytes += c.bytes + ".";
        keys.insert(keys.end(), c.keys.begin(), c.keys.end());
        keys.push_back(C('.'));
    }
    // Fed whole first, so that a failure here points to the joined rows and a failure only below
    // points to the chunks.
    EXPECT_EQ(decode(source, bytes, strings), keys);
    for (size_t chunk = 1; chunk <= 9; ++chunk) {
        SCOPED_TRACE("chunks of " + std::to_string(chunk) + " over [" + hexBytes(bytes) + "]");
        std::vector<size_t> cuts;
        // The cuts stay below the size, so the last chunk is what remains: 10 bytes in chunks of 4
        // are cut at 4 and 8 and end with 2 bytes. With chunks of 1, each byte gets an output
        // vector of its own.
        for (size_t at = chunk; at < bytes.size(); at += chunk) cuts.push_back(at);
        EXPECT_EQ(decodeInParts(source, bytes, cuts, strings), keys);
    }
}

TEST(KeyDecoderSplit, TerminalEntriesConcatenated) {
    expectConcatenationAgrees(Source::Terminal, terminalCases(), true);
    expectConcatenationAgrees(Source::Terminal, terminalCases(), false);
}

TEST(KeyDecoderSplit, TerminalStringEntriesConcatenated) {
    for (const bool forwards : {true, false}) {
        // Each table goes with its own set of strings; swapping the sets would change the expected
        // keys.
        expectConcatenationAgrees(Source::Terminal, unusualStringCases(), forwards, unusualStrings());
        expectConcatenationAgrees(Source::Terminal, terminalCases(), forwards, builtInStrings());
    }
}

TEST(KeyDecoderSplit, PipeEntriesConcatenated) {
    expectConcatenationAgrees(Source::Pipe, pipeCases(), true);
    expectConcatenationAgrees(Source::Pipe, pipeCases(), false);
}

// However the decoder bounds a parameter string, a sequence far longer than
// any key is dropped, even where its first bytes alone would make Del.
TEST(KeyDecoderDropped, AbsurdlyLongSequenceWhateverItsStart) {
    // The parameters are 65 to 129 bytes long, and the 3 moves from the first place to the 65th.
    // Wherever a decoder stopped storing parameters, some start would leave it with a number equal
    // to 3, and 3~ is Del. Expecting only the a means the whole sequence is discarded, its final ~
    // included, and none of its bytes is typed.
    for (size_t zeros = 0; zeros <= 64; ++zeros) {
        const std::string bytes = "\x1b[" + std::string(zeros, '0') + "3" + std::string(64, ';') + "~a";
        SCOPED_TRACE(hexBytes(bytes));
        EXPECT_EQ(decode(Source::Terminal, bytes), std::vector<Key>{C('a')});
    }
}

TEST(KeyDecoderPending, EveryProperPrefixOfAKeyIsPendingAndSilent) {
    // Each row must hold at least one byte, because the last one is fed separately with back(),
    // and its last byte must be the one that completes the sequence.
    const std::vector<Case> cases = {
        {"Ctrl-Left", "\x1b[1;5D", {X(0x73)}},   {"SS3 F1", "\x1bOP", {X(0x3B)}},
        {"Linux F1", "\x1b[[A", {X(0x3B)}},      {"Ctrl-F10", "\x1b[21;5~", {X(0x67)}},
        {"box corner", "\xe2\x95\x94", {C(0xC9)}}, {"four-byte", "\xf0\x9f\x98\x80", {kRefused}},
        {"X10 mouse", "\x1b[M !!", {}},            {"Alt-x", "\x1bx", {X(0x2D)}},
        {"Alt-Up", "\x1b\x1b[A", {X(0x98)}},        {"Alt with a character", "\x1b\xc3\xa9", {kRefused}},
        {"cursor style report", "\x1bP1$r2 q\x1b\\", {}}, {"mode report", "\x1b[?1;2$y", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(described(c));
        // A decoder made without a source has to act as for a terminal: the Alt-x row relies on
        // it, since from a pipe the same bytes are Esc and x.
        KeyDecoder decoder;
        std::vector<Key> keys;
        // Written as i + 1 < size() so that nothing is subtracted from an unsigned size. The loop
        // stops before the last byte: Esc [ 1;5 D is checked five times while incomplete.
        for (size_t i = 0; i + 1 < c.bytes.size(); ++i) {
            decoder.feed(static_cast<uint8_t>(c.bytes[i]), keys);
            EXPECT_TRUE(decoder.pending()) << "after byte " << i;
            EXPECT_TRUE(keys.empty()) << "after byte " << i;
        }
        // The last byte alone must both give the key and end the wait, without help from timeout.
        decoder.feed(static_cast<uint8_t>(c.bytes.back()), keys);
        EXPECT_FALSE(decoder.pending());
        EXPECT_EQ(keys, c.keys);
    }
}

// A few characters of an 8-bit set by the code-page-437 byte of each, as
// Latin-1 places them; every other byte 80-FF is none of the page's.
EightBitCharacters latin1Sample() {
    // Entries not set below stay zero, which marks a byte without a character in the page. The
    // index is the byte less 80 hex: E9 goes to entry 105 and holds 82.
    EightBitCharacters characters{};
    characters[0xE9 - 0x80] = 0x82;  // e acute
    characters[0xC9 - 0x80] = 0x90;  // E acute
    characters[0xDF - 0x80] = 0xE1;  // sharp s
    characters[0xA0 - 0x80] = 0xFF;  // no-break space
    characters[0xFF - 0x80] = 0x98;  // y diaeresis
    return characters;
}

// Typed in an 8-bit set, every byte from 80 up is one character, whole or cut.
TEST(KeyDecoderEightBit, EachByteIsOneCharacterOfTheSet) {
    // The bytes 8F, 90, 9B and 9C keep their C1 roles of SS3, DCS, CSI and ST, so 9B A is Up, just
    // like Esc [ A. Other high bytes are looked up one at a time. C3 A9, which is e acute in
    // UTF-8, gives two refusals here because the sample set holds neither byte.
    const std::vector<Case> cases = {
        {"e acute as one byte", "\xe9", {C(0x82)}},
        {"letters, sharp s, no-break space", "\xc9t\xe9\xdf\xa0\xff", {C(0x90), C('t'), C(0x82), C(0xE1), C(0xFF), C(0x98)}},
        {"a character the page lacks", "\xa4", {kRefused}},
        {"C1 introducers begin their sequences", "\x9b" "A\x8fP\x90" "1$r2 q\x9cx", {X(0x48), X(0x3B), C('x')}},
        {"other C1 bytes are no characters", "\x85\x9c", {kRefused, kRefused}},
        {"what would be UTF-8 is two characters", "\xc3\xa9", {kRefused, kRefused}},
        {"a lead byte does not wait for more", "\xe2", {kRefused}},
        {"Alt with a character has no PC form", "\x1b\xe9\x1b\xa4", {kRefused, kRefused}},
        {"a character breaks off a sequence and counts", "\x1b[1\xe9", {C(0x82)}},
        {"ASCII and key sequences as ever", "a\x1b[A\x1b[25~\r", {C('a'), X(0x48), X(0x56), kEnterKey}},
    };
    for (const Case& c : cases) {
        // The cut runs from 0 to the size inclusive, so the first and last rounds feed the row in
        // one piece.
        for (size_t cut = 0; cut <= c.bytes.size(); ++cut) {
            SCOPED_TRACE(described(c) + " cut at " + std::to_string(cut));
            KeyDecoder decoder(Source::Terminal);
            // Must come before the first byte. Read as UTF-8, E9 is the lead byte of a three-byte
            // character and would stay pending instead of giving 82 at once.
            decoder.readEightBitSet(latin1Sample());
            std::vector<Key> keys;
            feedInto(decoder, c.bytes.substr(0, cut), keys);
            feedInto(decoder, c.bytes.substr(cut), keys);
            EXPECT_EQ(keys, c.keys);
            EXPECT_FALSE(decoder.pending());
        }
    }
}

TEST(KeyDecoderTimeout, LoneEscIsTheEscKeyOnlyAfterTimeout) {
    KeyDecoder decoder;
    std::vector<Key> keys;
    // Nothing can be given yet: the next byte might be x for Alt-x or [ for a cursor key.
    decoder.feed(0x1B, keys);
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(decoder.pending());
    decoder.timeout(keys);
    EXPECT_EQ(keys, std::vector<Key>{kEscKey});
    EXPECT_FALSE(decoder.pending());
    decoder.timeout(keys);  // nothing left to time out
    // The whole vector is compared again, so a second Esc from the extra timeout would show.
    EXPECT_EQ(keys, std::vector<Key>{kEscKey});
}

TEST(KeyDecoderTimeout, BytesAfterATimedOutEscStartAfresh) {
    KeyDecoder decoder;
    std::vector<Key> keys;
    feedInto(decoder, "\x1b", keys);
    decoder.timeout(keys);
    feedInto(decoder, "[A", keys);
    // The timeout closes the sequence for good. If the Esc were still remembered, these bytes
    // would make Up (48) instead of two typed characters.
    EXPECT_EQ(keys, (std::vector<Key>{kEscKey, C('['), C('A')}));
}

// Bytes that give no key and stay pending; the keys they are once the Esc
// wait ends with nothing more, after which nothing is pending.
std::vector<Key> keysAfterTheWait(KeyDecoder& decoder, std::string_view bytes) {
    // Nothing may be in the vector before timeout, so what is returned came from the timeout
    // alone. The vector and the decoder can then be fed further to see how typing goes on. The
    // checks do not stop the caller, and its trace names the row.
    std::vector<Key> keys;
    feedInto(decoder, bytes, keys);
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(decoder.pending());
    decoder.timeout(keys);
    EXPECT_FALSE(decoder.pending());
    return keys;
}

// What is pending when the wait runs out, with or without the terminal's own strings.
TEST(KeyDecoderTimeout, WhatAPartialSequenceIsWhenNothingFollows) {
    // An introducer with nothing after it is read as Alt with that character: Esc [ becomes Alt-[
    // (1A) and Esc O becomes Alt-O (18). With two Escs in front there is no such reading, and
    // nothing is given.
    const std::vector<Case> cases = {
        {"Esc", "\x1b", {kEscKey}},
        {"Esc Esc is Alt-Esc", "\x1b\x1b", {X(0x01)}},
        {"Esc [ is Alt-[", "\x1b[", {X(0x1A)}},
        {"Esc O is Alt-O", "\x1bO", {X(0x18)}},
        {"Esc Esc [ is no key", "\x1b\x1b[", {}},
        {"Esc P is Alt-P", "\x1bP", {X(0x19)}},
    };
    // The cast is needed because the elements of a braced list in a range for must have one type,
    // and a bare nullptr has its own. Among unusualStrings is a lone Esc named as 3C, so the first
    // row also proves that this entry does not replace the Esc key.
    for (const Strings* strings : {&builtInStrings(), &unusualStrings(), static_cast<const Strings*>(nullptr)}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(described(c) + (strings ? " with strings" : ""));
            KeyDecoder decoder(Source::Terminal, strings ? *strings : Strings{});
            EXPECT_EQ(keysAfterTheWait(decoder, c.bytes), c.keys);
        }
    }
}

TEST(KeyDecoderTimeout, TheTerminalsStringsWhenNothingFollows) {
    const std::vector<Case> cases = {
        {"a string that begins a longer one", "\x1b[2", {X(0x3F)}},
        {"the beginning of a string that extends a built-in form", "\x1b[D", {X(0x4B)}},
        {"the beginning of a string outside the built-in grammar", "\x1b!", {X(0x78)}},
        {"the beginning of a string with Alt in front", "\x1b\x1b[D", {X(0x9B)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(described(c));
        // These rows depend on the strings. Without them Esc [ D is complete at once and gives
        // Left, so nothing would be pending; with them the decoder waits for a possible q, and the
        // timeout settles for the built-in Left (4B).
        KeyDecoder decoder(Source::Terminal, unusualStrings());
        EXPECT_EQ(keysAfterTheWait(decoder, c.bytes), c.keys);
    }
}

TEST(KeyDecoderTimeout, UnfinishedSequencesAreDropped) {
    // The two groups end differently: an unfinished sequence gives nothing, while an unfinished
    // UTF-8 character gives one refusal however many of its bytes came. A lone Esc with [ or O is
    // not among the rows because it counts as an Alt key.
    const std::vector<Case> cases = {
        {"CSI after Alt", "\x1b\x1b[", {}},
        {"CSI with parameters", "\x1b[1;5", {}},
        {"SS3 after Alt", "\x1b\x1bO", {}},
        {"SS3 with parameter", "\x1bO5", {}},
        {"Linux console", "\x1b[[", {}},
        {"X10 mouse", "\x1b[M !", {}},
        {"overlong parameters", longParameters().substr(0, 60), {}},
        {"control string", "\x1bP1$r2 q", {}},
        {"control string up to its terminator's Esc", "\x1bP1$r2 q\x1b", {}},
        {"two-byte character", "\xc3", {kRefused}},
        {"three-byte character", "\xe2\x82", {kRefused}},
        {"four-byte character", "\xf0\x9f\x98", {kRefused}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(described(c));
        KeyDecoder decoder;
        std::vector<Key> keys = keysAfterTheWait(decoder, c.bytes);
        // A is a real final byte for several of these rows. If Esc [ 1;5 survived the timeout, the
        // A would turn it into Ctrl-Up (8D).
        feedInto(decoder, "A", keys);  // the next byte is typed, not a final
        std::vector<Key> expected = c.keys;
        // Exactly one more key is expected, so a decoder that went on skipping after the timeout
        // would fail as well.
        expected.push_back(C('A'));
        EXPECT_EQ(keys, expected);
    }
}

TEST(KeyDecoderTimeout, NothingPendingAfterACompleteKey) {
    for (const std::string_view bytes : {"a", "\r", "\x1b[A", "\x1bOP", "\xc3\xa9", "\x1bx"}) {
        SCOPED_TRACE(hexBytes(bytes));
        KeyDecoder decoder;
        std::vector<Key> keys;
        feedInto(decoder, bytes, keys);
        // The copy is taken before the timeout, so the test shows that the timeout adds nothing
        // without stating the keys themselves.
        const std::vector<Key> before = keys;
        EXPECT_FALSE(decoder.pending());
        decoder.timeout(keys);
        EXPECT_EQ(keys, before);
    }
}

TEST(KeyDecoderTimeout, PipeCrThenLfAcrossATimeoutIsOneEnter) {
    KeyDecoder decoder(Source::Pipe);
    std::vector<Key> keys;
    feedInto(decoder, "\r", keys);
    // This timeout must not clear the memory of the CR. The first LF below then still joins it and
    // only the second is a new Enter, two in all; had the CR been forgotten there would be three.
    decoder.timeout(keys);
    feedInto(decoder, "\n\n", keys);
    EXPECT_EQ(keys, (std::vector<Key>{kEnterKey, kEnterKey}));
}

// The same bytes from a terminal become Alt-[ and Alt-O after the wait. A pipe has no Alt, so the
// unfinished sequence is dropped, and neither the Esc nor the introducer is given as a key.
TEST(KeyDecoderTimeout, FromAPipeEscAndAnIntroducerAreNoKey) {
    for (const std::string_view bytes : {"\x1b[", "\x1bO"}) {
        SCOPED_TRACE(hexBytes(bytes));
        KeyDecoder decoder(Source::Pipe);
        std::vector<Key> keys;
        feedInto(decoder, bytes, keys);
        decoder.timeout(keys);
        EXPECT_TRUE(keys.empty());
    }
}

// ---------------------------------------------------------------------------
// The terminal's answers to the program's queries: reports, never keys.

using Report = TerminalReport;
// Only the kind is set. The numbers in the terminal's answer are not kept, so the answers ?1;2c
// and ?62;22c are both expected to equal this.
constexpr Report kAttributes{Report::Kind::Attributes};
// The middle member belongs to mode reports and stays 0 here; the answer 1$r2 q gives style(2).
constexpr Report style(int value) { return {Report::Kind::CursorStyle, 0, value}; }
// Both numbers come from the answer in order: ?66;2$y gives mode(66, 2). State 0, a mode the
// terminal does not know, is still a report and not dropped.
constexpr Report mode(int number, int state) { return {Report::Kind::Mode, number, state}; }
// The value is 1 when the name in the answer is kitty's and 0 for another name; the version number
// itself is not reported.
constexpr Report version(int kitty) { return {Report::Kind::Version, 0, kitty}; }

// Keys and reports are listed apart, so a row fixes the order within each list but not how keys
// and reports lie between one another.
struct ReportCase {
    std::string what;
    std::string bytes;
    std::vector<Key> keys;
    std::vector<Report> reports;
};

std::string described(const ReportCase& c) { return c.what + " [" + hexBytes(c.bytes) + "]"; }

const std::vector<ReportCase>& reportCases() {
    // An answer counts only if its form fits exactly: 1$r2 q gives a style, while 0$r2 q, which
    // flags the request as invalid, gives nothing. In UTF-8 the terminator is C2 9C, so a C2
    // inside a control string must wait for its next byte. When A3 follows, the pair is a typed
    // pound sign, whose byte in code page 437 happens to be 9C. The long attributes row holds 15
    // numbers, more than parseParameters accepts, so length limits meant for keys must not apply
    // to it.
    static const std::vector<ReportCase> cases = {
        {"the cursor style", "\x1bP1$r2 q\x1b\\", {}, {style(2)}},
        {"a cursor style of two digits", "\x1bP1$r12 q\x1b\\", {}, {style(12)}},
        {"cursor-keys and keypad modes", "\x1b[?1;1$y\x1b[?66;2$y", {}, {mode(1, 1), mode(66, 2)}},
        {"a mode the terminal does not know", "\x1b[?66;0$y", {}, {mode(66, 0)}},
        {"the device attributes", "\x1b[?1;2c", {}, {kAttributes}},
        {"device attributes longer than any key", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28;29;42;44c", {}, {kAttributes}},
        {"every answer in order, keys typed between them",
         "a\x1bP1$r6 q\x1b\\b\x1b[?1;2$y\rc\x1b[?66;1$y\x1b[A\x1b[?62;22cd",
         {C('a'), C('b'), kEnterKey, C('c'), X(0x48), C('d')},
         {style(6), mode(1, 2), mode(66, 1), kAttributes}},
        // Answers that say nothing of the cursor style, and other control strings.
        {"an invalid request", "\x1bP0$r\x1b\\a", {C('a')}, {}},
        {"the cursor style flagged invalid", "\x1bP0$r2 q\x1b\\a", {C('a')}, {}},
        {"another setting", "\x1bP1$r0;1m\x1b\\a", {C('a')}, {}},
        {"a cursor style that is no number", "\x1bP1$rx q\x1b\\\x1bP1$r q\x1b\\\x1bP1$r1;2 q\x1b\\a", {C('a')}, {}},
        {"another control string", "\x1bP+r544e\x1b\\\x1bPx\x1b\\a", {C('a')}, {}},
        {"a control string longer than any answer", "\x1bP1$r" + std::string(60, '1') + " q\x1b\\a", {C('a')}, {}},
        // Replies that are no answer to the program's questions.
        {"a mode report without the private marker", "\x1b[1;2$ya", {C('a')}, {}},
        {"a mode report with a third parameter", "\x1b[?1;2;3$ya", {C('a')}, {}},
        {"secondary and tertiary attributes", "\x1b[>0;276;0c\x1b[=1ca", {C('a')}, {}},
        // Cut off: what follows is typing.
        {"a control byte breaks off a control string and counts", "\x1bP1$r2\r", {kEnterKey}, {}},
        {"Esc without its backslash begins the next key", "\x1bP1$r2 q\x1b[A", {X(0x48)}, {}},
        {"Esc Esc after a control string is Alt", "\x1bP1$r\x1b\x1b[A", {X(0x98)}, {}},
        {"a non-ASCII byte breaks off a control string", "\x1bP1$r\xc3\xa9", {C(0x82)}, {}},
        {"Alt-p stays a key", "\x1bp", {X(0x19)}, {}},
        // The 8-bit forms: C1 controls raw, and as characters of their own in UTF-8.
        {"the cursor style in raw C1", "\x90" "1$r2 q\x9c", {}, {style(2)}},
        {"the cursor style in UTF-8 C1", "\xc2\x90" "1$r4 q\xc2\x9c", {}, {style(4)}},
        {"7-bit introducer, C1 terminator and back", "\x1bP1$r6 q\x9c\x90" "1$r3 q\x1b\\", {}, {style(6), style(3)}},
        {"modes and attributes in raw C1", "\x9b?1;1$y\x9b?66;2$y\x9b?62;22c", {}, {mode(1, 1), mode(66, 2), kAttributes}},
        {"modes and attributes in UTF-8 C1", "\xc2\x9b?1;2$y\xc2\x9b?1;2c", {}, {mode(1, 2), kAttributes}},
        {"keys typed around C1 answers keep their order", "a\x9b?1;2$yb\xc2\x90" "1$r2 q\xc2\x9c\rc",
         {C('a'), C('b'), kEnterKey, C('c')}, {mode(1, 2), style(2)}},
        {"C2 without 9C breaks off a control string", "\x90" "1$r\xc2\xa3", {C(0x9C)}, {}},
        // XTVERSION: the terminal's name.
        {"kitty's name and version", "\x1bP>|kitty(0.31.0)\x1b\\", {}, {version(1)}},
        {"another terminal's", "\x90>|XTerm(390)\x9c", {}, {version(0)}},
    };
    return cases;
}

// Gathers the results over all parts of an input, so that a cut and an uncut feed can be compared
// alike.
struct Decoded {
    std::vector<Key> keys;
    std::vector<Report> reports;
};

// Fed in parts cut at each of `cuts`, the reports taken after every part.
Decoded decodeReportsInParts(std::string_view bytes, const std::vector<size_t>& cuts, const Strings& strings = {}) {
    KeyDecoder decoder(Source::Terminal, strings);
    Decoded decoded;
    size_t from = 0;
    std::vector<size_t> ends = cuts;
    // Adding the end as a last cut lets one loop handle the final part too; with no cuts it feeds
    // everything at once. As in decodeInParts, the cuts must ascend and stay within the input.
    ends.push_back(bytes.size());
    for (const size_t cut : ends) {
        feedInto(decoder, bytes.substr(from, cut - from), decoded.keys);
        // Held in a local because taking the reports empties the decoder's list: calling
        // takeReports once for begin and again for end would give iterators into two different
        // vectors.
        const std::vector<Report> part = decoder.takeReports();
        decoded.reports.insert(decoded.reports.end(), part.begin(), part.end());
        from = cut;
    }
    EXPECT_FALSE(decoder.pending());
    // The loop has already taken what there was, so anything left here would have been given
    // twice.
    EXPECT_TRUE(decoder.takeReports().empty()) << "a report handed out twice";
    return decoded;
}

TEST(KeyDecoderReports, TheTerminalsAnswersAreReportsNotKeys) {
    // The expected results are the same for all three choices, so a terminal's key strings must
    // neither capture an answer nor delay it past its last byte.
    for (const Strings* strings : {static_cast<const Strings*>(nullptr), &builtInStrings(), &unusualStrings()}) {
        for (const ReportCase& c : reportCases()) {
            SCOPED_TRACE(described(c) + (strings ? " with strings" : ""));
            const Decoded decoded = decodeReportsInParts(c.bytes, {}, strings ? *strings : Strings{});
            EXPECT_EQ(decoded.keys, c.keys);
            EXPECT_EQ(decoded.reports, c.reports);
        }
    }
}

TEST(KeyDecoderReports, EveryEntryAtEveryCut) {
    for (const ReportCase& c : reportCases()) {
        const size_t n = c.bytes.size();
        for (size_t i = 0; i <= n; ++i) {
            // Some of these cuts fall between the Esc and the backslash of a terminator, or
            // between C2 and 9C. The decoder has to carry those half-read terminators over a call
            // to takeReports.
            for (size_t j = i; j <= n; ++j) {
                SCOPED_TRACE(described(c) + " cut at " + std::to_string(i) + "," + std::to_string(j));
                const Decoded decoded = decodeReportsInParts(c.bytes, {i, j});
                EXPECT_EQ(decoded.keys, c.keys);
                EXPECT_EQ(decoded.reports, c.reports);
            }
        }
    }
}

TEST(KeyDecoderReports, EntriesConcatenatedInChunksOfEverySize) {
    std::string bytes;
    Decoded expected;
    for (const ReportCase& c : reportCases()) {
        // The full stop must come back as a key after each row, which shows that a control string
        // really ended where its row did.
        bytes += c.bytes + ".";
        expected.keys.insert(expected.keys.end(), c.keys.begin(), c.keys.end());
        expected.keys.push_back(C('.'));
        expected.reports.insert(expected.reports.end(), c.reports.begin(), c.reports.end());
    }
    for (size_t chunk = 1; chunk <= 9; ++chunk) {
        SCOPED_TRACE("chunks of " + std::to_string(chunk) + " over [" + hexBytes(bytes) + "]");
        std::vector<size_t> cuts;
        for (size_t at = chunk; at < bytes.size(); at += chunk) cuts.push_back(at);
        const Decoded decoded = decodeReportsInParts(bytes, cuts);
        EXPECT_EQ(decoded.keys, expected.keys);
        EXPECT_EQ(decoded.reports, expected.reports);
    }
}

// A report cut off by the Esc wait is dropped, and what comes after it is typing.
TEST(KeyDecoderReports, AnAnswerCutOffByTheWaitIsNoReport) {
    for (const std::string_view bytes : {"\x1bP1$r2 q", "\x1bP1$r2 q\x1b", "\x1b[?1;2$", "\x1b[?1;2"}) {
        SCOPED_TRACE(hexBytes(bytes));
        KeyDecoder decoder;
        std::vector<Key> keys = keysAfterTheWait(decoder, bytes);
        // These two bytes are ones that could still finish what was cut off: the backslash would
        // complete the terminator after 2 q and Esc, and the c would turn ?1;2 into device
        // attributes. Both must come out as typed characters, with no report.
        feedInto(decoder, "\\c", keys);
        EXPECT_EQ(keys, (std::vector<Key>{C('\\'), C('c')}));
        EXPECT_TRUE(decoder.takeReports().empty());
    }
}

TEST(KeyDecoderParameters, NumbersBetweenSemicolonsAndNothingElse) {
    // The optional separates two results that are easy to mix up: empty text is valid and holds no
    // numbers, while text that cannot belong to a key has no value at all.
    struct ParameterCase {
        std::string_view text;
        std::optional<std::vector<int>> values;  // nothing: the text is no key's parameters
    };
    const ParameterCase cases[] = {
        {"", std::vector<int>{}},
        {"5", std::vector<int>{5}},
        {"1;5", std::vector<int>{1, 5}},
        {";5", std::vector<int>{0, 5}},                 // a number left out is 0
        {"3;", std::vector<int>{3, 0}},
        {"1;2;3;4", std::vector<int>{1, 2, 3, 4}},
        {"123456789", std::vector<int>{9999}},          // held at the cap, never overflowing
        {"1;2;3;4;5", std::nullopt},                    // more numbers than any key has
        {"?1", std::nullopt},                           // a private marker
        {"1:2", std::nullopt},                          // a sub-parameter
        {"1 ", std::nullopt},                           // an intermediate byte
    };
    for (const ParameterCase& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        const auto parsed = parseParameters(c.text);
        // An assertion and not an expectation, because the lines below read both values; going on
        // with only one of them present would read an empty optional.
        ASSERT_EQ(parsed.has_value(), c.values.has_value());
        // After the assertion, an empty result means that none was expected either, so this row is
        // done.
        if (!parsed) continue;
        // The parser reports how many numbers it filled in, and only that many are compared. For
        // 3; the count is 2, the 3 and the 0 left out after the semicolon; what lies beyond the
        // count is not looked at.
        EXPECT_EQ(std::vector<int>(parsed->values.begin(), parsed->values.begin() + static_cast<long>(parsed->count)),
                  *c.values);
    }
}

TEST(KeyDecoderSource, LineEndsDifferOnlyByLineFeed) {
    // Four bytes, four Enters: a terminal's LF counts by itself even right after a CR.
    EXPECT_EQ(decode(Source::Terminal, "\r\n\r\r"), (std::vector<Key>{C(0x0D), C(0x0D), C(0x0D), C(0x0D)}));
    // The LF joins the CR before it, so the same four bytes give three Enters.
    EXPECT_EQ(decode(Source::Pipe, "\r\n\r\r"), (std::vector<Key>{C(0x0D), C(0x0D), C(0x0D)}));
}

TEST(KeyPrinting, ShowsKindAndHexCode) {
    // Goes through the stream operator, which GoogleTest also uses to print keys when a comparison
    // fails, so this text is what the messages of the other tests show.
    const auto shown = [](Key key) {
        std::ostringstream out;
        out << key;
        return out.str();
    };
    // The code takes two digits with a leading zero, in capitals; Break and Refused below are
    // printed without a code.
    EXPECT_EQ(shown(C(0x0D)), "Char 0D");
    EXPECT_EQ(shown(C(0xC9)), "Char C9");
    EXPECT_EQ(shown(X(0x4B)), "Ext 4B");
    EXPECT_EQ(shown(kBreak), "Break");
    EXPECT_EQ(shown(kRefused), "Refused");
}

}  // namespace
}  // namespace kestralin
