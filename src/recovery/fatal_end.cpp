/*
 * Prints a fatal failure's message and holds the screen until a key is pressed.
 */
#include "recovery/fatal_end.h"

namespace kestralin {

int fatalReport(Console& console, ErrorCode code) {
    Screen& screen = console.screen();
    screen.lineEnd();
    screen.writeText(messageFor(code));
    screen.lineEnd();
    return static_cast<int>(code);
}

void endSequence(Console& console) {
    if (console.redirected()) return;
    Screen& screen = console.screen();
    screen.lineEnd();
    screen.writeText("Hit any key to return to system");
    console.pause(std::chrono::milliseconds(100));
    // Empties the buffer after the message and pause, or a key typed earlier would end the wait at
    // once.
    console.emptyKeyboardBuffer();
    console.waitKey();
    screen.lineEnd();
}

}  // namespace kestralin
