// --help and --version: answered at once on standard output, before the
// program touches the terminal, whatever standard input and TERM are.
#include <string>
#include <vector>

#include "program_screens.h"
#include "terminal_harness.h"

namespace kestralin::e2e {
namespace {

const std::string kVersionLine = std::string("kestralin ") + KESTRALIN_VERSION + "\r\n";

struct OptionCase {
    const char* what;
    const char* option;
    bool stdinPiped;
    const char* term;
};

// On the terminal: the pty turns each LF into CR LF.
void expectAnswer(const OptionCase& c, const std::string& written) {
    if (std::string(c.option) == "--version") {
        EXPECT_EQ(written, kVersionLine) << c.what;
    } else {
        EXPECT_TRUE(written.starts_with("Usage: kestralin\r\n")) << c.what << ":\n" << written;
        EXPECT_NE(written.find("man kestralin"), std::string::npos) << c.what << ":\n" << written;
    }
}

TEST(Options, AnsweredOnTheTerminalWithoutTouchingIt) {
    const std::vector<OptionCase> cases = {
        {"--version at a terminal", "--version", false, "xterm-256color"},
        {"--version, keys from a pipe", "--version", true, "xterm-256color"},
        {"--version where TERM cannot place the cursor", "--version", false, "dumb"},
        {"--help at a terminal", "--help", false, "xterm"},
        {"--help, keys from a pipe", "--help", true, "xterm-256color"},
        {"--help where TERM cannot place the cursor", "--help", false, "dumb"},
    };
    for (const OptionCase& c : cases) {
        LaunchOptions options;
        options.args = {c.option};
        options.term = c.term;
        if (c.stdinPiped) options.stdinBytes = " 3\n";
        Terminal t(options);
        EXPECT_EQ(t.waitExit(), 0) << c.what << "\n" << t.dump();
        EXPECT_EQ(t.transcript().find('\x1b'), std::string::npos) << c.what << ": an escape sequence was sent";
        EXPECT_TRUE(t.termiosRestored()) << c.what;
        expectAnswer(c, t.transcript());
    }
}

TEST(Options, AnsweredWithNoTerminalAtAll) {
    for (const char* option : {"--version", "--help"}) {
        LaunchOptions options;
        options.args = {option};
        options.withTerminal = false;
        Terminal t(options);
        EXPECT_EQ(t.waitExit(), 0) << option;
        std::string written = t.stdoutText();
        // The same text as on a terminal, with the pty's CR LF for LF.
        std::string crlf;
        for (char ch : written) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
        expectAnswer({option, option, false, ""}, crlf);
        EXPECT_EQ(t.stderrText(), "") << option;
    }
}

// Anything else on the command line is ignored, as before there were options.
TEST(Options, AnyOtherCommandLineStartsTheProgram) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"notes.txt"}, {"-h"}, {"--verbose", "--help"}}) {
        LaunchOptions options;
        options.args = args;
        Terminal t(options);
        ASSERT_TRUE(t.waitFor(titleShown, "the title screen")) << args.front();
        t.send(" ");
        ASSERT_TRUE(t.waitFor(menuShown, "the menu")) << args.front();
        t.send("3\r");
        EXPECT_EQ(t.waitExit(), 0) << args.front() << "\n" << t.dump();
    }
}

}  // namespace
}  // namespace kestralin::e2e
