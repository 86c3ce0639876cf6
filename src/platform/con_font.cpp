// The small built-in font that draws the text of the graphics frame into its
// image (the PNG of the plot): 5 x 7 glyphs of our own for the printable
// ASCII characters and the degree sign, drawn twice as tall, and the
// single and double frame characters drawn as lines through the cell.
// Other characters show as their cell's background.
#include "platform/con_internal.h"
#include <cstring>

// One glyph: seven rows of five dots, '#' set, separated by blanks.
struct FontGlyph { unsigned char Code; const char* Rows; };

// Each string must hold exactly 41 characters, seven rows of five and six blanks, because
// BuildFont finds a dot by its position alone and never looks at the blanks. The order of the
// entries is free, as they are stored by Code. A code without an entry, such as the blank, keeps
// seven empty rows.
static const FontGlyph Glyphs[] = {
    {'!', "..#.. ..#.. ..#.. ..#.. ..#.. ..... ..#.."},
    {'"', ".#.#. .#.#. ..... ..... ..... ..... ....."},
    {'#', ".#.#. .#.#. ##### .#.#. ##### .#.#. .#.#."},
    {'$', "..#.. .#### #.#.. .###. ..#.# ####. ..#.."},
    {'%', "##... ##..# ...#. ..#.. .#... #..## ...##"},
    {'&', ".##.. #..#. #.#.. .#... #.#.# #..#. .##.#"},
    {'\'', "..#.. ..#.. ..... ..... ..... ..... ....."},
    {'(', "...#. ..#.. .#... .#... .#... ..#.. ...#."},
    {')', ".#... ..#.. ...#. ...#. ...#. ..#.. .#..."},
    {'*', "..... ..#.. #.#.# .###. #.#.# ..#.. ....."},
    {'+', "..... ..#.. ..#.. ##### ..#.. ..#.. ....."},
    {',', "..... ..... ..... ..... .##.. ..#.. .#..."},
    {'-', "..... ..... ..... ##### ..... ..... ....."},
    {'.', "..... ..... ..... ..... ..... .##.. .##.."},
    {'/', "..... ....# ...#. ..#.. .#... #.... ....."},
    {'0', ".###. #...# #..## #.#.# ##..# #...# .###."},
    {'1', "..#.. .##.. ..#.. ..#.. ..#.. ..#.. .###."},
    {'2', ".###. #...# ....# ...#. ..#.. .#... #####"},
    {'3', "##### ...#. ..#.. ...#. ....# #...# .###."},
    {'4', "...#. ..##. .#.#. #..#. ##### ...#. ...#."},
    {'5', "##### #.... ####. ....# ....# #...# .###."},
    {'6', "..##. .#... #.... ####. #...# #...# .###."},
    {'7', "##### ....# ...#. ..#.. .#... .#... .#..."},
    {'8', ".###. #...# #...# .###. #...# #...# .###."},
    {'9', ".###. #...# #...# .#### ....# ...#. .##.."},
    {':', "..... .##.. .##.. ..... .##.. .##.. ....."},
    {';', "..... .##.. .##.. ..... .##.. ..#.. .#..."},
    {'<', "...#. ..#.. .#... #.... .#... ..#.. ...#."},
    {'=', "..... ..... ##### ..... ##### ..... ....."},
    {'>', ".#... ..#.. ...#. ....# ...#. ..#.. .#..."},
    {'?', ".###. #...# ....# ...#. ..#.. ..... ..#.."},
    {'@', ".###. #...# ....# .##.# #.#.# #.#.# .###."},
    {'A', ".###. #...# #...# ##### #...# #...# #...#"},
    {'B', "####. #...# #...# ####. #...# #...# ####."},
    {'C', ".###. #...# #.... #.... #.... #...# .###."},
    {'D', "###.. #..#. #...# #...# #...# #..#. ###.."},
    {'E', "##### #.... #.... ####. #.... #.... #####"},
    {'F', "##### #.... #.... ####. #.... #.... #...."},
    {'G', ".###. #...# #.... #.### #...# #...# .####"},
    {'H', "#...# #...# #...# ##### #...# #...# #...#"},
    {'I', ".###. ..#.. ..#.. ..#.. ..#.. ..#.. .###."},
    {'J', "..### ...#. ...#. ...#. ...#. #..#. .##.."},
    {'K', "#...# #..#. #.#.. ##... #.#.. #..#. #...#"},
    {'L', "#.... #.... #.... #.... #.... #.... #####"},
    {'M', "#...# ##.## #.#.# #.#.# #...# #...# #...#"},
    {'N', "#...# #...# ##..# #.#.# #..## #...# #...#"},
    {'O', ".###. #...# #...# #...# #...# #...# .###."},
    {'P', "####. #...# #...# ####. #.... #.... #...."},
    {'Q', ".###. #...# #...# #...# #.#.# #..#. .##.#"},
    {'R', "####. #...# #...# ####. #.#.. #..#. #...#"},
    {'S', ".#### #.... #.... .###. ....# ....# ####."},
    {'T', "##### ..#.. ..#.. ..#.. ..#.. ..#.. ..#.."},
    {'U', "#...# #...# #...# #...# #...# #...# .###."},
    {'V', "#...# #...# #...# #...# #...# .#.#. ..#.."},
    {'W', "#...# #...# #...# #.#.# #.#.# #.#.# .#.#."},
    {'X', "#...# #...# .#.#. ..#.. .#.#. #...# #...#"},
    {'Y', "#...# #...# #...# .#.#. ..#.. ..#.. ..#.."},
    {'Z', "##### ....# ...#. ..#.. .#... #.... #####"},
    {'[', ".###. .#... .#... .#... .#... .#... .###."},
    {'\\', "..... #.... .#... ..#.. ...#. ....# ....."},
    {']', ".###. ...#. ...#. ...#. ...#. ...#. .###."},
    {'^', "..#.. .#.#. #...# ..... ..... ..... ....."},
    {'_', "..... ..... ..... ..... ..... ..... #####"},
    {'`', ".#... ..#.. ..... ..... ..... ..... ....."},
    {'a', "..... ..... .###. ....# .#### #...# .####"},
    {'b', "#.... #.... #.##. ##..# #...# #...# ####."},
    {'c', "..... ..... .###. #.... #.... #...# .###."},
    {'d', "....# ....# .##.# #..## #...# #...# .####"},
    {'e', "..... ..... .###. #...# ##### #.... .###."},
    {'f', "..##. .#..# .#... ###.. .#... .#... .#..."},
    {'g', "..... ..... .#### #...# .#### ....# .###."},
    {'h', "#.... #.... #.##. ##..# #...# #...# #...#"},
    {'i', "..#.. ..... .##.. ..#.. ..#.. ..#.. .###."},
    {'j', "...#. ..... ..##. ...#. ...#. #..#. .##.."},
    {'k', "#.... #.... #..#. #.#.. ##... #.#.. #..#."},
    {'l', ".##.. ..#.. ..#.. ..#.. ..#.. ..#.. .###."},
    {'m', "..... ..... ##.#. #.#.# #.#.# #...# #...#"},
    {'n', "..... ..... #.##. ##..# #...# #...# #...#"},
    {'o', "..... ..... .###. #...# #...# #...# .###."},
    {'p', "..... ..... ####. #...# ####. #.... #...."},
    {'q', "..... ..... .##.# #..## .#### ....# ....#"},
    {'r', "..... ..... #.##. ##..# #.... #.... #...."},
    {'s', "..... ..... .###. #.... .###. ....# ####."},
    {'t', ".#... .#... ###.. .#... .#... .#..# ..##."},
    {'u', "..... ..... #...# #...# #...# #..## .##.#"},
    {'v', "..... ..... #...# #...# #...# .#.#. ..#.."},
    {'w', "..... ..... #...# #...# #.#.# #.#.# .#.#."},
    {'x', "..... ..... #...# .#.#. ..#.. .#.#. #...#"},
    {'y', "..... ..... #...# #...# .#### ....# .###."},
    {'z', "..... ..... ##### ...#. ..#.. .#... #####"},
    {'{', "...#. ..#.. ..#.. .#... ..#.. ..#.. ...#."},
    {'|', "..#.. ..#.. ..#.. ..#.. ..#.. ..#.. ..#.."},
    {'}', ".#... ..#.. ..#.. ...#. ..#.. ..#.. .#..."},
    {'~', "..... ..... .#... #.#.# ...#. ..... ....."},
    {0xF8, ".##.. #..#. #..#. .##.. ..... ..... ....."},   // degree sign
};
// A glyph fills 5 columns from the cell's second pixel column on and 7 * 2 = 14 pixel rows, so a
// cell must be at least 6 pixels wide and 14 tall to hold it.
enum { GLYPH_COLUMNS = 5, GLYPH_ROWS = 7, GLYPH_LEFT = 1, GLYPH_ROW_PIXELS = 2 };

// Frame characters: which of the four half-lines (up, down, left, right)
// run from the cell's centre. Double lines are drawn single.
enum { LINE_UP = 1, LINE_DOWN = 2, LINE_LEFT = 4, LINE_RIGHT = 8 };
// Lines is a sum of LINE_ bits and must not be 0, since FontDrawCell takes 0 to mean that the code
// is no frame character. The tee 0xC3 has up, down and right: 1 + 2 + 8 = 11.
struct FrameGlyph { unsigned char Code; uint8_t Lines; };
// The single and the double form of a shape share one mask. The characters that mix single and
// double lines have no entry, so they leave only the background.
static const FrameGlyph Frames[] = {
    {0xB3, LINE_UP | LINE_DOWN}, {0xBA, LINE_UP | LINE_DOWN},
    {0xC4, LINE_LEFT | LINE_RIGHT}, {0xCD, LINE_LEFT | LINE_RIGHT},
    {0xDA, LINE_DOWN | LINE_RIGHT}, {0xC9, LINE_DOWN | LINE_RIGHT},
    {0xBF, LINE_DOWN | LINE_LEFT}, {0xBB, LINE_DOWN | LINE_LEFT},
    {0xC0, LINE_UP | LINE_RIGHT}, {0xC8, LINE_UP | LINE_RIGHT},
    {0xD9, LINE_UP | LINE_LEFT}, {0xBC, LINE_UP | LINE_LEFT},
    {0xC3, LINE_UP | LINE_DOWN | LINE_RIGHT}, {0xCC, LINE_UP | LINE_DOWN | LINE_RIGHT},
    {0xB4, LINE_UP | LINE_DOWN | LINE_LEFT}, {0xB9, LINE_UP | LINE_DOWN | LINE_LEFT},
    {0xC2, LINE_DOWN | LINE_LEFT | LINE_RIGHT}, {0xCB, LINE_DOWN | LINE_LEFT | LINE_RIGHT},
    {0xC1, LINE_UP | LINE_LEFT | LINE_RIGHT}, {0xCA, LINE_UP | LINE_LEFT | LINE_RIGHT},
    {0xC5, LINE_UP | LINE_DOWN | LINE_LEFT | LINE_RIGHT}, {0xCE, LINE_UP | LINE_DOWN | LINE_LEFT | LINE_RIGHT},
};

// Dot rows of each code (bit 4 the leftmost dot), and the frame lines;
// built on first use from the tables above.
static uint8_t GlyphBits[256][GLYPH_ROWS];
// Indexed by character code; 0 sends the code on to the glyph drawing.
static uint8_t FrameLines[256];
static uint8_t Solid[256];   // 1: full block
static int Built;

// Writes only the codes in the tables and relies on the static arrays starting out as zeros for
// the rest.
static void BuildFont() {
    for (const FontGlyph& g : Glyphs)
        for (int r = 0; r < GLYPH_ROWS; r++) {
            // Packs one row into five bits. The top row of 'A', ".###.", sets 0x08, 0x04 and 0x02,
            // which gives 0x0E. A row takes six characters with its blank, so the last dot (row 6,
            // column 4) is at 6 * 6 + 4 = 40, the end of the string.
            uint8_t bits = 0;
            for (int c = 0; c < GLYPH_COLUMNS; c++)
                if (g.Rows[r * (GLYPH_COLUMNS + 1) + c] == '#') bits |= (uint8_t)(0x10 >> c);
            GlyphBits[g.Code][r] = bits;
        }
    for (const FrameGlyph& f : Frames) FrameLines[f.Code] = f.Lines;
    Solid[0xDB] = 1;
    // Set last, after all three tables are filled. It is a plain flag without a lock, so the first
    // drawing must not run on two threads at once.
    Built = 1;
}

// Draws character code in colour fg over the cell whose top left pixel is
// (x0, y0), h pixels tall and GFX_CELL_WIDTH wide, in image (row stride
// GFX_WIDTH). The cell is already filled with its background.
void FontDrawCell(uint8_t* image, int x0, int y0, int h, unsigned char code, uint8_t fg) {
    if (!Built) BuildFont();
    // One byte is one pixel. Nothing below clips, so the whole cell must lie inside the image.
    uint8_t* base = image + (size_t)y0 * GFX_WIDTH + x0;
    // The full block covers the cell to its edges, so that neighbouring blocks join without a gap.
    if (Solid[code]) {
        for (int y = 0; y < h; y++) memset(base + (size_t)y * GFX_WIDTH, fg, GFX_CELL_WIDTH);
        return;
    }
    if (uint8_t lines = FrameLines[code]) {
        // Both strokes pass through this centre pixel. With h = 16, cy is 8, and the corner 0xDA
        // (down and right) runs from row 8 to row 15 and from column cx to the right edge.
        int cx = GFX_CELL_WIDTH / 2 - 1, cy = h / 2;
        // A missing half-line shortens the stroke to the centre instead of dropping it. A plain
        // horizontal line thus sets one pixel here, which the second loop covers again.
        for (int y = (lines & LINE_UP) ? 0 : cy; y <= ((lines & LINE_DOWN) ? h - 1 : cy); y++)
            base[(size_t)y * GFX_WIDTH + cx] = fg;
        // The stroke reaches the outermost pixel on each side it has, which makes the frame
        // continuous from cell to cell.
        for (int x = (lines & LINE_LEFT) ? 0 : cx; x <= ((lines & LINE_RIGHT) ? GFX_CELL_WIDTH - 1 : cx); x++)
            base[(size_t)cy * GFX_WIDTH + x] = fg;
        return;
    }
    // Centres the 14 glyph rows; an odd pixel goes below. With h = 16 one row stays free above and
    // one below, with h = 19 two above and three below.
    int top = (h - GLYPH_ROWS * GLYPH_ROW_PIXELS) / 2;
    for (int r = 0; r < GLYPH_ROWS; r++) {
        uint8_t bits = GlyphBits[code][r];
        // Skipping empty rows changes no pixel; a code without a glyph ends up here seven times.
        if (!bits) continue;
        for (int dy = 0; dy < GLYPH_ROW_PIXELS; dy++) {
            // Each dot row is drawn on two pixel rows. With h = 16, row 3 lands on pixel rows 1 +
            // 6 = 7 and 8 of the cell.
            uint8_t* row = base + (size_t)(top + r * GLYPH_ROW_PIXELS + dy) * GFX_WIDTH + GLYPH_LEFT;
            // The mask must run in the same order as in BuildFont, or the glyphs come out
            // mirrored. Clear dots are not written, so the background already in the cell shows
            // through.
            for (int c = 0; c < GLYPH_COLUMNS; c++)
                if (bits & (0x10 >> c)) row[c] = fg;
        }
    }
}
