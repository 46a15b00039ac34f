// Typed text in a set of several bytes a character (Big5, GBK, GB18030, ...):
// the set reads one character's bytes (MultibyteSet, given by the layer that
// knows the locale's set), and the reader keeps the bytes of a character
// under way, across reads and across the Esc wait, until they make a key.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/key.h"

namespace kestralin {

class MultibyteSet {
public:
    enum class Outcome {
        Character,   // the bytes are one whole character: codePoint
        Incomplete,  // they begin one; more bytes must follow
        Invalid,     // they begin none
    };
    struct Reading {
        Outcome outcome = Outcome::Invalid;
        char32_t codePoint = 0;
    };

    virtual ~MultibyteSet() = default;
    // The bytes from a character's first byte on, in the set's initial state.
    virtual Reading read(std::string_view bytes) const = 0;
};

// A whole character is its byte of the page, or one refusal where the page
// lacks it (or Alt came with it); no part of one is ever a key of its own.
class MultibyteReader {
public:
    explicit MultibyteReader(std::shared_ptr<const MultibyteSet> set) : set_(std::move(set)) {}

    bool midCharacter() const { return !bytes_.empty(); }
    // A character's first byte (from 80 up), with Alt held or not.
    void begin(uint8_t byte, bool alt, std::vector<Key>& out);
    // The next byte while midCharacter(). False: it broke the character off
    // (refused, one key) and is to be read anew, as a byte of its own.
    bool next(uint8_t byte, std::vector<Key>& out);

private:
    void take(const MultibyteSet::Reading& reading, std::vector<Key>& out);

    std::shared_ptr<const MultibyteSet> set_;
    std::string bytes_;  // the character's bytes so far
    bool alt_ = false;
};

}  // namespace kestralin
