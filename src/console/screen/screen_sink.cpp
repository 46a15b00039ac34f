/*
 * Prints a bounded front part of each write and reports its length.
 */
#include "console/screen_sink.h"

#include <algorithm>

namespace kestralin {

Sent ScreenSink::write(std::span<const uint8_t> bytes) {
    // Of 5000 bytes, 4096 are taken and 904 left.
    const size_t piece = std::min(kPiece, bytes.size());
    screen_.writeBytes(bytes.data(), piece);
    return {ErrorCode::None, piece};
}

}  // namespace kestralin
