#include "dialogs/decode_dialog.h"

#include <memory>

#include "cipher/file_access.h"
#include "console/prompt.h"
#include "devices/printer_port.h"
#include "dialogs/destinations.h"
#include "dialogs/encode_dialog.h"
#include "dialogs/notices.h"

namespace kestralin {

namespace {

void openEncodedInput(Trap& trap, JobState& job, InputFile& input) {
    // An encoded file is read whole: some plain byte encodes to 1A for every seed.
    trap.attempt([&] { return input.open(job.inputDirectory, job.inputName, InputMode::Binary); }, &job.inputName);
}

void decodeToPrinter(Console& console, Trap& trap, JobState& job) {
    printerNotice(console);
    dataDiskNotice(console);
    InputFile input;
    openEncodedInput(trap, job, input);
    std::unique_ptr<PrinterPort> port;
    trap.attempt([&] {
        ErrorCode code = ErrorCode::None;
        port = openPrinterPort(code);
        return code;
    });
    PrinterSink printer(*port);
    runPass(console, trap, Direction::Decode, job.seed, input, printer);
    trap.attempt([&] { return printer.finish(); });
    input.close();
    trap.attempt([&] { return printer.close(); });
}

void decodeToScreen(Console& console, Trap& trap, JobState& job) {
    dataDiskNotice(console);
    InputFile input;
    openEncodedInput(trap, job, input);
    ScreenSink screen(console);
    console.screen().clearScreen();
    // This decode's text can be looked back at from the closing notice, its
    // own rows included; nothing is kept beyond it.
    const KeepingScrolledRows keeping(console.screen());
    runPass(console, trap, Direction::Decode, job.seed, input, screen);
    closingNotice(console);
    input.close();
}

void decodeToDisk(Console& console, Trap& trap, JobState& job) {
    job.outputName = askDialogText(console, 17, "Enter name for decoded file.:");
    job.outputDirectory = askDialogText(console, 19, "Enter Drive\\Path for decoded file.:");
    dataDiskNotice(console);
    InputFile input;
    openEncodedInput(trap, job, input);
    OutputFile output;
    trap.attempt([&] { return output.open(job.outputDirectory, job.outputName, &input); }, &job.outputName);
    console.screen().clearScreen();
    DiskSink disk(output);
    runPass(console, trap, Direction::Decode, job.seed, input, disk);
    input.close();
    trap.attempt([&] { return output.close(); });
}

}  // namespace

OutputSink destinationOf(std::string_view answer) {
    if (answer == "P" || answer == "p") return OutputSink::Printer;
    if (answer == "S" || answer == "s") return OutputSink::Screen;
    return OutputSink::DiskFile;
}

void decodeDialog(Console& console, Trap& trap, JobState& job) {
    askInputAndSeed(console, job, "Enter name of file to decode.:");
    job.destination = askDialogText(console, 15, "Send output to [D]isk, [P]rinter or [S]creen:", QuestionMark::Yes);
    switch (destinationOf(job.destination)) {
        case OutputSink::Printer: decodeToPrinter(console, trap, job); break;
        case OutputSink::Screen: decodeToScreen(console, trap, job); break;
        case OutputSink::DiskFile: decodeToDisk(console, trap, job); break;
    }
    resetJob(job);
}

}  // namespace kestralin
