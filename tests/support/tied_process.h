// A process a test starts that cannot outlive the test: the kernel sends it
// SIGKILL when the test process ends, whichever way it ends (a failed check,
// an exception, a crash, ctest's kill on a timeout, SIGKILL from anyone).
// The test stays its parent, so it is the one that reaps it.
#pragma once

#include <signal.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace kestralin::testing_support {

// In a child just forked: the parent's end is this one's too. `parent` is
// the parent's pid taken before the fork; a parent gone already has left
// nobody to pass the signal on, so the child goes at once. Only system
// calls, so it is safe between fork and exec.
inline void dieWithParent(pid_t parent) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
}

// Runs argv[0] (a path) with argv as a child tied to this process, its
// standard input /dev/null and its output this process's; returns once it
// runs the command, its pid, or -1 when it could not start (errno says why).
// The parent-death signal goes with the thread that forks: call it from the
// thread that outlives the child (a test's own).
inline pid_t startTiedToThisProcess(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // Closed by the exec: an end of file says it ran, an errno that it did not.
    int started[2];
    if (::pipe2(started, O_CLOEXEC) < 0) return -1;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(started[0]);
        ::close(started[1]);
        return -1;
    }
    if (pid == 0) {
        dieWithParent(parent);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::close(started[0]);
        const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (null >= 0) ::dup2(null, 0);
        ::execv(args[0], args.data());
        const int error = errno;
        [[maybe_unused]] const ssize_t told = ::write(started[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(started[1]);
    int error = 0;
    ssize_t n;
    while ((n = ::read(started[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(started[0]);
    if (n > 0) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        errno = error;
        return -1;
    }
    return pid;
}

// The child's end taken, if it has come (block: waits for it); true once it
// has ended and is reaped.
inline bool reapChild(pid_t pid, bool block) {
    int status = 0;
    pid_t r;
    while ((r = ::waitpid(pid, &status, block ? 0 : WNOHANG)) < 0 && errno == EINTR) {
    }
    return r == pid || (r < 0 && errno == ECHILD);
}

}  // namespace kestralin::testing_support
