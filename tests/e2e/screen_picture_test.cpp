// The pictures' line and block characters and their runs of background.
#include "screen_picture.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

namespace kestralin::e2e {
namespace {

using Pixels = std::array<std::array<bool, kCellWidth>, kCellHeight>;

// Overlapping rectangles merge into one set of lit pixels and opacity is dropped, so a caller that
// cares about shading has to look at the rectangles themselves.
Pixels paint(const std::vector<CellRect>& rects) {
    Pixels p{};
    for (const CellRect& r : rects) {
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x) {
                // Pixels outside the cell are skipped to keep the indexing in bounds, so a
                // rectangle that overshoots the cell looks the same here as one that ends at its
                // edge.
                if (x >= 0 && x < kCellWidth && y >= 0 && y < kCellHeight) p[y][x] = true;
            }
    }
    return p;
}

// Separate strokes: sets of lit pixels joined side by side.
int strokes(Pixels p) {
    // A flood fill that clears what it visits, which is why the pixels come by value: the caller's
    // copy stays whole. For ╔ it finds two strokes, the outer corner turning at column 2, row 5
    // and the inner one at column 6, row 9.
    int count = 0;
    for (int y = 0; y < kCellHeight; ++y)
        for (int x = 0; x < kCellWidth; ++x) {
            if (!p[y][x]) continue;
            ++count;
            std::vector<std::pair<int, int>> todo{{x, y}};
            p[y][x] = false;
            while (!todo.empty()) {
                auto [cx, cy] = todo.back();
                todo.pop_back();
                // Only the four side neighbours join. Pixels that touch at a corner alone count as
                // separate strokes.
                for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                    int nx = cx + dx, ny = cy + dy;
                    if (nx < 0 || nx >= kCellWidth || ny < 0 || ny >= kCellHeight || !p[ny][nx]) continue;
                    // Cleared before it is queued, so that no pixel enters the list twice.
                    p[ny][nx] = false;
                    todo.push_back({nx, ny});
                }
            }
        }
    return count;
}

// Where the cell's lines leave it on one edge.
std::set<int> leaving(const Pixels& p, char edge) {
    // Columns for the top and bottom edges, rows for the left and right ones, the same numbers
    // that arm() gives for the expected side.
    std::set<int> at;
    if (edge == 'u' || edge == 'd') {
        for (int x = 0; x < kCellWidth; ++x)
            if (p[edge == 'u' ? 0 : kCellHeight - 1][x]) at.insert(x);
    } else {
        for (int y = 0; y < kCellHeight; ++y)
            if (p[y][edge == 'l' ? 0 : kCellWidth - 1]) at.insert(y);
    }
    return at;
}

// A single line leaves a cell on its middle column or row, a double one on
// the two either side, so neighbouring cells' lines meet.
std::set<int> arm(int weight, bool vertical) {
    // The middle is written out again because the drawing code keeps its own constants to itself;
    // a change of the line positions there must be repeated here. A double vertical arm gives
    // columns 2 and 6, a double horizontal one rows 5 and 9.
    const int mid = vertical ? 4 : 7;
    if (weight == 0) return {};
    if (weight == 1) return {mid};
    return {mid - 2, mid + 2};
}

struct LineCase {
    const char* glyph;
    int up, down, left, right;
    int strokes;  // as a terminal draws it: a double corner is two strokes
};

TEST(ScreenPicture, LineCharactersMeetAtTheCellEdges) {
    const std::vector<LineCase> cases = {
        {"─", 0, 0, 1, 1, 1}, {"│", 1, 1, 0, 0, 1}, {"┌", 0, 1, 0, 1, 1}, {"┐", 0, 1, 1, 0, 1},
        {"└", 1, 0, 0, 1, 1}, {"┘", 1, 0, 1, 0, 1}, {"├", 1, 1, 0, 1, 1}, {"┤", 1, 1, 1, 0, 1},
        {"┬", 0, 1, 1, 1, 1}, {"┴", 1, 0, 1, 1, 1}, {"┼", 1, 1, 1, 1, 1}, {"═", 0, 0, 2, 2, 2},
        {"║", 2, 2, 0, 0, 2}, {"╒", 0, 1, 0, 2, 1}, {"╓", 0, 2, 0, 1, 1}, {"╔", 0, 2, 0, 2, 2},
        {"╕", 0, 1, 2, 0, 1}, {"╖", 0, 2, 1, 0, 1}, {"╗", 0, 2, 2, 0, 2}, {"╘", 1, 0, 0, 2, 1},
        {"╙", 2, 0, 0, 1, 1}, {"╚", 2, 0, 0, 2, 2}, {"╛", 1, 0, 2, 0, 1}, {"╜", 2, 0, 1, 0, 1},
        {"╝", 2, 0, 2, 0, 2}, {"╞", 1, 1, 0, 2, 1}, {"╟", 2, 2, 0, 1, 2}, {"╠", 2, 2, 0, 2, 3},
        {"╡", 1, 1, 2, 0, 1}, {"╢", 2, 2, 1, 0, 2}, {"╣", 2, 2, 2, 0, 3}, {"╤", 0, 1, 2, 2, 2},
        {"╥", 0, 2, 1, 1, 1}, {"╦", 0, 2, 2, 2, 3}, {"╧", 1, 0, 2, 2, 2}, {"╨", 2, 0, 1, 1, 1},
        {"╩", 2, 0, 2, 2, 3}, {"╪", 1, 1, 2, 2, 1}, {"╫", 2, 2, 1, 1, 1}, {"╬", 2, 2, 2, 2, 4},
    };
    for (const LineCase& c : cases) {
        const auto rects = drawnCell(c.glyph);
        // Must be an ASSERT: the optional is dereferenced next, and an empty one has no rectangles
        // to read. The first such glyph ends the whole test.
        ASSERT_TRUE(rects) << c.glyph << " is drawn as text";
        const Pixels p = paint(*rects);
        // The sets must be equal, so an arm of weight 0 also demands that its edge stays dark.
        EXPECT_EQ(leaving(p, 'u'), arm(c.up, true)) << c.glyph << " at the top edge";
        EXPECT_EQ(leaving(p, 'd'), arm(c.down, true)) << c.glyph << " at the bottom edge";
        EXPECT_EQ(leaving(p, 'l'), arm(c.left, false)) << c.glyph << " at the left edge";
        EXPECT_EQ(leaving(p, 'r'), arm(c.right, false)) << c.glyph << " at the right edge";
        // The edges alone would not show how lines join in the middle. In ╤ the stem reaches only
        // the lower double line, leaving two strokes; in ╪ the single line crosses both and ties
        // them into one.
        EXPECT_EQ(strokes(p), c.strokes) << c.glyph;
        for (const CellRect& r : *rects) EXPECT_EQ(r.opacity, 1.0) << c.glyph;
    }
}

TEST(ScreenPicture, BlocksFillTheirPartOfTheCell) {
    struct BlockCase {
        const char* glyph;
        int x, y, width, height;
        double opacity;
    };
    // Nine columns do not halve evenly: the left half takes 4 and the right half starts at 4 with
    // 5, so the two cover the cell without gap or overlap.
    const std::vector<BlockCase> cases = {
        {"█", 0, 0, 9, 16, 1.0}, {"▀", 0, 0, 9, 8, 1.0},    {"▄", 0, 8, 9, 8, 1.0},     {"▌", 0, 0, 4, 16, 1.0},
        {"▐", 4, 0, 5, 16, 1.0}, {"░", 0, 0, 9, 16, 0.25}, {"▒", 0, 0, 9, 16, 0.5}, {"▓", 0, 0, 9, 16, 0.75},
    };
    for (const BlockCase& c : cases) {
        const auto rects = drawnCell(c.glyph);
        ASSERT_TRUE(rects) << c.glyph << " is drawn as text";
        EXPECT_EQ(*rects, (std::vector<CellRect>{{c.x, c.y, c.width, c.height, c.opacity}})) << c.glyph;
    }
    // ▬ and ■ look like blocks but belong to the font, like letters.
    for (const char* text : {"A", " ", "", "<", "☺", "▬", "■"}) EXPECT_FALSE(drawnCell(text)) << text;
}

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    // The search resumes one character after each match, so overlapping matches would count too.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Each byte of a string is one cell, so '=' is written for ═, which takes several bytes in UTF-8.
// Both lists need the same shape, with at least one row and rows of equal length, since cells are
// found by row times columns. The cursor stays unset, so it adds no rectangle to the counts.
Picture picture(const std::vector<std::string>& glyphs, const std::vector<std::string>& backgrounds) {
    Picture p;
    p.rows = static_cast<int>(glyphs.size());
    p.cols = static_cast<int>(glyphs[0].size());
    for (size_t row = 0; row < glyphs.size(); ++row)
        for (size_t col = 0; col < glyphs[row].size(); ++col) {
            const char g = glyphs[row][col];
            p.cells.push_back({g == '=' ? "═" : std::string(1, g), "#ffffff",
                               backgrounds[row][col] == 'a' ? "#0000aa" : "#aa0000", false});
        }
    return p;
}

TEST(ScreenPicture, OneBackgroundRectangleARun) {
    // The first row has runs of 2, 3 and 1 cells and the second a single run of 6, which makes
    // four rectangles, three of them blue. The letters become text and add none. The red run
    // starts at 2 x 9 = 18 and is 3 x 9 = 27 wide.
    const std::string svg = svgPicture(picture({"ab  c ", "      "}, {"aabbba", "aaaaaa"}));
    EXPECT_EQ(count(svg, "<rect"), 4u) << svg;
    EXPECT_EQ(count(svg, "fill=\"#0000aa\""), 3u) << svg;
    EXPECT_NE(svg.find("<rect x=\"18\" y=\"0\" width=\"27\" height=\"16\" fill=\"#aa0000\"/>"), std::string::npos)
        << svg;
    EXPECT_NE(svg.find("<rect x=\"0\" y=\"16\" width=\"54\" height=\"16\" fill=\"#0000aa\"/>"), std::string::npos)
        << svg;
}

// Text glyph by glyph, each centred in its cell; line characters are never
// left to a font.
TEST(ScreenPicture, TextByTheCellAndLinesApart) {
    // Centres lie at column x 9 + 4.5, so the last letter, in column 4, stands at 40.5.
    const std::string svg = svgPicture(picture({"a<b=c"}, {"aaaaa"}));
    for (const char* glyph : {"<text x=\"4.5\" y=\"12\" fill=\"#ffffff\">a</text>",
                              "<text x=\"13.5\" y=\"12\" fill=\"#ffffff\">&lt;</text>",
                              "<text x=\"22.5\" y=\"12\" fill=\"#ffffff\">b</text>",
                              "<text x=\"40.5\" y=\"12\" fill=\"#ffffff\">c</text>"}) {
        EXPECT_NE(svg.find(glyph), std::string::npos) << glyph << "\n" << svg;
    }
    EXPECT_EQ(count(svg, "<text"), 4u) << svg;
    EXPECT_EQ(svg.find("═"), std::string::npos) << svg;
    // The double line in the cell at x 27: two strokes from each side to the middle.
    EXPECT_NE(svg.find("<rect x=\"27\" y=\"5\" width=\"5\" height=\"1\" fill=\"#ffffff\"/>"), std::string::npos) << svg;
    // One background run for the whole row, plus two lines for each of the two arms of ═.
    EXPECT_EQ(count(svg, "<rect"), 1u + 4u) << svg;
    EXPECT_NE(svg.find("font-family=\"ui-monospace,"), std::string::npos) << svg;
}

}  // namespace
}  // namespace kestralin::e2e
