#include "console/console.h"

#include <array>

#include "console/cp437.h"
#include "recovery/fatal_end.h"

namespace kestralin {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A lone Esc is the Esc key once this long has passed without a follow-up byte.
constexpr int kEscWaitMs = 50;
// About 60 frames a second while working.
constexpr auto kFrameInterval = 16ms;

}  // namespace

std::string screenAsText(const Screen& screen) {
    std::string text;
    std::string pendingRows;
    for (int row = 1; row <= Screen::kRows; ++row) {
        int last = Screen::kCols;
        while (last > 0 && (screen.cell(row, last).ch == ' ' || screen.cell(row, last).ch == 0)) --last;
        if (last == 0) {
            pendingRows += '\n';  // kept only if a later row has text
            continue;
        }
        text += pendingRows;
        pendingRows.clear();
        for (int col = 1; col <= last; ++col) text += cp437Glyph(screen.cell(row, col).ch);
        text += '\n';
    }
    return text;
}

Console::Console()
    : writer_(terminal_.caps()),
      decoder_(terminal_.inputIsTerminal() ? KeyDecoder::Source::Terminal : KeyDecoder::Source::Pipe) {}

void Console::locate(int row, int col) {
    const ErrorCode code = screen_.locate(row, col);
    if (code != ErrorCode::None) fatalEnd(*this, code);
}

void Console::decode(const uint8_t* bytes, size_t count) {
    std::vector<Key> decoded;
    for (size_t i = 0; i < count; ++i) decoder_.feed(bytes[i], decoded);
    keys_.insert(keys_.end(), decoded.begin(), decoded.end());
}

void Console::handle(const Terminal::Input& input) {
    std::vector<Key> decoded;
    switch (input.kind) {
        case Terminal::Input::Kind::Bytes:
            return;  // decoded by the caller, which owns the buffer
        case Terminal::Input::Kind::Timeout:
            decoder_.timeout(decoded);
            break;
        case Terminal::Input::Kind::End:
            inputEnded_ = true;
            decoder_.timeout(decoded);
            break;
        case Terminal::Input::Kind::Signal:
            throw ProgramEnd{128 + input.signal, false};
        case Terminal::Input::Kind::Resize:
            writer_.resize(terminal_.caps());
            shownRevision_ = ~uint64_t{0};
            break;
    }
    keys_.insert(keys_.end(), decoded.begin(), decoded.end());
}

void Console::takeAvailableInput() {
    std::array<uint8_t, 4096> buffer;
    while (!inputEnded_) {
        const Terminal::Input input = terminal_.read(buffer.data(), buffer.size(), 0);
        if (input.kind == Terminal::Input::Kind::Timeout) return;  // a pending Esc waits on
        if (input.kind == Terminal::Input::Kind::Bytes) decode(buffer.data(), input.count);
        else handle(input);
    }
}

Key Console::waitKey() {
    std::array<uint8_t, 4096> buffer;
    for (;;) {
        if (!keys_.empty()) {
            const Key key = keys_.front();
            keys_.pop_front();
            return key;
        }
        present();
        if (inputEnded_) fatalEnd(*this, ErrorCode::InputPastEnd);
        const int timeout = decoder_.pending() ? kEscWaitMs : -1;
        const Terminal::Input input = terminal_.read(buffer.data(), buffer.size(), timeout);
        if (input.kind == Terminal::Input::Kind::Bytes) decode(buffer.data(), input.count);
        else handle(input);
    }
}

std::optional<Key> Console::pollKey() {
    takeAvailableInput();
    while (!keys_.empty()) {
        const Key key = keys_.front();
        keys_.pop_front();
        if (key.kind == Key::Kind::Char || key.kind == Key::Kind::Extended) return key;
    }
    return std::nullopt;
}

void Console::waitForEnter() {
    while (waitKey() != Key::ch(kEnter)) {
    }
}

void Console::waitForSpace() {
    while (waitKey() != Key::ch(' ')) {
    }
}

void Console::emptyKeyboardBuffer() {
    takeAvailableInput();
    keys_.clear();
}

void Console::present() {
    if (screen_.revision() == shownRevision_ && screen_.pendingBeeps() == 0) return;
    if (terminal_.outputIsTerminal()) terminal_.write(writer_.frame(screen_));
    else screen_.takeBeeps();
    shownRevision_ = screen_.revision();
    lastFrame_ = Clock::now();
}

void Console::working() {
    if (const int signal = Terminal::endSignal()) throw ProgramEnd{128 + signal, false};
    if (Clock::now() - lastFrame_ < kFrameInterval) return;
    takeAvailableInput();
    present();
    lastFrame_ = Clock::now();
}

void Console::pause(std::chrono::milliseconds length) {
    if (redirected()) return;
    present();
    std::array<uint8_t, 4096> buffer;
    const auto until = Clock::now() + length;
    for (auto now = Clock::now(); now < until; now = Clock::now()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now);
        const Terminal::Input input = terminal_.read(buffer.data(), buffer.size(), static_cast<int>(left.count()));
        if (input.kind == Terminal::Input::Kind::Bytes) decode(buffer.data(), input.count);
        else if (input.kind != Terminal::Input::Kind::Timeout) handle(input);
    }
}

void Console::finish() {
    screen_.programEnd();
    if (terminal_.outputIsTerminal()) present();
    else Terminal::writeOut(screenAsText(screen_));
}

}  // namespace kestralin
