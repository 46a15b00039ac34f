#include "dialogs/printer_stream.h"

namespace kestralin {

namespace {

constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;
constexpr uint8_t kBs = 0x08;
constexpr int kWidth = 80;

// The bytes for one byte of text, with the column count kept.
PrinterBytes printerBytesFor(uint8_t byte, int& column) {
    PrinterBytes out;
    out.bytes[out.size++] = byte;
    if (byte >= 0x20 && ++column == kWidth) {
        out.bytes[out.size++] = kCr;
        out.bytes[out.size++] = kLf;
        column = 0;
    } else if (byte == kCr) {
        out.bytes[out.size++] = kLf;
        column = 0;
    } else if (byte == kBs && column > 0) {
        --column;
    }
    return out;
}

}  // namespace

ErrorCode PrinterStream::flush() {
    while (sent_ < pending_.size) {
        size_t sent = 0;
        const ErrorCode code =
            port_.send(std::span<const uint8_t>(pending_.bytes.data() + sent_, pending_.size - sent_), sent);
        sent_ += sent;
        if (code != ErrorCode::None) return code;
    }
    return ErrorCode::None;
}

ErrorCode PrinterStream::write(uint8_t byte, bool& taken) {
    taken = false;
    if (const ErrorCode code = flush(); code != ErrorCode::None) return code;
    pending_ = printerBytesFor(byte, column_);
    sent_ = 0;
    taken = true;
    return flush();
}

}  // namespace kestralin
