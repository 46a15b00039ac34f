// The devices library: the printer ports behind "LPT1:", each a ByteSink
// (printer_backends.h), the printer stream over them (printer_stream.h) and
// the spooler job's copy on disk (spool_copy.h).
//
// "LPT1:", the first line printer of the host: a byte output device that
// reports not-ready, write-fault and out-of-paper conditions. Its status is
// not asked when it is opened; a printer that is not ready fails at the
// first byte sent.
#pragma once

#include <expected>
#include <memory>

#include "devices/device_wait.h"
#include "shared/byte_sink.h"
#include "shared/error_code.h"

namespace kestralin {

// A port takes bytes as a ByteSink that holds none back: a write sends all
// of them unless one fails (DeviceTimeout: not ready, DeviceFault: write
// fault, OutOfPaper), and flush has nothing to do.
class PrinterPort : public ByteSink {
public:
    ErrorCode flush() override { return ErrorCode::None; }
    // Ends the print job; closing twice does nothing.
    virtual ErrorCode close() = 0;
    // The program is ending before close: whatever the job has stands as
    // it is. False when the printout is left unsent (the spooler lost the
    // job, or its end could not be made).
    virtual bool abandon() { return true; }
};

using OpenedPrinter = std::expected<std::unique_ptr<PrinterPort>, ErrorCode>;

// The first line printer device (/dev/lp0, else /dev/usb/lp0), else the
// print spooler's default destination, else DeviceUnavailable. The
// spooler's waits ask `wait`.
OpenedPrinter openPrinterPort(const DeviceWait& wait = {});

}  // namespace kestralin
