/*
 * Plays bytes into a TimedKeyDecoder at invented times and checks which keys, reports and
 * remaining waits come out. No test sleeps: the time is an argument of take(), settle() and
 * waitLeft(), so a gap of 400 ms costs nothing and the results are exact. take() brings bytes,
 * settle() tells the decoder that a wait ended without any, and both append to the caller's key
 * list. The timeline tests go through play(); the later ones call the decoder directly to read the
 * wait between calls.
 */
#include "console/timed_key_decoder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kestralin {
namespace {

using namespace std::chrono_literals;
using Clock = TimedKeyDecoder::Clock;

constexpr Key C(uint8_t code) { return Key::ch(code); }
constexpr Key X(uint8_t scan) { return Key::ext(scan); }
constexpr Key kEscKey = Key::ch(0x1B);

// Step times are offsets from here. An hour past the clock's epoch, no step falls on the value of
// a default-made time_point.
const Clock::time_point kStart = Clock::time_point{} + 1h;

// A burst read at a time, or (no bytes) a wait that ended then with nothing read.
struct Step {
    // Counted from kStart, not from the step before, so steps are listed in rising order.
    int atMs;
    std::string bytes;
};

struct Timeline {
    std::string what;
    std::vector<Step> steps;
    // The keys of the whole timeline in order; which step gave each one is not checked.
    std::vector<Key> keys;
};

// The steps played through `decoder`; the keys it gave.
std::vector<Key> play(TimedKeyDecoder& decoder, const std::vector<Step>& steps) {
    std::vector<Key> keys;
    for (const Step& step : steps) {
        const auto at = kStart + std::chrono::milliseconds(step.atMs);
        if (step.bytes.empty()) {
            decoder.settle(at, keys);
        } else {
            // The decoder takes unsigned bytes, so the string's chars are viewed as such, without
            // a copy; the step outlives the call.
            const auto* data = reinterpret_cast<const uint8_t*>(step.bytes.data());
            decoder.take({data, step.bytes.size()}, at, keys);
        }
    }
    return keys;
}

// Every byte restarts the wait. In the row with "1;", the gaps are 40 ms each and the total is 120
// ms, yet one key comes out. In the broken-off row the gap is 70 ms: the unfinished sequence gives
// no key and A is typed text.
TEST(TimedKeyDecoderTimeline, TheEscWaitDecidesBetweenAltAndTwoKeys) {
    const std::vector<Timeline> timelines = {
        {"Esc and x in one burst", {{0, "\x1bx"}}, {X(0x2D)}},
        {"Esc and x in two reads within the wait", {{0, "\x1b"}, {20, "x"}}, {X(0x2D)}},
        {"Esc, then x once the wait is over", {{0, "\x1b"}, {50, "x"}}, {kEscKey, C('x')}},
        {"Esc, then x long after, with no wait ended in between", {{0, "\x1b"}, {400, "x"}}, {kEscKey, C('x')}},
        {"a wait that ended too early settles nothing", {{0, "\x1b"}, {49, ""}, {60, "x"}}, {kEscKey, C('x')}},
        {"a wait that ended on time settles the Esc", {{0, "\x1b"}, {49, ""}, {50, ""}}, {kEscKey}},
        {"each byte of a sequence counts from the one before", {{0, "\x1b["}, {40, "1;"}, {80, "5"}, {120, "D"}},
         {X(0x73)}},
        {"a sequence broken off by the wait", {{0, "\x1b[1"}, {70, "A"}}, {C('A')}},
        {"an arrow split across reads", {{0, "\x1b"}, {1, "["}, {2, "A"}}, {X(0x48)}},
        {"Esc at the end of a burst, then x soon after", {{0, "ab\x1b"}, {10, "x"}}, {C('a'), C('b'), X(0x2D)}},
        {"Esc at the end of a burst, then x later", {{0, "ab\x1b"}, {90, "x"}}, {C('a'), C('b'), kEscKey, C('x')}},
    };
    for (const Timeline& t : timelines) {
        SCOPED_TRACE(t.what);
        // A fresh decoder for each row, so that bytes left pending by one cannot join the next.
        TimedKeyDecoder decoder{KeyDecoder(KeyDecoder::Source::Terminal)};
        EXPECT_EQ(play(decoder, t.steps), t.keys);
    }
}

// A report, once its introducer has come, waits for its end whatever the
// gaps, up to its own bound; a partial key does not.
TEST(TimedKeyDecoderTimeline, AReportOnceBegunStaysOneAcrossGaps) {
    struct ReportTimeline {
        std::string what;
        std::vector<Step> steps;
        std::vector<Key> keys;
        // How many reports were completed; their contents are not compared.
        size_t reports;
    };
    // Bytes of a report never show up as keys, while typing around it does: in the first row a and
    // b come out and the string between them counts as one report. The row ending at 800 ms needs
    // a bound longer than that; in the row with a wait ended at 1000 ms the report is given up, so
    // q is a key and no report is counted.
    const std::vector<ReportTimeline> timelines = {
        {"a control string split by 200 ms", {{0, "a\x1bP1$r"}, {200, "2 q\x1b\\b"}}, {C('a'), C('b')}, 1},
        {"split before its terminator", {{0, "\x1bP1$r2 q\x1b"}, {300, "\\"}}, {}, 1},
        {"split in C1 form, raw", {{0, "\x90"}, {400, "1$r2 q"}, {800, "\x9c"}}, {}, 1},
        {"split in C1 form, UTF-8", {{0, "\xc2\x9b?1"}, {200, ";2$y"}}, {}, 1},
        {"a mode report split after its marker", {{0, "\x1b[?"}, {500, "66;2$yx"}}, {C('x')}, 1},
        {"each gap within the bound, the whole past it: typing after", {{0, "\x1bP1$r"}, {600, "2"}, {1000, ""}, {1010, "q"}},
         {C('q')}, 0},
        {"Esc P alone is still Alt-P after the Esc wait", {{0, "\x1bP"}, {60, "x"}}, {X(0x19), C('x')}, 0},
        {"a key's sequence still ends with the Esc wait", {{0, "\x1b[1"}, {200, "A"}}, {C('A')}, 0},
    };
    for (const ReportTimeline& t : timelines) {
        SCOPED_TRACE(t.what);
        TimedKeyDecoder decoder{KeyDecoder(KeyDecoder::Source::Terminal)};
        EXPECT_EQ(play(decoder, t.steps), t.keys);
        EXPECT_EQ(decoder.takeReports().size(), t.reports);
    }
}

TEST(TimedKeyDecoderWait, AReportWaitsItsBoundFromItsIntroducer) {
    TimedKeyDecoder decoder{KeyDecoder(KeyDecoder::Source::Terminal)};
    std::vector<Key> keys;
    const std::string start = "\x1bP1$r";
    decoder.take({reinterpret_cast<const uint8_t*>(start.data()), start.size()}, kStart, keys);
    EXPECT_EQ(decoder.waitLeft(kStart + 100ms), TimedKeyDecoder::kReportWait - 100ms);
    // One millisecond early, settling must neither drop the report nor start its wait afresh:
    // exactly 1 ms is still left.
    decoder.settle(kStart + TimedKeyDecoder::kReportWait - 1ms, keys);
    EXPECT_EQ(decoder.waitLeft(kStart + TimedKeyDecoder::kReportWait - 1ms), 1ms);
    decoder.settle(kStart + TimedKeyDecoder::kReportWait, keys);
    EXPECT_EQ(decoder.waitLeft(kStart + TimedKeyDecoder::kReportWait), std::nullopt);
    // The abandoned start is swallowed whole, giving neither Alt-P nor the characters after it.
    EXPECT_TRUE(keys.empty());
}

// No value means that nothing is pending; 0 ms means that something is pending and overdue, and
// stays so until settle() is called.
TEST(TimedKeyDecoderWait, WhatIsLeftOfTheWaitSinceTheLastByte) {
    TimedKeyDecoder decoder{KeyDecoder(KeyDecoder::Source::Terminal)};
    std::vector<Key> keys;
    EXPECT_EQ(decoder.waitLeft(kStart), std::nullopt);
    const uint8_t esc = 0x1B;
    decoder.take({&esc, 1}, kStart, keys);
    EXPECT_EQ(decoder.waitLeft(kStart), TimedKeyDecoder::kEscWait);
    EXPECT_EQ(decoder.waitLeft(kStart + 30ms), TimedKeyDecoder::kEscWait - 30ms);
    EXPECT_EQ(decoder.waitLeft(kStart + 30ms + 500us), TimedKeyDecoder::kEscWait - 30ms);  // rounded up, never short
    // Past the end the answer stops at zero and does not go negative.
    EXPECT_EQ(decoder.waitLeft(kStart + 80ms), 0ms);
    decoder.settle(kStart + 80ms, keys);
    EXPECT_EQ(keys, std::vector<Key>{kEscKey});
    EXPECT_EQ(decoder.waitLeft(kStart + 80ms), std::nullopt);
}

// No time passes between the Esc and end(), so its wait has not run out; end() gives the key
// regardless and leaves nothing pending.
TEST(TimedKeyDecoderEnd, TheEndOfInputSettlesAtOnce) {
    TimedKeyDecoder decoder{KeyDecoder(KeyDecoder::Source::Pipe)};
    std::vector<Key> keys;
    const uint8_t esc = 0x1B;
    decoder.take({&esc, 1}, kStart, keys);
    decoder.end(keys);
    EXPECT_EQ(keys, std::vector<Key>{kEscKey});
    EXPECT_EQ(decoder.waitLeft(kStart), std::nullopt);
}

}  // namespace
}  // namespace kestralin
