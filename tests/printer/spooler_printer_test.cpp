// "LPT1:" through the print spooler, against the test printer: a private
// scheduler (tests/printer/test_printer.sh) whose default destination,
// "capture", writes each job's bytes to a file of its own.
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "error_code_print.h"
#include "devices/printer_backends.h"
#include "private_spooler_suite.h"
#include "spooler_library.h"

namespace kestralin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kQueue = "capture";
// A guard against a hang, never a measure.
constexpr auto kJobTimeout = 30s;

struct Job {
    int id;
    ipp_jstate_t state;
};

// The private folder, the scheduler in it started once for the suite; each
// test starts from the queue as the script sets it up.
class SpoolerPrinter : public testing_support::PrivateSpoolerSuite<SpoolerPrinter> {
protected:
    static void SetUpTestSuite() {
        if (!makeSuiteFolder("/tmp/kestralin-printer-XXXXXX")) return;
        // Only the private scheduler, and no default named by the environment
        // or by the operator's own ~/.cups/lpoptions (HOME is the folder).
        setForTheSuite("PRINTER", std::nullopt);
        setForTheSuite("LPDEST", std::nullopt);
        // Nor by the machine's own lpoptions, which no test may change.
        setForTheSuite("CUPS_SERVERROOT", (dir_ / "client").string());
        fs::create_directories(dir_ / "client");
        // The administration commands live in sbin, which a user's PATH may lack.
        const char* path = std::getenv("PATH");
        setForTheSuite("PATH", std::string(path ? path : "/usr/bin:/bin") + ":/usr/sbin:/sbin");
        cupsSetServer(nullptr);  // libcups takes CUPS_SERVER afresh
        startSuiteScheduler();
    }

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(readyForATest("openPrinterPort"));
        // And no default of the user's left by a test before, when the cases
        // run in one process (by hand; ctest runs each in a process of its own).
        fs::remove(dir_ / ".cups" / "lpoptions");
        fs::remove(dir_ / "client" / "lpoptions");
    }

    static std::vector<Job> jobs(const char* queue = kQueue) {
        cups_job_t* list = nullptr;
        int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &list, queue, 0, CUPS_WHICHJOBS_ALL);
        EXPECT_GE(count, 0) << "the job list: " << cupsLastErrorString();
        std::vector<Job> result;
        for (int i = 0; i < count; ++i) result.push_back({list[i].id, list[i].state});
        cupsFreeJobs(count, list);
        return result;
    }

    static std::set<int> jobIds(const char* queue = kQueue) {
        std::set<int> ids;
        for (const Job& job : jobs(queue)) ids.insert(job.id);
        return ids;
    }

    // The one job made since `before`, or 0 with a failure.
    static int newJob(const std::set<int>& before, const char* queue = kQueue) {
        return testing_support::theOneNewJob(before, jobIds(queue)).value_or(0);
    }

    // Waits for the job to end; what the printer got, as the job ended.
    static std::vector<uint8_t> printed(int id, const char* queue = kQueue) {
        const auto deadline = std::chrono::steady_clock::now() + kJobTimeout;
        ipp_jstate_t state = IPP_JSTATE_PENDING;
        while (std::chrono::steady_clock::now() < deadline) {
            for (const Job& job : jobs(queue))
                if (job.id == id) state = job.state;
            if (state >= IPP_JSTATE_STOPPED && state != IPP_JSTATE_COMPLETED) break;
            if (state == IPP_JSTATE_COMPLETED && fs::exists(jobFile(id))) break;
            std::this_thread::sleep_for(20ms);
        }
        EXPECT_EQ(state, IPP_JSTATE_COMPLETED) << "job " << id;
        std::ifstream in(jobFile(id), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // The port closed, and `bytes` printed in the one job made since `before`.
    static void closedAndPrintedOnce(PrinterPort& port, const std::set<int>& before,
                                     const std::vector<uint8_t>& bytes) {
        EXPECT_EQ(port.close(), ErrorCode::None);
        const int job = newJob(before);
        ASSERT_NE(job, 0);
        EXPECT_EQ(printed(job), bytes);
    }

    static std::unique_ptr<PrinterPort> open() {
        OpenedPrinter opened = openPrinterPort();
        EXPECT_EQ(opened ? ErrorCode::None : opened.error(), ErrorCode::None);
        std::unique_ptr<PrinterPort> port = opened ? std::move(*opened) : nullptr;
        EXPECT_NE(port, nullptr);
        return port;
    }

    // Sends it all in pieces of 1, 2, 3 ... 7 bytes, as the print stream does.
    static void sendInPieces(PrinterPort& port, std::span<const uint8_t> bytes) {
        size_t at = 0;
        for (size_t piece = 1; at < bytes.size(); piece = piece % 7 + 1) {
            auto part = bytes.subspan(at, std::min(piece, bytes.size() - at));
            Sent sent = port.write(part);
            ASSERT_EQ(sent.code, ErrorCode::None) << "at byte " << at;
            ASSERT_EQ(sent.count, part.size());
            at += part.size();
        }
    }

    // Printer controls and every byte value, and a few KiB.
    static std::vector<uint8_t> sample() {
        std::vector<uint8_t> bytes = {'L', 'P', 'T', '1', 0x00, 0x0C, 0x0D, 0x0A, 0xFF, 0x1A, 0x1B};
        for (int i = 0; i < 6000; ++i) bytes.push_back(static_cast<uint8_t>(i * 13 + i / 256));
        bytes.push_back(0x0C);
        return bytes;
    }
};

TEST_F(SpoolerPrinter, OpenFindsTheDefaultDestinationAndStartsNoJob) {
    const std::set<int> before = jobIds();
    {
        auto port = open();
        ASSERT_NE(port, nullptr);
        EXPECT_EQ(jobIds(), before);
        EXPECT_EQ(port->close(), ErrorCode::None);
        EXPECT_EQ(port->close(), ErrorCode::None);
    }
    // Its state is not asked at open: a stopped queue opens the same.
    ASSERT_TRUE(admin("cupsdisable capture"));
    {
        auto port = open();
        ASSERT_NE(port, nullptr);
    }
    EXPECT_EQ(jobIds(), before);
}

TEST_F(SpoolerPrinter, SmallPiecesArriveAsOneJobWithExactlyThoseBytes) {
    const std::set<int> before = jobIds();
    const size_t files = jobFiles();
    const std::vector<uint8_t> bytes = sample();
    auto port = open();
    ASSERT_NE(port, nullptr);
    sendInPieces(*port, bytes);
    ASSERT_NO_FATAL_FAILURE(closedAndPrintedOnce(*port, before, bytes));
    EXPECT_EQ(jobFiles(), files + 1);
}

TEST_F(SpoolerPrinter, AStoppedQueueFailsTheFirstSendsUntilEnabledThenTheJobIsExact) {
    const std::set<int> before = jobIds();
    const size_t files = jobFiles();
    const std::vector<uint8_t> bytes = sample();
    auto port = open();
    ASSERT_NE(port, nullptr);
    ASSERT_TRUE(admin("cupsdisable capture"));
    const auto first = std::span(bytes).first(3);
    // Asked again at each send while there is no job.
    for (int attempt = 0; attempt < 2; ++attempt) {
        Sent sent = port->write(first);
        EXPECT_EQ(sent.code, ErrorCode::DeviceTimeout);
        EXPECT_EQ(sent.count, 0u);
        EXPECT_EQ(jobIds(), before) << "a job was made for a stopped queue";
    }
    ASSERT_TRUE(admin("cupsenable capture"));
    // The operator's retry: the same bytes again, then the rest.
    sendInPieces(*port, bytes);
    ASSERT_NO_FATAL_FAILURE(closedAndPrintedOnce(*port, before, bytes));
    EXPECT_EQ(jobFiles(), files + 1);
}

TEST_F(SpoolerPrinter, ARejectingQueueFailsTheFirstSendUntilItAcceptsThenTheJobIsExact) {
    const std::set<int> before = jobIds();
    const std::vector<uint8_t> bytes = sample();
    auto port = open();
    ASSERT_NE(port, nullptr);
    ASSERT_TRUE(admin("cupsreject capture"));
    Sent sent = port->write(std::span(bytes).first(2));
    EXPECT_EQ(sent.code, ErrorCode::DeviceTimeout);
    EXPECT_EQ(sent.count, 0u);
    EXPECT_EQ(jobIds(), before);
    ASSERT_TRUE(admin("cupsaccept capture"));
    sendInPieces(*port, bytes);
    ASSERT_NO_FATAL_FAILURE(closedAndPrintedOnce(*port, before, bytes));
}

// Readiness is the first send's question; a job under way just goes on and
// prints once the queue is enabled again.
TEST_F(SpoolerPrinter, AQueueStoppedOnceTheJobIsUnderWayDoesNotFailTheSends) {
    const std::set<int> before = jobIds();
    const std::vector<uint8_t> bytes = sample();
    auto port = open();
    ASSERT_NE(port, nullptr);
    const auto head = std::span(bytes).first(100);
    sendInPieces(*port, head);
    ASSERT_TRUE(admin("cupsdisable capture"));
    sendInPieces(*port, std::span(bytes).subspan(head.size()));
    EXPECT_EQ(port->close(), ErrorCode::None);
    ASSERT_TRUE(admin("cupsenable capture"));
    const int job = newJob(before);
    ASSERT_NE(job, 0);
    EXPECT_EQ(printed(job), bytes);
}

// The scheduler ends while the job is under way: stopped (it keeps the job,
// with no document) or killed (it forgets the job, and its number may go to
// the next one). Sends and the close fail until it is back; then a new job
// gets every byte the lost one was sent, once, and the lost one is gone.
TEST_F(SpoolerPrinter, ASchedulerEndedMidJobFailsUntilItIsBackThenANewJobGetsEveryByteOnce) {
    struct Case {
        const char* how;  // test_printer.sh's command
        bool atClose;     // the failure comes at the close, not at a send
    };
    // More than libcups holds back, so that the send has to write.
    const std::vector<uint8_t> more(1 << 20, 'x');
    const uint8_t last[] = {0x0C};
    for (const Case c : {Case{"stop", false}, Case{"kill", false}, Case{"stop", true}, Case{"kill", true}}) {
        SCOPED_TRACE(std::string(c.how) + (c.atClose ? ", at the close" : ", at a send"));
        const std::set<int> before = jobIds();
        const size_t files = jobFiles();
        std::vector<uint8_t> expected = sample();
        auto port = open();
        ASSERT_NE(port, nullptr);
        sendInPieces(*port, expected);
        ASSERT_NE(newJob(before), 0) << "the job was not made";
        int status = -1;
        script(c.how, &status);
        ASSERT_EQ(status, 0);

        Sent sent;
        if (c.atClose) {
            EXPECT_EQ(port->close(), ErrorCode::DeviceFault);
            EXPECT_EQ(port->close(), ErrorCode::DeviceTimeout) << "not ready while the scheduler is away";
        } else {
            sent = port->write(more);
            EXPECT_EQ(sent.code, ErrorCode::DeviceFault);
            EXPECT_EQ(sent.count, 0u);
            sent = port->write(more);
            EXPECT_EQ(sent.code, ErrorCode::DeviceTimeout) << "not ready while the scheduler is away";
            EXPECT_EQ(sent.count, 0u);
        }
        ASSERT_TRUE(startScheduler().empty());
        // A killed scheduler may also have forgotten jobs that ended before,
        // and give their numbers again.
        const std::set<int> afterRestart = jobIds();
        if (!c.atClose) {
            // The operator's retry: the same bytes again, then the rest.
            sent = port->write(more);
            ASSERT_EQ(sent.code, ErrorCode::None);
            EXPECT_EQ(sent.count, more.size());
            sent = port->write(last);
            ASSERT_EQ(sent.code, ErrorCode::None);
            expected.insert(expected.end(), more.begin(), more.end());
            expected.insert(expected.end(), std::begin(last), std::end(last));
        }
        EXPECT_EQ(port->close(), ErrorCode::None);
        EXPECT_EQ(port->close(), ErrorCode::None);
        const int job = newJob(afterRestart);
        ASSERT_NE(job, 0);
        EXPECT_EQ(printed(job), expected);
        // The lost job is gone, and nothing of it was printed.
        for (int id : jobIds()) EXPECT_TRUE(id == job || before.contains(id)) << "job " << id << " is left";
        EXPECT_LE(jobFiles(), files + 1);
    }
}

// A killed scheduler forgets the job under way, and usually gives its number
// to the next job made: that job, another's, is not the lost one and is left
// alone when the port makes its job again.
TEST_F(SpoolerPrinter, AJobMadeAfterARestartIsNotTakenForTheLostOne) {
    const std::set<int> before = jobIds();
    const std::vector<uint8_t> ours = sample();
    const std::vector<uint8_t> theirs = {'t', 'h', 'e', 'i', 'r', 's', 0x0C};
    auto port = open();
    ASSERT_NE(port, nullptr);
    sendInPieces(*port, ours);
    const int lost = newJob(before);
    ASSERT_NE(lost, 0);
    SCOPED_TRACE("the lost job's number: " + std::to_string(lost));
    int status = -1;
    script("kill", &status);
    ASSERT_EQ(status, 0);
    const std::vector<uint8_t> more(1 << 20, 'x');
    Sent sent = port->write(more);
    ASSERT_EQ(sent.code, ErrorCode::DeviceFault);
    ASSERT_TRUE(startScheduler().empty());
    const std::set<int> afterRestart = jobIds();

    // Another job, under way while the port makes its own again.
    auto other = open();
    ASSERT_NE(other, nullptr);
    sendInPieces(*other, theirs);
    const int another = newJob(afterRestart);
    ASSERT_NE(another, 0);
    sent = port->write(more);
    ASSERT_EQ(sent.code, ErrorCode::None);
    EXPECT_EQ(port->close(), ErrorCode::None);
    EXPECT_EQ(other->close(), ErrorCode::None);

    std::set<int> made = jobIds();
    for (int id : afterRestart) made.erase(id);
    made.erase(another);
    ASSERT_EQ(made.size(), 1u) << "jobs made besides the other one";
    std::vector<uint8_t> expected = ours;
    expected.insert(expected.end(), more.begin(), more.end());
    EXPECT_EQ(printed(*made.begin()), expected);
    EXPECT_EQ(printed(another), theirs);
}

// libcups as it is, but for the answers to a job's ending that go missing:
// the spooler has the whole printout, the port is told the ending failed.
const SpoolerLibrary* gLibcups = nullptr;
int gAnswersLost = 0;
ipp_status_t finishLosingTheAnswer(http_t* http, const char* name) {
    const ipp_status_t status = gLibcups->cupsFinishDocument(http, name);
    if (gAnswersLost == 0) return status;
    --gAnswersLost;
    return IPP_STATUS_ERROR_INTERNAL;
}

// A failed ending is asked about on the repeat: a job that got all of the
// printout is not made again.
TEST_F(SpoolerPrinter, AnEndingWhoseAnswerWasLostIsNotPrintedTwice) {
    gLibcups = SpoolerLibrary::get();
    ASSERT_NE(gLibcups, nullptr);
    SpoolerLibrary losing = *gLibcups;
    losing.cupsFinishDocument = finishLosingTheAnswer;
    gAnswersLost = 1;
    const std::set<int> before = jobIds();
    const size_t files = jobFiles();
    const std::vector<uint8_t> bytes = sample();
    OpenedPrinter opened = openSpoolerPrinter(losing);
    ASSERT_TRUE(opened);
    std::unique_ptr<PrinterPort>& port = *opened;
    ASSERT_NE(port, nullptr);
    sendInPieces(*port, bytes);
    EXPECT_EQ(port->close(), ErrorCode::DeviceFault);
    EXPECT_EQ(gAnswersLost, 0);
    ASSERT_NO_FATAL_FAILURE(closedAndPrintedOnce(*port, before, bytes));
    EXPECT_EQ(jobFiles(), files + 1);
}

// The destination is the one the spooler's own commands print to: LPDEST,
// else PRINTER, else the user's default set by lpoptions -d, else the
// scheduler's default.
TEST_F(SpoolerPrinter, TheDestinationIsTheOneTheUsersOwnSettingsName) {
    for (const char* queue : {"second", "third"}) {
        ASSERT_TRUE(admin(std::string("lpadmin -p ") + queue + " -E -v capture:" + (dir_ / "jobs").string() +
                          " -m raw"));
    }
    struct Choice {
        const char* what;
        const char* lpdest;
        const char* printer;
        const char* userDefault;  // set with lpoptions -d
        const char* queue;        // where the job goes
    };
    const std::vector<Choice> choices = {
        {"nothing set: the scheduler's default", nullptr, nullptr, nullptr, "capture"},
        {"LPDEST", "second", nullptr, nullptr, "second"},
        {"PRINTER", nullptr, "second", nullptr, "second"},
        {"lpoptions -d", nullptr, nullptr, "second", "second"},
        {"LPDEST before PRINTER", "second", "third", nullptr, "second"},
        {"PRINTER before lpoptions -d", nullptr, "third", "second", "third"},
        {"LPDEST before lpoptions -d", "third", nullptr, "second", "third"},
    };
    const std::vector<uint8_t> bytes = sample();
    for (const Choice& c : choices) {
        SCOPED_TRACE(c.what);
        if (c.userDefault) {
            ASSERT_TRUE(admin(std::string("lpoptions -d ") + c.userDefault));
        }
        if (c.lpdest) ::setenv("LPDEST", c.lpdest, 1);
        if (c.printer) ::setenv("PRINTER", c.printer, 1);
        std::map<std::string, std::set<int>> before;
        for (const char* queue : {"capture", "second", "third"}) before[queue] = jobIds(queue);
        auto port = open();
        ::unsetenv("LPDEST");
        ::unsetenv("PRINTER");
        // lpoptions writes the user's file; root's may go to the client folder.
        fs::remove(dir_ / ".cups" / "lpoptions");
        fs::remove(dir_ / "client" / "lpoptions");
        ASSERT_NE(port, nullptr);
        sendInPieces(*port, bytes);
        EXPECT_EQ(port->close(), ErrorCode::None);
        for (const auto& [queue, ids] : before) {
            if (queue != c.queue) {
                EXPECT_EQ(jobIds(queue.c_str()), ids) << "a job on " << queue;
            }
        }
        const int job = newJob(before[c.queue], c.queue);
        ASSERT_NE(job, 0);
        EXPECT_EQ(printed(job, c.queue), bytes);
    }
}

// A destination named by the user's settings that the scheduler lacks is no
// printer: nothing goes to the scheduler's default instead.
TEST_F(SpoolerPrinter, ADestinationTheUsersSettingsNameButTheSchedulerLacksIsUnavailable) {
    ASSERT_TRUE(admin("lpadmin -p second -E -v capture:" + (dir_ / "jobs").string() + " -m raw"));
    ASSERT_TRUE(admin("lpoptions -d second"));
    ASSERT_TRUE(admin("lpadmin -x second"));
    struct Case {
        const char* what;
        const char* lpdest;
        const char* printer;
    };
    for (const Case& c : {Case{"LPDEST", "gone", nullptr}, Case{"PRINTER", nullptr, "gone"},
                          Case{"lpoptions -d, of a queue removed since", nullptr, nullptr}}) {
        SCOPED_TRACE(c.what);
        if (c.lpdest) ::setenv("LPDEST", c.lpdest, 1);
        if (c.printer) ::setenv("PRINTER", c.printer, 1);
        const OpenedPrinter opened = openPrinterPort();
        EXPECT_FALSE(opened.has_value());
        EXPECT_EQ(opened ? ErrorCode::None : opened.error(), ErrorCode::DeviceUnavailable);
        ::unsetenv("LPDEST");
        ::unsetenv("PRINTER");
    }
}

TEST_F(SpoolerPrinter, NoDefaultDestinationIsUnavailable) {
    ASSERT_TRUE(admin("lpadmin -x capture"));
    const OpenedPrinter opened = openPrinterPort();
    EXPECT_FALSE(opened.has_value());
    EXPECT_EQ(opened ? ErrorCode::None : opened.error(), ErrorCode::DeviceUnavailable);
}

TEST_F(SpoolerPrinter, AStoppedSchedulerIsUnavailableAndFailsAPortOpenedBefore) {
    auto port = open();
    ASSERT_NE(port, nullptr);
    int status = -1;
    script("stop", &status);
    ASSERT_EQ(status, 0);
    const OpenedPrinter opened = openPrinterPort();
    EXPECT_FALSE(opened.has_value());
    EXPECT_EQ(opened ? ErrorCode::None : opened.error(), ErrorCode::DeviceUnavailable);
    const uint8_t bytes[] = {'A'};
    Sent sent = port->write(bytes);
    EXPECT_EQ(sent.code, ErrorCode::DeviceTimeout);
    EXPECT_EQ(sent.count, 0u);
    EXPECT_EQ(port->close(), ErrorCode::None);
    // The next test's set-up starts it again.
}

}  // namespace
}  // namespace kestralin
