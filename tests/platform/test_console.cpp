// The virtual console on the headless back end: windows, text output, wrap,
// scrolling, clearing, cells, colours, video modes, pixels and the dump.
#include <gtest/gtest.h>
#include "platform/con_internal.h"
#include <cstring>
#include <string>
#include <vector>

// A palette value packs red in the low byte, green in the next and blue above that, on a scale to
// 63. 2763264 is 42 * 65536 + 42 * 256, so blue and green 42 without red. The result is a colour
// number from 0 to 15.
int GfxNearestColour(long palette);

namespace {

// Each test starts from the whole screen in text mode, 7 on 0, wrap off.
class Console : public testing::Test {
protected:
    // The console is shared state, so the mode switch comes first: it gives back the whole-screen
    // window and blank cells that many tests rely on without setting them.
    void SetUp() override {
        ConSetVideoMode(VIDEO_DEFAULT_TEXT);
        ConSetTextColour(7);
        ConSetBackground(0);
        ConWrap(0);
    }
    // Ends in the starting state too, so that a test which left graphics mode or wrap on does not
    // affect whatever runs next in the same process.
    void TearDown() override { SetUp(); }
};

// Row and column are screen positions counted from 1, whatever window is set. The buffer holds the
// whole screen and its terminator, so count may be at most CON_ROWS * CON_COLS.
std::string Text(int row, int col, int count) {
    char buf[CON_ROWS * CON_COLS + 1];
    ConTextAt(row, col, buf, count);
    return buf;
}

// Bounds count from 1 and include both ends. Sides beyond the screen are moved to its edge: 0, -5,
// 99, 200 becomes 1, 1, 25, 80. A window whose bottom is above its top, or right before left, is
// refused.
struct WindowCase { const char* label; int top, left, bottom, right; int want[4]; };
const WindowCase WindowCases[] = {
    {"bottom row 30 means the bottom", 1, 1, 30, 80, {1, 1, 25, 80}},
    {"working area",                   6, 2, 24, 79, {6, 2, 24, 79}},
    {"all sides beyond the screen",    0, -5, 99, 200, {1, 1, 25, 80}},
    {"single cell at the corner",      25, 80, 30, 90, {25, 80, 25, 80}},
    {"inverted rows keep the old one", 10, 5, 5, 20, {3, 4, 5, 6}},
    {"inverted columns keep it too",   1, 50, 2, 40, {3, 4, 5, 6}},
};

TEST_F(Console, WindowIsClippedToTheScreen) {
    for (const WindowCase& c : WindowCases) {
        // A known window before each case: the refused requests must leave exactly 3, 4, 5, 6
        // behind.
        ConSetWindow(3, 4, 5, 6);
        ConSetWindow(c.top, c.left, c.bottom, c.right);
        int got[4];
        ConGetWindow(&got[0], &got[1], &got[2], &got[3]);
        for (int i = 0; i < 4; i++) EXPECT_EQ(got[i], c.want[i]) << c.label << " bound " << i;
    }
}

// row5 is read six cells wide, one more than the window, so its last dot shows that nothing
// spilled past the right edge. curRow and curCol are relative to the window.
struct WrapCase { const char* label; int wrap; const char* text; const char* row5; const char* row6; int curRow, curCol; };
const WrapCase WrapCases[] = {
    {"off: cut at the right edge",  0, "ABCDEFG",   "ABCDE.", ".....", 1, 5},
    {"off: line feed still works",  0, "ABCDEFG\nH", "ABCDE.", "H....", 2, 2},
    {"on: continues on next row",   1, "ABCDEFG",   "ABCDE.", "FG...", 2, 3},
    {"on: exact fill moves down",   1, "ABCDE",     "ABCDE.", ".....", 2, 1},
};

// Window rows 5..7, columns 10..14 on a screen of dots.
TEST_F(Console, WrapAtTheWindowEdge) {
    for (const WrapCase& c : WrapCases) {
        ConSetWindow(1, 1, 25, 80);
        // The previous case may have left wrap on, and then the 80th dot in row 25 would scroll
        // the screen.
        ConWrap(0);
        for (int r = 1; r <= 25; r++) {
            ConSetCursor(r, 1);
            ConWrite(std::string(80, '.').c_str());
        }
        // Setting a window puts the cursor at its top left cell, so the text starts at screen row
        // 5, column 10 without a ConSetCursor.
        ConSetWindow(5, 10, 7, 14);
        ConWrap(c.wrap);
        ConWrite(c.text);
        EXPECT_EQ(Text(5, 10, 6), c.row5) << c.label;
        EXPECT_EQ(Text(6, 10, 5), c.row6) << c.label;
        EXPECT_EQ(Text(4, 10, 5), ".....") << c.label;
        int row, col;
        ConGetCursor(&row, &col);
        // With wrap on the cursor moves down as soon as the last column is filled: ABCDE in five
        // columns gives row 2, column 1. With wrap off it is reported on the last column, 5,
        // however much text was cut.
        EXPECT_EQ(row, c.curRow) << c.label;
        EXPECT_EQ(col, c.curCol) << c.label;
    }
}

TEST_F(Console, LineFeedReturnsToTheWindowsLeftColumn) {
    ConSetWindow(3, 20, 6, 40);
    // Row 1, column 5 of this window is screen row 3, column 24. The line feeds go back to column
    // 20, the window's left side, not to the column where the text began.
    ConSetCursor(1, 5);
    ConWrite("Latitude\nLongitude\n\nHeight");
    EXPECT_EQ(Text(3, 24, 8), "Latitude");
    EXPECT_EQ(Text(4, 20, 9), "Longitude");
    EXPECT_EQ(Text(6, 20, 6), "Height");
    // The low byte of a cell is its character, the high byte its attribute. Column 19 lies just
    // left of the window and must stay blank.
    EXPECT_EQ(ConCellAt(3, 19) & 0xFF, ' ');
}

// Positive counts move the text up, negative ones down, and the rows uncovered become blank. A
// count beyond the window's three rows empties it.
struct ScrollCase { const char* label; int lines; const char* want[3]; };
const ScrollCase ScrollCases[] = {
    {"up one",        1,  {"b", "c", " "}},
    {"down one",      -1, {" ", "a", "b"}},
    {"up two",        2,  {"c", " ", " "}},
    {"whole window",  5,  {" ", " ", " "}},
    {"none",          0,  {"a", "b", "c"}},
};

TEST_F(Console, ScrollMovesOnlyTheWindow) {
    for (const ScrollCase& c : ScrollCases) {
        ConSetWindow(1, 1, 25, 80);
        ConClearWindow();
        ConWrite("top\n");
        ConSetWindow(2, 1, 4, 80);
        // No line feed after the last letter: on the window's bottom row it would scroll the text
        // before the test does.
        ConWrite("a\nb\nc");
        ConSetWindow(1, 1, 5, 80);
        ConSetCursor(5, 1);
        ConWrite("bottom");
        // The window was widened to five rows to place the marker in row 5. It must be rows 2 to 4
        // again, or the scroll would move both markers.
        ConSetWindow(2, 1, 4, 80);
        ConScroll(c.lines);
        for (int i = 0; i < 3; i++) EXPECT_EQ(Text(2 + i, 1, 1), c.want[i]) << c.label << " row " << 2 + i;
        EXPECT_EQ(Text(1, 1, 3), "top") << c.label;
        EXPECT_EQ(Text(5, 1, 6), "bottom") << c.label;
    }
}

TEST_F(Console, LineFeedOnTheBottomRowScrolls) {
    // The window has two rows, so the second line feed comes on its bottom row and pushes "one"
    // out.
    ConSetWindow(10, 1, 11, 80);
    ConWrite("one\ntwo\nthree");
    EXPECT_EQ(Text(10, 1, 3), "two");
    EXPECT_EQ(Text(11, 1, 5), "three");
}

TEST_F(Console, ClearFillsTheWindowInTheBackgroundColour) {
    ConSetWindow(1, 1, 25, 80);
    ConWrite("XXXX\nXXXX\nXXXX\nXXXX");
    ConSetWindow(2, 2, 3, 3);
    ConSetTextColour(14);
    ConSetBackground(1);
    ConClearWindow();
    for (int r = 1; r <= 4; r++)
        for (int c = 1; c <= 4; c++) {
            // Inside, 0x1E20 is a space (0x20) in colour 14 on background 1. Outside, 0x0758 is
            // the X written earlier in 7 on 0, which the clearing must not recolour.
            int inside = r >= 2 && r <= 3 && c >= 2 && c <= 3;
            EXPECT_EQ(ConCellAt(r, c), inside ? 0x1E20 : 0x0758) << r << "," << c;
        }
    int row, col;
    ConGetCursor(&row, &col);
    // Clearing also sends the cursor to row 1, column 1 of the window, packed here as row * 100 +
    // column.
    EXPECT_EQ(row * 100 + col, 101);
}

TEST_F(Console, CellsReadAndWriteAtTheCursor) {
    ConSetWindow(5, 10, 6, 12);
    ConWrap(1);
    ConSetCursor(2, 2);
    ConWriteCell(0xC9, 0x1F);
    // Writing a cell moves the cursor on, so it has to be set back before the same cell can be
    // read. Window position 2, 2 is screen row 6, column 11.
    ConSetCursor(2, 2);
    unsigned char ch, attr;
    ConReadCell(&ch, &attr);
    EXPECT_EQ(ch, 0xC9);
    EXPECT_EQ(attr, 0x1F);
    EXPECT_EQ(ConCellAt(6, 11), 0x1FC9);
    // Writing the last cell of the window never wraps or scrolls, even with wrap on.
    ConSetCursor(2, 3);
    ConWriteCell('Z', 0x70);
    // The Z left the cursor past the window's last cell, so this write has nowhere to go: it must
    // not replace the Z, move to another row or appear outside the window.
    ConWriteCell('Q', 0x70);
    EXPECT_EQ(ConCellAt(6, 12), 0x705A);
    EXPECT_EQ(ConCellAt(6, 11), 0x1FC9);
    EXPECT_NE(ConCellAt(6, 13) & 0xFF, 'Q');
    EXPECT_NE(ConCellAt(7, 10) & 0xFF, 'Q');
}

// The attribute holds the colour's low four bits, the background's low three bits times 16, and
// 0x80 for blinking when the colour is 16 or more. For 31 on 4 that is 0x0F + 0x40 + 0x80 = 0xCF.
struct AttrCase { const char* label; short fg; long bg; int want; };
const AttrCase AttrCases[] = {
    {"grey on black",          7,  0, 0x07},
    {"white on blue",          15, 1, 0x1F},
    {"blinking white on red",  31, 4, 0xCF},
    {"blinking black on grey", 16, 7, 0xF0},
    {"background masked to 3 bits", 7, 9, 0x17},
};

TEST_F(Console, TextColoursMakeTheAttribute) {
    for (const AttrCase& c : AttrCases) {
        ConSetCursor(1, 1);
        ConSetTextColour(c.fg);
        ConSetBackground(c.bg);
        ConWrite("A");
        EXPECT_EQ(ConCellAt(1, 1) >> 8, c.want) << c.label;
        // The getters return the values as they were set, not as masked for the attribute: 31
        // stays 31 and background 9 stays 9.
        EXPECT_EQ(ConGetTextColour(), c.fg) << c.label;
        EXPECT_EQ(ConGetBackground(), c.bg) << c.label;
    }
}

TEST_F(Console, CursorAndWrapGiveThePreviousState) {
    // This result is not checked because SetUp does not fix the cursor's visibility. Wrap is set
    // to 0 there, so its first answer below is known.
    ConCursorVisible(1);
    EXPECT_EQ(ConCursorVisible(0), 1);
    EXPECT_EQ(ConCursorVisible(0), 0);
    EXPECT_EQ(ConWrap(1), 0);
    EXPECT_EQ(ConWrap(0), 1);
}

// rows 0 selects the call without a row count. The expected values are pixel width and height,
// text columns and rows, and number of colours.
struct ModeCase { const char* label; int mode; int rows; int ok; short want[5]; };
const ModeCase ModeCases[] = {
    {"highest resolution",   VIDEO_MAX_RESOLUTION, 0,  1, {640, 480, 80, 25, 16}},
    {"with 25 rows",         VIDEO_MAX_RESOLUTION, 25, 1, {640, 480, 80, 25, 16}},
    {"30 rows unavailable",  VIDEO_MAX_RESOLUTION, 30, 0, {0, 0, 80, 25, 32}},
    {"unknown mode",         18,                   0,  0, {0, 0, 80, 25, 32}},
    {"default text",         VIDEO_DEFAULT_TEXT,   0,  1, {0, 0, 80, 25, 32}},
};

TEST_F(Console, VideoModesReportTheirConfiguration) {
    for (const ModeCase& c : ModeCases) {
        // Starting each case in text mode shows that a refused request leaves the mode as it was,
        // instead of showing what the case before had set.
        ConSetVideoMode(VIDEO_DEFAULT_TEXT);
        int ok = c.rows ? ConSetVideoModeRows(c.mode, c.rows) : ConSetVideoMode(c.mode);
        EXPECT_EQ(ok != 0, c.ok != 0) << c.label;
        VideoConfig v;
        ConGetVideoConfig(&v);
        short got[5] = {v.PixelWidth, v.PixelHeight, v.TextColumns, v.TextRows, v.NumColours};
        for (int i = 0; i < 5; i++) EXPECT_EQ(got[i], c.want[i]) << c.label << " item " << i;
        // The comparison is with a bool, so ConGraphicsMode has to return exactly 1 in graphics
        // mode, not just some nonzero value.
        EXPECT_EQ(ConGraphicsMode(), c.want[0] != 0) << c.label;
    }
}

TEST_F(Console, ModeSwitchClearsTheScreen) {
    ConSetWindow(3, 3, 4, 4);
    ConWrite("X");
    ConSetVideoMode(VIDEO_MAX_RESOLUTION);
    int t, l, b, r;
    ConGetWindow(&t, &l, &b, &r);
    // The four bounds packed into one number: 1, 01, 25, 80, the whole screen. The switch dropped
    // the small window as well as the X.
    EXPECT_EQ(t * 1000000 + l * 10000 + b * 100 + r, 1012580);
    EXPECT_EQ(ConCellAt(3, 3), 0x0720);
}

// Values between the fixed colours go to the closest one. Blue 63 is 21 away from colour 1 (blue
// 42) in one part, but 21 away from colour 9 (21, 21, 63) in two, so it becomes 1.
struct PaletteCase { const char* label; long palette; int want; };
const PaletteCase PaletteCases[] = {
    {"black",                0,        0},
    {"blue and green 42",    2763264,  3},
    {"red 42",               42,       4},
    {"all three 42",         2763306,  7},
    {"all three 63",         4144959,  15},
    {"blue 63 nearest blue",  63L << 16, 1},
    {"light blue",            63L << 16 | 21 << 8 | 21, 9},
    {"green 30, red 10 nearest green", 30 * 256 + 10, 2},
};

TEST_F(Console, PaletteValuesMapToTheNearestColour) {
    for (const PaletteCase& c : PaletteCases) EXPECT_EQ(GfxNearestColour(c.palette), c.want) << c.label;
}

TEST_F(Console, GraphicsTextUsesThePaletteBackgroundAndNeverBlinks) {
    ConSetVideoMode(VIDEO_MAX_RESOLUTION);
    ConSetTextColour(31);
    ConSetBackground(2763264);
    ConSetCursor(2, 5);
    ConWrite("N");
    // Background 2763264 maps to colour 3. Text colour 31 loses its blink bit and becomes 15,
    // which gives attribute 0x3F where text mode would set 0x80 as well.
    EXPECT_EQ(ConCellAt(2, 5), 0x3F00 | 'N');
    // TextCell counts from 0, so [1][4] is row 2, column 5, the cell just written. Its right
    // neighbour holds no text.
    EXPECT_EQ(ConScreen.TextCell[1][4], 1);
    EXPECT_EQ(ConScreen.TextCell[1][5], 0);
}

TEST_F(Console, GraphicsClearFillsTheWindowsPixels) {
    ConSetVideoMode(VIDEO_MAX_RESOLUTION);
    ConSetWindow(2, 3, 3, 4);            // pixels x 16..31, y 20..57
    // In graphics mode the background is a palette value: 42 is red, which is stored in the pixels
    // as colour 4.
    ConSetBackground(42);
    ConClearWindow();
    // Two opposite corners of the filled area, then one pixel just beyond its left, right, top and
    // bottom sides.
    struct { int x, y, want; } probes[] = {
        {16, 20, 4}, {31, 57, 4}, {15, 20, 0}, {32, 40, 0}, {20, 19, 0}, {20, 58, 0},
    };
    for (auto& p : probes) EXPECT_EQ(GfxPixelAt(p.x, p.y), p.want) << p.x << "," << p.y;
}

// Counts the pixels that are not colour 0, both ends included. The coordinates are those of the
// screen and do not follow the view origin.
int CountPixels(int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) n += GfxPixelAt(x, y) != 0;
    return n;
}

TEST_F(Console, PixelsLinesAndRectanglesFollowTheViewOrigin) {
    ConSetVideoMode(VIDEO_MAX_RESOLUTION);
    GfxSetColour(12);
    GfxViewOrigin(100, 50);
    // The view origin shifts coordinates but does not clip: -1, -1 lands on screen pixel 99, 49.
    // GfxGetPixel applies the same shift, while GfxPixelAt reads the screen directly.
    GfxPixel(-1, -1);
    EXPECT_EQ(GfxPixelAt(99, 49), 12);
    EXPECT_EQ(GfxGetPixel(-1, -1), 12);
    GfxMoveTo(0, 0);
    GfxLineTo(10, 5);                    // 11 pixels, both ends included
    EXPECT_EQ(GfxPixelAt(100, 50), 12);
    EXPECT_EQ(GfxPixelAt(110, 55), 12);
    EXPECT_EQ(CountPixels(100, 50, 110, 55), 11);
    GfxLineTo(10, 0);                    // continues from the end point
    EXPECT_EQ(CountPixels(110, 50, 110, 55), 6);
    GfxViewOrigin(0, 0);
    // The first argument 0 draws the outline, 1 fills. The box is 10 by 5 with both corners
    // included: an outline of two full rows and three pixels on either side, 26 in all, against 50
    // when filled.
    GfxRectangle(0, 300, 300, 309, 304);
    EXPECT_EQ(CountPixels(300, 300, 309, 304), 2 * 10 + 2 * 3);
    EXPECT_EQ(GfxPixelAt(305, 302), 0);
    GfxRectangle(1, 320, 300, 329, 304);
    EXPECT_EQ(CountPixels(320, 300, 329, 304), 50);
    GfxPixel(-1, 700);                   // off the screen: ignored
    GfxRectangle(1, 630, 470, 700, 700); // clipped
    // What remains on the screen is x 630 to 639 and y 470 to 479, 10 by 10 pixels.
    EXPECT_EQ(CountPixels(630, 470, 639, 479), 100);
}

TEST_F(Console, EllipseTouchesTheMiddleOfEachSide) {
    ConSetVideoMode(VIDEO_MAX_RESOLUTION);
    GfxSetColour(15);
    GfxViewOrigin(200, 200);
    // The box is relative to the view origin, so on the screen it covers x 180 to 220 and y 190 to
    // 210, with its centre on pixel 200, 200.
    GfxEllipse(0, -20, -10, 20, 10);
    struct { int x, y, want; } outline[] = {
        {180, 200, 15}, {220, 200, 15}, {200, 190, 15}, {200, 210, 15},
        {200, 200, 0}, {180, 190, 0}, {220, 210, 0}, {179, 200, 0}, {200, 211, 0},
    };
    for (auto& p : outline) EXPECT_EQ(GfxPixelAt(p.x, p.y), p.want) << "outline " << p.x << "," << p.y;
    // Every row of the outline is symmetric about the centre.
    for (int y = 190; y <= 210; y++)
        for (int dx = 0; dx <= 20; dx++)
            ASSERT_EQ(GfxPixelAt(200 - dx, y), GfxPixelAt(200 + dx, y)) << y << " " << dx;
    GfxViewOrigin(0, 0);
    // 42 by 22 pixels has no middle pixel: the centre lies between columns 320 and 321. The
    // symmetry check below therefore pairs 320 - dx with 321 + dx, out to 300 and 341.
    GfxEllipse(1, 300, 100, 341, 121);  // even-sized box
    EXPECT_EQ(GfxPixelAt(320, 110), 15);
    EXPECT_EQ(GfxPixelAt(300, 110), 15);
    EXPECT_EQ(GfxPixelAt(341, 111), 15);
    EXPECT_EQ(GfxPixelAt(300, 100), 0);
    EXPECT_EQ(GfxPixelAt(341, 121), 0);
    for (int y = 100; y <= 121; y++)
        for (int dx = 0; dx <= 20; dx++)
            ASSERT_EQ(GfxPixelAt(320 - dx, y), GfxPixelAt(321 + dx, y)) << y << " " << dx;
}

TEST_F(Console, DrawingIsIgnoredInTextMode) {
    GfxSetColour(15);
    GfxPixel(5, 5);
    GfxRectangle(1, 0, 0, 50, 50);
    // Pixels are looked at after the switch to graphics, where anything drawn by the calls above
    // would have to show as a nonzero colour.
    ConSetVideoMode(VIDEO_MAX_RESOLUTION);
    EXPECT_EQ(CountPixels(0, 0, 50, 50), 0);
}

TEST_F(Console, PrintfAndDump) {
    ConSetCursor(1, 1);
    ConPrintf("%s %03d", "Ch", 7);
    ConSetCursor(25, 76);
    // Ends exactly in the bottom right cell. Wrap is off, so the screen does not scroll and "Ch
    // 007" stays in row 1.
    ConWrite("World");
    ConSetCursor(2, 1);
    ConWriteN("ab\0cd", 5);   // counted text writes exactly count characters
    EXPECT_EQ(ConCellAt(2, 3), 0x0700);
    // A dump row is 80 characters and a line feed, with one terminator after the last row: 25 * 81
    // + 1 bytes.
    char dump[CON_ROWS * (CON_COLS + 1) + 1];
    ConDumpText(dump, sizeof dump);
    std::string d = dump;
    ASSERT_EQ(d.size(), 25u * 81u);
    EXPECT_EQ(d.substr(0, 7), "Ch 007 ");
    EXPECT_EQ(d.substr(24 * 81 + 75), "World\n");
    // The zero character is stored in its cell as 0 but dumped as a space; otherwise the string
    // would end there and lose the rows below.
    EXPECT_EQ(d.substr(81, 6), "ab cd ");
    char small[10];
    ConDumpText(small, sizeof small);
    // A short buffer gets as much as fits with its terminator: nine characters in ten bytes.
    EXPECT_EQ(std::string(small), "Ch 007   ");
}

// The whole screen's cells and the cursor, to compare two ways of writing.
std::vector<uint16_t> CellsAndCursor() {
    std::vector<uint16_t> v;
    for (int r = 1; r <= CON_ROWS; r++)
        for (int c = 1; c <= CON_COLS; c++) v.push_back(ConCellAt(r, c));
    int row, col;
    ConGetCursor(&row, &col);
    // The cursor goes after the cells, so the cell at row r, column c keeps index (r - 1) *
    // CON_COLS + c - 1, which the test of ConPutTextAt uses.
    v.push_back((uint16_t)row);
    v.push_back((uint16_t)col);
    return v;
}

// row and col are relative to the window. In the second case 200 letters start at column 70: 11
// fill row 3, 160 fill rows 4 and 5, and 29 go to row 6.
struct RunCase { const char* label; int top, left, bottom, right, wrap, row, col; std::string text; };
const RunCase RunCases[] = {
    {"whole screen, text and line feeds", 1, 1, 25, 80, 0, 3, 70, "abcdefghijklmnop\nqr\rst"},
    {"whole screen, wrap into the next rows", 1, 1, 25, 80, 1, 3, 70, std::string(200, 'w') + "\nx"},
    {"bottom row with wrap scrolls", 1, 1, 25, 80, 1, 25, 75, "0123456789abcdef"},
    {"narrow window, wrap off cuts", 5, 10, 7, 14, 0, 1, 3, "ABCDEFG\nHIJKLMN\r12"},
    {"narrow window, wrap on scrolls it", 5, 10, 7, 14, 1, 2, 4, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
    {"one column", 4, 40, 8, 40, 1, 1, 1, "abc\ndef"},
    {"edge reached, then a carriage return", 5, 10, 7, 14, 0, 1, 1, "ABCDE\rF"},
};

// Text written in one call fills the cells exactly as its characters written
// one at a time do, whatever the window, wrap, edges and control characters.
TEST_F(Console, TextInOneCallEqualsItsCharactersOneByOne) {
    for (const RunCase& c : RunCases) {
        std::vector<uint16_t> result[2];
        for (int way = 0; way < 2; way++) {
            SetUp();
            ConSetCursor(1, 1);
            for (int r = 1; r <= 25; r++) {
                ConSetCursor(r, 1);
                // Every row gets its own letter, B in row 1 to Z in row 25, so that a scroll by
                // even one row changes the cells compared.
                ConWrite(std::string(80, (char)('A' + r)).c_str());
            }
            ConSetWindow(c.top, c.left, c.bottom, c.right);
            ConWrap(c.wrap);
            ConSetTextColour(14);
            ConSetCursor(c.row, c.col);
            if (way == 0) ConWriteN(c.text.data(), (int)c.text.size());
            else
                for (char ch : c.text) ConWriteN(&ch, 1);
            result[way] = CellsAndCursor();
        }
        EXPECT_EQ(result[0], result[1]) << c.label;
    }
}

// row and col are screen positions. Five letters from column 76 end at column 80 and fit; from 77
// they would need column 81. In the bottom right corner wrap decides, since filling that cell with
// wrap on scrolls the screen.
struct PutAtCase { const char* label; int row, col, wrap; const char* text; int written; };
const PutAtCase PutAtCases[] = {
    {"inside a row", 3, 10, 1, "Hello", 1},
    {"up to the right edge", 3, 76, 1, "Hello", 1},
    {"bottom right cell, wrap off", 25, 76, 0, "Hello", 1},
    {"bottom right cell, wrap on would scroll", 25, 76, 1, "Hello", 0},
    {"past the right edge", 3, 77, 0, "Hello", 0},
    {"a line feed in it", 3, 10, 0, "He\nllo", 0},
    {"a carriage return in it", 3, 10, 0, "He\rllo", 0},
    {"row beyond the screen", 26, 10, 0, "Hello", 0},
    {"column 0", 3, 0, 0, "Hello", 0},
    {"empty text", 3, 10, 1, "", 1},
};

// Text put at a screen position lands there in the colours given and leaves
// the window, cursor and colours alone; text that would not stay on its row
// is refused and changes nothing.
TEST_F(Console, TextPutAtAPositionLeavesTheConsoleAlone) {
    for (const PutAtCase& c : PutAtCases) {
        SetUp();
        // Rows 3 and 25 of the cases lie outside this window, so the text must land there without
        // being clipped or shifted by it.
        ConSetWindow(6, 2, 24, 79);
        ConSetCursor(4, 7);
        ConWrap(c.wrap);
        ConSetTextColour(3);
        ConSetBackground(1);
        std::vector<uint16_t> before = CellsAndCursor();
        int n = (int)strlen(c.text);
        EXPECT_EQ(ConPutTextAt(c.row, c.col, 14, 4, c.text), c.written) << c.label;
        std::vector<uint16_t> after = CellsAndCursor();
        if (c.written) {
            for (int i = 0; i < n; i++) {
                EXPECT_EQ(ConCellAt(c.row, c.col + i), (uint16_t)((unsigned char)c.text[i] | 0x4E00)) << c.label;
                // Puts the old cells back into the copy, so that the comparison below covers the
                // rest of the screen and the cursor. After a refusal nothing is put back, and the
                // whole screen must be unchanged.
                after[(c.row - 1) * CON_COLS + c.col - 1 + i] = before[(c.row - 1) * CON_COLS + c.col - 1 + i];
            }
        }
        EXPECT_EQ(after, before) << c.label;
        int top, left, bottom, right;
        ConGetWindow(&top, &left, &bottom, &right);
        EXPECT_EQ(top * 1000000 + left * 10000 + bottom * 100 + right, 6022479) << c.label;
        EXPECT_EQ(ConGetTextColour(), 3) << c.label;
        EXPECT_EQ(ConGetBackground(), 1) << c.label;
    }
}

// A cursor past the right edge of the window comes back to the edge, as a
// save and restore of the console would leave it.
TEST_F(Console, TextPutAtAPositionBringsACursorPastTheEdgeBack) {
    ConSetWindow(6, 2, 24, 79);
    // The window is 78 columns wide, so this is its last one, screen column 79. With wrap off the
    // x leaves the cursor past the edge, where a further letter would be cut.
    ConSetCursor(3, 78);
    ConWrite("x");
    ASSERT_EQ(ConPutTextAt(1, 1, 7, 0, "abc"), 1);
    ConWrite("y");
    // The y replaces the x at screen row 8, column 79, because the call moved the cursor back onto
    // the last column.
    EXPECT_EQ(Text(8, 79, 1), "y");
}

}  // namespace
