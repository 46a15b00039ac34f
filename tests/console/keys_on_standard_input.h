// For the tests that drive the real console: standard input a pipe holding
// the operator's keys and standard output /dev/null while a test runs, so
// that the console reads those keys and its frames go nowhere.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace kestralin {

class KeysOnStandardInput {
public:
    explicit KeysOnStandardInput(const std::string& keys) {
        savedIn_ = dup(STDIN_FILENO);
        savedOut_ = dup(STDOUT_FILENO);
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        EXPECT_EQ(write(fds[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
        close(fds[1]);
        dup2(fds[0], STDIN_FILENO);
        close(fds[0]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~KeysOnStandardInput() {
        dup2(savedIn_, STDIN_FILENO);
        dup2(savedOut_, STDOUT_FILENO);
        close(savedIn_);
        close(savedOut_);
    }
    KeysOnStandardInput(const KeysOnStandardInput&) = delete;
    KeysOnStandardInput& operator=(const KeysOnStandardInput&) = delete;

private:
    int savedIn_;
    int savedOut_;
};

}  // namespace kestralin
