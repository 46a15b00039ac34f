#include "cipher/file_layer.h"

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestralin {

namespace {

FileStatus statusOf(const struct stat& info) {
    FileStatus status;
    status.directory = S_ISDIR(info.st_mode);
    status.regular = S_ISREG(info.st_mode);
    status.writable = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    status.size = static_cast<uint64_t>(info.st_size);
    status.device = info.st_dev;
    status.inode = info.st_ino;
    return status;
}

}  // namespace

FileLayer& FileLayer::host() {
    static FileLayer layer;
    return layer;
}

int FileLayer::open(const char* path, int flags, unsigned mode) {
    return ::open(path, flags | O_CLOEXEC, static_cast<mode_t>(mode));
}

std::ptrdiff_t FileLayer::read(int fd, void* buffer, size_t size) { return ::read(fd, buffer, size); }

std::ptrdiff_t FileLayer::write(int fd, const void* bytes, size_t size) { return ::write(fd, bytes, size); }

int FileLayer::close(int fd) { return ::close(fd); }

int FileLayer::status(const char* path, FileStatus& status) {
    struct stat info {};
    if (::stat(path, &info) != 0) return -1;
    status = statusOf(info);
    return 0;
}

int FileLayer::status(int fd, FileStatus& status) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return -1;
    status = statusOf(info);
    return 0;
}

// A conflicting lock fails at once with EWOULDBLOCK, on Linux the same as EAGAIN.
int FileLayer::lock(int fd, bool exclusive) { return ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB); }

int FileLayer::empty(int fd) { return ::ftruncate(fd, 0); }

int FileLayer::workingDirectoryDepth() {
    char buffer[PATH_MAX];
    // An unobtainable path counts as depth 0, like the root; "/home/user" gives 2.
    if (getcwd(buffer, sizeof buffer) == nullptr) return 0;
    int depth = 0;
    for (const char* p = buffer; *p; ++p)
        if (*p == '/' && p[1] != '\0' && p[1] != '/') ++depth;
    return depth;
}

// Null when memory runs out; the block is released with std::free.
void* FileLayer::allocateBlock(size_t size) { return std::aligned_alloc(4096, size); }

}  // namespace kestralin
