#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/lp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "error_code_print.h"
#include "devices/printer_backends.h"
#include "scratch_directory.h"

namespace kestralin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Both bits must be set: the error line is active low, so LP_PERRORP present means no error, and a
// status of 0 is far from ready.
constexpr int kReady = LP_PSELECD | LP_PERRORP;

// The rows fix an order of precedence: paper out first, then not selected, then the error line.
// LP_POUTPA alone also lacks the select and error bits, yet gives OutOfPaper; 0 lacks the same two
// bits, and not being selected decides it as DeviceTimeout, not DeviceFault.
TEST(LineStatus, BitsToCode) {
    struct Case {
        int status;
        ErrorCode code;
    };
    for (const Case& c : std::vector<Case>{
             {kReady, ErrorCode::None},
             {kReady | LP_PBUSY | LP_PACK, ErrorCode::None},
             // Paper out: whatever else the printer shows with it.
             {kReady | LP_POUTPA, ErrorCode::OutOfPaper},
             {LP_POUTPA, ErrorCode::OutOfPaper},
             {LP_POUTPA | LP_PERRORP, ErrorCode::OutOfPaper},
             // Not selected (off line), with or without an error.
             {LP_PERRORP, ErrorCode::DeviceTimeout},
             {0, ErrorCode::DeviceTimeout},
             {LP_PERRORP | LP_PBUSY, ErrorCode::DeviceTimeout},
             // Selected, the error line low.
             {LP_PSELECD, ErrorCode::DeviceFault},
             {LP_PSELECD | LP_PBUSY | LP_PACK, ErrorCode::DeviceFault},
         }) {
        SCOPED_TRACE("status " + std::to_string(c.status));
        EXPECT_EQ(lineStatusCode(c.status), c.code);
    }
}

// The device's status as a test scripts it: the statuses in turn, ready once
// they are used up; every question counted.
std::vector<int> gStatusScript;
// Counted from the start of each fixture test; blocks within one test add to the same total.
int gStatusQuestions = 0;

// Ignores the descriptor, so it can report printer states for a plain file. The question is
// counted before the script is looked at, so a default kReady answer counts too.
std::optional<int> scriptedStatus(int) {
    ++gStatusQuestions;
    if (gStatusScript.empty()) return kReady;
    int status = gStatusScript.front();
    gStatusScript.erase(gStatusScript.begin());
    return status;
}

// Each run of 256 bytes holds every value once, because 7 is odd, and the i / 256 term shifts the
// next run by one: byte 0 is 0, byte 1 is 7, byte 256 is 1. A lost or repeated block of 256 bytes
// therefore shows up in a comparison.
std::vector<uint8_t> sample(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
    return bytes;
}

// Files, folders and FIFOs standing for the device, in a directory per test.
class LinePrinterDevice : public testing::Test {
protected:
    void SetUp() override {
        gStatusScript.clear();
        gStatusQuestions = 0;
    }

    std::string path(const char* name) const { return (dir_.path() / name).string(); }
    std::string emptyFile(const char* name) const {
        std::ofstream(path(name), std::ios::binary);
        return path(name);
    }
    static std::vector<uint8_t> contents(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Sends it all in pieces of 1, 2, 3, ... 7 bytes, as the print stream does.
    static void sendInPieces(PrinterPort& port, const std::vector<uint8_t>& bytes) {
        size_t at = 0;
        for (size_t piece = 1; at < bytes.size(); piece = piece % 7 + 1) {
            auto part = std::span(bytes).subspan(at, std::min(piece, bytes.size() - at));
            Sent sent = port.write(part);
            ASSERT_EQ(sent.code, ErrorCode::None) << "at byte " << at;
            ASSERT_EQ(sent.count, part.size());
            at += part.size();
        }
    }

    testing_support::ScratchDirectory dir_{"lp"};
};

TEST_F(LinePrinterDevice, BytesArriveExactlyAtARegularFile) {
    const std::string device = emptyFile("lp0");
    // Zero, form feed, carriage return, line feed, 0xFF and 0x1A are values that text handling
    // could drop, translate or take for an end.
    std::vector<uint8_t> bytes = {'A', 0x00, 0x0C, 0x0D, 0x0A, 0xFF, 0x1A};
    const std::vector<uint8_t> more = sample(5000);
    bytes.insert(bytes.end(), more.begin(), more.end());

    const std::string paths[] = {device};
    auto port = openLinePrinter(paths);
    ASSERT_NE(port, nullptr);
    // No status to be had from a plain file: the sends just go ahead.
    sendInPieces(*port, bytes);
    // An empty send on an open port succeeds with a count of 0, so the code, not the count, tells
    // success from failure.
    Sent sent = port->write({});
    EXPECT_EQ(sent.code, ErrorCode::None);
    EXPECT_EQ(sent.count, 0u);
    EXPECT_EQ(port->close(), ErrorCode::None);
    // Closing twice is allowed, and the second close reports success as well.
    EXPECT_EQ(port->close(), ErrorCode::None);
    EXPECT_EQ(contents(device), bytes);
    // Closed: nothing more goes out.
    const uint8_t late[] = {'Z'};
    sent = port->write(late);
    EXPECT_NE(sent.code, ErrorCode::None);
    EXPECT_EQ(sent.count, 0u);
    EXPECT_EQ(contents(device), bytes);
}

TEST_F(LinePrinterDevice, BytesArriveExactlyThroughAFifo) {
    const std::string device = path("lp0");
    ASSERT_EQ(::mkfifo(device.c_str(), 0600), 0);
    // More than a pipe holds, so the sends wait on the reader now and then.
    const std::vector<uint8_t> bytes = sample(200 * 1024);
    std::vector<uint8_t> received;
    // This blocking open waits for a writer, so it has to run on a thread of its own; on the
    // test's thread it would never reach openLinePrinter.
    std::thread reader([&] {
        int fd = ::open(device.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        uint8_t buffer[4096];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0) received.insert(received.end(), buffer, buffer + n);
        ::close(fd);
    });
    const std::string paths[] = {device};
    auto port = openLinePrinter(paths);
    // A plain if, because a fatal assertion here would return with the thread still joinable, and
    // destroying it would end the whole process. The null check is made after the join.
    if (port) {
        size_t at = 0;
        // These pieces add up to 100007 bytes, leaving 104793 for the last send. The piece of
        // 100000 is larger than a default pipe of 65536, so one call has to carry on across
        // several partial writes and still report the full count.
        for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{100000}, size_t{1}}) {
            Sent sent = port->write(std::span(bytes).subspan(at, piece));
            EXPECT_EQ(sent.code, ErrorCode::None);
            EXPECT_EQ(sent.count, piece);
            at += piece;
        }
        Sent sent = port->write(std::span(bytes).subspan(at));
        EXPECT_EQ(sent.code, ErrorCode::None);
        EXPECT_EQ(sent.count, bytes.size() - at);
        EXPECT_EQ(port->close(), ErrorCode::None);
    }
    // Closing the port removes the last writer, which makes the reader's read return 0 and its
    // loop end. The received bytes may be looked at only after this join.
    reader.join();
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(received, bytes);
}

TEST_F(LinePrinterDevice, AMissingOrUnopenableDeviceFallsThroughToTheNext) {
    const std::string device = emptyFile("usb-lp0");
    fs::create_directories(path("a-folder"));
    // The order matters: a path that does not exist, then a folder, which cannot be opened for
    // writing, then the one that works.
    const std::string paths[] = {path("lp0"), path("a-folder"), device};
    auto port = openLinePrinter(paths);
    ASSERT_NE(port, nullptr);
    const uint8_t bytes[] = {'H', 'I', 0x0D, 0x0A, 0x0C};
    Sent sent = port->write(bytes);
    EXPECT_EQ(sent.code, ErrorCode::None);
    EXPECT_EQ(sent.count, sizeof bytes);
    EXPECT_EQ(port->close(), ErrorCode::None);
    EXPECT_EQ(contents(device), std::vector<uint8_t>(std::begin(bytes), std::end(bytes)));
    // The missing one is not made.
    EXPECT_FALSE(fs::exists(path("lp0")));
}

TEST_F(LinePrinterDevice, NoneOpeningGivesNothing) {
    fs::create_directories(path("a-folder"));
    const std::string paths[] = {path("lp0"), path("a-folder")};
    EXPECT_EQ(openLinePrinter(paths), nullptr);
    EXPECT_EQ(openLinePrinter({}), nullptr);
    EXPECT_FALSE(fs::exists(path("lp0")));
}

TEST_F(LinePrinterDevice, StatusOfANonDeviceIsUnknown) {
    const std::string file = emptyFile("plain");
    int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Unknown has to differ from 0: lineStatusCode turns 0 into DeviceTimeout, which would make a
    // plain file look like a printer that is off line.
    EXPECT_EQ(queryLineStatus(fd), std::nullopt);
    ::close(fd);
}

TEST_F(LinePrinterDevice, StatusIsAskedOncePerSendAndANotReadyOneSendsNothing) {
    const std::string device = emptyFile("lp0");
    const std::string paths[] = {device};
    auto port = openLinePrinter(paths, scriptedStatus);
    ASSERT_NE(port, nullptr);
    // Not at open.
    EXPECT_EQ(gStatusQuestions, 0);

    // Each send takes one entry, giving the three codes below in turn. The script is then empty,
    // so the fourth send is told kReady.
    gStatusScript = {kReady | LP_POUTPA, LP_PERRORP, LP_PSELECD};
    const uint8_t first[] = {'A', 'B', 'C'};
    for (ErrorCode expected : {ErrorCode::OutOfPaper, ErrorCode::DeviceTimeout, ErrorCode::DeviceFault}) {
        Sent sent = port->write(first);
        EXPECT_EQ(sent.code, expected);
        EXPECT_EQ(sent.count, 0u);
    }
    EXPECT_EQ(gStatusQuestions, 3);
    // A count of 0 has to be true on the device as well, or the repeat below would print these
    // bytes twice.
    EXPECT_TRUE(contents(device).empty());

    // Ready again: the repeat goes out whole, with one question for the call.
    Sent sent = port->write(first);
    EXPECT_EQ(sent.code, ErrorCode::None);
    EXPECT_EQ(sent.count, sizeof first);
    EXPECT_EQ(gStatusQuestions, 4);
    EXPECT_EQ(port->close(), ErrorCode::None);
    EXPECT_EQ(contents(device), std::vector<uint8_t>(std::begin(first), std::end(first)));
}

TEST_F(LinePrinterDevice, AFailedWriteIsExplainedByTheStatusElseByItsErrno) {
    // Every write to /dev/full fails with ENOSPC, which gives a failed write without any special
    // hardware.
    ASSERT_TRUE(fs::exists("/dev/full")) << "the tests write to /dev/full for a device that takes nothing";
    const std::string paths[] = {"/dev/full"};
    const uint8_t bytes[] = {'A', 0x0C};
    {
        // /dev/full says ENOSPC and has no printer status: out of paper.
        auto port = openLinePrinter(paths);
        ASSERT_NE(port, nullptr);
        Sent sent = port->write(bytes);
        EXPECT_EQ(sent.code, ErrorCode::OutOfPaper);
        EXPECT_EQ(sent.count, 0u);
    }
    {
        // Ready before the write; off line when it failed: the status wins.
        auto port = openLinePrinter(paths, scriptedStatus);
        ASSERT_NE(port, nullptr);
        // The first answer lets the write start; the second is asked for after it fails.
        // LP_PERRORP without the select bit gives DeviceTimeout, where ENOSPC alone would have
        // given OutOfPaper.
        gStatusScript = {kReady, LP_PERRORP};
        Sent sent = port->write(bytes);
        EXPECT_EQ(sent.code, ErrorCode::DeviceTimeout);
        EXPECT_EQ(sent.count, 0u);
        // Still counted from zero, because the block before used the port's own status query and
        // not the scripted one.
        EXPECT_EQ(gStatusQuestions, 2);
    }
    {
        // Ready both times: the errno decides.
        auto port = openLinePrinter(paths, scriptedStatus);
        ASSERT_NE(port, nullptr);
        gStatusScript = {kReady, kReady};
        Sent sent = port->write(bytes);
        EXPECT_EQ(sent.code, ErrorCode::OutOfPaper);
        EXPECT_EQ(sent.count, 0u);
    }
}

// A reader that goes away while a send waits: the send reports a fault and
// counts exactly the bytes the pipe had taken.
TEST_F(LinePrinterDevice, AFailureMidSendCountsWhatWentOut) {
    struct sigaction ignore {}, previous{};
    // Writing to a pipe without a reader raises SIGPIPE, which by default kills the process.
    // Ignored, it leaves the write to fail with EPIPE, which maps to DeviceFault.
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &previous), 0);

    const std::string device = path("lp0");
    ASSERT_EQ(::mkfifo(device.c_str(), 0600), 0);
    // Non-blocking, so that the open returns although no writer exists yet. This end is never read
    // from, so the pipe can only fill up.
    int reader = ::open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const std::string paths[] = {device};
    auto port = openLinePrinter(paths);
    ASSERT_NE(port, nullptr);
    const int capacity = ::fcntl(reader, F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);
    // More than three times what the pipe holds, so the send cannot finish by itself: with a
    // capacity of 65536 it is 196613 bytes.
    const std::vector<uint8_t> bytes = sample(3 * static_cast<size_t>(capacity) + 5);

    Sent sent;
    std::thread sender([&] { sent = port->write(bytes); });
    // The pipe full means the send waits with exactly `capacity` bytes out.
    int held = 0;
    // The limit keeps a pipe that never fills from hanging the test; the reader is closed either
    // way, and the check on held then reports it.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (held < capacity && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
        ::ioctl(reader, FIONREAD, &held);
    }
    ::close(reader);
    // The join comes before the old SIGPIPE action is restored, since the sender may still be
    // writing to the broken pipe, and before sent is read, since the other thread fills it in.
    sender.join();
    ::sigaction(SIGPIPE, &previous, nullptr);

    // Checked only now, because returning earlier would leave the sender unjoined and SIGPIPE
    // ignored for later tests.
    ASSERT_EQ(held, capacity) << "the pipe never filled";
    EXPECT_EQ(sent.code, ErrorCode::DeviceFault);
    EXPECT_EQ(sent.count, static_cast<size_t>(capacity));
}

}  // namespace
}  // namespace kestralin
