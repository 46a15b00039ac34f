// What stands behind "LPT1:": the host's line printer device, else the print
// spooler's default destination. openPrinterPort tries them in that order;
// each is reachable here on its own so that it can be tried apart.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "devices/printer_port.h"

namespace kestralin {

// ---- The line printer device

// The code a send fails with for a device status (the LPGETSTATUS bits),
// None when the printer is ready. Paper out outweighs not selected, which
// outweighs an error: a printer out of paper usually shows all three.
ErrorCode lineStatusCode(int status);

// Asks the device its status; nullopt when it can't tell (ENOTTY: not a
// line printer device), and then sends just go ahead.
using LineStatusQuery = std::optional<int> (*)(int fd);
std::optional<int> queryLineStatus(int fd);

// The first of `paths` that opens for writing; nullptr when none does.
// Its status is asked before each send and when a write fails, never here.
std::unique_ptr<PrinterPort> openLinePrinter(std::span<const std::string> paths,
                                             LineStatusQuery query = queryLineStatus);

// ---- The print spooler

// The code a first send fails with for a destination's printer-state (3 idle,
// 4 processing, 5 stopped), printer-is-accepting-jobs and its
// comma-separated printer-state-reasons; None when it may take a job.
ErrorCode spoolerStateCode(int state, bool accepting, std::string_view reasons);

// The spooler's default destination; nullptr when there is none, no
// scheduler to connect to included. Neither asks its state nor starts a job:
// the first send does both. Every call into the spooler's library waits at
// most kSpoolerSilence for an answer and gives up at once when `wait` says
// so; a scheduler that does not answer is DeviceTimeout, here and at every
// send and close, as a stopped queue is, and the step is made again at the
// next try.
inline constexpr std::chrono::milliseconds kSpoolerSilence{5000};
OpenedPrinter openSpoolerPrinter(const DeviceWait& wait = {});
// The same through the spooler library given, which the port uses for as
// long as it lives (a test's stand-in for some of its calls).
struct SpoolerLibrary;
OpenedPrinter openSpoolerPrinter(const SpoolerLibrary& cups, const DeviceWait& wait = {});

// ---- Both

// The line printer device at the first of these paths that opens, else the
// spooler; else DeviceUnavailable.
OpenedPrinter openPrinterPort(std::span<const std::string> devicePaths, const DeviceWait& wait = {});

}  // namespace kestralin
