// The screen's ByteSink ("SCRN:"): every byte is printed on the screen model
// as its own one-character item.
#pragma once

#include "console/screen.h"
#include "shared/byte_sink.h"

namespace kestralin {

class ScreenSink final : public ByteSink {
public:
    // The most bytes a write takes: the pass may show a frame between pieces.
    static constexpr size_t kPiece = 4096;

    explicit ScreenSink(Screen& screen) : screen_(screen) {}
    // Takes up to kPiece bytes; the screen never fails.
    Sent write(std::span<const uint8_t> bytes) override;
    // The screen takes every byte at once: nothing ever waits.
    ErrorCode flush() override { return ErrorCode::None; }

private:
    Screen& screen_;
};

}  // namespace kestralin
