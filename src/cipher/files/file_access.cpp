#include "cipher/file_access.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <utility>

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
        const std::string own = hostPathOf(directory, depth, layer.nameSpelling()).value_or(std::string());
        const bool refused = !own.empty() && layer.status(own.c_str(), info) != 0 && errno == ENAMETOOLONG;
        return {ErrorCode::BadFileName, refused};
    }
    return codeForErrno(error, step);
}

// The descriptor an open has got, given back unless the open keeps it,
// however the open ends: a failure, or a signal that ends the program.
class Held {
public:
    Held(FileLayer& layer, int fd) : layer_(layer), fd_(fd) {}
    ~Held() {
        if (fd_ >= 0) layer_.close(fd_);
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    int keep() { return std::exchange(fd_, -1); }

private:
    FileLayer& layer_;
    int fd_;
};

// How a name that is there already may be opened as the output. Anyone may
// plant a name in a sticky world-writable directory, so a link there is
// followed only when it is the operator's own or the directory owner's (the
// rule the kernel keeps where it protects such links); any other name there
// is opened without following, so that a link put in its place after this
// look is refused by the open itself. Everywhere else links are followed.
enum class Following { Follow, WithoutFollowing, Refused };

Following followingOf(FileLayer& layer, const char* path) {
    const std::string parent = parentOf(path);
    FileStatus directory;
    if (uninterrupted(layer, [&] { return layer.status(parent.c_str(), directory); }) != 0 || !directory.sticky ||
        !directory.worldWritable)
        return Following::Follow;
    FileStatus name;
    if (uninterrupted(layer, [&] { return layer.linkStatus(path, name); }) != 0 || !name.symbolicLink)
        return Following::WithoutFollowing;
    if (name.owner == layer.effectiveUser() || name.owner == directory.owner) return Following::Follow;
    return Following::Refused;
}

}  // namespace

Failure InputFile::open(std::string_view directory, std::string_view name, InputMode mode) {
    close();
    const int depth = layer_.workingDirectoryDepth();
    const HostPath host = hostPathOf(directory, name, depth, layer_.nameSpelling());
    if (!host) return host.error();
    if (!buffer_) buffer_ = PageAlignedBuffer::make(layer_, kBlock);
    if (!buffer_) return ErrorCode::OutOfMemory;
    // A FIFO is opened without waiting for its writer: the wait is the layer's.
    const int fd = uninterrupted(layer_, [&] { return layer_.open(host->c_str(), O_RDONLY | O_NONBLOCK, 0); });
    if (fd < 0) return openRefusal(layer_, errno, FileStep::OpenInput, *host, directory, depth);
    Held held(layer_, fd);
    FileStatus info;
    if (uninterrupted(layer_, [&] { return layer_.status(fd, info); }) != 0 || info.directory)
        return ErrorCode::PathFileAccessError;
    // Another program's lock on the file is a sharing refusal (devices such
    // as /dev/null are shared by everyone and not locked).
    if (info.regular && uninterrupted(layer_, [&] { return layer_.lock(fd, false); }) != 0)
        return codeForErrno(errno, FileStep::OpenInput);
    mode_ = mode;
    pos_ = stop_ = 0;
    ended_ = eof_ = false;
    if (info.fifo) {
        if (const ErrorCode code = awaitWriter(fd); code != ErrorCode::None) return code;
    }
    if (uninterrupted(layer_, [&] { return layer_.setBlocking(fd); }) != 0)
        return codeForErrno(errno, FileStep::OpenInput);
    fd_ = held.keep();
    device_ = info.device;
    inode_ = info.inode;
    return ErrorCode::None;
}

// A read tells whether the FIFO's writer is there (nothing to read yet),
// has been (its first bytes, kept as the first block) or is still to come
// (no bytes and no writer): then the layer waits for it.
ErrorCode InputFile::awaitWriter(int fd) {
    const std::ptrdiff_t n = uninterrupted(layer_, [&] { return layer_.read(fd, buffer_.get(), kBlock); });
    if (n > 0) {
        take(static_cast<size_t>(n));
        return ErrorCode::None;
    }
    if (n < 0) return errno == EAGAIN ? ErrorCode::None : codeForErrno(errno, FileStep::Read);
    if (uninterrupted(layer_, [&] { return layer_.awaitReadable(fd); }) != 0)
        return codeForErrno(errno, FileStep::Read);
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
    if (n < 0) return codeForErrno(errno, FileStep::Read);
    take(static_cast<size_t>(n));
    return ErrorCode::None;
}

void InputFile::take(size_t count) {
    pos_ = 0;
    stop_ = count;
    eof_ = count == 0;
    if (mode_ == InputMode::Text) {
        // Nothing at or after the first 1A is ever taken.
        if (const void* mark = std::memchr(buffer_.get(), 0x1A, stop_)) {
            stop_ = static_cast<size_t>(static_cast<const uint8_t*>(mark) - buffer_.get());
            ended_ = true;
        }
    }
}

int OutputFile::openOrCreate(const char* path, bool& created, ErrorCode& refusal) {
    // Made new when it can be: O_EXCL never follows a symbolic link. Else the
    // file that is there is opened without O_CREAT, so that no sequence of
    // calls makes a file where a link points; and without truncation, so that
    // the input is never emptied by its own name. A name that vanishes
    // between the two opens is tried again.
    created = false;
    for (int round = 0; round < 3; ++round) {
        int fd = uninterrupted(layer_, [&] { return layer_.open(path, O_WRONLY | O_CREAT | O_EXCL, 0666); });
        if (fd >= 0 || errno != EEXIST) {
            created = fd >= 0;
            return fd;
        }
        const Following following = followingOf(layer_, path);
        if (following == Following::Refused) {
            refusal = ErrorCode::PathFileAccessError;
            return -1;
        }
        const int noFollow = following == Following::WithoutFollowing ? O_NOFOLLOW : 0;
        // A FIFO without waiting for its reader: the wait is the layer's.
        fd = uninterrupted(layer_, [&] { return layer_.open(path, O_WRONLY | O_NONBLOCK | noFollow, 0); });
        if (fd >= 0) return fd;
        // Made a link since the look: looked at again.
        if (errno == ELOOP && noFollow != 0) continue;
        FileStatus info;
        if (errno == ENXIO) {
            if (uninterrupted(layer_, [&] { return layer_.status(path, info); }) == 0 && info.fifo)
                return uninterrupted(layer_, [&] { return layer_.openAwaitingPartner(path, O_WRONLY | noFollow); });
            errno = ENXIO;
            return -1;
        }
        if (errno != ENOENT) return fd;
        // There, yet nothing to open: a symbolic link to nothing is never
        // written through, wherever it was planted.
        if (uninterrupted(layer_, [&] { return layer_.linkStatus(path, info); }) == 0 && info.symbolicLink) {
            refusal = ErrorCode::PathFileAccessError;
            return -1;
        }
    }
    // A name that keeps coming and going cannot be opened for now.
    refusal = ErrorCode::TooManyFiles;
    return -1;
}

Failure OutputFile::open(std::string_view directory, std::string_view name, const InputFile* input) {
    close();
    const int depth = layer_.workingDirectoryDepth();
    const HostPath host = hostPathOf(directory, name, depth, layer_.nameSpelling());
    if (!host && host.error().code == ErrorCode::FileNotFound) return ErrorCode::PathFileAccessError;
    if (!host) return host.error();
    if (!buffer_) buffer_ = PageAlignedBuffer::make(layer_, kBlock);
    if (!buffer_) return ErrorCode::OutOfMemory;
    bool created = false;
    ErrorCode refusal = ErrorCode::None;
    const int fd = openOrCreate(host->c_str(), created, refusal);
    if (fd < 0 && refusal != ErrorCode::None) return refusal;
    if (fd < 0) return openRefusal(layer_, errno, FileStep::OpenOutput, *host, directory, depth);
    Held held(layer_, fd);
    FileStatus info;
    if (uninterrupted(layer_, [&] { return layer_.status(fd, info); }) != 0)
        return codeForErrno(errno, FileStep::OpenOutput);
    if (input && input->isOpen() && info.device == input->device() && info.inode == input->inode())
        return ErrorCode::FileAlreadyOpen;
    // A file without write permission is read-only even to a superuser; one
    // this open made under a strict umask is not, it is the job's to write.
    if (!created && info.regular && !info.writable) return ErrorCode::PathFileAccessError;
    if (info.regular && uninterrupted(layer_, [&] { return layer_.lock(fd, true); }) != 0)
        return codeForErrno(errno, FileStep::OpenOutput);
    // Only a file with contents is emptied: the file system treats a file
    // truncated to nothing as a replaced one and writes it out at close.
    if (info.regular && info.size > 0 && uninterrupted(layer_, [&] { return layer_.empty(fd); }) != 0)
        return codeForErrno(errno, FileStep::OpenOutput);
    // A disk file's writes are the host's plain ones. Anything else (a FIFO
    // whose reader may stop, a device) may take nothing for as long as it
    // likes: its writes return at once, and the wait for space is the layer's,
    // where a signal that ends the program is seen.
    if (!created && uninterrupted(layer_, [&] {
            return info.regular ? layer_.setBlocking(fd) : layer_.setNonBlocking(fd);
        }) != 0)
        return codeForErrno(errno, FileStep::OpenOutput);
    used_ = 0;
    fd_ = held.keep();
    return ErrorCode::None;
}

Sent OutputFile::writeOut(const uint8_t* bytes, size_t size) {
    Sent sent;
    while (sent.count < size) {
        const std::ptrdiff_t n = layer_.write(fd_, bytes + sent.count, size - sent.count);
        if (n < 0 && errno == EINTR) {
            layer_.interrupted();
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (uninterrupted(layer_, [&] { return layer_.awaitWritable(fd_); }) != 0)
                return {codeForErrno(errno, FileStep::Write), sent.count};
            continue;
        }
        if (n < 0) return {codeForErrno(errno, FileStep::Write), sent.count};
        if (n == 0) return {ErrorCode::DeviceIoError, sent.count};
        sent.count += static_cast<size_t>(n);
    }
    return sent;
}

ErrorCode OutputFile::flush() {
    if (used_ == 0) return ErrorCode::None;
    const Sent sent = writeOut(buffer_.get(), used_);
    // What went out leaves the buffer; the rest waits for the repeat.
    std::memmove(buffer_.get(), buffer_.get() + sent.count, used_ - sent.count);
    used_ -= sent.count;
    return sent.code;
}

Sent OutputFile::write(std::span<const uint8_t> bytes) {
    if (used_ + bytes.size() > kBlock) {
        if (const ErrorCode code = flush(); code != ErrorCode::None) return {code, 0};
    }
    if (bytes.size() >= kBlock) return writeOut(bytes.data(), bytes.size());  // large blocks go straight out
    std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
    return {ErrorCode::None, bytes.size()};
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
    return result == 0 ? ErrorCode::None : codeForErrno(errno, FileStep::Write);
}

}  // namespace kestralin
