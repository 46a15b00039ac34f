// Typed text in a locale's set of several bytes a character (Big5, GBK,
// GB18030), as the set reads it: a whole character is one key, its byte of
// the page or one refusal; no byte of one is ever a key of its own, however
// the reads and the Esc wait cut it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/character_set.h"
#include "console/key_decoder.h"
#include "console/timed_key_decoder.h"
#include "hex_bytes.h"

namespace kestralin {
namespace {

using namespace std::chrono_literals;
using testing_support::hexBytes;

constexpr Key C(uint8_t code) { return Key::ch(code); }
const Key kRefused = Key::refused();
const Key kEnterKey = Key::ch(0x0D);

KeyDecoder decoderIn(const char* codeset) {
    const CharacterSet set(codeset, {});
    KeyDecoder decoder(KeyDecoder::Source::Terminal);
    EXPECT_TRUE(set.typedMultibyte()) << codeset << " is read as a set of several bytes a character";
    if (set.typedMultibyte()) decoder.readMultibyteSet(set.typedMultibyte());
    return decoder;
}

void feedInto(KeyDecoder& decoder, const std::string& bytes, std::vector<Key>& keys) {
    for (const char byte : bytes) decoder.feed(static_cast<uint8_t>(byte), keys);
}

struct Case {
    const char* codeset;
    const char* what;
    std::string bytes;
    std::vector<Key> keys;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        // A5 5C: a character without a glyph of the page, whose trail byte is a backslash's.
        {"BIG5", "a refused character's trail byte is no backslash", "A\xa5\x5c" "B", {C('A'), kRefused, C('B')}},
        {"BIG5", "a trail byte in the letters' range", "\xb3\x5c" "x\xa4\x40", {kRefused, C('x'), kRefused}},
        {"BIG5", "no lead byte is a character alone", "\xff", {kRefused}},
        {"BIG5", "a lead and a byte no trail: one refusal", "\xa5\xff" "z", {kRefused, C('z')}},
        {"BIG5", "a lead broken off by Enter: Enter stays", "\xa5\r", {kRefused, kEnterKey}},
        {"BIG5", "a lead broken off by Esc: the arrow stays", "\xa5\x1b[A", {kRefused, Key::ext(0x48)}},
        {"GBK", "e acute is the page's", "\xa8\xa6", {C(0x82)}},
        {"GBK", "a CJK character is refused whole", "\xd6\xd0" "a", {kRefused, C('a')}},
        {"GBK", "a trail byte in the digits' range is none", "\x81\x30", {kRefused, C('0')}},
        // 90 and 9B are C1's DCS and CSI in 8-bit sets: here only lead bytes.
        {"GBK", "a lead byte 90 starts a character, not a report", "\x90\x40" "a", {kRefused, C('a')}},
        {"GB18030", "a lead byte 9B starts a character, not a report", "\x9b\x41" "a", {kRefused, C('a')}},
        {"GB18030", "a four-byte character of the page: A diaeresis", "\x81\x30\x87\x32", {C(0x8E)}},
        {"GB18030", "a four-byte character the page lacks types no digits", "1\x81\x30\x81\x30" "2",
         {C('1'), kRefused, C('2')}},
        {"GB18030", "a four-byte form broken off after its digit", "\x81\x30 ", {kRefused, C(' ')}},
        {"GB18030", "a two-byte form: e acute", "\xa8\xa6", {C(0x82)}},
        {"GB18030", "Alt with a character has no PC form", "\x1b\xa8\xa6", {kRefused}},
    };
    return table;
}

TEST(TypedMultibyte, EachCharacterIsOneKeyAtEveryCut) {
    for (const Case& c : cases()) {
        for (size_t cut = 0; cut <= c.bytes.size(); ++cut) {
            SCOPED_TRACE(std::string(c.codeset) + ": " + c.what + " (" + hexBytes(c.bytes) + ") cut at " +
                         std::to_string(cut));
            KeyDecoder decoder = decoderIn(c.codeset);
            std::vector<Key> keys;
            feedInto(decoder, c.bytes.substr(0, cut), keys);
            feedInto(decoder, c.bytes.substr(cut), keys);
            decoder.timeout(keys);
            EXPECT_EQ(keys, c.keys);
            EXPECT_FALSE(decoder.midCharacter());
        }
    }
}

// A slow link may split a character by more than the Esc wait: its bytes
// wait for the rest, and the wait settles nothing of them.
TEST(TypedMultibyte, ACharacterSplitByTheEscWaitIsReadWhole) {
    const auto start = TimedKeyDecoder::Clock::time_point{} + 1h;
    const auto take = [](TimedKeyDecoder& decoder, std::string_view bytes, auto at, std::vector<Key>& keys) {
        decoder.take({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, at, keys);
    };
    for (const char* codeset : {"GB18030", "BIG5"}) {
        SCOPED_TRACE(codeset);
        TimedKeyDecoder decoder{decoderIn(codeset)};
        std::vector<Key> keys;
        const bool big5 = std::string_view(codeset) == "BIG5";
        take(decoder, big5 ? "\xa5" : "\x81\x30", start, keys);
        EXPECT_FALSE(decoder.waitLeft(start)) << "nothing for the clock to settle";
        decoder.settle(start + 200ms, keys);
        take(decoder, big5 ? "\x5c" : "\x87", start + 200ms, keys);
        decoder.settle(start + 400ms, keys);
        if (!big5) take(decoder, "\x32", start + 400ms, keys);
        take(decoder, "x", start + 500ms, keys);
        EXPECT_EQ(keys, (std::vector<Key>{big5 ? kRefused : C(0x8E), C('x')}));
    }
}

// An Esc typed apart stays the Esc key, after which a character starts afresh.
TEST(TypedMultibyte, TheEscKeyBeforeACharacterStaysItsOwn) {
    KeyDecoder decoder = decoderIn("GB18030");
    std::vector<Key> keys;
    decoder.feed(0x1B, keys);
    decoder.timeout(keys);
    feedInto(decoder, "\xa8\xa6", keys);
    EXPECT_EQ(keys, (std::vector<Key>{Key::ch(0x1B), C(0x82)}));
}

// The 8-bit sets and UTF-8 have no multibyte reading: their bytes are read as before.
TEST(TypedMultibyte, OnlySetsOfSeveralBytesACharacterAreReadSo) {
    EXPECT_FALSE(CharacterSet("ISO-8859-1", {}).typedMultibyte());
    EXPECT_FALSE(CharacterSet("UTF-8", {}).typedMultibyte());
    EXPECT_FALSE(CharacterSet().typedMultibyte());
    for (const char* codeset : {"BIG5", "GBK", "GB18030", "EUC-JP", "SHIFT_JIS"})
        EXPECT_TRUE(CharacterSet(codeset, {}).typedMultibyte()) << codeset;
}

}  // namespace
}  // namespace kestralin
