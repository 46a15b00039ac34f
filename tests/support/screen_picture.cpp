#include "screen_picture.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <sstream>

#include "utf8.h"

namespace kestralin::e2e {

namespace {

// A line character's four arms: 0 none, 1 single, 2 double.
struct Arms {
    char32_t cp;
    int up, down, left, right;
};

// The code-page-437 line characters.
constexpr std::array<Arms, 40> kLines{{
    {U'─', 0, 0, 1, 1}, {U'│', 1, 1, 0, 0}, {U'┌', 0, 1, 0, 1}, {U'┐', 0, 1, 1, 0}, {U'└', 1, 0, 0, 1},
    {U'┘', 1, 0, 1, 0}, {U'├', 1, 1, 0, 1}, {U'┤', 1, 1, 1, 0}, {U'┬', 0, 1, 1, 1}, {U'┴', 1, 0, 1, 1},
    {U'┼', 1, 1, 1, 1}, {U'═', 0, 0, 2, 2}, {U'║', 2, 2, 0, 0}, {U'╒', 0, 1, 0, 2}, {U'╓', 0, 2, 0, 1},
    {U'╔', 0, 2, 0, 2}, {U'╕', 0, 1, 2, 0}, {U'╖', 0, 2, 1, 0}, {U'╗', 0, 2, 2, 0}, {U'╘', 1, 0, 0, 2},
    {U'╙', 2, 0, 0, 1}, {U'╚', 2, 0, 0, 2}, {U'╛', 1, 0, 2, 0}, {U'╜', 2, 0, 1, 0}, {U'╝', 2, 0, 2, 0},
    {U'╞', 1, 1, 0, 2}, {U'╟', 2, 2, 0, 1}, {U'╠', 2, 2, 0, 2}, {U'╡', 1, 1, 2, 0}, {U'╢', 2, 2, 1, 0},
    {U'╣', 2, 2, 2, 0}, {U'╤', 0, 1, 2, 2}, {U'╥', 0, 2, 1, 1}, {U'╦', 0, 2, 2, 2}, {U'╧', 1, 0, 2, 2},
    {U'╨', 2, 0, 1, 1}, {U'╩', 2, 0, 2, 2}, {U'╪', 1, 1, 2, 2}, {U'╫', 2, 2, 1, 1}, {U'╬', 2, 2, 2, 2},
}};

// Where the lines run, in a cell's pixels: a single line on the middle
// column or row, a double one on the two either side of it.
constexpr int kMidCol = 4, kMidRow = 7, kGap = 2;

// A line of an arm, which runs from the cell's edge to `end`.
struct ArmLine {
    int at;   // the line's row (of a horizontal arm) or column (of a vertical one)
    int end;  // the column (of a horizontal arm) or row (of a vertical one) it reaches
};

// The lines of an arm of this weight: `side` -1 for the arm towards 0 (left,
// up), +1 for the other; `mid` where a single line of it runs; `crossMid`,
// `acrossLow` and `acrossHigh` the middle and the arms of the crossing axis;
// `opposite` the weight of this axis's other arm.
std::vector<ArmLine> armLines(int weight, int side, int mid, int crossMid, int acrossLow, int acrossHigh,
                              int opposite) {
    const int near = crossMid + side * kGap;  // the crossing double line on this arm's side
    const int far = crossMid - side * kGap;
    const int acrossMax = std::max(acrossLow, acrossHigh);
    std::vector<ArmLine> lines;
    if (weight == 1) {
        int end = crossMid;
        if (acrossMax == 2) {
            // A single line stops at a double one that runs through, unless
            // it crosses it; it runs on to the far line of a double that
            // only starts here.
            if (acrossLow == 2 && acrossHigh == 2) end = opposite != 0 ? crossMid : near;
            else end = far;
        }
        lines.push_back({mid, end});
        return lines;
    }
    for (int line : {-1, +1}) {  // the line towards 0, then the other
        int end = crossMid;
        if (acrossMax == 2) {
            // Each line of a double meets the crossing double line that
            // turns its way: the near one when that side has an arm.
            const int turning = line < 0 ? acrossLow : acrossHigh;
            end = turning == 2 ? near : far;
        }
        lines.push_back({mid + line * kGap, end});
    }
    return lines;
}

// A segment of an arm from the cell's edge (side -1: 0, +1: the last pixel) to `end`.
std::pair<int, int> span(int side, int end, int size) {
    return side < 0 ? std::pair{0, end + 1} : std::pair{end, size - end};
}

std::vector<CellRect> drawLines(const Arms& a) {
    std::vector<CellRect> rects;
    for (int side : {-1, +1}) {
        const int weight = side < 0 ? a.left : a.right;
        if (weight == 0) continue;
        for (const ArmLine& line : armLines(weight, side, kMidRow, kMidCol, a.up, a.down, side < 0 ? a.right : a.left)) {
            const auto [from, length] = span(side, line.end, kCellWidth);
            rects.push_back({from, line.at, length, 1});
        }
    }
    for (int side : {-1, +1}) {
        const int weight = side < 0 ? a.up : a.down;
        if (weight == 0) continue;
        for (const ArmLine& line : armLines(weight, side, kMidCol, kMidRow, a.left, a.right, side < 0 ? a.down : a.up)) {
            const auto [from, length] = span(side, line.end, kCellHeight);
            rects.push_back({line.at, from, 1, length});
        }
    }
    return rects;
}

std::string escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '&') out += "&amp;";
        else if (c == '"') out += "&quot;";
        else out += c;
    }
    return out;
}

bool blank(const PictureCell& c) { return c.text.empty() || c.text == " "; }

}  // namespace

std::optional<std::vector<CellRect>> drawnCell(std::string_view glyph) {
    const char32_t cp = testing_support::codePointOf(glyph);
    for (const Arms& a : kLines) {
        if (a.cp == cp) return drawLines(a);
    }
    constexpr int halfWidth = kCellWidth / 2, halfHeight = kCellHeight / 2;
    switch (cp) {
        case U'█': return std::vector<CellRect>{{0, 0, kCellWidth, kCellHeight}};
        case U'▀': return std::vector<CellRect>{{0, 0, kCellWidth, halfHeight}};
        case U'▄': return std::vector<CellRect>{{0, halfHeight, kCellWidth, kCellHeight - halfHeight}};
        case U'▌': return std::vector<CellRect>{{0, 0, halfWidth, kCellHeight}};
        case U'▐': return std::vector<CellRect>{{halfWidth, 0, kCellWidth - halfWidth, kCellHeight}};
        case U'░': return std::vector<CellRect>{{0, 0, kCellWidth, kCellHeight, 0.25}};
        case U'▒': return std::vector<CellRect>{{0, 0, kCellWidth, kCellHeight, 0.5}};
        case U'▓': return std::vector<CellRect>{{0, 0, kCellWidth, kCellHeight, 0.75}};
        default: return std::nullopt;
    }
}

std::string svgPicture(const Picture& p) {
    const int width = p.cols * kCellWidth, height = p.rows * kCellHeight;
    std::ostringstream out;
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
        << "\" viewBox=\"0 0 " << width << " " << height << "\">\n";
    auto at = [&](int row, int col) -> const PictureCell& { return p.cells[static_cast<size_t>(row * p.cols + col)]; };

    // Backgrounds: one rectangle a run, edges on whole pixels so that runs
    // and rows meet without seams.
    out << "<g shape-rendering=\"crispEdges\">\n";
    for (int row = 0; row < p.rows; ++row) {
        for (int col = 0; col < p.cols;) {
            int end = col + 1;
            while (end < p.cols && at(row, end).bg == at(row, col).bg) ++end;
            out << "<rect x=\"" << col * kCellWidth << "\" y=\"" << row * kCellHeight << "\" width=\""
                << (end - col) * kCellWidth << "\" height=\"" << kCellHeight << "\" fill=\"" << at(row, col).bg
                << "\"/>\n";
            col = end;
        }
    }
    // Line and block characters.
    for (int row = 0; row < p.rows; ++row) {
        for (int col = 0; col < p.cols; ++col) {
            const PictureCell& c = at(row, col);
            const auto rects = drawnCell(c.text);
            if (!rects) continue;
            for (const CellRect& r : *rects) {
                out << "<rect x=\"" << col * kCellWidth + r.x << "\" y=\"" << row * kCellHeight + r.y
                    << "\" width=\"" << r.width << "\" height=\"" << r.height << "\" fill=\"" << c.fg << "\"";
                if (r.opacity < 1.0) out << " fill-opacity=\"" << r.opacity << "\"";
                out << "/>\n";
            }
        }
    }
    out << "</g>\n";

    // Text: each glyph in an element of its own, centred in its cell, so that
    // any monospace font, whatever its width, keeps the columns.
    out << "<g font-family=\"ui-monospace, 'DejaVu Sans Mono', 'Liberation Mono', monospace\" font-size=\"14\""
           " text-anchor=\"middle\">\n";
    for (int row = 0; row < p.rows; ++row) {
        for (int col = 0; col < p.cols; ++col) {
            const PictureCell& c = at(row, col);
            if (blank(c) || drawnCell(c.text)) continue;
            char x[16];
            std::snprintf(x, sizeof x, "%g", col * kCellWidth + kCellWidth / 2.0);
            out << "<text x=\"" << x << "\" y=\"" << row * kCellHeight + kCellHeight - 4 << "\" fill=\"" << c.fg
                << "\"" << (c.bold ? " font-weight=\"bold\"" : "") << ">" << escaped(c.text) << "</text>\n";
        }
    }
    out << "</g>\n";

    if (p.cursorRow && p.cursorCol) {
        const int x = (*p.cursorCol - 1) * kCellWidth, y = (*p.cursorRow - 1) * kCellHeight;
        out << "<rect x=\"" << x << "\" y=\"" << (p.underlineCursor ? y + kCellHeight - 3 : y) << "\" width=\""
            << kCellWidth << "\" height=\"" << (p.underlineCursor ? 2 : kCellHeight)
            << "\" fill=\"#c0c0c0\" fill-opacity=\"0.8\"/>\n";
    }
    out << "</svg>\n";
    return out.str();
}

}  // namespace kestralin::e2e
