// "LPT1:" as the host has it: a line printer device first, the spooler next.
#include <string>

#include "devices/printer_backends.h"

namespace kestralin {

std::unique_ptr<PrinterPort> openPrinterPort(ErrorCode& code, std::span<const std::string> devicePaths) {
    std::unique_ptr<PrinterPort> port = openLinePrinter(devicePaths);
    if (!port) port = openSpoolerPrinter();
    code = port ? ErrorCode::None : ErrorCode::DeviceUnavailable;
    return port;
}

std::unique_ptr<PrinterPort> openPrinterPort(ErrorCode& code) {
    static const std::string kDevices[] = {"/dev/lp0", "/dev/usb/lp0"};
    return openPrinterPort(code, kDevices);
}

}  // namespace kestralin
