// The one failure trap: every failing operation of a job reports its code
// here, and the trap either has the operation carried out again or ends the
// program. Installed at start-up, it lives for the whole run.
#pragma once

#include <string>

#include "console/console.h"
#include "recovery/error_code.h"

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

    // A failure: asks the operator to put things right and returns, so that
    // the operation is carried out again; a failure no prompt can mend ends
    // the program with the fatal report.
    void recover(Failure failure, std::string* fileName);

private:
    Console& console_;
    bool handling_ = false;  // between a failure and the repeat of its operation
};

}  // namespace kestralin
