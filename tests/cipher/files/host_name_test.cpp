#include "cipher/host_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cipher/file_errors.h"
#include "console/character_set.h"

namespace kestralin {
namespace {

ErrorCode codeOf(const HostPath& host) { return host ? ErrorCode::None : host.error().code; }
bool inDirectory(const HostPath& host) { return !host && host.error().inDirectory; }

TEST(HostName, MappingAndChecksTable) {
    struct Case {
        std::string name;
        int depth;
        ErrorCode code;
        std::string path;
    };
    const std::string longPart(256, 'n');
    for (const Case& c : std::vector<Case>{
             {"NOTES.TXT", 2, ErrorCode::None, "NOTES.TXT"},
             {"DATAX.TXT", 2, ErrorCode::None, "DATAX.TXT"},  // a directory answer without separator joins on
             {"C:\\DATA\\X.TXT", 2, ErrorCode::None, "/DATA/X.TXT"},
             {"c:/data/x", 2, ErrorCode::None, "/data/x"},
             {"C:X", 2, ErrorCode::None, "X"},
             {"\\tmp\\a", 2, ErrorCode::None, "/tmp/a"},
             {"sub\\..\\a", 0, ErrorCode::None, "sub/../a"},
             {"..\\a", 1, ErrorCode::None, "../a"},
             {"..\\a", 0, ErrorCode::BadFileName, ""},              // climbs above the root
             {"C:\\..\\a", 5, ErrorCode::BadFileName, ""},
             {"C:\\x\\..\\..\\a", 5, ErrorCode::BadFileName, ""},
             {"two.dots.ok", 0, ErrorCode::None, "two.dots.ok"},     // no eight-plus-three rule here
             {"longer-than-eight.txt", 0, ErrorCode::None, "longer-than-eight.txt"},
             {"caf\x82.txt", 0, ErrorCode::None, "café.txt"},        // code page 437 to UTF-8
             {"", 0, ErrorCode::BadFileNameOrNumber, ""},
             {"a\"b", 0, ErrorCode::BadFileName, ""},
             {"a*", 0, ErrorCode::BadFileName, ""},
             {"a?", 0, ErrorCode::BadFileName, ""},
             {"a+b", 0, ErrorCode::BadFileName, ""},
             {"a,b", 0, ErrorCode::BadFileName, ""},
             {"a;b", 0, ErrorCode::BadFileName, ""},
             {"a<b", 0, ErrorCode::BadFileName, ""},
             {"a=b", 0, ErrorCode::BadFileName, ""},
             {"a>b", 0, ErrorCode::BadFileName, ""},
             {"a[b]", 0, ErrorCode::BadFileName, ""},
             {"a|b", 0, ErrorCode::BadFileName, ""},
             {"a\x01", 0, ErrorCode::BadFileName, ""},
             {"a\x7f", 0, ErrorCode::BadFileName, ""},
             {"ab:c", 0, ErrorCode::BadFileName, ""},                // a colon not after the drive letter
             {"C:a:b", 0, ErrorCode::BadFileName, ""},
             {"1:x", 0, ErrorCode::BadFileName, ""},
             {longPart, 0, ErrorCode::BadFileName, ""},
             {std::string(255, 'n'), 0, ErrorCode::None, std::string(255, 'n')},
             {"A:X.TXT", 0, ErrorCode::DeviceUnavailable, ""},       // no such drive
             {"D:\\X.TXT", 0, ErrorCode::PathNotFound, ""},          // no such drive, from its root
         }) {
        SCOPED_TRACE(c.name);
        const HostPath host = hostPathOf(c.name, c.depth);
        EXPECT_EQ(codeOf(host), c.code);
        if (c.code == ErrorCode::None) {
            EXPECT_EQ(host.value_or(""), c.path);
        }
    }
}

// A name is bytes in the operator's locale: each glyph as its set spells it,
// however many bytes that takes; a glyph the set lacks names no file at all.
TEST(HostName, GlyphsInTheLocalesCharacterSet) {
    struct Case {
        const char* codeset;
        std::string name;
        ErrorCode code;
        std::string path;
    };
    for (const Case& c : std::vector<Case>{
             {"UTF-8", "caf\x82.txt", ErrorCode::None, "caf\xc3\xa9.txt"},
             {"ISO-8859-1", "caf\x82.txt", ErrorCode::None, "caf\xe9.txt"},
             {"ISO-8859-1", "s\x82\\\x9c\xe1", ErrorCode::None, "s\xe9/\xa3\xdf"},  // é, then £ and ß in a folder
             {"ISO-8859-1", "\xe0lpha", ErrorCode::FileNotFound, ""},              // α: not in Latin-1
             {"ISO-8859-1", "sub\\\xe0\\x", ErrorCode::FileNotFound, ""},          // nor in a folder's name
             {"ISO-8859-1", "a\xe0*", ErrorCode::FileNotFound, ""},                // the first refusal counts
             {"ISO-8859-1", "a*\xe0", ErrorCode::BadFileName, ""},
             {"GB18030", "\x8e.txt", ErrorCode::None, "\x81\x30\x87\x32.txt"},     // Ä in four bytes
             {"BIG5", "\xe0", ErrorCode::None, "\xa3\x5c"},                        // α, its trail byte 5C
             {"BIG5", "\x82", ErrorCode::FileNotFound, ""},                        // é: not in Big5
         }) {
        SCOPED_TRACE(std::string(c.codeset) + ": " + c.name);
        const CharacterSet set(c.codeset, {});
        const HostPath host = hostPathOf(c.name, 1, set.nameSpelling());
        EXPECT_EQ(codeOf(host), c.code);
        EXPECT_EQ(host.value_or(""), c.path);
    }
}

// Whatever the set, no glyph of a name becomes a separator or ends the name
// early, and printable ASCII is itself.
TEST(HostName, NoSetSpellsAGlyphWithASeparator) {
    for (const char* codeset : {"UTF-8", "ISO-8859-1", "CP1252", "KOI8-R", "BIG5", "GBK", "GB18030", "EUC-JP",
                                "SHIFT_JIS"}) {
        SCOPED_TRACE(codeset);
        const CharacterSet set(codeset, {});
        const GlyphSpelling& spelling = set.nameSpelling();
        for (size_t byte = 0x80; byte < spelling.size(); ++byte)
            EXPECT_EQ(spelling[byte].find_first_of(std::string_view("/\0", 2)), std::string::npos) << byte;
        for (uint8_t byte = 0x20; byte < 0x7F; ++byte) EXPECT_EQ(spelling[byte], std::string(1, char(byte)));
    }
}

TEST(HostName, APathLongerThanTheHostAllowsIsABadName) {
    std::string name;
    while (name.size() < 5000) name += "\\abcdefgh";
    EXPECT_EQ(codeOf(hostPathOf(name, 0)), ErrorCode::BadFileName);
}

// A bad name is the directory answer's when no name answer after it could
// make it good; any other bad name a plain one mends.
TEST(HostName, ARefusalWithinTheDirectoryAnswerIsTheDirectorys) {
    struct Case {
        std::string directory;
        std::string name;
        int depth;
        bool inDirectory;
    };
    const std::string longPart(256, 'd');
    std::string deep;  // a directory answer that alone fills the longest path the host takes
    while (deep.size() < 4200) deep += "\\abcdefgh";
    std::string nearlyFull;  // space left, but not for a long name
    while (nearlyFull.size() < 4000) nearlyFull += "\\abcdefgh";
    for (const Case& c : std::vector<Case>{
             {"sub*\\", "x", 0, true},
             {"sub*/", "x", 0, true},
             {"sub*\\", "", 0, true},
             {"a?\\b\\", "x", 0, true},
             {"ab:c\\", "x", 0, true},                   // a colon not after the drive letter
             {"C:\\sub|\\", "x", 0, true},
             {"Q:sub*\\", "x", 0, true},                 // refused before its drive is looked at
             {longPart + "\\", "x", 0, true},
             {"sub\\" + longPart, "", 0, true},         // too long already, whatever follows
             {"..\\..\\", "x", 1, true},                 // climbs above the root
             {deep + "\\", "x", 0, true},
             {"sub\\", "x*", 0, false},
             {"", "sub*\\x", 0, false},                  // typed whole as the name: a new name mends it
             {"C:\\", "a:b", 0, false},
             {"Q:\\", "x*", 0, false},
             {"sub\\" + std::string(200, 'd'), std::string(100, 'n'), 0, false},  // too long only with the name
             {"..", "\\..\\x", 1, false},
             {nearlyFull + "\\", std::string(200, 'n'), 0, false},
         }) {
        SCOPED_TRACE("directory \"" + c.directory.substr(0, 20) + "\" (" + std::to_string(c.directory.size()) +
                     "), name \"" + c.name.substr(0, 20) + "\"");
        const HostPath host = hostPathOf(c.directory, c.name, c.depth);
        EXPECT_EQ(codeOf(host), ErrorCode::BadFileName);
        EXPECT_EQ(inDirectory(host), c.inDirectory);
        for (const std::string other : {"x", "\\y", ""}) {
            const HostPath again = hostPathOf(c.directory, other, c.depth);
            if (c.inDirectory) {
                EXPECT_EQ(codeOf(again), ErrorCode::BadFileName) << "with the name " << other;
                EXPECT_TRUE(inDirectory(again)) << "with the name " << other;
            }
        }
        if (!c.inDirectory) {
            EXPECT_NE(codeOf(hostPathOf(c.directory, "x", c.depth)), ErrorCode::BadFileName);
        }
    }
    // Good names and the other codes never blame the directory.
    EXPECT_FALSE(inDirectory(hostPathOf("sub\\", "x", 0)));
    EXPECT_EQ(hostPathOf("sub\\", "x", 0).value_or(""), "sub/x");
    EXPECT_EQ(codeOf(hostPathOf("", "", 0)), ErrorCode::BadFileNameOrNumber);
    EXPECT_EQ(codeOf(hostPathOf("Q:", "x", 0)), ErrorCode::DeviceUnavailable);
}

}  // namespace
}  // namespace kestralin
