#include "console/standard_streams.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <cerrno>
#include <ostream>

namespace kestralin {

void PrintTo(InputRead read, std::ostream* out) {
    switch (read) {
        case InputRead::Bytes: *out << "Bytes"; return;
        case InputRead::Again: *out << "Again"; return;
        case InputRead::Ended: *out << "Ended"; return;
    }
    *out << "InputRead(" << static_cast<int>(read) << ")";
}

namespace {

struct ReadCase {
    const char* what;
    short revents;
    ssize_t result;
    int error;
    InputRead expected;
};

// Every way a look at the input can come out; an Again where nothing will
// ever come would poll the same input for ever.
TEST(JudgeInputRead, EndsWhereNothingMoreCanComeAndWaitsOnlyWhereSomethingMay) {
    const ReadCase cases[] = {
        {"bytes read", POLLIN, 5, 0, InputRead::Bytes},
        {"bytes still there beside an error", POLLIN | POLLERR, 3, 0, InputRead::Bytes},
        {"bytes still there after a hang-up", POLLIN | POLLHUP, 1, 0, InputRead::Bytes},
        {"end of file", POLLIN, 0, 0, InputRead::Ended},
        {"writer gone", POLLHUP, 0, 0, InputRead::Ended},
        {"descriptor not open", POLLNVAL, -1, EBADF, InputRead::Ended},
        {"in error, read fails", POLLERR, -1, EIO, InputRead::Ended},
        {"in error, read would block", POLLERR, -1, EAGAIN, InputRead::Ended},
        {"hung up, read would block", POLLHUP, -1, EAGAIN, InputRead::Ended},
        {"read fails", POLLIN, -1, EIO, InputRead::Ended},
        {"read interrupted", POLLIN, -1, EINTR, InputRead::Again},
        {"taken by someone else first", POLLIN, -1, EAGAIN, InputRead::Again},
    };
    for (const ReadCase& c : cases) {
        EXPECT_EQ(judgeInputRead(c.revents, c.result, c.error), c.expected) << c.what;
    }
}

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
