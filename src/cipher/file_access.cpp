#include "cipher/file_access.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <string>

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

// An open that fails once it has the file: the descriptor is given back and
// the failure is the code given, or the code of the host's errno (kept from
// before the close).
ErrorCode abandon(FileLayer& layer, int fd, ErrorCode code) {
    layer.close(fd);
    return code;
}
ErrorCode abandon(FileLayer& layer, int fd, FileStep step) {
    const int error = errno;
    layer.close(fd);
    return codeForErrno(error, step);
}

}  // namespace

ErrorCode InputFile::open(std::string_view name, InputMode mode) {
    close();
    const HostPath host = hostPathOf(name, layer_.workingDirectoryDepth());
    if (host.code != ErrorCode::None) return host.code;
    const int fd = layer_.open(host.path.c_str(), O_RDONLY, 0);
    if (fd < 0) {
        const int error = errno;
        FileStatus parent;
        // A missing file is not a missing directory: only the first gets a new name.
        if (error == ENOENT && layer_.status(parentOf(host.path).c_str(), parent) != 0) return ErrorCode::PathNotFound;
        return codeForErrno(error, FileStep::OpenInput);
    }
    FileStatus info;
    if (layer_.status(fd, info) != 0 || info.directory) return abandon(layer_, fd, ErrorCode::PathFileAccessError);
    // Another program's lock on the file is a sharing refusal (devices such
    // as /dev/null are shared by everyone and not locked).
    if (info.regular && layer_.lock(fd, false) != 0) return abandon(layer_, fd, FileStep::OpenInput);
    if (!buffer_) buffer_ = PageBlock::make(kBlock);
    fd_ = fd;
    mode_ = mode;
    pos_ = stop_ = 0;
    ended_ = eof_ = false;
    device_ = info.device;
    inode_ = info.inode;
    return ErrorCode::None;
}

void InputFile::close() {
    if (fd_ >= 0) layer_.close(fd_);
    fd_ = -1;
}

ErrorCode InputFile::fill() {
    if (pos_ < stop_ || ended_ || eof_) return ErrorCode::None;
    const std::ptrdiff_t n = layer_.read(fd_, buffer_.get(), kBlock);
    // Interrupted by a signal: nothing read yet, and the caller gets to see
    // whether the signal ends the program.
    if (n < 0 && errno == EINTR) return ErrorCode::None;
    if (n < 0) return codeForErrno(errno, FileStep::Transfer);
    pos_ = 0;
    stop_ = static_cast<size_t>(n);
    eof_ = n == 0;
    if (mode_ == InputMode::Text) {
        // Nothing at or after the first 1A is ever taken.
        if (const void* mark = std::memchr(buffer_.get(), 0x1A, stop_)) {
            stop_ = static_cast<size_t>(static_cast<const uint8_t*>(mark) - buffer_.get());
            ended_ = true;
        }
    }
    return ErrorCode::None;
}

ErrorCode OutputFile::open(std::string_view name, const InputFile* input) {
    close();
    const HostPath host = hostPathOf(name, layer_.workingDirectoryDepth());
    if (host.code != ErrorCode::None) return host.code;
    // Opened without truncation, so that the input is never emptied by its own name.
    const int fd = layer_.open(host.path.c_str(), O_WRONLY | O_CREAT, 0666);
    if (fd < 0) return codeForErrno(errno, FileStep::OpenOutput);
    FileStatus info;
    if (layer_.status(fd, info) != 0) return abandon(layer_, fd, FileStep::OpenOutput);
    if (input && input->isOpen() && info.device == input->device() && info.inode == input->inode())
        return abandon(layer_, fd, ErrorCode::FileAlreadyOpen);
    // A file without write permission is read-only even to a superuser.
    if (info.regular && !info.writable) return abandon(layer_, fd, ErrorCode::PathFileAccessError);
    if (info.regular && layer_.lock(fd, true) != 0) return abandon(layer_, fd, FileStep::OpenOutput);
    // Only a file with contents is emptied: the file system treats a file
    // truncated to nothing as a replaced one and writes it out at close.
    if (info.regular && info.size > 0 && layer_.empty(fd) != 0) return abandon(layer_, fd, FileStep::OpenOutput);
    if (!buffer_) buffer_ = PageBlock::make(kBlock);
    used_ = 0;
    fd_ = fd;
    return ErrorCode::None;
}

ErrorCode OutputFile::writeOut(const uint8_t* bytes, size_t size, size_t& written) {
    written = 0;
    while (written < size) {
        const std::ptrdiff_t n = layer_.write(fd_, bytes + written, size - written);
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
