/*
 * Builds the expected screens by chaining box and put calls on a GoldenScreen, with the dialog
 * questions and notices taken from the tables in the header. The screen functions return a fresh
 * screen by value, while the notice functions draw onto the caller's screen and hand back the same
 * one. All notices go through withNotice, so their frames are laid out in one place.
 */
#include "standard_screens.h"

namespace kestralin::testing_support {

GoldenScreen titleScreen() {
    GoldenScreen s;
    s.box(5, 12, 19, 67)
        .put(11, 35, "KESTRALIN")
        .put(13, 34, "Version 2.0C")
        .put(16, 22, "Shifts every byte of a file by seed")
        .put(18, 21, "Use the same seed to decode the file.")
        .put(22, 26, "Press SpaceBar to continue");
    return s;
}

GoldenScreen menuScreen() {
    GoldenScreen s;
    s.box(9, 26, 17, 55)
        .put(11, 33, "1- Encode File")
        .put(13, 33, "2- Decode File")
        .put(15, 33, "3- Exit Program")
        .put(kMenuPromptRow, kMenuPromptCol, kMenuPrompt);
    return s;
}

GoldenScreen dialogScreen(std::span<const DialogPrompt> dialog, size_t shown, std::span<const std::string> answers) {
    GoldenScreen s;
    // `shown` must not exceed the dialog's length, as the span is indexed without a check. Answers
    // may be fewer: with 3 shown and 2 given, the third question stands unanswered.
    for (size_t i = 0; i < shown; ++i) {
        s.put(dialog[i].row, kPromptCol, dialog[i].text);
        if (i < answers.size()) s.put(dialog[i].row, dialog[i].answerCol, answers[i]);
    }
    return s;
}

GoldenScreen& withNotice(GoldenScreen& screen, const FramedNotice& notice, int top) {
    return screen.box(top, notice.left, top + 2, notice.right).put(top + 1, notice.textCol, notice.text);
}

std::string noticeRow(const FramedNotice& notice, int line) {
    GoldenScreen drawn;
    withNotice(drawn, notice, 1);
    // The notice was drawn with its top on row 1, so `line` serves directly as the zero-based row
    // index.
    const auto& cells = drawn.cells().at(static_cast<size_t>(line));
    std::string out;
    // Joined cell by cell because border glyphs take several bytes, so columns are not byte
    // offsets.
    for (int col = notice.left; col <= notice.right; ++col) out += cells[static_cast<size_t>(col - 1)];
    return out;
}

GoldenScreen& withDataDiskNotice(GoldenScreen& screen, int top) { return withNotice(screen, kDataDiskNotice, top); }

GoldenScreen& withPrinterNotice(GoldenScreen& screen) { return withNotice(screen, kPrinterNotice, kPrinterNoticeTop); }

GoldenScreen& withClosingNotice(GoldenScreen& screen, int top) { return withNotice(screen, kClosingNotice, top); }

GoldenScreen encodeNoticeScreen(const EncodeAnswers& answers) {
    GoldenScreen s = dialogScreen(kEncodeDialog, answers.size(), answers);
    // The last question is on row 17, so the notice takes rows 19 to 21. The returned reference is
    // to the local screen, which is copied into the result.
    return withDataDiskNotice(s, 19);
}

}  // namespace kestralin::testing_support
