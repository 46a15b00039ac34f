// Memory the program cannot have: it starts under an address-space limit
// (RLIMIT_AS, as `ulimit -v` sets it) that leaves enough to reach the pass but
// not for the pass's block.
#include <sys/resource.h>

#include <fstream>
#include <optional>
#include <string>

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

}  // namespace
}  // namespace kestralin::e2e
