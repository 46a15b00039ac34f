// The two devices a decoded text can go to besides a disk file: the printer
// ("LPT1:") through its 80-column stream, and the screen ("SCRN:"), where
// every byte is printed as its own one-character item.
#pragma once

#include "cipher/file_pass.h"
#include "console/console.h"
#include "devices/printer_port.h"
#include "dialogs/printer_stream.h"

namespace kestralin {

class PrinterSink final : public ByteSink {
public:
    explicit PrinterSink(PrinterPort& port) : port_(port), stream_(port) {}
    ErrorCode write(std::span<const uint8_t> bytes, size_t& accepted) override;
    ErrorCode flush() override { return stream_.flush(); }
    // The end of the printout: a form feed and a line end (0C 0D 0A).
    ErrorCode finish();
    ErrorCode close() { return port_.close(); }

private:
    PrinterPort& port_;
    PrinterStream stream_;
    size_t endingTaken_ = 0;  // bytes of the ending taken by the stream
};

class ScreenSink final : public ByteSink {
public:
    explicit ScreenSink(Console& console) : console_(console) {}
    ErrorCode write(std::span<const uint8_t> bytes, size_t& accepted) override;
    // The screen takes every byte at once: nothing ever waits.
    ErrorCode flush() override { return ErrorCode::None; }

private:
    Console& console_;
};

}  // namespace kestralin
