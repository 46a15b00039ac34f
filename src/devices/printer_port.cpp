// "LPT1:" as the host has it: a line printer device first, the spooler next.
#include <string>

#include "devices/printer_backends.h"

namespace kestralin {

OpenedPrinter openPrinterPort(std::span<const std::string> devicePaths, const DeviceWait& wait) {
    if (std::unique_ptr<PrinterPort> port = openLinePrinter(devicePaths)) return port;
    return openSpoolerPrinter(wait);
}

OpenedPrinter openPrinterPort(const DeviceWait& wait) {
    static const std::string kDevices[] = {"/dev/lp0", "/dev/usb/lp0"};
    return openPrinterPort(kDevices, wait);
}

}  // namespace kestralin
