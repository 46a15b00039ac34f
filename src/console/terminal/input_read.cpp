#include "console/input_read.h"

#include <cerrno>
#include <poll.h>

namespace kestralin {

InputRead judgeInputRead(short revents, std::ptrdiff_t result, int error) {
    if (revents & POLLNVAL) return InputRead::Ended;
    if (result > 0) return InputRead::Bytes;
    if (result == 0) return InputRead::Ended;
    if (error == EINTR) return InputRead::Again;
    // Nothing there yet is worth another wait only while the input is sound.
    if (error == EAGAIN || error == EWOULDBLOCK)
        return revents & (POLLERR | POLLHUP) ? InputRead::Ended : InputRead::Again;
    return InputRead::Ended;
}

}  // namespace kestralin
