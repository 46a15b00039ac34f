#include "recovery/trap.h"

#include "recovery/fatal_end.h"

namespace kestralin {

void Trap::recover(ErrorCode code, std::string* /*fileName*/) {
    // No failure is mended yet: every one ends the program with its report.
    fatalEnd(console_, code);
}

}  // namespace kestralin
