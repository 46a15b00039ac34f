// The output room: the ByteSinks a job's bytes go to. The disk file
// (OutputFile) and the printer ports are ByteSinks of their own; here are
// the two that shape bytes for a device: the printer's 80-column stream over
// its port (dialogs/printer_stream.h), and the screen ("SCRN:"), where every
// byte is printed as its own one-character item. They live in the dialogs
// layer, the first that sees both the console and the devices.
#pragma once

#include "console/console.h"
#include "dialogs/printer_stream.h"
#include "shared/byte_sink.h"

namespace kestralin {

class ScreenSink final : public ByteSink {
public:
    // The most bytes a write takes: the pass may show a frame between pieces.
    static constexpr size_t kPiece = 4096;

    explicit ScreenSink(Console& console) : console_(console) {}
    // Takes up to kPiece bytes; the screen never fails.
    Sent write(std::span<const uint8_t> bytes) override;
    // The screen takes every byte at once: nothing ever waits.
    ErrorCode flush() override { return ErrorCode::None; }

private:
    Console& console_;
};

}  // namespace kestralin
