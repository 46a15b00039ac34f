// The host's line printer device: the bytes go to the device node as they
// are; the driver's status register tells why it will not take them.
#include <fcntl.h>
#include <linux/lp.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "cipher/file_errors.h"
#include "devices/printer_backends.h"

namespace kestralin {

ErrorCode lineStatusCode(int status) {
    if (status & LP_POUTPA) return ErrorCode::OutOfPaper;
    if (!(status & LP_PSELECD)) return ErrorCode::DeviceTimeout;
    if (!(status & LP_PERRORP)) return ErrorCode::DeviceFault;  // active low
    return ErrorCode::None;
}

std::optional<int> queryLineStatus(int fd) {
    int status = 0;
    if (::ioctl(fd, LPGETSTATUS, &status) != 0) return std::nullopt;
    return status;
}

namespace {

class LinePrinterPort final : public PrinterPort {
public:
    LinePrinterPort(int fd, LineStatusQuery query) : fd_(fd), query_(query) {}
    ~LinePrinterPort() override { close(); }
    LinePrinterPort(const LinePrinterPort&) = delete;
    LinePrinterPort& operator=(const LinePrinterPort&) = delete;

    Sent write(std::span<const uint8_t> bytes) override {
        if (fd_ < 0) return {ErrorCode::DeviceFault, 0};
        if (bytes.empty()) return {};
        if (ErrorCode code = statusCode(); code != ErrorCode::None) return {code, 0};
        size_t sent = 0;
        while (sent < bytes.size()) {
            ssize_t n = ::write(fd_, bytes.data() + sent, bytes.size() - sent);
            if (n > 0) {
                sent += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            // A write that takes nothing without an error: the device is not taking bytes.
            int error = n < 0 ? errno : EAGAIN;
            // The status says why more exactly than the driver's errno.
            if (ErrorCode code = statusCode(); code != ErrorCode::None) return {code, sent};
            return {codeForErrno(error, FileStep::LinePrinter), sent};
        }
        return {ErrorCode::None, sent};
    }

    ErrorCode close() override {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
        return ErrorCode::None;
    }

private:
    ErrorCode statusCode() const {
        std::optional<int> status = query_(fd_);
        return status ? lineStatusCode(*status) : ErrorCode::None;
    }

    int fd_;
    LineStatusQuery query_;
};

}  // namespace

std::unique_ptr<PrinterPort> openLinePrinter(std::span<const std::string> paths, LineStatusQuery query) {
    for (const std::string& path : paths) {
        int fd;
        do {
            fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0) return std::make_unique<LinePrinterPort>(fd, query);
    }
    return nullptr;
}

}  // namespace kestralin
