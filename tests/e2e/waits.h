// Reading the program's output into the emulator, and the waits the tests
// build on it: every wait watches what can be seen (output, the program's
// end) and blocks in poll() meanwhile, with a generous guard that makes a
// wait that runs out a failure, never a measurement. The waits on the
// screen itself are Terminal's (waitFor, changesWithin, ...), defined with
// these in waits.cpp.
#pragma once

#include <chrono>

#include "emulator.h"
#include "pty_child.h"

namespace kestralin::e2e {

using namespace std::chrono_literals;
using Millis = std::chrono::milliseconds;

// Generous guards: a wait that runs out is a failure, never a measurement.
inline constexpr Millis kDefaultTimeout = 10s;
// How long a test watches for a change that must not come: well past the
// program's own waits, so that a key it acted on would have shown by then.
inline constexpr Millis kQuietTime = 300ms;

class OutputReader {
public:
    OutputReader(PtyChild& child, Emulator& emulator)
        : child_(child), emulator_(emulator), ended_(!child.hasTerminal()) {}

    // Waits up to `wait` for output or for the program's end, and takes it.
    void awaitActivity(Millis wait);
    // Reads what is there within `wait`, every piece of it before anyone
    // looks at the screen; false once the output has ended.
    bool pumpOnce(Millis wait);
    // Keeps reading for the given time, whatever comes.
    void pumpFor(Millis duration);
    // After the program's end: the rest of its output, up to end of file,
    // with a guard in case something else still holds the terminal open.
    void drain();

    // The terminal's output has ended (every holder of its slave side has
    // closed it), or there never was a terminal.
    bool ended() const { return ended_; }
    // A stalled reader reads nothing: the waits watch only for the end.
    void stall(bool stalled) { stalled_ = stalled; }
    bool stalled() const { return stalled_; }

private:
    PtyChild& child_;
    Emulator& emulator_;
    bool ended_;
    bool stalled_ = false;
};

}  // namespace kestralin::e2e
