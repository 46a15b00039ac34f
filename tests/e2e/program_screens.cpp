#include "program_screens.h"

#include <sstream>

namespace kestralin::e2e {

ScreenImage::ScreenImage(int rows, int cols)
    : cells_(static_cast<size_t>(rows), std::vector<std::string>(static_cast<size_t>(cols), " ")) {}

ScreenImage& ScreenImage::put(int row, int col, std::string_view utf8) {
    auto& line = cells_.at(static_cast<size_t>(row - 1));
    size_t i = 0;
    size_t c = static_cast<size_t>(col - 1);
    while (i < utf8.size()) {
        auto lead = static_cast<unsigned char>(utf8[i]);
        size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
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

}  // namespace kestralin::e2e
