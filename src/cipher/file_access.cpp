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

// A refusal of the host's open of `path`, as the operator's failure. A
// missing or looping directory is no missing input file, and a length the
// host refuses within the directory answer no new name can mend.
Failure openRefusal(FileLayer& layer, int error, FileStep step, const std::string& path, std::string_view directory,
                    int depth) {
    FileStatus info;
    if (step == FileStep::OpenInput && (error == ENOENT || error == ELOOP) &&
        layer.status(parentOf(path).c_str(), info) != 0)
        return ErrorCode::PathNotFound;
    if (error == ENAMETOOLONG) {
        const std::string own = hostPathOf(directory, depth).path;
        const bool refused = !own.empty() && layer.status(own.c_str(), info) != 0 && errno == ENAMETOOLONG;
        return {ErrorCode::BadFileName, refused};
    }
    return codeForErrno(error, step);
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

Failure InputFile::open(std::string_view directory, std::string_view name, InputMode mode) {
    close();
    const int depth = layer_.workingDirectoryDepth();
    const HostPath host = hostPathOf(directory, name, depth);
    if (host.code != ErrorCode::None) return {host.code, host.inDirectory};
    if (!buffer_) buffer_ = PageBlock::make(layer_, kBlock);
    if (!buffer_) return ErrorCode::OutOfMemory;
    const int fd = layer_.open(host.path.c_str(), O_RDONLY, 0);
    if (fd < 0) return openRefusal(layer_, errno, FileStep::OpenInput, host.path, directory, depth);
    FileStatus info;
    if (layer_.status(fd, info) != 0 || info.directory) return abandon(layer_, fd, ErrorCode::PathFileAccessError);
    // Another program's lock on the file is a sharing refusal (devices such
    // as /dev/null are shared by everyone and not locked).
    if (info.regular && layer_.lock(fd, false) != 0) return abandon(layer_, fd, FileStep::OpenInput);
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
    const int depth = layer_.workingDirectoryDepth();
    const HostPath host = hostPathOf(directory, name, depth);
    if (host.code != ErrorCode::None) return {host.code, host.inDirectory};
    if (!buffer_) buffer_ = PageBlock::make(layer_, kBlock);
    if (!buffer_) return ErrorCode::OutOfMemory;
    bool created = false;
    const int fd = openOrCreate(host.path.c_str(), created);
    if (fd < 0) return openRefusal(layer_, errno, FileStep::OpenOutput, host.path, directory, depth);
    FileStatus info;
    if (layer_.status(fd, info) != 0) return abandon(layer_, fd, FileStep::OpenOutput);
    if (input && input->isOpen() && info.device == input->device() && info.inode == input->inode())
        return abandon(layer_, fd, ErrorCode::FileAlreadyOpen);
    // A file without write permission is read-only even to a superuser; one
    // this open made under a strict umask is not, it is the job's to write.
    if (!created && info.regular && !info.writable) return abandon(layer_, fd, ErrorCode::PathFileAccessError);
    if (info.regular && layer_.lock(fd, true) != 0) return abandon(layer_, fd, FileStep::OpenOutput);
    // Only a file with contents is emptied: the file system treats a file
    // truncated to nothing as a replaced one and writes it out at close.
    if (info.regular && info.size > 0 && layer_.empty(fd) != 0) return abandon(layer_, fd, FileStep::OpenOutput);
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
