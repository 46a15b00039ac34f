// A printer port for tests that keeps what it got, and can refuse bytes as
// a printer switched off: once `budget` bytes have gone out, each send is
// cut short with `failure` `failures` times (left as it is: until given more
// budget), after which it takes everything. `onRepeat` is called once, by
// the first byte that goes out after the last refusal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "devices/printer_port.h"

namespace kestralin::testing_support {

class CapturePort : public PrinterPort {
public:
    std::string got;
    size_t budget = SIZE_MAX;
    int failures = std::numeric_limits<int>::max();
    ErrorCode failure = ErrorCode::DeviceTimeout;
    int closes = 0;
    std::function<void()> onRepeat;
    std::vector<size_t> sends;  // the size of every send asked for

    // Like a real port, it goes on sending until a byte is refused.
    Sent write(std::span<const uint8_t> bytes) override {
        sends.push_back(bytes.size());
        size_t sent = 0;
        for (uint8_t b : bytes) {
            if (budget == 0 && failures > 0) {
                --failures;
                failed_ = true;
                return {failure, sent};
            }
            if (budget != SIZE_MAX && budget > 0) --budget;
            got += static_cast<char>(b);
            ++sent;
            if (failed_ && failures == 0 && onRepeat) std::exchange(onRepeat, nullptr)();
        }
        return {ErrorCode::None, sent};
    }
    ErrorCode close() override {
        ++closes;
        return ErrorCode::None;
    }

private:
    bool failed_ = false;
};

}  // namespace kestralin::testing_support
