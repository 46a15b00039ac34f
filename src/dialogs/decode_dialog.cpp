#include "dialogs/decode_dialog.h"

#include <memory>

#include "cipher/console_file_layer.h"
#include "cipher/file_access.h"
#include "cipher/file_pass.h"
#include "console/prompt.h"
#include "console/screen_sink.h"
#include "devices/printer_port.h"
#include "devices/printer_stream.h"
#include "dialogs/notices.h"
#include "dialogs/questions.h"

namespace kestralin {

namespace {

constexpr PlacedPrompt kInputNamePrompt{9, kPromptColumn, "Enter name of file to decode.:"};
// Rows 9, 11 and 13 are taken by the questions of askInputAndSeed, so these go on at 15, 17 and
// 19.
constexpr PlacedPrompt kDestinationPrompt{15, kPromptColumn, "Send output to [D]isk, [P]rinter or [S]creen:",
                                          QuestionMark::Yes};
constexpr PlacedPrompt kOutputNamePrompt{17, kPromptColumn, "Enter name for decoded file.:"};
constexpr PlacedPrompt kOutputDirectoryPrompt{19, kPromptColumn, "Enter Drive\\Path for decoded file.:"};

// The lambda holds the job by reference, so each call opens the name and directory the job has at
// that moment.
void openEncodedInput(Trap& trap, JobState& job, InputFile& input) {
    // An encoded file is read whole: some plain byte encodes to 1A for every seed.
    trap.attempt([&] { return input.open(job.inputDirectory, job.inputName, InputMode::Binary); }, &job.inputName);
}

PassJob decoding(const JobState& job, StatusScreen status) { return {Direction::Decode, job.seed, status}; }

void decodeToPrinter(Console& console, Trap& trap, JobState& job, const PrinterOpener& openPrinter) {
    printerNotice(console);
    dataDiskNotice(console);
    ConsoleFileLayer files(console);
    InputFile input(files);
    openEncodedInput(trap, job, input);
    const std::unique_ptr<PrinterPort> port = trap.obtain(openPrinter);
    // An end on the way leaves the job as it stands; one the spooler has
    // lost is not printed, and the end says so.
    try {
        PrinterStream printer(*port);
        runPass(console, trap, decoding(job, StatusScreen::PerByte), input, printer);
        trap.attempt([&] { return printer.finish(); });
        input.close();
        trap.attempt([&] { return port->close(); });
    } catch (ProgramEnd& end) {
        end.printoutUnsent = !port->abandon();
        throw;
    } catch (FailureEnd& failure) {
        failure.printoutUnsent = !port->abandon();
        throw;
    }
}

// The spooler's waits end as the console's own do: at an end signal, or at
// a break typed on the terminal.
DeviceWait consoleWait(Console& console) {
    return {[&console] { return console.endPending(); }, [&console] { console.endIfPending(); }};
}

void decodeToScreen(Console& console, Trap& trap, JobState& job) {
    dataDiskNotice(console);
    ConsoleFileLayer files(console);
    InputFile input(files);
    openEncodedInput(trap, job, input);
    ScreenSink screen(console.screen());
    console.screen().clearScreen();
    // The decoded text is all the screen shows. This decode's text can be
    // looked back at from the closing notice, its own rows included; nothing
    // is kept beyond it.
    const KeepingScrolledRows keeping(console.screen());
    runPass(console, trap, decoding(job, StatusScreen::None), input, screen);
    closingNotice(console);
    input.close();
}

void decodeToDisk(Console& console, Trap& trap, JobState& job) {
    job.outputName = askText(console, kOutputNamePrompt);
    job.outputDirectory = askText(console, kOutputDirectoryPrompt);
    dataDiskNotice(console);
    ConsoleFileLayer files(console);
    InputFile input(files);
    openEncodedInput(trap, job, input);
    OutputFile output(files);
    trap.attempt([&] { return output.open(job.outputDirectory, job.outputName, &input); }, &job.outputName);
    console.screen().clearScreen();
    runPass(console, trap, decoding(job, StatusScreen::PerByte), input, output);
    input.close();
    trap.attempt([&] { return output.close(); });
}

}  // namespace

Destination destinationOf(std::string_view answer) {
    if (answer == "P" || answer == "p") return Destination::Printer;
    if (answer == "S" || answer == "s") return Destination::Screen;
    return Destination::DiskFile;
}

void decodeDialog(Console& console, Trap& trap, JobState& job) {
    decodeDialog(console, trap, job, [&console] { return openPrinterPort(consoleWait(console)); });
}

void decodeDialog(Console& console, Trap& trap, JobState& job, const PrinterOpener& openPrinter) {
    askInputAndSeed(console, job, kInputNamePrompt);
    job.destination = askText(console, kDestinationPrompt);
    switch (destinationOf(job.destination)) {
        case Destination::Printer: decodeToPrinter(console, trap, job, openPrinter); break;
        case Destination::Screen: decodeToScreen(console, trap, job); break;
        case Destination::DiskFile: decodeToDisk(console, trap, job); break;
    }
    resetJob(job);
}

}  // namespace kestralin
