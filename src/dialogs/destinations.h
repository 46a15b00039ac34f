// The two devices a decoded text can go to besides a disk file: the printer
// ("LPT1:") through its 80-column stream, and the screen ("SCRN:"), where
// every byte is printed as its own one-character item.
#pragma once

#include "cipher/file_pass.h"
#include "console/console.h"
#include "devices/printer_port.h"
#include "dialogs/printer_stream.h"

namespace kestralin {

class PrinterSink : public Sink {
public:
    explicit PrinterSink(PrinterPort& port) : port_(port), stream_(port) {}
    OutputSink kind() const override { return OutputSink::Printer; }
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

class ScreenSink : public Sink {
public:
    explicit ScreenSink(Console& console) : console_(console) {}
    OutputSink kind() const override { return OutputSink::Screen; }
    ErrorCode write(std::span<const uint8_t> bytes, size_t& accepted) override;

private:
    Console& console_;
};

}  // namespace kestralin
