#include "waits.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "terminal_harness.h"

namespace kestralin::e2e {

namespace {

using Clock = std::chrono::steady_clock;

int millisLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

// --- the reader ---

bool OutputReader::pumpOnce(Millis wait) {
    if (ended_) return false;
    if (stalled_) return true;
    const int master = child_.master();
    pollfd fd{master, POLLIN, 0};
    int ready = ::poll(&fd, 1, static_cast<int>(wait.count()));
    if (ready < 0) {
        if (errno == EINTR) return true;
        failedCall("poll");
    }
    if (ready == 0) return true;
    // Take everything that is there before anyone looks at the screen, so a
    // frame is seen whole as far as it has been written.
    for (;;) {
        char buf[8192];
        ssize_t n = ::read(master, buf, sizeof buf);
        if (n > 0) {
            emulator_.feed(buf, static_cast<size_t>(n));
            pollfd more{master, POLLIN, 0};
            if (::poll(&more, 1, 0) > 0 && (more.revents & POLLIN)) continue;
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        // EIO: every holder of the slave side has closed it.
        ended_ = true;
        return false;
    }
}

void OutputReader::pumpFor(Millis duration) {
    auto deadline = Clock::now() + duration;
    while (Clock::now() < deadline) awaitActivity(Millis(millisLeft(deadline)));
}

void OutputReader::awaitActivity(Millis wait) {
    pollfd fds[2];
    nfds_t n = 0;
    const bool watchOutput = child_.hasTerminal() && !ended_ && !stalled_;
    if (watchOutput) fds[n++] = {child_.master(), POLLIN, 0};
    const bool watchEnd = !child_.exitStatus() && child_.pid() > 0;
    if (watchEnd && child_.pidfd() >= 0) fds[n++] = {child_.pidfd(), POLLIN, 0};
    int ms = static_cast<int>(wait.count());
    // Without a pidfd the end is only seen by looking now and then.
    if (watchEnd && child_.pidfd() < 0) ms = std::min(ms, 10);
    const int ready = ::poll(n > 0 ? fds : nullptr, n, ms);
    if (ready < 0 && errno != EINTR) failedCall("poll");
    if (ready > 0 && watchOutput && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) pumpOnce(Millis(0));
    if (watchEnd) child_.reap(false);
}

void OutputReader::drain() {
    auto drainDeadline = Clock::now() + 2s;
    while (!ended_ && !stalled_ && Clock::now() < drainDeadline) {
        pollfd fd{child_.master(), POLLIN, 0};
        int ready = ::poll(&fd, 1, 200);
        if (ready <= 0) break;
        pumpOnce(Millis(0));
    }
}

// --- the terminal's waits ---

void Terminal::sendEsc() {
    const std::optional<uint64_t> before = bytesRead();
    send("\x1b");
    escUnsettled_ = true;
    // Read by the program: from then on its own Esc wait runs. The terminal
    // tells nobody when a byte is read, so look now and then. A byte just
    // written may still be on its way to the terminal's input queue, so the
    // empty queue counts only once the program has read something more.
    const auto taken = [&] {
        if (unreadInput() > 0) return false;
        const std::optional<uint64_t> now = bytesRead();
        return !before || !now || *now > *before;
    };
    const auto deadline = Clock::now() + kDefaultTimeout;
    while (!taken()) {
        const int left = millisLeft(deadline);
        if (left == 0) {
            ADD_FAILURE() << "the program did not read the Esc within " << kDefaultTimeout.count() << " ms\n"
                          << dump();
            return;
        }
        if (!running()) return;
        reader_.awaitActivity(Millis(std::min(left, 2)));
    }
}

::testing::AssertionResult Terminal::waitStopped(bool stopped, std::string_view what, Millis timeout) {
    // The kernel tells nobody of a stop: look now and then.
    const auto deadline = Clock::now() + timeout;
    while (this->stopped() != stopped) {
        const int left = millisLeft(deadline);
        if (left == 0 || (exitStatus() && stopped)) {
            return ::testing::AssertionFailure() << "the program is " << (stopped ? "not" : "still")
                                                 << " stopped: " << what << "\n"
                                                 << dump();
        }
        reader_.awaitActivity(Millis(std::min(left, 5)));
    }
    return ::testing::AssertionSuccess();
}

int Terminal::waitExit(Millis timeout) {
    escUnsettled_ = false;
    auto deadline = Clock::now() + timeout;
    while (!child_.reap(false)) {
        int left = millisLeft(deadline);
        if (left == 0) {
            ADD_FAILURE() << "the program did not end within " << timeout.count() << " ms\n" << dump();
            return -1;
        }
        reader_.awaitActivity(Millis(left));
    }
    reader_.drain();
    return *exitStatus();
}

::testing::AssertionResult Terminal::waitFor(const Predicate& predicate, std::string_view what, Millis timeout) {
    auto deadline = Clock::now() + timeout;
    for (;;) {
        // What the test waited for shows that the program has taken the keys before it.
        if (predicate(*this)) {
            escUnsettled_ = false;
            return ::testing::AssertionSuccess();
        }
        if (reader_.ended() || (!child_.hasTerminal() && !running())) {
            // One more look: the last output may just have completed it.
            if (predicate(*this)) return ::testing::AssertionSuccess();
            running();
            return ::testing::AssertionFailure()
                   << "the program's output ended before: " << what << " (exit status "
                   << (exitStatus() ? std::to_string(*exitStatus()) : std::string("not yet known")) << ")\n"
                   << dump();
        }
        int left = millisLeft(deadline);
        if (left == 0) {
            return ::testing::AssertionFailure()
                   << "timed out after " << timeout.count() << " ms waiting for: " << what << "\n"
                   << dump();
        }
        reader_.awaitActivity(Millis(left));
    }
}

bool Terminal::changesWithin(const Predicate& change, Millis bound) {
    escUnsettled_ = false;  // by the end the program has taken the Esc either way
    auto deadline = Clock::now() + bound;
    for (;;) {
        if (change(*this)) return true;
        // Ended, its output all read: nothing more can come.
        if (exitStatus() && (reader_.ended() || !child_.hasTerminal())) return false;
        const int left = millisLeft(deadline);
        if (left == 0) return false;
        reader_.awaitActivity(Millis(left));
    }
}

::testing::AssertionResult Terminal::waitForText(int row, int col, std::string_view text, Millis timeout) {
    std::string what = "\"" + std::string(text) + "\" at row " + std::to_string(row) + " col " + std::to_string(col);
    std::string wanted(text);
    return waitFor([=](Terminal& t) { return t.textAt(row, col, wanted); }, what, timeout);
}

}  // namespace kestralin::e2e
