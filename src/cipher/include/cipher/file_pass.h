// The cipher layer: the seed cipher, the file layer and file access, and
// the file pass. It uses recovery (the trap), the console (the status screen)
// and the shared layer; it knows no device but the disk.
//
// One run over the input: every byte read, put through the cipher and
// written to the job's output, while the screen shows that work goes on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "cipher/file_access.h"
#include "cipher/seed_cipher.h"
#include "console/console.h"
#include "recovery/trap.h"
#include "shared/direction.h"
#include "shared/error_code.h"

namespace kestralin {

// Where a pass writes its bytes: a disk file, or a device the dialogs open.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Takes bytes in order. On a failure, `accepted` counts the bytes taken: a
    // byte taken is never offered again, and what of it could not go out yet
    // waits for flush().
    virtual ErrorCode write(std::span<const uint8_t> bytes, size_t& accepted) = 0;
    // Sends what is waiting; nothing waiting is nothing to do.
    virtual ErrorCode flush() = 0;
};

class DiskSink final : public ByteSink {
public:
    explicit DiskSink(OutputFile& file) : file_(file) {}
    ErrorCode write(std::span<const uint8_t> bytes, size_t& accepted) override { return file_.write(bytes, accepted); }
    ErrorCode flush() override { return file_.flush(); }

private:
    OutputFile& file_;
};

// Whether the status screen ("*** Encoding ***" or "*** Decoding ***" at
// row 12, column 32 of a cleared screen) is drawn before every byte.
enum class StatusScreen { PerByte, None };

struct PassJob {
    Direction direction;
    float seed;
    StatusScreen status;
};

// Returns when the input has ended; both files stay open. A failing read or
// write goes to the trap and is repeated from the byte that failed.
void runPass(Console& console, Trap& trap, const PassJob& job, InputFile& input, ByteSink& sink);

}  // namespace kestralin
