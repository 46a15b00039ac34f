// "LPT1:" as the host has it: a line printer device first, the spooler next.
#include <string>

#include "devices/printer_backends.h"

namespace kestralin {

OpenedPrinter openPrinterPort(std::span<const std::string> devicePaths) {
    std::unique_ptr<PrinterPort> port = openLinePrinter(devicePaths);
    if (!port) port = openSpoolerPrinter();
    if (!port) return std::unexpected(ErrorCode::DeviceUnavailable);
    return port;
}

OpenedPrinter openPrinterPort() {
    static const std::string kDevices[] = {"/dev/lp0", "/dev/usb/lp0"};
    return openPrinterPort(kDevices);
}

}  // namespace kestralin
