// The shared library: the types the program speaks in (the failure codes and
// their messages here, Direction, ByteSink and its Sent, the ways the program
// ends). No I/O.
//
// The failure codes every failing operation reports, with their standard
// messages (what the fatal report prints).
#pragma once

#include <string_view>

namespace kestralin {

enum class ErrorCode : int {
    None = 0,
    IllegalFunctionCall = 5,
    OutOfMemory = 7,
    DeviceTimeout = 24,
    DeviceFault = 25,
    OutOfPaper = 27,
    BadFileNameOrNumber = 52,
    FileNotFound = 53,
    FileAlreadyOpen = 55,
    DeviceIoError = 57,
    DiskFull = 61,
    InputPastEnd = 62,
    BadRecordNumber = 63,
    BadFileName = 64,
    TooManyFiles = 67,
    DeviceUnavailable = 68,
    PermissionDenied = 70,
    DiskNotReady = 71,
    DiskMediaError = 72,
    PathFileAccessError = 75,
    PathNotFound = 76,
};

// A failure as an operation reports it: its code and, for a refused file name,
// whether the refused part lies in the directory answer, which a new file
// name answer does not replace.
struct Failure {
    ErrorCode code = ErrorCode::None;
    bool inDirectory = false;

    // Not explicit: an operation that only has a code reports just that.
    constexpr Failure(ErrorCode failed = ErrorCode::None, bool directory = false)
        : code(failed), inDirectory(directory) {}
    friend constexpr bool operator==(const Failure&, const Failure&) = default;
};

// The standard message of a code, or "Unprintable error" for a code without one.
std::string_view messageFor(ErrorCode code);

}  // namespace kestralin
