// The terminal library of the console: the port here, its POSIX terminal
// (terminal.h) with the terminal type's terminfo capabilities
// (terminal_type.h) and the locale's character set (character_set.h), and the
// ANSI writer that shows the screen on it (ansi_writer.h).
//
// The console's one way to the terminal: bytes in with a timeout, bytes out,
// the size and capabilities, and giving the terminal back. The POSIX terminal
// is one side of it; the tests play the other with a scripted terminal.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "console/character_set.h"
#include "console/key_decoder.h"
#include "console/terminal_caps.h"

namespace kestralin {

class TerminalPort {
public:
    struct Input {
        enum class Kind { Bytes, Timeout, End, Signal, Resize, Ready } kind;
        size_t count = 0;  // Bytes: how many were read
        int signal = 0;    // Signal: which one ends the program
    };

    virtual ~TerminalPort() = default;

    // Keys come from a terminal (else from a pipe or a file).
    virtual bool inputIsTerminal() const = 0;
    // Frames go to a terminal (else only the final screen, as plain text).
    virtual bool outputIsTerminal() const = 0;
    virtual TerminalCaps caps() const = 0;
    // The key strings the terminal's description lists, for the key decoder
    // to know besides its built-in forms.
    virtual std::vector<KeyString> keyStrings() const { return {}; }
    // The character set the terminal shows and types in.
    virtual CharacterSet characterSet() const { return {}; }

    // Waits for input, a signal or the timeout (nothing: none), without spinning.
    // A size of 0 reads nothing: the input stays where it is (in the pipe or
    // the terminal) while the wait still ends by a signal, a resize or the
    // timeout.
    virtual Input read(uint8_t* buffer, size_t size, std::optional<std::chrono::milliseconds> timeout) = 0;
    // As read, and also for `fd` to be readable or hung up (Ready). Without
    // `withInput` the input is not read: its bytes wait where they are.
    virtual Input readOrReady(int fd, bool withInput, uint8_t* buffer, size_t size,
                              std::optional<std::chrono::milliseconds> timeout) = 0;
    // As readOrReady, for `fd` to have space for a write, or to have hung up
    // or failed (Ready). A port that cannot watch a descriptor says Ready at
    // once, and the write itself tells.
    virtual Input readOrWritable(int /*fd*/, bool /*withInput*/, uint8_t* /*buffer*/, size_t /*size*/,
                                 std::optional<std::chrono::milliseconds> /*timeout*/) {
        return {Input::Kind::Ready};
    }
    // The clock that read's timeouts are measured by.
    virtual std::chrono::steady_clock::time_point now() const { return std::chrono::steady_clock::now(); }
    // The signal that is to end the program, or 0; never waits.
    virtual int endSignal() const = 0;
    // Control sequences and glyphs for the terminal (nothing when output is not one).
    virtual void write(std::string_view bytes) = 0;
    // Plain text to the output, whatever it is: the final screen when it is no
    // terminal. 0, or the errno of the write that failed.
    virtual int writeText(std::string_view text) = 0;
    // The terminal as it was found: colours, cursor, modes. Doing it twice does nothing more.
    virtual void restore() = 0;

    // Answers to the queries the terminal was sent at start may still come
    // (until the device attributes, which it answers last, have come).
    virtual bool awaitingReports() const { return false; }
    // A report the terminal sent, read among the keys.
    virtual void takeReport(const TerminalReport&) {}
};

}  // namespace kestralin
