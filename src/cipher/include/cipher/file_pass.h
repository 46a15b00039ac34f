// The cipher library: the seed cipher and its kernels (seed_cipher.h), and the
// file pass that puts the job's files through them.
//
// One run over the input: every byte read, put through the cipher and
// written to the job's ByteSink, while the screen shows that work goes on:
// the pass is the one place that shows frames while bytes go out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "cipher/file_access.h"
#include "cipher/seed_cipher.h"
#include "console/console.h"
#include "recovery/trap.h"
#include "shared/byte_sink.h"
#include "shared/direction.h"
#include "shared/error_code.h"

namespace kestralin {

// Whether the status screen ("*** Encoding ***" or "*** Decoding ***" at
// row 12, column 32 of a cleared screen) is drawn before every byte.
enum class StatusScreen { PerByte, None };

struct PassJob {
    Direction direction;
    float seed;
    StatusScreen status;
};

// Returns when the input has ended; both files stay open. A failing read or
// write goes to the trap and is repeated from the byte that failed. Between
// the sink's writes the console may show a frame.
void runPass(Console& console, Trap& trap, const PassJob& job, InputFile& input, ByteSink& sink);

}  // namespace kestralin
