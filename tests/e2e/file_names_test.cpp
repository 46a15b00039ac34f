// The files a job names on the host: new outputs under a strict umask, an
// input the host refuses, and directory answers that no new name can mend.
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program_screens.h"
#include "terminal_harness.h"

namespace kestralin::e2e {
namespace {

namespace fs = std::filesystem;

// Printable text, line ends and high bytes, without an end-of-text byte.
std::string someText(std::string_view name) {
    std::string s = "Text of " + std::string(name) + "\r\n";
    for (int b = 0x80; b < 0x100; b += 5) s += static_cast<char>(b);
    return s + "\r\nend";
}

Terminal onTerminalUnderUmask(const ScratchDirectory& dir, mode_t mask) {
    LaunchOptions options;
    options.workDir = dir.path();
    options.umask = mask;
    return Terminal(options);
}

// A file this job makes is this job's to write, whatever write bits the
// umask leaves it: encoding and decoding to disk alike, byte for byte.
TEST(FileNames, NewOutputsUnderAStrictUmaskAreWrittenWhole) {
    for (mode_t mask : {mode_t{0222}, mode_t{0777}}) {
        SCOPED_TRACE("umask " + std::to_string(mask));
        ScratchDirectory dir;
        const std::string text = someText("a strict umask");
        dir.write("plain.txt", text);
        dir.write("coded.enc", shiftedUp(text, 42));
        Terminal t = onTerminalUnderUmask(dir, mask);
        ASSERT_TRUE(reachMenu(t));

        ASSERT_TRUE(answerEncodeDialog(t, {"plain.txt", "", "9", "made.enc", ""}));
        t.send("\r");
        ASSERT_TRUE(t.waitFor(menuShown, "the menu after encoding"));

        GoldenScreen screen;
        ASSERT_TRUE(answerDecodeDialog(t, screen, {"coded.enc", "", "42", "D", "made.txt", ""}));
        ASSERT_TRUE(waitForNotice(t, withDataDiskNotice(screen, 21), "the data-disk notice"));
        t.send("\r");
        ASSERT_TRUE(t.waitFor(menuShown, "the menu after decoding"));

        for (const char* made : {"made.enc", "made.txt"}) {
            EXPECT_EQ(fs::status(dir.path() / made).permissions() & fs::perms::all,
                      static_cast<fs::perms>(0666 & ~mask))
                << made;
            // Read back as their owner: a mode of 000 leaves them readable to root alone.
            fs::permissions(dir.path() / made, fs::perms::owner_read, fs::perm_options::add);
        }
        EXPECT_TRUE(bytesEqual(dir.read("made.enc"), shiftedUp(text, 9)));
        EXPECT_TRUE(bytesEqual(dir.read("made.txt"), text));
        t.send("3\r");
        EXPECT_EQ(t.waitExit(), 0) << t.dump();
    }
}

struct MendedByName {
    const char* name;
    EncodeAnswers answers;
    std::string prompt;
    std::string newName;
    std::string output;  // where the mended job's output lands
};

// A symbolic link that leads round in a circle is an input not found, and a
// bad name answer in a good directory is a bad name: either way the operator
// names another file in the same directory and the job goes on.
TEST(FileNames, ANameANewNameMendsIsAskedFor) {
    const std::vector<MendedByName> cases{
        {"a symbolic-link loop as the input", {"circle", "sub/", "7", "out.enc", ""},
         "FILE NOT FOUND. NEW FILE NAME? ", "real.txt", "out.enc"},
        {"a bad output name", {"real.txt", "sub/", "7", "o*t.enc", "sub/"}, "BAD FILE NAME. NEW FILE NAME? ",
         "out.enc", "sub/out.enc"},
    };
    for (const MendedByName& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory dir;
        const std::string text = someText("the real input");
        dir.write("sub/real.txt", text);
        fs::create_symlink("circle", dir.path() / "sub" / "circle");
        Terminal t = onTerminalIn(dir);
        ASSERT_TRUE(reachMenu(t));
        ASSERT_TRUE(answerEncodeDialog(t, c.answers));
        t.send("\r");
        GoldenScreen screen = encodeNoticeScreen(c.answers);
        const int answerCol = 1 + static_cast<int>(c.prompt.size());
        ASSERT_TRUE(waitForQuestion(t, screen.put(22, 1, c.prompt), 22, answerCol, "the new-name prompt"));
        EXPECT_FALSE(dir.exists(c.output)) << "the output was made before its name was good";
        t.send(c.newName + "\r");
        ASSERT_TRUE(t.waitFor(menuShown, "the menu after the mended job"));
        EXPECT_TRUE(bytesEqual(dir.read(c.output), shiftedUp(text, 7)));
        t.send("3\r");
        EXPECT_EQ(t.waitExit(), 0) << t.dump();
    }
}

struct BadDirectory {
    const char* name;
    EncodeAnswers answers;
};

// A directory answer the name rules refuse ends the program with the report
// for a bad name, as a missing directory does: a new name would replace only
// the name, and the directory would be refused again.
TEST(FileNames, ARefusedDirectoryAnswerEndsWithBadFileName) {
    const std::vector<BadDirectory> cases{
        {"input directory", {"in.txt", "sub*/", "5", "out.enc", ""}},
        {"output directory", {"in.txt", "", "5", "out.enc", "sub*/"}},
        {"output directory with a bar", {"in.txt", "", "5", "out.enc", "sub|\\"}},
    };
    for (const BadDirectory& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory dir;
        dir.write("in.txt", someText("never encoded"));
        fs::create_directory(dir.path() / "sub*");
        fs::create_directory(dir.path() / "sub|");
        Terminal t = onTerminalIn(dir);
        ASSERT_TRUE(reachMenu(t));
        ASSERT_TRUE(answerEncodeDialog(t, c.answers));
        t.send("\r");

        // From row 22: a line end, the message on row 23, a line end to row
        // 24, and the line end there scrolls rows 1-24 up by one.
        GoldenScreen ended = encodeNoticeScreen(c.answers);
        ended.put(23, 1, "Bad file name").scroll().put(24, 1, "Hit any key to return to system");
        ASSERT_TRUE(waitForScreen(t, ended, "Bad file name and the last words"));
        ASSERT_TRUE(stillWaitingFor(t, "a key after the report"));
        t.send("x");
        EXPECT_EQ(t.waitExit(), 64) << t.dump();
        EXPECT_TRUE(t.termiosRestored());
        EXPECT_FALSE(dir.exists("out.enc"));
        EXPECT_FALSE(dir.exists("sub*/out.enc"));
        EXPECT_FALSE(dir.exists("sub|/out.enc"));
    }
}

// A directory part longer than the host allows (each box character is three
// bytes on the host) is refused in the directory answer too.
TEST(FileNames, ADirectoryPartTooLongForTheHostEndsWithBadFileName) {
    ScratchDirectory dir;
    dir.write("in.txt", someText("never encoded"));
    std::string longPart;
    for (int i = 0; i < 90; ++i) longPart += "\u2550";  // a double horizontal line, typed as UTF-8
    Terminal t = scriptedIn(dir, " 1\nin.txt\n\n5\nout.enc\n" + longPart + "\\\n\n");
    EXPECT_EQ(t.waitExit(), 64) << t.stdoutText() << t.stderrText();
    const std::string screen = t.stdoutText();
    EXPECT_NE(screen.find("\nBad file name\n"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("BAD FILE NAME"), std::string::npos) << screen;
    EXPECT_FALSE(dir.exists("out.enc"));
}

}  // namespace
}  // namespace kestralin::e2e
