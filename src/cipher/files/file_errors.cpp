#include "cipher/file_errors.h"

#include <array>
#include <cerrno>
#include <cstddef>

namespace kestralin {

namespace {

constexpr size_t kSteps = 6;

struct ErrnoRow {
    int error;
    std::array<ErrorCode, kSteps> codes;  // by FileStep
};

using enum ErrorCode;

// A missing file is offered a new name; a missing directory is not. Opening
// the input, a refusal that is neither a missing directory, nor refused
// access, nor a disk's failure is "not found" and gets a new name too (a
// symbolic-link loop, a device that is not there). An output is created, so
// ENOENT there can only mean its directory is missing. The spool copy is a
// file of the program's own in the temporary directory: only the disk's
// troubles that a prompt can have mended are told apart; any other leaves no
// copy to be had. The line printer's driver says no paper, or a
// printer that does not answer; anything else is the printer's fault.
//
//                  open input            open output           read               write              spool copy         line printer
constexpr std::array<ErrnoRow, 21> kErrnoTable{{
    {ENOENT,       {FileNotFound,         PathNotFound,         DeviceIoError,     DeviceIoError,     DeviceUnavailable, DeviceFault}},
    {ENOTDIR,      {PathNotFound,         PathNotFound,         DeviceIoError,     DeviceIoError,     DeviceUnavailable, DeviceFault}},
    {ELOOP,        {FileNotFound,         PathNotFound,         DeviceIoError,     DeviceIoError,     DeviceUnavailable, DeviceFault}},
    {EISDIR,       {PathFileAccessError,  PathFileAccessError,  DeviceIoError,     DeviceIoError,     DeviceUnavailable, DeviceFault}},
    {EACCES,       {PathFileAccessError,  PathFileAccessError,  PermissionDenied,  PermissionDenied,  DeviceUnavailable, DeviceFault}},
    {EPERM,        {PathFileAccessError,  PathFileAccessError,  PermissionDenied,  PermissionDenied,  DeviceUnavailable, DeviceFault}},
    {EROFS,        {PermissionDenied,     PermissionDenied,     PermissionDenied,  PermissionDenied,  DeviceUnavailable, DeviceFault}},
    // A lock refused; a printer that takes nothing for now.
    {EAGAIN,       {PermissionDenied,     PermissionDenied,     PermissionDenied,  PermissionDenied,  DeviceUnavailable, DeviceTimeout}},
    {ETXTBSY,      {PermissionDenied,     PermissionDenied,     PermissionDenied,  PermissionDenied,  DeviceUnavailable, DeviceFault}},
    {EMFILE,       {TooManyFiles,         TooManyFiles,         TooManyFiles,      TooManyFiles,      TooManyFiles,      DeviceFault}},
    {ENFILE,       {TooManyFiles,         TooManyFiles,         TooManyFiles,      TooManyFiles,      TooManyFiles,      DeviceFault}},
    {ENOSPC,       {DiskFull,             DiskFull,             DiskFull,          DiskFull,          DiskFull,          OutOfPaper}},
    {EDQUOT,       {DiskFull,             DiskFull,             DiskFull,          DiskFull,          DiskFull,          DeviceFault}},
    {EFBIG,        {FileNotFound,         DiskFull,             DiskFull,          DiskFull,          DiskFull,          DeviceFault}},
    {EIO,          {DeviceIoError,        DeviceIoError,        DeviceIoError,     DeviceIoError,     DeviceIoError,     DeviceFault}},
    {ENAMETOOLONG, {BadFileName,          BadFileName,          DeviceIoError,     DeviceIoError,     DeviceUnavailable, DeviceFault}},
    {ENOMEDIUM,    {DiskNotReady,         DiskNotReady,         DiskNotReady,      DiskNotReady,      DeviceUnavailable, DeviceFault}},
    {EMEDIUMTYPE,  {DiskMediaError,       DiskMediaError,       DiskMediaError,    DiskMediaError,    DeviceUnavailable, DeviceFault}},
    {ENXIO,        {FileNotFound,         DeviceUnavailable,    DeviceIoError,     DeviceIoError,     DeviceUnavailable, DeviceFault}},
    // The host's own memory, never a disk's fault.
    {ENOMEM,       {OutOfMemory,          OutOfMemory,          OutOfMemory,       OutOfMemory,       OutOfMemory,       DeviceFault}},
    {ETIMEDOUT,    {FileNotFound,         TooManyFiles,         DeviceIoError,     DeviceIoError,     DeviceUnavailable, DeviceTimeout}},
}};
// Any other errno: the input is not found, the output cannot be made, the
// transfer met a device failure, no spool copy can be had.
constexpr ErrnoRow kOtherwise{0, {FileNotFound,         TooManyFiles,         DeviceIoError,     DeviceIoError,     DeviceUnavailable, DeviceFault}};

}  // namespace

ErrorCode codeForErrno(int error, FileStep step) {
    const auto column = static_cast<size_t>(step);
    for (const ErrnoRow& row : kErrnoTable)
        if (row.error == error) return row.codes[column];
    return kOtherwise.codes[column];
}

}  // namespace kestralin
