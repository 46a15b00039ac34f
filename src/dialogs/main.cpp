// Kestralin: shifts every byte of a file by a seed, and back, from a menu.
#include <cstdio>
#include <unistd.h>

#include "console/console.h"
#include "dialogs/command_line.h"
#include "dialogs/title_menu.h"
#include "recovery/fatal_end.h"

int main(int argc, char** argv) {
    using namespace kestralin;
    if (const auto status = answerOption(argc, argv, stdout, stderr)) return *status;
    if (isatty(STDOUT_FILENO) && !lookUpTerminalType().canAddressCursor) {
        std::fputs("kestralin: this terminal cannot place the cursor; set TERM to the terminal's type\n", stderr);
        return 1;
    }
    Console console;
    int status = 0;
    try {
        runProgram(console);
    } catch (const ProgramEnd& end) {
        status = end.status;
        if (end.withEndSequence) {
            try {
                endSequence(console);
            } catch (const ProgramEnd& signalled) {
                status = signalled.status;
            }
        }
    }
    console.finish();
    return status;
}
