// The keys library of the console: the program's keys (key.h), the decoder's
// state machine here, the keyboard's forms and terminfo's key names as tables
// (key_tables.h), and the decoder kept on time (timed_key_decoder.h).
//
// Terminal bytes to the program's keys: a pure state machine. feed() takes
// one byte, timeout() says that no further byte came within the Esc wait;
// both append the keys they complete. The terminal's answers to the queries
// the program sends it are no keys: they are kept apart, as reports. No
// terminal access happens here: the terminal's own key strings, read from its
// description elsewhere, are given to the constructor.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/cp437.h"
#include "console/key.h"
#include "console/key_tables.h"
#include "console/multibyte_reader.h"

namespace kestralin {

// A key as one terminal sends it.
struct KeyString {
    std::string bytes;
    Key key;
};

// What a terminal says of itself in answer to a query.
struct TerminalReport {
    enum class Kind : uint8_t {
        CursorStyle,  // DECRQSS for DECSCUSR answered (DCS 1 $ r Ps SP q ST): value is Ps
        Mode,         // DECRPM (CSI ? Pd ; Ps $ y): mode is Pd, value Ps (0 the terminal knows no such mode,
                      // 1 set, 2 reset, 3 set for good, 4 reset for good)
        Attributes,   // primary device attributes (CSI ? ... c): every terminal answers them
        Version,      // XTVERSION (DCS > | text ST): value 1 where the text names kitty, else 0
    };
    Kind kind = Kind::Attributes;
    int mode = 0;
    int value = 0;

    friend constexpr bool operator==(const TerminalReport&, const TerminalReport&) = default;
};

std::ostream& operator<<(std::ostream& out, const TerminalReport& report);  // for test messages

// The parameters of a sequence's text, or nothing for private markers,
// sub-parameters and intermediates, which make a sequence no key, or for
// more numbers than any key has.
std::optional<SequenceParameters> parseParameters(std::string_view text);

class KeyDecoder {
public:
    // For keys read from a pipe or file: LF, CR and CR LF are each one Enter,
    // and Esc followed by a key is Esc, then the key (a script has no Alt).
    // From a terminal, CR and LF are each Enter (keys typed before the program
    // set raw mode arrive with Enter turned into LF), and Esc with a key in the
    // same burst is Alt with that key.
    enum class Source { Terminal, Pipe };

    // keyStrings: the terminal's own forms, which win over the built-in ones.
    // Only those that start with Esc are taken (a lone control byte is a key of
    // its own, and Esc Esc starts Alt).
    explicit KeyDecoder(Source source = Source::Terminal, std::vector<KeyString> keyStrings = {});

    // From now on each typed byte 80-FF is one character of an 8-bit set, the
    // one the table gives (none: a refusal), instead of a part of UTF-8.
    void readEightBitSet(const EightBitCharacters& characters) { eightBit_ = characters; }
    // From now on typed bytes from 80 up are read in a set of several bytes a
    // character, instead of UTF-8 (multibyte_reader.h).
    void readMultibyteSet(std::shared_ptr<const MultibyteSet> set) { multibyte_.emplace(std::move(set)); }

    void feed(uint8_t byte, std::vector<Key>& out);
    // The wait after a partial sequence ran out: a pending lone Esc becomes the
    // Esc key; any other unfinished sequence is dropped.
    void timeout(std::vector<Key>& out);
    // True while a partial sequence waits for more bytes (call timeout() when
    // none come within the Esc wait).
    bool pending() const;
    // True while the bytes of a multibyte character are under way. They wait
    // for the rest however long it takes (a slow link may split a character
    // by more than the Esc wait): pending() does not count them, and
    // timeout() keeps them.
    bool midCharacter() const { return multibyte_ && multibyte_->midCharacter(); }
    // True while the partial sequence is one of the terminal's reports, begun
    // by a form no key has (a C1 introducer, a private marker, a control
    // string's text): it waits for its end longer than a key would.
    bool inReport() const;
    // The terminal's reports completed since the last call, in the order they came.
    std::vector<TerminalReport> takeReports() { return std::exchange(reports_, {}); }

private:
    // One state per sequence family; Ground holds no partial sequence.
    enum class State { Ground, Escape, AltEscape, Csi, Ss3, LinuxFKey, Utf8, MouseReport, Dcs, DcsEscape,
                       DcsC2 };  // DcsC2: C2 in a control string, the first byte of ST in UTF-8

    void builtIn(uint8_t byte, std::vector<Key>& out);
    void ground(uint8_t byte, std::vector<Key>& out);
    void startOverWith(uint8_t byte, std::vector<Key>& out);
    void lineFeed(bool afterCr, std::vector<Key>& out) const;
    void escape(uint8_t byte, std::vector<Key>& out);
    void altEscape(uint8_t byte, std::vector<Key>& out);
    void beginSequence(State family);
    void collect(uint8_t byte);
    bool endsRxvtShiftForm(uint8_t byte) const;
    void csi(uint8_t byte, std::vector<Key>& out);
    void dispatchCsi(uint8_t final, std::vector<Key>& out);
    void ss3(uint8_t byte, std::vector<Key>& out);
    void dispatchSs3(uint8_t final, std::vector<Key>& out);
    void linuxFunctionKey(uint8_t byte, std::vector<Key>& out);
    void mouseReport();
    void beginCharacter(uint8_t byte, std::vector<Key>& out);
    bool csiReport(uint8_t final);
    void dcs(uint8_t byte, std::vector<Key>& out);
    void dcsEscape(uint8_t byte, std::vector<Key>& out);
    void dcsC2(uint8_t byte, std::vector<Key>& out);
    void endControlString();
    bool controlIntroducer(char32_t control);
    bool rawControl(uint8_t byte) const;
    void beginUtf8(uint8_t lead, std::vector<Key>& out);
    void utf8(uint8_t byte, std::vector<Key>& out);
    void sequenceKey(Key key, std::vector<Key>& out) const;

    // The terminal's own key strings, tried first from every Esc.
    void startMatch();
    void match(uint8_t byte, std::vector<Key>& out);
    void giveUpMatch(std::vector<Key>& out);
    std::span<const KeyString> stringsStartingWith(const std::string& prefix) const;

    Source source_;
    State state_ = State::Ground;
    std::string params_;           // CSI/SS3 parameter and intermediate bytes, bounded
    bool paramsOverflow_ = false;  // too long to be a key: dropped at its final byte
    size_t sequenceBytes_ = 0;     // all of the sequence's bytes so far, bounded
    bool c1_ = false;              // begun by a C1 control: a report, never Alt with a key
    bool alt_ = false;             // the key being read had Esc in front of it: Alt is held
    char32_t codePoint_ = 0;
    int utf8Length_ = 0;
    int utf8Left_ = 0;
    int mouseBytesLeft_ = 0;
    bool afterCr_ = false;  // Pipe: an LF right after a CR is part of the same Enter
    std::optional<EightBitCharacters> eightBit_;  // typed text in an 8-bit set, not UTF-8
    std::optional<MultibyteReader> multibyte_;    // typed text in a multibyte set, not UTF-8

    std::vector<KeyString> strings_;  // sorted by bytes, one key per string
    bool matching_ = false;           // the bytes since an Esc may still be one of strings_
    std::string match_;               // those bytes, the Esc included
    size_t matchedLength_ = 0;        // a string of strings_ they began with, if any
    Key matchedKey_{};

    std::vector<TerminalReport> reports_;
};

}  // namespace kestralin
