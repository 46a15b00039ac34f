#include "devices/printer_stream.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "cipher/file_access.h"
#include "cipher/file_pass.h"
#include "cipher/seed_cipher.h"
#include "console/console.h"
#include "console/scripted_terminal.h"
#include "devices/printer_backends.h"
#include "recovery/trap.h"
#include "devices/capture_port.h"
#include "scratch_directory.h"

namespace kestralin {
namespace {

using testing_support::CapturePort;

std::string printed(const std::string& text) {
    CapturePort port;
    PrinterStream stream(port);
    for (char c : text) {
        const auto byte = static_cast<uint8_t>(c);
        const Sent sent = stream.write({&byte, 1});
        EXPECT_EQ(sent.code, ErrorCode::None);
        EXPECT_EQ(sent.count, 1u);
    }
    return port.got;
}

TEST(PrinterStream, BytesTable) {
    struct Case {
        const char* name;
        std::string text;
        std::string printer;
    };
    const std::string a80(80, 'a');
    for (const Case& c : std::vector<Case>{
             {"short line", "abc", "abc"},
             {"a CR gets an LF", "ab\rcd", "ab\r\ncd"},
             {"CR LF arrives as CR LF LF", "ab\r\ncd", "ab\r\n\ncd"},
             {"80 characters end the line", a80, a80 + "\r\n"},
             {"100 characters: 80, CR LF, 20", std::string(100, 'b'), std::string(80, 'b') + "\r\n" + std::string(20, 'b')},
             {"an 80-character line then CR LF", a80 + "\r\n", a80 + "\r\n\r\n\n"},
             {"a CR starts the count afresh", std::string(50, 'c') + "\r" + std::string(80, 'c'),
              std::string(50, 'c') + "\r\n" + std::string(80, 'c') + "\r\n"},
             {"an LF leaves the count alone", std::string(40, 'd') + "\n" + std::string(40, 'd'),
              std::string(40, 'd') + "\n" + std::string(40, 'd') + "\r\n"},
             {"a backspace takes a column back", std::string(79, 'e') + "\b" + "ee",
              std::string(79, 'e') + "\b" + "ee" + "\r\n"},
             {"a backspace at column 0 takes nothing", "\b" + std::string(80, 'f'), "\b" + std::string(80, 'f') + "\r\n"},
             {"control bytes do not count", std::string(79, 'g') + std::string("\x01\x0c\x1b", 3) + "g",
              std::string(79, 'g') + std::string("\x01\x0c\x1b", 3) + "g\r\n"},
             {"7F and high bytes count", std::string(79, 'h') + "\x7f", std::string(79, 'h') + "\x7f\r\n"},
             {"a NUL goes out unchanged", std::string("a\0b", 3), std::string("a\0b", 3)},
         }) {
        EXPECT_EQ(printed(c.text), c.printer) << c.name;
    }
}

// A text of many blocks: `lead` bytes 01 (they count no column), then
// `units` times a unit that holds each of the stream's rules: a line of 100
// characters (80, the stream's CR LF, 20) ended by CR LF (CR LF LF); an
// overstruck letter and 79 more characters, which reach the 80th column
// just before the text's CR LF; and a line of 85 characters begun at column
// 11 after a 01, with its CR soon after the stream's line end.
struct LongText {
    std::string text;
    std::string printer;
    size_t unitPrinterSize = 0;
};
LongText longText(size_t lead, size_t units) {
    const std::string unit = std::string(100, 'b') + "\r\n" + "x\by" + std::string(79, 'c') + "\r\n" +
                             std::string(10, 'f') + "\x01" + std::string(75, 'e') + "\r\n";
    const std::string printed = std::string(80, 'b') + "\r\n" + std::string(20, 'b') + "\r\n\n" + "x\by" +
                                std::string(79, 'c') + "\r\n" + "\r\n\n" + std::string(10, 'f') + "\x01" +
                                std::string(70, 'e') + "\r\n" + std::string(5, 'e') + "\r\n\n";
    LongText t{std::string(lead, '\x01'), std::string(lead, '\x01'), printed.size()};
    for (size_t i = 0; i < units; ++i) {
        t.text += unit;
        t.printer += printed;
    }
    return t;
}

size_t sendOf(std::span<const uint8_t> text, PrinterStream& stream) {
    const Sent sent = stream.write(text);
    EXPECT_EQ(sent.code, ErrorCode::None);
    return sent.count;
}

std::span<const uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Each lead from 0 to the unit's size puts the first block's edge at
// another byte of the unit: the printout is exact wherever the edge falls,
// and every send but the last is a whole block. So too for texts that end
// just before, at and just after a block's edge.
TEST(PrinterStream, LongTextsGoOutInWholeBlocksWhereverTheEdgeFalls) {
    auto check = [](const LongText& t, const char* what, size_t n) {
        CapturePort port;
        PrinterStream stream(port);
        ASSERT_EQ(sendOf(bytesOf(t.text), stream), t.text.size()) << what << " " << n;
        ASSERT_EQ(port.got, t.printer) << what << " " << n;
        ASSERT_EQ(port.sends.size(), (t.printer.size() + PrinterStream::kBlock - 1) / PrinterStream::kBlock)
            << what << " " << n;
        for (size_t i = 0; i + 1 < port.sends.size(); ++i)
            ASSERT_EQ(port.sends[i], PrinterStream::kBlock) << what << " " << n << ", send " << i;
    };
    const size_t unitSize = longText(0, 0).unitPrinterSize;
    const size_t units = 2 * PrinterStream::kBlock / unitSize + 1;
    for (size_t lead = 0; lead < unitSize; ++lead) check(longText(lead, units), "lead", lead);
    for (size_t size = PrinterStream::kBlock - 2; size <= PrinterStream::kBlock + 2; ++size)
        check(longText(size, 0), "a text of bytes 01 only, size", size);
}

// The printer stops a few bytes before, at or after a block's edge, with
// the text cut anywhere around it: the pass's way of going on (the failed
// send again, then the rest of the text) gives the undisturbed printout.
TEST(PrinterStream, AStopAroundABlockEdgeLosesAndDoublesNothing) {
    const LongText t = longText(5, 1100);
    for (size_t edge : {PrinterStream::kBlock, 2 * PrinterStream::kBlock}) {
        for (size_t stop = edge - 3; stop <= edge + 3; ++stop) {
            SCOPED_TRACE(testing::Message() << "the printer stops after " << stop << " bytes");
            CapturePort port;
            port.budget = stop;
            port.failures = 2;
            PrinterStream stream(port);
            const Sent first = stream.write(bytesOf(t.text));
            const size_t taken = first.count;
            ASSERT_EQ(first.code, ErrorCode::DeviceTimeout);
            ASSERT_LE(taken, t.text.size());
            ASSERT_EQ(port.got, t.printer.substr(0, stop));
            // Still off: the repeat sends nothing and takes nothing.
            const Sent again = stream.write(bytesOf(t.text).subspan(taken));
            ASSERT_EQ(again.code, ErrorCode::DeviceTimeout);
            ASSERT_EQ(again.count, 0u);
            ASSERT_EQ(port.got, t.printer.substr(0, stop));
            // Back on.
            ASSERT_EQ(stream.flush(), ErrorCode::None);
            ASSERT_EQ(sendOf(bytesOf(t.text).subspan(taken), stream), t.text.size() - taken);
            EXPECT_EQ(port.got, t.printer);
        }
    }
}

// Through the line printer port to a stand-in device file: the printer's
// status is asked once a send, not once a byte, and the file holds exactly
// the printout.
int gStatusQuestions = 0;
std::optional<int> countedStatus(int) {
    ++gStatusQuestions;
    return std::nullopt;  // a file has no printer status: sends go ahead
}

TEST(PrinterSinkDevice, AStandInDeviceGetsThePrintoutWithOneStatusQuestionABlock) {
    testing_support::ScratchWorkingDirectory dir("printer-device");
    std::ofstream("lp0", std::ios::binary);
    const std::string paths[] = {"lp0"};
    auto port = openLinePrinter(paths, countedStatus);
    ASSERT_NE(port, nullptr);
    const LongText t = longText(0, 3000);
    PrinterStream sink(*port);
    gStatusQuestions = 0;
    const Sent sent = sink.write(bytesOf(t.text));
    ASSERT_EQ(sent.code, ErrorCode::None);
    EXPECT_EQ(sent.count, t.text.size());
    ASSERT_EQ(sink.finish(), ErrorCode::None);
    ASSERT_EQ(port->close(), ErrorCode::None);
    // The text's sends, then one for the closing form feed and line end.
    EXPECT_EQ(gStatusQuestions, static_cast<int>((t.printer.size() + PrinterStream::kBlock - 1) / PrinterStream::kBlock) + 1);
    std::ifstream in("lp0", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), t.printer + "\x0c\r\n");
}

// The real pass decoding into a printer that stops at every position of
// the printout: after each stop the operator fixes the printer and presses
// Enter, and the printout is exactly that of an undisturbed one.
class PrinterPass : public testing::Test {
protected:
    void SetUp() override {
        std::string encoded;
        for (char c : kText) encoded += static_cast<char>(encodeByte(static_cast<uint8_t>(c), kSeed));
        std::ofstream("data.enc", std::ios::binary) << encoded;
    }

    // Decodes the file to `port` as the decode dialog does, with `enters` for
    // the prompts (one more prompt ends the keys, and the test). Returns what
    // the terminal was sent.
    std::string print(CapturePort& port, int enters) {
        // Each Enter comes a while after the one before: once a prompt waits.
        ScriptedTerminal terminal;
        for (int i = 0; i < enters; ++i) {
            terminal.later(std::chrono::seconds(1));
            terminal.type("\r");
        }
        Console console(terminal);
        Trap trap(console);
        InputFile input;
        EXPECT_EQ(input.open("", "data.enc", InputMode::Binary), ErrorCode::None);
        PrinterStream printer(port);
        runPass(console, trap, {Direction::Decode, kSeed, StatusScreen::PerByte}, input, printer);
        trap.attempt([&] { return printer.finish(); });
        trap.attempt([&] { return port.close(); });
        console.present();
        return terminal.sent();
    }

    static constexpr float kSeed = 42;
    static inline const std::string kText = std::string(85, 'x') + "\r\nend\b!";
    testing_support::ScratchWorkingDirectory dir_{"printer-pass"};
};

TEST_F(PrinterPass, StoppingAnywhereLosesAndDoublesNothing) {
    // Written out by hand: 80 columns, the stream's CR LF; the text's CR gets
    // an LF of its own; the form feed and line end close the printout.
    const std::string undisturbed =
        std::string(80, 'x') + "\r\n" + std::string(5, 'x') + "\r\n\n" + "end\b!" + "\x0c\r\n";
    {
        CapturePort port;
        print(port, 0);
        ASSERT_EQ(port.got, undisturbed);
    }
    for (size_t stop = 0; stop < undisturbed.size(); ++stop) {
        SCOPED_TRACE(testing::Message() << "the printer stops after " << stop << " bytes");
        CapturePort port;
        port.budget = stop;
        port.failures = 1;
        const std::string sent = print(port, 1);
        EXPECT_EQ(port.got, undisturbed);
        EXPECT_EQ(port.failures, 0) << "the printer's stop was never met";
        // The prompt was shown under the status message while it waited for
        // the Enter (the frames send only the cells that change).
        EXPECT_NE(sent.find("\x1b[13;1HDEVICE\x1b[13;8HNOT\x1b[13;12HREADY."), std::string::npos)
            << testing::PrintToString(sent);
    }
}

std::string rowText(const Screen& screen, int row) {
    std::string text;
    for (int col = 1; col <= 80; ++col) text += static_cast<char>(screen.cell(row, col).ch);
    return text;
}

// A printer that stays off through several Enters in the middle of a pass:
// each Enter repeats the send that failed, the prompt comes again on the row
// after the last answer with the screen otherwise as the failure left it,
// and the printout is that of an undisturbed pass.
TEST(PrinterSinkRetry, APrinterStillOffAsksAgainOnTheNextRow) {
    std::string encoded;
    for (int i = 0; i < 3000; ++i) encoded += static_cast<char>(encodeByte(static_cast<uint8_t>(' ' + i % 90), 42));
    testing_support::ScratchWorkingDirectory dir("printer-retry");
    std::ofstream("data.enc", std::ios::binary) << encoded;
    auto printPass = [&](CapturePort& port, const std::string& keys, Screen* atRepeat) {
        ScriptedTerminal terminal(keys);
        Console console(terminal);
        if (atRepeat) port.onRepeat = [&] { *atRepeat = console.screen(); };
        Trap trap(console);
        InputFile input;
        ASSERT_EQ(input.open("", "data.enc", InputMode::Binary), ErrorCode::None);
        PrinterStream sink(port);
        runPass(console, trap, {Direction::Decode, 42, StatusScreen::PerByte}, input, sink);
        trap.attempt([&] { return sink.finish(); });
        port.onRepeat = nullptr;
    };
    CapturePort undisturbed;
    printPass(undisturbed, "", nullptr);

    // Lines of 80 characters reach the printer as 82 bytes each.
    for (const auto& [where, budget] : std::vector<std::pair<std::string, size_t>>{
             {"at a character", 15 * 82 + 34},
             {"at the line end the stream adds after a character", 15 * 82 + 80},
         }) {
        SCOPED_TRACE(where);
        CapturePort port;
        port.budget = budget;
        port.failures = 3;
        Screen atRepeat;
        printPass(port, "abc\r\r\r", &atRepeat);
        EXPECT_EQ(port.got, undisturbed.got);
        EXPECT_EQ(port.failures, 0);
        const std::string prompt = "DEVICE NOT READY. FIX AND PRESS ENTER.";
        std::vector<std::string> rows(25, std::string(80, ' '));
        rows[12].replace(31, 16, "*** Decoding ***");
        rows[13].replace(0, prompt.size() + 3, prompt + "abc");
        rows[14].replace(0, prompt.size(), prompt);
        rows[15].replace(0, prompt.size(), prompt);
        for (int row = 1; row <= 24; ++row) EXPECT_EQ(rowText(atRepeat, row), rows[row]) << "row " << row;
        EXPECT_EQ(atRepeat.row(), 16);
    }
}

}  // namespace
}  // namespace kestralin
