#include "cipher/file_access.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/file.h>

#include "cipher/file_errors.h"
#include "cipher/host_name.h"

namespace kestralin {

namespace {

// The directory part of a host path ("." for a bare name).
std::string parentOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A refusal of the host's open of `path`, as the operator's failure. A
// missing or looping directory is no missing input file, and a length the
// host refuses within the directory answer no new name can mend.
Failure openRefusal(FileLayer& layer, int error, FileStep step, const std::string& path, std::string_view directory,
                    int depth) {
    struct stat info {};
    if (step == FileStep::OpenInput && (error == ENOENT || error == ELOOP) &&
        layer.stat(parentOf(path).c_str(), &info) != 0)
        return ErrorCode::PathNotFound;
    if (error == ENAMETOOLONG) {
        const std::string own = hostPathOf(directory, depth).path;
        const bool refused = !own.empty() && layer.stat(own.c_str(), &info) != 0 && errno == ENAMETOOLONG;
        return {ErrorCode::BadFileName, refused};
    }
    return codeForErrno(error, step);
}

}  // namespace

FileLayer& FileLayer::host() {
    static FileLayer layer;
    return layer;
}

Failure InputFile::open(std::string_view directory, std::string_view name, InputMode mode) {
    close();
    const int depth = workingDirectoryDepth();
    const HostPath host = hostPathOf(directory, name, depth);
    if (host.code != ErrorCode::None) return {host.code, host.inDirectory};
    const int fd = layer_.open(host.path.c_str(), O_RDONLY, 0);
    if (fd < 0) return openRefusal(layer_, errno, FileStep::OpenInput, host.path, directory, depth);
    struct stat info {};
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        layer_.close(fd);
        return ErrorCode::PathFileAccessError;
    }
    // Another program's lock on the file is a sharing refusal (devices such
    // as /dev/null are shared by everyone and not locked).
    if (S_ISREG(info.st_mode) && flock(fd, LOCK_SH | LOCK_NB) != 0) {
        const int error = errno;
        layer_.close(fd);
        return codeForErrno(error, FileStep::OpenInput);
    }
    if (!buffer_) buffer_ = PageBlock::make(kBlock);
    fd_ = fd;
    mode_ = mode;
    pos_ = stop_ = length_ = 0;
    ended_ = eof_ = false;
    device_ = info.st_dev;
    inode_ = info.st_ino;
    return ErrorCode::None;
}

void InputFile::close() {
    if (fd_ >= 0) layer_.close(fd_);
    fd_ = -1;
}

ErrorCode InputFile::fill() {
    if (pos_ < stop_ || ended_ || eof_) return ErrorCode::None;
    const ssize_t n = layer_.read(fd_, buffer_.get(), kBlock);
    // Interrupted by a signal: nothing read yet, and the caller gets to see
    // whether the signal ends the program.
    if (n < 0 && errno == EINTR) return ErrorCode::None;
    if (n < 0) return codeForErrno(errno, FileStep::Transfer);
    pos_ = 0;
    length_ = static_cast<size_t>(n);
    stop_ = length_;
    eof_ = n == 0;
    if (mode_ == InputMode::Text) {
        // Nothing at or after the first 1A is ever taken.
        if (const void* mark = std::memchr(buffer_.get(), 0x1A, length_)) {
            stop_ = static_cast<size_t>(static_cast<const uint8_t*>(mark) - buffer_.get());
            ended_ = true;
        }
    }
    return ErrorCode::None;
}

int OutputFile::openOrCreate(const char* path, bool& created) {
    // Opened without truncation, so that the input is never emptied by its
    // own name. Made new when it can be; a name that vanishes between the
    // two opens is tried again.
    created = false;
    for (int round = 0; round < 3; ++round) {
        int fd = layer_.open(path, O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd >= 0 || errno != EEXIST) {
            created = fd >= 0;
            return fd;
        }
        fd = layer_.open(path, O_WRONLY, 0);
        if (fd >= 0 || errno != ENOENT) return fd;
    }
    // There, yet nothing to open: a symbolic link to nothing. Its target is
    // made through it as ever, and checked as a file that was there.
    return layer_.open(path, O_WRONLY | O_CREAT, 0666);
}

Failure OutputFile::open(std::string_view directory, std::string_view name, const InputFile* input) {
    close();
    const int depth = workingDirectoryDepth();
    const HostPath host = hostPathOf(directory, name, depth);
    if (host.code != ErrorCode::None) return {host.code, host.inDirectory};
    bool created = false;
    const int fd = openOrCreate(host.path.c_str(), created);
    if (fd < 0) return openRefusal(layer_, errno, FileStep::OpenOutput, host.path, directory, depth);
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        const int error = errno;
        layer_.close(fd);
        return codeForErrno(error, FileStep::OpenOutput);
    }
    if (input && input->isOpen() && info.st_dev == input->device() && info.st_ino == input->inode()) {
        layer_.close(fd);
        return ErrorCode::FileAlreadyOpen;
    }
    // A file without write permission is read-only even to a superuser; one
    // this open made under a strict umask is not, it is the job's to write.
    if (!created && S_ISREG(info.st_mode) && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        layer_.close(fd);
        return ErrorCode::PathFileAccessError;
    }
    if (S_ISREG(info.st_mode) && flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        layer_.close(fd);
        return codeForErrno(error, FileStep::OpenOutput);
    }
    // Only a file with contents is emptied: the file system treats a file
    // truncated to nothing as a replaced one and writes it out at close.
    if (S_ISREG(info.st_mode) && info.st_size > 0 && ftruncate(fd, 0) != 0) {
        const int error = errno;
        layer_.close(fd);
        return codeForErrno(error, FileStep::OpenOutput);
    }
    if (!buffer_) buffer_ = PageBlock::make(kBlock);
    used_ = 0;
    fd_ = fd;
    return ErrorCode::None;
}

ErrorCode OutputFile::writeOut(const uint8_t* bytes, size_t size, size_t& written) {
    written = 0;
    while (written < size) {
        const ssize_t n = layer_.write(fd_, bytes + written, size - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return codeForErrno(errno, FileStep::Transfer);
        if (n == 0) return ErrorCode::DeviceIoError;
        written += static_cast<size_t>(n);
    }
    return ErrorCode::None;
}

ErrorCode OutputFile::flush() {
    if (used_ == 0) return ErrorCode::None;
    size_t written = 0;
    const ErrorCode code = writeOut(buffer_.get(), used_, written);
    // What went out leaves the buffer; the rest waits for the repeat.
    std::memmove(buffer_.get(), buffer_.get() + written, used_ - written);
    used_ -= written;
    return code;
}

ErrorCode OutputFile::write(std::span<const uint8_t> bytes, size_t& accepted) {
    accepted = 0;
    if (used_ + bytes.size() > kBlock) {
        if (const ErrorCode code = flush(); code != ErrorCode::None) return code;
    }
    if (bytes.size() >= kBlock) return writeOut(bytes.data(), bytes.size(), accepted);  // large blocks go straight out
    std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
    accepted = bytes.size();
    return ErrorCode::None;
}

ErrorCode OutputFile::writeByte(uint8_t byte) {
    size_t accepted = 0;
    return write({&byte, 1}, accepted);
}

OutputFile::~OutputFile() {
    if (fd_ < 0) return;
    flush();
    layer_.close(fd_);
}

ErrorCode OutputFile::close() {
    if (fd_ < 0) return ErrorCode::None;
    if (const ErrorCode code = flush(); code != ErrorCode::None) return code;
    const int result = layer_.close(fd_);
    fd_ = -1;
    return result == 0 ? ErrorCode::None : codeForErrno(errno, FileStep::Transfer);
}

}  // namespace kestralin
