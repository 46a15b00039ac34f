// The end of the input as a careful Unix program tells it: from what poll()
// and read() report of the input, never from a guess.
#pragma once

#include <cstddef>

namespace kestralin {

// What one look at the input amounts to, once poll() gave `revents` for
// it and, unless it is invalid (POLLNVAL), read() gave `result` with `error`
// as errno. An input in error or hung up that yields no bytes has ended: it
// must never be polled again in a loop.
enum class InputRead { Bytes, Again, Ended };
InputRead judgeInputRead(short revents, std::ptrdiff_t result, int error);

}  // namespace kestralin
