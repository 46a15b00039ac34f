// The host terminal: raw mode, size, colours, bytes in and out, and the
// signals that end the program or resize the screen. Everything it changes
// is put back by its destructor, and by the crash-signal path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/ansi_writer.h"
#include "console/key_decoder.h"

namespace kestralin {

struct TerminalType {
    bool canAddressCursor = true;
    bool sixteenColours = false;
    bool linuxConsole = false;
    std::string keypadOn;   // smkx: the keys send the forms the key strings list
    std::string keypadOff;  // rmkx
    std::vector<KeyString> keyStrings;
};
// What terminfo says of $TERM; an unknown type is driven as an 8-colour ANSI
// terminal whose keys the built-in forms know.
TerminalType lookUpTerminalType();

class Terminal {
public:
    Terminal();
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool inputIsTerminal() const { return inputIsTerminal_; }
    bool outputIsTerminal() const { return outputIsTerminal_; }
    TerminalCaps caps() const;
    const std::vector<KeyString>& keyStrings() const { return type_.keyStrings; }

    // All of the bytes to the terminal (nothing when output is not one).
    void write(std::string_view bytes);
    // Plain text to standard output, whatever it is: 0, or the errno of the
    // write that failed.
    static int writeOut(std::string_view bytes);

    struct Input {
        enum class Kind { Bytes, Timeout, End, Signal, Resize } kind;
        size_t count = 0;  // Bytes: how many were read
        int signal = 0;    // Signal: which one ends the program
    };
    // The signal that is to end the program, or 0.
    static int endSignal();
    // Blocks in poll() for input, a signal or the timeout (-1: none); never spins.
    Input read(uint8_t* buffer, size_t size, int timeoutMs);

private:
    bool inputIsTerminal_;
    bool outputIsTerminal_;
    bool rawMode_ = false;
    TerminalType type_;
};

}  // namespace kestralin
