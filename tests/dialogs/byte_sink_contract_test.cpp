// Every ByteSink keeps one contract: a write takes a leading part of what it
// is offered and says how many; after any result, offering the rest from
// that count on (and flushing at the end) gives the device exactly what an
// undisturbed run gives it. One table holds every sink of the program, each
// over a stand-in device that stops after a given number of its bytes.
#include "shared/byte_sink.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "cipher/file_access.h"
#include "cipher/faulty_disk.h"
#include "cipher/file_layer.h"
#include "console/console.h"
#include "console/screen_sink.h"
#include "console/scripted_terminal.h"
#include "devices/capture_port.h"
#include "devices/printer_port.h"
#include "devices/printer_stream.h"
#include "scratch_directory.h"

namespace kestralin {
namespace {

using testing_support::CapturePort;
using testing_support::FaultyDisk;

// A sink over its stand-in device.
class Rig {
public:
    virtual ~Rig() = default;
    virtual ByteSink& sink() = 0;
    // Everything the device holds; called once the sink is flushed.
    virtual std::string got() = 0;
    // The device stops after `bytes` more of its bytes, twice; false for a
    // device that never fails.
    virtual bool stopAfter(size_t bytes) = 0;
    // The code a stop gives.
    virtual ErrorCode stopCode() const = 0;
    // The most bytes a write may take without failing; SIZE_MAX for all.
    virtual size_t mostPerWrite() const { return SIZE_MAX; }
};

class DiskRig : public Rig {
public:
    DiskRig() { EXPECT_EQ(file_.open("", "out", nullptr), ErrorCode::None); }
    ByteSink& sink() override { return file_; }
    std::string got() override {
        std::ifstream in("out", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    bool stopAfter(size_t bytes) override {
        disk_.budget = bytes;
        disk_.writeFailures = 2;
        return true;
    }
    ErrorCode stopCode() const override { return ErrorCode::DiskFull; }

private:
    FaultyDisk disk_;
    OutputFile file_{disk_};
};

class PrinterRig : public Rig {
public:
    ByteSink& sink() override { return stream_; }
    std::string got() override { return port_.got; }
    bool stopAfter(size_t bytes) override {
        port_.budget = bytes;
        port_.failures = 2;
        return true;
    }
    ErrorCode stopCode() const override { return ErrorCode::DeviceTimeout; }

private:
    CapturePort port_;
    PrinterStream stream_{port_};
};

class ScreenRig : public Rig {
public:
    ByteSink& sink() override { return sink_; }
    std::string got() override {
        std::string text;
        for (int row = 1; row <= Screen::kRows; ++row)
            for (int col = 1; col <= Screen::kCols; ++col) text += static_cast<char>(console_.screen().cell(row, col).ch);
        return text;
    }
    bool stopAfter(size_t) override { return false; }
    ErrorCode stopCode() const override { return ErrorCode::None; }
    size_t mostPerWrite() const override { return ScreenSink::kPiece; }

private:
    ScriptedTerminal terminal_;
    Console console_{terminal_};
    ScreenSink sink_{console_.screen()};
};

// Lines of printable bytes of uneven lengths, some past 80 columns, ended
// by CR LF, a lone CR or a backspace now and then: a little over three of
// the printer's and the disk file's blocks.
std::vector<uint8_t> sampleText() {
    std::vector<uint8_t> text;
    for (int line = 0; text.size() < 3 * (64 << 10) + 1000; ++line) {
        for (int i = 0; i < 13 + line * 37 % 120; ++i) text.push_back(static_cast<uint8_t>(' ' + (line + i) % 95));
        if (line % 7 == 3) text.push_back(0x08);
        text.push_back(0x0D);
        if (line % 5 != 1) text.push_back(0x0A);
    }
    return text;
}

// Offers `text` as the pass does: from the count of each result on, and
// flushes at the end until it succeeds. Checks every result against the
// contract; returns the failures met.
std::vector<Sent> offer(Rig& rig, std::span<const uint8_t> text) {
    std::vector<Sent> failures;
    size_t done = 0;
    while (done < text.size()) {
        const Sent sent = rig.sink().write(text.subspan(done));
        EXPECT_LE(sent.count, text.size() - done) << "took more than it was offered";
        if (sent.ok()) {
            EXPECT_GT(sent.count, 0u) << "a write without a failure took nothing";
            EXPECT_LE(sent.count, rig.mostPerWrite());
        } else {
            failures.push_back(sent);
        }
        done += sent.count;
        if (failures.size() > 8) {
            ADD_FAILURE() << "the device never came back";
            break;
        }
    }
    for (int tries = 0; rig.sink().flush() != ErrorCode::None; ++tries) {
        if (tries > 8) {
            ADD_FAILURE() << "the flush never succeeded";
            break;
        }
    }
    return failures;
}

struct SinkCase {
    const char* name;
    std::function<std::unique_ptr<Rig>()> make;
    bool keepsBytesAsTheyAre;  // the device holds the text itself
};

TEST(ByteSinkContract, AStopAnywhereLosesAndDoublesNothing) {
    testing_support::ScratchWorkingDirectory dir("byte-sink");
    const std::vector<uint8_t> text = sampleText();
    const SinkCase cases[] = {
        {"disk file", [] { return std::make_unique<DiskRig>(); }, true},
        {"printer stream", [] { return std::make_unique<PrinterRig>(); }, false},
        {"screen", [] { return std::make_unique<ScreenRig>(); }, false},
    };
    for (const SinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string undisturbed;
        {
            const auto rig = c.make();
            EXPECT_TRUE(offer(*rig, text).empty());
            undisturbed = rig->got();
        }
        ASSERT_FALSE(undisturbed.empty());
        if (c.keepsBytesAsTheyAre) {
            EXPECT_EQ(undisturbed, std::string(text.begin(), text.end()));
        }

        for (size_t stop : {size_t{0}, size_t{1}, size_t{4095}, size_t{65535}, size_t{65536}, size_t{65537},
                            size_t{150001}}) {
            SCOPED_TRACE(testing::Message() << "the device stops after " << stop << " bytes");
            const auto rig = c.make();
            if (!rig->stopAfter(stop)) continue;  // the screen takes every byte
            const std::vector<Sent> failures = offer(*rig, text);
            ASSERT_FALSE(failures.empty()) << "the stop was never met";
            for (const Sent& failure : failures) {
                EXPECT_EQ(failure.code, rig->stopCode());
            }
            EXPECT_EQ(rig->got(), undisturbed);
        }
    }
}

// The count a failure reports is what the device kept: the disk file writes
// a large block straight out, so a stop partway through it reports exactly
// the bytes on the disk, and the repeat from there fills in the rest.
TEST(ByteSinkContract, AFailurePartwayCountsTheBytesTaken) {
    testing_support::ScratchWorkingDirectory dir("byte-sink-count");
    const std::vector<uint8_t> text = sampleText();
    DiskRig disk;
    disk.stopAfter(70000);
    const Sent first = disk.sink().write(text);
    EXPECT_EQ(first, (Sent{ErrorCode::DiskFull, 70000}));
    EXPECT_EQ(disk.got(), std::string(text.begin(), text.begin() + 70000));

    // The printer stream takes text into its block whole and sends it after:
    // a stop counts every text byte taken, and what of the block did not go
    // out waits for the next write or flush.
    PrinterRig printer;
    printer.stopAfter(100);
    std::vector<uint8_t> lines;
    std::string printout;  // each line of 79 and its CR, which gets an LF
    for (int i = 0; i < 3; ++i) {
        lines.insert(lines.end(), 79, 'a');
        lines.push_back(0x0D);
        printout += std::string(79, 'a') + "\r\n";
    }
    const Sent sent = printer.sink().write(lines);
    EXPECT_EQ(sent, (Sent{ErrorCode::DeviceTimeout, lines.size()}));
    EXPECT_EQ(printer.got(), printout.substr(0, 100));
    EXPECT_EQ(printer.sink().flush(), ErrorCode::DeviceTimeout) << "still off";
    EXPECT_EQ(printer.sink().flush(), ErrorCode::None);
    EXPECT_EQ(printer.got(), printout);
}

}  // namespace
}  // namespace kestralin
