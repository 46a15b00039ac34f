#include "console/multibyte_reader.h"

#include <optional>

#include "console/cp437.h"

namespace kestralin {

namespace {
constexpr size_t kMaxCharacterBytes = 8;  // no set's character is this long
}  // namespace

void MultibyteReader::begin(uint8_t byte, bool alt, std::vector<Key>& out) {
    bytes_.assign(1, static_cast<char>(byte));
    alt_ = alt;
    take(set_->read(bytes_), out);
}

// A byte that breaks the character off makes the bytes so far one refusal.
// It is read anew when it is ASCII (typed text, Esc and Enter are never lost
// in a broken character), and refused with them from 80 up, as the stray
// trail byte it most likely is.
bool MultibyteReader::next(uint8_t byte, std::vector<Key>& out) {
    bytes_.push_back(static_cast<char>(byte));
    const MultibyteSet::Reading reading = set_->read(bytes_);
    if (reading.outcome != MultibyteSet::Outcome::Invalid && bytes_.size() < kMaxCharacterBytes) {
        take(reading, out);
        return true;
    }
    bytes_.clear();
    out.push_back(Key::refused());
    return byte >= 0x80;
}

// The bytes so far: the start of a character (wait for more), a character
// whole (its byte of the page, else a refusal), or none (a refusal).
void MultibyteReader::take(const MultibyteSet::Reading& reading, std::vector<Key>& out) {
    if (reading.outcome == MultibyteSet::Outcome::Incomplete) return;
    bytes_.clear();
    const std::optional<uint8_t> byte =
        reading.outcome == MultibyteSet::Outcome::Character && !alt_ ? cp437FromCodePoint(reading.codePoint)
                                                                      : std::nullopt;
    out.push_back(byte ? Key::ch(*byte) : Key::refused());
}

}  // namespace kestralin
