// Terminal bytes to the program's keys: a pure state machine. feed() takes
// one byte, timeout() says that no further byte came within the Esc wait;
// both append the keys they complete. No terminal access happens here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/key.h"

namespace kestralin {

class KeyDecoder {
public:
    // For keys read from a pipe or file: LF, CR and CR LF are each one Enter.
    // From a terminal, CR and LF are each Enter: keys typed before the program
    // set raw mode arrive with Enter turned into LF.
    enum class Source { Terminal, Pipe };

    explicit KeyDecoder(Source source = Source::Terminal);

    void feed(uint8_t byte, std::vector<Key>& out);
    // The wait after a partial sequence ran out: a pending lone Esc becomes the
    // Esc key; any other unfinished sequence is dropped.
    void timeout(std::vector<Key>& out);
    // True while a partial sequence waits for more bytes (call timeout() when
    // none come within the Esc wait).
    bool pending() const;

private:
    // One state per sequence family; Ground holds no partial sequence.
    enum class State { Ground, Escape, Csi, Ss3, LinuxFKey, Utf8, MouseReport };

    void ground(uint8_t byte, std::vector<Key>& out);
    void afresh(uint8_t byte, std::vector<Key>& out);
    void lineFeed(bool afterCr, std::vector<Key>& out) const;
    void escape(uint8_t byte, std::vector<Key>& out);
    void beginSequence(State family);
    void collect(uint8_t byte);
    bool endsRxvtShiftForm(uint8_t byte) const;
    void csi(uint8_t byte, std::vector<Key>& out);
    void dispatchCsi(uint8_t final, std::vector<Key>& out);
    void ss3(uint8_t byte, std::vector<Key>& out);
    void dispatchSs3(uint8_t final, std::vector<Key>& out);
    void linuxFunctionKey(uint8_t byte, std::vector<Key>& out);
    void mouseReport();
    void beginUtf8(uint8_t lead, std::vector<Key>& out);
    void utf8(uint8_t byte, std::vector<Key>& out);

    Source source_;
    State state_ = State::Ground;
    std::string params_;           // CSI/SS3 parameter and intermediate bytes, bounded
    bool paramsOverflow_ = false;  // too long to be a key: dropped at its final byte
    char32_t codePoint_ = 0;
    int utf8Length_ = 0;
    int utf8Left_ = 0;
    int mouseBytesLeft_ = 0;
    bool afterCr_ = false;  // Pipe: an LF right after a CR is part of the same Enter
};

}  // namespace kestralin
