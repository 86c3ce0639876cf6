// Screen primitives: the colour schemes, frames, centred text, the help line,
// the framed working screen, the sentence monitor window and the screen save
// stack with which every popup restores what it covered.
// Owns ColourScheme, the display state words (CurrentScreen, TopWindowLayout,
// NextBoxRow, KeyTopic), GraphicsActive and the save stack (six entries of
// at most 2000 cells each, one static block).
#include "tui/screen.h"

#include <cstring>

#include "app/fatal.h"
#include "app/settings.h"
#include "platform/console.h"
#include "serial/uart.h"
#include "tui/keys.h"

// Palette values of the graphics schemes: blue x 65536 + green x 256 + red.
enum : int32_t {
    PAL_GREY = 2763306,   // all three 42
    PAL_CYAN = 2763264,   // blue and green 42
    PAL_RED  = 42         // red 42
};

// ORDER: [scheme][slot]; scheme = Display type + 2 x GraphicsActive, slots
// as the SLOT_ names of screen.h.
const ColourPair ColourSchemes[4][COLOUR_SLOTS] = {
    {   // 0: text, "Monochrome"
        {16, 7}, {7, 0}, {0, 7}, {15, 0}, {7, 0}, {7, 0}, {15, 0}, {7, 0}, {15, 0},
        {0, 7}, {7, 0}, {0, 7}, {0, 7}, {31, 0}, {0, 7}, {0, 7}, {15, 0}, {0, 0},
    },
    {   // 1: text, "Color"
        {31, 4}, {7, 0}, {2, 1}, {15, 1}, {11, 0}, {15, 1}, {14, 0}, {7, 0}, {10, 0},
        {15, 4}, {7, 0}, {15, 4}, {0, 7}, {31, 0}, {8, 4}, {15, 4}, {15, 0}, {4, PAL_CYAN},
    },
    {   // 2: graphics, "Monochrome"
        {16, PAL_GREY}, {0, 0}, {0, PAL_GREY}, {7, 0}, {7, 0}, {7, 0}, {15, 0}, {15, 0},
        {7, 0}, {0, PAL_GREY}, {7, 0}, {0, PAL_GREY}, {0, PAL_GREY}, {31, 0},
        {0, PAL_GREY}, {0, PAL_GREY}, {15, 0}, {0, 0},
    },
    {   // 3: graphics, "Color"
        {31, PAL_RED}, {0, PAL_CYAN}, {2, 0}, {4, PAL_CYAN}, {11, PAL_CYAN}, {15, 0},
        {14, PAL_CYAN}, {15, PAL_CYAN}, {1, PAL_CYAN}, {15, PAL_RED}, {7, PAL_CYAN},
        {15, PAL_RED}, {0, PAL_GREY}, {31, PAL_CYAN}, {8, PAL_RED}, {15, PAL_RED},
        {15, PAL_CYAN}, {4, PAL_CYAN},
    },
};

ColourPair ColourScheme[COLOUR_SLOTS];
int16_t CurrentScreen = 0;
int16_t TopWindowLayout = 0;
int16_t NextBoxRow = 0;
int16_t KeyTopic = KEYS_SCREEN;
int     GraphicsActive = 0;
void (*PlotRedrawHook)() = nullptr;

enum { LAYOUT_PLOT = 2 };          // TopWindowLayout of the plot's graphics mode
enum { SCREEN_MONITOR = 7 };       // CurrentScreen of the sentence monitor window

void SelectColourScheme() {
    // A display type other than 0 or 1 (a damaged settings file) counts as colour.
    int colour = Settings.DisplayType != 0 ? 1 : 0;
    int graphics = GraphicsActive ? 1 : 0;
    memcpy(ColourScheme, ColourSchemes[colour + 2 * graphics], sizeof ColourScheme);
}

void SetColour(ColourPair pair) {
    ConSetTextColour(pair.Text);
    ConSetBackground(pair.Back);
    if (GraphicsActive) GfxSetColour(pair.Text);
}

void FullWindow() { ConSetWindow(1, 1, 30, CON_COLS); }

ConsoleState SaveConsole() {
    ConsoleState s;
    ConGetWindow(&s.top, &s.left, &s.bottom, &s.right);
    ConGetCursor(&s.row, &s.col);
    s.text = ConGetTextColour();
    s.back = ConGetBackground();
    return s;
}

void RestoreConsole(const ConsoleState& s) {
    ConSetWindow(s.top, s.left, s.bottom, s.right);
    ConSetCursor(s.row, s.col);
    SetColour(ColourPair{s.text, (int32_t)s.back});
}

// ---- frames and texts --------------------------------------------------

struct FrameChars { char Vertical, Horizontal, TopLeft, TopRight, BottomLeft, BottomRight; };
static const FrameChars SingleFrame = {'\xB3', '\xC4', '\xDA', '\xBF', '\xC0', '\xD9'};
static const FrameChars DoubleFrame = {'\xBA', '\xCD', '\xC9', '\xBB', '\xC8', '\xBC'};

static void RepeatChar(int row, int col, char ch, int count) {
    char line[CON_COLS];
    if (count <= 0) return;
    if (count > CON_COLS) count = CON_COLS;
    memset(line, ch, count);
    ConSetCursor(row, col);
    ConWriteN(line, count);
}

static void ColumnOfChar(int fromRow, int col, int toRow, char ch) {
    for (int row = fromRow; row <= toRow; row++) {
        ConSetCursor(row, col);
        ConWriteN(&ch, 1);
    }
}

void HLine(int row, int fromCol, int toCol) {
    FullWindow();
    RepeatChar(row, fromCol, SingleFrame.Horizontal, toCol - fromCol + 1);
}

void VLine(int fromRow, int col, int toRow) {
    FullWindow();
    ColumnOfChar(fromRow, col, toRow, SingleFrame.Vertical);
}

static void DrawFrame(int top, int left, int bottom, int right, const FrameChars& f) {
    FullWindow();
    RepeatChar(top, left + 1, f.Horizontal, right - left - 1);
    RepeatChar(bottom, left + 1, f.Horizontal, right - left - 1);
    ColumnOfChar(top + 1, left, bottom - 1, f.Vertical);
    ColumnOfChar(top + 1, right, bottom - 1, f.Vertical);
    ConSetCursor(top, left);     ConWriteN(&f.TopLeft, 1);
    ConSetCursor(top, right);    ConWriteN(&f.TopRight, 1);
    ConSetCursor(bottom, left);  ConWriteN(&f.BottomLeft, 1);
    ConSetCursor(bottom, right); ConWriteN(&f.BottomRight, 1);
}

void BoxSingle(int top, int left, int bottom, int right) { DrawFrame(top, left, bottom, right, SingleFrame); }
void BoxDouble(int top, int left, int bottom, int right) { DrawFrame(top, left, bottom, right, DoubleFrame); }

// Gives the start column: col minus half the length, at least 1.
int CentreText(int row, int col, const char* text) {
    int start = col - (int)(strlen(text) / 2);
    if (start < 1) start = 1;
    FullWindow();
    ConSetCursor(row, start);
    ConWrite(text);
    return start;
}

enum { HELP_COLUMN = 3, HELP_MAX = 77 };   // 77 characters end in column 79

void ShowHelp(const char* text) {
    SetColour(ColourScheme[SLOT_HELP]);
    ConSetWindow(CON_ROWS, 1, CON_ROWS, CON_COLS);
    ConClearWindow();
    FullWindow();
    ConSetCursor(CON_ROWS, HELP_COLUMN);
    size_t length = strlen(text);
    ConWriteN(text, length > HELP_MAX ? HELP_MAX : (int)length);
}

void ShowStatusLine(const char* text) {
    int top, left, bottom, right, row, col;
    ConGetWindow(&top, &left, &bottom, &right);
    ConGetCursor(&row, &col);
    short colour = ConGetTextColour();
    long back = ConGetBackground();
    int wrap = ConWrap(0);
    FullWindow();
    SetColour(ColourScheme[SLOT_HELP]);
    ConSetWindow(CON_ROWS, 1, CON_ROWS, CON_COLS);
    ConClearWindow();
    FullWindow();
    SetColour(ColourScheme[SLOT_HINT]);
    ConSetCursor(CON_ROWS, 2);
    ConWriteN(text, (int)strnlen(text, CON_COLS - 2));
    ConWrap(wrap);
    SetColour(ColourPair{colour, (int32_t)back});
    ConSetWindow(top, left, bottom, right);
    ConSetCursor(row, col);
}

void ScreenFrame(const char* title) {
    KeyTopic = KEYS_SCREEN;
    SetColour(ColourScheme[SLOT_BACKGROUND]);
    ConSetWindow(6, 1, CON_ROWS, CON_COLS);
    ConClearWindow();
    SetColour(ColourScheme[SLOT_FRAME]);
    BoxSingle(6, 1, 24, CON_COLS);
    SetColour(ColourScheme[SLOT_TITLE]);
    CentreText(6, 40, title);
}

// ---- the save stack ----------------------------------------------------

struct SaveEntry {
    int16_t WinTop, WinBottom, WinLeft, WinRight;   // text window when pushed
    int16_t Top, Bottom, Left, Right;               // saved region, clipped to the screen
    int16_t TextColour;
    int32_t BackColour;
    int16_t CurrentScreen, TopWindowLayout, NextBoxRow;
    int16_t KeyTopic;
    int16_t CellsStored;                            // 0 when pushed in graphics mode
    int16_t TopRowsLive;                            // the popup keeps the top status window
    uint16_t Cells[SAVE_CELLS];                     // character low byte, attribute high
};

static SaveEntry SaveStack[SAVE_STACK_SIZE];
static int SaveTop = -1;
// Refused pushes at each depth: the caller's ScrPut that pairs with a refused
// ScrSave takes one back and restores nothing, so that it never pops the
// entry of the popup underneath.
static int16_t Refused[SAVE_STACK_SIZE + 1];

int SaveStackDepth() { return SaveTop + 1; }

static int ClipTo(int value, int low, int high) {
    return value < low ? low : value > high ? high : value;
}

// The error page takes the whole screen; the caller goes on in the text
// window and colours it had.
static void RefuseKeepingWindow(const char* message) {
    int top, left, bottom, right;
    ConGetWindow(&top, &left, &bottom, &right);
    short text = ConGetTextColour();
    long back = ConGetBackground();
    FatalError(message);
    ConSetWindow(top, left, bottom, right);
    ConSetTextColour(text);
    ConSetBackground(back);
}

// Pushes the text window, colours and display state and the cells of the
// region (none in graphics mode), then makes the region the text window.
// The size limit counts the region as given; only on-screen cells are kept.
void ScrSave(int top, int left, int bottom, int right) {
    if (SaveTop >= SAVE_STACK_SIZE - 1 || right < left || bottom < top ||
        (long)(bottom - top + 1) * (right - left + 1) > SAVE_CELLS) {
        RefuseKeepingWindow("\nStack Overflow in ScrSave\n");
        Refused[SaveTop + 1]++;
        return;
    }
    SaveEntry* e = &SaveStack[SaveTop + 1];
    int wt, wl, wb, wr;
    ConGetWindow(&wt, &wl, &wb, &wr);
    e->WinTop = wt; e->WinBottom = wb; e->WinLeft = wl; e->WinRight = wr;
    e->TextColour = ConGetTextColour();
    e->BackColour = (int32_t)ConGetBackground();
    e->CurrentScreen = CurrentScreen;
    e->TopWindowLayout = TopWindowLayout;
    e->NextBoxRow = NextBoxRow;
    e->KeyTopic = KeyTopic;
    e->Top = ClipTo(top, 1, CON_ROWS);
    e->Bottom = ClipTo(bottom, 1, CON_ROWS);
    e->Left = ClipTo(left, 1, CON_COLS);
    e->Right = ClipTo(right, 1, CON_COLS);
    e->CellsStored = 0;
    e->TopRowsLive = 0;
    if (!GraphicsActive && top <= CON_ROWS && bottom >= 1 && left <= CON_COLS && right >= 1) {
        FullWindow();
        int n = 0;
        for (int row = e->Top; row <= e->Bottom; row++)
            for (int col = e->Left; col <= e->Right; col++) {
                unsigned char ch, attr;
                ConSetCursor(row, col);
                ConReadCell(&ch, &attr);
                e->Cells[n++] = (uint16_t)(ch | attr << 8);
            }
        e->CellsStored = 1;
    }
    SaveTop++;
    ConSetWindow(top, left, bottom, right);
}

// ---- uncover routines ----------------------------------------------------

static UncoverRoutine UncoverRoutines[UNCOVER_ROUTINES_MAX];
static int UncoverCount = 0;
static int Uncovering = 0;

void AddUncoverRoutine(UncoverRoutine routine) {
    for (int i = 0; i < UncoverCount; i++)
        if (UncoverRoutines[i] == routine) return;
    if (UncoverCount >= UNCOVER_ROUTINES_MAX) {
        FatalError("Too many uncover routines");
        return;
    }
    UncoverRoutines[UncoverCount++] = routine;
}

int UncoverRunning() { return Uncovering; }

// Runs the plot redraw (graphics layout) and every uncover routine, unless
// they are already running further out: a routine that opens and closes a
// box of its own gets that box's cells back and nothing more.
static void RunUncoverRoutines(const UncoverRec& u) {
    if (Uncovering) return;
    Uncovering = 1;
    int row, col;
    ConGetCursor(&row, &col);
    if (TopWindowLayout == LAYOUT_PLOT && PlotRedrawHook) PlotRedrawHook();
    for (int i = 0; i < UncoverCount; i++) UncoverRoutines[i](u);
    FullWindow();
    ConSetCursor(row, col);
    Uncovering = 0;
}

enum { TOP_WINDOW_ROWS = 5 };

void KeepTopWindowRows() {
    if (SaveTop >= 0) SaveStack[SaveTop].TopRowsLive = 1;
}

// Rows at the top of the entry's region that stay as they are: the top
// status window, when the popup kept it live and leaves the layout it found.
static int TopRowsKept(const SaveEntry* e, int layoutAbove) {
    if (!e->TopRowsLive || layoutAbove != e->TopWindowLayout || e->Top != 1) return 0;
    return e->Bottom < TOP_WINDOW_ROWS ? e->Bottom : (int)TOP_WINDOW_ROWS;
}

// Pops the top entry: display state, the cells (or the plot redraw when the
// restored layout is the plot's), then the uncover routines, the colours and
// the text window.
void ScrPut() {
    if (Refused[SaveTop + 1] > 0) {
        Refused[SaveTop + 1]--;
        return;
    }
    if (SaveTop < 0) {
        FatalError("\nStack underflow in ScrPut\n");
        return;
    }
    const SaveEntry* e = &SaveStack[SaveTop];
    int16_t layoutAbove = TopWindowLayout;
    CurrentScreen = e->CurrentScreen;
    TopWindowLayout = e->TopWindowLayout;
    NextBoxRow = e->NextBoxRow;
    KeyTopic = e->KeyTopic;
    ColourPair colours{e->TextColour, e->BackColour};
    SetColour(colours);
    UncoverRec u = {e->Top, e->Bottom, e->Left, e->Right, layoutAbove, 0};
    if (TopWindowLayout != LAYOUT_PLOT && e->CellsStored) {
        u.TopRowsKept = (int16_t)TopRowsKept(e, layoutAbove);
        FullWindow();
        int n = 0;
        for (int row = e->Top; row <= e->Bottom; row++)
            for (int col = e->Left; col <= e->Right; col++) {
                uint16_t cell = e->Cells[n++];
                if (row <= u.TopRowsKept) continue;
                ConSetCursor(row, col);
                ConWriteCell((unsigned char)(cell & 0xFF), (unsigned char)(cell >> 8));
            }
    }
    int wt = e->WinTop, wl = e->WinLeft, wb = e->WinBottom, wr = e->WinRight;
    SaveTop--;   // the routines may push boxes of their own over the restored screen
    RunUncoverRoutines(u);
    SetColour(colours);
    ConSetWindow(wt, wl, wb, wr);
}

// ---- the sentence monitor window ----------------------------------------

enum { MON_TOP = 6, MON_LEFT = 10, MON_BOTTOM = 23, MON_RIGHT = 70 };
enum { MON_TEXT_COL = 12, MON_ROW_CHARS = 57 };

static int MonitorOpen = 0;      // the window is on the screen
static int MonitorWaiting = 0;   // a call waits for the key that closes it
static int MonitorRow = 0;       // next text row

// Writes text on the next rows, 57 characters a row, up to row 22. The line
// end of a sentence is not shown and other control bytes show as blanks, so
// that a received line can never move text outside the frame.
static void MonitorWrite(const char* text) {
    size_t length = strlen(text);
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n')) length--;
    SetColour(ColourScheme[SLOT_DATA]);
    FullWindow();
    size_t done = 0;
    while (done < length && MonitorRow < MON_BOTTOM) {
        char row[MON_ROW_CHARS];
        int n = 0;
        while (n < MON_ROW_CHARS && done < length) {
            unsigned char ch = (unsigned char)text[done++];
            row[n++] = ch < 0x20 ? ' ' : (char)ch;
        }
        ConSetCursor(MonitorRow++, MON_TEXT_COL);
        ConWriteN(row, n);
    }
}

void SentenceMonitor(const char* text, int port, int keepOpen) {
    if (!MonitorOpen) {
        int depth = SaveStackDepth();
        ScrSave(MON_TOP, MON_LEFT, MON_BOTTOM, MON_RIGHT);
        if (SaveStackDepth() == depth) {   // refused: the window does not open
            ScrPut();
            return;
        }
        MonitorOpen = 1;
        CurrentScreen = SCREEN_MONITOR;
        KeyTopic = KEYS_BOX;
        SetColour(ColourScheme[SLOT_BACKGROUND]);
        ConClearWindow();
        SetColour(ColourScheme[SLOT_VALUE_FRAME]);
        BoxDouble(MON_TOP, MON_LEFT, MON_BOTTOM, MON_RIGHT);
        CentreText(MON_TOP, 40, Ports[port == 1 ? 1 : 0].Name);
        MonitorRow = MON_TOP + 1;
    }
    if (CurrentScreen != SCREEN_MONITOR) return;
    MonitorWrite(text);
    if (keepOpen == 0 && !MonitorWaiting) {
        MonitorWaiting = 1;
        WaitKey();
        ScrPut();
        MonitorWaiting = 0;
        MonitorOpen = 0;
    }
}
