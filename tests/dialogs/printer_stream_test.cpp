#include "dialogs/printer_stream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "cipher/file_access.h"
#include "cipher/file_pass.h"
#include "cipher/seed_cipher.h"
#include "console/console.h"
#include "console/scripted_terminal.h"
#include "dialogs/destinations.h"
#include "recovery/trap.h"

namespace kestralin {
namespace {

namespace fs = std::filesystem;

// A printer port that keeps what it got, and can refuse bytes: once `budget`
// bytes have gone out it fails with `failure`, `refusals` times.
class CapturePort : public PrinterPort {
public:
    std::string got;
    size_t budget = SIZE_MAX;
    int refusals = 0;  // sends refused once the budget is spent; then it is unlimited
    ErrorCode failure = ErrorCode::DeviceTimeout;
    int closes = 0;
    ErrorCode send(std::span<const uint8_t> bytes, size_t& sent) override {
        sent = 0;
        for (uint8_t b : bytes) {
            if (budget == 0 && refusals > 0) {
                --refusals;
                return failure;
            }
            if (budget > 0 && budget != SIZE_MAX) --budget;
            got += static_cast<char>(b);
            ++sent;
        }
        return ErrorCode::None;
    }
    ErrorCode close() override {
        ++closes;
        return ErrorCode::None;
    }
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

// The real pass decoding into a printer that stops at every position of
// the printout: after each stop the operator fixes the printer and presses
// Enter, and the printout is exactly that of an undisturbed one.
class PrinterPass : public testing::Test {
protected:
    void SetUp() override {
        path_ = fs::temp_directory_path() / ("kestralin-printer-pass-" + std::to_string(getpid()));
        std::string encoded;
        for (char c : kText) encoded += static_cast<char>(encodeByte(static_cast<uint8_t>(c), kSeed));
        std::ofstream(path_, std::ios::binary) << encoded;
    }
    void TearDown() override { fs::remove(path_); }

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
        EXPECT_EQ(input.open(path_.string(), InputMode::Binary), ErrorCode::None);
        PrinterSink printer(port);
        runPass(console, trap, {Direction::Decode, kSeed, StatusScreen::PerByte}, input, printer);
        trap.attempt([&] { return printer.finish(); });
        trap.attempt([&] { return printer.close(); });
        console.present();
        return terminal.sent();
    }

    static constexpr float kSeed = 42;
    static inline const std::string kText = std::string(85, 'x') + "\r\nend\b!";
    fs::path path_;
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
        port.refusals = 1;
        const std::string sent = print(port, 1);
        EXPECT_EQ(port.got, undisturbed);
        EXPECT_EQ(port.refusals, 0) << "the printer's stop was never met";
        // The prompt was shown under the status message while it waited for
        // the Enter (the frames send only the cells that change).
        EXPECT_NE(sent.find("\x1b[13;1HDEVICE\x1b[13;8HNOT\x1b[13;12HREADY."), std::string::npos)
            << testing::PrintToString(sent);
    }
}

}  // namespace
}  // namespace kestralin
