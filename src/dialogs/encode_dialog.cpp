#include "dialogs/encode_dialog.h"

#include "cipher/file_access.h"
#include "cipher/file_pass.h"
#include "console/prompt.h"
#include "dialogs/notices.h"

namespace kestralin {

float askSeed(Console& console) {
    for (;;) {
        console.locate(13, 23);
        const float seed = askNumber(console, "Enter seed number [1 - 254].:");
        if (isValidSeed(seed)) return seed;
        console.locate(13, 52);
        console.screen().printItem("   ");
    }
}

void encodeDialog(Console& console, Trap& trap, JobState& job) {
    console.screen().clearScreen();
    console.locate(9, 23);
    job.inputName = askText(console, "Enter name of file to encode.:");
    console.locate(11, 23);
    job.inputDirectory = askText(console, "Enter Drive\\Path of file.:");
    job.seed = askSeed(console);
    console.locate(15, 23);
    job.outputName = askText(console, "Enter name for encoded file.:");
    console.locate(17, 23);
    job.outputDirectory = askText(console, "Enter Drive\\Path for encoded file.:");
    dataDiskNotice(console);

    InputFile input;
    trap.attempt([&] { return input.open(job.inputDirectory + job.inputName, InputMode::Text); }, &job.inputName);
    OutputFile output;
    trap.attempt([&] { return output.open(job.outputDirectory + job.outputName, &input); }, &job.outputName);
    DiskSink sink(output);
    runPass(console, trap, Direction::Encode, job.seed, input, sink);
    input.close();
    trap.attempt([&] { return output.close(); });
    resetJob(job);
}

}  // namespace kestralin
