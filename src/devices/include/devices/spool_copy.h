// What a spooler job has been sent, kept as it goes in a temporary file that
// has no name (it goes when the copy does), so that a job the spooler loses
// can be sent again from its first byte. Only a block of it is ever held in
// memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "cipher/file_layer.h"
#include "shared/error_code.h"

namespace kestralin {

class SpoolCopy {
public:
    static constexpr size_t kBlock = 64 << 10;

    // The copy is made in $TMPDIR when that is an absolute path to a
    // directory the operator can write, else in `fallbackDirectory`.
    explicit SpoolCopy(FileLayer& layer = FileLayer::host(), std::string fallbackDirectory = "/tmp")
        : layer_(layer), fallback_(std::move(fallbackDirectory)) {}
    ~SpoolCopy();
    SpoolCopy(const SpoolCopy&) = delete;
    SpoolCopy& operator=(const SpoolCopy&) = delete;

    // Makes the file the first time; then nothing. A failure is DiskFull,
    // TooManyFiles or OutOfMemory where the fallback directory's disk has
    // that trouble, else DeviceUnavailable: no copy can be had.
    ErrorCode open();
    bool isOpen() const { return fd_ >= 0; }

    // Space for `size` more bytes (at most kBlock) that append() then takes
    // without failing: writes out what the block holds when it must. Nothing
    // is lost by a failure.
    ErrorCode makeSpace(size_t size) { return used_ + size <= kBlock ? ErrorCode::None : writeOut(); }
    void append(std::span<const uint8_t> bytes) {
        uint8_t* to = block_.get() + used_;
        if (bytes.size() <= kFew)
            for (uint8_t byte : bytes) *to++ = byte;  // the printer stream's usual piece, without a call
        else
            std::memcpy(to, bytes.data(), bytes.size());
        used_ += bytes.size();
    }
    // Every byte taken so far.
    uint64_t size() const { return written_ + used_; }

    // Every byte taken so far, in order, handed to `send` a block at a time.
    // The first failure, of the file or of `send`, ends it and is its result.
    ErrorCode replay(const std::function<ErrorCode(std::span<const uint8_t>)>& send);

private:
    static constexpr size_t kFew = 4;
    ErrorCode writeOut();

    FileLayer& layer_;
    std::string fallback_;
    int fd_ = -1;
    std::unique_ptr<uint8_t[]> block_;
    size_t used_ = 0;      // bytes in block_ not yet in the file
    uint64_t written_ = 0;  // bytes in the file
};

}  // namespace kestralin
