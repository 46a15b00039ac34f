// The host's failure reports as the program's codes, for every step that
// meets them: one table in the program, checked here row by row.
#include "cipher/file_errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

namespace kestralin {
namespace {

TEST(FileErrors, ErrnoTableRowByRow) {
    struct Case {
        int error;
        FileStep step;
        ErrorCode code;
    };
    using S = FileStep;
    using E = ErrorCode;
    for (const Case& c : std::vector<Case>{
             {ENOENT, S::OpenInput, E::FileNotFound},
             {ENOENT, S::OpenOutput, E::PathNotFound},
             {ENOTDIR, S::OpenInput, E::PathNotFound},
             {ENOTDIR, S::OpenOutput, E::PathNotFound},
             {EISDIR, S::OpenInput, E::PathFileAccessError},
             {EISDIR, S::OpenOutput, E::PathFileAccessError},
             {EACCES, S::OpenInput, E::PathFileAccessError},
             {EACCES, S::OpenOutput, E::PathFileAccessError},
             {EROFS, S::OpenOutput, E::PermissionDenied},
             {EROFS, S::Read, E::PermissionDenied},
             {EROFS, S::Write, E::PermissionDenied},
             {EAGAIN, S::OpenInput, E::PermissionDenied},
             {EMFILE, S::OpenInput, E::TooManyFiles},
             {ENFILE, S::OpenOutput, E::TooManyFiles},
             {ENOSPC, S::Read, E::DiskFull},
             {ENOSPC, S::Write, E::DiskFull},
             {EDQUOT, S::Read, E::DiskFull},
             {EDQUOT, S::Write, E::DiskFull},
             {ENOSPC, S::OpenOutput, E::DiskFull},
             {EIO, S::Read, E::DeviceIoError},
             {EIO, S::Write, E::DeviceIoError},
             {EIO, S::OpenInput, E::DeviceIoError},
             {ENAMETOOLONG, S::OpenInput, E::BadFileName},
             {ELOOP, S::OpenInput, E::FileNotFound},    // a symbolic-link loop is no directory missing
             {ELOOP, S::OpenOutput, E::PathNotFound},
             {ENXIO, S::OpenInput, E::FileNotFound},
             {ENXIO, S::OpenOutput, E::DeviceUnavailable},
             {ENOMEDIUM, S::Read, E::DiskNotReady},
             {ENOMEDIUM, S::Write, E::DiskNotReady},
             {EMEDIUMTYPE, S::OpenInput, E::DiskMediaError},
             {ENOMEM, S::OpenInput, E::OutOfMemory},  // the host's own memory, never a disk's fault
             {ENOMEM, S::OpenOutput, E::OutOfMemory},
             {ENOMEM, S::Read, E::OutOfMemory},
             {ENOMEM, S::Write, E::OutOfMemory},
             {EINVAL, S::OpenInput, E::FileNotFound},   // any other refusal of the input
             {EINVAL, S::OpenOutput, E::TooManyFiles},  // any other reason an output cannot be made
             {EINVAL, S::Read, E::DeviceIoError},
             {EINVAL, S::Write, E::DeviceIoError},
             // The spool copy: only the troubles a prompt can mend are told apart.
             {ENOSPC, S::SpoolCopy, E::DiskFull},
             {EDQUOT, S::SpoolCopy, E::DiskFull},
             {EFBIG, S::SpoolCopy, E::DiskFull},
             {EMFILE, S::SpoolCopy, E::TooManyFiles},
             {ENFILE, S::SpoolCopy, E::TooManyFiles},
             {EROFS, S::SpoolCopy, E::DeviceUnavailable},
             {EACCES, S::SpoolCopy, E::DeviceUnavailable},
             {EPERM, S::SpoolCopy, E::DeviceUnavailable},
             {ENOENT, S::SpoolCopy, E::DeviceUnavailable},
             {ENOMEM, S::SpoolCopy, E::OutOfMemory},
             {EIO, S::SpoolCopy, E::DeviceIoError},
             {ENOTDIR, S::SpoolCopy, E::DeviceUnavailable},
             {EINVAL, S::SpoolCopy, E::DeviceUnavailable},  // no copy to be had
             // The line printer: no paper, no answer, or the printer's fault.
             {EIO, S::LinePrinter, E::DeviceFault},
             {EAGAIN, S::LinePrinter, E::DeviceTimeout},
             {EWOULDBLOCK, S::LinePrinter, E::DeviceTimeout},
             {ETIMEDOUT, S::LinePrinter, E::DeviceTimeout},
             {ENOSPC, S::LinePrinter, E::OutOfPaper},
             {EPIPE, S::LinePrinter, E::DeviceFault},
             {ENODEV, S::LinePrinter, E::DeviceFault},
             {EBADF, S::LinePrinter, E::DeviceFault},
         }) {
        EXPECT_EQ(codeForErrno(c.error, c.step), c.code) << "errno " << c.error << " step " << static_cast<int>(c.step);
    }
}

}  // namespace
}  // namespace kestralin
