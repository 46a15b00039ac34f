/*
 * Finds a failure code's message by a linear search of a constant table; the returned view points
 * at a string literal, so it stays valid for the whole run.
 */
#include "shared/error_code.h"

#include <array>
#include <utility>

namespace kestralin {

namespace {

// The size must follow the rows: too small does not compile, too large adds rows of None with an
// empty text.
constexpr std::array<std::pair<ErrorCode, std::string_view>, 20> kMessages{{
    {ErrorCode::IllegalFunctionCall, "Illegal function call"},
    {ErrorCode::OutOfMemory, "Out of memory"},
    {ErrorCode::DeviceTimeout, "Device timeout"},
    {ErrorCode::DeviceFault, "Device fault"},
    {ErrorCode::OutOfPaper, "Out of paper"},
    {ErrorCode::BadFileNameOrNumber, "Bad file name or number"},
    {ErrorCode::FileNotFound, "File not found"},
    {ErrorCode::FileAlreadyOpen, "File already open"},
    {ErrorCode::DeviceIoError, "Device I/O error"},
    {ErrorCode::DiskFull, "Disk full"},
    {ErrorCode::InputPastEnd, "Input past end of file"},
    {ErrorCode::BadRecordNumber, "Bad record number"},
    {ErrorCode::BadFileName, "Bad file name"},
    {ErrorCode::TooManyFiles, "Too many files"},
    {ErrorCode::DeviceUnavailable, "Device unavailable"},
    {ErrorCode::PermissionDenied, "Permission denied"},
    {ErrorCode::DiskNotReady, "Disk not ready"},
    {ErrorCode::DiskMediaError, "Disk-media error"},
    {ErrorCode::PathFileAccessError, "Path/File access error"},
    {ErrorCode::PathNotFound, "Path not found"},
}};

}  // namespace

std::string_view messageFor(ErrorCode code) {
    for (const auto& [known, message] : kMessages)
        if (known == code) return message;
    // Reached by None, which has no row, and by a number cast to ErrorCode without one, such as
    // 99.
    return "Unprintable error";
}

}  // namespace kestralin
