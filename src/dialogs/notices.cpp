#include "dialogs/notices.h"

#include "console/layout.h"

namespace kestralin {

namespace {

// Below the cursor's line, its text from column 25 with two blanks after it.
constexpr FrameLayout kDataDiskFrame{.top = kAtCursor, .left = 23, .right = 57, .sideRows = 1, .bottom = kAtCursor,
                                      .caption = {.col = 25, .text = "Insert data disk - press enter"}};
// On a cleared screen; the text goes in once the frame stands.
constexpr FrameLayout kPrinterFrame{.top = 11, .left = 23, .right = 57, .sideRows = 1, .bottom = 13};
constexpr PlacedText kPrinterText{12, 25, "Turn on printer and press ENTER"};
// Two line ends below the cursor; the text fills the frame.
constexpr FrameLayout kClosingFrame{.top = kAtCursor, .left = 28, .right = 54, .sideRows = 1, .bottom = kAtCursor,
                                     .caption = {.col = 29, .text = " Press ENTER to continue "}};

}  // namespace

void dataDiskNotice(Console& console) {
    console.screen().lineEnd();
    drawFrame(console, kDataDiskFrame);
    console.waitForEnter();
}

void printerNotice(Console& console) {
    console.screen().clearScreen();
    drawFrame(console, kPrinterFrame);
    printLine(console, kPrinterText);
    console.waitForEnter();
}

void closingNotice(Console& console) {
    console.screen().lineEnd();
    console.screen().lineEnd();
    drawFrame(console, kClosingFrame);
    console.waitForEnterLookingBack();
}

}  // namespace kestralin
