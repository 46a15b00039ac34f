#include "dialogs/questions.h"

#include "cipher/seed_cipher.h"

namespace kestralin {

void askInputAndSeed(Console& console, JobState& job, const PlacedPrompt& namePrompt) {
    console.screen().clearScreen();
    job.inputName = askText(console, namePrompt);
    job.inputDirectory = askText(console, kInputDirectoryPrompt);
    for (;;) {
        job.seed = askNumber(console, kSeedPrompt);
        if (isValidSeed(job.seed)) return;
        // Only three cells: the rest of a longer answer stays until overwritten.
        console.screen().locate(kSeedPrompt.row, kSeedPrompt.answerColumn());
        console.screen().printItem("   ");
    }
}

}  // namespace kestralin
