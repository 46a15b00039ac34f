#include "console/console.h"

#include <algorithm>
#include <array>

namespace kestralin {

namespace {

using namespace std::chrono_literals;

// About 60 frames a second while working.
constexpr auto kFrameInterval = 16ms;

// The scroll keys of a look back, each with the rows it moves the view back
// (forward when negative); Home and End go all the way.
constexpr long kAllKept = static_cast<long>(Screen::kMaxKeptRows);

struct ViewKey {
    uint8_t scan;
    long step;
};

constexpr std::array<ViewKey, 6> kViewKeys{{
    {scan::PgUp, Screen::kWindowRows},
    {scan::PgDn, -Screen::kWindowRows},
    {scan::Up, 1},
    {scan::Down, -1},
    {scan::Home, kAllKept},
    {scan::End, -kAllKept},
}};

// Typed keys also in the terminal's own forms and its character set; a pipe's
// are taken as they stand, in UTF-8 as the plain text of a redirected output is.
KeyDecoder decoderFor(const TerminalPort& terminal, const CharacterSet& characterSet) {
    if (!terminal.inputIsTerminal()) return KeyDecoder(KeyDecoder::Source::Pipe);
    KeyDecoder decoder(KeyDecoder::Source::Terminal, terminal.keyStrings());
    if (characterSet.typedBytes()) decoder.readEightBitSet(*characterSet.typedBytes());
    return decoder;
}

}  // namespace

std::optional<long> viewStepFor(Key key) {
    if (key.kind != Key::Kind::Extended) return std::nullopt;
    for (const ViewKey& viewKey : kViewKeys) {
        if (viewKey.scan == key.code) return viewKey.step;
    }
    return std::nullopt;
}

Console::Console(TerminalPort& terminal)
    : Console(terminal, terminal.characterSet()) {}

Console::Console(TerminalPort& terminal, const CharacterSet& characterSet)
    : terminal_(terminal),
      writer_(terminal_.caps(), characterSet),
      decoder_(decoderFor(terminal_, characterSet)) {
    awaitTerminalReports();
}

// The terminal's answers to its start-up queries, for at most the Esc wait:
// what comes later is still taken, as it comes. Keys typed meanwhile are kept
// in order. A signal ends the wait and ends the program at its first read.
void Console::awaitTerminalReports() {
    const auto until = terminal_.now() + TimedKeyDecoder::kEscWait;
    for (auto now = terminal_.now(); terminal_.awaitingReports() && now < until; now = terminal_.now()) {
        const TerminalPort::Input input =
            readInput(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(until - now).count()));
        if (input.kind == TerminalPort::Input::Kind::Signal) {
            pendingSignal_ = input.signal;
            return;
        }
    }
}

// One read of input, up to timeoutMs: bytes become keys, a partial sequence
// whose Esc wait has run out is settled, the end of piped input is noted, a
// resize redraws in full, a terminating signal ends the program.
TerminalPort::Input::Kind Console::takeInput(int timeoutMs, int readyFd) {
    if (pendingSignal_ != 0) endBySignal(pendingSignal_);
    const TerminalPort::Input input = readInput(timeoutMs, readyFd);
    if (input.kind == TerminalPort::Input::Kind::Signal) endBySignal(input.signal);
    return input.kind;
}

// One read: its keys into the keyboard buffer, its reports to the terminal.
TerminalPort::Input Console::readInput(int timeoutMs, int readyFd) {
    // No more bytes than keys the buffer has room for (a byte is a key at
    // most, but for the few a partial sequence holds); none when it is full.
    const size_t room =
        keys_.size() < kKeyBufferSize ? std::min(inputBuffer_.size(), kKeyBufferSize - keys_.size()) : 0;
    const TerminalPort::Input input =
        readyFd < 0 ? terminal_.read(inputBuffer_.data(), room, timeoutMs)
                    : terminal_.readOrReady(readyFd, terminal_.inputIsTerminal() && !inputEnded_, inputBuffer_.data(),
                                            room, timeoutMs);
    std::vector<Key> decoded;
    switch (input.kind) {
        case TerminalPort::Input::Kind::Bytes:
            decoder_.take({inputBuffer_.data(), input.count}, terminal_.now(), decoded);
            break;
        case TerminalPort::Input::Kind::Timeout:
            decoder_.settle(terminal_.now(), decoded);
            break;
        case TerminalPort::Input::Kind::End:
            inputEnded_ = true;
            decoder_.end(decoded);
            break;
        case TerminalPort::Input::Kind::Signal:
            break;
        case TerminalPort::Input::Kind::Resize:
            writer_.resize(terminal_.caps());
            shownRevision_ = ~uint64_t{0};
            break;
        case TerminalPort::Input::Kind::Ready:
            break;
    }
    keys_.insert(keys_.end(), decoded.begin(), decoded.end());
    for (const TerminalReport& report : decoder_.takeReports()) terminal_.takeReport(report);
    return input;
}

void Console::takeAvailableInput() {
    // A timeout means nothing more is there, or no room for it; a pending Esc
    // waits on until its wait is over.
    while (!inputEnded_ && takeInput(0) != TerminalPort::Input::Kind::Timeout) {
    }
}

Key Console::waitKey() {
    for (;;) {
        if (!keys_.empty()) {
            const Key key = keys_.front();
            keys_.pop_front();
            return key;
        }
        present();
        if (inputEnded_) throw FailureEnd{ErrorCode::InputPastEnd};
        const auto escWait = decoder_.waitLeft(terminal_.now());
        takeInput(escWait ? static_cast<int>(escWait->count()) : -1);
    }
}

namespace {

// What pollKey gives: an ordinary or an extended key, never a break or a refusal.
bool isPolledKey(Key key) { return key.kind == Key::Kind::Char || key.kind == Key::Kind::Extended; }

}  // namespace

std::optional<Key> Console::pollKey() {
    takeAvailableInput();
    while (!keys_.empty()) {
        const Key key = keys_.front();
        keys_.pop_front();
        if (isPolledKey(key)) return key;
    }
    return std::nullopt;
}

Key Console::waitPolledKey() {
    for (;;) {
        if (const Key key = waitKey(); isPolledKey(key)) return key;
    }
}

void Console::waitForEnter() {
    while (waitPolledKey() != Key::ch(kEnter)) {
    }
}

void Console::waitForEnterLookingBack() {
    for (Key key = waitKey(); key != Key::ch(kEnter); key = waitKey()) {
        if (const std::optional<long> step = viewStepFor(key)) {
            viewBack_ = steppedBack(viewBack_, *step, screen_.keptRows());
            viewRevision_ = screen_.revision();
        }
    }
    viewBack_ = 0;
}

void Console::waitForSpace() {
    while (waitPolledKey() != Key::ch(' ')) {
    }
}

void Console::emptyKeyboardBuffer() {
    // A buffer that filled up may have left more waiting behind it.
    for (;;) {
        takeAvailableInput();
        const bool full = keys_.size() >= kKeyBufferSize;
        keys_.clear();
        if (!full) return;
    }
}

void Console::awaitReadable(int fd) {
    const auto isBreak = [](Key key) { return key.kind == Key::Kind::Break || key == Key::ch(kCtrlC); };
    for (;;) {
        // Typed since the last wait took its keys, so typed for this one.
        if (terminal_.inputIsTerminal() && std::ranges::any_of(keys_, isBreak)) {
            screen_.writeText("*Break*");
            throw ProgramEnd{kBreakStatus, true};
        }
        present();
        const auto escWait = decoder_.waitLeft(terminal_.now());
        if (takeInput(escWait ? static_cast<int>(escWait->count()) : -1, fd) == TerminalPort::Input::Kind::Ready)
            return;
    }
}

namespace {

bool isBreakKey(Key key) { return key.kind == Key::Kind::Break || key == Key::ch(kCtrlC); }

}  // namespace

bool Console::endPending() {
    if (pendingSignal_ == 0) pendingSignal_ = terminal_.endSignal();
    // As takeAvailableInput, but a signal is kept for the next read to end
    // the program, not thrown through the library that asks.
    while (pendingSignal_ == 0 && !inputEnded_) {
        const TerminalPort::Input input = readInput(0);
        if (input.kind == TerminalPort::Input::Kind::Signal) pendingSignal_ = input.signal;
        if (input.kind == TerminalPort::Input::Kind::Timeout) break;
    }
    return pendingSignal_ != 0 || (terminal_.inputIsTerminal() && std::ranges::any_of(keys_, isBreakKey));
}

void Console::endIfPending() {
    if (pendingSignal_ != 0) endBySignal(pendingSignal_);
    if (const int signal = terminal_.endSignal()) endBySignal(signal);
    if (terminal_.inputIsTerminal() && std::ranges::any_of(keys_, isBreakKey)) {
        screen_.writeText("*Break*");
        throw ProgramEnd{kBreakStatus, true};
    }
}

void Console::present() {
    if (screen_.revision() != viewRevision_) viewBack_ = 0;
    const ScreenView view(screen_, viewBack_);
    if (screen_.revision() == shownRevision_ && view.back() == shownBack_) return;
    if (terminal_.outputIsTerminal()) terminal_.write(writer_.frame(screen_, view));
    shownRevision_ = screen_.revision();
    shownBack_ = view.back();
    lastFrame_ = terminal_.now();
}

void Console::showWhileWorking() {
    if (const int signal = terminal_.endSignal()) endBySignal(signal);
    if (terminal_.now() - lastFrame_ < kFrameInterval) return;
    takeAvailableInput();
    present();
    lastFrame_ = terminal_.now();
}

void Console::pause(std::chrono::milliseconds length) {
    if (redirected()) return;
    present();
    const auto until = terminal_.now() + length;
    for (auto now = terminal_.now(); now < until; now = terminal_.now())
        takeInput(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(until - now).count()));
}

void Console::endBySignal(int signal) {
    endedBySignal_ = true;
    throw ProgramEnd{128 + signal, false, signal};
}

int Console::finish() {
    // Only an answer being typed shows the cursor.
    const bool answerCut = endedBySignal_ && screen_.cursorVisible();
    screen_.programEnd();
    int writeError = 0;
    if (terminal_.outputIsTerminal()) {
        terminal_.write(writer_.lastFrame(screen_));
        // The shell's prompt starts on a fresh row, not after the cut answer;
        // the row a scroll brings is already in the end's colours. (Below a
        // notice of the window's size it starts on one anyway.)
        if (answerCut && !writer_.tooSmall()) terminal_.write("\r\n");
    } else {
        writeError = terminal_.writeText(screenAsText(screen_));
    }
    terminal_.restore();
    return writeError;
}

}  // namespace kestralin
