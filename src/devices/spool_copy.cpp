#include "devices/spool_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "cipher/file_errors.h"

namespace kestralin {

namespace {

// $TMPDIR as the C library's and the spooler's own tools take it: only an
// absolute path to a directory the operator can write; else nothing.
std::optional<std::string> usableTemporaryDirectory(FileLayer& layer) {
    const char* dir = std::getenv("TMPDIR");
    if (dir == nullptr || dir[0] != '/') return std::nullopt;
    FileStatus info;
    if (layer.status(dir, info) != 0 || !info.directory) return std::nullopt;
    if (::faccessat(AT_FDCWD, dir, W_OK | X_OK, AT_EACCESS) != 0) return std::nullopt;
    return dir;
}

}  // namespace

SpoolCopy::~SpoolCopy() {
    if (fd_ >= 0) layer_.close(fd_);
}

ErrorCode SpoolCopy::open() {
    if (fd_ >= 0) return ErrorCode::None;
    if (!block_) block_ = std::make_unique_for_overwrite<uint8_t[]>(kBlock);
    // $TMPDIR first when it will do, then the fallback: a copy that cannot be
    // made in either is refused as its last directory's trouble.
    const auto openIn = [&](const std::string& dir) {
        return uninterrupted(layer_, [&] { return layer_.openUnnamed(dir.c_str()); });
    };
    int fd = -1;
    if (const std::optional<std::string> dir = usableTemporaryDirectory(layer_)) fd = openIn(*dir);
    if (fd < 0) fd = openIn(fallback_);
    if (fd < 0) {
        const ErrorCode code = codeForErrno(errno, FileStep::SpoolCopy);
        // A disk that cannot be read back where the copy would be is no disk
        // the operator can replace: nowhere to keep the copy.
        return code == ErrorCode::DeviceIoError ? ErrorCode::DeviceUnavailable : code;
    }
    fd_ = fd;
    used_ = 0;
    written_ = 0;
    return ErrorCode::None;
}

ErrorCode SpoolCopy::writeOut() {
    size_t done = 0;
    ErrorCode code = ErrorCode::None;
    while (done < used_) {
        const std::ptrdiff_t n =
            uninterrupted(layer_, [&] { return layer_.writeAt(fd_, block_.get() + done, used_ - done, written_ + done); });
        if (n <= 0) {
            code = n < 0 ? codeForErrno(errno, FileStep::SpoolCopy) : ErrorCode::DeviceIoError;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // What went out leaves the block; the rest waits for the next try.
    std::memmove(block_.get(), block_.get() + done, used_ - done);
    used_ -= done;
    written_ += done;
    return code;
}

ErrorCode SpoolCopy::replay(const std::function<ErrorCode(std::span<const uint8_t>)>& send) {
    if (const ErrorCode code = writeOut(); code != ErrorCode::None) return code;
    for (uint64_t at = 0; at < written_;) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kBlock, written_ - at));
        const std::ptrdiff_t n = uninterrupted(layer_, [&] { return layer_.readAt(fd_, block_.get(), want, at); });
        if (n < 0) return codeForErrno(errno, FileStep::SpoolCopy);
        if (n == 0) return ErrorCode::DeviceIoError;  // shorter than what was written to it
        if (const ErrorCode code = send({block_.get(), static_cast<size_t>(n)}); code != ErrorCode::None) return code;
        at += static_cast<uint64_t>(n);
    }
    return ErrorCode::None;
}

}  // namespace kestralin
