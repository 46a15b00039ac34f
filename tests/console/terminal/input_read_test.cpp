/*
 * Checks, through one table of poll and read outcomes, how judgeInputRead sorts a look at the
 * input into bytes, try again or ended; no descriptor is opened, as each row supplies the values
 * itself.
 */
#include "console/input_read.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <cerrno>
#include <ostream>

namespace kestralin {

// GoogleTest finds this by argument-dependent lookup, so it must stay outside the unnamed
// namespace below; a value without a case prints as its number.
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
    // The errno that goes with a result of -1; rows with a result of 0 or more carry 0.
    int error;
    InputRead expected;
};

// Every way a look at the input can come out; an Again where nothing will
// ever come would poll the same input for ever.
TEST(JudgeInputRead, EndsWhereNothingMoreCanComeAndWaitsOnlyWhereSomethingMay) {
    // The same EAGAIN gives Again with POLLIN but Ended with POLLERR or POLLHUP, while a positive
    // count gives Bytes even beside those flags.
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

}  // namespace
}  // namespace kestralin
