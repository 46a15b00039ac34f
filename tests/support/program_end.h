// The end a call throws when it must not come back: the program's end, or
// nothing (and a failed test) when the call came back or ended otherwise.
#pragma once

#include <gtest/gtest.h>

#include <optional>

namespace kestralin::testing_support {

template <typename End, typename Call>
std::optional<End> endOf(Call&& call) {
    try {
        call();
    } catch (const End& end) {
        return end;
    }
    ADD_FAILURE() << "the call came back instead of ending the program";
    return std::nullopt;
}

}  // namespace kestralin::testing_support
