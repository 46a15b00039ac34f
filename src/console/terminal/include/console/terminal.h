// The POSIX terminal behind the console's port: the input and output
// descriptors it is given (the program's standard input and output), raw
// mode, size, colours, and the signals that end the program, stop it or
// resize the screen. Its signal handlers and wake pipe live as long as it
// does; everything it changes is put back by restore(), by its destructor,
// by the crash-signal path and, until it is continued, by a job-control
// stop. At start it asks the terminal for its cursor style and key modes,
// to give them back as they were. One at a time.
#pragma once

#include <cstddef>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "console/character_set.h"
#include "console/key_decoder.h"
#include "console/terminal_port.h"
#include "console/terminal_type.h"

namespace kestralin {

class Terminal final : public TerminalPort {
public:
    // Keys are read from `inputFd`, frames and text written to `outputFd`;
    // both stay open and the caller's, and must outlive the terminal.
    Terminal(int inputFd, int outputFd);
    ~Terminal() override;
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool inputIsTerminal() const override { return inputIsTerminal_; }
    bool outputIsTerminal() const override { return outputIsTerminal_; }
    TerminalCaps caps() const override;
    std::vector<KeyString> keyStrings() const override { return type_.keyStrings; }
    CharacterSet characterSet() const override { return characterSet_; }

    // Blocks in poll() for input, a signal or the timeout (nothing: none); never spins.
    Input read(uint8_t* buffer, size_t size, std::optional<std::chrono::milliseconds> timeout) override;
    Input readOrReady(int fd, bool withInput, uint8_t* buffer, size_t size,
                      std::optional<std::chrono::milliseconds> timeout) override;
    Input readOrWritable(int fd, bool withInput, uint8_t* buffer, size_t size,
                         std::optional<std::chrono::milliseconds> timeout) override;
    int endSignal() const override;
    void write(std::string_view bytes) override;
    int writeText(std::string_view text) override;
    void restore() override;
    bool awaitingReports() const override { return awaitingReports_; }
    // The cursor style and key modes it reported become what restore() gives back.
    void takeReport(const TerminalReport& report) override;

private:
    // As read, and also for `wanted` (poll's events) on `fd`, or its hang-up or error: Ready.
    Input readOrEvent(int fd, short wanted, bool withInput, uint8_t* buffer, size_t size,
                      std::optional<std::chrono::milliseconds> timeout);
    int inputFd_;
    int outputFd_;
    bool inputIsTerminal_;
    bool outputIsTerminal_;
    bool rawMode_ = false;
    bool restored_ = false;
    bool awaitingReports_ = false;
    // The restore bytes again, from the character set and what the terminal answered.
    void updateRestoreBytes();
    void answersIn();
    void keypadConfirmed();
    TerminalCaps type_;  // as terminfo describes it
    CharacterSet characterSet_;
    TerminalAsFound found_;
    std::optional<bool> cursorKeysAnswer_;   // DECCKM as first answered
    std::optional<bool> keypadAnswer_;       // DECNKM as first answered
    std::optional<bool> keypadAnswerAgain_;  // and after DECKPAM
    bool confirmingKeypad_ = false;          // DECNKM asked again, its answer awaited
    bool kitty_ = false;                     // by its entry's name or its own
};

}  // namespace kestralin
