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

#include "console/console.h"
#include "console/scripted_terminal.h"
#include "devices/capture_port.h"
#include "dialogs/decode_dialog.h"
#include "dialogs/encode_dialog.h"
#include "dialogs/job_state.h"
#include "dialogs/title_menu.h"
#include "golden_screen.h"
#include "program_end.h"
#include "recovery/trap.h"
#include "scratch_directory.h"
#include "shared/program_end.h"
#include "standard_screens.h"

namespace kestralin {
namespace {

namespace fs = std::filesystem;
using testing_support::endOf;
using testing_support::dialogScreen;
using testing_support::GoldenScreen;
using testing_support::kDecodeDialog;
using testing_support::kEncodeDialog;
using testing_support::menuScreen;
using testing_support::screenIs;
using testing_support::ScratchWorkingDirectory;
using testing_support::titleScreen;
using testing_support::withClosingNotice;
using testing_support::withDataDiskNotice;
using testing_support::withPrinterNotice;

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
    // Every cell grey on blue, row 25 and the last column included.
    EXPECT_TRUE(screenIs(console.screen(), titleScreen().colour(0x17)));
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

TEST_F(Dialogs, EncodeAsksFivePromptsThenTheDataDiskNoticeBeforeOpeningAnything) {
    write("plain.txt", "text");
    // Refused seeds lose three cells where their answer began; the rest stays.
    ScriptedTerminal terminal("plain.txt\rsub\\\r0\r255\r13\r3000\r42\rout.enc\r\r");
    Console console(terminal);
    Trap trap(console);
    JobState job;
    EXPECT_TRUE(ranOutOfKeys([&] { encodeDialog(console, trap, job); }));
    const std::string answers[] = {"plain.txt", "sub\\", "42 0", "out.enc", ""};
    GoldenScreen expected = dialogScreen(kEncodeDialog, 5, answers);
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
    // Each byte up by 42, less 255 above 255; the 1A and what follows it left out.
    EXPECT_EQ(read("out.enc"), "\x76\x93\x98\x8f\x4a\x99\x98\x8f\x37\x34\x76\x93\x98\x8f\x4a\x9e\xa1\x99\x37\x34");
    EXPECT_TRUE(screenIs(console.screen(), menuScreen()));
}

TEST_F(Dialogs, AMissingInputIsAskedForByNameBelowTheNoticeAndTheJobGoesOn) {
    write("real.txt", "abc");
    ScriptedTerminal terminal("gone.txt\r\r1\rout.enc\r\r\rreal.txt\r");
    Console console(terminal);
    Trap trap(console);
    JobState job;
    EXPECT_FALSE(ranOutOfKeys([&] { encodeDialog(console, trap, job); }));
    EXPECT_EQ(read("out.enc"), "bcd");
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
    Input read(uint8_t* buffer, size_t size, std::optional<std::chrono::milliseconds> timeout) override {
        const Input input = keys_.read(buffer, size, timeout);
        if (input.kind == Input::Kind::End) throw std::bad_alloc();
        return input;
    }
    Input readOrReady(int fd, bool withInput, uint8_t* buffer, size_t size,
                      std::optional<std::chrono::milliseconds> timeout) override {
        return keys_.readOrReady(fd, withInput, buffer, size, timeout);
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
    const std::vector<std::string> answers{"plain.txt", "", "42", "out.enc", ""};
    GoldenScreen atTheNotice = dialogScreen(kEncodeDialog, 5, answers);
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
    EXPECT_EQ(read("out.enc"), "\x9e\x8f\xa2\x9e");  // "text" up by 42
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
    write("in.enc", "\x72\x8f\x96\x96\x99\x37\x34\x9e\x92\x8f\x9c\x8f");  // "Hello\r\nthere", seed 42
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
    const std::string encoded = "\x8b\x1a\x8c";  // seed 42: EF + 2A is 119, less FF is 1A
    write("in.enc", encoded);
    ScriptedTerminal terminal("in.enc\r\r42\rD\rout.txt\r\r");
    Console console(terminal);
    Trap trap(console);
    JobState job;
    EXPECT_TRUE(ranOutOfKeys([&] { decodeDialog(console, trap, job); }));
    const std::string answers[] = {"in.enc", "", "42", "D", "out.txt", ""};
    GoldenScreen expected = dialogScreen(kDecodeDialog, 6, answers);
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
    const std::string encoded = "\x85\x79\x76\x31\x80\x7f\x7d\x8a\x31\x74\x80\x81\x8a";  // "the only copy", seed 17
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
    Sent write(std::span<const uint8_t> bytes) override { return to_.write(bytes); }
    ErrorCode close() override { return to_.close(); }

private:
    PrinterPort& to_;
};

TEST_F(Dialogs, DecodeToThePrinterShowsBothNoticesThenPrintsTheTextAndTheFormFeed) {
    write("in.enc", "\x72\x93\x37\x34");  // "Hi\r\n", seed 42
    write("one.enc", "\x72");          // "H", seed 42
    testing_support::CapturePort printer;  // behind "LPT1:"
    bool opened = false;
    const PrinterOpener openPrinter = [&]() -> OpenedPrinter {
        opened = true;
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
        withDataDiskNotice(withPrinterNotice(notices), 14);  // the printer notice left the cursor on row 13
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
        printer.budget = 0;
        printer.failures = 1;
        ScriptedTerminal terminal("one.enc\r\r42\rp\r\r\r\r");
        Console console(terminal);
        Trap trap(console);
        decodeDialog(console, trap, job, openPrinter);
        EXPECT_EQ(printer.got, "H\x0c\r\n");
        EXPECT_EQ(printer.failures, 0);
        GoldenScreen prompted;
        prompted.put(12, 32, "*** Decoding ***").put(13, 1, "DEVICE NOT READY. FIX AND PRESS ENTER.");
        EXPECT_TRUE(screenIs(console.screen(), prompted));
    }
}

TEST(DestinationOf, OnlyPOrSInFullChooseThePrinterOrTheScreen) {
    struct Case {
        const char* answer;
        Destination sink;
    };
    for (const Case& c : {Case{"P", Destination::Printer}, Case{"p", Destination::Printer}, Case{"S", Destination::Screen},
                          Case{"s", Destination::Screen}, Case{"D", Destination::DiskFile}, Case{"x", Destination::DiskFile},
                          Case{"PRINTER", Destination::DiskFile}, Case{"Screen", Destination::DiskFile},
                          Case{"", Destination::DiskFile}}) {
        EXPECT_EQ(destinationOf(c.answer), c.sink) << '"' << c.answer << '"';
    }
}

}  // namespace
}  // namespace kestralin
