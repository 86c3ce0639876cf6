// The virtual 80 x 25 text console: cells of CP437 characters with VGA
// attributes, the text window, the cursor, wrap, colours, scrolling and the
// two video modes. Owns ConScreen; a back end (terminal or headless) renders it.
#include "platform/con_internal.h"
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unistd.h>

ConScreenRecord ConScreen;

enum { CON_PRINTF_SIZE = 2048 };   // longer than a whole screen of text

static const ConBackendOps* Backend = &HeadlessBackendOps;
static int BackendNumber = CON_BACKEND_HEADLESS;
static int VideoMode = VIDEO_DEFAULT_TEXT;
static int WinTop = 1, WinLeft = 1, WinBottom = CON_ROWS, WinRight = CON_COLS;
static int CurRow = 1, CurCol = 1;   // window-relative; CurCol is width + 1 past the edge
static short TextColour = 7;
static long BackgroundColour = 0;
static uint8_t Attr = 0x07;
static int WrapOn = 1;

void GfxResetState();
int  GfxNearestColour(long palette);

const ConBackendOps* ConActiveBackend() { return Backend; }

void ConMarkAllDirty() {
    memset(ConScreen.Dirty, 1, sizeof ConScreen.Dirty);
    ConScreen.AnyDirty = 1;
}

static int WinHeight() { return WinBottom - WinTop + 1; }
static int WinWidth() { return WinRight - WinLeft + 1; }

// The attribute of new text: in graphics mode the background is the nearest
// of the 16 colours to the palette value and nothing blinks.
static uint8_t AttrOf(short text, long background) {
    if (ConScreen.Graphics) return (uint8_t)((text & 15) | (GfxNearestColour(background) << 4));
    return (uint8_t)((text & 15) | ((background & 7) << 4) | ((text & 16) ? 0x80 : 0));
}

static void UpdateAttr() { Attr = AttrOf(TextColour, BackgroundColour); }

// Keeps the back end's idea of the cursor on the screen.
static void SyncCursor() {
    int col = CurCol > WinWidth() ? WinWidth() : CurCol;
    ConScreen.CursorRow = WinTop + CurRow - 2;
    ConScreen.CursorCol = WinLeft + col - 2;
}

static void PutCell(int row, int col, uint16_t cell, int text) {
    if (ConScreen.Cells[row][col] != cell || ConScreen.TextCell[row][col] != text) {
        ConScreen.Cells[row][col] = cell;
        ConScreen.TextCell[row][col] = (uint8_t)text;
        ConMarkDirty(row, col);
    }
}

// Fills screen rows top..bottom (0-based) of the window with blanks in the
// current colours; in graphics mode the pixels under them take the background.
static void BlankRows(int top, int bottom) {
    uint16_t blank = (uint16_t)(' ' | (Attr << 8));
    for (int r = top; r <= bottom; r++)
        for (int c = WinLeft - 1; c < WinRight; c++) PutCell(r, c, blank, 0);
    if (!ConScreen.Graphics) return;
    uint8_t colour = (uint8_t)GfxNearestColour(BackgroundColour);
    int x0 = (WinLeft - 1) * GFX_CELL_WIDTH, x1 = WinRight * GFX_CELL_WIDTH;
    for (int y = GfxTextRowTop(top); y < GfxTextRowTop(bottom + 1); y++)
        memset(&ConScreen.Pixels[y][x0], colour, (size_t)(x1 - x0));
    ConScreen.PixelWrites++;
}

static void ResetScreen() {
    ConScreen.Graphics = VideoMode == VIDEO_MAX_RESOLUTION;
    WinTop = 1, WinLeft = 1, WinBottom = CON_ROWS, WinRight = CON_COLS;
    CurRow = 1, CurCol = 1;
    memset(ConScreen.Pixels, 0, sizeof ConScreen.Pixels);
    ConScreen.PixelWrites++;
    for (int r = 0; r < CON_ROWS; r++)
        for (int c = 0; c < CON_COLS; c++) ConScreen.Cells[r][c] = 0x0720;
    memset(ConScreen.TextCell, 0, sizeof ConScreen.TextCell);
    ConMarkAllDirty();
    GfxResetState();
    UpdateAttr();
    SyncCursor();
}

static void ResetConsole() {
    VideoMode = VIDEO_DEFAULT_TEXT;
    TextColour = 7;
    BackgroundColour = 0;
    WrapOn = 1;
    ConScreen.CursorShown = 1;
    ResetScreen();
}

static const char* StartFailure = "";   // why the last start of the terminal failed
const char* ConStartError() { return StartFailure; }

int ConStartOnTerminal(int inFd, int outFd, const char* termName) {
    ConStop();
    ResetConsole();
    StartFailure = "";
    if (!TerminalBackendOps.Start(inFd, outFd, termName)) {
        StartFailure = TermStartError();
        return 0;
    }
    Backend = &TerminalBackendOps;
    BackendNumber = CON_BACKEND_TERMINAL;
    ConFlush(1);
    return 1;
}

int ConStart(int backend) {
    ConStop();
    ResetConsole();
    StartFailure = "";
    if (backend != CON_BACKEND_TERMINAL) return 1;
    if (!isatty(0) || !isatty(1)) {
        StartFailure = "standard input and output must be a terminal";
        return 0;
    }
    // Only the character set follows the user's locale: numbers keep the
    // decimal point that the sentences and screens need.
    setlocale(LC_CTYPE, "");
    return ConStartOnTerminal(0, 1, nullptr);
}

void ConStop() {
    Backend->Stop();
    Backend = &HeadlessBackendOps;
    BackendNumber = CON_BACKEND_HEADLESS;
}

int ConBackend() { return BackendNumber; }
void ConSuspend() { Backend->Suspend(); }
void ConResume() { Backend->Resume(); }
void ConClearSuspended() {
    if (BackendNumber == CON_BACKEND_TERMINAL) TermClearSuspended();
}
void ConFlush(int force) { Backend->Flush(force); }
void ConRepaintAll() { Backend->RepaintAll(); }
void ConEmergencyRestore() { TermEmergencyRestore(); }

// Next line at the window's left column; below the bottom the window scrolls.
static void NewLine() {
    CurCol = 1;
    if (CurRow < WinHeight()) CurRow++;
    else ConScroll(1);
}

static void PutChar(unsigned char ch) {
    if (ch == '\n') { NewLine(); return; }
    if (ch == '\r') { CurCol = 1; return; }
    if (CurCol > WinWidth()) {
        if (!WrapOn) return;   // cut at the right edge
        NewLine();
    }
    PutCell(WinTop + CurRow - 2, WinLeft + CurCol - 2, (uint16_t)(ch | (Attr << 8)), 1);
    CurCol++;
    if (CurCol > WinWidth() && WrapOn) NewLine();
}

// Characters that PutChar takes as more than a cell.
static inline int MovesCursor(unsigned char ch) { return ch == '\n' || ch == '\r'; }

// Plain characters go onto the row as one run up to the right edge, control
// characters and the edge one at a time, as PutChar takes them.
void ConWriteN(const char* text, int count) {
    int width = WinWidth();
    for (int i = 0; i < count;) {
        unsigned char ch = (unsigned char)text[i];
        if (MovesCursor(ch) || CurCol > width) {
            PutChar(ch);
            i++;
            continue;
        }
        int row = WinTop + CurRow - 2, col = WinLeft + CurCol - 2;
        int end = i + (width - CurCol + 1);
        if (end > count) end = count;
        int k = i;
        for (; k < end && !MovesCursor((unsigned char)text[k]); k++, col++)
            PutCell(row, col, (uint16_t)((unsigned char)text[k] | (Attr << 8)), 1);
        CurCol += k - i;
        i = k;
        if (CurCol > width && WrapOn) NewLine();
    }
    SyncCursor();
}

int ConPutTextAt(int row, int col, short colour, long background, const char* text) {
    if (row < 1 || row > CON_ROWS || col < 1 || col > CON_COLS) return 0;
    int count = 0;
    for (; text[count]; count++)
        if (MovesCursor((unsigned char)text[count]) || col + count > CON_COLS) return 0;
    if (WrapOn && row == CON_ROWS && col + count - 1 == CON_COLS) return 0;   // the screen would scroll
    uint16_t attr = (uint16_t)(AttrOf(colour, background) << 8);
    for (int i = 0; i < count; i++) PutCell(row - 1, col - 1 + i, (uint16_t)((unsigned char)text[i] | attr), 1);
    if (CurCol > WinWidth()) {
        CurCol = WinWidth();
        SyncCursor();
    }
    return 1;
}

void ConWrite(const char* text) { ConWriteN(text, (int)strlen(text)); }

void ConPrintf(const char* format, ...) {
    char buf[CON_PRINTF_SIZE];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    if (n < 0) return;
    ConWriteN(buf, n < (int)sizeof buf ? n : (int)sizeof buf - 1);
}

static int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

void ConSetCursor(int row, int col) {
    CurRow = Clamp(row, 1, WinHeight());
    CurCol = Clamp(col, 1, WinWidth());
    SyncCursor();
}

void ConGetCursor(int* row, int* col) {
    *row = CurRow;
    *col = CurCol > WinWidth() ? WinWidth() : CurCol;
}

// Bounds beyond the screen (row 30 for "the bottom") are clipped; a window
// that is empty after clipping leaves the current one in force.
void ConSetWindow(int top, int left, int bottom, int right) {
    top = Clamp(top, 1, CON_ROWS);
    bottom = Clamp(bottom, 1, CON_ROWS);
    left = Clamp(left, 1, CON_COLS);
    right = Clamp(right, 1, CON_COLS);
    if (bottom < top || right < left) return;
    WinTop = top, WinLeft = left, WinBottom = bottom, WinRight = right;
    CurRow = 1, CurCol = 1;
    SyncCursor();
}

void ConGetWindow(int* top, int* left, int* bottom, int* right) {
    *top = WinTop, *left = WinLeft, *bottom = WinBottom, *right = WinRight;
}

// Positive lines move the text up, negative down; freed rows are blank.
void ConScroll(int lines) {
    int height = WinHeight();
    int top = WinTop - 1, bottom = WinBottom - 1;
    if (lines >= height || lines <= -height) { BlankRows(top, bottom); return; }
    if (lines == 0) return;
    int n = lines > 0 ? lines : -lines;
    for (int i = 0; i < height - n; i++) {
        int dst = lines > 0 ? top + i : bottom - i;
        int src = lines > 0 ? dst + n : dst - n;
        for (int c = WinLeft - 1; c < WinRight; c++)
            PutCell(dst, c, ConScreen.Cells[src][c], ConScreen.TextCell[src][c]);
    }
    if (lines > 0) BlankRows(bottom - n + 1, bottom);
    else BlankRows(top, top + n - 1);
}

void ConClearWindow() {
    BlankRows(WinTop - 1, WinBottom - 1);
    CurRow = 1, CurCol = 1;
    SyncCursor();
}

void ConSetTextColour(short colour) {
    TextColour = colour;
    UpdateAttr();
}

short ConGetTextColour() { return TextColour; }

void ConSetBackground(long colour) {
    BackgroundColour = colour;
    UpdateAttr();
}

long ConGetBackground() { return BackgroundColour; }

int ConCursorVisible(int on) {
    int was = ConScreen.CursorShown;
    ConScreen.CursorShown = on ? 1 : 0;
    return was;
}

int ConWrap(int on) {
    int was = WrapOn;
    WrapOn = on ? 1 : 0;
    return was;
}

int ConSetVideoMode(int mode) {
    if (mode != VIDEO_DEFAULT_TEXT && mode != VIDEO_MAX_RESOLUTION) return 0;
    VideoMode = mode;
    ResetScreen();
    return 1;
}

// Only 25 text rows exist, in both modes.
int ConSetVideoModeRows(int mode, int rows) {
    if (rows != CON_ROWS) return 0;
    return ConSetVideoMode(mode);
}

void ConGetVideoConfig(VideoConfig* config) {
    int g = ConScreen.Graphics;
    config->PixelWidth = (short)(g ? GFX_WIDTH : 0);
    config->PixelHeight = (short)(g ? GFX_HEIGHT : 0);
    config->TextColumns = CON_COLS;
    config->TextRows = CON_ROWS;
    config->NumColours = (short)(g ? 16 : 32);
    config->Mode = (short)VideoMode;
}

int ConGraphicsMode() { return ConScreen.Graphics; }

int ConGraphicsShown() { return Backend != &TerminalBackendOps || TermUtf8(); }

void ConReadCell(unsigned char* ch, unsigned char* attr) {
    int col = CurCol > WinWidth() ? WinWidth() : CurCol;
    uint16_t cell = ConScreen.Cells[WinTop + CurRow - 2][WinLeft + col - 2];
    *ch = (unsigned char)(cell & 0xFF);
    *attr = (unsigned char)(cell >> 8);
}

void ConWriteCell(unsigned char ch, unsigned char attr) {
    if (CurCol > WinWidth()) return;
    PutCell(WinTop + CurRow - 2, WinLeft + CurCol - 2, (uint16_t)(ch | (attr << 8)), 1);
    CurCol++;
    SyncCursor();
}

uint16_t ConCellAt(int row, int col) {
    if (row < 1 || row > CON_ROWS || col < 1 || col > CON_COLS) return 0;
    return ConScreen.Cells[row - 1][col - 1];
}

int ConTextAt(int row, int col, char* out, int count) {
    int n = 0;
    if (row >= 1 && row <= CON_ROWS && col >= 1 && col <= CON_COLS) {
        int pos = (row - 1) * CON_COLS + (col - 1);
        for (; n < count && pos < CON_ROWS * CON_COLS; n++, pos++)
            out[n] = (char)(ConScreen.Cells[pos / CON_COLS][pos % CON_COLS] & 0xFF);
    }
    out[n] = 0;
    return n;
}

void ConDumpText(char* out, int size) {
    if (size <= 0) return;
    int n = 0;
    for (int r = 0; r < CON_ROWS; r++) {
        for (int c = 0; c <= CON_COLS; c++) {
            if (n >= size - 1) { out[n] = 0; return; }
            char ch = c == CON_COLS ? '\n' : (char)(ConScreen.Cells[r][c] & 0xFF);
            out[n++] = ch == 0 ? ' ' : ch;
        }
    }
    out[n] = 0;
}
