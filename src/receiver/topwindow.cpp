// The top status window: frames of the Reference Station and Navigator
// layouts, the title bar, the periodic refresh, the live sentence pane of the
// logging screens and the data view's text output.
#include "receiver/topwindow.h"
#include "app/cycle.h"
#include "app/mode.h"
#include "app/settings.h"
#include "platform/console.h"
#include "protocol/framing.h"
#include "protocol/Request.h"
#include "receiver/ident.h"
#include "receiver/state.h"
#include "serial/uart.h"
#include "tui/screen.h"
#include <string.h>

static void NoLivePane() {}
static void NoBeaconCounters(int) {}
void (*LivePaneHook)() = NoLivePane;
void (*BeaconCountersHook)(int) = NoBeaconCounters;

LivePaneRec LivePane = {0, {0}, 0, 0.0, 1, 1};
int16_t ShownTimeMode = NOVAL_INT;
int16_t ShownHeightReference = NOVAL_INT;
static int16_t DataViewRow = 1, DataViewCol = 1;

// ---- cell writes ----------------------------------------------------------

// A text that stays on its row goes straight into the cells; the state left
// behind is the one a save and restore of the console leaves (in graphics
// mode the drawing colour is the text colour).
void WriteCellText(int row, int col, int slot, const char* text) {
    ColourPair pair = ColourScheme[slot];
    if (ConPutTextAt(row, col, pair.Text, pair.Back, text)) {
        if (GraphicsActive) GfxSetColour(ConGetTextColour());
        return;
    }
    ConsoleState s = SaveConsole();
    FullWindow();
    SetColour(ColourScheme[slot]);
    ConSetCursor(row, col);
    ConWrite(text);
    RestoreConsole(s);
}

void ClearCells(int row, int fromCol, int toCol) {
    char blanks[CON_COLS + 1];
    int n = toCol - fromCol + 1;
    if (n <= 0) return;
    if (n > CON_COLS) n = CON_COLS;
    memset(blanks, ' ', n);
    blanks[n] = 0;
    WriteCellText(row, fromCol, SLOT_BACKGROUND, blanks);
}

// ---- frame ----------------------------------------------------------------

struct Label { int8_t Row, Col; const char* Text; };

static const Label NavigatorLabels[] = {
    {2, 2, "Lat"}, {3, 2, "Lon"}, {4, 2, "       Ht"}, {2, 25, "Mode"}, {4, 25, "Time     "},
    {2, 49, "COG       deg"}, {3, 49, "SOG       kt"},
    {2, 70, "NDOP"}, {3, 70, "EDOP"}, {4, 70, "VDOP"}, {5, 70, "HDOP"},
};
static const Label WayPointLabels[] = {{4, 49, "Range         m"}, {5, 49, "Bearing       deg"}};
static const Label ReferenceLabels[] = {
    {2, 2, "Latitude"}, {3, 2, "Longitude"}, {4, 2, "          Ht"}, {4, 26, "meters"},
    {5, 2, "Mode"}, {2, 41, "     "}, {3, 41, "Station ID"}, {4, 41, "Frequency Offset"},
    {4, 67, "PPM"},
};
static const char* const BeaconLabelText = "F       SNR    SS   ";
static const char* const DisconnectText = "Disconnect";

static void PutLabels(const Label* labels, int count) {
    SetColour(ColourScheme[SLOT_LABEL]);
    for (int i = 0; i < count; i++) {
        ConSetCursor(labels[i].Row, labels[i].Col);
        ConWrite(labels[i].Text);
    }
}

static void PutText(int row, int col, int slot, const char* text) {
    SetColour(ColourScheme[slot]);
    ConSetCursor(row, col);
    ConWrite(text);
}

void ResetTopWindowCache() {
    ShownTimeMode = NOVAL_INT;
    ShownHeightReference = NOVAL_INT;
}

enum { TOP_WINDOW_BOTTOM = 5 };

void DrawTopWindow() {
    if (TopWindowLayout != TOP_REFERENCE && TopWindowLayout != TOP_NAVIGATOR) return;
    SetColour(ColourScheme[SLOT_BACKGROUND]);
    ConSetWindow(1, 1, TOP_WINDOW_BOTTOM, CON_COLS);
    ConClearWindow();
    FullWindow();
    DrawTitleBar();
    ResetTopWindowCache();
    FullWindow();
    if (TopWindowLayout == TOP_NAVIGATOR) {
        PutLabels(NavigatorLabels, sizeof NavigatorLabels / sizeof NavigatorLabels[0]);
        if (UnitState[CurrentPort].BeaconPresent) PutText(5, 2, SLOT_LABEL, BeaconLabelText);
        if (Settings.WayPointDisplay == 1) PutLabels(WayPointLabels, 2);
        PutText(2, 30, SLOT_DATA, DisconnectText);
    } else {
        PutLabels(ReferenceLabels, sizeof ReferenceLabels / sizeof ReferenceLabels[0]);
        PutText(5, 7, SLOT_DATA, DisconnectText);
        RequestSentence(CurrentPort, 50);
    }
}

static void RefreshModeLabels();

// The beacon receiver's label row as the unit's state wants it, when it
// shows otherwise (the receiver was found or lost under a popup).
static void MendBeaconLabel() {
    if (TopWindowLayout != TOP_NAVIGATOR) return;
    int shown = (ConCellAt(5, 2) & 0xFF) == 'F';
    int present = UnitState[CurrentPort].BeaconPresent != 0;
    if (present && !shown) WriteCellText(5, 2, SLOT_LABEL, BeaconLabelText);
    else if (!present && shown) ClearCells(5, 2, 21);
}

// Uncover routine for a full-screen popup over the top window. One that
// closes in another layout than it found (the channel status display opened
// before the unit was known) leaves rows of another window: they are drawn
// afresh and the values follow with the next reports. One that comes back to
// the layout it found (the data views, which stop the decoders' writes here
// meanwhile) leaves the window of the moment it opened: its values stand
// until the next reports, but the title, the beacon label and the mode labels
// are made the unit's of now.
void TopWindowUncovered(const UncoverRec& u) {
    if (TopWindowLayout != TOP_REFERENCE && TopWindowLayout != TOP_NAVIGATOR) return;
    if (u.Top > TOP_WINDOW_BOTTOM || u.TopRowsKept >= TOP_WINDOW_BOTTOM) return;
    if (u.LayoutAbove != TopWindowLayout) {
        DrawTopWindow();
        return;
    }
    DrawTitleBar();
    MendBeaconLabel();
    ResetTopWindowCache();
    RefreshModeLabels();
}

// ---- title bar ------------------------------------------------------------

enum { TITLE_MAX = 80 };

// Appends text to title, cut where the total would pass TITLE_MAX.
static void AppendCut(char* title, const char* text) {
    size_t have = strlen(title);
    size_t room = TITLE_MAX - have;
    size_t n = strnlen(text, room);
    memcpy(title + have, text, n);
    title[have + n] = 0;
}

void DrawTitleBar() {
    if (TopWindowLayout != TOP_REFERENCE && TopWindowLayout != TOP_NAVIGATOR) return;
    ConsoleState s = SaveConsole();
    SetColour(ColourScheme[SLOT_FRAME]);
    HLine(1, 1, CON_COLS);
    const UnitIdentRec* id = &UnitIdent[CurrentPort & 1];
    char title[TITLE_MAX + 1] = "";
    char station[sizeof Settings.StationName + 1];
    memcpy(station, Settings.StationName, sizeof Settings.StationName);
    station[sizeof Settings.StationName] = 0;
    AppendCut(title, " QUENDRAL ");
    AppendCut(title, id->Product);
    AppendCut(title, id->Option);
    AppendCut(title, id->OperatingMode == 1 ? " REF " : id->OperatingMode == 0 ? " NAV " : "     ");
    AppendCut(title, ImMode ? " Integrity Monitor " : " CDU ");
    AppendCut(title, "  ");
    AppendCut(title, station);
    AppendCut(title, " ");
    SetColour(ColourScheme[SLOT_TITLE]);
    CentreText(1, 40, title);
    RestoreConsole(s);
}

// ---- periodic refresh -------------------------------------------------------

static void BlankBeaconCells() {
    if (TopWindowLayout == TOP_NAVIGATOR) {
        ClearCells(5, 4, 8);
        ClearCells(5, 14, 15);
        ClearCells(5, 20, 21);
    } else if (ShownLayout() == TOP_PLOT_PANEL) {
        ClearCells(23, 3, 7);
        ClearCells(23, 13, 14);
        ClearCells(23, 19, 20);
    }
    if (CurrentScreen == SCR_BEACON_RX) BeaconCountersHook(1);
}

struct LabelCell { int8_t Row, Col; };
static const LabelCell TimeModeCells[3] = {{2, 41}, {4, 25}, {1, 16}};
static const LabelCell HeightRefCells[3] = {{4, 2}, {4, 2}, {6, 2}};
static const char* const TimeModeLabels[2] = {"UTC  ", "Local"};
static const char* const HeightRefLabels[3][2] = {
    {"Ellipsoid Ht", "Altitude    "},
    {"Ellips Ht", "Altitude "},
    {"Ellips Ht", "Altitude "},
};

static void RefreshModeLabels() {
    int layout = ShownLayout();
    if (layout < TOP_REFERENCE || layout > TOP_PLOT_PANEL) return;
    const UnitStateRec* u = &UnitState[CurrentPort & 1];
    if (u->TimeMode != ShownTimeMode) {
        ShownTimeMode = u->TimeMode;
        const LabelCell& c = TimeModeCells[layout];
        WriteCellText(c.Row, c.Col, SLOT_LABEL, TimeModeLabels[u->TimeMode == 1]);
    }
    if (u->HeightReference != ShownHeightReference) {
        ShownHeightReference = u->HeightReference;
        const LabelCell& c = HeightRefCells[layout];
        WriteCellText(c.Row, c.Col, SLOT_LABEL, HeightRefLabels[layout][u->HeightReference == 1]);
    }
}

void RefreshTopWindow() {
    if (!BeaconStatus.Blanked && timenow > BeaconStatus.BlankDeadline) {
        BeaconStatus.Blanked = 1;
        BlankBeaconCells();
    }
    if (!BeaconStatus.Blanked) CycleWakeBy(BeaconStatus.BlankDeadline + 0.001);
    if (CurrentScreen == 4 || CurrentScreen == 5 || CurrentScreen == 11 || CurrentScreen == 12) LivePaneHook();
    RefreshModeLabels();
}

// ---- live sentence pane ---------------------------------------------------------

enum { PANE_TOP = 14, PANE_LEFT = 3, PANE_BOTTOM = 22, PANE_RIGHT = 78 };
enum { PANE_LINE_MAX = LIVE_LINE_SIZE - 1 };
enum { PANE_SLACK = 256 };                 // room the pane needs before the writer catches up
constexpr double PANE_PARTIAL_S = 5.0;     // a partial line is shown after this much quiet

void ResetLivePane(uint32_t readIndex) {
    LivePane.ReadIndex = (uint16_t)(readIndex % RING_SIZE);
    LivePane.Length = 0;
    LivePane.LastOutput = timenow;
    LivePane.Row = 1;
    LivePane.Col = 1;
}

static void PaneWrite(const char* text) {
    int wrap = ConWrap(1);
    SetColour(ColourScheme[SLOT_DATA]);
    ConSetWindow(PANE_TOP, PANE_LEFT, PANE_BOTTOM, PANE_RIGHT);
    ConSetCursor(LivePane.Row, LivePane.Col);
    ConWrite(text);
    int row, col;
    ConGetCursor(&row, &col);
    LivePane.Row = (int16_t)row;
    LivePane.Col = (int16_t)col;
    FullWindow();
    ConWrap(wrap);
}

static void PaneDone() {
    LivePane.LastOutput = timenow;
    LivePane.Length = 0;
}

void ShowLiveLine(const ReceiveRing* ring, uint32_t writeIndex, int filter, int wantClass) {
    writeIndex %= RING_SIZE;
    while (LivePane.ReadIndex != writeIndex) {
        unsigned char ch = RingPeek(ring, LivePane.ReadIndex);
        LivePane.ReadIndex = (uint16_t)(LivePane.ReadIndex + 1 == RING_SIZE ? 0 : LivePane.ReadIndex + 1);
        LivePane.Line[LivePane.Length++] = ch ? (char)ch : 1;
        if (ch != '\n' && LivePane.Length < PANE_LINE_MAX) continue;
        int32_t unread = (int32_t)writeIndex - LivePane.ReadIndex;
        if (unread < 0) unread += RING_SIZE;
        LivePane.Line[LivePane.Length] = 0;
        if (RING_SIZE - unread > PANE_SLACK && (!filter || DataLogFilter(LivePane.Line, CurrentPort) == wantClass))
            PaneWrite(LivePane.Line);
        PaneDone();
        return;
    }
    if (LivePane.Length > 0 && timenow - LivePane.LastOutput > PANE_PARTIAL_S) {
        LivePane.Line[LivePane.Length] = 0;
        PaneWrite(LivePane.Line);
        PaneDone();
    }
    // The idle wait ends when the partial line is due to be shown.
    if (LivePane.Length > 0) CycleWakeBy(LivePane.LastOutput + PANE_PARTIAL_S + 0.001);
}

// ---- data view and cursor -------------------------------------------------------

void ShowDataViewText(const char* text) {
    if (!text) {
        DataViewRow = 1;
        DataViewCol = 1;
        return;
    }
    SetColour(ColourScheme[SLOT_DATA]);
    ConSetWindow(2, 1, 24, CON_COLS);
    ConSetCursor(DataViewRow, DataViewCol);
    ConWrite(text);
    int row, col;
    ConGetCursor(&row, &col);
    DataViewRow = (int16_t)row;
    DataViewCol = (int16_t)col;
    FullWindow();
}

int MoveCursorBy(int rows, int columns) {
    int row, col;
    ConGetCursor(&row, &col);
    ConSetCursor(row + rows, col + columns);
    return 1;
}
