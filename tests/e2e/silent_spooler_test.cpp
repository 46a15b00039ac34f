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
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hex_bytes.h"
#include "private_scheduler.h"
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
// never answers. Told to answer, it passes each connection made from then
// on to a real scheduler's socket, both ways, until it is told to fall
// silent again: then it neither reads what the program sends on those nor
// passes on what the scheduler answers. A thread of the test's own; its
// sockets are closed and the thread joined however the test ends.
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
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake();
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
    // From now on each new connection goes on to the scheduler at `socket`.
    void answerFrom(const fs::path& socket) {
        std::lock_guard lock(mutex_);
        scheduler_ = socket;
        silent_ = false;
        wake();
    }
    // From now on each answer's headers and its body are passed on apart,
    // `pause` between them, as a busy scheduler (or a slow link) may send them.
    void splitAnswers(Millis pause) {
        std::lock_guard lock(mutex_);
        split_ = pause;
    }
    // No more answers, nor anything read, on any connection.
    void fallSilent() {
        std::lock_guard lock(mutex_);
        silent_ = true;
        wake();
    }
    // Waits until the program has sent `bytes` on to the scheduler.
    ::testing::AssertionResult awaitPassedOn(size_t bytes) {
        std::unique_lock lock(mutex_);
        if (changed_.wait_for(lock, kSilenceGuard, [&] { return passedOn_ >= bytes; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the program sent " << passedOn_ << " bytes, not " << bytes;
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
    struct Connection {
        int program = -1;
        int scheduler = -1;  // -1: never answered
        bool asked = false;
    };

    void wake() {
        const char byte = 0;
        [[maybe_unused]] auto ignored = ::write(stop_[1], &byte, 1);
    }

    static int connectTo(const fs::path& socket) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
        if (fd >= 0) ::close(fd);
        return -1;
    }

    static bool writeAll(int to, std::string_view bytes) {
        for (size_t done = 0; done < bytes.size();) {
            const ssize_t w = ::write(to, bytes.data() + done, bytes.size() - done);
            if (w <= 0) return false;
            done += static_cast<size_t>(w);
        }
        return true;
    }

    // What `from` has, on to `to`; with a `split`, the bytes after the end of
    // a block of headers only after that pause (the thread holds everything
    // meanwhile: a test has one connection at a time).
    static bool passOn(int from, int to, size_t& count, Millis split = Millis{0}) {
        char buffer[16384];
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n <= 0) return false;
        std::string_view bytes(buffer, static_cast<size_t>(n));
        count += bytes.size();
        for (size_t end; split.count() > 0 && (end = bytes.find("\r\n\r\n")) != std::string_view::npos;) {
            if (!writeAll(to, bytes.substr(0, end + 4))) return false;
            bytes.remove_prefix(end + 4);
            std::this_thread::sleep_for(split);
        }
        return writeAll(to, bytes);
    }

    void serve() {
        std::vector<Connection> connections;
        for (;;) {
            bool silent;
            fs::path scheduler;
            Millis split;
            {
                std::lock_guard lock(mutex_);
                if (stopping_) break;
                silent = silent_;
                scheduler = scheduler_;
                split = split_;
            }
            // Entry 2 + 2i: the program's end of connection i; 3 + 2i: the scheduler's.
            std::vector<pollfd> fds{{stop_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
            for (const Connection& c : connections) {
                const bool passing = c.scheduler >= 0 && !silent;
                fds.push_back({c.scheduler < 0 || passing ? c.program : -1, POLLIN, 0});
                fds.push_back({passing ? c.scheduler : -1, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (fds[0].revents != 0) {
                char drain[64];
                [[maybe_unused]] auto ignored = ::read(stop_[0], drain, sizeof drain);
                continue;
            }
            if (fds[1].revents & POLLIN) {
                const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) connections.push_back({fd, silent ? -1 : connectTo(scheduler)});
            }
            for (size_t i = 0; i < connections.size(); ++i) {
                Connection& c = connections[i];
                bool open = true;
                if (fds[2 + 2 * i].revents != 0) {
                    size_t count = 0;
                    if (c.scheduler >= 0) {
                        open = passOn(c.program, c.scheduler, count);
                    } else {
                        char buffer[16384];
                        const ssize_t n = ::read(c.program, buffer, sizeof buffer);
                        open = n > 0;
                    }
                    std::lock_guard lock(mutex_);
                    passedOn_ += count;
                    if (open && !c.asked) {
                        c.asked = true;
                        ++asked_;
                    }
                    changed_.notify_all();
                }
                size_t ignored = 0;
                if (open && fds[3 + 2 * i].revents != 0) open = passOn(c.scheduler, c.program, ignored, split);
                if (!open) {  // either end hung up
                    for (int fd : {c.program, c.scheduler})
                        if (fd >= 0) ::close(fd);
                    connections.erase(connections.begin() + static_cast<long>(i));
                    break;  // the poll's entries no longer match
                }
            }
        }
        for (const Connection& c : connections)
            for (int fd : {c.program, c.scheduler})
                if (fd >= 0) ::close(fd);
    }

    int listener_ = -1;
    int stop_[2] = {-1, -1};
    int port_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    int asked_ = 0;
    size_t passedOn_ = 0;
    bool silent_ = true;
    Millis split_{0};
    bool stopping_ = false;
    fs::path scheduler_;
    std::thread thread_;
};

// The test printer (tests/printer/test_printer.sh) in a folder of its own,
// stopped and removed however the test ends (its log kept when it failed).
class PrivateScheduler {
public:
    PrivateScheduler() {
        char pattern[] = "/tmp/kestralin-e2e-sil-XXXXXX";  // short: a socket path must be
        if (!::mkdtemp(pattern)) {
            ADD_FAILURE() << "no temporary folder";
            return;
        }
        dir_ = pattern;
        scheduler_.emplace(KESTRALIN_TEST_PRINTER, dir_);
        if (const std::string error = scheduler_->start(); !error.empty()) ADD_FAILURE() << error;
    }
    ~PrivateScheduler() {
        if (dir_.empty()) return;
        scheduler_->end();
        scheduler_->removeFolder(::testing::Test::HasFailure());
    }
    PrivateScheduler(const PrivateScheduler&) = delete;
    PrivateScheduler& operator=(const PrivateScheduler&) = delete;

    fs::path socket() const { return dir_ / "cups.sock"; }
    // HOME there keeps out an operator's own default destination.
    std::string home() const { return "HOME=" + dir_.string(); }

    // The bytes of the one job printed, once its file has come; a failure
    // when there is none or more than one.
    ::testing::AssertionResult printedOnce(std::string& bytes) const {
        const auto deadline = std::chrono::steady_clock::now() + kSilenceGuard;
        for (;;) {
            std::vector<fs::path> files;
            for (const auto& entry : fs::directory_iterator(dir_ / "jobs"))
                if (entry.path().filename().string().starts_with("job-")) files.push_back(entry.path());
            if (files.size() > 1) return ::testing::AssertionFailure() << files.size() << " jobs printed";
            if (files.size() == 1) {
                bytes = fileBytes(files.front());
                return ::testing::AssertionSuccess();
            }
            if (std::chrono::steady_clock::now() >= deadline)
                return ::testing::AssertionFailure() << "no job printed";
            std::this_thread::sleep_for(20ms);
        }
    }

private:
    fs::path dir_;
    std::optional<testing_support::PrivateScheduler> scheduler_;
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
    ::testing::AssertionResult upToThePrint(Terminal& t, const std::string& name = "in.enc") {
        if (auto r = reachMenu(t); !r) return r;
        GoldenScreen dialog;
        if (auto r = answerDecodeDialog(t, dialog, {name, "", std::to_string(kSeed), "P"}); !r) return r;
        GoldenScreen notice;
        withPrinterNotice(notice);
        if (auto r = waitForNotice(t, notice, "the printer notice"); !r) return r;
        t.send("\r");
        if (auto r = waitForNotice(t, withDataDiskNotice(notice, 14), "the data-disk notice"); !r) return r;
        t.send("\r");
        return ::testing::AssertionSuccess();
    }

    // At the not-ready prompt, the spooler then answering from `scheduler`,
    // and Enter: the menu after printing, and the bytes of the one job.
    ::testing::AssertionResult answeredAfterThePrompt(Terminal& t, const PrivateScheduler& scheduler,
                                                      std::string& bytes) {
        if (auto r = t.waitFor(notReadyShown, "the not-ready prompt", kSilenceGuard); !r) return r;
        spooler_.answerFrom(scheduler.socket());
        t.send("\r");
        if (auto r = t.waitFor(menuShown, "the menu after printing", kSilenceGuard); !r) return r;
        return scheduler.printedOnce(bytes);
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

// A spooler silent at first, then answering: the prompt, and after Enter
// the whole printout, once.
TEST_F(SilentSpoolerTest, AfterThePromptASpoolerThatAnswersGetsThePrintout) {
    PrivateScheduler scheduler;
    Terminal t = onTerminalIn(folder_, {spooler_.server(), scheduler.home()});
    ASSERT_TRUE(upToThePrint(t));
    ASSERT_TRUE(spooler_.awaitAsked(1));
    std::string bytes;
    ASSERT_TRUE(answeredAfterThePrompt(t, scheduler, bytes));
    EXPECT_EQ(bytes, "A line for the printer\r\n\n\x0c\r\n");
    t.send("3\r");
    EXPECT_EQ(t.waitExit(), 0) << t.dump();
}

// A spooler whose every answer comes in two pieces, the body 300 ms after
// the headers, is a spooler that answers: the whole printout, no prompt.
TEST_F(SilentSpoolerTest, AnAnswerWhoseBodyComesAfterItsHeadersIsAnAnswer) {
    PrivateScheduler scheduler;
    spooler_.splitAnswers(300ms);
    spooler_.answerFrom(scheduler.socket());
    Terminal t = onTerminalIn(folder_, {spooler_.server(), scheduler.home()});
    ASSERT_TRUE(upToThePrint(t));
    ASSERT_TRUE(t.waitFor(menuShown, "the menu after printing", kSilenceGuard));
    EXPECT_FALSE(notReadyShown(t)) << t.dump();
    std::string bytes;
    ASSERT_TRUE(scheduler.printedOnce(bytes));
    EXPECT_EQ(bytes, "A line for the printer\r\n\n\x0c\r\n");
    t.send("3\r");
    EXPECT_EQ(t.waitExit(), 0) << t.dump();
}

// The spooler falls silent while the job is under way: the job is lost. An
// end signal then, at the not-ready prompt or inside the wait before it, or
// a break inside the wait, ends the program, and it says, once the terminal
// is given back, that the printout was not sent.
TEST_F(SilentSpoolerTest, AnEndWhileTheSpoolerHasTheJobLostSaysThePrintoutWasNotSent) {
    PrivateScheduler scheduler;
    folder_.write("big.enc", std::string(4 << 20, 'x'));
    struct Case {
        const char* name;
        bool atThePrompt;
        bool typedBreak;  // Ctrl-C, else SIGTERM
    };
    for (const auto& [name, atThePrompt, typedBreak] :
         {Case{"SIGTERM at the prompt", true, false}, Case{"SIGTERM inside the wait", false, false},
          Case{"Ctrl-C inside the wait", false, true}}) {
        SCOPED_TRACE(name);
        // Its own, so nothing held from the last case is passed on in this one.
        SilentSpooler spooler;
        spooler.answerFrom(scheduler.socket());
        Terminal t = onTerminalIn(folder_, {spooler.server(), scheduler.home()});
        ASSERT_TRUE(upToThePrint(t, "big.enc"));
        ASSERT_TRUE(spooler.awaitPassedOn(512 << 10));
        spooler.fallSilent();
        if (atThePrompt) {
            ASSERT_TRUE(t.waitFor(notReadyShown, "the not-ready prompt", kSilenceGuard));
        }
        if (typedBreak) {
            t.send("\x03");
            ASSERT_TRUE(brokeOff(t));
        } else {
            t.signal(SIGTERM);
        }
        EXPECT_EQ(t.waitExit(kSilenceGuard), typedBreak ? kBreak : 128 + SIGTERM) << t.dump();
        if (!atThePrompt) {
            EXPECT_FALSE(notReadyShown(t)) << t.dump();
        }
        const std::string& transcript = t.transcript();
        const size_t said = transcript.find("kestralin: the printout was not sent\r\n");
        ASSERT_NE(said, std::string::npos) << t.dump();
        EXPECT_EQ(transcript.find("printout", said + 20), std::string::npos)
            << "said once: " << testing_support::hexBytes(transcript.substr(said));
        EXPECT_TRUE(t.termiosRestored());
    }
}

// Silent mid-job, the prompt, then answering again: after Enter the whole
// printout once, in a new job that gets it from the first byte.
TEST_F(SilentSpoolerTest, ASpoolerSilentMidJobThatAnswersAgainGetsTheWholePrintoutOnce) {
    PrivateScheduler scheduler;
    const std::string decoded(4 << 20, 'N');
    folder_.write("big.enc", shiftedUp(decoded, kSeed));
    std::string expected;
    for (size_t at = 0; at < decoded.size(); at += 80) {
        expected += decoded.substr(at, 80);
        if (at + 80 <= decoded.size()) expected += "\r\n";
    }
    expected += "\x0c\r\n";
    spooler_.answerFrom(scheduler.socket());
    Terminal t = onTerminalIn(folder_, {spooler_.server(), scheduler.home()});
    ASSERT_TRUE(upToThePrint(t, "big.enc"));
    ASSERT_TRUE(spooler_.awaitPassedOn(512 << 10));
    spooler_.fallSilent();
    std::string bytes;
    ASSERT_TRUE(answeredAfterThePrompt(t, scheduler, bytes));
    EXPECT_EQ(bytes.size(), expected.size());
    EXPECT_TRUE(bytes == expected) << "the printout differs";
    t.send("3\r");
    EXPECT_EQ(t.waitExit(), 0) << t.dump();
}

}  // namespace
}  // namespace kestralin::e2e
