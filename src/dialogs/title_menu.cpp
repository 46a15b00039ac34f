#include "dialogs/title_menu.h"

#include <array>
#include <cmath>
#include <new>

#include "console/layout.h"
#include "console/prompt.h"
#include "dialogs/decode_dialog.h"
#include "dialogs/encode_dialog.h"
#include "dialogs/job_state.h"
#include "recovery/trap.h"
#include "shared/program_end.h"

namespace kestralin {

namespace {

using namespace std::chrono_literals;

// Each step of a banner line waits this long, so the five lines take about a second.
constexpr auto kBannerStepPause = 15ms;

struct BannerLine {
    int row;
    std::string_view text;
};

constexpr std::array<BannerLine, 5> kBanner{{
    {11, " KESTRALIN  "},
    {13, "  Version 2.0C  "},
    {16, " Shifts every byte of a file by seed  "},
    {18, " Use the same seed to decode the file.  "},
    {22, "Press SpaceBar to continue  "},
}};

// Even lengths only: an odd line would never show its middle character.
static_assert([] {
    for (const auto& line : kBanner)
        if (line.text.size() % 2 != 0) return false;
    return kBanner[2].text.size() == 38 && kBanner[3].text.size() == 40;
}());

// Columns 12-67, rows 5-19, its bottom border where the side rows end.
constexpr FrameLayout kTitleFrame{
    .top = 5, .left = 12, .right = 67, .sideRows = 13, .bottom = 19, .lineEndAfter = false};
// Columns 26-55, rows 9-17, its bottom border drawn over the last side row.
constexpr FrameLayout kMenuFrame{
    .top = 9, .left = 26, .right = 55, .sideRows = 8, .bottom = 17, .lineEndAfter = false};

constexpr std::array<PlacedText, 3> kMenuChoices{{
    {11, 33, "1- Encode File"},
    {13, 33, "2- Decode File"},
    {15, 33, "3- Exit Program"},
}};
constexpr PlacedPrompt kSelectionPrompt{19, 32, "Enter selection:"};

// The banner's halves slide apart around this column.
constexpr int kBannerMiddle = 40;

float askSelection(Console& console) {
    console.screen().clearScreen();
    drawFrame(console, kMenuFrame);
    for (const PlacedText& choice : kMenuChoices) printLine(console, choice);
    return askNumber(console, kSelectionPrompt);
}

// Runs the menu until the operator leaves.
void mainMenu(Console& console, Trap& trap) {
    JobState job;
    for (;;) {
        job.selection = askSelection(console);
        // The range is tested before rounding: 0.9 and 3.4 are outside it.
        if (job.selection < 1 || job.selection > 3) {
            resetJob(job);
            continue;
        }
        switch (static_cast<int>(std::nearbyint(job.selection))) {  // halves to even
            case 1:
                encodeDialog(console, trap, job);
                break;
            case 2:
                decodeDialog(console, trap, job);
                break;
            case 3:
                console.screen().clearScreen();
                return;
        }
    }
}

// One banner line grown from the middle of the screen outwards on its row:
// step j shows the first and the last j characters from column 40 - j.
void unfoldBanner(Console& console, std::string_view text, int row) {
    Screen& screen = console.screen();
    const double half = static_cast<double>(text.size()) / 2;
    for (int j = 1; j <= half; ++j) {
        const auto count = static_cast<size_t>(j);
        screen.locate(row, kBannerMiddle - j);
        screen.printItem(text.substr(0, count));
        screen.printItem(text.substr(text.size() - count));
        screen.lineEnd();
        console.pause(kBannerStepPause);
    }
}

}  // namespace

// Memory that cannot be had is a failure no prompt can mend; the files of
// the job are closed by the time it gets to the handler.
void runProgram(Console& console) try {
    Trap trap(console);  // first, so that every later failure reaches it
    Screen& screen = console.screen();
    screen.setColours(kLightGrey, kBlue);
    screen.clearScreen();
    drawFrame(console, kTitleFrame);
    for (const auto& line : kBanner) unfoldBanner(console, line.text, line.row);
    console.waitForSpace();
    mainMenu(console, trap);
} catch (const std::bad_alloc&) {
    throw FailureEnd{ErrorCode::OutOfMemory};
}

}  // namespace kestralin
