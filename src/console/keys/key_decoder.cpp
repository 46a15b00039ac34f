#include "console/key_decoder.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "console/cp437.h"
#include "console/key_tables.h"
#include "console/utf8.h"
#include "terminal_reports.h"

namespace kestralin {
namespace {

using namespace terminal_reports;

// ---------------------------------------------------------------------------
// Parameters of a sequence: decimal numbers separated by ';'.

constexpr size_t kMaxParameterBytes = 32;  // longer ones are no key at all
constexpr int kParameterCap = 9999;        // stops overflow; no key number is near it

}  // namespace

std::optional<SequenceParameters> parseParameters(std::string_view text) {
    SequenceParameters parameters;
    if (text.empty()) return parameters;
    parameters.count = 1;
    for (const char c : text) {
        if (c == ';') {
            if (parameters.count == parameters.values.size()) return std::nullopt;
            ++parameters.count;
        } else if (c >= '0' && c <= '9') {
            int& value = parameters.values[parameters.count - 1];
            value = std::min(value * 10 + (c - '0'), kParameterCap);
        } else {
            return std::nullopt;
        }
    }
    return parameters;
}

namespace {

// The key a complete CSI sequence stands for, as the tables give it.
std::optional<Key> csiKey(std::string_view text, char final) {
    const auto parameters = parseParameters(text);
    if (!parameters) return std::nullopt;
    if (auto key = csiLetterKey(*parameters, final)) return key;
    return csiNumberKey(*parameters, final);
}

// ---------------------------------------------------------------------------
// Byte classes.

constexpr bool isFinalByte(uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }
constexpr bool isParameterByte(uint8_t byte) { return byte >= 0x30 && byte <= 0x3F; }
constexpr bool isIntermediateByte(uint8_t byte) { return byte >= 0x20 && byte <= 0x2F; }
constexpr bool isPrintable(uint8_t byte) { return byte >= 0x20 && byte <= 0x7E; }

constexpr uint8_t kCsiIntroducer = '[';
constexpr uint8_t kSs3Introducer = 'O';
constexpr uint8_t kDcsIntroducer = 'P';
constexpr uint8_t kStringTerminator = '\\';  // after Esc: the end of a control string
constexpr uint8_t kLinuxIntroducer = '[';  // the second '[' of CSI [
constexpr uint8_t kX10MouseFinal = 'M';     // CSI M, then button, column and row as raw bytes
constexpr int kX10MouseBytes = 3;
constexpr uint8_t kCtrlBackslash = 0x1C;
constexpr uint8_t kDel = 0x7F;
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kCarriageReturn = 0x0D;

// The C1 controls a terminal's answers may begin or end with, in 8-bit form
// (raw, or a character of their own in UTF-8: C2 90, C2 9B, ...).
constexpr char32_t kC1Ss3 = 0x8F;
constexpr char32_t kC1Dcs = 0x90;
constexpr char32_t kC1Csi = 0x9B;
constexpr uint8_t kC1StringTerminator = 0x9C;
constexpr uint8_t kUtf8C1Lead = 0xC2;
// A report longer than this is no answer to the program's questions: it
// waits no longer than a key for its end.
constexpr size_t kMaxReportBytes = 256;

// A single byte in ground state, other than Esc, line ends and UTF-8.
std::optional<Key> singleByteKey(uint8_t byte) {
    if (byte == 0x00) return std::nullopt;  // Ctrl-Space: no key of the program's
    if (byte == kCtrlBackslash) return Key::brk();
    if (byte == kDel) return Key::ch(kBackspace);
    return Key::ch(byte);
}

// A typed character read whole from `length` bytes of UTF-8: its byte of the
// page, else a refusal (as for a form too long, a surrogate or past Unicode).
Key keyFromCodePoint(char32_t codePoint, int length) {
    if (!isWellFormedUtf8(codePoint, length)) return Key::refused();
    const auto byte = cp437FromCodePoint(codePoint);
    return byte ? Key::ch(*byte) : Key::refused();
}

}  // namespace

// ---------------------------------------------------------------------------
// The machine: one state per sequence family, the terminal's own key strings
// tried first from every Esc.

constexpr size_t kMaxKeyStringBytes = 32;  // longer ones are no key's

KeyDecoder::KeyDecoder(Source source, std::vector<KeyString> keyStrings) : source_(source) {
    std::erase_if(keyStrings, [](const KeyString& s) {
        return s.bytes.size() < 2 || s.bytes.size() > kMaxKeyStringBytes || s.bytes[0] != kEsc || s.bytes[1] == kEsc;
    });
    const auto byBytes = [](const KeyString& a, const KeyString& b) { return a.bytes < b.bytes; };
    const auto sameBytes = [](const KeyString& a, const KeyString& b) { return a.bytes == b.bytes; };
    std::stable_sort(keyStrings.begin(), keyStrings.end(), byBytes);
    // Of one string given twice, the first key named for it wins.
    keyStrings.erase(std::unique(keyStrings.begin(), keyStrings.end(), sameBytes), keyStrings.end());
    strings_ = std::move(keyStrings);
}

bool KeyDecoder::pending() const { return state_ != State::Ground || matching_; }

bool KeyDecoder::inReport() const {
    if (sequenceBytes_ > kMaxReportBytes) return false;
    switch (state_) {
    case State::Dcs:
    case State::DcsEscape:
    case State::DcsC2: return c1_ || !params_.empty() || paramsOverflow_;
    case State::Csi: return c1_ || (!params_.empty() && std::string_view("<=>?").contains(params_.front()));
    case State::Ss3: return c1_;
    default: return false;
    }
}

// A C1 control that begins a sequence: the sequence, kept as a report.
bool KeyDecoder::controlIntroducer(char32_t control) {
    State family = State::Ground;
    if (control == kC1Csi) family = State::Csi;
    if (control == kC1Dcs) family = State::Dcs;
    if (control == kC1Ss3) family = State::Ss3;
    if (family == State::Ground) return false;
    beginSequence(family);
    c1_ = true;
    return true;
}

// A raw byte 80-9F is a C1 control where the typed set has no character for it;
// in a set of several bytes a character (GBK, Big5, GB18030) it is a lead byte.
// A pipe's bytes are text, where C1 has no place.
bool KeyDecoder::rawControl(uint8_t byte) const {
    return source_ == Source::Terminal && byte >= 0x80 && byte <= 0x9F && !multibyte_ &&
           !(eightBit_ && (*eightBit_)[byte - 0x80]);
}

void KeyDecoder::feed(uint8_t byte, std::vector<Key>& out) {
    if (matching_) {
        match(byte, out);
        return;
    }
    builtIn(byte, out);
}

void KeyDecoder::builtIn(uint8_t byte, std::vector<Key>& out) {
    if (midCharacter() && multibyte_->next(byte, out)) return;  // else read anew, from ground
    switch (state_) {
    case State::Ground: ground(byte, out); return;
    case State::Escape: escape(byte, out); return;
    case State::AltEscape: altEscape(byte, out); return;
    case State::Csi: csi(byte, out); return;
    case State::Ss3: ss3(byte, out); return;
    case State::LinuxFKey: linuxFunctionKey(byte, out); return;
    case State::Utf8: utf8(byte, out); return;
    case State::MouseReport: mouseReport(); return;
    case State::Dcs: dcs(byte, out); return;
    case State::DcsEscape: dcsEscape(byte, out); return;
    case State::DcsC2: dcsC2(byte, out); return;
    }
}

void KeyDecoder::timeout(std::vector<Key>& out) {
    while (matching_) giveUpMatch(out);
    switch (state_) {
    case State::Escape: out.push_back(Key::ch(kEsc)); break;
    case State::AltEscape: out.push_back(Key::ext(scan::AltEsc)); break;
    case State::Utf8: out.push_back(Key::refused()); break;
    case State::Csi:
    case State::Ss3:
        // Esc [ or Esc O and nothing after: Alt with that key. Anything
        // longer left unfinished is no key.
        if (source_ == Source::Terminal && !alt_ && !c1_ && params_.empty() && !paramsOverflow_)
            out.push_back(*altKey(state_ == State::Csi ? kCsiIntroducer : kSs3Introducer));
        break;
    case State::Dcs:
        // Esc P alone: Alt-P. A control string cut off is no key.
        if (!c1_ && params_.empty() && !paramsOverflow_) out.push_back(*altKey(kDcsIntroducer));
        break;
    default: break;
    }
    state_ = State::Ground;
}

// The sequence under way is over (ended, broken off, or a key of its own):
// the byte is read from ground, as the start of what follows.
void KeyDecoder::startOverWith(uint8_t byte, std::vector<Key>& out) {
    state_ = State::Ground;
    ground(byte, out);
}

void KeyDecoder::ground(uint8_t byte, std::vector<Key>& out) {
    const bool lfEndsEnter = afterCr_;
    afterCr_ = false;
    alt_ = false;
    if (byte == kEsc) {
        state_ = State::Escape;
        startMatch();
    } else if (byte >= 0x80) {
        if (!rawControl(byte) || !controlIntroducer(byte)) beginCharacter(byte, out);
    } else if (byte == kCarriageReturn) {
        out.push_back(Key::ch(kEnter));
        afterCr_ = source_ == Source::Pipe;
    } else if (byte == kLineFeed) {
        lineFeed(lfEndsEnter, out);
    } else if (const auto key = singleByteKey(byte)) {
        out.push_back(*key);
    }
}

// A terminal sends LF for Enter while it is still in cooked mode (keys typed
// before the program took the keyboard), so LF is Enter there as well.
void KeyDecoder::lineFeed(bool afterCr, std::vector<Key>& out) const {
    if (!afterCr) out.push_back(Key::ch(kEnter));
}

// Alt-x arrives as ESC x, and Alt with a cursor key as ESC in front of the
// key's sequence. From a pipe, ESC x is the Esc key, then x.
void KeyDecoder::escape(uint8_t byte, std::vector<Key>& out) {
    if (byte == kCsiIntroducer) {
        beginSequence(State::Csi);
    } else if (byte == kSs3Introducer) {
        beginSequence(State::Ss3);
    } else if (source_ == Source::Pipe) {
        out.push_back(Key::ch(kEsc));
        startOverWith(byte, out);
    } else if (byte == kDcsIntroducer) {
        beginSequence(State::Dcs);  // a terminal's report, or Alt-P if nothing follows
    } else if (byte == kEsc) {
        state_ = State::AltEscape;
        alt_ = true;
        startMatch();
    } else if (byte >= 0x80) {
        state_ = State::Ground;
        alt_ = true;  // no character outside ASCII has an Alt form
        beginCharacter(byte, out);
    } else {
        state_ = State::Ground;
        if (const auto key = altKey(byte)) out.push_back(*key);
    }
}

// ESC ESC: Alt with the sequence that follows, else Alt-Esc.
void KeyDecoder::altEscape(uint8_t byte, std::vector<Key>& out) {
    if (byte == kCsiIntroducer || byte == kSs3Introducer) {
        beginSequence(byte == kCsiIntroducer ? State::Csi : State::Ss3);
    } else {
        out.push_back(Key::ext(scan::AltEsc));
        startOverWith(byte, out);
    }
}

// A key a sequence stands for, with Alt when ESC came in front of it.
void KeyDecoder::sequenceKey(Key key, std::vector<Key>& out) const { out.push_back(alt_ ? withAlt(key) : key); }

void KeyDecoder::startMatch() {
    if (strings_.empty()) return;
    matching_ = true;
    match_.assign(1, static_cast<char>(kEsc));
    matchedLength_ = 0;
}

// The bytes since an Esc against the terminal's own key strings; a string
// that begins a longer one waits to see whether the rest follows. The
// built-in forms have taken the Esc already: when no string can match any
// more, they get the bytes after it, or after the longest string matched.
void KeyDecoder::match(uint8_t byte, std::vector<Key>& out) {
    match_.push_back(static_cast<char>(byte));
    const auto candidates = stringsStartingWith(match_);
    if (candidates.empty()) {
        giveUpMatch(out);
        return;
    }
    if (candidates.front().bytes != match_) return;
    matchedLength_ = match_.size();
    matchedKey_ = candidates.front().key;
    if (candidates.size() == 1) giveUpMatch(out);  // nothing longer can follow
}

void KeyDecoder::giveUpMatch(std::vector<Key>& out) {
    matching_ = false;
    const std::string bytes = std::move(match_);  // feeding them again may start a new match
    size_t from = 1;
    if (matchedLength_ > 0) {
        sequenceKey(matchedKey_, out);
        state_ = State::Ground;
        from = matchedLength_;
    }
    for (size_t i = from; i < bytes.size(); ++i) feed(static_cast<uint8_t>(bytes[i]), out);
}

std::span<const KeyString> KeyDecoder::stringsStartingWith(const std::string& prefix) const {
    const auto first = std::lower_bound(strings_.begin(), strings_.end(), prefix,
                                        [](const KeyString& s, const std::string& p) { return s.bytes < p; });
    auto last = first;
    while (last != strings_.end() && last->bytes.starts_with(prefix)) ++last;
    return {first, last};
}

void KeyDecoder::beginSequence(State family) {
    state_ = family;
    params_.clear();
    paramsOverflow_ = false;
    sequenceBytes_ = 0;
    c1_ = false;
}

void KeyDecoder::collect(uint8_t byte) {
    if (sequenceBytes_ <= kMaxReportBytes) ++sequenceBytes_;
    if (params_.size() < kMaxParameterBytes)
        params_.push_back(static_cast<char>(byte));
    else
        paramsOverflow_ = true;
}

// rxvt's Shift form CSI n $: '$' would otherwise be an intermediate byte.
bool KeyDecoder::endsRxvtShiftForm(uint8_t byte) const {
    return byte == '$' && !params_.empty() && std::ranges::all_of(params_, [](char c) { return c >= '0' && c <= '9'; });
}

void KeyDecoder::csi(uint8_t byte, std::vector<Key>& out) {
    if (byte == kLinuxIntroducer && params_.empty() && !paramsOverflow_) {
        state_ = State::LinuxFKey;
    } else if (isFinalByte(byte) || endsRxvtShiftForm(byte)) {
        state_ = State::Ground;
        dispatchCsi(byte, out);
    } else if (isParameterByte(byte) || isIntermediateByte(byte)) {
        collect(byte);
    } else {
        startOverWith(byte, out);  // a control or non-ASCII byte breaks the sequence off
    }
}

void KeyDecoder::dispatchCsi(uint8_t final, std::vector<Key>& out) {
    if (csiReport(final) || paramsOverflow_) return;
    if (final == kX10MouseFinal && params_.empty()) {
        state_ = State::MouseReport;  // its raw bytes must not reach the program as typing
        mouseBytesLeft_ = kX10MouseBytes;
        return;
    }
    if (const auto key = csiKey(params_, static_cast<char>(final)))
        sequenceKey(*key, out);
    else if (!isReport(params_, static_cast<char>(final)))
        sequenceKey(Key::ext(scan::Unknown), out);
}

// A mode report or the device attributes: kept as a report. The attributes
// count however long their list (the bytes kept are its start).
bool KeyDecoder::csiReport(uint8_t final) {
    if (!params_.starts_with(kPrivateMarker)) return false;
    if (final == kAttributesFinal) {
        reports_.push_back({TerminalReport::Kind::Attributes});
    } else if (final == kModeReportFinal && !paramsOverflow_) {
        if (const auto report = modeReport(params_)) reports_.push_back(*report);
    }
    return true;  // a private marker makes it no key, whatever it is
}

// A control string's text, up to Esc \. A control or non-ASCII byte breaks it
// off, as in a CSI: what a person types is never lost in it.
void KeyDecoder::dcs(uint8_t byte, std::vector<Key>& out) {
    if (byte == kEsc) {
        state_ = State::DcsEscape;
    } else if (byte == kC1StringTerminator && rawControl(byte)) {
        endControlString();
    } else if (byte == kUtf8C1Lead && !eightBit_) {
        state_ = State::DcsC2;
    } else if (isPrintable(byte)) {
        collect(byte);
    } else {
        startOverWith(byte, out);
    }
}

void KeyDecoder::dcsEscape(uint8_t byte, std::vector<Key>& out) {
    if (byte == kStringTerminator) {
        endControlString();
        return;
    }
    // Cut off: the Esc begins what follows.
    state_ = State::Ground;
    feed(kEsc, out);
    feed(byte, out);
}

// C2 9C is ST in UTF-8; C2 and anything else begins what follows.
void KeyDecoder::dcsC2(uint8_t byte, std::vector<Key>& out) {
    if (byte == kC1StringTerminator) {
        endControlString();
        return;
    }
    state_ = State::Ground;
    feed(kUtf8C1Lead, out);
    feed(byte, out);
}

void KeyDecoder::endControlString() {
    state_ = State::Ground;
    if (!paramsOverflow_)
        if (const auto report = controlStringReport(params_)) reports_.push_back(*report);
}

void KeyDecoder::ss3(uint8_t byte, std::vector<Key>& out) {
    if (isFinalByte(byte)) {
        state_ = State::Ground;
        dispatchSs3(byte, out);
    } else if (isParameterByte(byte)) {
        collect(byte);
    } else {
        startOverWith(byte, out);
    }
}

void KeyDecoder::dispatchSs3(uint8_t final, std::vector<Key>& out) {
    if (paramsOverflow_) return;
    const auto parameters = parseParameters(params_);
    const auto key = parameters ? ss3Key(*parameters, static_cast<char>(final)) : std::nullopt;
    sequenceKey(key ? *key : Key::ext(scan::Unknown), out);
}

void KeyDecoder::linuxFunctionKey(uint8_t byte, std::vector<Key>& out) {
    if (!isPrintable(byte)) {
        startOverWith(byte, out);
        return;
    }
    state_ = State::Ground;
    const auto key = linuxConsoleFunctionKey(static_cast<char>(byte));
    sequenceKey(key ? *key : Key::ext(scan::Unknown), out);
}

void KeyDecoder::mouseReport() {
    if (--mouseBytesLeft_ == 0) state_ = State::Ground;
}

// A byte from 80 up: one character of an 8-bit set, the first byte of a
// multibyte one, or the lead of UTF-8.
void KeyDecoder::beginCharacter(uint8_t byte, std::vector<Key>& out) {
    if (multibyte_) {
        multibyte_->begin(byte, alt_, out);
        return;
    }
    if (!eightBit_) {
        beginUtf8(byte, out);
        return;
    }
    const std::optional<uint8_t> character = (*eightBit_)[byte - 0x80];
    out.push_back(character && !alt_ ? Key::ch(*character) : Key::refused());
}

void KeyDecoder::beginUtf8(uint8_t lead, std::vector<Key>& out) {
    const int length = utf8Length(lead);
    if (length == 0) {
        out.push_back(Key::refused());  // stray continuation byte or invalid lead
        return;
    }
    state_ = State::Utf8;
    utf8Length_ = length;
    utf8Left_ = length - 1;
    codePoint_ = utf8LeadBits(lead, length);
}

void KeyDecoder::utf8(uint8_t byte, std::vector<Key>& out) {
    if (!isUtf8Continuation(byte)) {
        out.push_back(Key::refused());  // the broken character, then the byte that broke it
        startOverWith(byte, out);
        return;
    }
    codePoint_ = withUtf8Continuation(codePoint_, byte);
    if (--utf8Left_ > 0) return;
    state_ = State::Ground;
    if (source_ == Source::Terminal && !alt_ && utf8Length_ == 2 && controlIntroducer(codePoint_)) return;
    out.push_back(alt_ ? Key::refused() : keyFromCodePoint(codePoint_, utf8Length_));
}

}  // namespace kestralin
