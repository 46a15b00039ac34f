#include "cipher/file_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "cipher/faulty_disk.h"
#include "console/scripted_terminal.h"
#include "recovery/fatal_end.h"
#include "scratch_directory.h"
#include "shared/program_end.h"

namespace kestralin {
namespace {

namespace fs = std::filesystem;
using testing_support::FaultyDisk;

std::string rowText(const Screen& screen, int row, int from, int to) {
    std::string text;
    for (int col = from; col <= to; ++col) text += static_cast<char>(screen.cell(row, col).ch);
    return text;
}

class FilePass : public testing::Test {
protected:
    void SetUp() override {
        std::mt19937 random(9);
        plain_.resize(3 * InputFile::kBlock + 4321);
        for (auto& b : plain_) b = static_cast<uint8_t>(random() % 0x1A);  // no 1A
        std::ofstream("plain", std::ios::binary)
            .write(reinterpret_cast<const char*>(plain_.data()), static_cast<std::streamsize>(plain_.size()));
    }
    // The rule for a whole seed: every byte up by the seed, less 255 above 255.
    std::vector<uint8_t> reference(int seed) const {
        std::vector<uint8_t> encoded;
        for (uint8_t b : plain_) encoded.push_back(static_cast<uint8_t>(b + seed > 255 ? b + seed - 255 : b + seed));
        return encoded;
    }
    // Read in one go: a character at a time is slow under the sanitizers.
    static std::vector<uint8_t> output() {
        std::ifstream in("out", std::ios::binary | std::ios::ate);
        if (!in) return {};
        std::vector<uint8_t> bytes(static_cast<size_t>(in.tellg()));
        in.seekg(0).read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return bytes;
    }
    // Runs one encoding pass as the encode dialog does, with the operator's
    // keys; `atRepeat`, when given, gets the screen as it stands when the
    // repeat after the last failure reaches the file.
    void encode(FaultyDisk& disk, const std::string& keys, Screen* shown, Screen* atRepeat = nullptr) {
        ScriptedTerminal terminal(keys);
        Console console(terminal);
        console.screen().setColours(kLightGrey, kBlue);
        if (atRepeat) disk.onRepeat = [&] { *atRepeat = console.screen(); };
        Trap trap(console);
        InputFile input(disk);
        ASSERT_EQ(input.open("", "plain", InputMode::Text), ErrorCode::None);
        OutputFile out(disk);
        ASSERT_EQ(out.open("", "out", &input), ErrorCode::None);
        runPass(console, trap, {Direction::Encode, 42, StatusScreen::PerByte}, input, out);
        trap.attempt([&] { return out.close(); });
        disk.onRepeat = nullptr;
        *shown = console.screen();
    }

    testing_support::ScratchWorkingDirectory dir_{"pass"};
    std::vector<uint8_t> plain_;
};

TEST_F(FilePass, ADiskFullInTheMiddleIsPromptedAndTheOutputEndsComplete) {
    FaultyDisk disk;
    disk.budget = InputFile::kBlock + 777;  // inside the second block
    disk.writeFailures = 2;
    Screen screen;
    encode(disk, "\r\r", &screen);
    EXPECT_EQ(output(), reference(42));
    // The prompt at the cursor below the status message, once for each failure;
    // the status screen is back for the bytes after it.
    EXPECT_EQ(rowText(screen, 12, 32, 47), "*** Encoding ***");
    EXPECT_EQ(rowText(screen, 13, 1, 35), std::string(35, ' '));
    EXPECT_EQ(disk.writeFailures, 0);
}

// A disk that stays full: every Enter repeats the write that failed, and
// until it reaches the file the prompt comes again on the row after the last
// answer, the screen otherwise as the failure left it.
TEST_F(FilePass, ARepeatedFailureAsksAgainOnTheNextRowUntilTheWriteGoesThrough) {
    struct Case {
        std::string where;
        size_t budget;
        int failures;
    };
    const std::string prompt = "DISK FULL. REPLACE AND PRESS ENTER.";
    for (const Case& c : std::vector<Case>{
             {"at the first byte", 0, 2},
             {"in the middle", InputFile::kBlock + 777, 2},
             {"in the tail written out at close", plain_.size() - 100, 2},
             {"in the middle, until the prompts scroll", InputFile::kBlock + 777, 14},
         }) {
        SCOPED_TRACE(c.where + ", " + std::to_string(c.failures) + " failures");
        fs::remove("out");
        FaultyDisk disk;
        disk.budget = c.budget;
        disk.writeFailures = c.failures;
        std::string keys = "abc\r";
        for (int i = 1; i < c.failures; ++i) keys += "\r";
        Screen shown;
        Screen atRepeat;
        encode(disk, keys, &shown, &atRepeat);
        EXPECT_EQ(output(), reference(42));
        EXPECT_EQ(disk.writeFailures, 0);

        // The status message on row 12 and the prompts below it, moved up as
        // far as the line end after the last answer scrolled the text window.
        const int scrolled = std::max(0, 13 + c.failures - 24);
        std::vector<std::string> rows(25, std::string(80, ' '));
        if (12 - scrolled >= 1) rows[12 - scrolled].replace(31, 16, "*** Encoding ***");
        for (int i = 1; i <= c.failures; ++i) {
            const std::string line = prompt + (i == 1 ? "abc" : "");
            rows[12 + i - scrolled].replace(0, line.size(), line);
        }
        for (int row = 1; row <= 24; ++row) EXPECT_EQ(rowText(atRepeat, row, 1, 80), rows[row]) << "row " << row;
        EXPECT_EQ(atRepeat.row(), 13 + c.failures - scrolled);
        EXPECT_EQ(atRepeat.col(), 1);
    }
}

TEST_F(FilePass, ThePromptsStandWhereTheFailureLeftTheCursor) {
    // A failure at the very end: no byte after it redraws the status screen.
    FaultyDisk disk;
    disk.budget = plain_.size() - 1;
    disk.writeFailures = 2;
    Screen screen;
    encode(disk, "\r\r", &screen);
    EXPECT_EQ(output(), reference(42));
    EXPECT_EQ(rowText(screen, 12, 32, 47), "*** Encoding ***");
    EXPECT_EQ(rowText(screen, 13, 1, 35), "DISK FULL. REPLACE AND PRESS ENTER.");
    EXPECT_EQ(rowText(screen, 14, 1, 35), "DISK FULL. REPLACE AND PRESS ENTER.");
    EXPECT_EQ(screen.row(), 15);
}

TEST_F(FilePass, AReadThatFailsOnceIsPromptedAndRepeatedFromTheSameByte) {
    FaultyDisk disk;
    disk.readsBeforeFailure = 2;
    disk.readFailures = 1;
    Screen screen;
    encode(disk, "\r", &screen);
    EXPECT_EQ(output(), reference(42));
    EXPECT_EQ(disk.readFailures, 0);
}

// Each host failure the disk can report, through the trap: its prompt at the
// cursor, and after Enter the same step again, the output complete.
TEST_F(FilePass, EachDiskFailureBringsItsPromptAndTheStepIsRepeated) {
    struct Case {
        bool atOpen;
        int error;
        std::string prompt;
    };
    for (const Case& c : std::vector<Case>{
             {true, EMFILE, "DISK FULL. REPLACE AND PRESS ENTER."},   // no handles left
             {true, EROFS, "DISK WRITE PROTECTED. CHANGE AND PRESS ENTER."},
             {true, EAGAIN, "DISK WRITE PROTECTED. CHANGE AND PRESS ENTER."},  // a lock refusal
             {true, EIO, "BAD DISK. REPLACE AND PRESS ENTER."},
             {true, ENOMEDIUM, "DISK NOT READY. FIX AND PRESS ENTER."},
             {true, EMEDIUMTYPE, "BAD DISK. REPLACE AND PRESS ENTER."},
             {false, ENOSPC, "DISK FULL. REPLACE AND PRESS ENTER."},
             {false, EDQUOT, "DISK FULL. REPLACE AND PRESS ENTER."},
             {false, EROFS, "DISK WRITE PROTECTED. CHANGE AND PRESS ENTER."},
             {false, EIO, "BAD DISK. REPLACE AND PRESS ENTER."},
         }) {
        SCOPED_TRACE(c.prompt + " errno " + std::to_string(c.error));
        fs::remove("out");
        FaultyDisk disk;
        ScriptedTerminal terminal("\r");
        Console console(terminal);
        Trap trap(console);
        InputFile input(disk);
        ASSERT_EQ(input.open("", "plain", InputMode::Text), ErrorCode::None);
        OutputFile out(disk);
        if (c.atOpen) {
            disk.openFailures = 1;
            disk.openErrno = c.error;
        } else {
            disk.budget = plain_.size() - 1;  // the last byte fails: no status screen after the prompt
            disk.writeFailures = 1;
            disk.writeErrno = c.error;
        }
        console.screen().locate(22, 1);
        trap.attempt([&] { return out.open("", "out", &input); });
        if (c.atOpen) {
            EXPECT_EQ(rowText(console.screen(), 22, 1, static_cast<int>(c.prompt.size())), c.prompt);
        }
        runPass(console, trap, {Direction::Encode, 42, StatusScreen::PerByte}, input, out);
        trap.attempt([&] { return out.close(); });
        if (!c.atOpen) {
            EXPECT_EQ(rowText(console.screen(), 13, 1, static_cast<int>(c.prompt.size())), c.prompt);
        }
        EXPECT_EQ(output(), reference(42));
        EXPECT_EQ(disk.openFailures + disk.writeFailures, 0);
    }
}

// A new name answer replaces the name being opened; the directory stays.
TEST_F(FilePass, ANewNameAnswerReplacesTheNameOnly) {
    fs::create_directory("sub");
    fs::copy_file("plain", "sub/real");
    ScriptedTerminal terminal("missing\rreal\r");
    Console console(terminal);
    Trap trap(console);
    std::string directory = "sub\\";
    std::string name = "absent";
    InputFile input;
    console.screen().locate(22, 1);
    trap.attempt([&] { return input.open("", directory + name, InputMode::Text); }, &name);
    EXPECT_TRUE(input.isOpen());
    EXPECT_EQ(name, "real");
    EXPECT_EQ(directory, "sub\\");
    // Asked twice, the second time on the row below.
    EXPECT_EQ(rowText(console.screen(), 22, 1, 38), "FILE NOT FOUND. NEW FILE NAME? missing");
    EXPECT_EQ(rowText(console.screen(), 23, 1, 35), "FILE NOT FOUND. NEW FILE NAME? real");
}

// A refused directory answer is not asked about: no new name could mend it,
// and the program ends with the report for a bad name. A bad name answer in
// a good directory keeps its prompt.
TEST_F(FilePass, ARefusedDirectoryAnswerEndsTheProgramABadNameIsAskedAgain) {
    fs::create_directory("sub");
    fs::copy_file("plain", "sub/real");
    for (bool output : {false, true}) {
        SCOPED_TRACE(output ? "output" : "input");
        ScriptedTerminal terminal("real\r");
        Console console(terminal);
        Trap trap(console);
        std::string directory = "sub*\\";
        std::string name = "real";
        InputFile input;
        OutputFile out;
        const auto open = [&] {
            return output ? out.open(directory, name, nullptr) : input.open(directory, name, InputMode::Text);
        };
        console.screen().locate(22, 1);
        try {
            trap.attempt(open, &name);
            ADD_FAILURE() << "the trap let a refused directory answer pass";
        } catch (const FailureEnd& end) {
            // The entry's report of the end.
            EXPECT_EQ(fatalReport(console, end.code), 64);
        }
        EXPECT_EQ(rowText(console.screen(), 23, 1, 13), "Bad file name");
        EXPECT_EQ(name, "real");

        directory = "sub\\";
        name = output ? "a*b" : "absent*";
        console.screen().locate(22, 1);
        trap.attempt(open, &name);
        EXPECT_EQ(rowText(console.screen(), 22, 1, 34), "BAD FILE NAME. NEW FILE NAME? real");
        EXPECT_EQ(name, "real");
        EXPECT_TRUE(output ? out.isOpen() : input.isOpen());
    }
}

}  // namespace
}  // namespace kestralin
