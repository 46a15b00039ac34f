#include "dialogs/destinations.h"

#include <algorithm>
#include <iterator>

namespace kestralin {

ErrorCode PrinterSink::write(std::span<const uint8_t> bytes, size_t& accepted) {
    accepted = 0;
    while (accepted < bytes.size()) {
        size_t taken = 0;
        const ErrorCode code = stream_.write(bytes.subspan(accepted), taken);
        accepted += taken;
        if (code != ErrorCode::None) return code;
    }
    return ErrorCode::None;
}

ErrorCode PrinterSink::finish() {
    constexpr uint8_t kEnding[] = {0x0C, 0x0D};  // the stream adds the LF after the CR
    if (endingTaken_ < std::size(kEnding)) {
        size_t taken = 0;
        const ErrorCode code = stream_.write(std::span(kEnding).subspan(endingTaken_), taken);
        endingTaken_ += taken;
        if (code != ErrorCode::None) return code;
    }
    return stream_.flush();
}

ErrorCode ScreenSink::write(std::span<const uint8_t> bytes, size_t& accepted) {
    // Each byte is a one-character item; between pieces the console may show
    // a frame (at most one per frame interval).
    constexpr size_t kPiece = 4096;
    for (size_t done = 0; done < bytes.size(); done += kPiece) {
        console_.screen().writeBytes(bytes.data() + done, std::min(kPiece, bytes.size() - done));
        console_.showWhileWorking();
    }
    accepted = bytes.size();
    return ErrorCode::None;
}

}  // namespace kestralin
