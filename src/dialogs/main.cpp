// Kestralin: shifts every byte of a file by a seed, and back, from a menu.
#include <cstdio>
#include <unistd.h>

#include "console/console.h"
#include "console/terminal.h"
#include "dialogs/title_menu.h"
#include "recovery/fatal_end.h"
#include "shared/program_end.h"

int main() {
    using namespace kestralin;
    if (isatty(STDOUT_FILENO) && !lookUpTerminalType().canAddressCursor) {
        std::fputs("kestralin: this terminal cannot place the cursor; set TERM to the terminal's type\n", stderr);
        return 1;
    }
    Terminal terminal;
    Console console(terminal);
    int status = 0;
    bool endSequenceDue = false;
    // Every file is closed by the time an end gets here.
    try {
        runProgram(console);
    } catch (const FailureEnd& failure) {
        status = fatalReport(console, failure.code);
        endSequenceDue = true;
    } catch (const ProgramEnd& end) {
        status = end.status;
        endSequenceDue = end.withEndSequence;
    }
    if (endSequenceDue) {
        try {
            endSequence(console);
        } catch (const ProgramEnd& signalled) {
            status = signalled.status;
        } catch (const FailureEnd& failure) {
            status = static_cast<int>(failure.code);
        }
    }
    console.finish();
    return status;
}
