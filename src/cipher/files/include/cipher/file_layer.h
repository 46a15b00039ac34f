// The host calls the job's files go through, every one the open and the
// transfers make, so that a test can put a failing one in the place of any.
// Each fails as the host does: -1, with errno set. No host header here: the
// dialogs see this through file_access.h.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "console/cp437.h"

namespace kestralin {

// What the open needs to know of a file.
struct FileStatus {
    bool directory = false;
    bool regular = false;
    bool fifo = false;
    bool symbolicLink = false;  // only a look at the name itself (linkStatus) sees one
    bool writable = false;  // any write permission bit set
    bool sticky = false;    // a directory whose names only their owners may take away
    bool worldWritable = false;
    uint32_t owner = 0;     // the user the file belongs to
    uint64_t size = 0;
    uint64_t device = 0;
    uint64_t inode = 0;
};

class FileLayer {
public:
    virtual ~FileLayer() = default;
    // open(2), close-on-exec; flags and mode as the host has them.
    virtual int open(const char* path, int flags, unsigned mode);
    virtual std::ptrdiff_t read(int fd, void* buffer, size_t size);
    virtual std::ptrdiff_t write(int fd, const void* bytes, size_t size);
    // pread(2) and pwrite(2): at `offset`, the file's position untouched.
    virtual std::ptrdiff_t readAt(int fd, void* buffer, size_t size, uint64_t offset);
    virtual std::ptrdiff_t writeAt(int fd, const void* bytes, size_t size, uint64_t offset);
    // A file for reading and writing, only the owner's, in `directory`,
    // without a name (O_TMPFILE); where the file system has no such files, a
    // named one that loses its name at once.
    virtual int openUnnamed(const char* directory);
    virtual int close(int fd);
    // stat(2) of a path, fstat(2) of an open file, lstat(2) of the name itself.
    virtual int status(const char* path, FileStatus& status);
    virtual int status(int fd, FileStatus& status);
    virtual int linkStatus(const char* path, FileStatus& status);
    // fcntl(2): reads and writes of the descriptor wait again (O_NONBLOCK off),
    // or return at once when they would wait (O_NONBLOCK on).
    virtual int setBlocking(int fd);
    virtual int setNonBlocking(int fd);
    // poll(2) until the descriptor can be read or has hung up: 0; -1 with
    // EINTR when a signal came first.
    virtual int awaitReadable(int fd);
    // poll(2) until the descriptor has space for a write, has hung up or
    // failed: 0; -1 with EINTR when a signal came first.
    virtual int awaitWritable(int fd);
    // open(2), waiting, of a FIFO whose other end is still to come. The host
    // has nothing to poll for a reader's coming, so a helper process makes
    // the open and hands the descriptor over, while this process waits in
    // awaitReadable; the helper goes when the wait is given up. -1 with the
    // open's errno, or EINTR when the wait was cut short.
    virtual int openAwaitingPartner(const char* path, int flags);
    // A call came back with EINTR: a signal cut it short. Returns for the
    // call to be made again; a layer that knows of signals that end the
    // program ends it here instead.
    virtual void interrupted() {}
    // flock(2) without waiting: shared, or exclusive.
    virtual int lock(int fd, bool exclusive);
    // ftruncate(2) to nothing.
    virtual int empty(int fd);
    // How many directories the working directory lies below the root (0 when
    // it cannot be told).
    virtual int workingDirectoryDepth();
    // How the operator's locale spells the page's glyphs in file names; UTF-8 here.
    virtual const GlyphSpelling& nameSpelling() { return utf8GlyphSpelling(); }
    // geteuid(2): the operator, as the host's permissions see the program.
    virtual uint32_t effectiveUser();
    // A page-aligned block of `size` bytes (a multiple of the page) for a
    // file's transfers, given back with std::free; nullptr when there is no
    // memory for it.
    virtual void* allocateBlock(size_t size);

    static FileLayer& host();
};

// A host call made again for as long as a signal cuts it short (the layer
// ends the program there when the signal is one that ends it).
template <typename Call>
auto uninterrupted(FileLayer& layer, Call call) {
    for (;;) {
        const auto result = call();
        if (result >= 0 || errno != EINTR) return result;
        layer.interrupted();
    }
}

}  // namespace kestralin
