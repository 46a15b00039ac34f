// What a device's waits ask of the layer above, which knows whether the
// program is to end: the spooler's library waits inside its own calls, and
// gives up a wait when asked to.
#pragma once

#include <functional>

namespace kestralin {

struct DeviceWait {
    // Whether the wait is to be given up now (the program is ending, or the
    // operator broke off). Asked from inside a library's wait: never throws.
    std::function<bool()> givenUp = [] { return false; };
    // Called once a call has returned after a wait was given up: ends the
    // program as the layer above ends it (it throws).
    std::function<void()> end = [] {};
};

}  // namespace kestralin
