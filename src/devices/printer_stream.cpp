#include "devices/printer_stream.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestralin {

namespace {

constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;
constexpr uint8_t kBs = 0x08;
constexpr int kWidth = 80;

// Copies the printable bytes (20 hex or more) of the first `most` before the
// first control byte, and says how many. `from` holds `readable` bytes, at
// least `most`; `to` takes up to 15 bytes past `most`, which count for
// nothing.
size_t copyPrintable(const uint8_t* from, size_t most, size_t readable, uint8_t* to) {
    size_t run = 0;
#if defined(__SSE2__)
    // Sixteen at a time where the processor family has it, past `most` if
    // need be: a byte at most 1F hex is its own unsigned minimum with 1F.
    const __m128i highestControl = _mm_set1_epi8(0x1F);
    for (; run < most && run + 16 <= readable; run += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + run));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + run), bytes);
        const auto controls = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(bytes, highestControl), bytes)));
        if (controls != 0) return std::min(run + static_cast<size_t>(std::countr_zero(controls)), most);
    }
    if (run >= most) return most;
#else
    // Eight at a time elsewhere: a byte below 20 hex borrows in the
    // subtraction, which sets its top bit where the byte's own is clear; a
    // borrow only reaches the bytes after it, so the first one set is the
    // first control byte.
    constexpr uint64_t kOnes = 0x0101010101010101u;
    for (; run + 8 <= most; run += 8) {
        uint64_t word;
        std::memcpy(&word, from + run, 8);
        std::memcpy(to + run, &word, 8);
        if (const uint64_t controls = (word - kOnes * 0x20) & ~word & (kOnes * 0x80)) {
            if constexpr (std::endian::native == std::endian::little)
                return run + static_cast<size_t>(std::countr_zero(controls)) / 8;
            break;
        }
    }
#endif
    (void)readable;
    for (; run < most && from[run] >= 0x20; ++run) to[run] = from[run];
    return run;
}

}  // namespace

ErrorCode PrinterStream::send(size_t end) {
    while (sent_ < end) {
        const Sent sent = port_.write(std::span<const uint8_t>(pending_.data() + sent_, end - sent_));
        sent_ += sent.count;
        if (!sent.ok()) return sent.code;
    }
    return ErrorCode::None;
}

ErrorCode PrinterStream::flush() {
    if (const ErrorCode code = send(size_); code != ErrorCode::None) return code;
    size_ = sent_ = 0;
    return ErrorCode::None;
}

void PrinterStream::fill(std::span<const uint8_t> text, size_t& taken) {
    uint8_t* out = pending_.data();
    size_t size = size_;
    int column = column_;
    // Each pass of the loop ends at most two bytes past kBlock, and may write
    // up to kSpill past it, which count only when used.
    while (taken < text.size() && size < kBlock) {
        // Printable bytes up to the end of the line go out as they are.
        const size_t most = std::min({text.size() - taken, size_t(kWidth - column), kBlock - size});
        const size_t run = copyPrintable(text.data() + taken, most, text.size() - taken, out + size);
        size += run;
        taken += run;
        column += static_cast<int>(run);
        if (run < most) {
            // A control byte: it counts no column; a CR gets its LF, starting
            // the line afresh, and a backspace takes back a column. The LF
            // of a text's CR LF is taken with it.
            const uint8_t byte = text[taken++];
            const bool cr = byte == kCr;
            const bool crLf = cr && taken < text.size() && text[taken] == kLf;
            out[size] = byte;
            out[size + 1] = kLf;
            out[size + 2] = kLf;
            size += crLf ? 3 : cr ? 2 : 1;
            taken += crLf ? 1 : 0;
            column = cr ? 0 : column - (byte == kBs && column > 0 ? 1 : 0);
        }
        // At the 80th column the stream ends the line.
        const bool full = column == kWidth;
        out[size] = kCr;
        out[size + 1] = kLf;
        size += full ? 2 : 0;
        column = full ? 0 : column;
    }
    column_ = column;
    size_ = size;
}

Sent PrinterStream::write(std::span<const uint8_t> text) {
    size_t taken = 0;
    if (const ErrorCode code = flush(); code != ErrorCode::None) return {code, taken};
    for (;;) {
        fill(text, taken);
        if (size_ < kBlock) break;
        // A whole block goes out on its own, so that every send but the last
        // is the same whole number of pages; what its last byte gave past it
        // begins the next.
        if (const ErrorCode code = send(kBlock); code != ErrorCode::None) return {code, taken};
        size_ -= kBlock;
        std::memcpy(pending_.data(), pending_.data() + kBlock, size_);
        sent_ = 0;
    }
    return {flush(), taken};
}

ErrorCode PrinterStream::finish() {
    constexpr uint8_t kEnding[] = {0x0C, 0x0D};  // the stream adds the LF after the CR
    if (endingTaken_ < std::size(kEnding)) {
        const Sent sent = write(std::span(kEnding).subspan(endingTaken_));
        endingTaken_ += sent.count;
        if (!sent.ok()) return sent.code;
    }
    return flush();
}

}  // namespace kestralin
