#include "dialogs/standard_streams.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kestralin {

bool openClosedStandardStreams() {
    // Lower descriptors first: open() takes the lowest free one, which is
    // then the one being filled.
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = open("/dev/null", fd == 2 ? O_WRONLY : O_RDONLY);
        if (opened < 0) return false;
        if (opened != fd) {
            const bool moved = dup2(opened, fd) == fd;
            close(opened);
            if (!moved) return false;
        }
    }
    return true;
}

int statusAfterFinalOutput(int status, int writeError) {
    return writeError != 0 && status == 0 ? 1 : status;
}

std::string writeErrorReport(int writeError) {
    return std::string("kestralin: write error: ") + std::strerror(writeError) + "\n";
}

}  // namespace kestralin
