/*
 * Calls answerOption in the test process with made-up argument lists and checks the status, output
 * and error text it gives back. Each call goes through answer, which builds an argv, passes
 * scratch files where the program's output streams would go, and reads them back once the call has
 * returned. Expected messages are compared whole, so a change of wording or spacing in the program
 * shows up here. An empty status means that no option answered and the program should go on.
 */
#include "dialogs/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace kestralin {
namespace {

using File = std::unique_ptr<std::FILE, decltype(&std::fclose)>;

// The C library deletes a tmpfile when it is closed, so the deleter also cleans up the disk.
File scratchFile() { return File(std::tmpfile(), &std::fclose); }

// Works on a stream just written to: the flush and rewind are required before an update stream may
// switch from writing to reading. Appending by count keeps NUL bytes in the text.
std::string contents(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[512];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    return text;
}

struct Answered {
    std::optional<int> status;
    std::string out, err;
};

// With out given, the output goes to that stream and run.out stays empty, because only the scratch
// file is read back.
Answered answer(std::vector<const char*> args, std::FILE* out = nullptr, bool utf8Terminal = true) {
    File outFile = scratchFile(), errFile = scratchFile();
    std::vector<const char*> argv{"kestralin"};
    argv.insert(argv.end(), args.begin(), args.end());
    // Ends argv with a null pointer as main's argv does; argc leaves it out. For {"-h"} the vector
    // holds three entries and argc is 2.
    argv.push_back(nullptr);
    Answered run;
    // The unary plus turns both lambdas into the same function pointer type, which the conditional
    // needs.
    run.status = answerOption(static_cast<int>(argv.size()) - 1, argv.data(), out ? out : outFile.get(), errFile.get(),
                              utf8Terminal ? +[] { return true; } : +[] { return false; });
    run.out = contents(outFile.get());
    run.err = contents(errFile.get());
    return run;
}

TEST(CommandLine, VersionIsTheProjectsOwn) {
    const Answered run = answer({"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, std::string("kestralin ") + KESTRALIN_VERSION + "\n");
    EXPECT_EQ(run.err, "");
}

TEST(CommandLine, HelpSaysWhatWhereAndHowItEnds) {
    const Answered run = answer({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    for (const char* part : {"Usage: kestralin\n", "no other arguments", "man kestralin", "Exit status: 0 ",
                             "130", "128 + n", "--version", "-h, --help", "-V, --version", "2 for any other"}) {
        EXPECT_NE(run.out.find(part), std::string::npos) << "the usage lacks \"" << part << "\":\n" << run.out;
    }
    // Counted in bytes without the line end, so a line stays clear of the last column of an
    // 80-column terminal.
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) EXPECT_LE(line.size(), 79u) << line;
}

// The quotes keep an empty argument visible in a failure message.
std::string shownCommand(const std::vector<const char*>& args) {
    std::string shown = "kestralin";
    for (const char* a : args) shown += std::string(" '") + a + "'";
    return shown;
}

// The options by either name, or a long one by a start of its name; the
// first one read answers, whatever follows it or stands among the words.
TEST(CommandLine, EitherNameOfAnOptionIsAnswered) {
    // Taken from the program itself, so the cases below check only which text is chosen; its
    // content is checked by the help test.
    const std::string usage = answer({"--help"}).out;
    const std::string version = std::string("kestralin ") + KESTRALIN_VERSION + "\n";
    struct Case {
        std::vector<const char*> args;
        bool help;
    };
    // Reading stops at the first option that answers: "-hV" gives help, and "-Vx" gives the
    // version before the x could be refused. A plain word or a lone "-" does not stop the search
    // for a later option.
    const std::vector<Case> cases = {
        {{"-h"}, true},
        {{"--he"}, true},
        {{"--h"}, true},
        {{"-V"}, false},
        {{"--vers"}, false},
        {{"--v"}, false},
        {{"--version", "--help"}, false},
        {{"-hV"}, true},
        {{"-Vx"}, false},
        {{"--help", "--bogus"}, true},
        {{"notes.txt", "--version"}, false},
        {{"-", "-h", "notes.txt"}, true},
    };
    for (const Case& c : cases) {
        const Answered run = answer(c.args);
        EXPECT_EQ(run.status, 0) << shownCommand(c.args);
        EXPECT_EQ(run.out, c.help ? usage : version) << shownCommand(c.args);
        EXPECT_EQ(run.err, "") << shownCommand(c.args);
    }
}

// Anything else is refused before the program starts: one line that names
// what was refused, one that says where to look, status 2, and nothing on
// standard output.
TEST(CommandLine, AnyOtherArgumentIsAUsageError) {
    struct Case {
        std::vector<const char*> args;
        const char* problem;
        bool utf8Terminal = true;  // the error line's terminal takes UTF-8
    };
    // Operands are refused only after the options are read, so {"notes.txt", "-x"} reports the x,
    // while "--" makes the "--help" after it an operand. Escapes are three octal digits: 9B is
    // 2*64 + 3*8 + 3, printed as \233. Literals such as "\x9b" "31mRED" are split because a hex
    // escape would otherwise swallow the digits that follow.
    const std::vector<Case> cases = {
        {{"notes.txt"}, "extra operand 'notes.txt'"},
        {{""}, "extra operand ''"},
        {{"-"}, "extra operand '-'"},
        {{"--", "--help"}, "extra operand '--help'"},
        {{"-v"}, "invalid option -- 'v'"},
        {{"-H"}, "invalid option -- 'H'"},
        {{"-xh"}, "invalid option -- 'x'"},
        {{"--HELP"}, "unrecognized option '--HELP'"},
        {{"--helpful"}, "unrecognized option '--helpful'"},
        {{"--verbose", "--help"}, "unrecognized option '--verbose'"},
        {{"--=help"}, "unrecognized option '--=help'"},
        {{"--version=1"}, "option '--version' doesn't allow an argument"},
        {{"--he=x"}, "option '--help' doesn't allow an argument"},
        {{"notes.txt", "-x"}, "invalid option -- 'x'"},
        {{"a\x1b[2Jb"}, "extra operand 'a\\033[2Jb'"},
        {{"--\x07\x7f"}, "unrecognized option '--\\007\\177'"},
        {{"-\n"}, "invalid option -- '\\012'"},
        // C1 codes, raw and in UTF-8: to a UTF-8 terminal C2 80-C2 9F and a
        // byte 80-9F that begins no character; to an 8-bit one every byte 80-9F.
        {{"\x9b" "31mRED"}, "extra operand '\\23331mRED'"},
        {{"--\x9b" "31mRED"}, "unrecognized option '--\\23331mRED'"},
        {{"--\xc2\x9b" "2J\xc2\x90q\xc2\x9c"}, "unrecognized option '--\\302\\2332J\\302\\220q\\302\\234'"},
        {{"-\x9b"}, "invalid option -- '\\233'"},
        {{"a\xc2\x80\xc2\x9f"}, "extra operand 'a\\302\\200\\302\\237'"},
        {{"\xc4\x9b\xe2\x80\x9c"}, "extra operand '\xc4\x9b\xe2\x80\x9c'"},  // a letter and a quotation mark
        {{"\xc4\x9b\xe2\x80\x9c"}, "extra operand '\xc4\\233\xe2\\200\\234'", false},
        {{"\x9b" "31mRED"}, "extra operand '\\23331mRED'", false},
        {{"\xc2\x9b"}, "extra operand '\xc2\\233'", false},
        {{"\x9b\xa0"}, "extra operand '\\233\xa0'"},  // no character begins with 9B
        {{"\xc2\x9b"}, "extra operand '\\302\\233'"},
        {{"x\xc2"}, "extra operand 'x\xc2'"},
        {{"\xc2\xa0" "caf\xc3\xa9 \xe9t\xe9 \xc3\xb1"}, "extra operand '\xc2\xa0" "caf\xc3\xa9 \xe9t\xe9 \xc3\xb1'"},
        {{"5\xe2\x82\xac"}, "extra operand '5\xe2\x82\xac'"},
        {{"5\xe2\x82\xac"}, "extra operand '5\xe2\\202\xac'", false},
    };
    for (const Case& c : cases) {
        const Answered run = answer(c.args, nullptr, c.utf8Terminal);
        EXPECT_EQ(run.status, 2) << shownCommand(c.args);
        EXPECT_EQ(run.out, "") << shownCommand(c.args);
        EXPECT_EQ(run.err, "kestralin: " + std::string(c.problem) + "\nTry 'kestralin --help' for more information.\n")
            << shownCommand(c.args);
    }
}

TEST(CommandLine, NoArgumentsRunTheProgram) {
    const Answered run = answer({});
    // Empty is not the same as 0, which would mean an option was answered and the program is done.
    EXPECT_EQ(run.status, std::nullopt);
    EXPECT_EQ(run.out + run.err, "");
}

// A usage that cannot be written is a failure, not a silent success.
TEST(CommandLine, AnOutputThatCannotTakeItIsAFailure) {
    // On Linux every write to this device fails with "no space left". Stdio buffers short texts,
    // so the error may surface only at a flush, and it has to be noticed before answerOption
    // returns.
    File full(std::fopen("/dev/full", "w"), &std::fclose);
    ASSERT_NE(full, nullptr);
    for (const char* option : {"--help", "--version"}) {
        const Answered run = answer({option}, full.get());
        EXPECT_EQ(run.status, 1) << option;
        EXPECT_EQ(run.err, "kestralin: cannot write to standard output: No space left on device\n") << option;
    }
}

}  // namespace
}  // namespace kestralin
