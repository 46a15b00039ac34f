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
    // From a terminal in raw mode, CR is Enter and LF (Ctrl-J) is the key 0A.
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
    enum class State { Ground, Escape, Csi, Ss3, Utf8, LinuxFKey };
    void dispatchCsi(std::vector<Key>& out);
    void dispatchSs3(uint8_t final, std::vector<Key>& out);
    void ground(uint8_t byte, std::vector<Key>& out);

    Source source_;
    State state_ = State::Ground;
    std::string params_;   // CSI parameter and intermediate bytes
    char32_t codePoint_ = 0;
    int utf8Left_ = 0;
    bool afterCr_ = false;  // Pipe: an LF right after a CR is part of the same Enter
};

}  // namespace kestralin
