// Kestralin: shifts every byte of a file by a seed, and back, from a menu.
#include <cstdio>
#include <cstdlib>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

#include "console/console.h"
#include "console/terminal.h"
#include "dialogs/command_line.h"
#include "dialogs/standard_streams.h"
#include "dialogs/title_menu.h"
#include "recovery/fatal_end.h"
#include "shared/program_end.h"

namespace {

constexpr int kOutOfMemory = static_cast<int>(kestralin::ErrorCode::OutOfMemory);

// Memory for the program's start: address space to be had at all. Without
// it neither could the terminal's description be read (its reader takes
// tens of KiB of stack and heap, checks none of it, and would crash) nor a
// failure be thrown, which itself takes a little memory. Mapped afresh, so
// that it is new address space and not a free corner of the heap, and given
// back at once.
bool memoryToStart() {
    constexpr size_t kStartMemory = 128 << 10;
    void* block = mmap(nullptr, kStartMemory, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return false;
    munmap(block, kStartMemory);
    return true;
}

int run(int argc, char** argv) {
    using namespace kestralin;
    // First of all, so that nothing the program opens can become its input or output.
    if (!openClosedStandardStreams()) {
        std::perror("kestralin: /dev/null");
        return 1;
    }
    if (const auto status = answerOption(argc, argv, stdout, stderr, [] { return isUtf8Name(terminalCodeset()); })) return *status;
    if (isatty(STDOUT_FILENO) && !lookUpTerminalType().canAddressCursor) {
        std::fputs("kestralin: this terminal cannot place the cursor; set TERM to the terminal's type\n", stderr);
        return 1;
    }
    int status = 0;
    int writeError = 0;
    {
        Terminal terminal(STDIN_FILENO, STDOUT_FILENO);
        Console console(terminal);
        bool endSequenceDue = false;
        bool printoutUnsent = false;
        // Every file is closed by the time an end gets here.
        try {
            runProgram(console);
        } catch (const FailureEnd& failure) {
            status = fatalReport(console, failure.code);
            endSequenceDue = true;
            printoutUnsent = failure.printoutUnsent;
        } catch (const ProgramEnd& end) {
            status = end.status;
            endSequenceDue = end.withEndSequence;
            printoutUnsent = end.printoutUnsent;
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
        writeError = console.finish();
        // Said once the terminal is given back, as a final screen that could not be written is.
        if (printoutUnsent) std::fputs("kestralin: the printout was not sent\n", stderr);
    }
    // Reported once the terminal is given back, so the line stands on its own.
    if (writeError != 0) std::fputs(writeErrorReport(writeError).c_str(), stderr);
    return statusAfterFinalOutput(status, writeError);
}

}  // namespace

int main(int argc, char** argv) {
    // Memory that could not be had where no screen shows the report (before
    // the screen is set up, or while it is given back): the terminal is back
    // by the time this is written.
    try {
        if (memoryToStart()) return run(argc, argv);
    } catch (const std::bad_alloc&) {
    }
    std::fputs("kestralin: Out of memory\n", stderr);
    return kOutOfMemory;
}
