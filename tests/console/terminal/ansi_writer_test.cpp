#include "console/ansi_writer.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <random>
#include <string>

#include "console/console.h"
#include "console/cp437.h"
#include "utf8.h"

namespace kestralin {
namespace {

// A terminal that the writer's frames are played into, to read the cells back.
class Vt {
public:
    // utf8 false: an 8-bit terminal, which takes 80-9F as C1 codes.
    Vt(int rows = 25, int cols = 80, bool utf8 = true) : vt_(vterm_new(rows, cols)) {
        vterm_set_utf8(vt_, utf8 ? 1 : 0);
        screen_ = vterm_obtain_screen(vt_);
        callbacks_.settermprop = &Vt::onProp;
        callbacks_.bell = &Vt::onBell;
        vterm_screen_set_callbacks(screen_, &callbacks_, this);
        vterm_screen_reset(screen_, 1);
    }
    ~Vt() { vterm_free(vt_); }
    void play(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

    VTermScreenCell cell(int row, int col) const {
        VTermScreenCell c;
        vterm_screen_get_cell(screen_, {row - 1, col - 1}, &c);
        return c;
    }
    std::string glyph(int row, int col) const {
        const VTermScreenCell c = cell(row, col);
        if (c.chars[0] == 0) return " ";
        std::string out;
        testing_support::appendUtf8(out, c.chars[0]);  // one code point per cell here
        return out;
    }
    VTermPos cursor() const {
        VTermPos pos;
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        return pos;
    }
    bool cursorVisible = true;
    int cursorShape = 0;
    bool cursorBlink = false;
    int bells = 0;

private:
    static int onProp(VTermProp prop, VTermValue* value, void* self) {
        auto* vt = static_cast<Vt*>(self);
        if (prop == VTERM_PROP_CURSORVISIBLE) vt->cursorVisible = value->boolean;
        if (prop == VTERM_PROP_CURSORSHAPE) vt->cursorShape = value->number;
        if (prop == VTERM_PROP_CURSORBLINK) vt->cursorBlink = value->boolean;
        return 1;
    }
    static int onBell(void* self) {
        ++static_cast<Vt*>(self)->bells;
        return 1;
    }
    VTerm* vt_;
    VTermScreen* screen_;
    VTermScreenCallbacks callbacks_{};
};

// Every cell's glyph and colours on the terminal match the model, as the view shows it.
void expectShows(const Vt& vt, const ScreenView& screen) {
    for (int row = 1; row <= Screen::kRows; ++row) {
        for (int col = 1; col <= Screen::kCols; ++col) {
            const Cell model = screen.cell(row, col);
            const VTermScreenCell shown = vt.cell(row, col);
            SCOPED_TRACE(testing::Message() << "row " << row << " col " << col);
            ASSERT_EQ(vt.glyph(row, col), model.ch == 0xFF ? "\u00a0" : std::string(cp437Glyph(model.ch)));
            ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&shown.fg) && VTERM_COLOR_IS_INDEXED(&shown.bg));
            ASSERT_EQ(shown.fg.indexed.idx, ansiColour(model.attr & 7) + (model.attr & 8 ? 8 : 0));
            ASSERT_EQ(shown.bg.indexed.idx, ansiColour((model.attr >> 4) & 7));
            ASSERT_EQ(shown.attrs.blink, (model.attr & 0x80) ? 1u : 0u);
        }
    }
}

void expectShows(const Vt& vt, const Screen& screen) { expectShows(vt, ScreenView(screen)); }

TEST(AnsiWriterFrames, RandomScreensShowCellForCell) {
    std::mt19937 random(7);
    Screen screen;
    AnsiWriter writer;
    Vt vt;
    for (int frame = 0; frame < 40; ++frame) {
        for (int change = 0; change < 50; ++change) {
            switch (random() % 6) {
                case 0: screen.setColours(static_cast<int>(random() % 32), static_cast<int>(random() % 8)); break;
                case 1: screen.locate(static_cast<int>(random() % 25) + 1, static_cast<int>(random() % 80) + 1); break;
                case 2: screen.lineEnd(); break;
                default: screen.writeByte(static_cast<uint8_t>(random() % 256)); break;
            }
        }
        vt.play(writer.frame(screen));
        expectShows(vt, screen);
    }
}

// Looked back, the frames show kept rows of every colour over the live ones,
// with the cursor hidden; live again, the screen and its cursor as they are.
TEST(AnsiWriterFrames, AViewBackThroughKeptRowsAndLiveAgain) {
    std::mt19937 random(11);
    Screen screen;
    screen.clearScreen();
    screen.keepScrolledRows(true);
    for (int line = 0; line < 60; ++line) {
        for (int col = 1; col <= 80; ++col) {
            screen.setColours(static_cast<int>(random() % 32), static_cast<int>(random() % 8));
            screen.writeByte(static_cast<uint8_t>(0x20 + random() % 0xE0));
        }
        screen.lineEnd();
    }
    ASSERT_EQ(screen.keptRows(), 37u);
    screen.locate(12, 30);
    screen.setCursorVisible(true);
    AnsiWriter writer;
    Vt vt;
    vt.play(writer.frame(screen));
    for (size_t back : {1u, 24u, 37u, 13u, 0u}) {
        SCOPED_TRACE(testing::Message() << back << " rows back");
        const ScreenView view(screen, back);
        vt.play(writer.frame(screen, view));
        expectShows(vt, view);
        EXPECT_EQ(vt.cursorVisible, back == 0);
    }
    EXPECT_EQ(vt.cursor().row, 11);
    EXPECT_EQ(vt.cursor().col, 29);
    EXPECT_EQ(writer.frame(screen), "") << "the live frame after the view was not the screen";
}

TEST(AnsiWriterFrames, AnUnchangedScreenCostsNothingAndOneCellCostsLittle) {
    Screen screen;
    screen.setColours(7, 1);
    screen.clearScreen();
    AnsiWriter writer;
    Vt vt;
    vt.play(writer.frame(screen));
    EXPECT_EQ(writer.frame(screen), "");
    screen.locate(12, 32);
    screen.writeText("*");
    const std::string one = writer.frame(screen);
    EXPECT_LE(one.size(), 30u) << one;
    vt.play(one);
    expectShows(vt, screen);
}

TEST(AnsiWriterCursor, VisibilityShapePlaceAndBell) {
    Screen screen;
    screen.clearScreen();
    AnsiWriter writer;
    Vt vt;
    vt.play(writer.frame(screen));
    EXPECT_FALSE(vt.cursorVisible);

    screen.locate(19, 48);
    screen.setCursorShape(CursorShape::Underline);
    screen.setCursorVisible(true);
    screen.beep();
    screen.beep();
    vt.play(writer.frame(screen));
    EXPECT_TRUE(vt.cursorVisible);
    EXPECT_EQ(vt.cursorShape, VTERM_PROP_CURSORSHAPE_UNDERLINE);
    EXPECT_EQ(vt.cursor().row, 18);
    EXPECT_EQ(vt.cursor().col, 47);
    EXPECT_EQ(vt.bells, 1);  // beeps of one frame coalesce

    screen.setCursorShape(CursorShape::HalfBlock);
    screen.writeText("x");  // cells change under a visible cursor
    vt.play(writer.frame(screen));
    EXPECT_EQ(vt.cursorShape, VTERM_PROP_CURSORSHAPE_BLOCK);
    EXPECT_TRUE(vt.cursorVisible);
    EXPECT_EQ(vt.cursor().col, 48);
    EXPECT_EQ(vt.bells, 1) << "the beeps of the frame before rang again";
    screen.beep();
    vt.play(writer.frame(screen));
    EXPECT_EQ(vt.bells, 2);

    screen.writeText(std::string(31, 'y'));  // to the waiting-to-wrap column 81
    vt.play(writer.frame(screen));
    EXPECT_EQ(vt.cursor().col, 79);  // shown in column 80

    screen.setCursorVisible(false);
    vt.play(writer.frame(screen));
    EXPECT_FALSE(vt.cursorVisible);
}

TEST(AnsiWriterColours, EightColourTerminalsGetBoldForBright) {
    Screen screen;
    screen.setColours(15, 1);
    screen.clearScreen();
    screen.writeText("W");
    AnsiWriter eight({25, 80, false});
    const std::string frame = eight.frame(screen);
    EXPECT_NE(frame.find("\x1b[0;1;37;44m"), std::string::npos);
    EXPECT_EQ(frame.find("\x1b[0;97"), std::string::npos);
    Vt vt;
    vt.play(frame);
    EXPECT_TRUE(vt.cell(1, 1).attrs.bold);
}

// The screen's rows 1-24 hold text to the last column.
Screen fullBlueScreen() {
    Screen screen;
    screen.setColours(7, 1);
    screen.clearScreen();
    screen.locate(24, 1);
    screen.writeText(std::string(80, '@'));
    screen.locate(1, 1);
    return screen;
}

// A window smaller than 80 x 24 shows a notice of the sizes instead, once,
// while the screen goes on changing; a resize large enough redraws it all.
TEST(AnsiWriterSize, ASmallWindowShowsTheNoticeUntilItIsLargeEnough) {
    Screen screen = fullBlueScreen();
    AnsiWriter writer({17, 60, true});
    Vt small(17, 60);
    const std::string notice = writer.frame(screen);
    small.play(notice);
    EXPECT_EQ(notice.find('@'), std::string::npos) << "the screen was sent to a window too small for it";
    EXPECT_EQ(small.glyph(1, 1) + small.glyph(1, 2), "Ke");
    std::string row1;
    for (int col = 1; col <= 60; ++col) row1 += small.glyph(1, col);
    EXPECT_EQ(row1, "Kestralin needs a window of 80 x 24; this one is 60 x 17    ");
    const VTermScreenCell first = small.cell(1, 1);
    EXPECT_FALSE(VTERM_COLOR_IS_INDEXED(&first.bg)) << "the notice is in the terminal's own colours";
    EXPECT_FALSE(small.cursorVisible);

    // The work goes on underneath: nothing more is sent for it but a bell.
    screen.writeText("changed");
    EXPECT_EQ(writer.frame(screen), "");
    screen.beep();
    EXPECT_EQ(writer.frame(screen), "\a");

    // Another size too small: the notice again, with the size now.
    writer.resize({20, 79, true});
    Vt other(20, 79);
    other.play(writer.frame(screen));
    EXPECT_EQ(other.glyph(1, 50) + other.glyph(1, 51) + other.glyph(1, 52) + other.glyph(1, 53) + other.glyph(1, 54) +
                  other.glyph(1, 55) + other.glyph(1, 56),
              "79 x 20");

    // Large enough: the whole screen, the cursor as the screen has it.
    screen.setCursorVisible(true);
    writer.resize({24, 80, true});
    Vt grown(24, 80);
    grown.play(writer.frame(screen));
    EXPECT_EQ(grown.glyph(24, 80), "@");
    EXPECT_EQ(grown.glyph(1, 1) + grown.glyph(1, 7), "cd");
    EXPECT_EQ(grown.cell(24, 1).bg.indexed.idx, 4);
    EXPECT_TRUE(grown.cursorVisible);
    writer.resize({25, 80, true});
    Vt whole;
    whole.play(writer.frame(screen));
    expectShows(whole, screen);
}

// The notice's lines, wrapped at the window's width and cut to its height, with
// the last row's last column free, so that writing it never scrolls a window.
TEST(AnsiWriterSize, TheNoticeFitsEveryWindow) {
    struct NoticeCase {
        int rows, cols;
        std::vector<std::string> lines;
    };
    const std::vector<NoticeCase> cases = {
        {23, 80, {"Kestralin needs a window of 80 x 24; this one is 80 x 23"}},
        {1, 56, {"Kestralin needs a window of 80 x 24; this one is 56 x 1"}},
        {1, 55, {"Kestralin needs a window of 80 x 24; this one is"}},
        {6, 30, {"Kestralin needs a window of", "80 x 24; this one is 30 x 6"}},
        {5, 20, {"Kestralin needs a", "window of 80 x 24;", "this one is 20 x 5"}},
        {4, 7, {"Kestral", "in", "needs a", "window"}},
        {9, 3, {"Kes", "tra", "lin", "nee", "ds", "a", "win", "dow", "of"}},
        {3, 12, {"Kestralin", "needs a", "window of"}},
        {3, 10, {"Kestralin", "needs a", "window of"}},
        {2, 9, {"Kestralin", "needs a"}},
        {4, 6, {"Kestra", "lin", "needs", "a"}},
        {1, 1, {""}},
    };
    for (const NoticeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cols << " x " << c.rows);
        const std::vector<std::string> lines = AnsiWriter::smallWindowNotice(c.rows, c.cols);
        EXPECT_EQ(lines, c.lines);
        // Written into a window of that size, it stands where it was put.
        Vt vt(c.rows, c.cols);
        AnsiWriter writer({c.rows, c.cols, true});
        Screen screen;
        vt.play(writer.frame(screen));
        for (size_t i = 0; i < lines.size(); ++i) {
            std::string row;
            for (int col = 1; col <= static_cast<int>(lines[i].size()); ++col) row += vt.glyph(static_cast<int>(i) + 1, col);
            EXPECT_EQ(row, lines[i]) << "row " << i + 1;
        }
    }
}

TEST(AnsiWriterEnd, Row25InTheTerminalsOwnColoursTheRestAsItIs) {
    // Row 25 already shown grey on black before the end is sent again all the same.
    for (const bool shownGreyOnBlack : {false, true}) {
        SCOPED_TRACE(shownGreyOnBlack ? "row 25 shown grey on black before" : "row 25 shown blue before");
        Screen screen = fullBlueScreen();
        AnsiWriter writer;
        Vt vt;
        if (shownGreyOnBlack) screen.programEnd();
        vt.play(writer.frame(screen));
        screen.locate(12, 40);
        screen.programEnd();
        const std::string last = writer.lastFrame(screen);
        vt.play(last);
        EXPECT_EQ(last.find("37;40"), std::string::npos) << testing::PrintToString(last);
        for (int col = 1; col <= 80; ++col) {
            const VTermScreenCell cell = vt.cell(25, col);
            ASSERT_EQ(vt.glyph(25, col), " ") << col;
            ASSERT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) && VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) << col;
        }
        EXPECT_EQ(vt.cell(24, 80).bg.indexed.idx, 4);
        EXPECT_EQ(vt.glyph(24, 80), "@");
        EXPECT_TRUE(vt.cursorVisible);
        EXPECT_EQ(vt.cursor().row, 11);
        EXPECT_EQ(vt.cursor().col, 39);
    }
}

TEST(AnsiWriterEnd, InASmallWindowTheNoticeStaysAndTheCursorGoesBelowIt) {
    struct EndCase {
        int rows, cols;
        int cursorRow;  // 1-based, after the end
        std::string firstRow;
    };
    // The notice of three rows in five; in three rows, the window moves up one
    // so that the row below it is there.
    for (const EndCase& c : {EndCase{5, 20, 4, "Kestralin needs a"}, EndCase{3, 20, 3, "window of 80 x 24;"}}) {
        SCOPED_TRACE(testing::Message() << c.cols << " x " << c.rows);
        Screen screen = fullBlueScreen();
        AnsiWriter writer({c.rows, c.cols, true});
        Vt vt(c.rows, c.cols);
        vt.play(writer.frame(screen));
        screen.programEnd();
        vt.play(writer.lastFrame(screen));
        std::string row1;
        for (int col = 1; col <= static_cast<int>(c.firstRow.size()); ++col) row1 += vt.glyph(1, col);
        EXPECT_EQ(row1, c.firstRow);
        EXPECT_EQ(vt.cursor().row + 1, c.cursorRow);
        EXPECT_EQ(vt.cursor().col, 0);
    }
}

// In an 8-bit set the frames hold no C1 byte, draw the frames' lines through
// the line-drawing set and are back in the ordinary set at every frame's end.
TEST(AnsiWriterCharacterSets, Latin1FramesThroughTheLineDrawingSet) {
    const CharacterSet latin1("ISO-8859-1", {"``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~", "\x1b(0", "\x1b(B", ""});
    std::mt19937 random(5);
    Screen screen;
    screen.setColours(7, 1);
    screen.clearScreen();
    AnsiWriter writer({25, 80, true}, latin1);
    Vt vt(25, 80, false);
    std::string all;
    for (int frame = 0; frame < 30; ++frame) {
        for (int change = 0; change < 60; ++change) {
            screen.locate(static_cast<int>(random() % 24) + 1, static_cast<int>(random() % 80) + 1);
            screen.writeByte(static_cast<uint8_t>(random() % 256));
        }
        // Somewhere the frame's corner and line and an e acute.
        screen.locate(3, 10);
        screen.writeText("\xc9\xcd\xbb\x82");
        const std::string bytes = writer.frame(screen);
        for (const char c : bytes) {
            const auto byte = static_cast<uint8_t>(c);
            ASSERT_FALSE(byte >= 0x80 && byte <= 0x9F) << "a C1 byte in frame " << frame;
        }
        const size_t entered = bytes.rfind("\x1b(0");
        ASSERT_TRUE(entered == std::string::npos || bytes.find("\x1b(B", entered) != std::string::npos)
            << "frame " << frame << " ends in the line-drawing set";
        vt.play(bytes);
        all += bytes;
        EXPECT_EQ(vt.glyph(3, 10) + vt.glyph(3, 11) + vt.glyph(3, 12), "┌─┐");
    }
    EXPECT_NE(all.find("\xe9"), std::string::npos) << "e acute not sent as its Latin-1 byte";
    // Every cell on the terminal: a line-drawing glyph as its line, ASCII as itself.
    for (int row = 1; row <= 24; ++row) {
        for (int col = 1; col <= 80; ++col) {
            const uint8_t byte = screen.cell(row, col).ch;
            SCOPED_TRACE(testing::Message() << "row " << row << " col " << col << " byte " << int(byte));
            if (byte == 0xCD || byte == 0xC4) {
                EXPECT_EQ(vt.glyph(row, col), "─");
            } else if (byte == 0xBA || byte == 0xB3) {
                EXPECT_EQ(vt.glyph(row, col), "│");
            } else if (byte > 0x20 && byte < 0x7F) {
                EXPECT_EQ(vt.glyph(row, col), std::string(1, static_cast<char>(byte)));
            }
        }
    }
}

// The bytes that give the terminal back: its cursor style as it answered,
// its key modes as it answered; nothing of what it did not answer, which
// nothing changed.
TEST(AnsiWriterRestore, TheCursorStyleAndKeyModesAsFound) {
    struct Case {
        const char* what;
        TerminalAsFound found;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"style and both modes answered", {6, false, true, true}, "\x1b[0m\x1b[6 q\x1b[?25h\x1b[?1h\x1b="},
        {"style answered, modes not", {6, false, {}, {}}, "\x1b[0m\x1b[6 q\x1b[?25h"},
        {"modes answered, style not", {{}, false, false, true}, "\x1b[0m\x1b[?25h\x1b[?1l\x1b="},
        {"an answered style 0", {0, false, {}, {}}, "\x1b[0m\x1b[0 q\x1b[?25h"},
        {"the style its own reset gives", {1, true, {}, {}}, "\x1b[0m\x1b[0 q\x1b[?25h"},
        {"only the cursor keys answered", {{}, false, true, {}}, "\x1b[0m\x1b[?25h\x1b[?1h"},
        {"only the keypad answered", {{}, false, {}, false}, "\x1b[0m\x1b[?25h\x1b>"},
        {"nothing answered", {}, "\x1b[0m\x1b[?25h"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(AnsiWriter::restoreSequence(TerminalCaps{}, c.found), c.expected);
    }
    // The Linux console's ordinary cursor, whatever else is known.
    TerminalCaps linuxConsole;
    linuxConsole.linuxConsole = true;
    EXPECT_EQ(AnsiWriter::restoreSequence(linuxConsole, {6, false, false, {}}), "\x1b[0m\x1b[?0c\x1b[?25h\x1b[?1l");
}

// Every way out's bytes: row 25 in the terminal's own colours with the
// cursor kept where it was, the ordinary characters, then the rest; an exit
// from line drawing too long for the rest goes as the ASCII designation, and
// where the space is short the key modes, the cursor and the colours are
// what is kept.
TEST(AnsiWriterRestore, RowTwentyFiveAndTheMostImportantFirst) {
    const TerminalAsFound found{6, false, true, false};
    const std::string row25 = "\x1b" "7\x1b[25;1H\x1b[0m\x1b[2K\x1b" "8";
    const std::string rest = AnsiWriter::restoreSequence({}, found);
    EXPECT_EQ(AnsiWriter::restoreBytes({}, found, "\x0f", 512), row25 + "\x0f" + rest);
    EXPECT_EQ(AnsiWriter::restoreBytes({}, found, std::string(64, 'x'), 512), row25 + std::string(64, 'x') + rest);
    EXPECT_EQ(AnsiWriter::restoreBytes({}, found, std::string(600, 'x'), 512), row25 + "\x1b(B" + rest);
    TerminalCaps short24;
    short24.rows = 24;
    EXPECT_EQ(AnsiWriter::restoreBytes(short24, found, "\x0f", 512), "\x0f" + rest) << "no row 25 to rewrite";
    struct Cut {
        size_t capacity;
        std::string expected;
    };
    const std::vector<Cut> cuts = {
        {row25.size() + 1 + rest.size() - 1, row25 + rest},
        {row25.size() + rest.size() - 1, rest},
        {rest.size() - 1, "\x1b[6 q\x1b[?25h\x1b[?1h\x1b>"},
        {7, "\x1b[?1h\x1b>"},
        {6, ""},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.capacity);
        const std::string bytes = AnsiWriter::restoreBytes({}, found, "\x0f", cut.capacity);
        EXPECT_EQ(bytes, cut.expected);
        EXPECT_LE(bytes.size(), cut.capacity);
    }
    // Played after a blue row 25 and the cursor elsewhere: the row blank in
    // the default colours, the cursor where it was.
    Vt vt;
    vt.play("\x1b[25;1H\x1b[44m" + std::string(80, ' ') + "\x1b[3;7H");
    vt.play(AnsiWriter::restoreBytes({}, found, "", 512));
    EXPECT_EQ(vt.cursor().row, 2);
    EXPECT_EQ(vt.cursor().col, 6);
    for (int col = 1; col <= 80; ++col) {
        const VTermScreenCell cell = vt.cell(25, col);
        EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) << col;
    }
}

// Played into a terminal after the program's own cursor, the style answered
// is the one it shows.
TEST(AnsiWriterRestore, TheTerminalShowsTheStyleItHad) {
    Vt vt;
    vt.play("\x1b[4 q");  // a steady underline before the program
    Screen screen;
    screen.setCursorShape(CursorShape::HalfBlock);
    AnsiWriter writer;
    vt.play(writer.frame(screen));
    ASSERT_EQ(vt.cursorShape, VTERM_PROP_CURSORSHAPE_BLOCK);
    ASSERT_TRUE(vt.cursorBlink);
    vt.play(AnsiWriter::restoreSequence({}, {4, false, {}, {}}));
    EXPECT_EQ(vt.cursorShape, VTERM_PROP_CURSORSHAPE_UNDERLINE);
    EXPECT_FALSE(vt.cursorBlink);
    EXPECT_TRUE(vt.cursorVisible);
}

TEST(ScreenAsText, TrailingBlanksAndBlankTrailingRowsAreLeftOut) {
    Screen screen;
    screen.clearScreen();
    screen.locate(2, 3);
    screen.writeText("Redo from start   ");
    screen.locate(4, 1);
    screen.writeText("\xc9\xcd\xbb");
    EXPECT_EQ(screenAsText(screen), "\n  Redo from start\n\n╔═╗\n");
    Screen blank;
    blank.clearScreen();
    EXPECT_EQ(screenAsText(blank), "");
}

}  // namespace
}  // namespace kestralin
