// The key decoder with the Esc wait kept by the clock. Bytes come in bursts,
// each with the time it was read: a partial sequence that has waited the
// whole Esc wait is settled before the next byte is read, so an Esc and a key
// typed apart stay two keys, however the reads fall, while Esc and a key in
// one burst (the way a terminal sends Alt with the key) are one. Pure: the
// caller says the time.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "console/key_decoder.h"

namespace kestralin {

class TimedKeyDecoder {
public:
    using Clock = std::chrono::steady_clock;
    // A lone Esc is the Esc key once this long has passed without a follow-up byte.
    static constexpr std::chrono::milliseconds kEscWait{50};
    // A terminal's report, once its introducer has come, waits this long for
    // its end, however its bytes fall (a slow link may split it).
    static constexpr std::chrono::milliseconds kReportWait{1000};

    explicit TimedKeyDecoder(KeyDecoder decoder) : decoder_(std::move(decoder)) {}

    // A burst of bytes read at `at`.
    void take(std::span<const uint8_t> bytes, Clock::time_point at, std::vector<Key>& out);
    // Nothing came until `now`: a partial sequence whose wait has run out is
    // settled as the decoder's timeout says.
    void settle(Clock::time_point now, std::vector<Key>& out);
    // The input has ended: whatever is partial is settled now.
    void end(std::vector<Key>& out) { decoder_.timeout(out); }
    // How long a partial sequence may still wait for its next byte; nothing
    // when no sequence is partial.
    std::optional<std::chrono::milliseconds> waitLeft(Clock::time_point now) const;
    // The terminal's reports among the bytes taken since the last call.
    std::vector<TerminalReport> takeReports() { return decoder_.takeReports(); }

private:
    // When the wait for the partial sequence runs out.
    Clock::time_point waitEnds() const;

    KeyDecoder decoder_;
    Clock::time_point lastByte_{};
    Clock::time_point reportBegan_{};  // the report under way began then
};

}  // namespace kestralin
