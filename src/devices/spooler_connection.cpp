#include "spooler_connection.h"

#include <sys/socket.h>

#include "devices/printer_backends.h"

namespace kestralin {

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// How often a wait for the spooler's answer asks whether to go on: within a
// second, so an end signal or a break is acted on within one. The library
// also takes it, without asking, as the longest wait for the rest of an
// answer whose headers have come (a busy scheduler, a slow link may send the
// body apart): as long as that second allows, so such an answer is not
// thrown away.
constexpr milliseconds kAskEvery{900};
// A connection is tried for this long at a time, between the asks.
constexpr milliseconds kConnectSlice{250};

}  // namespace

// The library's connect waits in one piece; in slices, a break or an end
// signal is seen between them. The cancel flag it offers could only be set
// from outside the call, which nothing in this program does while it
// waits, so it is not given. A try that fails before its slice is up was
// refused (or found nothing there): no spooler, and no point trying again.
bool SpoolerConnection::connect() {
    close();
    gaveUp_ = GaveUp::No;
    const auto until = steady_clock::now() + kSpoolerSilence;
    for (;;) {
        const auto tried = steady_clock::now();
        http_ = cups_.httpConnect2(cups_.cupsServer(), cups_.ippPort(), nullptr, AF_UNSPEC, cups_.cupsEncryption(), 1,
                                   static_cast<int>(kConnectSlice.count()), nullptr);
        if (http_) break;
        const auto now = steady_clock::now();
        if (now - tried < kConnectSlice) return false;
        if (wait_.givenUp()) {
            gaveUp_ = GaveUp::ForTheLayerAbove;
            if (!abandoning_) wait_.end();
            return false;
        }
        if (now >= until) {
            gaveUp_ = GaveUp::Silence;
            return false;
        }
    }
    cups_.httpSetTimeout(http_, std::chrono::duration<double>(kAskEvery).count(), keepWaiting, this);
    return true;
}

void SpoolerConnection::close() {
    if (http_) cups_.httpClose(http_);
    http_ = nullptr;
}

int SpoolerConnection::keepWaiting(http_t*, void* connection) {
    return static_cast<SpoolerConnection*>(connection)->keepWaiting() ? 1 : 0;
}

// Called by the library each time kAskEvery has passed without an answer.
bool SpoolerConnection::keepWaiting() {
    if (wait_.givenUp()) {
        gaveUp_ = GaveUp::ForTheLayerAbove;
        return false;
    }
    waited_ += kAskEvery;
    if (waited_ < kSpoolerSilence) return true;
    gaveUp_ = GaveUp::Silence;
    return false;
}

}  // namespace kestralin
