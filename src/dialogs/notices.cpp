#include "dialogs/notices.h"

#include "dialogs/frames.h"

namespace kestralin {

void dataDiskNotice(Console& console) {
    Screen& screen = console.screen();
    screen.lineEnd();
    screen.tabTo(23);
    screen.printItem(border(kTopLeft, 33, kTopRight));
    screen.lineEnd();
    screen.tabTo(23);
    screen.printItem(kSide);
    screen.tabTo(25);
    screen.printItem("Insert data disk - press enter");
    screen.printItem("  ");
    screen.printItem(kSide);
    screen.lineEnd();
    screen.tabTo(23);
    screen.printItem(border(kBottomLeft, 33, kBottomRight));
    screen.lineEnd();
    console.waitForEnter();
}

void printerNotice(Console& console) {
    Screen& screen = console.screen();
    screen.clearScreen();
    console.locate(11, 23);
    screen.printItem(border(kTopLeft, 33, kTopRight));
    screen.lineEnd();
    console.locate(12, 23);
    screen.printItem(kSide);
    screen.tabTo(57);
    screen.printItem(kSide);
    screen.lineEnd();
    console.locate(13, 23);
    screen.printItem(border(kBottomLeft, 33, kBottomRight));
    screen.lineEnd();
    console.locate(12, 25);
    screen.printItem("Turn on printer and press ENTER");
    screen.lineEnd();
    console.waitForEnter();
}

void closingNotice(Console& console) {
    Screen& screen = console.screen();
    screen.lineEnd();
    screen.lineEnd();
    screen.tabTo(28);
    screen.printItem(border(kTopLeft, 25, kTopRight));
    screen.lineEnd();
    screen.tabTo(28);
    screen.printItem(kSide);
    screen.printItem(" Press ENTER to continue ");
    screen.printItem(kSide);
    screen.lineEnd();
    screen.tabTo(28);
    screen.printItem(border(kBottomLeft, 25, kBottomRight));
    screen.lineEnd();
    console.waitForEnterLookingBack();
}

}  // namespace kestralin
