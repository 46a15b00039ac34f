// One connection to the spooler whose every wait is bounded: a scheduler
// that accepts and never answers holds no call for longer than
// kSpoolerSilence, and the layer above can end any wait at once (an end
// signal, a typed break) through its DeviceWait.
#pragma once

#include <chrono>

#include "devices/device_wait.h"
#include "spooler_library.h"

namespace kestralin {

class SpoolerConnection {
public:
    SpoolerConnection(const SpoolerLibrary& cups, const DeviceWait& wait) : cups_(cups), wait_(wait) {}
    ~SpoolerConnection() { close(); }
    SpoolerConnection(const SpoolerConnection&) = delete;
    SpoolerConnection& operator=(const SpoolerConnection&) = delete;

    // Connects to the spooler's server afresh. False when it cannot: then
    // silent() tells whether it did not answer in time (rather than
    // refusing, or not being there at all).
    bool connect();
    void close();
    bool connected() const { return http_ != nullptr; }

    // One call into the library on this connection. When the wait inside
    // it was given up for the layer above, that layer ends the program
    // here (unless the port is being abandoned, when nothing may throw).
    template <typename Call>
    auto ask(Call call) {
        waited_ = {};
        gaveUp_ = GaveUp::No;
        auto result = call(http_);
        if (gaveUp_ == GaveUp::ForTheLayerAbove) {
            // Cut off in the middle of its exchange: of no more use.
            close();
            if (!abandoning_) wait_.end();
        }
        return result;
    }
    // The last call did not get its answer in time: the connection is of
    // no more use, and the spooler counts as not ready.
    bool silent() const { return gaveUp_ != GaveUp::No; }
    // From now on nothing throws: the program is already ending.
    void abandoning() { abandoning_ = true; }

private:
    enum class GaveUp { No, Silence, ForTheLayerAbove };
    static int keepWaiting(http_t* http, void* connection);
    bool keepWaiting();

    const SpoolerLibrary& cups_;
    DeviceWait wait_;
    http_t* http_ = nullptr;
    std::chrono::milliseconds waited_{};
    GaveUp gaveUp_ = GaveUp::No;
    bool abandoning_ = false;
};

}  // namespace kestralin
