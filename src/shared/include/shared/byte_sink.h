// Where a job's bytes go out: the disk file, the printer and the screen all
// take them through this one interface, and report how far they got in the
// one result type, Sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "shared/error_code.h"

namespace kestralin {

// How a write went: its code, and how many of the bytes offered were taken.
struct Sent {
    ErrorCode code = ErrorCode::None;
    size_t count = 0;

    constexpr bool ok() const { return code == ErrorCode::None; }
    friend constexpr bool operator==(const Sent&, const Sent&) = default;
};

class ByteSink {
public:
    virtual ~ByteSink() = default;

    // Takes a leading part of `bytes`, in order, and says how many; with no
    // failure at least one byte of a non-empty span (a sink may take a piece
    // at a time). A byte taken is the sink's: it is never offered again, and
    // what of it could not go out yet waits for the next write or flush. So
    // the one way to go on after any result is to offer the bytes from
    // `count` on: nothing is lost and nothing is doubled.
    virtual Sent write(std::span<const uint8_t> bytes) = 0;
    // Sends what is waiting; nothing waiting is nothing to do.
    virtual ErrorCode flush() = 0;
};

}  // namespace kestralin
