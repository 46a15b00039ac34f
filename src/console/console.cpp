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
    if (characterSet.typedMultibyte()) decoder.readMultibyteSet(characterSet.typedMultibyte());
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
            readInput(std::chrono::ceil<std::chrono::milliseconds>(until - now));
        if (input.kind == TerminalPort::Input::Kind::Signal) {
            pendingSignal_ = input.signal;
            return;
        }
    }
}

// One read of input, up to the timeout: bytes become keys, a partial sequence
// whose Esc wait has run out is settled, the end of piped input is noted, a
// resize redraws in full, a terminating signal ends the program.
TerminalPort::Input::Kind Console::takeInput(std::optional<std::chrono::milliseconds> timeout, int readyFd, bool forWriting) {
    if (pendingSignal_ != 0) endBySignal(pendingSignal_);
    const TerminalPort::Input input = readInput(timeout, readyFd, forWriting);
    if (input.kind == TerminalPort::Input::Kind::Signal) endBySignal(input.signal);
    return input.kind;
}

namespace {

bool isBreak(Key key) { return key.kind == Key::Kind::Break || key == Key::ch(kCtrlC); }

}  // namespace

// One read: its keys into the keyboard buffer, its reports to the terminal.
TerminalPort::Input Console::readInput(std::optional<std::chrono::milliseconds> timeout, int readyFd, bool forWriting) {
    // No more bytes than keys the buffer has space for (a byte is a key at
    // most, but for the few a partial sequence holds). A full buffer stops
    // piped keys where they are; a terminal is read on, for its break keys.
    const bool full = keys_.size() >= kKeyBufferSize;
    const bool readPastFull = full && terminal_.inputIsTerminal();
    const size_t space = readPastFull ? inputBuffer_.size()
                         : full       ? 0
                                      : std::min(inputBuffer_.size(), kKeyBufferSize - keys_.size());
    const bool withInput = !inputEnded_;
    const TerminalPort::Input input =
        readyFd < 0  ? terminal_.read(inputBuffer_.data(), space, timeout)
        : forWriting ? terminal_.readOrWritable(readyFd, withInput, inputBuffer_.data(), space, timeout)
                     : terminal_.readOrReady(readyFd, withInput, inputBuffer_.data(), space, timeout);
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
    if (readPastFull)
        takeIntoFullBuffer(decoded);
    else
        keys_.insert(keys_.end(), decoded.begin(), decoded.end());
    const std::vector<TerminalReport> reports = decoder_.takeReports();
    for (const TerminalReport& report : reports) terminal_.takeReport(report);
    if (!reports.empty()) followTerminalCaps();
    return input;
}

// An answer may let the cursor's shape be changed: drawn anew with it.
void Console::followTerminalCaps() {
    const TerminalCaps caps = terminal_.caps();
    if (caps.cursorShapes == writer_.caps().cursorShapes) return;
    writer_.resize(caps);
    shownRevision_ = ~uint64_t{0};
}

// As a PC's full keyboard buffer: a break is not queued behind the keys
// waiting there but taken first; any other key is lost, with a beep.
void Console::takeIntoFullBuffer(const std::vector<Key>& decoded) {
    bool lost = false;
    for (const Key key : decoded) {
        if (isBreak(key))
            keys_.push_front(key);
        else
            lost = true;
    }
    if (lost) screen_.beep();
}

void Console::takeAvailableInput() {
    // A timeout means nothing more is there, or no space for it; a pending Esc
    // waits on until its wait is over. Past a full buffer one read at most
    // (for a terminal's breaks), so that no flood of keys holds the work up.
    while (!inputEnded_) {
        const bool full = keys_.size() >= kKeyBufferSize;
        if (takeInput(std::chrono::milliseconds{0}) == TerminalPort::Input::Kind::Timeout || full) return;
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
        takeInput(decoder_.waitLeft(terminal_.now()));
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
    // A buffer that filled up may have left more waiting behind it: emptied
    // before each read, so nothing typed is refused with a beep meanwhile.
    for (;;) {
        keys_.clear();
        if (inputEnded_ || takeInput(std::chrono::milliseconds{0}) == TerminalPort::Input::Kind::Timeout) break;
    }
    keys_.clear();
}

void Console::awaitReadable(int fd) {
    for (;;) {
        // Typed since the last wait took its keys, so typed for this one;
        // piped keys are keys too.
        breakOffIfTyped();
        present();
        if (takeInput(decoder_.waitLeft(terminal_.now()), fd) == TerminalPort::Input::Kind::Ready)
            return;
    }
}

void Console::awaitWritable(int fd) {
    for (;;) {
        present();
        if (takeInput(decoder_.waitLeft(terminal_.now()), fd, true) == TerminalPort::Input::Kind::Ready)
            return;
    }
}

bool Console::endPending() {
    if (pendingSignal_ == 0) pendingSignal_ = terminal_.endSignal();
    // As takeAvailableInput, but a signal is kept for the next read to end
    // the program, not thrown through the library that asks.
    while (pendingSignal_ == 0 && !inputEnded_) {
        const TerminalPort::Input input = readInput(std::chrono::milliseconds{0});
        if (input.kind == TerminalPort::Input::Kind::Signal) pendingSignal_ = input.signal;
        if (input.kind == TerminalPort::Input::Kind::Timeout) break;
    }
    // Piped keys are keys, as in every other wait: a Ctrl-C among them breaks.
    return pendingSignal_ != 0 || std::ranges::any_of(keys_, isBreak);
}

void Console::endIfPending() {
    if (pendingSignal_ != 0) endBySignal(pendingSignal_);
    if (const int signal = terminal_.endSignal()) endBySignal(signal);
    breakOffIfTyped();
}

// A Ctrl-C or Ctrl-Break among the keys waiting ends the program as a break
// in a prompt does, "*Break*" at the cursor.
void Console::breakOffIfTyped() {
    if (!std::ranges::any_of(keys_, isBreak)) return;
    screen_.writeText("*Break*");
    throw ProgramEnd{kBreakStatus, true};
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
        takeInput(std::chrono::ceil<std::chrono::milliseconds>(until - now));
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
