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

File scratchFile() { return File(std::tmpfile(), &std::fclose); }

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

Answered answer(std::vector<const char*> args, std::FILE* out = nullptr) {
    File outFile = scratchFile(), errFile = scratchFile();
    std::vector<const char*> argv{"kestralin"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(nullptr);
    Answered run;
    run.status = answerOption(static_cast<int>(argv.size()) - 1, argv.data(), out ? out : outFile.get(), errFile.get());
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
                             "130", "128 + n", "--version"}) {
        EXPECT_NE(run.out.find(part), std::string::npos) << "the usage lacks \"" << part << "\":\n" << run.out;
    }
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) EXPECT_LE(line.size(), 79u) << line;
}

// Only the first argument can be an option, spelt exactly; anything else
// runs the program as if there were no command line.
TEST(CommandLine, AnyOtherCommandLineIsLeftToTheProgram) {
    const std::vector<std::vector<const char*>> cases = {
        {}, {"notes.txt"}, {"-h"}, {"-v"}, {"--HELP"}, {"--version=1"}, {"--"}, {""}, {"notes.txt", "--help"},
    };
    for (const auto& args : cases) {
        std::string shown;
        for (const char* a : args) shown += std::string(" '") + a + "'";
        const Answered run = answer(args);
        EXPECT_EQ(run.status, std::nullopt) << "kestralin" << shown;
        EXPECT_EQ(run.out + run.err, "") << "kestralin" << shown;
    }
}

TEST(CommandLine, OptionsAfterTheFirstAreIgnored) {
    EXPECT_EQ(answer({"--version", "--help"}).out, std::string("kestralin ") + KESTRALIN_VERSION + "\n");
}

// A usage that cannot be written is a failure, not a silent success.
TEST(CommandLine, AnOutputThatCannotTakeItIsAFailure) {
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
