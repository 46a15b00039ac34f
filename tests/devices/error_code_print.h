// Failure codes in test messages as "24 (Device timeout)" rather than raw bytes.
#pragma once

#include <ostream>

#include "shared/error_code.h"

namespace kestralin {

inline void PrintTo(ErrorCode code, std::ostream* out) {
    *out << static_cast<int>(code) << " (" << messageFor(code) << ")";
}

}  // namespace kestralin
