// The title, the menu and the two dialogs, run through a scripted terminal
// in a scratch directory: their screens written out by hand, and the files
// a whole job leaves.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <span>
#include <string>

#include "cipher/seed_cipher.h"
#include "console/console.h"
#include "console/scripted_terminal.h"
#include "dialogs/decode_dialog.h"
#include "dialogs/encode_dialog.h"
#include "dialogs/job_state.h"
#include "dialogs/title_menu.h"
#include "golden_screen.h"
#include "program_end.h"
#include "recovery/trap.h"
#include "scratch_directory.h"
#include "shared/program_end.h"

namespace kestralin {
namespace {

namespace fs = std::filesystem;
using testing_support::endOf;
using testing_support::GoldenScreen;
using testing_support::lines;
using testing_support::screenIs;
using testing_support::ScratchWorkingDirectory;
using testing_support::withClosingNotice;
using testing_support::withDataDiskNotice;

// A working directory of the test's own for the files a job opens.
class Dialogs : public testing::Test {
protected:
    static void write(const std::string& name, const std::string& bytes) {
        std::ofstream(name, std::ios::binary) << bytes;
    }
    static std::string read(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static std::string shifted(const std::string& text, float seed, Direction direction) {
        std::string out;
        for (char c : text) {
            const auto b = static_cast<uint8_t>(c);
            out += static_cast<char>(direction == Direction::Encode ? encodeByte(b, seed) : decodeByte(b, seed));
        }
        return out;
    }
    // Runs a part of the program until it returns or its keys run out.
    template <typename Part>
    static bool ranOutOfKeys(Part&& part) {
        try {
            part();
        } catch (const FailureEnd& end) {
            EXPECT_EQ(end.code, ErrorCode::InputPastEnd);
            return true;
        }
        return false;
    }

    ScratchWorkingDirectory dir_{"dialogs"};
};

TEST_F(Dialogs, TheTitleFramesItsFiveLinesAndWaitsForTheSpaceBar) {
    // Keys other than the space bar have no effect on the title.
    ScriptedTerminal terminal("\rx\x1bOP");
    Console console(terminal);
    EXPECT_TRUE(ranOutOfKeys([&] { runProgram(console); }));
    GoldenScreen expected;
    expected.put(5, 12, "╔" + lines(54) + "╗");
    for (int row = 6; row <= 18; ++row) expected.put(row, 12, "║").put(row, 67, "║");
    expected.put(19, 12, "╚" + lines(54) + "╝")
        .put(11, 35, "KESTRALIN")
        .put(13, 34, "Version 2.0C")
        .put(16, 22, "Shifts every byte of a file by seed")
        .put(18, 21, "Use the same seed to decode the file.")
        .put(22, 26, "Press SpaceBar to continue");
    EXPECT_TRUE(screenIs(console.screen(), expected));
    for (int row = 1; row <= Screen::kRows; ++row) EXPECT_EQ(console.screen().cell(row, 80).attr, 0x17) << row;
}

// On a terminal each step of a banner line is followed by a pause of 15 ms:
// the five lines of 12, 16, 38, 40 and 28 characters unfold in half as many
// steps each, 67 in all. (Redirected, there is no pause at all.)
TEST_F(Dialogs, OnATerminalTheTitleUnfoldsStepByStepWithAPauseEach) {
    ScriptedTerminal terminal("", {.inputIsTerminal = true, .outputIsTerminal = true, .caps = {}});
    Console console(terminal);
    const auto start = terminal.now();
    EXPECT_TRUE(ranOutOfKeys([&] { runProgram(console); }));
    EXPECT_GT(terminal.frames(), 1) << "the steps were not shown as they came";
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(terminal.now() - start),
              std::chrono::milliseconds((6 + 8 + 19 + 20 + 14) * 15));

    ScriptedTerminal piped("");
    Console redirected(piped);
    const auto pipedStart = piped.now();
    EXPECT_TRUE(ranOutOfKeys([&] { runProgram(redirected); }));
    EXPECT_EQ(piped.now(), pipedStart);
}

GoldenScreen menuScreen() {
    GoldenScreen menu;
    menu.put(9, 26, "╔" + lines(28) + "╗");
    for (int row = 10; row <= 16; ++row) menu.put(row, 26, "║").put(row, 55, "║");
    menu.put(17, 26, "╚" + lines(28) + "╝")
        .put(11, 33, "1- Encode File")
        .put(13, 33, "2- Decode File")
        .put(15, 33, "3- Exit Program")
        .put(19, 32, "Enter selection:");
    return menu;
}

TEST_F(Dialogs, SelectionsOutsideOneToThreeRedrawTheMenu) {
    ScriptedTerminal terminal(" 0\r4\r-1\r0.9\r3.4\r\r");
    Console console(terminal);
    EXPECT_TRUE(ranOutOfKeys([&] { runProgram(console); }));
    EXPECT_TRUE(screenIs(console.screen(), menuScreen()));
    EXPECT_EQ(console.screen().row(), 19);
    EXPECT_EQ(console.screen().col(), 48);
}

TEST_F(Dialogs, ThreeLeavesOnAClearedScreen) {
    for (const char* keys : {" 3\r", " 2.6\r"}) {
        ScriptedTerminal terminal(keys);
        Console console(terminal);
        runProgram(console);
        EXPECT_TRUE(screenIs(console.screen(), GoldenScreen{})) << keys;
    }
}

GoldenScreen encodePrompts(const std::string& name, const std::string& directory, const std::string& seed,
                           const std::string& output, const std::string& outputDirectory) {
    GoldenScreen screen;
    screen.put(9, 23, "Enter name of file to encode.:" + name)
        .put(11, 23, "Enter Drive\\Path of file.:" + directory)
        .put(13, 23, "Enter seed number [1 - 254].:" + seed)
        .put(15, 23, "Enter name for encoded file.:" + output)
        .put(17, 23, "Enter Drive\\Path for encoded file.:" + outputDirectory);
    return screen;
}

TEST_F(Dialogs, EncodeAsksFivePromptsThenTheDataDiskNoticeBeforeOpeningAnything) {
    write("plain.txt", "text");
    // Refused seeds lose three cells where their answer began; the rest stays.
    ScriptedTerminal terminal("plain.txt\rsub\\\r0\r255\r13\r3000\r42\rout.enc\r\r");
    Console console(terminal);
    Trap trap(console);
    JobState job;
    EXPECT_TRUE(ranOutOfKeys([&] { encodeDialog(console, trap, job); }));
    GoldenScreen expected = encodePrompts("plain.txt", "sub\\", "42 0", "out.enc", "");
    withDataDiskNotice(expected, 19);
    EXPECT_TRUE(screenIs(console.screen(), expected));
    EXPECT_EQ(job.inputDirectory, "sub\\");
    EXPECT_EQ(job.seed, 42.0f);
    EXPECT_FALSE(fs::exists("out.enc"));
}

TEST_F(Dialogs, AWholeEncodeJobWritesTheShiftedFileAndReturnsToAClearedMenu) {
    const std::string text = "Line one\r\nLine two\r\n";
    write("plain.txt", text + "\x1a" + "after the end");
    ScriptedTerminal terminal(" 1\rplain.txt\r\r42\rout.enc\r\r\r");
    Console console(terminal);
    EXPECT_TRUE(ranOutOfKeys([&] { runProgram(console); }));
    EXPECT_EQ(read("out.enc"), shifted(text, 42, Direction::Encode));
    EXPECT_TRUE(screenIs(console.screen(), menuScreen()));
}

TEST_F(Dialogs, AMissingInputIsAskedForByNameBelowTheNoticeAndTheJobGoesOn) {
    write("real.txt", "abc");
    ScriptedTerminal terminal("gone.txt\r\r1\rout.enc\r\r\rreal.txt\r");
    Console console(terminal);
    Trap trap(console);
    JobState job;
    EXPECT_FALSE(ranOutOfKeys([&] { encodeDialog(console, trap, job); }));
    EXPECT_EQ(read("out.enc"), shifted("abc", 1, Direction::Encode));
    // The status screen of the last byte is what stays.
    GoldenScreen expected;
    expected.put(12, 32, "*** Encoding ***");
    EXPECT_TRUE(screenIs(console.screen(), expected));
    EXPECT_EQ(job.inputName, "") << "the job was not reset";
}

// A scripted terminal whose input, once its keys have run out, finds no
// memory to be read into, as a read of a container that cannot grow would.
class NoMemoryAfterTheKeys final : public TerminalPort {
public:
    explicit NoMemoryAfterTheKeys(std::string_view keys) : keys_(keys) {}
    bool inputIsTerminal() const override { return keys_.inputIsTerminal(); }
    bool outputIsTerminal() const override { return keys_.outputIsTerminal(); }
    TerminalCaps caps() const override { return keys_.caps(); }
    Input read(uint8_t* buffer, size_t size, int timeoutMs) override {
        const Input input = keys_.read(buffer, size, timeoutMs);
        if (input.kind == Input::Kind::End) throw std::bad_alloc();
        return input;
    }
    Input readOrReady(int fd, bool withInput, uint8_t* buffer, size_t size, int timeoutMs) override {
        return keys_.readOrReady(fd, withInput, buffer, size, timeoutMs);
    }
    std::chrono::steady_clock::time_point now() const override { return keys_.now(); }
    int endSignal() const override { return keys_.endSignal(); }
    void write(std::string_view bytes) override { keys_.write(bytes); }
    int writeText(std::string_view text) override { return keys_.writeText(text); }
    void restore() override { keys_.restore(); }

private:
    ScriptedTerminal keys_;
};

// Memory that cannot be had, wherever in the program: the failure OutOfMemory
// for the fatal report, with no prompt, at a notice as at the menu after a job.
TEST_F(Dialogs, MemoryThatCannotBeHadEndsTheProgramWithOutOfMemory) {
    write("plain.txt", "text");
    const std::string job = " 1\rplain.txt\r\r42\rout.enc\r\r";
    GoldenScreen atTheNotice = encodePrompts("plain.txt", "", "42", "out.enc", "");
    withDataDiskNotice(atTheNotice, 19);
    struct Case {
        const char* where;
        std::string keys;
        GoldenScreen screen;
        bool written;
    };
    for (const Case& c : {Case{"at the data-disk notice", job, atTheNotice, false},
                          Case{"at the menu after a job", job + "\r", menuScreen(), true}}) {
        SCOPED_TRACE(c.where);
        fs::remove("out.enc");
        NoMemoryAfterTheKeys terminal(c.keys);
        Console console(terminal);
        const auto end = endOf<FailureEnd>([&] { runProgram(console); });
        ASSERT_TRUE(end);
        EXPECT_EQ(end->code, ErrorCode::OutOfMemory);
        EXPECT_TRUE(screenIs(console.screen(), c.screen));
        EXPECT_EQ(fs::exists("out.enc"), c.written);
    }
    EXPECT_EQ(read("out.enc"), shifted("text", 42, Direction::Encode));
}

TEST_F(Dialogs, AMissingDirectoryEndsTheProgramWithPathNotFound) {
    ScriptedTerminal terminal("a.txt\rnowhere\\\r1\rout.enc\r\r\r");
    Console console(terminal);
    Trap trap(console);
    JobState job;
    const auto end = endOf<FailureEnd>([&] { encodeDialog(console, trap, job); });
    ASSERT_TRUE(end);
    EXPECT_EQ(end->code, ErrorCode::PathNotFound);
    EXPECT_FALSE(fs::exists("out.enc"));
}

TEST_F(Dialogs, DecodeToTheScreenShowsTheTextThenTheClosingNotice) {
    write("in.enc", shifted("Hello\r\nthere", 42, Direction::Encode));
    ScriptedTerminal terminal("in.enc\r\r42\rs\r\r");
    Console console(terminal);
    Trap trap(console);
    JobState job;
    EXPECT_TRUE(ranOutOfKeys([&] { decodeDialog(console, trap, job); }));
    GoldenScreen expected;
    withClosingNotice(expected.put(1, 1, "Hello").put(3, 1, "there"), 5);
    EXPECT_TRUE(screenIs(console.screen(), expected));
}

TEST_F(Dialogs, DecodeToDiskAsksRows17And19AndKeepsEveryByte) {
    // An encoded 1A is data: the file is decoded whole.
    const std::string text = std::string("a\xef", 2) + "b";
    const std::string encoded = shifted(text, 42, Direction::Encode);
    ASSERT_EQ(encoded[1], '\x1a');
    write("in.enc", encoded);
    ScriptedTerminal terminal("in.enc\r\r42\rD\rout.txt\r\r");
    Console console(terminal);
    Trap trap(console);
    JobState job;
    EXPECT_TRUE(ranOutOfKeys([&] { decodeDialog(console, trap, job); }));
    GoldenScreen expected;
    expected.put(9, 23, "Enter name of file to decode.:in.enc")
        .put(11, 23, "Enter Drive\\Path of file.:")
        .put(13, 23, "Enter seed number [1 - 254].:42")
        .put(15, 23, "Send output to [D]isk, [P]rinter or [S]creen:? D")
        .put(17, 23, "Enter name for decoded file.:out.txt")
        .put(19, 23, "Enter Drive\\Path for decoded file.:");
    withDataDiskNotice(expected, 21);
    EXPECT_TRUE(screenIs(console.screen(), expected));

    ScriptedTerminal again("in.enc\r\r42\rD\rout.txt\r\r\r");
    Console second(again);
    Trap secondTrap(second);
    decodeDialog(second, secondTrap, job);
    EXPECT_EQ(read("out.txt"), text);
    EXPECT_EQ(read("in.enc"), encoded);
}

TEST_F(Dialogs, DecodeOutputNamedAsItsInputEndsWithFileAlreadyOpen) {
    const std::string encoded = shifted("the only copy", 17, Direction::Encode);
    write("data.enc", encoded);
    ScriptedTerminal terminal("data.enc\r\r17\r\rdata.enc\r./\r\r");
    Console console(terminal);
    Trap trap(console);
    JobState job;
    const auto end = endOf<FailureEnd>([&] { decodeDialog(console, trap, job); });
    ASSERT_TRUE(end);
    EXPECT_EQ(end->code, ErrorCode::FileAlreadyOpen);
    EXPECT_EQ(read("data.enc"), encoded);
}

// The dialog owns the port it opens; this one hands every call on to a
// printer the test keeps.
class ForwardingPort : public PrinterPort {
public:
    explicit ForwardingPort(PrinterPort& to) : to_(to) {}
    ErrorCode send(std::span<const uint8_t> bytes, size_t& sent) override { return to_.send(bytes, sent); }
    ErrorCode close() override { return to_.close(); }

private:
    PrinterPort& to_;
};

// A printer port standing for "LPT1:": it keeps what it is sent, and can
// refuse its first send as a printer switched off.
class StandInPrinter : public PrinterPort {
public:
    std::string got;
    int refusals = 0;
    int closes = 0;
    ErrorCode send(std::span<const uint8_t> bytes, size_t& sent) override {
        sent = 0;
        if (refusals > 0) {
            --refusals;
            return ErrorCode::DeviceTimeout;
        }
        got.append(bytes.begin(), bytes.end());
        sent = bytes.size();
        return ErrorCode::None;
    }
    ErrorCode close() override {
        ++closes;
        return ErrorCode::None;
    }
};

TEST_F(Dialogs, DecodeToThePrinterShowsBothNoticesThenPrintsTheTextAndTheFormFeed) {
    write("in.enc", shifted("Hi\r\n", 42, Direction::Encode));
    write("one.enc", shifted("H", 42, Direction::Encode));
    StandInPrinter printer;
    bool opened = false;
    const PrinterOpener openPrinter = [&](ErrorCode& code) -> std::unique_ptr<PrinterPort> {
        opened = true;
        code = ErrorCode::None;
        return std::make_unique<ForwardingPort>(printer);
    };
    JobState job;
    {
        SCOPED_TRACE("the printer notice on a cleared screen, the data-disk notice under it");
        ScriptedTerminal terminal("in.enc\r\r42\rp\r\r");
        Console console(terminal);
        Trap trap(console);
        EXPECT_TRUE(ranOutOfKeys([&] { decodeDialog(console, trap, job, openPrinter); }));
        GoldenScreen notices;
        notices.put(11, 23, "╔" + lines(33) + "╗")
            .put(12, 23, "║ Turn on printer and press ENTER ║")
            .put(13, 23, "╚" + lines(33) + "╝");
        withDataDiskNotice(notices, 14);  // the printer notice left the cursor on row 13
        EXPECT_TRUE(screenIs(console.screen(), notices));
        EXPECT_FALSE(opened) << "the printer was opened before the notices";
    }
    {
        SCOPED_TRACE("the text by the printer's line rules, the form feed and line end, one close");
        ScriptedTerminal terminal("in.enc\r\r42\rp\r\r\r");
        Console console(terminal);
        Trap trap(console);
        decodeDialog(console, trap, job, openPrinter);
        EXPECT_EQ(printer.got, "Hi\r\n\n\x0c\r\n");
        EXPECT_EQ(printer.closes, 1);
        GoldenScreen status;
        status.put(12, 32, "*** Decoding ***");
        EXPECT_TRUE(screenIs(console.screen(), status));
    }
    {
        SCOPED_TRACE("a printer off at the first byte: its prompt, then the same byte");
        printer.got.clear();
        printer.refusals = 1;
        ScriptedTerminal terminal("one.enc\r\r42\rp\r\r\r\r");
        Console console(terminal);
        Trap trap(console);
        decodeDialog(console, trap, job, openPrinter);
        EXPECT_EQ(printer.got, "H\x0c\r\n");
        EXPECT_EQ(printer.refusals, 0);
        GoldenScreen prompted;
        prompted.put(12, 32, "*** Decoding ***").put(13, 1, "DEVICE NOT READY. FIX AND PRESS ENTER.");
        EXPECT_TRUE(screenIs(console.screen(), prompted));
    }
}

TEST(DestinationOf, OnlyPOrSInFullChooseThePrinterOrTheScreen) {
    struct Case {
        const char* answer;
        OutputSink sink;
    };
    for (const Case& c : {Case{"P", OutputSink::Printer}, Case{"p", OutputSink::Printer}, Case{"S", OutputSink::Screen},
                          Case{"s", OutputSink::Screen}, Case{"D", OutputSink::DiskFile}, Case{"x", OutputSink::DiskFile},
                          Case{"PRINTER", OutputSink::DiskFile}, Case{"Screen", OutputSink::DiskFile},
                          Case{"", OutputSink::DiskFile}}) {
        EXPECT_EQ(destinationOf(c.answer), c.sink) << '"' << c.answer << '"';
    }
}

}  // namespace
}  // namespace kestralin
