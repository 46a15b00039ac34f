#include "cipher/file_layer.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestralin {

namespace {

FileStatus statusOf(const struct stat& info) {
    FileStatus status;
    status.directory = S_ISDIR(info.st_mode);
    status.regular = S_ISREG(info.st_mode);
    status.fifo = S_ISFIFO(info.st_mode);
    status.symbolicLink = S_ISLNK(info.st_mode);
    status.writable = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    status.sticky = (info.st_mode & S_ISVTX) != 0;
    status.worldWritable = (info.st_mode & S_IWOTH) != 0;
    status.owner = info.st_uid;
    status.size = static_cast<uint64_t>(info.st_size);
    status.device = info.st_dev;
    status.inode = info.st_ino;
    return status;
}

// The helper of openAwaitingPartner: opens, then sends its errno (0 on
// success) and the descriptor. It dies of any signal, and with the program.
[[noreturn]] void openForParent(pid_t parent, int socket, const char* path, int flags, const sigset_t& mask) {
    struct sigaction ordinary {};
    ordinary.sa_handler = SIG_DFL;
    sigemptyset(&ordinary.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &ordinary, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(1);
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    const int fd = ::open(path, flags | O_CLOEXEC);
    int error = fd < 0 ? errno : 0;
    iovec part{&error, sizeof error};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))]{};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    if (fd >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* rights = CMSG_FIRSTHDR(&message);
        rights->cmsg_level = SOL_SOCKET;
        rights->cmsg_type = SCM_RIGHTS;
        rights->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(rights), &fd, sizeof fd);
    }
    _exit(sendmsg(socket, &message, MSG_NOSIGNAL) < 0 ? 1 : 0);
}

// The descriptor the helper sent, or -1 with its errno; EINTR when it ended
// without an answer (a signal ended it).
int receiveOpened(int socket) {
    int error = 0;
    iovec part{&error, sizeof error};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))]{};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t n;
    do {
        n = recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
    } while (n < 0 && errno == EINTR);
    const cmsghdr* rights = n == sizeof error ? CMSG_FIRSTHDR(&message) : nullptr;
    if (error == 0 && rights != nullptr && rights->cmsg_type == SCM_RIGHTS) {
        int fd = -1;
        std::memcpy(&fd, CMSG_DATA(rights), sizeof fd);
        return fd;
    }
    errno = n == sizeof error && error != 0 ? error : EINTR;
    return -1;
}

// The helper is ended and reaped however the wait ends, and its end of the
// socket and this one's closed.
struct Helper {
    pid_t pid = -1;
    int ours = -1;
    ~Helper() {
        const int error = errno;
        if (ours >= 0) ::close(ours);
        if (pid > 0) {
            kill(pid, SIGKILL);
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        errno = error;
    }
};

}  // namespace

FileLayer& FileLayer::host() {
    static FileLayer layer;
    return layer;
}

int FileLayer::open(const char* path, int flags, unsigned mode) {
    return ::open(path, flags | O_CLOEXEC, static_cast<mode_t>(mode));
}

std::ptrdiff_t FileLayer::read(int fd, void* buffer, size_t size) { return ::read(fd, buffer, size); }

std::ptrdiff_t FileLayer::write(int fd, const void* bytes, size_t size) { return ::write(fd, bytes, size); }

std::ptrdiff_t FileLayer::readAt(int fd, void* buffer, size_t size, uint64_t offset) {
    return ::pread(fd, buffer, size, static_cast<off_t>(offset));
}

std::ptrdiff_t FileLayer::writeAt(int fd, const void* bytes, size_t size, uint64_t offset) {
    return ::pwrite(fd, bytes, size, static_cast<off_t>(offset));
}

int FileLayer::openUnnamed(const char* directory) {
    const int fd = ::open(directory, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR)) return fd;
    std::string path = std::string(directory) + "/kestralin-spool-XXXXXX";
    const int named = ::mkostemp(path.data(), O_CLOEXEC);
    if (named >= 0) ::unlink(path.c_str());
    return named;
}

int FileLayer::close(int fd) { return ::close(fd); }

int FileLayer::status(const char* path, FileStatus& status) {
    struct stat info {};
    if (::stat(path, &info) != 0) return -1;
    status = statusOf(info);
    return 0;
}

int FileLayer::status(int fd, FileStatus& status) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return -1;
    status = statusOf(info);
    return 0;
}

int FileLayer::linkStatus(const char* path, FileStatus& status) {
    struct stat info {};
    if (::lstat(path, &info) != 0) return -1;
    status = statusOf(info);
    return 0;
}

int FileLayer::setBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return -1;
    return (flags & O_NONBLOCK) == 0 ? 0 : ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

int FileLayer::setNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return -1;
    return (flags & O_NONBLOCK) != 0 ? 0 : ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

int FileLayer::awaitWritable(int fd) {
    pollfd writable{fd, POLLOUT, 0};
    return ::poll(&writable, 1, -1) < 0 ? -1 : 0;
}

int FileLayer::awaitReadable(int fd) {
    pollfd ready{fd, POLLIN, 0};
    return ::poll(&ready, 1, -1) < 0 ? -1 : 0;
}

int FileLayer::openAwaitingPartner(const char* path, int flags) {
    int sockets[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) return -1;
    Helper helper{-1, sockets[0]};
    // No signal reaches the helper before it has the ordinary actions.
    sigset_t all, mask;
    sigfillset(&all);
    sigprocmask(SIG_SETMASK, &all, &mask);
    const pid_t parent = getpid();
    helper.pid = fork();
    if (helper.pid == 0) {
        ::close(sockets[0]);
        openForParent(parent, sockets[1], path, flags, mask);
    }
    const int forkError = errno;
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    ::close(sockets[1]);
    if (helper.pid < 0) {
        errno = forkError;
        return -1;
    }
    if (awaitReadable(helper.ours) != 0) return -1;
    return receiveOpened(helper.ours);
}

int FileLayer::lock(int fd, bool exclusive) { return ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB); }

int FileLayer::empty(int fd) { return ::ftruncate(fd, 0); }

int FileLayer::workingDirectoryDepth() {
    char buffer[PATH_MAX];
    if (getcwd(buffer, sizeof buffer) == nullptr) return 0;
    int depth = 0;
    for (const char* p = buffer; *p; ++p)
        if (*p == '/' && p[1] != '\0' && p[1] != '/') ++depth;
    return depth;
}

uint32_t FileLayer::effectiveUser() { return ::geteuid(); }

void* FileLayer::allocateBlock(size_t size) { return std::aligned_alloc(4096, size); }

}  // namespace kestralin
