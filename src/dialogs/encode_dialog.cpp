/*
 * Runs one encoding job into a disk file: it gathers the answers in the JobState, waits at the
 * data disk notice, opens input and then output, makes the pass, closes both and resets the job.
 */
#include "dialogs/encode_dialog.h"

#include "cipher/console_file_layer.h"
#include "cipher/file_access.h"
#include "cipher/file_pass.h"
#include "console/prompt.h"
#include "dialogs/notices.h"
#include "dialogs/questions.h"

namespace kestralin {

namespace {

constexpr PlacedPrompt kInputNamePrompt{9, kPromptColumn, "Enter name of file to encode.:"};
// Row 15, where decoding asks for the destination, is free here, so the output questions stand two
// rows higher.
constexpr PlacedPrompt kOutputNamePrompt{15, kPromptColumn, "Enter name for encoded file.:"};
constexpr PlacedPrompt kOutputDirectoryPrompt{17, kPromptColumn, "Enter Drive\\Path for encoded file.:"};

}  // namespace

void encodeDialog(Console& console, Trap& trap, JobState& job) {
    askInputAndSeed(console, job, kInputNamePrompt);
    job.outputName = askText(console, kOutputNamePrompt);
    job.outputDirectory = askText(console, kOutputDirectoryPrompt);
    dataDiskNotice(console);

    ConsoleFileLayer files(console);
    InputFile input(files);
    // Opened as Text, unlike the Binary of decoding, where 1A can be an encoded byte.
    trap.attempt([&] { return input.open(job.inputDirectory, job.inputName, InputMode::Text); }, &job.inputName);
    OutputFile output(files);
    trap.attempt([&] { return output.open(job.outputDirectory, job.outputName, &input); }, &job.outputName);
    DiskSink sink(output);
    runPass(console, trap, {Direction::Encode, job.seed, StatusScreen::PerByte}, input, sink);
    input.close();
    trap.attempt([&] { return output.close(); });
    resetJob(job);
}

}  // namespace kestralin
