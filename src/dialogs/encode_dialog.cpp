#include "dialogs/encode_dialog.h"

#include "cipher/file_access.h"
#include "cipher/file_pass.h"
#include "console/prompt.h"
#include "dialogs/notices.h"

namespace kestralin {

std::string askDialogText(Console& console, int row, std::string_view prompt, QuestionMark mark) {
    console.locate(row, 23);
    return askText(console, prompt, mark);
}

void askInputAndSeed(Console& console, JobState& job, std::string_view namePrompt) {
    console.screen().clearScreen();
    job.inputName = askDialogText(console, 9, namePrompt);
    job.inputDirectory = askDialogText(console, 11, "Enter Drive\\Path of file.:");
    for (;;) {
        console.locate(13, 23);
        job.seed = askNumber(console, "Enter seed number [1 - 254].:");
        if (isValidSeed(job.seed)) return;
        console.locate(13, 52);
        console.screen().printItem("   ");
    }
}

void encodeDialog(Console& console, Trap& trap, JobState& job) {
    askInputAndSeed(console, job, "Enter name of file to encode.:");
    job.outputName = askDialogText(console, 15, "Enter name for encoded file.:");
    job.outputDirectory = askDialogText(console, 17, "Enter Drive\\Path for encoded file.:");
    dataDiskNotice(console);

    InputFile input;
    trap.attempt([&] { return input.open(job.inputDirectory, job.inputName, InputMode::Text); }, &job.inputName);
    OutputFile output;
    trap.attempt([&] { return output.open(job.outputDirectory, job.outputName, &input); }, &job.outputName);
    DiskSink sink(output);
    runPass(console, trap, Direction::Encode, job.seed, input, sink);
    input.close();
    trap.attempt([&] { return output.close(); });
    resetJob(job);
}

}  // namespace kestralin
