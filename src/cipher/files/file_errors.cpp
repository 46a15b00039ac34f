#include "cipher/file_errors.h"

#include <array>
#include <cerrno>

namespace kestralin {

namespace {

struct ErrnoRow {
    int error;
    ErrorCode openInput;
    ErrorCode openOutput;
    ErrorCode transfer;
};

using E = ErrorCode;

// A missing file is offered a new name; a missing directory is not. Opening
// the input, a refusal that is neither a missing directory, nor refused
// access, nor a disk's failure is "not found" and gets a new name too (a
// symbolic-link loop, a device that is not there). An output is created, so
// ENOENT there can only mean its directory is missing.
constexpr std::array<ErrnoRow, 20> kErrnoTable{{
    {ENOENT, E::FileNotFound, E::PathNotFound, E::DeviceIoError},
    {ENOTDIR, E::PathNotFound, E::PathNotFound, E::DeviceIoError},
    {ELOOP, E::FileNotFound, E::PathNotFound, E::DeviceIoError},
    {EISDIR, E::PathFileAccessError, E::PathFileAccessError, E::DeviceIoError},
    {EACCES, E::PathFileAccessError, E::PathFileAccessError, E::PermissionDenied},
    {EPERM, E::PathFileAccessError, E::PathFileAccessError, E::PermissionDenied},
    {EROFS, E::PermissionDenied, E::PermissionDenied, E::PermissionDenied},
    {EAGAIN, E::PermissionDenied, E::PermissionDenied, E::PermissionDenied},  // a lock refusal
    {ETXTBSY, E::PermissionDenied, E::PermissionDenied, E::PermissionDenied},
    {EMFILE, E::TooManyFiles, E::TooManyFiles, E::TooManyFiles},
    {ENFILE, E::TooManyFiles, E::TooManyFiles, E::TooManyFiles},
    {ENOSPC, E::DiskFull, E::DiskFull, E::DiskFull},
    {EDQUOT, E::DiskFull, E::DiskFull, E::DiskFull},
    {EFBIG, E::FileNotFound, E::DiskFull, E::DiskFull},
    {EIO, E::DeviceIoError, E::DeviceIoError, E::DeviceIoError},
    {ENAMETOOLONG, E::BadFileName, E::BadFileName, E::DeviceIoError},
    {ENOMEDIUM, E::DiskNotReady, E::DiskNotReady, E::DiskNotReady},
    {EMEDIUMTYPE, E::DiskMediaError, E::DiskMediaError, E::DiskMediaError},
    {ENXIO, E::FileNotFound, E::DeviceUnavailable, E::DeviceIoError},
    {ENOMEM, E::OutOfMemory, E::OutOfMemory, E::OutOfMemory},  // the host's own memory, at any step
}};

}  // namespace

ErrorCode codeForErrno(int error, FileStep step) {
    for (const ErrnoRow& row : kErrnoTable) {
        if (row.error != error) continue;
        switch (step) {
            case FileStep::OpenInput: return row.openInput;
            case FileStep::OpenOutput: return row.openOutput;
            case FileStep::Transfer: return row.transfer;
        }
    }
    // Any other refusal: the input is not found, the output cannot be made,
    // a transfer met a device failure.
    switch (step) {
        case FileStep::OpenInput: return E::FileNotFound;
        case FileStep::OpenOutput: return E::TooManyFiles;
        case FileStep::Transfer: break;
    }
    return E::DeviceIoError;
}

}  // namespace kestralin
