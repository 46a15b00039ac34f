#include "recovery/fatal_end.h"

namespace kestralin {

void fatalEnd(Console& console, ErrorCode code) {
    Screen& screen = console.screen();
    screen.lineEnd();
    screen.writeText(messageFor(code));
    screen.lineEnd();
    throw ProgramEnd{static_cast<int>(code), true};
}

void endSequence(Console& console) {
    if (console.redirected()) return;
    Screen& screen = console.screen();
    screen.lineEnd();
    screen.writeText("Hit any key to return to system");
    console.pause(std::chrono::milliseconds(100));
    console.emptyKeyboardBuffer();
    console.waitKey();
    screen.lineEnd();
}

}  // namespace kestralin
