// The print spooler's default destination, through libcups: one raw job per
// port, started by the first send that finds the destination ready, ended
// by close. Until that job exists a failing send leaves nothing behind, so
// the operator's retry starts afresh and the job gets exactly the bytes of
// an undisturbed one.
#include <sys/socket.h>

#include <charconv>
#include <string>
#include <utility>

#include "devices/printer_backends.h"
#include "spooler_library.h"

namespace kestralin {

namespace {

constexpr int kStateStopped = 5;
constexpr int kConnectMillis = 30000;
constexpr const char* kJobTitle = "LPT1";

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

bool takeSuffix(std::string_view& word, std::string_view suffix) {
    if (!word.ends_with(suffix)) return false;
    word.remove_suffix(suffix.size());
    return true;
}

}  // namespace

ErrorCode spoolerStateCode(int state, bool accepting, std::string_view reasons) {
    bool mediaOut = false;
    bool error = false;
    while (!reasons.empty()) {
        size_t comma = reasons.find(',');
        std::string_view reason = trimmed(reasons.substr(0, comma));
        reasons = comma == std::string_view::npos ? std::string_view{} : reasons.substr(comma + 1);
        // Warnings and reports don't stop printing; an unsuffixed keyword is
        // a plain condition ("paused", "connecting-to-device") except media out.
        if (takeSuffix(reason, "-warning") || takeSuffix(reason, "-report")) continue;
        bool isError = takeSuffix(reason, "-error");
        if (reason == "media-empty" || reason == "media-needed")
            mediaOut = true;
        else if (isError)
            error = true;
    }
    if (mediaOut) return ErrorCode::OutOfPaper;
    if (state == kStateStopped || !accepting) return ErrorCode::DeviceTimeout;
    if (error) return ErrorCode::DeviceFault;
    return ErrorCode::None;
}

namespace {

class SpoolerPrinterPort final : public PrinterPort {
public:
    SpoolerPrinterPort(const SpoolerLibrary& cups, std::string name) : cups_(cups), name_(std::move(name)) {}
    ~SpoolerPrinterPort() override { close(); }
    SpoolerPrinterPort(const SpoolerPrinterPort&) = delete;
    SpoolerPrinterPort& operator=(const SpoolerPrinterPort&) = delete;

    ErrorCode send(std::span<const uint8_t> bytes, size_t& sent) override {
        sent = 0;
        if (closed_ || broken_) return ErrorCode::DeviceFault;
        if (bytes.empty()) return ErrorCode::None;
        bool starting = job_ == 0;
        if (starting) {
            if (ErrorCode code = startJob(); code != ErrorCode::None) return code;
        }
        if (cups_.cupsWriteRequestData(http_, reinterpret_cast<const char*>(bytes.data()), bytes.size()) !=
            HTTP_STATUS_CONTINUE) {
            if (starting)
                abandonJob();  // the retry makes a new one
            else
                broken_ = true;
            return ErrorCode::DeviceFault;
        }
        sent = bytes.size();
        return ErrorCode::None;
    }

    ErrorCode close() override {
        if (closed_) return ErrorCode::None;
        closed_ = true;
        ErrorCode code = ErrorCode::None;
        if (job_ != 0) {
            ipp_status_t status = cups_.cupsFinishDocument(http_, name_.c_str());
            if (broken_ || status > IPP_STATUS_OK_CONFLICTING) code = ErrorCode::DeviceFault;
            job_ = 0;
        }
        disconnect();
        return code;
    }

private:
    // The destination's state decides; only a ready one gets a job. A
    // connection of the port's own carries the job, so that nothing else
    // using the spooler meanwhile can come between its bytes.
    ErrorCode startJob() {
        http_ = cups_.httpConnect2(cups_.cupsServer(), cups_.ippPort(), nullptr, AF_UNSPEC, cups_.cupsEncryption(), 1,
                                   kConnectMillis, nullptr);
        if (!http_) return ErrorCode::DeviceTimeout;
        ErrorCode code = destinationState();
        if (code == ErrorCode::None) {
            job_ = cups_.cupsCreateJob(http_, name_.c_str(), kJobTitle, 0, nullptr);
            if (job_ == 0) {
                code = ErrorCode::DeviceFault;
            } else if (cups_.cupsStartDocument(http_, name_.c_str(), job_, kJobTitle, CUPS_FORMAT_RAW, 1) !=
                       HTTP_STATUS_CONTINUE) {
                abandonJob();
                return ErrorCode::DeviceFault;
            }
        }
        if (code != ErrorCode::None) disconnect();
        return code;
    }

    ErrorCode destinationState() {
        cups_dest_t* dest = cups_.cupsGetNamedDest(http_, name_.c_str(), nullptr);
        if (!dest) return ErrorCode::DeviceTimeout;  // gone or not answering: not ready
        auto option = [this, dest](const char* name) -> std::string_view {
            const char* value = cups_.cupsGetOption(name, dest->num_options, dest->options);
            return value ? value : "";
        };
        std::string_view stateText = option("printer-state");
        int state = 0;  // unknown: the reasons alone decide
        std::from_chars(stateText.data(), stateText.data() + stateText.size(), state);
        bool accepting = option("printer-is-accepting-jobs") != "false";
        ErrorCode code = spoolerStateCode(state, accepting, option("printer-state-reasons"));
        cups_.cupsFreeDests(1, dest);
        return code;
    }

    // Cancels and purges a job that got no bytes, on the shared connection:
    // the port's own may be in the middle of a request.
    void abandonJob() {
        cups_.cupsCancelJob2(CUPS_HTTP_DEFAULT, name_.c_str(), job_, 1);
        job_ = 0;
        disconnect();
    }

    void disconnect() {
        if (http_) cups_.httpClose(http_);
        http_ = nullptr;
    }

    const SpoolerLibrary& cups_;
    std::string name_;
    http_t* http_ = nullptr;
    int job_ = 0;
    bool broken_ = false;
    bool closed_ = false;
};

}  // namespace

std::unique_ptr<PrinterPort> openSpoolerPrinter() {
    const SpoolerLibrary* cups = SpoolerLibrary::get();
    if (!cups) return nullptr;  // no spooler library, no spooler
    cups_dest_t* dest = cups->cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
    if (!dest) return nullptr;
    std::string name = dest->name;
    cups->cupsFreeDests(1, dest);
    return std::make_unique<SpoolerPrinterPort>(*cups, std::move(name));
}

}  // namespace kestralin
