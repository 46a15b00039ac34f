// Arbitrary bytes through the key decoder, with timeouts in between.
//
// Input layout: the first byte's low bit picks the source (Terminal or Pipe),
// its next bit whether the decoder also has a terminal's own key strings, the
// bit after whether typed bytes from 80 up are an 8-bit set's characters, and
// the two after that whether they are read in a multibyte set instead (1
// GB18030, 2 Big5, 3 GBK); after it every ninth byte is a control byte whose bit i says whether
// timeout() follows the i-th of the next eight bytes, which are fed as keys.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "console/character_set.h"
#include "console/key_decoder.h"

namespace {

using kestralin::Key;
using kestralin::KeyDecoder;

void require(bool holds) {
    if (!holds) __builtin_trap();
}

// Every key is one the program can receive from a PC keyboard.
void checkKey(Key key) {
    switch (key.kind) {
    case Key::Kind::Char:
        // NUL, Ctrl-\ and DEL never arrive as themselves: no key, Break, Backspace.
        require(key.code != 0x00 && key.code != 0x1C && key.code != 0x7F);
        return;
    case Key::Kind::Extended: require(key.code != 0); return;
    case Key::Kind::Break:
    case Key::Kind::Refused: require(key.code == 0); return;
    }
    require(false);  // no other kind exists
}

void checkKeys(const std::vector<Key>& keys) {
    for (const Key key : keys) checkKey(key);
}

constexpr bool isPrintable(uint8_t byte) { return byte >= 0x20 && byte <= 0x7E; }

// Strings that begin, extend or shadow each other and the built-in forms.
std::vector<kestralin::KeyString> terminalStrings() {
    return {
        {"\x1b[P", Key::ext(0x53)},  {"\x1b[2", Key::ext(0x3F)},   {"\x1b[2z", Key::ext(0x40)},
        {"\x1b[Dq", Key::ext(0x49)}, {"\x1b!h", Key::ext(0x47)},   {"\x1bOA", Key::ext(0x48)},
        {"\x1b[M", Key::ext(0x3B)},  {"\x1b[1;5D", Key::ext(0x73)}, {"\x1b[A\x1b[B", Key::ext(0x86)},
    };
}

// Some bytes of an 8-bit set that are characters of the page, the rest none.
kestralin::EightBitCharacters eightBitSet() {
    kestralin::EightBitCharacters characters{};
    for (size_t i = 0x20; i < characters.size(); i += 3) characters[i] = static_cast<uint8_t>(0x80 + (i * 7) % 128);
    return characters;
}

// The locale's set of several bytes a character the input's first byte names, if any.
std::shared_ptr<const kestralin::MultibyteSet> multibyteSet(uint8_t flags) {
    static const kestralin::CharacterSet sets[] = {
        kestralin::CharacterSet("GB18030", {}), kestralin::CharacterSet("BIG5", {}), kestralin::CharacterSet("GBK", {})};
    const unsigned which = (flags >> 3) & 3;
    return which == 0 ? nullptr : sets[which - 1].typedMultibyte();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const auto source = (data[0] & 1) != 0 ? KeyDecoder::Source::Pipe : KeyDecoder::Source::Terminal;
    const bool withStrings = (data[0] & 2) != 0;
    // Bytes held back while a string may still match come out together.
    const size_t mostKeysAtOnce = withStrings ? 16 : 2;

    // One decoder gets a fresh vector per call, the other one growing vector:
    // the keys must not depend on what the output already holds.
    KeyDecoder decoder(source, withStrings ? terminalStrings() : std::vector<kestralin::KeyString>{});
    KeyDecoder twin(source, withStrings ? terminalStrings() : std::vector<kestralin::KeyString>{});
    if ((data[0] & 4) != 0) {
        decoder.readEightBitSet(eightBitSet());
        twin.readEightBitSet(eightBitSet());
    }
    if (const auto set = multibyteSet(data[0])) {
        decoder.readMultibyteSet(set);
        twin.readMultibyteSet(set);
    }
    std::vector<Key> collected;
    std::vector<Key> accumulated;

    uint8_t timeouts = 0;
    for (size_t i = 1; i < size; ++i) {
        const size_t slot = (i - 1) % 9;
        if (slot == 0) {
            timeouts = data[i];
            continue;
        }
        const uint8_t byte = data[i];
        const bool wasPending = decoder.pending();
        const bool wasMidCharacter = decoder.midCharacter();

        std::vector<Key> keys;
        decoder.feed(byte, keys);
        twin.feed(byte, accumulated);
        checkKeys(keys);
        require(keys.size() <= mostKeysAtOnce);  // without strings: a broken-off key and the byte that broke it
        if (!wasPending && !wasMidCharacter && isPrintable(byte)) require(keys.size() == 1 && keys[0] == Key::ch(byte));
        // An ASCII byte inside a multibyte character comes out as itself only
        // once the character it broke off is refused: never a part of one as a key.
        if (wasMidCharacter && isPrintable(byte) && !keys.empty() && keys.back() == Key::ch(byte))
            require(keys.size() >= 2 && keys[keys.size() - 2] == Key::refused());
        collected.insert(collected.end(), keys.begin(), keys.end());
        require(decoder.pending() == twin.pending());
        require(decoder.midCharacter() == twin.midCharacter());
        // A report under way (C1 or 7-bit) is a partial sequence.
        require(!decoder.inReport() || decoder.pending());
        require(decoder.inReport() == twin.inReport());

        if ((timeouts & (1u << (slot - 1))) != 0) {
            const bool pendingBefore = decoder.pending();
            std::vector<Key> timedOut;
            decoder.timeout(timedOut);
            twin.timeout(accumulated);
            checkKeys(timedOut);
            require(!decoder.pending() && !twin.pending());
            require(timedOut.size() <= (pendingBefore ? mostKeysAtOnce - 1 : 0u));
            collected.insert(collected.end(), timedOut.begin(), timedOut.end());
        }
    }

    std::vector<Key> last;
    decoder.timeout(last);
    require(!decoder.pending());
    require(last.size() <= mostKeysAtOnce - 1);
    checkKeys(last);
    twin.timeout(accumulated);
    collected.insert(collected.end(), last.begin(), last.end());
    require(collected == accumulated);
    return 0;
}
