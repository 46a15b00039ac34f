/*
 * Joins the emulator, the child and the reader behind one object, and checks the emulated screen
 * for tests. Input goes straight to the child, while the program's output reaches the emulator
 * only when the reader is pumped. The checks here therefore judge the screen as of the last wait.
 */
#include "terminal_harness.h"

#include <fstream>
#include <sstream>

namespace kestralin::e2e {

// Answers bypass send(), so they never count as keys typed after a lone Esc.
Terminal::Terminal(LaunchOptions options) : emulator_(options), child_(options), reader_(child_, emulator_) {
    // The terminal's answers to the program's queries go back as typed input.
    emulator_.answerTo([this](std::string_view answer) { child_.writeInput(answer); });
}

void Terminal::send(std::string_view bytes) {
    // The failure does not stop the test: the bytes still go out, and clearing the flag keeps one
    // Esc from being reported twice.
    if (escUnsettled_ && !bytes.empty()) {
        ADD_FAILURE() << "\"" << bytes << "\" sent straight after a lone Esc would go on it; "
                      << "wait for what the Esc does first";
        escUnsettled_ = false;
    }
    child_.writeInput(bytes);
}

void Terminal::resize(int rows, int cols) {
    // The emulator takes the size first, so the redraw that SIGWINCH prompts meets a screen
    // already that large.
    emulator_.resize(rows, cols);
    child_.resize(rows, cols);
}

std::string Terminal::dump() const {
    return emulator_.dump(exitStatus() ? ", exit status " + std::to_string(*exitStatus()) : std::string());
}

void Terminal::writeSvg(const std::filesystem::path& path) const {
    std::ofstream(path) << svgPicture(emulator_.picture());
}

::testing::AssertionResult cellsColoured(const Terminal& t, int firstRow, int lastRow, int fgIndex, int bgIndex,
                                         int firstCol, int lastCol) {
    if (lastCol == 0) lastCol = t.cols();
    std::ostringstream bad;
    int count = 0;
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int col = firstCol; col <= lastCol; ++col) {
            Cell c = t.cell(row, col);
            if (c.fg.isIndex(fgIndex) && c.bg.isIndex(bgIndex) && !c.bold && !c.blink && !c.reverse) continue;
            // Every mismatch is counted but only five are described: with 7, five are listed and "
            // ..." follows.
            if (++count <= 5) {
                bad << " (" << row << "," << col << ") fg " << c.fg.describe() << " bg " << c.bg.describe()
                    << (c.bold ? " bold" : "") << (c.blink ? " blink" : "") << (c.reverse ? " reverse" : "");
            }
        }
    }
    if (count == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << count << " cells of rows " << firstRow << "-" << lastRow << " are not "
                                         << fgIndex << " on " << bgIndex << ":" << bad.str()
                                         << (count > 5 ? " ..." : "") << "\n"
                                         << t.dump();
}

// Compares text alone, so blanks of whatever colour pass.
bool rowsBlank(const Terminal& t, int firstRow, int lastRow) {
    const std::string blank(static_cast<size_t>(t.cols()), ' ');
    for (int row = firstRow; row <= lastRow; ++row) {
        if (t.rowText(row) != blank) return false;
    }
    return true;
}

}  // namespace kestralin::e2e
