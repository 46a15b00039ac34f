// A terminal played from a script, for tests: the operator's keys (and the
// signals, resizes and pauses that come between them) go in, the frames and
// the plain text the console sends come out. Its clock moves only when a
// read waits: by the timeout, or up to the next scripted step. When the
// script has run out, input ends as a pipe's does, so a test that waits for
// a key it never scripted ends with "Input past end of file" instead of
// hanging. A wait that also watches a descriptor takes the scripted steps
// first and then waits for the descriptor.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "console/terminal_port.h"

namespace kestralin {

class ScriptedTerminal final : public TerminalPort {
public:
    struct Options {
        bool inputIsTerminal = false;   // keys decoded as a pipe's (LF is Enter)
        bool outputIsTerminal = true;   // frames sent, and counted
        TerminalCaps caps{};
        int textWriteError = 0;  // the errno the plain text's write fails with, if any
        CharacterSet characterSet{};  // UTF-8 unless given
        bool asked = false;      // sent the start-up queries: answers awaited until the device attributes
    };

    explicit ScriptedTerminal(std::string_view keys = {}) : ScriptedTerminal(keys, Options{}) {}
    ScriptedTerminal(std::string_view keys, Options options);

    // More of the script: keys read in one piece, a terminating signal, a
    // resize, and a stretch of time before the next step is there.
    void type(std::string_view keys);
    void signal(int number);
    void resize(TerminalCaps caps);
    void later(std::chrono::milliseconds gap);

    // Every byte written for the terminal, frame after frame.
    const std::string& sent() const { return sent_; }
    // How many frames (non-empty writes) the console sent.
    int frames() const { return frames_; }
    // The plain text written (the final screen when output is no terminal).
    const std::string& text() const { return text_; }
    bool restored() const { return restored_; }
    // Bytes of the script not read yet.
    size_t unreadBytes() const;
    // Reads that waited for a key that was not yet scripted.
    bool scriptRanOut() const { return ranOut_; }
    // The reports the console handed over, in order.
    const std::vector<TerminalReport>& reports() const { return reports_; }

    bool inputIsTerminal() const override { return options_.inputIsTerminal; }
    bool outputIsTerminal() const override { return options_.outputIsTerminal; }
    TerminalCaps caps() const override { return options_.caps; }
    CharacterSet characterSet() const override { return options_.characterSet; }
    Input read(uint8_t* buffer, size_t size, std::optional<std::chrono::milliseconds> timeout) override;
    Input readOrReady(int fd, bool withInput, uint8_t* buffer, size_t size,
                      std::optional<std::chrono::milliseconds> timeout) override;
    std::chrono::steady_clock::time_point now() const override { return clock_; }
    int endSignal() const override { return endSignal_; }
    void write(std::string_view bytes) override;
    int writeText(std::string_view text) override {
        if (options_.textWriteError != 0) return options_.textWriteError;
        text_ += text;
        return 0;
    }
    void restore() override { restored_ = true; }
    bool awaitingReports() const override { return awaiting_; }
    void takeReport(const TerminalReport& report) override {
        reports_.push_back(report);
        if (report.kind == TerminalReport::Kind::Attributes) awaiting_ = false;
    }

private:
    struct Step {
        Input::Kind kind;
        std::string keys;
        int signal = 0;
        TerminalCaps caps{};
        std::chrono::milliseconds gap{0};  // Timeout: time before the next step
    };

    Options options_;
    std::deque<Step> script_;
    std::string sent_;
    std::string text_;
    int frames_ = 0;
    std::chrono::steady_clock::time_point clock_{std::chrono::hours(1)};
    int endSignal_ = 0;
    bool restored_ = false;
    bool ranOut_ = false;
    bool awaiting_ = options_.asked;
    std::vector<TerminalReport> reports_;
};

}  // namespace kestralin
