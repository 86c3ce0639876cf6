// The top status window (rows 1 to 5): its frame in the Reference Station
// (layout 0) and Navigator (layout 1) layouts, the title bar on row 1, the
// periodic refresh of the cells that change between sentences (beacon
// blanking, the time-mode and height-reference labels), the live sentence
// pane of the logging screens and the text output of the data view window.
// Owns ShownTimeMode, ShownHeightReference, the live pane and the data view
// cursor.
#pragma once
#include <cstdint>

struct ReceiveRing;

enum { LIVE_LINE_SIZE = 256 };   // one pane line: 255 characters and the NUL

struct LivePaneRec {
    uint16_t ReadIndex;             // into the shown port's receive ring
    char     Line[LIVE_LINE_SIZE];
    int16_t  Length;
    double   LastOutput;            // timenow of the last line shown or dropped
    int16_t  Row, Col;              // cursor within the pane window, from 1, 1
};
extern LivePaneRec LivePane;
extern int16_t ShownTimeMode;          // label on screen now; NOVAL_INT forces a redraw
extern int16_t ShownHeightReference;

void DrawTopWindow();
void RefreshTopWindow();
// Marks the mode labels unshown, so that the next refresh writes them.
void ResetTopWindowCache();
void DrawTitleBar();
struct UncoverRec;
// Redraws the window when a popup that changed its layout closes over it.
void TopWindowUncovered(const UncoverRec& uncovered);

// One step of the live pane: takes bytes of ring up to writeIndex and shows
// at most one line (or a partial one after 5 s of quiet). With filter set only
// lines whose DataLogFilter result equals wantClass are shown.
void ShowLiveLine(const ReceiveRing* ring, uint32_t writeIndex, int filter, int wantClass);
// Starts the live pane at readIndex of its ring with an empty line and the
// cursor at the pane's top left.
void ResetLivePane(uint32_t readIndex);
// Appends text to the data view window; a null text puts its cursor back at
// row 1, column 1.
void ShowDataViewText(const char* text);
// Moves the text cursor by the offsets from where it is; gives 1.
int  MoveCursorBy(int rows, int columns);

// Writes text at a screen position in a colour slot, leaving the text window,
// the cursor and the colours as they were (decoders write while forms edit).
void WriteCellText(int row, int col, int slot, const char* text);
// Clears columns fromCol..toCol of row in the background colour, likewise.
void ClearCells(int row, int fromCol, int toCol);

// Seams to the screens of later parts; each is a no-op until its part sets it.
// The logging screens' live pane: calls ShowLiveLine with its ring and filter
// (CurrentScreen 4, 5, 11 or 12).
extern void (*LivePaneHook)();
// The beacon receiver screen's Received and Corrected fields: redisplayed
// (clear 0) or cleared over their widths (clear 1).
extern void (*BeaconCountersHook)(int clear);
