#include "devices/spool_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace kestralin {

namespace {

// $TMPDIR as the C library's and the spooler's own tools take it: only an
// absolute path to a directory the operator can write; else nothing.
std::optional<std::string> usableTemporaryDirectory() {
    const char* dir = std::getenv("TMPDIR");
    if (dir == nullptr || dir[0] != '/') return std::nullopt;
    struct stat info {};
    if (::stat(dir, &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
    if (::faccessat(AT_FDCWD, dir, W_OK | X_OK, AT_EACCESS) != 0) return std::nullopt;
    return dir;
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

struct ErrnoCode {
    int error;
    ErrorCode code;
};

// Troubles of the disk the copy is on, as the disk's own codes where a
// prompt can have them mended; any other trouble leaves no copy to be had.
constexpr std::array<ErrnoCode, 6> kErrnoCodes{{
    {ENOSPC, ErrorCode::DiskFull},
    {EDQUOT, ErrorCode::DiskFull},
    {EFBIG, ErrorCode::DiskFull},
    {EMFILE, ErrorCode::TooManyFiles},
    {ENFILE, ErrorCode::TooManyFiles},
    {ENOMEM, ErrorCode::OutOfMemory},
}};

}  // namespace

ErrorCode spoolCopyErrorCode(int error) {
    for (const ErrnoCode& row : kErrnoCodes)
        if (row.error == error) return row.code;
    return error == EIO ? ErrorCode::DeviceIoError : ErrorCode::DeviceUnavailable;
}

SpoolCopy::~SpoolCopy() {
    if (fd_ >= 0) ::close(fd_);
}

ErrorCode SpoolCopy::open() {
    if (fd_ >= 0) return ErrorCode::None;
    if (!block_) block_ = std::make_unique_for_overwrite<uint8_t[]>(kBlock);
    // $TMPDIR first when it will do, then the fallback: a copy that cannot be
    // made in either is refused as its last directory's trouble.
    int fd = -1;
    if (const std::optional<std::string> dir = usableTemporaryDirectory()) fd = openUnnamed(*dir);
    if (fd < 0) fd = openUnnamed(fallback_);
    if (fd < 0) {
        const ErrorCode code = spoolCopyErrorCode(errno);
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
        const ssize_t n = ::pwrite(fd_, block_.get() + done, used_ - done, written_ + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            code = n < 0 ? spoolCopyErrorCode(errno) : ErrorCode::DeviceIoError;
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
        if (n < 0) return spoolCopyErrorCode(errno);
        if (n == 0) return ErrorCode::DeviceIoError;  // shorter than what was written to it
        if (const ErrorCode code = send({block_.get(), static_cast<size_t>(n)}); code != ErrorCode::None) return code;
        at += n;
    }
    return ErrorCode::None;
}

}  // namespace kestralin
