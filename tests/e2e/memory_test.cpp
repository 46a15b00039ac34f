// Memory the program cannot have: it starts under an address-space limit
// (RLIMIT_AS, as `ulimit -v` sets it) that leaves enough to reach the pass but
// not for the pass's block.
#include <signal.h>
#include <sys/resource.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "program_screens.h"
#include "terminal_harness.h"

namespace kestralin::e2e {
namespace {

// The address space a process holds now (VmSize), in bytes.
std::optional<rlim_t> addressSpace(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmSize:")) return static_cast<rlim_t>(std::stoull(line.substr(7))) * 1024;
    return std::nullopt;
}

// Memory left above what the program holds at the data-disk notice: half the
// input's block of 1 MiB, which is what the next step asks for. Between the
// notice and the block the program asks for nothing that takes new address
// space (the file's name comes from the heap it has), and an earlier run of
// the same program to the same screen holds the same address space. Tried
// from nothing at all to 1200 KiB the job ends the same; from about 1250 KiB
// on it gets its blocks and runs.
constexpr rlim_t kSpaceAboveTheNotice = 512 << 10;

// No block for the pass: the fatal report "Out of memory" below the notice
// and status 7, never a disk prompt; no output made, the terminal given back.
TEST(NoMemory, NoMemoryForThePassBlockEndsWithOutOfMemory) {
    if (programUnderAddressSanitizer())
        GTEST_SKIP() << "the address sanitizer maps far more address space than any limit here leaves";
    ScratchDirectory dir;
    dir.write("in.txt", std::string(3 << 20, 'x'));
    const EncodeAnswers answers{"in.txt", "", "7", "out.enc", ""};

    // The program to the same screen without a limit: what it holds there.
    rlim_t atTheNotice = 0;
    {
        Terminal t = onTerminalIn(dir);
        ASSERT_TRUE(reachMenu(t));
        ASSERT_TRUE(answerEncodeDialog(t, answers));
        const std::optional<rlim_t> held = addressSpace(t.pid());
        ASSERT_TRUE(held) << "no VmSize for the program";
        atTheNotice = *held;
        // With the memory it needs the same job goes on to its end.
        t.send("\r");
        ASSERT_TRUE(t.waitFor(menuShown, "the menu after the job"));
        ASSERT_EQ(dir.read("out.enc").size(), size_t{3} << 20);
        t.send("3\r");
        ASSERT_EQ(t.waitExit(), 0) << t.dump();
    }
    ASSERT_TRUE(std::filesystem::remove(dir.path() / "out.enc"));

    LaunchOptions options;
    options.workDir = dir.path();
    options.limits = {{RLIMIT_AS, atTheNotice + kSpaceAboveTheNotice}};
    Terminal t(options);
    ASSERT_TRUE(reachMenu(t));
    ASSERT_TRUE(answerEncodeDialog(t, answers));
    t.send("\r");

    GoldenScreen ended = encodeNoticeScreen(answers);
    ended.put(23, 1, "Out of memory").scroll().put(24, 1, "Hit any key to return to system");
    ASSERT_TRUE(waitForScreen(t, ended, "Out of memory and the last words"));
    EXPECT_TRUE(cellsColoured(t, 1, 25, kGrey, kBlue));
    ASSERT_TRUE(stillWaitingFor(t, "a key typed after the message"));
    t.send("x");
    EXPECT_EQ(t.waitExit(), 7) << t.dump();
    EXPECT_TRUE(t.termiosRestored());
    EXPECT_TRUE(t.cursorVisible());
    EXPECT_FALSE(dir.exists("out.enc")) << "the output was made";
}

// --- the start's own memory ---

// How a start under an address-space limit went: the exit status, and
// whether the title screen came (after which the menu is chosen and left,
// or, when only the start is asked about, the program ended by SIGTERM).
struct StartUnderALimit {
    int status = -1;
    bool titleCame = false;
    std::string transcript;
};

StartUnderALimit startUnder(rlim_t limit, bool toTheMenu = true) {
    LaunchOptions options;
    options.limits = {{RLIMIT_AS, limit}};
    Terminal t(options);
    StartUnderALimit run;
    run.titleCame = t.changesWithin([](Terminal& s) { return !s.running() || titleShown(s); }, kDefaultTimeout) &&
                    t.running();
    if (run.titleCame && !toTheMenu) t.signal(SIGTERM);
    else if (run.titleCame && reachMenu(t)) t.send("3\r");
    run.status = t.waitExit();
    run.transcript = t.transcript();
    return run;
}

// The lowest limit, to 4 KiB, under which the program shows its title: below
// it the start cannot have what it needs.
rlim_t lowestLimitThatStarts() {
    rlim_t low = 1 << 20;   // never enough
    rlim_t high = 64 << 20; // always enough
    while (high - low > 4096) {
        const rlim_t middle = (low + (high - low) / 2) & ~rlim_t{4095};
        (startUnder(middle, false).titleCame ? high : low) = middle;
    }
    return high;
}

// A limit just too small for the start ends the program with "Out of
// memory" and 7, never by a signal: the terminal's description is read only
// once the start has checked that its memory is there. Every limit around
// the lowest that starts, a page apart.
TEST(NoMemory, ALimitTooSmallForTheStartEndsWithOutOfMemoryNeverASignal) {
    if (programUnderAddressSanitizer())
        GTEST_SKIP() << "the address sanitizer maps far more address space than any limit here leaves";
    const rlim_t starts = lowestLimitThatStarts();
    for (rlim_t limit = starts - (192 << 10); limit <= starts + (8 << 10); limit += 4096) {
        const StartUnderALimit run = startUnder(limit);
        SCOPED_TRACE("ulimit -v " + std::to_string(limit >> 10));
        if (run.titleCame) {
            EXPECT_EQ(run.status, 0) << run.transcript;
        } else if (run.status == 127) {
            // Too little for the dynamic loader ("cannot allocate TLS data
            // structures", say): the program's own code never ran.
            EXPECT_EQ(run.transcript.find("kestralin"), std::string::npos) << run.transcript;
        } else {
            EXPECT_EQ(run.status, 7) << run.transcript;
            EXPECT_NE(run.transcript.find("kestralin: Out of memory"), std::string::npos) << run.transcript;
        }
    }
}

}  // namespace
}  // namespace kestralin::e2e
