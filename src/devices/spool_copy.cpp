#include "devices/spool_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cipher/file_errors.h"

namespace kestralin {

namespace {

std::string temporaryDirectory() {
    const char* dir = std::getenv("TMPDIR");
    return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

// A file without a name in `dir`; where the file system has no such files, a
// named one that loses its name at once.
int openUnnamed(const std::string& dir) {
    int fd;
    do {
        fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR)) return fd;
    std::string path = dir + "/kestralin-spool-XXXXXX";
    fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(path.c_str());
    return fd;
}

}  // namespace

SpoolCopy::~SpoolCopy() {
    if (fd_ >= 0) ::close(fd_);
}

ErrorCode SpoolCopy::open() {
    if (fd_ >= 0) return ErrorCode::None;
    if (!block_) block_ = std::make_unique_for_overwrite<uint8_t[]>(kBlock);
    const int fd = openUnnamed(temporaryDirectory());
    if (fd < 0) return codeForErrno(errno, FileStep::SpoolCopy);
    fd_ = fd;
    used_ = 0;
    written_ = 0;
    return ErrorCode::None;
}

ErrorCode SpoolCopy::writeOut() {
    size_t done = 0;
    ErrorCode code = ErrorCode::None;
    while (done < used_) {
        const ssize_t n = ::pwrite(fd_, block_.get() + done, used_ - done, written_ + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            code = n < 0 ? codeForErrno(errno, FileStep::SpoolCopy) : ErrorCode::DeviceIoError;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // What went out leaves the block; the rest waits for the next try.
    std::memmove(block_.get(), block_.get() + done, used_ - done);
    used_ -= done;
    written_ += static_cast<off_t>(done);
    return code;
}

ErrorCode SpoolCopy::replay(const std::function<ErrorCode(std::span<const uint8_t>)>& send) {
    if (const ErrorCode code = writeOut(); code != ErrorCode::None) return code;
    for (off_t at = 0; at < written_;) {
        const size_t want = static_cast<size_t>(std::min<off_t>(static_cast<off_t>(kBlock), written_ - at));
        const ssize_t n = ::pread(fd_, block_.get(), want, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return codeForErrno(errno, FileStep::SpoolCopy);
        if (n == 0) return ErrorCode::DeviceIoError;  // shorter than what was written to it
        if (const ErrorCode code = send({block_.get(), static_cast<size_t>(n)}); code != ErrorCode::None) return code;
        at += n;
    }
    return ErrorCode::None;
}

}  // namespace kestralin
