// The command line, answered before the program touches the terminal: the
// usage and the version on standard output with status 0, anything else a
// usage error on standard error with status 2, whatever standard input and
// TERM are.
#include <string>
#include <vector>

#include "program_screens.h"
#include "terminal_harness.h"

namespace kestralin::e2e {
namespace {

enum class Answer { Usage, Version, UsageError };

struct OptionCase {
    const char* what;
    std::vector<std::string> args;
    Answer answer;
    const char* refused = "";  // the usage error's first line, after "kestralin: "
    bool stdinPiped = false;
    const char* term = "xterm-256color";
};

const std::vector<OptionCase> kOptionTable = {
    {"--version at a terminal", {"--version"}, Answer::Version},
    {"--version, keys from a pipe", {"--version"}, Answer::Version, "", true},
    {"--version where TERM cannot place the cursor", {"--version"}, Answer::Version, "", false, "dumb"},
    {"-V", {"-V"}, Answer::Version},
    {"--vers, a start of the name", {"--vers"}, Answer::Version},
    {"--help at a terminal", {"--help"}, Answer::Usage, "", false, "xterm"},
    {"--help, keys from a pipe", {"--help"}, Answer::Usage, "", true},
    {"--help where TERM cannot place the cursor", {"--help"}, Answer::Usage, "", false, "dumb"},
    {"-h", {"-h"}, Answer::Usage},
    {"-h after a file name", {"notes.txt", "-h"}, Answer::Usage},
    {"a file name", {"notes.txt"}, Answer::UsageError, "extra operand 'notes.txt'"},
    {"a file name, keys from a pipe", {"notes.txt"}, Answer::UsageError, "extra operand 'notes.txt'", true},
    {"a file name where TERM cannot place the cursor", {"notes.txt"}, Answer::UsageError,
     "extra operand 'notes.txt'", false, "dumb"},
    {"an unknown short option", {"-v"}, Answer::UsageError, "invalid option -- 'v'"},
    {"an unknown long option before --help", {"--verbose", "--help"}, Answer::UsageError,
     "unrecognized option '--verbose'"},
    {"--help after --", {"--", "--help"}, Answer::UsageError, "extra operand '--help'"},
    {"an argument to --version", {"--version=2"}, Answer::UsageError,
     "option '--version' doesn't allow an argument"},
    {"an empty argument", {""}, Answer::UsageError, "extra operand ''"},
    {"an argument that would clear the screen", {"\x1b[2J\x1b[31m"}, Answer::UsageError,
     "extra operand '\\033[2J\\033[31m'"},
    {"an argument with an 8-bit CSI", {"\x9b" "31mRED"}, Answer::UsageError, "extra operand '\\23331mRED'"},
    {"an option with a UTF-8 CSI", {"--\xc2\x9b" "2J"}, Answer::UsageError,
     "unrecognized option '--\\302\\2332J'"},
};

std::string shown(const OptionCase& c) {
    std::string line = c.what;
    line += ": kestralin";
    for (const std::string& a : c.args) line += " '" + a + "'";
    return line;
}

// What the program writes, with the lines ending in `lineEnd`.
std::string withLineEnds(std::string_view text, std::string_view lineEnd) {
    std::string result;
    for (char ch : text) result += ch == '\n' ? std::string(lineEnd) : std::string(1, ch);
    return result;
}

std::string expectedError(const OptionCase& c) {
    return "kestralin: " + std::string(c.refused) + "\nTry 'kestralin --help' for more information.\n";
}

int expectedStatus(const OptionCase& c) { return c.answer == Answer::UsageError ? 2 : 0; }

// Standard output's text: the usage, the version line or nothing.
void expectOutput(const OptionCase& c, const std::string& written, std::string_view lineEnd) {
    switch (c.answer) {
        case Answer::Version:
            EXPECT_EQ(written, withLineEnds(std::string("kestralin ") + KESTRALIN_VERSION + "\n", lineEnd))
                << shown(c);
            break;
        case Answer::Usage:
            EXPECT_TRUE(written.starts_with(withLineEnds("Usage: kestralin\n", lineEnd))) << shown(c) << ":\n"
                                                                                         << written;
            EXPECT_NE(written.find("man kestralin"), std::string::npos) << shown(c) << ":\n" << written;
            break;
        case Answer::UsageError: EXPECT_EQ(written, "") << shown(c); break;
    }
}

// On the terminal standard output and error are the terminal, whose line
// discipline turns each LF into CR LF; the program sends it no sequence and
// leaves its modes as they were.
TEST(Options, AnsweredOnTheTerminalWithoutTouchingIt) {
    for (const OptionCase& c : kOptionTable) {
        LaunchOptions options;
        options.args = c.args;
        options.term = c.term;
        if (c.stdinPiped) options.stdinBytes = " 3\n";
        Terminal t(options);
        EXPECT_EQ(t.waitExit(), expectedStatus(c)) << shown(c) << "\n" << t.dump();
        EXPECT_EQ(t.transcript().find('\x1b'), std::string::npos) << shown(c) << ": an escape sequence was sent";
        EXPECT_TRUE(t.termiosRestored()) << shown(c);
        if (c.answer == Answer::UsageError)
            EXPECT_EQ(t.transcript(), withLineEnds(expectedError(c), "\r\n")) << shown(c);
        else
            expectOutput(c, t.transcript(), "\r\n");
    }
}

// With no terminal at all, each text goes to its own stream.
TEST(Options, AnsweredWithNoTerminalAtAll) {
    for (const OptionCase& c : kOptionTable) {
        LaunchOptions options;
        options.args = c.args;
        options.term = c.term;
        options.withTerminal = false;
        if (c.stdinPiped) options.stdinBytes = " 3\n";
        Terminal t(options);
        EXPECT_EQ(t.waitExit(), expectedStatus(c)) << shown(c);
        expectOutput(c, t.stdoutText(), "\n");
        EXPECT_EQ(t.stderrText(), c.answer == Answer::UsageError ? expectedError(c) : "") << shown(c);
    }
}

// A pipe whose reader has gone cannot take the usage or the version: that is
// said on standard error with status 1, not a silent death by SIGPIPE.
TEST(Options, AnAnswerThePipeCannotTakeIsReported) {
    for (const char* option : {"--version", "--help", "-V"}) {
        LaunchOptions options;
        options.args = {option};
        options.withTerminal = false;
        options.stdoutBrokenPipe = true;
        Terminal t(options);
        EXPECT_EQ(t.waitExit(), 1) << option;
        EXPECT_EQ(t.stderrText(), "kestralin: cannot write to standard output: Broken pipe\n") << option;
    }
}

// Without arguments the program starts.
TEST(Options, NoCommandLineStartsTheProgram) {
    Terminal t;
    ASSERT_TRUE(t.waitFor(titleShown, "the title screen"));
    t.send(" ");
    ASSERT_TRUE(t.waitFor(menuShown, "the menu"));
    t.send("3\r");
    EXPECT_EQ(t.waitExit(), 0) << t.dump();
}

}  // namespace
}  // namespace kestralin::e2e
