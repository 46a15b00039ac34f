#include "cipher/file_pass.h"

#include <string_view>

#include "console/layout.h"

namespace kestralin {

namespace {

constexpr PlacedText kEncodingStatus{12, 32, "*** Encoding ***"};
constexpr PlacedText kDecodingStatus{12, 32, "*** Decoding ***"};

// The status screen before every byte: a clear, the message, a line end. Its
// result depends on nothing but the colours, so on a screen unchanged since
// the last one it would change nothing and is skipped.
class StatusMessage {
public:
    StatusMessage(Console& console, Direction direction)
        : console_(console), message_(direction == Direction::Encode ? kEncodingStatus : kDecodingStatus) {}

    void show() {
        Screen& screen = console_.screen();
        if (shown_ && screen.revision() == shownRevision_) return;
        screen.clearScreen();
        printLine(console_, message_);
        shown_ = true;
        shownRevision_ = screen.revision();
    }

private:
    Console& console_;
    const PlacedText& message_;
    bool shown_ = false;
    uint64_t shownRevision_ = 0;
};

}  // namespace

void runPass(Console& console, Trap& trap, const PassJob& job, InputFile& input, ByteSink& sink) {
    const ByteTable table(job.direction, job.seed);
    StatusMessage status(console, job.direction);
    for (;;) {
        console.showWhileWorking();
        trap.attempt([&] { return input.fill(); });
        if (input.atEnd()) return;
        const std::span<uint8_t> block = input.available();
        table.apply(block.data(), block.size());
        size_t done = 0;
        while (done < block.size()) {
            if (job.status == StatusScreen::PerByte) status.show();
            size_t accepted = 0;
            const ErrorCode code = sink.write(block.subspan(done), accepted);
            done += accepted;
            if (code != ErrorCode::None) {
                // The byte that failed is written again on its own (not when
                // the sink had taken it and only has the rest of it to send)
                // and sent out with everything the sink still holds: a disk
                // still full fails again at once, and its prompt comes on the
                // next row with no status screen in between.
                trap.recover(code, nullptr);
                const size_t failed = done;
                trap.attempt([&] {
                    if (done == failed && done < block.size()) {
                        size_t one = 0;
                        const ErrorCode again = sink.write(block.subspan(done, 1), one);
                        done += one;
                        if (again != ErrorCode::None) return again;
                    }
                    return sink.flush();
                });
            }
            console.showWhileWorking();
        }
        input.consume(block.size());
    }
}

}  // namespace kestralin
