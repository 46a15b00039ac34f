// A disk for tests: the host's files through the file layer, with a byte
// budget and faults to order. Writes go through untouched until `budget`
// bytes have gone out; from then on each write is refused (errno
// `writeErrno`) `writeFailures` times (kEveryWrite: until the test gives it
// more budget), after which it takes everything again. Reads fail with EIO
// `readFailures` times once `readsBeforeFailure` reads went through; opens
// fail with `openErrno` `openFailures` times. It counts the descriptors it
// hands out and gets back, to show none is left open.
#pragma once

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

#include "cipher/file_layer.h"

namespace kestralin::testing_support {

class FaultyDisk : public FileLayer {
public:
    static constexpr int kEveryWrite = INT_MAX;

    size_t budget = SIZE_MAX;
    int writeFailures = 0;
    int writeErrno = ENOSPC;
    // Called once, by the first write that reaches the file after the last
    // refusal.
    std::function<void()> onRepeat;
    int readsBeforeFailure = 0;
    int readFailures = 0;
    int openFailures = 0;
    int openErrno = EMFILE;
    int opened = 0;
    int closed = 0;

    int open(const char* path, int flags, unsigned mode) override {
        if (openFailures > 0) {
            --openFailures;
            errno = openErrno;
            return -1;
        }
        return counted(FileLayer::open(path, flags, mode));
    }
    int openAwaitingPartner(const char* path, int flags) override {
        return counted(FileLayer::openAwaitingPartner(path, flags));
    }
    int close(int fd) override {
        ++closed;
        return FileLayer::close(fd);
    }
    std::ptrdiff_t write(int fd, const void* bytes, size_t size) override {
        if (budget == 0 && writeFailures > 0) {
            if (writeFailures != kEveryWrite) --writeFailures;
            failed_ = true;
            errno = writeErrno;
            return -1;
        }
        const size_t allowed = writeFailures > 0 ? std::min(size, budget) : size;
        const std::ptrdiff_t n = FileLayer::write(fd, bytes, allowed);
        if (n > 0 && budget != SIZE_MAX) budget -= std::min(budget, static_cast<size_t>(n));
        if (n > 0 && failed_ && writeFailures == 0 && onRepeat) std::exchange(onRepeat, nullptr)();
        return n;
    }
    std::ptrdiff_t read(int fd, void* buffer, size_t size) override {
        if (readsBeforeFailure == 0 && readFailures > 0) {
            --readFailures;
            errno = EIO;
            return -1;
        }
        if (readsBeforeFailure > 0) --readsBeforeFailure;
        return FileLayer::read(fd, buffer, size);
    }

private:
    int counted(int fd) {
        opened += fd >= 0;
        return fd;
    }

    bool failed_ = false;
};

}  // namespace kestralin::testing_support
