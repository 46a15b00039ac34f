// Printing under a TMPDIR that will not do for the spool copy: missing,
// relative, a FIFO, a regular file. The copy goes to /tmp instead and the
// printout is made as ever, against a private print spooler
// (tests/printer/test_printer.sh, as the printer tests run it).
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "private_spooler_suite.h"
#include "program_screens.h"
#include "terminal_harness.h"

namespace kestralin::e2e {
namespace {

namespace fs = std::filesystem;

// A guard against a hang, never a measure.
constexpr Millis kJobTimeout = 30s;
constexpr int kSeed = 42;

// The test printer for this suite, in a folder of its own; the program finds
// it through CUPS_SERVER.
class PrintUnderABrokenTmpdir : public testing_support::PrivateSpoolerSuite<PrintUnderABrokenTmpdir> {
protected:
    static void SetUpTestSuite() {
        if (makeSuiteFolder("/tmp/kestralin-e2e-tmp-XXXXXX")) startSuiteScheduler();
    }

    void SetUp() override { ASSERT_NO_FATAL_FAILURE(readyForATest("the program")); }

    // The bytes of the one job file that comes after `before` of them.
    static ::testing::AssertionResult newJob(size_t before, std::string& bytes) {
        const auto deadline = std::chrono::steady_clock::now() + kJobTimeout;
        for (;;) {
            const std::vector<fs::path> files = jobPaths();
            if (files.size() > before + 1) return ::testing::AssertionFailure() << "more than one job was printed";
            for (const fs::path& file : files) {
                if (files.size() != before + 1 || !known_.insert(file.string()).second) continue;
                bytes = fileBytes(file);
                return ::testing::AssertionSuccess();
            }
            if (std::chrono::steady_clock::now() >= deadline)
                return ::testing::AssertionFailure() << "no job was printed within " << kJobTimeout.count() << " ms";
            std::this_thread::sleep_for(20ms);
        }
    }

    static inline std::set<std::string> known_;
};

TEST_F(PrintUnderABrokenTmpdir, TheCopyGoesToTmpAndThePrintoutIsWhole) {
    const std::string text = "Printed whatever TMPDIR says\r\nThe second line\r\n";
    const std::string printout = "Printed whatever TMPDIR says\r\n\nThe second line\r\n\n\x0c\r\n";
    struct Case {
        const char* what;
        std::string tmpdir;  // under the program's working directory when relative
    };
    for (const Case& c : std::vector<Case>{
             {"a regular file", "a-file"},
             {"relative", "spool"},
             {"missing", "/nowhere-at-all/tmp"},
             {"a FIFO", "a-fifo"},
         }) {
        SCOPED_TRACE(c.what);
        ScratchDirectory folder;
        folder.write("in.enc", shiftedUp(text, kSeed));
        folder.write("a-file", "not a directory");
        fs::create_directory(folder.path() / "spool");
        ASSERT_EQ(::mkfifo((folder.path() / "a-fifo").c_str(), 0600), 0);
        const std::string tmpdir = c.tmpdir.starts_with('/') || c.tmpdir == "spool"
                                       ? c.tmpdir
                                       : (folder.path() / c.tmpdir).string();
        for (const fs::path& file : jobPaths()) known_.insert(file.string());
        const size_t before = jobFiles();

        Terminal t = onTerminalIn(folder, {"TMPDIR=" + tmpdir});
        ASSERT_TRUE(reachMenu(t));
        GoldenScreen dialog;
        ASSERT_TRUE(answerDecodeDialog(t, dialog, {"in.enc", "", std::to_string(kSeed), "P"}));
        GoldenScreen notice;
        withPrinterNotice(notice);
        ASSERT_TRUE(waitForNotice(t, notice, "the printer notice"));
        t.send("\r");
        ASSERT_TRUE(waitForNotice(t, withDataDiskNotice(notice, 14), "the data-disk notice"));
        t.send("\r");
        ASSERT_TRUE(t.waitFor(menuShown, "the menu after printing", kJobTimeout));

        std::string bytes;
        ASSERT_TRUE(newJob(before, bytes));
        EXPECT_EQ(bytes, printout);
        EXPECT_TRUE(fs::is_empty(folder.path() / "spool"));
        t.send("3\r");
        EXPECT_EQ(t.waitExit(), 0) << t.dump();
    }
}

}  // namespace
}  // namespace kestralin::e2e
