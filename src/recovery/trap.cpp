#include "recovery/trap.h"

#include <array>
#include <optional>
#include <string_view>

#include "console/prompt.h"
#include "recovery/fatal_end.h"

namespace kestralin {

namespace {

struct RecoveryPrompt {
    std::array<ErrorCode, 3> codes;
    std::string_view prompt;
    bool asksForName;  // the answer is the new name, asked with "? "
};

using E = ErrorCode;

// Tested in this order; a code matches at most one row.
constexpr std::array<RecoveryPrompt, 7> kRecoveryPrompts{{
    {{E::DeviceTimeout, E::DeviceFault, E::OutOfPaper}, "DEVICE NOT READY. FIX AND PRESS ENTER.", false},
    {{E::FileNotFound, E::FileNotFound, E::FileNotFound}, "FILE NOT FOUND. NEW FILE NAME", true},
    {{E::DeviceIoError, E::DiskMediaError, E::DiskMediaError}, "BAD DISK. REPLACE AND PRESS ENTER.", false},
    {{E::DiskFull, E::TooManyFiles, E::TooManyFiles}, "DISK FULL. REPLACE AND PRESS ENTER.", false},
    {{E::BadFileName, E::BadFileName, E::BadFileName}, "BAD FILE NAME. NEW FILE NAME", true},
    {{E::PermissionDenied, E::PermissionDenied, E::PermissionDenied}, "DISK WRITE PROTECTED. CHANGE AND PRESS ENTER.",
     false},
    {{E::DiskNotReady, E::DiskNotReady, E::DiskNotReady}, "DISK NOT READY. FIX AND PRESS ENTER.", false},
}};

const RecoveryPrompt* promptFor(ErrorCode code) {
    for (const RecoveryPrompt& row : kRecoveryPrompts)
        for (ErrorCode known : row.codes)
            if (known == code) return &row;
    return nullptr;
}

}  // namespace

void Trap::recover(Failure failure, std::string* fileName) {
    const RecoveryPrompt* row = promptFor(failure.code);
    // A failure while one is being handled is not mended either, nor is a
    // refused directory answer by a new name, which replaces only the name.
    if (row == nullptr || handling_ || (row->asksForName && failure.inDirectory)) fatalEnd(console_, failure.code);
    handling_ = true;
    // At the cursor, wherever the failure left it; the answer to a new-name
    // prompt replaces the name that was being opened.
    const std::string answer =
        askText(console_, row->prompt, row->asksForName ? QuestionMark::Yes : QuestionMark::No);
    if (row->asksForName && fileName != nullptr) *fileName = answer;
    handling_ = false;
}

}  // namespace kestralin
