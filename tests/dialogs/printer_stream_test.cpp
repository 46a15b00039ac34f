#include "dialogs/printer_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/destinations.h"

namespace kestralin {
namespace {

// A printer port that keeps what it got, and can refuse bytes: it fails
// with `failure` once `budget` bytes have gone out, until given more.
class CapturePort : public PrinterPort {
public:
    std::string got;
    size_t budget = SIZE_MAX;
    ErrorCode failure = ErrorCode::DeviceTimeout;
    int closes = 0;
    ErrorCode send(std::span<const uint8_t> bytes, size_t& sent) override {
        sent = 0;
        for (uint8_t b : bytes) {
            if (budget == 0) return failure;
            --budget;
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

}  // namespace
}  // namespace kestralin
