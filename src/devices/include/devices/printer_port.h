// The devices layer, beside the cipher layer: the printer ports behind
// "LPT1:". It uses only the shared layer.
//
// "LPT1:", the first line printer of the host: a byte output device that
// reports not-ready, write-fault and out-of-paper conditions. Its status is
// not asked when it is opened; a printer that is not ready fails at the
// first byte sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "shared/error_code.h"

namespace kestralin {

class PrinterPort {
public:
    virtual ~PrinterPort() = default;
    // Sends bytes in order. On a failure (DeviceTimeout: not ready,
    // DeviceFault: write fault, OutOfPaper), `sent` counts the bytes that
    // went out before the first one that failed; a repeat goes on from there.
    virtual ErrorCode send(std::span<const uint8_t> bytes, size_t& sent) = 0;
    // Ends the print job; closing twice does nothing.
    virtual ErrorCode close() = 0;
};

// The first line printer device (/dev/lp0, else /dev/usb/lp0), else the
// print spooler's default destination, else nothing: DeviceUnavailable.
std::unique_ptr<PrinterPort> openPrinterPort(ErrorCode& code);

}  // namespace kestralin
