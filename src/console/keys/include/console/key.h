// The program's keys, as a PC keyboard gives them: an ordinary key is one
// code-page-437 byte, an extended key is 00 followed by its scan code.
#pragma once

#include <cstdint>
#include <ostream>

namespace kestralin {

struct Key {
    enum class Kind : uint8_t {
        Char,      // an ordinary key: code is the byte (Enter 0D, Esc 1B, Backspace 08, Tab 09, Ctrl-C 03)
        Extended,  // code is the scan code that follows 00
        Break,     // Ctrl-Break (Ctrl-\ on a terminal): no key at all to a wait, a break to a prompt
        Refused,   // a key the PC cannot give (a character outside code page 437, Alt with it): beeps, changes nothing
    };
    Kind kind = Kind::Char;
    uint8_t code = 0;

    static constexpr Key ch(uint8_t c) { return {Kind::Char, c}; }
    static constexpr Key ext(uint8_t scan) { return {Kind::Extended, scan}; }
    static constexpr Key brk() { return {Kind::Break, 0}; }
    static constexpr Key refused() { return {Kind::Refused, 0}; }

    friend constexpr bool operator==(Key, Key) = default;
};

std::ostream& operator<<(std::ostream& out, Key key);  // for test messages

inline constexpr uint8_t kEnter = 0x0D;
inline constexpr uint8_t kEsc = 0x1B;
inline constexpr uint8_t kBackspace = 0x08;
inline constexpr uint8_t kTab = 0x09;
inline constexpr uint8_t kCtrlC = 0x03;

// Scan codes of the extended keys the program knows.
namespace scan {
inline constexpr uint8_t AltEsc = 0x01;
inline constexpr uint8_t AltBackspace = 0x0E;
inline constexpr uint8_t ShiftTab = 0x0F;
inline constexpr uint8_t AltEnter = 0x1C;
inline constexpr uint8_t F1 = 0x3B;  // F1-F10 are 3B-44
inline constexpr uint8_t F10 = 0x44;
inline constexpr uint8_t Home = 0x47;
inline constexpr uint8_t Up = 0x48;
inline constexpr uint8_t PgUp = 0x49;
inline constexpr uint8_t Left = 0x4B;
inline constexpr uint8_t Right = 0x4D;
inline constexpr uint8_t End = 0x4F;
inline constexpr uint8_t Down = 0x50;
inline constexpr uint8_t PgDn = 0x51;
inline constexpr uint8_t Ins = 0x52;
inline constexpr uint8_t Del = 0x53;
inline constexpr uint8_t ShiftF1 = 0x54;  // Shift-F1..F10 54-5D
inline constexpr uint8_t CtrlF1 = 0x5E;   // Ctrl-F1..F10 5E-67
inline constexpr uint8_t AltF1 = 0x68;    // Alt-F1..F10 68-71
inline constexpr uint8_t CtrlLeft = 0x73;
inline constexpr uint8_t CtrlRight = 0x74;
inline constexpr uint8_t CtrlEnd = 0x75;
inline constexpr uint8_t CtrlPgDn = 0x76;
inline constexpr uint8_t CtrlHome = 0x77;
inline constexpr uint8_t CtrlPgUp = 0x84;
inline constexpr uint8_t F11 = 0x85;
inline constexpr uint8_t F12 = 0x86;
inline constexpr uint8_t ShiftF11 = 0x87;
inline constexpr uint8_t ShiftF12 = 0x88;
inline constexpr uint8_t CtrlF11 = 0x89;
inline constexpr uint8_t CtrlF12 = 0x8A;
inline constexpr uint8_t AltF11 = 0x8B;
inline constexpr uint8_t AltF12 = 0x8C;
inline constexpr uint8_t CtrlUp = 0x8D;
inline constexpr uint8_t CtrlDown = 0x91;
inline constexpr uint8_t CtrlIns = 0x92;
inline constexpr uint8_t CtrlDel = 0x93;
inline constexpr uint8_t AltHome = 0x97;
inline constexpr uint8_t AltUp = 0x98;
inline constexpr uint8_t AltPgUp = 0x99;
inline constexpr uint8_t AltLeft = 0x9B;
inline constexpr uint8_t AltRight = 0x9D;
inline constexpr uint8_t AltEnd = 0x9F;
inline constexpr uint8_t AltDown = 0xA0;
inline constexpr uint8_t AltPgDn = 0xA1;
inline constexpr uint8_t AltIns = 0xA2;
inline constexpr uint8_t AltDel = 0xA3;
inline constexpr uint8_t AltTab = 0xA5;
// A key the terminal sends in a form no table knows: an extended key with no
// use anywhere (no PC key has this scan code), so it beeps where keys do.
inline constexpr uint8_t Unknown = 0xFF;
}  // namespace scan

}  // namespace kestralin
