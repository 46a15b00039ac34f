// The print spooler's default destination, through libcups: one raw job per
// port, started by the first send that finds the destination ready, ended
// by close. Until that job exists a failing send leaves nothing behind, so
// the operator's retry starts afresh and the job gets exactly the bytes of
// an undisturbed one. Everything the job is sent is also kept in a spool
// copy on disk: when the spooler loses the job (restarted, its connection
// broken), the retry makes a new job that gets the copy first, so the
// printer still gets the whole printout once.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <iterator>
#include <string>
#include <utility>

#include "devices/printer_backends.h"
#include "devices/spool_copy.h"
#include "spooler_connection.h"
#include "spooler_library.h"

namespace kestralin {

namespace {

constexpr int kStateStopped = 5;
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

// What the spooler says of a job the port made before.
enum class EarlierJob {
    Gone,     // not there, or not the port's (its number has gone to another)
    Waiting,  // there without its document: it will never print
    Whole,    // there with its whole document: it prints as it is
};

class SpoolerPrinterPort final : public PrinterPort {
public:
    SpoolerPrinterPort(const SpoolerLibrary& cups, const DeviceWait& wait, std::string name)
        : cups_(cups), spooler_(cups, wait), name_(std::move(name)) {}
    ~SpoolerPrinterPort() override { abandon(); }
    SpoolerPrinterPort(const SpoolerPrinterPort&) = delete;
    SpoolerPrinterPort& operator=(const SpoolerPrinterPort&) = delete;

    Sent write(std::span<const uint8_t> bytes) override {
        if (closed_) return {ErrorCode::DeviceFault, 0};
        if (bytes.empty()) return {};
        if (job_ == 0 || lost_) {
            if (ErrorCode code = startJob(); code != ErrorCode::None) return {code, 0};
        }
        size_t sent = 0;
        // Each piece goes to the copy once the spooler has it, so that the
        // copy holds exactly what the job holds. The printer stream's few
        // bytes at a time are one piece.
        while (sent < bytes.size()) {
            const auto piece = bytes.size() - sent <= SpoolCopy::kBlock ? bytes.subspan(sent)
                                                                        : bytes.subspan(sent, SpoolCopy::kBlock);
            if (ErrorCode code = copy_.makeSpace(piece.size()); code != ErrorCode::None) return {code, sent};
            if (ErrorCode code = writeToJob(piece); code != ErrorCode::None) return {code, sent};
            copy_.append(piece);
            sent += piece.size();
        }
        return {ErrorCode::None, sent};
    }

    // A job under way is ended as it stands; a lost one is left lost, with
    // no new connection made.
    bool abandon() override {
        if (closed_) return true;
        closed_ = true;
        spooler_.abandoning();
        bool sent = !lost_;
        if (!lost_ && job_ != 0) sent = spooler_.connected() && documentFinished();
        disconnect();
        return sent;
    }

    // A job the spooler lost is made again and ended here, unless it had the
    // whole printout by the time its ending failed.
    ErrorCode close() override {
        if (closed_) return ErrorCode::None;
        if (lost_) {
            bool printed = false;
            if (ErrorCode code = startJob(&printed); code != ErrorCode::None) return code;
            if (printed) job_ = 0;
        }
        if (job_ != 0) {
            if (!documentFinished()) {
                loseJob();
                return notAnswered(ErrorCode::DeviceFault);
            }
            job_ = 0;
        }
        closed_ = true;
        disconnect();
        return ErrorCode::None;
    }

private:
    // The destination's state decides; only a ready one gets a job. A
    // connection of the port's own carries the job, so that nothing else
    // using the spooler meanwhile can come between its bytes. A job made
    // again after one was lost starts with every byte the lost one got.
    // `printed`, when asked for, tells instead that the lost job has the
    // whole printout after all: then no job is made.
    ErrorCode startJob(bool* printed = nullptr) {
        if (ErrorCode code = copy_.open(); code != ErrorCode::None) return code;
        if (!spooler_.connect()) return ErrorCode::DeviceTimeout;
        if (lost_) {
            const EarlierJob earlier = earlierJob();
            if (spooler_.silent()) return notAnswered(ErrorCode::DeviceTimeout);
            if (earlier == EarlierJob::Whole && printed) {
                *printed = true;
                lost_ = false;
                return ErrorCode::None;
            }
            // Should the spooler still hold the lost job, it goes first: it
            // never prints, but would stand in its queue.
            if (earlier == EarlierJob::Waiting)
                spooler_.ask([&](http_t* http) { return cups_.cupsCancelJob2(http, name_.c_str(), job_, 1); });
            if (spooler_.silent()) return notAnswered(ErrorCode::DeviceTimeout);
        }
        job_ = 0;
        ErrorCode code = destinationState();
        if (code == ErrorCode::None) {
            job_ = spooler_.ask(
                [&](http_t* http) { return cups_.cupsCreateJob(http, name_.c_str(), kJobTitle, 0, nullptr); });
            if (job_ == 0) code = spooler_.silent() ? ErrorCode::DeviceTimeout : ErrorCode::DeviceFault;
        }
        if (code != ErrorCode::None) {
            disconnect();
            return code;
        }
        uuid_ = jobUuid(job_);
        if (spooler_.silent()) {
            loseJob();
            return ErrorCode::DeviceTimeout;
        }
        if (spooler_.ask([&](http_t* http) {
                return cups_.cupsStartDocument(http, name_.c_str(), job_, kJobTitle, CUPS_FORMAT_RAW, 1);
            }) != HTTP_STATUS_CONTINUE ||
            spooler_.silent()) {
            loseJob();
            return notAnswered(ErrorCode::DeviceFault);
        }
        lost_ = false;
        code = copy_.replay([this](std::span<const uint8_t> piece) { return writeToJob(piece); });
        // A job without all of the copy is no good: the next try makes another.
        if (code != ErrorCode::None) loseJob();
        return code;
    }

    ErrorCode writeToJob(std::span<const uint8_t> piece) {
        // As for the ending, a status from a call given up is not trusted.
        if (spooler_.ask([&](http_t* http) {
                return cups_.cupsWriteRequestData(http, reinterpret_cast<const char*>(piece.data()), piece.size());
            }) == HTTP_STATUS_CONTINUE &&
            !spooler_.silent())
            return ErrorCode::None;
        loseJob();
        return notAnswered(ErrorCode::DeviceFault);
    }

    // The library's status of an ending whose answer never came may be an
    // earlier call's: an ending given up is no ending.
    bool documentFinished() {
        const ipp_status_t status =
            spooler_.ask([&](http_t* http) { return cups_.cupsFinishDocument(http, name_.c_str()); });
        return status <= IPP_STATUS_OK_CONFLICTING && !spooler_.silent();
    }

    // A call that failed because the spooler did not answer in time fails as
    // a printer not ready does; any other failure as `otherwise`.
    ErrorCode notAnswered(ErrorCode otherwise) {
        const bool silent = spooler_.silent();
        disconnect();
        return silent ? ErrorCode::DeviceTimeout : otherwise;
    }

    // The job's connection broke: whatever the spooler has of it, the job
    // is made again before anything more is sent.
    void loseJob() {
        lost_ = true;
        disconnect();
    }

    ErrorCode destinationState() {
        cups_dest_t* dest =
            spooler_.ask([&](http_t* http) { return cups_.cupsGetNamedDest(http, name_.c_str(), nullptr); });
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

    // The job's attributes, asked on the port's connection; nullptr when the
    // spooler does not answer.
    ipp_t* jobAttributes(int job) {
        ipp_t* request = cups_.ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
        const std::string uri = "ipp://localhost/jobs/" + std::to_string(job);
        cups_.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
        cups_.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                           cups_.cupsUser());
        static const char* const kAsked[] = {"job-uuid", "number-of-documents"};
        cups_.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                            static_cast<int>(std::size(kAsked)), nullptr, kAsked);
        return spooler_.ask([&](http_t* http) { return cups_.cupsDoRequest(http, request, "/"); });
    }

    // The job's own name for itself, which no later job has.
    std::string jobUuid(int job) {
        ipp_t* response = jobAttributes(job);
        std::string uuid;
        if (response && cups_.ippGetStatusCode(response) <= IPP_STATUS_OK_CONFLICTING) {
            const char* value =
                cups_.ippGetString(cups_.ippFindAttribute(response, "job-uuid", IPP_TAG_URI), 0, nullptr);
            if (value) uuid = value;
        }
        if (response) cups_.ippDelete(response);
        return uuid;
    }

    // The lost job as the spooler holds it now. Its number alone does not
    // tell: a spooler that forgot the job may have given it to another.
    EarlierJob earlierJob() {
        if (job_ == 0 || uuid_.empty()) return EarlierJob::Gone;
        ipp_t* response = jobAttributes(job_);
        EarlierJob earlier = EarlierJob::Gone;
        if (response && cups_.ippGetStatusCode(response) <= IPP_STATUS_OK_CONFLICTING) {
            const char* uuid =
                cups_.ippGetString(cups_.ippFindAttribute(response, "job-uuid", IPP_TAG_URI), 0, nullptr);
            ipp_attribute_t* documents = cups_.ippFindAttribute(response, "number-of-documents", IPP_TAG_INTEGER);
            if (uuid && uuid_ == uuid)
                earlier = documents && cups_.ippGetInteger(documents, 0) > 0 ? EarlierJob::Whole : EarlierJob::Waiting;
        }
        if (response) cups_.ippDelete(response);
        return earlier;
    }

    void disconnect() { spooler_.close(); }

    const SpoolerLibrary& cups_;
    SpoolerConnection spooler_;  // the job's own, while it is under way
    std::string name_;
    int job_ = 0;           // the job under way, or the lost one
    std::string uuid_;      // of job_
    bool lost_ = false;     // job_'s connection broke before the job was ended
    bool closed_ = false;
    SpoolCopy copy_;
};

}  // namespace

OpenedPrinter openSpoolerPrinter(const DeviceWait& wait) {
    const SpoolerLibrary* cups = SpoolerLibrary::get();
    if (!cups) return std::unexpected(ErrorCode::DeviceUnavailable);  // no spooler library, no spooler
    return openSpoolerPrinter(*cups, wait);
}

// The default destination is asked on a connection of its own, so that its
// wait is bounded as the job's are; a scheduler that accepted and did not
// answer is there but not ready.
OpenedPrinter openSpoolerPrinter(const SpoolerLibrary& cups, const DeviceWait& wait) {
    SpoolerConnection spooler(cups, wait);
    const auto unavailable = [&spooler] {
        return std::unexpected(spooler.silent() ? ErrorCode::DeviceTimeout : ErrorCode::DeviceUnavailable);
    };
    if (!spooler.connect()) return unavailable();
    cups_dest_t* dest = spooler.ask([&](http_t* http) { return cups.cupsGetNamedDest(http, nullptr, nullptr); });
    if (!dest) return unavailable();
    std::string name = dest->name;
    cups.cupsFreeDests(1, dest);
    return std::make_unique<SpoolerPrinterPort>(cups, wait, std::move(name));
}

}  // namespace kestralin
