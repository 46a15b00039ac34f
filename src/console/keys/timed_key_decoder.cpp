/*
 * Puts time limits on a byte decoder: pending input that outlasts its wait is ended by the
 * decoder's timeout.
 */
#include "console/timed_key_decoder.h"

#include <algorithm>

namespace kestralin {

void TimedKeyDecoder::take(std::span<const uint8_t> bytes, Clock::time_point at, std::vector<Key>& out) {
    if (bytes.empty()) return;
    // Must precede feeding, or late bytes would join overdue input.
    settle(at, out);
    for (const uint8_t byte : bytes) {
        const bool inReport = decoder_.inReport();
        decoder_.feed(byte, out);
        if (!inReport && decoder_.inReport()) reportBegan_ = at;
    }
    lastByte_ = at;
}

TimedKeyDecoder::Clock::time_point TimedKeyDecoder::waitEnds() const {
    // Further bytes don't prolong a report's wait; other waits restart with each batch.
    return decoder_.inReport() ? reportBegan_ + kReportWait : lastByte_ + kEscWait;
}

void TimedKeyDecoder::settle(Clock::time_point now, std::vector<Key>& out) {
    if (decoder_.pending() && now >= waitEnds()) decoder_.timeout(out);
}

std::optional<std::chrono::milliseconds> TimedKeyDecoder::waitLeft(Clock::time_point now) const {
    if (!decoder_.pending()) return std::nullopt;
    // Rounded up, so 0.2 ms left gives 1, not an early wake-up; overdue gives 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(waitEnds() - now);
    return std::max(left, std::chrono::milliseconds{0});
}

}  // namespace kestralin
