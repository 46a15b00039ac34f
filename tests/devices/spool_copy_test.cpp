// The spool copy: what a spooler job was sent, kept on disk in a file with no
// name, so that a lost job can be sent again from its first byte.
#include "devices/spool_copy.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "error_code_print.h"
#include "scratch_directory.h"

namespace kestralin {
namespace {

namespace fs = std::filesystem;

// TMPDIR as a test sets it, put back as it was afterwards.
class TemporaryDirectorySetting {
public:
    explicit TemporaryDirectorySetting(const char* value) {
        if (const char* now = std::getenv("TMPDIR")) saved_ = now;
        if (value)
            ::setenv("TMPDIR", value, 1);
        else
            ::unsetenv("TMPDIR");
    }
    ~TemporaryDirectorySetting() {
        if (saved_)
            ::setenv("TMPDIR", saved_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    TemporaryDirectorySetting(const TemporaryDirectorySetting&) = delete;
    TemporaryDirectorySetting& operator=(const TemporaryDirectorySetting&) = delete;

private:
    std::optional<std::string> saved_;
};

// How many files without a name this process holds open in `dir`.
size_t unnamedFilesIn(const fs::path& dir) {
    size_t count = 0;
    std::error_code error;
    for (fs::directory_iterator it("/proc/self/fd", error), end; !error && it != end; it.increment(error)) {
        std::error_code gone;
        const std::string target = fs::read_symlink(it->path(), gone).string();
        if (!gone && target.ends_with(" (deleted)") && fs::path(target).parent_path() == dir) ++count;
    }
    return count;
}

class SpoolCopyTest : public testing::Test {
protected:
    static std::vector<uint8_t> bytes(size_t size) {
        std::mt19937 random(5);
        std::vector<uint8_t> out(size);
        for (auto& b : out) b = static_cast<uint8_t>(random());
        return out;
    }
    // Takes `data` from `from` in pieces of 1, 2, ... bytes and a few whole
    // blocks, as far as it goes; how far it got.
    static size_t take(SpoolCopy& copy, const std::vector<uint8_t>& data, size_t from, ErrorCode& code) {
        size_t at = from;
        code = ErrorCode::None;
        for (size_t piece = 1; at < data.size(); piece = piece * 3 % (SpoolCopy::kBlock + 1) + 1) {
            const size_t size = std::min(piece, data.size() - at);
            code = copy.makeSpace(size);
            if (code != ErrorCode::None) break;
            copy.append({data.data() + at, size});
            at += size;
        }
        return at;
    }
    static std::vector<uint8_t> replayed(SpoolCopy& copy) {
        std::vector<uint8_t> out;
        EXPECT_EQ(copy.replay([&](std::span<const uint8_t> piece) {
            EXPECT_LE(piece.size(), SpoolCopy::kBlock);
            out.insert(out.end(), piece.begin(), piece.end());
            return ErrorCode::None;
        }),
                  ErrorCode::None);
        return out;
    }

    testing_support::ScratchWorkingDirectory dir_{"spool"};
    TemporaryDirectorySetting tmpdir_{dir_.path().c_str()};
};

// Across blocks and in pieces of every size; a replay leaves it as it was,
// so that the next one gives the same, and what comes after goes on the end.
TEST_F(SpoolCopyTest, EveryByteTakenComesBackInOrderAsOftenAsAsked) {
    const std::vector<uint8_t> data = bytes(3 * SpoolCopy::kBlock + 4321);
    SpoolCopy copy;
    ASSERT_EQ(copy.open(), ErrorCode::None);
    EXPECT_TRUE(replayed(copy).empty());
    const size_t half = data.size() / 2;
    ErrorCode code;
    ASSERT_EQ(take(copy, std::vector<uint8_t>(data.begin(), data.begin() + half), 0, code), half);
    EXPECT_EQ(replayed(copy), std::vector<uint8_t>(data.begin(), data.begin() + half));
    ASSERT_EQ(take(copy, data, half, code), data.size());
    EXPECT_EQ(copy.size(), data.size());
    EXPECT_EQ(replayed(copy), data);
    EXPECT_EQ(replayed(copy), data);
}

// In $TMPDIR, never under a name: the directory stays empty however much the
// copy holds; a second open keeps what it holds.
TEST_F(SpoolCopyTest, TheFileHasNoNameAndIsInTheTemporaryDirectory) {
    const fs::path folder = dir_.path() / "tmp";
    fs::create_directory(folder);
    const TemporaryDirectorySetting inFolder(folder.c_str());
    SpoolCopy copy;
    ASSERT_EQ(copy.open(), ErrorCode::None);
    const std::vector<uint8_t> data = bytes(2 * SpoolCopy::kBlock + 7);
    ErrorCode code;
    ASSERT_EQ(take(copy, data, 0, code), data.size());
    EXPECT_EQ(replayed(copy), data);
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_EQ(copy.open(), ErrorCode::None);
    EXPECT_EQ(replayed(copy), data);

    // Unset, it is /tmp.
    const TemporaryDirectorySetting unset(nullptr);
    SpoolCopy inTmp;
    EXPECT_EQ(inTmp.open(), ErrorCode::None);
    EXPECT_EQ(unnamedFilesIn("/tmp"), 1u);
}

// A $TMPDIR that is no absolute path to a directory the operator can write is
// passed over for the fallback directory; only when the copy cannot be made
// there either is it refused, as no device to print through, never as a path
// the operator did not type.
TEST_F(SpoolCopyTest, ABrokenTemporaryDirectoryIsPassedOverForTheFallback) {
    const fs::path fallback = dir_.path() / "fallback";
    const fs::path usable = dir_.path() / "usable";
    const fs::path readOnly = dir_.path() / "read-only";
    for (const fs::path& folder : {fallback, usable, readOnly, dir_.path() / "relative"}) fs::create_directory(folder);
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
    ASSERT_EQ(::mkfifo((dir_.path() / "fifo").c_str(), 0600), 0);
    { std::ofstream((dir_.path() / "file").string()) << "a file"; }
    const bool superuser = ::geteuid() == 0;  // writes to any directory
    struct Case {
        const char* what;
        std::optional<std::string> tmpdir;
        fs::path madeIn;
    };
    for (const Case& c : std::vector<Case>{
             {"unset", std::nullopt, fallback},
             {"empty", "", fallback},
             {"an absolute directory the operator can write", usable.string(), usable},
             {"missing", (dir_.path() / "nowhere").string(), fallback},
             {"relative, though there in the working directory", "relative", fallback},
             {"a FIFO", (dir_.path() / "fifo").string(), fallback},
             {"a regular file", (dir_.path() / "file").string(), fallback},
             {"a directory the operator cannot write", readOnly.string(), superuser ? readOnly : fallback},
         }) {
        SCOPED_TRACE(c.what);
        const TemporaryDirectorySetting setting(c.tmpdir ? c.tmpdir->c_str() : nullptr);
        SpoolCopy copy(FileLayer::host(), fallback.string());
        ASSERT_EQ(copy.open(), ErrorCode::None);
        EXPECT_EQ(unnamedFilesIn(c.madeIn), 1u);
        const std::vector<uint8_t> data = bytes(SpoolCopy::kBlock + 5);
        ErrorCode code;
        ASSERT_EQ(take(copy, data, 0, code), data.size());
        EXPECT_EQ(replayed(copy), data);
    }
    for (const char* fallbackName : {"nowhere", "file", "fifo"}) {
        SCOPED_TRACE(std::string("no copy in the fallback either: ") + fallbackName);
        const TemporaryDirectorySetting setting((dir_.path() / "file").c_str());
        SpoolCopy copy(FileLayer::host(), (dir_.path() / fallbackName).string());
        EXPECT_EQ(copy.open(), ErrorCode::DeviceUnavailable);
        EXPECT_FALSE(copy.isOpen());
    }
}

// The disk the copy is on fills up (a file-size limit stands for it): the
// failing step is a full disk and loses nothing; once there is space again
// every byte is there, once.
TEST_F(SpoolCopyTest, AFullDiskIsDiskFullAndLosesNothing) {
    const std::vector<uint8_t> data = bytes(4 * SpoolCopy::kBlock + 99);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
    SpoolCopy copy;
    ASSERT_EQ(copy.open(), ErrorCode::None);

    rlimit small = saved;
    small.rlim_cur = SpoolCopy::kBlock + 1000;  // the second block goes out in part
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    ErrorCode code;
    size_t taken = take(copy, data, 0, code);
    EXPECT_EQ(code, ErrorCode::DiskFull);
    // Repeated while the disk stays full: the block fills up, then nothing more goes.
    for (size_t next; (next = take(copy, data, taken, code)) != taken;) taken = next;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
    ASSERT_EQ(::sigaction(SIGXFSZ, &previous, nullptr), 0);
    EXPECT_EQ(code, ErrorCode::DiskFull);
    EXPECT_LT(taken, data.size());
    EXPECT_EQ(copy.size(), taken);

    ASSERT_EQ(take(copy, data, taken, code), data.size());
    EXPECT_EQ(replayed(copy), data);
}

// A piece the receiver does not take ends the replay with its code; the next
// replay gives everything again from the first byte.
TEST_F(SpoolCopyTest, AReplayEndsAtThePieceThatFailsAndTheNextOneStartsAgain) {
    const std::vector<uint8_t> data = bytes(3 * SpoolCopy::kBlock);
    SpoolCopy copy;
    ASSERT_EQ(copy.open(), ErrorCode::None);
    ErrorCode code;
    ASSERT_EQ(take(copy, data, 0, code), data.size());
    int pieces = 0;
    EXPECT_EQ(copy.replay([&](std::span<const uint8_t>) {
        return ++pieces == 2 ? ErrorCode::DeviceFault : ErrorCode::None;
    }),
              ErrorCode::DeviceFault);
    EXPECT_EQ(pieces, 2);
    EXPECT_EQ(replayed(copy), data);
}

// The copy's file calls go through the file layer: every one of them cut
// short by a signal once is made again and loses and doubles nothing, a
// refused open is the refusal's code, and the file is given back.
class CutShortOnce : public FileLayer {
public:
    int refuseOpen = 0;  // the errno an open fails with, 0 for none
    int interruptions = 0;
    int opened = 0;
    int closed = 0;

    int openUnnamed(const char* directory) override {
        if (cut()) return -1;
        if (refuseOpen != 0) {
            errno = refuseOpen;
            return -1;
        }
        const int fd = FileLayer::openUnnamed(directory);
        opened += fd >= 0;
        return fd;
    }
    std::ptrdiff_t readAt(int fd, void* buffer, size_t size, uint64_t offset) override {
        return cut() ? -1 : FileLayer::readAt(fd, buffer, size, offset);
    }
    std::ptrdiff_t writeAt(int fd, const void* bytes, size_t size, uint64_t offset) override {
        return cut() ? -1 : FileLayer::writeAt(fd, bytes, size, offset);
    }
    int close(int fd) override {
        ++closed;
        return FileLayer::close(fd);
    }
    void interrupted() override { ++interruptions; }

private:
    // Every other call fails with EINTR.
    bool cut() {
        if (calls_++ % 2 != 0) return false;
        errno = EINTR;
        return true;
    }
    int calls_ = 0;
};

TEST_F(SpoolCopyTest, EveryCallGoesThroughTheFileLayerAndASignalLosesNothing) {
    const std::vector<uint8_t> data = bytes(3 * SpoolCopy::kBlock + 17);
    CutShortOnce layer;
    {
        SpoolCopy copy(layer);
        ASSERT_EQ(copy.open(), ErrorCode::None);
        ErrorCode code;
        ASSERT_EQ(take(copy, data, 0, code), data.size());
        EXPECT_EQ(replayed(copy), data);
        EXPECT_EQ(replayed(copy), data);
        // The open, three blocks written, the rest written and four blocks read twice.
        EXPECT_EQ(layer.interruptions, 1 + 3 + 1 + 2 * 4);
    }
    EXPECT_EQ(layer.opened, 1);
    EXPECT_EQ(layer.closed, 1);

    for (const auto& [error, code] : std::vector<std::pair<int, ErrorCode>>{
             {ENOSPC, ErrorCode::DiskFull}, {EACCES, ErrorCode::DeviceUnavailable}, {EIO, ErrorCode::DeviceUnavailable}}) {
        CutShortOnce refusing;
        refusing.refuseOpen = error;
        SpoolCopy copy(refusing);
        EXPECT_EQ(copy.open(), code) << "errno " << error;
        EXPECT_FALSE(copy.isOpen());
    }
}

}  // namespace
}  // namespace kestralin
