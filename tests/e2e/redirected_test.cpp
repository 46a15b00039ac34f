// Keys from a pipe and the screen to a file, with no terminal at all: the
// file holds the final screen as plain text.
#include <sstream>

#include "program_screens.h"
#include "terminal_harness.h"

namespace kestralin::e2e {
namespace {

Terminal runRedirected(std::string input) {
    LaunchOptions options;
    options.withTerminal = false;
    options.stdinBytes = std::move(input);
    return Terminal(options);
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Text a person can read: newlines and printable characters only.
::testing::AssertionResult plainText(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\n') continue;
        if (byte < 0x20 || byte == 0x7f) {
            return ::testing::AssertionFailure() << "control byte 0x" << std::hex << int(byte) << " at offset "
                                                 << std::dec << i << " in:\n" << text;
        }
    }
    for (const auto& line : linesOf(text)) {
        if (!line.empty() && line.back() == ' ') {
            return ::testing::AssertionFailure() << "trailing blanks on the line |" << line << "|";
        }
    }
    return ::testing::AssertionSuccess();
}

std::string frameTop() {
    std::string row(25, ' ');
    row += "╔";
    for (int i = 0; i < 28; ++i) row += "═";
    return row + "╗";
}

TEST(Redirected, ExitLeavesABlankScreenInTheFile) {
    Terminal t = runRedirected(" 3\n");
    EXPECT_EQ(t.waitExit(), 0) << t.stderrText();
    std::string out = t.stdoutText();
    EXPECT_TRUE(plainText(out));
    EXPECT_EQ(out.find_first_not_of(" \n"), std::string::npos) << "not blank:\n" << out;
}

TEST(Redirected, InputEndingInsideThePromptEndsWithStatus62) {
    Terminal t = runRedirected(" x\n");
    EXPECT_EQ(t.waitExit(), 62) << t.stderrText();
    std::string out = t.stdoutText();
    EXPECT_TRUE(plainText(out));

    // The final screen: the menu, the refusal and the last words under it.
    auto lines = linesOf(out);
    ASSERT_GE(lines.size(), 23u) << out;
    EXPECT_EQ(lines[8], frameTop()) << out;
    EXPECT_NE(lines[14].find("3- Exit Program"), std::string::npos) << out;
    EXPECT_EQ(lines[20], "Redo from start") << out;
    EXPECT_EQ(lines[21].rfind(kMenuPrompt, 0), 0u) << out;
    size_t redo = out.find("Redo from start");
    size_t past = out.find("Input past end of file");
    ASSERT_NE(past, std::string::npos) << out;
    EXPECT_LT(redo, past) << out;
}

}  // namespace
}  // namespace kestralin::e2e
