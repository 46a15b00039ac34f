// What the program takes from a terminal's description: the keypad strings
// and the key strings, read from a compiled test entry through TERMINFO.
#include "console/terminal.h"
#include "hex_bytes.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace kestralin {
namespace {

constexpr Key X(uint8_t scan) { return Key::ext(scan); }

// TERM and TERMINFO for one test, put back afterwards.
class TerminalEntry : public ::testing::Test {
protected:
    void SetUp() override {
        for (auto& [name, saved] : saved_)
            if (const char* value = std::getenv(name)) saved = value;
        setenv("TERMINFO", KESTRALIN_TEST_TERMINFO, 1);
    }
    void TearDown() override {
        for (const auto& [name, saved] : saved_) {
            if (saved) setenv(name, saved->c_str(), 1);
            else unsetenv(name);
        }
    }
    static TerminalCaps lookUp(const char* term) {
        setenv("TERM", term, 1);
        return lookUpTerminalType();
    }

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_ = {{"TERM", {}}, {"TERMINFO", {}}};
};

using testing_support::hexBytes;

TEST_F(TerminalEntry, TheEntrysKeyStringsDriveTheDecoder) {
    const TerminalCaps type = lookUp("kestralin-keys");
    struct Typed {
        std::string bytes;
        std::vector<Key> keys;
    };
    const std::vector<Typed> typed = {
        {"\x1b[P", {X(0x53)}},     // kdch1, which the built-in forms take for F1
        {"\x1b[4h", {X(0x52)}},    // kich1
        {"\x1b!h", {X(0x47)}},     // khome
        {"\x1b!e", {X(0x4F)}},     // kend
        {"\x1b[5z", {X(0x49)}},    // kpp
        {"\x1b[6z", {X(0x51)}},    // knp
        {"\x1b[A", {X(0x48)}},     // kcuu1
        {"\x1bOB", {X(0x50)}},     // kcud1
        {"\x1b[Cq", {X(0x4D)}},    // kcuf1
        {"\x1b[M", {X(0x3B)}},     // kf1, which the built-in forms take for a mouse report
        {"\x1b[N", {X(0x3C)}},     // kf2
        {"\x1b[24~", {X(0x86)}},   // kf12
        {"\x1b[0Z", {X(0x0F)}},    // kcbt
        {"\x1b[3$", {X(0x53)}},    // kDC: Shift-Del is Del
        {"\x1b[1;5d", {X(0x73)}},  // kLFT5
        {"\x1b[1;5c", {X(0x74)}},  // kRIT5
        {"\x1b[8;5z", {X(0x75)}},  // kEND5
        {"\x1b[1;3a", {X(0x98)}},  // kUP3
        {"\x1b[3;3z", {X(0xA3)}},  // kDC3
        // Alt in front of the entry's string.
        {"\x1b\x1b[4h", {X(0xA2)}},
        // kcub1 is ^H: Backspace stays Backspace, and Left keeps its built-in forms.
        {"\x08\x1b[D\x1bOD", {Key::ch(0x08), X(0x4B), X(0x4B)}},
        // The built-in Right when the rest of kcuf1 does not follow.
        {"\x1b[Cx", {X(0x4D), Key::ch('x')}},
        // kf13 is not taken: its key differs between terminals, so it is a key without a use.
        {"\x1b[99~", {X(0xFF)}},
    };
    for (const Typed& t : typed) {
        SCOPED_TRACE(hexBytes(t.bytes));
        KeyDecoder decoder(KeyDecoder::Source::Terminal, type.keyStrings);
        std::vector<Key> keys;
        for (const char c : t.bytes) decoder.feed(static_cast<uint8_t>(c), keys);
        EXPECT_FALSE(decoder.pending());
        EXPECT_EQ(keys, t.keys);
    }
}

// st with its keypad not transmitting (the program leaves it so where it
// cannot give the mode back): the forms it sends then, a row each, read
// besides its entry's transmit forms; another terminal's name gets none.
TEST_F(TerminalEntry, StsKeysInItsOwnModeBesideItsEntrysForms) {
    struct Typed {
        std::string bytes;
        Key key;
    };
    const std::vector<Typed> typed = {
        {"\x1b[P", X(0x53)},   // Delete, which the built-in forms take for F1
        {"\x1b[2K", X(0x53)},  // Shift-Delete
        {"\x1b[4h", X(0x52)},  // Insert
        {"\x1b[4l", X(0x52)},  // Shift-Insert
        {"\x1b[L", X(0x92)},   // Ctrl-Insert
        {"\x1b[J", X(0x75)},   // Ctrl-End
        {"\x1b[K", X(0x4F)},   // Shift-End
        {"\x1b[2J", X(0x47)},  // Shift-Home
        {"\x1b[3~", X(0x53)},  // Delete in transmit mode, from the entry
        {"\x1b[A", X(0x48)},   // Up, both forms
        {"\x1bOA", X(0x48)},
    };
    for (const char* term : {"st-256color", "st"}) {
        const TerminalCaps type = lookUp(term);
        for (const Typed& t : typed) {
            SCOPED_TRACE(std::string(term) + " " + hexBytes(t.bytes));
            KeyDecoder decoder(KeyDecoder::Source::Terminal, type.keyStrings);
            std::vector<Key> keys;
            for (const char c : t.bytes) decoder.feed(static_cast<uint8_t>(c), keys);
            EXPECT_FALSE(decoder.pending());
            EXPECT_EQ(keys, std::vector<Key>{t.key});
        }
    }
    EXPECT_EQ(ownModeKeyStrings("st-256color").size(), ownModeKeyStrings("st").size());
    EXPECT_TRUE(ownModeKeyStrings("stterm").empty());
    EXPECT_TRUE(ownModeKeyStrings("xterm-256color").empty());
}

TEST_F(TerminalEntry, AnUnknownTypeHasNoKeyStringsOrLineDrawing) {
    const TerminalCaps type = lookUp("kestralin-no-such-terminal");
    EXPECT_TRUE(type.canAddressCursor);
    EXPECT_TRUE(type.keyStrings.empty());
    EXPECT_TRUE(type.lineDrawing.pairs.empty() && type.lineDrawing.enter.empty() && type.lineDrawing.leave.empty());
}

TEST_F(TerminalEntry, TheLineDrawingSetWithoutItsPadding) {
    const TerminalCaps type = lookUp("kestralin-keys");
    EXPECT_EQ(type.lineDrawing.pairs, "lAqBxC");
    EXPECT_EQ(type.lineDrawing.enter, "\x0e");
    EXPECT_EQ(type.lineDrawing.leave, "\x0f");
    EXPECT_EQ(type.lineDrawing.enable, "\x1b)0");
}

// The locale's set, with the locale put back afterwards: the C and POSIX
// locales and one the system lacks stand for UTF-8.
class LocaleSetting : public ::testing::Test {
protected:
    void SetUp() override {
        for (auto& [name, saved] : saved_)
            if (const char* value = std::getenv(name)) saved = value;
        unsetenv("LC_ALL");
        unsetenv("LC_CTYPE");
    }
    void TearDown() override {
        for (const auto& [name, saved] : saved_) {
            if (saved) setenv(name, saved->c_str(), 1);
            else unsetenv(name);
        }
    }
    static std::string codesetUnder(const char* lang) {
        setenv("LANG", lang, 1);
        return terminalCodeset();
    }

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_ = {
        {"LC_ALL", {}}, {"LC_CTYPE", {}}, {"LANG", {}}};
};

TEST_F(LocaleSetting, TheLocalesSetAndUtf8WhereItSaysNothing) {
    for (const char* lang : {"C", "POSIX", "xx_NO.SUCH-SET", "C.UTF-8", ""}) {
        EXPECT_EQ(codesetUnder(lang), "UTF-8") << "LANG=" << lang;
        EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C") << "the locale was not put back";
    }
    // The scripts make this locale (localedef) for the tests.
    EXPECT_EQ(codesetUnder("en_US.ISO-8859-1"), "ISO-8859-1") << "is the locale made? localedef -i en_US -f ISO-8859-1 en_US.ISO-8859-1";
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
    // LC_ALL and LC_CTYPE come before LANG.
    setenv("LC_CTYPE", "en_US.ISO-8859-1", 1);
    EXPECT_EQ(codesetUnder("C.UTF-8"), "ISO-8859-1");
    setenv("LC_ALL", "C.UTF-8", 1);
    EXPECT_EQ(codesetUnder("C"), "UTF-8");
}

}  // namespace
}  // namespace kestralin
