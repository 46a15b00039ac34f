#include "dialogs/standard_streams.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace kestralin {
namespace {

struct StatusCase {
    int status;
    int writeError;
    int expected;
};

TEST(StatusAfterFinalOutput, ALostScreenFailsASuccessButNoFailureChanges) {
    const StatusCase cases[] = {
        {0, 0, 0},         // left from the menu, screen written
        {0, ENOSPC, 1},    // left from the menu, screen lost
        {0, EPIPE, 1},
        {62, 0, 62},       // input past end of file
        {62, ENOSPC, 62},
        {130, EBADF, 130}, // a break
        {143, EPIPE, 143}, // SIGTERM
    };
    for (const StatusCase& c : cases) {
        EXPECT_EQ(statusAfterFinalOutput(c.status, c.writeError), c.expected)
            << "status " << c.status << ", write error " << c.writeError;
    }
}

TEST(WriteErrorReport, IsOneLineNamingTheProgramAndTheCause) {
    EXPECT_EQ(writeErrorReport(ENOSPC), "kestralin: write error: No space left on device\n");
    EXPECT_EQ(writeErrorReport(EPIPE), "kestralin: write error: Broken pipe\n");
}

}  // namespace
}  // namespace kestralin
