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
    trap.attempt([&] { return input.open(job.inputDirectory + job.inputName, InputMode::Binary); }, &job.inputName);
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
    runPass(console, trap, Direction::Decode, job.seed, input, screen);
    closingNotice(console);
    input.close();
}

void decodeToDisk(Console& console, Trap& trap, JobState& job) {
    console.locate(17, 23);
    job.outputName = askText(console, "Enter name for decoded file.:");
    console.locate(19, 23);
    job.outputDirectory = askText(console, "Enter Drive\\Path for decoded file.:");
    dataDiskNotice(console);
    InputFile input;
    openEncodedInput(trap, job, input);
    OutputFile output;
    trap.attempt([&] { return output.open(job.outputDirectory + job.outputName, &input); }, &job.outputName);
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
    console.screen().clearScreen();
    console.locate(9, 23);
    job.inputName = askText(console, "Enter name of file to decode.:");
    console.locate(11, 23);
    job.inputDirectory = askText(console, "Enter Drive\\Path of file.:");
    job.seed = askSeed(console);
    console.locate(15, 23);
    job.destination = askText(console, "Send output to [D]isk, [P]rinter or [S]creen:", QuestionMark::Yes);
    switch (destinationOf(job.destination)) {
        case OutputSink::Printer: decodeToPrinter(console, trap, job); break;
        case OutputSink::Screen: decodeToScreen(console, trap, job); break;
        case OutputSink::DiskFile: decodeToDisk(console, trap, job); break;
    }
    resetJob(job);
}

}  // namespace kestralin
