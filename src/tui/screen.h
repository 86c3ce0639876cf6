// Screen primitives: the colour schemes, frames, centred text, the help line,
// the framed working screen, the sentence monitor window and the screen save
// stack with which every popup restores what it covered.
// Owns the ColourScheme in use, the display state words and the save stack.
#pragma once
#include <cstdint>

struct ColourPair { int16_t Text; int32_t Back; };

enum { COLOUR_SLOTS = 18 };
enum {
    SLOT_CHANGED = 0, SLOT_BACKGROUND = 1, SLOT_FRAME = 2, SLOT_TITLE = 3,
    SLOT_VALUE_FRAME = 4, SLOT_HELP = 5, SLOT_HINT = 6, SLOT_DATA = 7,
    SLOT_LABEL = 8, SLOT_CURRENT = 9, SLOT_MENU = 10, SLOT_MENU_SELECTED = 11,
    SLOT_EDIT_CURSOR = 12, SLOT_REJECTED = 13, SLOT_BOX = 14, SLOT_BOX_TEXT = 15,
    SLOT_ABOUT_TITLE = 16, SLOT_PLOT_CURSOR = 17
};
enum { SAVE_STACK_SIZE = 6, SAVE_CELLS = 2000 };

extern ColourPair ColourScheme[COLOUR_SLOTS];
extern const ColourPair ColourSchemes[4][COLOUR_SLOTS];
extern int16_t CurrentScreen;
extern int16_t TopWindowLayout;
extern int16_t NextBoxRow;
extern int     GraphicsActive;
// Whose keys F1 lists: set by the screen or box that reads the keys, kept
// with the display state by the save stack, so that a closed popup gives
// the keys back to the screen below it.
enum {
    KEYS_SCREEN = 0, KEYS_MENU = 1, KEYS_FORM = 2, KEYS_PLOT = 3, KEYS_DATA_VIEW = 4,
    KEYS_BOX = 5, KEYS_LINK_STATUS = 6, KEY_TOPICS = 7
};
extern int16_t KeyTopic;

// Copies scheme (Display type + 2 x GraphicsActive) into ColourScheme.
void SelectColourScheme();
void SetColour(ColourPair pair);
void HLine(int row, int fromCol, int toCol);
void VLine(int fromRow, int col, int toRow);
void BoxSingle(int top, int left, int bottom, int right);
void BoxDouble(int top, int left, int bottom, int right);
int  CentreText(int row, int col, const char* text);
void ShowHelp(const char* text);
// A line of news on row 25 (from column 2, at most 78 characters, in the key
// hint colour) that leaves the text window, colours, cursor and wrap of the
// screen as they were: the background cycle may write it over any screen.
void ShowStatusLine(const char* text);
void ScreenFrame(const char* title);
void ScrSave(int top, int left, int bottom, int right);
void ScrPut();
int  SaveStackDepth();
void SentenceMonitor(const char* text, int port, int keepOpen);
// Whole screen as the text window (rows 1..30 clipped, columns 1..80).
void FullWindow();
// The text window, cursor and colours of the moment, for a routine that
// draws elsewhere on the screen and must leave them as it found them.
struct ConsoleState { int top, left, bottom, right, row, col; short text; long back; };
ConsoleState SaveConsole();
void RestoreConsole(const ConsoleState& s);
// The plot redraw used by ScrPut in graphics mode; the plot fills it in.
extern void (*PlotRedrawHook)();

// What a popup that ScrPut has just closed had covered.
struct UncoverRec {
    int16_t Top, Bottom, Left, Right;   // the region put back
    int16_t LayoutAbove;                // TopWindowLayout the popup left behind
    int16_t TopRowsKept;                // rows 1..n not put back: live on both sides
};
// Uncover routines show the current values of the screen beneath a popup:
// the screen's own decoders do not write while a popup is on top, and the
// cells put back are those of the moment the popup opened. ScrPut runs every
// registered routine once it has put the region and the display state back,
// so every popup (message boxes, hot-key views, the sentence monitor window)
// gets this without doing anything. A routine looks at CurrentScreen and
// TopWindowLayout to tell whether its cells are the ones on screen; it may
// open a box of its own, but no uncover routine (nor the plot redraw) runs
// again until the outer ones are done, so a routine can never recurse.
//
// A full-screen popup that leaves the top status window (rows 1 to 5) on the
// screen, where the decoders go on writing it, says so with
// KeepTopWindowRows: ScrPut then leaves those rows as they are, provided the
// popup closes in the layout it found.
typedef void (*UncoverRoutine)(const UncoverRec& uncovered);
enum { UNCOVER_ROUTINES_MAX = 12 };
// Registers routine (once; registering it again changes nothing).
void AddUncoverRoutine(UncoverRoutine routine);
// Marks the top entry of the save stack: its popup keeps rows 1 to 5 live.
void KeepTopWindowRows();
// 1 while ScrPut runs the uncover routines or the plot redraw.
int UncoverRunning();
