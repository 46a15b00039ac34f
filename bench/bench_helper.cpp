// Probes for the benchmarks, built beside the program and never installed:
//
//   bench_helper kernel              the cipher kernel this processor gets
//   bench_helper print TEXT DEVICE   TEXT through the printer stream to the
//                                    line printer at DEVICE (a stand-in file)
//
// Exit status 0 when it all went; 1 with a line on standard error otherwise.
#include <cstdio>
#include <cstring>
#include <string>

#include "cipher/file_access.h"
#include "cipher/seed_cipher.h"
#include "devices/printer_backends.h"
#include "devices/printer_stream.h"

namespace {

using namespace kestralin;

int fail(const char* what, ErrorCode code) {
    std::fprintf(stderr, "bench_helper: %s: %s\n", what, std::string(messageFor(code)).c_str());
    return 1;
}

// What the cipher runs here: the arithmetic forms (whole seeds, halves, other
// fractions) and the runs (the hair's-breadth seeds) through the kernel's loops.
int kernel() {
    std::printf("%s\n", std::string(cipherKernelName(bestCipherKernel())).c_str());
    return 0;
}

// The same sends as a decode to the printer makes, without the decoding.
int print(const char* text, const char* device) {
    InputFile input;
    if (const Failure failure = input.open("", text, InputMode::Binary); failure.code != ErrorCode::None)
        return fail(text, failure.code);
    const std::string paths[] = {device};
    auto port = openLinePrinter(paths);
    if (!port) return fail(device, ErrorCode::DeviceUnavailable);
    PrinterStream stream(*port);
    for (;;) {
        if (const ErrorCode code = input.fill(); code != ErrorCode::None) return fail(text, code);
        if (input.atEnd()) break;
        const auto block = input.available();
        if (const Sent sent = stream.write(block); !sent.ok()) return fail(device, sent.code);
        input.consume(block.size());
    }
    if (const ErrorCode code = stream.finish(); code != ErrorCode::None) return fail(device, code);
    return port->close() == ErrorCode::None ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "kernel") == 0) return kernel();
    if (argc == 4 && std::strcmp(argv[1], "print") == 0) return print(argv[2], argv[3]);
    std::fprintf(stderr, "usage: bench_helper kernel | bench_helper print TEXT DEVICE\n");
    return 2;
}
