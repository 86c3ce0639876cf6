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
// The plot redraw used by ScrPut in graphics mode; the plot fills it in.
extern void (*PlotRedrawHook)();
