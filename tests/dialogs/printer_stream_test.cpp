#include "dialogs/printer_stream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "../console/keys_on_standard_input.h"
#include "cipher/file_access.h"
#include "cipher/seed_cipher.h"
#include "dialogs/destinations.h"

namespace kestralin {
namespace {

// A printer port that keeps what it got, and can refuse bytes: it fails
// with `failure` once `budget` bytes have gone out, until given more or
// until it has failed `failures` times. `onRepeat` is called once, by the
// first byte that goes out after the last failure.
class CapturePort : public PrinterPort {
public:
    std::string got;
    size_t budget = SIZE_MAX;
    int failures = std::numeric_limits<int>::max();
    ErrorCode failure = ErrorCode::DeviceTimeout;
    int closes = 0;
    std::function<void()> onRepeat;
    ErrorCode send(std::span<const uint8_t> bytes, size_t& sent) override {
        sent = 0;
        for (uint8_t b : bytes) {
            if (budget == 0 && failures > 0) {
                --failures;
                failed_ = true;
                return failure;
            }
            if (budget != SIZE_MAX && budget > 0) --budget;
            got += static_cast<char>(b);
            ++sent;
            if (failed_ && failures == 0 && onRepeat) std::exchange(onRepeat, nullptr)();
        }
        return ErrorCode::None;
    }
    ErrorCode close() override {
        ++closes;
        return ErrorCode::None;
    }

private:
    bool failed_ = false;
};

std::string printed(const std::string& text) {
    CapturePort port;
    PrinterStream stream(port);
    for (char c : text) {
        bool taken = false;
        EXPECT_EQ(stream.write(static_cast<uint8_t>(c), taken), ErrorCode::None);
        EXPECT_TRUE(taken);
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

// A printer that stops at every position of a text's stream: after Enter the
// same byte goes on, and the printout is exactly that of an undisturbed one.
TEST(PrinterSinkRetry, StoppingAnywhereLosesAndDoublesNothing) {
    const std::string text = std::string(85, 'x') + "\r\nend\b!";
    const std::string undisturbed = [&] {
        CapturePort port;
        PrinterSink sink(port);
        size_t accepted = 0;
        EXPECT_EQ(sink.write({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, accepted), ErrorCode::None);
        EXPECT_EQ(sink.finish(), ErrorCode::None);
        return port.got;
    }();
    EXPECT_EQ(undisturbed.substr(undisturbed.size() - 3), "\x0c\r\n");
    for (size_t stop = 0; stop <= undisturbed.size(); ++stop) {
        SCOPED_TRACE(stop);
        CapturePort port;
        port.budget = stop;
        PrinterSink sink(port);
        size_t done = 0;
        int failures = 0;
        // As the pass does it: on a failure the operator fixes the printer and the
        // write goes on from the first byte not taken.
        while (done <= text.size()) {
            size_t accepted = 0;
            const ErrorCode code =
                sink.write({reinterpret_cast<const uint8_t*>(text.data()) + done, text.size() - done}, accepted);
            done += accepted;
            if (code == ErrorCode::None) {
                if (done == text.size()) break;
                continue;
            }
            EXPECT_EQ(code, ErrorCode::DeviceTimeout);
            ++failures;
            port.budget = SIZE_MAX;
        }
        for (ErrorCode code = sink.finish(); code != ErrorCode::None; code = sink.finish()) {
            ++failures;
            port.budget = SIZE_MAX;
        }
        EXPECT_EQ(port.got, undisturbed);
        EXPECT_EQ(failures, stop < undisturbed.size() ? 1 : 0);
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
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("kestralin-printer-pass-" + std::to_string(getpid()));
    std::ofstream(file, std::ios::binary) << encoded;
    auto printPass = [&](CapturePort& port, const std::string& keys, Screen* atRepeat) {
        KeysOnStandardInput operatorKeys(keys);
        Console console;
        if (atRepeat) port.onRepeat = [&] { *atRepeat = console.screen(); };
        Trap trap(console);
        InputFile input;
        ASSERT_EQ(input.open(file.string(), InputMode::Binary), ErrorCode::None);
        PrinterSink sink(port);
        runPass(console, trap, Direction::Decode, 42, input, sink);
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
    std::filesystem::remove(file);
}

}  // namespace
}  // namespace kestralin
