// Draws the README's pictures from the real program's screen: the title,
// the menu, and a decode to the screen, each as an SVG in its colours.
//   e2e_pictures DIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "../program_screens.h"
#include "../terminal_harness.h"

namespace {

using namespace kestralin::e2e;

bool check(const ::testing::AssertionResult& result, const char* step) {
    if (!result) std::fprintf(stderr, "e2e_pictures: %s: %s\n", step, result.message());
    return static_cast<bool>(result);
}

// A short text, encoded with seed 42 as the program would.
void writeSample(const std::filesystem::path& dir) {
    const std::string text =
        "Kestralin shifts every byte of a file by the seed, with a wrap at 255.\r\n"
        "Decoding with the same seed gives the text back, byte for byte:\r\n"
        "\r\n"
        "\tline ends, tabs and \x01 \x02 \x03 \x04 \x05 \x06 code page 437 glyphs\r\n"
        "\tall come through as they were.";
    std::ofstream(dir / "sample.enc", std::ios::binary) << shiftedUp(text, 42);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: e2e_pictures DIR\n");
        return 2;
    }
    const std::filesystem::path out = std::filesystem::absolute(argv[1]);
    std::filesystem::create_directories(out);
    LaunchOptions options;
    options.term = "xterm-256color";
    Terminal t(options);
    writeSample(t.workDir());
    if (!check(t.waitFor(titleShown, "the title"), "title")) return 1;
    t.writeSvg(out / "title.svg");
    t.send(" ");
    if (!check(t.waitFor(menuShown, "the menu"), "menu")) return 1;
    t.writeSvg(out / "menu.svg");
    t.send("2\rsample.enc\r\r42\rS\r\r");
    if (!check(t.waitForText(12, kClosingNotice.textCol, kClosingNotice.text), "the closing notice")) return 1;
    t.writeSvg(out / "decode-to-screen.svg");
    t.send("\r3\r");
    return t.waitExit() == 0 ? 0 : 1;
}
