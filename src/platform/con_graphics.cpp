// The 640 x 480, 16-colour frame buffer of the graphics mode: drawing colour,
// view origin, current position, pixels, lines, rectangles and ellipses.
// Pixels live in ConScreen.Pixels; every drawing call is ignored in text mode.
#include "platform/con_internal.h"
#include <cstring>

static short DrawColour = 15;
static int OriginX, OriginY;   // screen position of view coordinate (0, 0)
static int PosX, PosY;         // current position, view coordinates

// The 16 VGA colours as 6-bit red, green, blue, in colour number order.
static const uint8_t VgaPalette[16][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
    {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
    {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
};

// The colour number nearest to a palette value blue * 65536 + green * 256 + red.
int GfxNearestColour(long palette) {
    int red = (int)(palette & 0xFF), green = (int)((palette >> 8) & 0xFF);
    int blue = (int)((palette >> 16) & 0xFF);
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < 16; i++) {
        long dr = red - VgaPalette[i][0], dg = green - VgaPalette[i][1], db = blue - VgaPalette[i][2];
        long d = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || d < bestDistance) bestDistance = d, best = i;
    }
    return best;
}

void GfxResetState() {
    DrawColour = 15;
    OriginX = OriginY = PosX = PosY = 0;
}

static void PutPixel(int x, int y) {
    x += OriginX, y += OriginY;
    if (x < 0 || x >= GFX_WIDTH || y < 0 || y >= GFX_HEIGHT) return;
    if (ConScreen.Pixels[y][x] == DrawColour) return;
    ConScreen.Pixels[y][x] = (uint8_t)DrawColour;
    ConScreen.PixelWrites++;
    ConMarkDirty(y * CON_ROWS / GFX_HEIGHT, x / GFX_CELL_WIDTH);
}

void GfxSetColour(short colour) { DrawColour = (short)(colour & 15); }
short GfxGetColour() { return DrawColour; }

void GfxViewOrigin(int x, int y) {
    if (!ConScreen.Graphics) return;
    OriginX = x, OriginY = y;
}

void GfxMoveTo(int x, int y) {
    if (!ConScreen.Graphics) return;
    PosX = x, PosY = y;
}

void GfxPixel(int x, int y) {
    if (ConScreen.Graphics) PutPixel(x, y);
}

static void DrawLine(int x0, int y0, int x1, int y1) {
    int dx = x1 > x0 ? x1 - x0 : x0 - x1, sx = x0 < x1 ? 1 : -1;
    int dy = y1 > y0 ? y0 - y1 : y1 - y0, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        PutPixel(x0, y0);
        if (x0 == x1 && y0 == y1) return;
        int e2 = 2 * err;
        if (e2 >= dy) err += dy, x0 += sx;
        if (e2 <= dx) err += dx, y0 += sy;
    }
}

// A line from the current position, which moves to the end point.
void GfxLineTo(int x, int y) {
    if (!ConScreen.Graphics) return;
    DrawLine(PosX, PosY, x, y);
    PosX = x, PosY = y;
}

static void Order(int* a, int* b) {
    if (*a > *b) { int t = *a; *a = *b; *b = t; }
}

static void Span(int x0, int x1, int y) {
    for (int x = x0; x <= x1; x++) PutPixel(x, y);
}

// Corners are inclusive, in any order.
void GfxRectangle(int filled, int x1, int y1, int x2, int y2) {
    if (!ConScreen.Graphics) return;
    Order(&x1, &x2);
    Order(&y1, &y2);
    if (filled) {
        for (int y = y1; y <= y2; y++) Span(x1, x2, y);
        return;
    }
    DrawLine(x1, y1, x2, y1);
    DrawLine(x1, y2, x2, y2);
    DrawLine(x1, y1, x1, y2);
    DrawLine(x2, y1, x2, y2);
}

// One step of the ellipse: the point (dx, dy) from the centre in all four
// quadrants. An even-sized box has two centre columns or rows, xl..xr, yt..yb.
struct EllipseBox { int xl, xr, yt, yb, filled; };

static void EllipsePoints(const EllipseBox& e, int dx, int dy) {
    if (e.filled) {
        Span(e.xl - dx, e.xr + dx, e.yt - dy);
        Span(e.xl - dx, e.xr + dx, e.yb + dy);
        return;
    }
    PutPixel(e.xl - dx, e.yt - dy);
    PutPixel(e.xr + dx, e.yt - dy);
    PutPixel(e.xl - dx, e.yb + dy);
    PutPixel(e.xr + dx, e.yb + dy);
}

// The ellipse inscribed in the box (x1, y1)..(x2, y2): it touches the middle
// of each side. Midpoint algorithm in integers.
void GfxEllipse(int filled, int x1, int y1, int x2, int y2) {
    if (!ConScreen.Graphics) return;
    Order(&x1, &x2);
    Order(&y1, &y2);
    long long a = (x2 - x1) / 2, b = (y2 - y1) / 2;
    EllipseBox e = {x1 + (int)a, x2 - (int)a, y1 + (int)b, y2 - (int)b, filled};
    if (a == 0 || b == 0) {
        GfxRectangle(1, x1, y1, x2, y2);
        return;
    }
    long long a2 = a * a, b2 = b * b;
    long long x = 0, y = b;
    long long px = 0, py = 2 * a2 * y;
    long long p = b2 - a2 * b + a2 / 4;
    while (px < py) {
        EllipsePoints(e, (int)x, (int)y);
        x++;
        px += 2 * b2;
        if (p < 0) {
            p += b2 + px;
        } else {
            y--;
            py -= 2 * a2;
            p += b2 + px - py;
        }
    }
    p = b2 * (x * x + x) + b2 / 4 + a2 * (y - 1) * (y - 1) - a2 * b2;
    while (y >= 0) {
        EllipsePoints(e, (int)x, (int)y);
        y--;
        py -= 2 * a2;
        if (p > 0) {
            p += a2 - py;
        } else {
            x++;
            px += 2 * b2;
            p += a2 - py + px;
        }
    }
}

// The whole screen in the background colour, text included.
void GfxClear() {
    if (!ConScreen.Graphics) return;
    int top, left, bottom, right, row, col;
    ConGetWindow(&top, &left, &bottom, &right);
    ConGetCursor(&row, &col);
    ConSetWindow(1, 1, CON_ROWS, CON_COLS);
    ConClearWindow();
    ConSetWindow(top, left, bottom, right);
    ConSetCursor(row, col);
}

uint8_t GfxPixelAt(int x, int y) {
    if (!ConScreen.Graphics || x < 0 || x >= GFX_WIDTH || y < 0 || y >= GFX_HEIGHT) return 0;
    return ConScreen.Pixels[y][x];
}

short GfxGetPixel(int x, int y) { return GfxPixelAt(x + OriginX, y + OriginY); }

void FontDrawCell(uint8_t* image, int x0, int y0, int h, unsigned char code, uint8_t fg);

// The frame as the operator sees it: the pixels, and over them every cell of
// text written in graphics mode, in its colours and the built-in font.
void GfxFrameImage(uint8_t* out) {
    memcpy(out, ConScreen.Pixels, sizeof ConScreen.Pixels);
    if (!ConScreen.Graphics) return;
    for (int r = 0; r < CON_ROWS; r++) {
        int y0 = GfxTextRowTop(r), h = GfxTextRowTop(r + 1) - y0;
        for (int c = 0; c < CON_COLS; c++) {
            if (!ConScreen.TextCell[r][c]) continue;
            uint16_t cell = ConScreen.Cells[r][c];
            uint8_t fg = (uint8_t)((cell >> 8) & 15), bg = (uint8_t)(cell >> 12);
            int x0 = c * GFX_CELL_WIDTH;
            for (int y = y0; y < y0 + h; y++) memset(out + (size_t)y * GFX_WIDTH + x0, bg, GFX_CELL_WIDTH);
            if (fg != bg) FontDrawCell(out, x0, y0, h, (unsigned char)(cell & 0xFF), fg);
        }
    }
}

void GfxPaletteRgb(uint8_t out[16][3]) {
    for (int i = 0; i < 16; i++)
        for (int k = 0; k < 3; k++) out[i][k] = (uint8_t)((VgaPalette[i][k] * 255 + 31) / 63);
}
