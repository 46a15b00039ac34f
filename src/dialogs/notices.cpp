#include "dialogs/notices.h"

#include "console/layout.h"

namespace kestralin {

namespace {

// Below the cursor's line, its text from column 25 with two blanks after it.
constexpr FrameLayout kDataDiskFrame{0, 23, 57, 1, 0, {0, 25, "Insert data disk - press enter"}};
// On a cleared screen; the text goes in once the frame stands.
constexpr FrameLayout kPrinterFrame{11, 23, 57, 1, 13};
constexpr PlacedText kPrinterText{12, 25, "Turn on printer and press ENTER"};
// Two line ends below the cursor; the text fills the frame.
constexpr FrameLayout kClosingFrame{0, 28, 54, 1, 0, {0, 29, " Press ENTER to continue "}};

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
