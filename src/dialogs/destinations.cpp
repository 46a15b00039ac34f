#include "dialogs/destinations.h"

#include <iterator>
#include <string_view>

namespace kestralin {

ErrorCode PrinterSink::write(std::span<const uint8_t> bytes, size_t& accepted) {
    accepted = 0;
    if (bytes.empty()) return stream_.flush();
    for (uint8_t byte : bytes) {
        bool taken = false;
        const ErrorCode code = stream_.write(byte, taken);
        accepted += taken;
        if (code != ErrorCode::None) return code;
    }
    return ErrorCode::None;
}

ErrorCode PrinterSink::finish() {
    constexpr uint8_t kEnding[] = {0x0C, 0x0D};  // the stream adds the LF after the CR
    while (endingTaken_ < std::size(kEnding)) {
        bool taken = false;
        const ErrorCode code = stream_.write(kEnding[endingTaken_], taken);
        endingTaken_ += taken;
        if (code != ErrorCode::None) return code;
    }
    return stream_.flush();
}

ErrorCode ScreenSink::write(std::span<const uint8_t> bytes, size_t& accepted) {
    Screen& screen = console_.screen();
    // Frames while the text arrives: the console shows at most one per interval.
    constexpr size_t kBytesBetweenFrames = 4096;
    for (size_t i = 0; i < bytes.size(); ++i) {
        screen.printItem(std::string_view(reinterpret_cast<const char*>(&bytes[i]), 1));
        if (i % kBytesBetweenFrames == kBytesBetweenFrames - 1) console_.working();
    }
    accepted = bytes.size();
    return ErrorCode::None;
}

}  // namespace kestralin
