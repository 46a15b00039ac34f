// A directory of the test's own under the temporary directory, made afresh
// and gone with everything in it when the test is done with it; and the
// same directory as the working directory while the test runs, so that the
// files a job opens by a bare name land in it.
#pragma once

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace kestralin::testing_support {

class ScratchDirectory {
public:
    // `purpose` goes into the name, to tell whose a left-over directory was.
    explicit ScratchDirectory(std::string_view purpose = "files") {
        std::string pattern =
            (std::filesystem::temp_directory_path() / ("kestralin-" + std::string(purpose) + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
        path_ = pattern;
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // A file of these bytes, the folders on its way made as needed.
    void write(const std::filesystem::path& name, std::string_view bytes) const {
        std::filesystem::create_directories((path_ / name).parent_path());
        std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    bool exists(const std::filesystem::path& name) const { return std::filesystem::exists(path_ / name); }
    // The file's bytes; empty when there is none.
    std::string read(const std::filesystem::path& name) const {
        std::ifstream in(path_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

private:
    std::filesystem::path path_;
};

class ScratchWorkingDirectory {
public:
    explicit ScratchWorkingDirectory(std::string_view purpose)
        : directory_(purpose), previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(directory_.path());
    }
    ~ScratchWorkingDirectory() { std::filesystem::current_path(previous_); }
    ScratchWorkingDirectory(const ScratchWorkingDirectory&) = delete;
    ScratchWorkingDirectory& operator=(const ScratchWorkingDirectory&) = delete;

    const std::filesystem::path& path() const { return directory_.path(); }

private:
    ScratchDirectory directory_;
    std::filesystem::path previous_;
};

}  // namespace kestralin::testing_support
