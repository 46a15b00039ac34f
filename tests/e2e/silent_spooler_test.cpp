// Decoding to the printer when the spooler accepts the connection and then
// never answers: a listener on a loopback port of its own stands in for it,
// and the program is pointed at it through CUPS_SERVER. The program gives up
// each wait after a few seconds with the not-ready prompt, and an end signal
// or a break ends it at once, inside the spooler's wait.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "program_screens.h"
#include "terminal_harness.h"

namespace kestralin::e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kSeed = 42;
constexpr int kBreak = 130;
constexpr std::string_view kNotReady = "DEVICE NOT READY. FIX AND PRESS ENTER.";
// A guard against a hang, never a measure: the program's own wait is a few
// seconds, well inside it.
constexpr Millis kSilenceGuard = 30s;

// A spooler that accepts every connection, takes every byte it is sent and
// never answers. A thread of the test's own; its socket and connections are
// closed and the thread joined however the test ends.
class SilentSpooler {
public:
    SilentSpooler() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;  // the kernel's choice
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 16) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
            ::pipe2(stop_, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "no listening socket: " << std::strerror(errno);
            return;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~SilentSpooler() {
        if (stop_[1] >= 0) {
            const char byte = 0;
            [[maybe_unused]] auto ignored = ::write(stop_[1], &byte, 1);
        }
        if (thread_.joinable()) thread_.join();
        for (int fd : {listener_, stop_[0], stop_[1]})
            if (fd >= 0) ::close(fd);
    }
    SilentSpooler(const SilentSpooler&) = delete;
    SilentSpooler& operator=(const SilentSpooler&) = delete;

    // The program's setting that points it here.
    std::string server() const { return "CUPS_SERVER=127.0.0.1:" + std::to_string(port_); }

    // Connections that have sent a request (some bytes) and wait for its answer.
    int asked() {
        std::lock_guard lock(mutex_);
        return asked_;
    }
    // Waits until `requests` connections have asked; the program's screen
    // does not change meanwhile, so it is waited for here, not at the terminal.
    ::testing::AssertionResult awaitAsked(int requests) {
        std::unique_lock lock(mutex_);
        if (changed_.wait_for(lock, kSilenceGuard, [&] { return asked_ >= requests; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the program asked the spooler " << asked_ << " times, not "
                                             << requests;
    }

private:
    void serve() {
        std::vector<int> connections;
        std::vector<bool> counted;
        for (;;) {
            std::vector<pollfd> fds{{stop_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
            for (int fd : connections) fds.push_back({fd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (fds[0].revents != 0) break;
            if (fds[1].revents & POLLIN) {
                const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) {
                    connections.push_back(fd);
                    counted.push_back(false);
                }
            }
            for (size_t i = 0; i < connections.size(); ++i) {
                if (fds[i + 2].revents == 0) continue;
                char buffer[4096];
                const ssize_t n = ::read(connections[i], buffer, sizeof buffer);
                if (n > 0 && !counted[i]) {
                    counted[i] = true;
                    std::lock_guard lock(mutex_);
                    ++asked_;
                    changed_.notify_all();
                }
                if (n <= 0) {  // the program hung up
                    ::close(connections[i]);
                    connections.erase(connections.begin() + static_cast<long>(i));
                    counted.erase(counted.begin() + static_cast<long>(i));
                    break;  // the poll's entries no longer match
                }
            }
        }
        for (int fd : connections) ::close(fd);
    }

    int listener_ = -1;
    int stop_[2] = {-1, -1};
    int port_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    int asked_ = 0;
    std::thread thread_;
};

bool shown(Terminal& t, std::string_view text) {
    for (int row = 1; row <= t.rows(); ++row)
        if (t.rowText(row).find(text) != std::string::npos) return true;
    return false;
}

// After a break, the last words, then a key ends the program.
::testing::AssertionResult brokeOff(Terminal& t) {
    if (auto r = t.waitFor([](Terminal& term) { return shown(term, "*Break*") && shown(term, "Hit any key"); },
                           "the break and the last words", kSilenceGuard);
        !r)
        return r;
    // A person reads the words before pressing a key.
    if (auto r = stillWaitingFor(t); !r) return r;
    t.send("q");
    return ::testing::AssertionSuccess();
}

bool notReadyShown(Terminal& t) {
    for (int row = 1; row <= t.rows(); ++row)
        if (t.rowText(row).find(kNotReady) != std::string::npos) return true;
    return false;
}

class SilentSpoolerTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* device : {"/dev/lp0", "/dev/usb/lp0"})
            if (fs::exists(device)) GTEST_SKIP() << device << " exists: the program would print there";
        folder_.write("in.enc", shiftedUp("A line for the printer\r\n", kSeed));
    }

    // From the start up to the Enter that starts the print, at the data-disk
    // notice: from then on the program asks the spooler.
    ::testing::AssertionResult upToThePrint(Terminal& t) {
        if (auto r = reachMenu(t); !r) return r;
        GoldenScreen dialog;
        if (auto r = answerDecodeDialog(t, dialog, {"in.enc", "", std::to_string(kSeed), "P"}); !r) return r;
        GoldenScreen notice;
        withPrinterNotice(notice);
        if (auto r = waitForNotice(t, notice, "the printer notice"); !r) return r;
        t.send("\r");
        if (auto r = waitForNotice(t, withDataDiskNotice(notice, 14), "the data-disk notice"); !r) return r;
        t.send("\r");
        return ::testing::AssertionSuccess();
    }

    SilentSpooler spooler_;
    ScratchDirectory folder_;
};

// No answer within a few seconds is the not-ready prompt; Enter asks again,
// on a new connection, and the prompt comes again; Ctrl-C there breaks off.
TEST_F(SilentSpoolerTest, NoAnswerPromptsNotReadyAndEnterAsksAgain) {
    Terminal t = onTerminalIn(folder_, {spooler_.server()});
    ASSERT_TRUE(upToThePrint(t));
    ASSERT_TRUE(spooler_.awaitAsked(1));
    ASSERT_TRUE(t.waitFor(notReadyShown, "the not-ready prompt", kSilenceGuard));
    ASSERT_TRUE(t.running());
    t.send("\r");
    ASSERT_TRUE(spooler_.awaitAsked(2));
    ASSERT_TRUE(t.waitFor(
        [](Terminal& term) {
            int prompts = 0;
            for (int row = 1; row <= term.rows(); ++row)
                prompts += term.rowText(row).find(kNotReady) != std::string::npos ? 1 : 0;
            return prompts == 2;
        },
        "the prompt again on the next row", kSilenceGuard));
    t.send("\x03");
    ASSERT_TRUE(brokeOff(t));
    EXPECT_EQ(t.waitExit(), kBreak) << t.dump();
}

// While the program waits for the spooler's answer, before any prompt: an
// end signal ends it with 128 + the signal, Ctrl-C and Ctrl-\ break off
// with "*Break*" and 130. No not-ready prompt comes first, and nothing is
// said of a printout: none had begun.
TEST_F(SilentSpoolerTest, AnEndSignalOrABreakEndsTheWaitForTheSpooler) {
    struct Case {
        const char* name;
        int signal;         // sent, or 0 for the key
        const char* key;
        int status;
    };
    for (const Case c : {Case{"SIGTERM", SIGTERM, "", 128 + SIGTERM}, Case{"SIGHUP", SIGHUP, "", 128 + SIGHUP},
                         Case{"Ctrl-C", 0, "\x03", kBreak}, Case{"Ctrl-\\", 0, "\x1c", kBreak}}) {
        SCOPED_TRACE(c.name);
        const int before = spooler_.asked();
        Terminal t = onTerminalIn(folder_, {spooler_.server()});
        ASSERT_TRUE(upToThePrint(t));
        ASSERT_TRUE(spooler_.awaitAsked(before + 1));
        if (c.signal != 0)
            t.signal(c.signal);
        else
            t.send(c.key);
        if (c.signal == 0) {
            ASSERT_TRUE(brokeOff(t));
        }
        // Within the program's own wait for the spooler, which the prompt ends.
        EXPECT_EQ(t.waitExit(kSilenceGuard), c.status) << t.dump();
        EXPECT_FALSE(notReadyShown(t)) << t.dump();
        EXPECT_TRUE(t.termiosRestored());
        EXPECT_EQ(t.stderrText().find("printout"), std::string::npos) << t.stderrText();
    }
}

}  // namespace
}  // namespace kestralin::e2e
