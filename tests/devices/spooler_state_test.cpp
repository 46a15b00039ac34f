/*
 * Checks how a print destination's state, its accepting flag and its comma-separated reasons turn
 * into one error code. Each test hands a table of rows to one shared helper, which calls the
 * mapping once per row and shares no state between rows. Taken together, the tables fix a
 * precedence: media out first, then stopped or rejecting, then other errors, and otherwise no
 * error.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_code_print.h"
#include "devices/printer_backends.h"

namespace kestralin {
namespace {

// The values follow the printer-state numbers of IPP, so they can't be renumbered freely.
constexpr int kIdle = 3;
constexpr int kProcessing = 4;
constexpr int kStopped = 5;

struct StateCase {
    int state;
    bool accepting;
    // Must not be null, since the trace text appends it to a std::string; "" stands for no
    // reasons.
    const char* reasons;
    ErrorCode code;
};

void expectCodes(const std::vector<StateCase>& cases) {
    for (const StateCase& c : cases) {
        // Names the row in a failure message; EXPECT_EQ doesn't abort, so the rows after a
        // mismatch still run.
        SCOPED_TRACE("state " + std::to_string(c.state) + (c.accepting ? " accepting" : " rejecting") +
                     " reasons \"" + c.reasons + "\"");
        EXPECT_EQ(spoolerStateCode(c.state, c.accepting, c.reasons), c.code);
    }
}

TEST(SpoolerState, ReadyDestinationsTakeAJob) {
    expectCodes({
        {kIdle, true, "none", ErrorCode::None},
        {kProcessing, true, "none", ErrorCode::None},
        {kIdle, true, "", ErrorCode::None},
        // Plain conditions, warnings and reports don't stop printing.
        {kProcessing, true, "connecting-to-device", ErrorCode::None},
        {kIdle, true, "media-empty-warning,toner-low-report", ErrorCode::None},
        {kIdle, true, "media-needed-report", ErrorCode::None},
        {kIdle, true, "offline-report", ErrorCode::None},
        // State unknown: the reasons alone decide.
        {0, true, "none", ErrorCode::None},
        {kIdle, true, ",,", ErrorCode::None},
    });
}

TEST(SpoolerState, StoppedOrRejectingIsNotReady) {
    expectCodes({
        {kStopped, true, "paused", ErrorCode::DeviceTimeout},
        {kStopped, true, "none", ErrorCode::DeviceTimeout},
        {kIdle, false, "none", ErrorCode::DeviceTimeout},
        {kStopped, false, "paused", ErrorCode::DeviceTimeout},
        // Stopped outweighs an error.
        {kStopped, true, "paused,other-error", ErrorCode::DeviceTimeout},
    });
}

// The bare keyword counts as much as its -error form, and a -warning or -report suffix takes it
// out of this group. For example, "paused,media-empty-error" on a stopped queue gives OutOfPaper,
// not DeviceTimeout.
TEST(SpoolerState, MediaOutIsOutOfPaperWhateverElse) {
    expectCodes({
        {kIdle, true, "media-empty", ErrorCode::OutOfPaper},
        {kIdle, true, "media-empty-error", ErrorCode::OutOfPaper},
        {kProcessing, true, "media-needed", ErrorCode::OutOfPaper},
        {kIdle, true, "media-needed-error", ErrorCode::OutOfPaper},
        {kStopped, true, "paused,media-empty-error", ErrorCode::OutOfPaper},
        {kIdle, false, "other-error,media-needed-error", ErrorCode::OutOfPaper},
    });
}

// An -error suffix counts at any place in the list, even after "none" or with blanks around it, as
// in ", door-open-error ".
TEST(SpoolerState, OtherErrorReasonsAreAFault) {
    expectCodes({
        {kIdle, true, "other-error", ErrorCode::DeviceFault},
        {kProcessing, true, "media-jam-error", ErrorCode::DeviceFault},
        {kIdle, true, "none,cups-missing-filter-error", ErrorCode::DeviceFault},
        {kIdle, true, "toner-low-report, door-open-error ", ErrorCode::DeviceFault},
    });
}

}  // namespace
}  // namespace kestralin
