// Which way a job shifts its bytes.
#pragma once

namespace kestralin {

enum class Direction { Encode, Decode };

}  // namespace kestralin
