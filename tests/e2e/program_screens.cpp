#include "program_screens.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kestralin::e2e {

ScreenImage::ScreenImage(int rows, int cols)
    : cells_(static_cast<size_t>(rows), std::vector<std::string>(static_cast<size_t>(cols), " ")) {}

ScreenImage& ScreenImage::put(int row, int col, std::string_view utf8) {
    auto& line = cells_.at(static_cast<size_t>(row - 1));
    size_t i = 0;
    size_t c = static_cast<size_t>(col - 1);
    while (i < utf8.size()) {
        const size_t len = utf8Length(utf8[i]);
        line.at(c++) = std::string(utf8.substr(i, len));
        i += len;
    }
    return *this;
}

ScreenImage& ScreenImage::box(int top, int left, int bottom, int right) {
    std::string horizontal;
    for (int c = left + 1; c < right; ++c) horizontal += "═";
    put(top, left, "╔" + horizontal + "╗");
    put(bottom, left, "╚" + horizontal + "╝");
    for (int r = top + 1; r < bottom; ++r) {
        put(r, left, "║");
        put(r, right, "║");
    }
    return *this;
}

std::string ScreenImage::rowText(int row) const {
    std::string out;
    for (const auto& c : cells_.at(static_cast<size_t>(row - 1))) out += c;
    return out;
}

ScreenImage& ScreenImage::scroll(int lines) {
    constexpr size_t kWindowRows = 24;
    for (int i = 0; i < lines; ++i) {
        for (size_t row = 0; row + 1 < kWindowRows && row + 1 < cells_.size(); ++row) cells_[row] = cells_[row + 1];
        if (cells_.size() >= kWindowRows) cells_[kWindowRows - 1].assign(cells_[0].size(), " ");
    }
    return *this;
}

bool screenIs(const Terminal& t, const ScreenImage& image) {
    for (int row = 1; row <= image.rows(); ++row) {
        if (t.rowText(row) != image.rowText(row)) return false;
    }
    return true;
}

std::string screenDifference(const Terminal& t, const ScreenImage& image) {
    std::ostringstream out;
    for (int row = 1; row <= image.rows(); ++row) {
        if (t.rowText(row) == image.rowText(row)) continue;
        out << "row " << row << " expected |" << image.rowText(row) << "|\n"
            << "row " << row << " actual   |" << t.rowText(row) << "|\n";
    }
    return out.str();
}

::testing::AssertionResult waitForScreen(Terminal& t, const ScreenImage& image, std::string_view what) {
    auto r = t.waitFor([&](Terminal& s) { return screenIs(s, image); }, what);
    if (!r) r << screenDifference(t, image);
    return r;
}

ScreenImage titleScreen() {
    ScreenImage s;
    s.box(5, 12, 19, 67)
        .put(11, 34, " KESTRALIN  ")
        .put(13, 32, "  Version 2.0C  ")
        .put(16, 21, " Shifts every byte of a file by seed  ")
        .put(18, 20, " Use the same seed to decode the file.  ")
        .put(22, 26, "Press SpaceBar to continue  ");
    return s;
}

ScreenImage menuScreen() {
    ScreenImage s;
    s.box(9, 26, 17, 55)
        .put(11, 33, "1- Encode File")
        .put(13, 33, "2- Decode File")
        .put(15, 33, "3- Exit Program")
        .put(19, 32, "Enter selection:");
    return s;
}

bool titleShown(Terminal& t) {
    static const ScreenImage title = titleScreen();
    return !t.cursorVisible() && screenIs(t, title);
}

bool menuShown(Terminal& t) {
    static const ScreenImage menu = menuScreen();
    return t.cursorVisible() && t.cursorRow() == 19 && t.cursorCol() == 48 && screenIs(t, menu);
}

::testing::AssertionResult reachMenu(Terminal& t) {
    if (auto r = t.waitFor(titleShown, "the title screen"); !r) return r;
    t.send(" ");
    return t.waitFor(menuShown, "the menu");
}

ScreenImage dialogScreen(std::span<const DialogPrompt> dialog, size_t shown, std::span<const std::string> answers) {
    ScreenImage s;
    for (size_t i = 0; i < shown; ++i) {
        s.put(dialog[i].row, kPromptCol, dialog[i].text);
        if (i < answers.size()) s.put(dialog[i].row, dialog[i].answerCol, answers[i]);
    }
    return s;
}

ScreenImage& withDataDiskNotice(ScreenImage& s, int top) {
    return s.box(top, 23, top + 2, 57).put(top + 1, 25, "Insert data disk - press enter");
}

ScreenImage& withPrinterNotice(ScreenImage& s) {
    return s.box(11, 23, 13, 57).put(12, 25, "Turn on printer and press ENTER");
}

ScreenImage& withClosingNotice(ScreenImage& s, int top) {
    return s.box(top, 28, top + 2, 54).put(top + 1, 29, " Press ENTER to continue ");
}

ScreenImage encodeNoticeScreen(const EncodeAnswers& answers) {
    ScreenImage s = dialogScreen(kEncodeDialog, answers.size(), answers);
    return withDataDiskNotice(s, 19);
}

::testing::AssertionResult waitForQuestion(Terminal& t, const ScreenImage& screen, int row, int col,
                                           std::string_view what) {
    auto r = t.waitFor(
        [&](Terminal& s) {
            return s.cursorVisible() && s.cursorRow() == row && s.cursorCol() == col && screenIs(s, screen);
        },
        std::string(what) + " waiting at row " + std::to_string(row) + " col " + std::to_string(col));
    if (!r) r << screenDifference(t, screen);
    return r;
}

::testing::AssertionResult waitForPrompt(Terminal& t, const ScreenImage& screen, const DialogPrompt& prompt) {
    return waitForQuestion(t, screen, prompt.row, prompt.answerCol, "\"" + std::string(prompt.text) + "\"");
}

::testing::AssertionResult answerPrompt(Terminal& t, ScreenImage& screen, const DialogPrompt& prompt,
                                        std::string_view answer) {
    screen.put(prompt.row, kPromptCol, prompt.text);
    auto r = waitForPrompt(t, screen, prompt);
    if (!r) return r;
    t.send(std::string(answer) + "\r");
    screen.put(prompt.row, prompt.answerCol, answer);
    return r;
}

::testing::AssertionResult waitForNotice(Terminal& t, const ScreenImage& screen, std::string_view what) {
    auto r = t.waitFor([&](Terminal& s) { return screenIs(s, screen) && !s.cursorVisible(); },
                       std::string(what) + ", cursor hidden");
    if (!r) r << screenDifference(t, screen);
    return r;
}

::testing::AssertionResult answerEncodeDialog(Terminal& t, const EncodeAnswers& answers) {
    t.send("1\r");
    ScreenImage screen;
    for (size_t i = 0; i < answers.size(); ++i) {
        if (auto r = answerPrompt(t, screen, kEncodeDialog[i], answers[i]); !r) return r;
    }
    return waitForNotice(t, encodeNoticeScreen(answers), "the data-disk notice");
}

::testing::AssertionResult answerDecodeDialog(Terminal& t, ScreenImage& screen, const std::vector<std::string>& answers) {
    t.send("2\r");
    screen = ScreenImage();
    for (size_t i = 0; i < answers.size(); ++i) {
        if (auto r = answerPrompt(t, screen, kDecodeDialog.at(i), answers[i]); !r) return r;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult stillWaitingFor(Terminal& t, std::string_view what) {
    if (!t.changesWithin([](Terminal& s) { return !s.running(); })) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the program must wait for " << what << "\n" << t.dump();
}

void expectDefaultPen(const Terminal& t) {
    EXPECT_EQ(t.penFg().kind, Colour::Kind::Default) << t.penFg().describe();
    EXPECT_EQ(t.penBg().kind, Colour::Kind::Default) << t.penBg().describe();
    EXPECT_FALSE(t.penBold());
    EXPECT_FALSE(t.penBlink());
    EXPECT_FALSE(t.penReverse());
}

ScratchDirectory::ScratchDirectory() {
    char pattern[] = "/tmp/kestralin-files-XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
    path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void ScratchDirectory::write(const std::filesystem::path& name, std::string_view bytes) const {
    std::filesystem::create_directories((path_ / name).parent_path());
    std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool ScratchDirectory::exists(const std::filesystem::path& name) const { return std::filesystem::exists(path_ / name); }

std::string ScratchDirectory::read(const std::filesystem::path& name) const { return fileBytes(path_ / name); }

std::string shiftedUp(std::string_view bytes, int seed) {
    std::string out;
    for (char c : bytes) {
        int value = static_cast<unsigned char>(c) + seed;
        if (value > 255) value -= 255;
        out += static_cast<char>(value);
    }
    return out;
}

std::string shiftedDown(std::string_view bytes, int seed) {
    std::string out;
    for (char c : bytes) {
        int value = static_cast<unsigned char>(c) - seed;
        if (value < 0) value += 255;
        out += static_cast<char>(value);
    }
    return out;
}

::testing::AssertionResult bytesEqual(const std::string& actual, const std::string& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    size_t i = 0;
    while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) ++i;
    auto hex = [](const std::string& s, size_t at) {
        if (at >= s.size()) return std::string("(end)");
        char buf[8];
        std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned char>(s[at]));
        return std::string(buf);
    };
    return ::testing::AssertionFailure() << actual.size() << " bytes, expected " << expected.size()
                                         << "; first difference at offset " << i << ": " << hex(actual, i)
                                         << ", expected " << hex(expected, i);
}

Terminal onTerminalIn(const ScratchDirectory& dir, std::vector<std::string> environment) {
    LaunchOptions options;
    options.workDir = dir.path();
    options.environment = std::move(environment);
    return Terminal(options);
}

Terminal scriptedIn(const ScratchDirectory& dir, std::string keys) {
    LaunchOptions options;
    options.workDir = dir.path();
    options.withTerminal = false;
    options.stdinBytes = std::move(keys);
    return Terminal(options);
}

::testing::AssertionResult plainScreenIs(const std::string& text, const ScreenImage& image) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::ostringstream diff;
    const size_t rows = std::max(lines.size(), static_cast<size_t>(image.rows()));
    for (size_t i = 0; i < rows; ++i) {
        std::string expected = i < static_cast<size_t>(image.rows()) ? image.rowText(static_cast<int>(i) + 1) : "";
        expected.erase(expected.find_last_not_of(' ') + 1);
        const std::string actual = i < lines.size() ? lines[i] : "";
        if (actual != expected) {
            diff << "row " << i + 1 << " expected |" << expected << "|\n"
                 << "row " << i + 1 << " actual   |" << actual << "|\n";
        }
    }
    if (diff.str().empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the final screen differs:\n" << diff.str() << "the whole file:\n" << text;
}

}  // namespace kestralin::e2e
