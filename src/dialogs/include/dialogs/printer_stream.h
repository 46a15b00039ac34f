// The text stream to the printer, 80 columns wide: it counts the printable
// bytes of the line and starts a new one (CR LF) at 80, adds an LF after
// every CR, lets a backspace take back one column, and passes every byte on
// unchanged. The byte stream is the same whatever port is behind it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "devices/printer_port.h"
#include "shared/error_code.h"

namespace kestralin {

// What the stream sends for one byte of text: 1 to 3 bytes.
struct PrinterBytes {
    std::array<uint8_t, 3> bytes{};
    size_t size = 0;
};

class PrinterStream {
public:
    explicit PrinterStream(PrinterPort& port) : port_(port) {}

    // One byte of text. `taken` tells whether a failure came after the byte
    // was taken: then what of it did not go out is sent first by the next
    // write or flush, and the byte is not to be written again.
    ErrorCode write(uint8_t byte, bool& taken);
    // Sends what a failure left behind.
    ErrorCode flush();

private:
    PrinterPort& port_;
    int column_ = 0;
    PrinterBytes pending_;
    size_t sent_ = 0;  // of pending_
};

}  // namespace kestralin
