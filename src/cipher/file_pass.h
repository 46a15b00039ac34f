// One run over the input: every byte read, put through the cipher and
// written to the job's output, while the screen shows that work goes on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "cipher/file_access.h"
#include "cipher/seed_cipher.h"
#include "console/console.h"
#include "recovery/error_code.h"
#include "recovery/trap.h"

namespace kestralin {

enum class OutputSink { DiskFile, Printer, Screen };

// Where a pass writes.
class Sink {
public:
    virtual ~Sink() = default;
    virtual OutputSink kind() const = 0;
    // Takes bytes in order. On a failure, `accepted` counts the bytes taken:
    // a byte taken is never asked for again; what of it could not go out yet
    // is sent first by the next write, which may be empty.
    virtual ErrorCode write(std::span<const uint8_t> bytes, size_t& accepted) = 0;
    // Sends out what earlier writes took but still hold: a write repeated
    // after a failure has been carried out only once this has gone through.
    virtual ErrorCode flush() { return ErrorCode::None; }
};

class DiskSink : public Sink {
public:
    explicit DiskSink(OutputFile& file) : file_(file) {}
    OutputSink kind() const override { return OutputSink::DiskFile; }
    ErrorCode write(std::span<const uint8_t> bytes, size_t& accepted) override { return file_.write(bytes, accepted); }
    ErrorCode flush() override { return file_.flush(); }

private:
    OutputFile& file_;
};

// Returns when the input has ended; both files stay open.
void runPass(Console& console, Trap& trap, Direction direction, float seed, InputFile& input, Sink& sink);

}  // namespace kestralin
