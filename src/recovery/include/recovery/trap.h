// The recovery library: the failure trap and the fatal report.
//
// The one failure trap: every failing operation of a job reports its code
// here, and the trap either has the operation carried out again or ends the
// program. Installed at start-up, it lives for the whole run.
#pragma once

#include <expected>
#include <string>
#include <utility>

#include "console/console.h"
#include "shared/error_code.h"

namespace kestralin {

class Trap {
public:
    explicit Trap(Console& console) : console_(console) {}

    // Carries out `operation` (returning an ErrorCode or a Failure) until it
    // succeeds. `fileName`, when given, is the name the operation opens: the
    // one a new file name answer replaces.
    template <typename Operation>
    void attempt(Operation&& operation, std::string* fileName = nullptr) {
        for (Failure failure = operation(); failure.code != ErrorCode::None; failure = operation())
            recover(failure, fileName);
    }

    // Carries out `operation` (returning a std::expected with an ErrorCode)
    // until it gives its value, and returns that.
    template <typename Operation>
    auto obtain(Operation&& operation) {
        for (auto result = operation();; result = operation()) {
            if (result) return std::move(*result);
            recover(result.error(), nullptr);
        }
    }

    // A failure: asks the operator to put things right and returns, so that
    // the operation is carried out again; a failure no prompt can mend ends
    // the program (FailureEnd, which the entry reports).
    void recover(Failure failure, std::string* fileName);

private:
    Console& console_;
    bool handling_ = false;  // between a failure and the repeat of its operation
};

}  // namespace kestralin
