#include "cipher/host_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
