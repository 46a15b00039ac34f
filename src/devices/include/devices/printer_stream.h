// The printer's ByteSink: a text stream, 80 columns wide, over a port. It
// counts the printable bytes of the line and starts a new one (CR LF) at 80,
// adds an LF after every CR, lets a backspace take back one column, and
// passes every byte on unchanged. The byte stream is the same whatever port
// is behind it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "devices/printer_port.h"
#include "shared/byte_sink.h"
#include "shared/error_code.h"

namespace kestralin {

class PrinterStream final : public ByteSink {
public:
    // The printer's bytes go out in sends of this many (the last one of a
    // write may be shorter): the port reads the printer's status once a send.
    static constexpr size_t kBlock = 64 << 10;

    explicit PrinterStream(PrinterPort& port) : port_(port) {}

    // Bytes of text, every one taken and sent unless a send fails; what of a
    // taken byte's printer bytes did not go out is sent first by the next
    // write or flush, from the byte that failed.
    Sent write(std::span<const uint8_t> text) override;
    // Sends what a failure left behind.
    ErrorCode flush() override;
    // The end of the printout: a form feed and a line end (0C 0D 0A).
    ErrorCode finish();

private:
    // Takes text bytes into the block until it is full or the text is used up.
    void fill(std::span<const uint8_t> text, size_t& taken);
    // Sends the block's bytes up to `end`.
    ErrorCode send(size_t end);

    PrinterPort& port_;
    int column_ = 0;
    size_t endingTaken_ = 0;  // bytes of the printout's ending taken
    // The block, and space past it for what its last text byte gives and for
    // the bytes written on the chance that they count; page-aligned, as the
    // kernel copies from such a buffer fastest.
    static constexpr size_t kSpill = 16;
    alignas(4096) std::array<uint8_t, kBlock + kSpill> pending_{};
    size_t size_ = 0;
    size_t sent_ = 0;  // of pending_
};

}  // namespace kestralin
