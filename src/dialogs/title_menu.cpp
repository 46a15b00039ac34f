#include "dialogs/title_menu.h"

#include <array>
#include <cmath>

#include "console/prompt.h"
#include "dialogs/decode_dialog.h"
#include "dialogs/encode_dialog.h"
#include "frames.h"
#include "dialogs/job_state.h"
#include "recovery/trap.h"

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

// Frame of columns 12-67, rows 5-19.
void drawTitleFrame(Console& console) {
    Screen& screen = console.screen();
    console.locate(5, 12);
    screen.printItem(border(kTopLeft, 54, kTopRight));
    screen.lineEnd();
    printSideRows(screen, 13, 12, 67);
    console.locate(19, 12);
    screen.printItem(border(kBottomLeft, 54, kBottomRight));
}

// Frame of columns 26-55, rows 9-17, the three choices and the prompt.
float askSelection(Console& console) {
    Screen& screen = console.screen();
    screen.clearScreen();
    console.locate(9, 26);
    screen.printItem(border(kTopLeft, 28, kTopRight));
    screen.lineEnd();
    printSideRows(screen, 8, 26, 55);
    console.locate(17, 26);
    screen.printItem(border(kBottomLeft, 28, kBottomRight));
    constexpr std::array<std::pair<int, std::string_view>, 3> kChoices{{
        {11, "1- Encode File"}, {13, "2- Decode File"}, {15, "3- Exit Program"}}};
    for (const auto& [row, text] : kChoices) {
        console.locate(row, 33);
        screen.printItem(text);
        screen.lineEnd();
    }
    console.locate(19, 32);
    return askNumber(console, "Enter selection:");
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

}  // namespace

void unfoldBanner(Console& console, std::string_view text, int row) {
    Screen& screen = console.screen();
    const double half = static_cast<double>(text.size()) / 2;
    for (int j = 1; j <= half; ++j) {
        const auto count = static_cast<size_t>(j);
        console.locate(row, 40 - j);
        screen.printItem(text.substr(0, count));
        screen.printItem(text.substr(text.size() - count));
        screen.lineEnd();
        console.pause(kBannerStepPause);
    }
}

void runProgram(Console& console) {
    Trap trap(console);  // first, so that every later failure reaches it
    Screen& screen = console.screen();
    screen.setColours(7, 1);
    screen.clearScreen();
    drawTitleFrame(console);
    for (const auto& line : kBanner) unfoldBanner(console, line.text, line.row);
    console.waitForSpace();
    mainMenu(console, trap);
}

}  // namespace kestralin
