// The file library: the host's file calls (file_layer.h) and their waits spent
// at the console (console_file_layer.h), the operator's names as host paths
// (host_name.h), the host's failure reports as the program's codes
// (file_errors.h), and here the job's two disk files.
//
// The job's two disk files: the input read from its start, the output
// written from empty. Both are buffered in large blocks, yet every failure
// keeps the exact byte semantics: a failed read is repeated from the same
// byte; the output file is a ByteSink and keeps its contract.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string_view>

#include "cipher/file_layer.h"
#include "shared/byte_sink.h"
#include "shared/error_code.h"

namespace kestralin {

// A page-aligned buffer: the kernel copies into and out of an unaligned one
// at half the speed.
struct PageAlignedBuffer {
    struct Free {
        void operator()(uint8_t* bytes) const { std::free(bytes); }
    };
    // Empty when there is no memory for it.
    static std::unique_ptr<uint8_t[], Free> make(FileLayer& layer, size_t size) {
        return std::unique_ptr<uint8_t[], Free>(static_cast<uint8_t*>(layer.allocateBlock(size)));
    }
};

enum class InputMode {
    Text,    // a plain text: it ends at its first 1A byte
    Binary,  // an encoded file: read whole, 1A is data
};

class InputFile {
public:
    static constexpr size_t kBlock = 1 << 20;

    explicit InputFile(FileLayer& layer = FileLayer::host()) : layer_(layer) {}
    ~InputFile() { close(); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Under the operator's directory answer and name answer, joined as typed.
    // A repeated open starts afresh. OutOfMemory, with nothing opened, when
    // there is no memory for the block.
    Failure open(std::string_view directory, std::string_view name, InputMode mode);
    bool isOpen() const { return fd_ >= 0; }
    void close();

    // Buffers the next bytes, if the file has any: the one step of reading
    // that can fail. Nothing is lost by a failure. A read interrupted by a
    // signal succeeds with nothing buffered.
    ErrorCode fill();
    // After fill(): no further byte can be read (the physical end, or a 1A in text mode).
    bool atEnd() const { return pos_ == stop_ && (ended_ || eof_); }
    // After fill(): the buffered bytes up to the end; the pass may change them in place.
    std::span<uint8_t> available() { return {buffer_.get() + pos_, stop_ - pos_}; }
    void consume(size_t count) { pos_ += count; }

    uint64_t device() const { return device_; }
    uint64_t inode() const { return inode_; }

private:
    ErrorCode awaitWriter(int fd);
    // `count` bytes read into the buffer, up to a 1A in text mode; none is the end.
    void take(size_t count);

    FileLayer& layer_;
    std::unique_ptr<uint8_t[], PageAlignedBuffer::Free> buffer_;
    int fd_ = -1;
    InputMode mode_ = InputMode::Text;
    size_t pos_ = 0;
    size_t stop_ = 0;  // the end of what may be taken from the buffer
    bool ended_ = false;  // a 1A was met in text mode
    bool eof_ = false;
    uint64_t device_ = 0;
    uint64_t inode_ = 0;
};

class OutputFile final : public ByteSink {
public:
    static constexpr size_t kBlock = 64 << 10;

    explicit OutputFile(FileLayer& layer = FileLayer::host()) : layer_(layer) {}
    // Written out as far as it goes and released: a partial output stays.
    ~OutputFile() override;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Created, or emptied when it exists. FileAlreadyOpen when it is the same
    // file as `input` (by device and inode), which is then left untouched.
    // Only a file that was there before this open can be refused as read-only.
    // OutOfMemory, with nothing created or emptied, when there is no memory
    // for the block.
    Failure open(std::string_view directory, std::string_view name, const InputFile* input);
    bool isOpen() const { return fd_ >= 0; }

    // Appends bytes, all of them unless one fails: then the count is of the
    // bytes kept before the first one that failed.
    Sent write(std::span<const uint8_t> bytes) override;
    // Writes out what is buffered.
    ErrorCode flush() override;
    // Writes out, then releases; closing a file that is not open does nothing.
    ErrorCode close();

private:
    // The descriptor, or -1 with errno or with `refusal` set.
    int openOrCreate(const char* path, bool& created, ErrorCode& refusal);
    Sent writeOut(const uint8_t* bytes, size_t size);

    FileLayer& layer_;
    std::unique_ptr<uint8_t[], PageAlignedBuffer::Free> buffer_;
    size_t used_ = 0;
    int fd_ = -1;
};

}  // namespace kestralin
