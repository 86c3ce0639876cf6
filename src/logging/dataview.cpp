// The full-screen data views: line by line what a unit sends, read from the
// port's receive ring with an index of the view's own (so that neither the
// sentence assembly nor the logger is disturbed), with the state of the log
// channel that records it and a pause. F5 shows the control data, F6 the
// raw data. A view that is about to be overtaken by the writer drops lines
// rather than fall a whole ring behind.
// Owns the view state while a view is open.
#include "logging/logging.h"

#include <cstdio>

#include "app/cycle.h"
#include "app/settings.h"
#include "platform/console.h"
#include "protocol/framing.h"
#include "receiver/state.h"
#include "receiver/topwindow.h"
#include "serial/uart.h"
#include "tui/keys.h"
#include "tui/screen.h"

enum { VIEW_LINE_MAX = 255 };            // a longer line is shown in pieces of this length
enum { VIEW_SLACK = 256 };               // room the view needs before the writer catches up
enum { VIEW_STATUS_COL = 32, VIEW_PAUSE_COL = 22 };
// Background cycles come about once per line received, so a view that fell
// behind (a message box covered it) takes every waiting line, up to this
// many a pass, instead of staying behind for good.
enum { VIEW_LINES_PER_PASS = 64 };
constexpr double VIEW_PARTIAL_S = 3.0;   // a partial line is shown after this much quiet

struct DataViewRec {
    int      Port, Channel, Filter, Want;
    uint32_t ReadIndex;
    char     Line[VIEW_LINE_MAX + 1];
    int      Length;
    double   LastLine;
    int      Paused;
    int      ShownLogging;               // -1 until the status is written
};
static DataViewRec View;

// Takes bytes up to the end of one line; shows the line unless paused,
// filtered out or about to be overtaken. Gives 1 when a line was taken.
static int TakeLine(const ReceiveRing* ring) {
    uint32_t write = RingWriteIndex(View.Port);
    int complete = 0;
    while (!complete && View.ReadIndex != write) {
        unsigned char ch = RingPeek(ring, View.ReadIndex);
        View.ReadIndex = View.ReadIndex + 1 == RING_SIZE ? 0 : View.ReadIndex + 1;
        View.Line[View.Length++] = ch ? (char)ch : 1;
        if (ch == '\n' || View.Length >= VIEW_LINE_MAX) complete = 1;
    }
    if (!complete) return 0;
    View.Line[View.Length] = 0;
    View.Length = 0;
    int32_t unread = (int32_t)write - (int32_t)View.ReadIndex;
    if (unread < 0) unread += RING_SIZE;
    if (RING_SIZE - unread > VIEW_SLACK && !View.Paused &&
        (!View.Filter || DataLogFilter(View.Line, CurrentPort) == View.Want))
        ShowDataViewText(View.Line);
    View.LastLine = timenow;
    return 1;
}

// The hint line's channel state: the port's name and where it logs to.
static void ShowLoggingState() {
    const LogFileSettings* s = &Settings.Log[View.Channel];
    if (s->Logging == View.ShownLogging) return;
    View.ShownLogging = s->Logging;
    char text[96];
    if (s->Logging) snprintf(text, sizeof text, "%s logging to %s", Ports[View.Port].Name, s->File);
    else snprintf(text, sizeof text, "%s logging disabled.", Ports[View.Port].Name);
    int wrap = ConWrap(0);
    ClearCells(CON_ROWS, VIEW_STATUS_COL, CON_COLS);
    WriteCellText(CON_ROWS, VIEW_STATUS_COL, SLOT_HINT, text);
    ConWrap(wrap);
}

// Gives 1 when the operator ends the view.
static int ViewKey() {
    if (!KeyReady()) return 0;
    int key = GetKey();
    if (key == KEY_ESC) return 1;
    if (View.Paused) {
        View.Paused = 0;
        WriteCellText(CON_ROWS, VIEW_PAUSE_COL, SLOT_HINT, "Pause   ");
    } else if (key == ' ') {
        View.Paused = 1;
        WriteCellText(CON_ROWS, VIEW_PAUSE_COL, SLOT_HINT, "Continue");
    } else {
        Beep();
    }
    return 0;
}

void DataView(int port, int channel, int filter, int want) {
    if (port < 0 || port > 1 || channel < 0 || channel >= LOG_CHANNELS || !Rings[port]) return;
    int layout = TopWindowLayout, screen = CurrentScreen;
    SetDisplayMode(TOP_DATA_VIEW);
    CurrentScreen = SCR_FORM;
    int wrap = ConWrap(1);
    WriteCellText(CON_ROWS, 2, SLOT_HINT, "<Esc>=Exit  <Space>=Pause");
    View.Port = port;
    View.Channel = channel;
    View.Filter = filter;
    View.Want = want;
    View.ReadIndex = RingWriteIndex(port);
    View.Length = 0;
    View.Paused = 0;
    View.LastLine = timenow;
    View.ShownLogging = -1;
    ShowDataViewText(nullptr);
    for (;;) {
        for (int i = 0; i < VIEW_LINES_PER_PASS && TakeLine(Rings[port]); i++) {}
        if (View.Length > 0 && timenow - View.LastLine > VIEW_PARTIAL_S) {
            View.Line[View.Length] = 0;
            if (!View.Paused) ShowDataViewText(View.Line);
            View.Length = 0;
            View.LastLine = timenow;
        }
        // The idle wait ends when the partial line is due to be shown.
        if (View.Length > 0) CycleWakeBy(View.LastLine + VIEW_PARTIAL_S + 0.001);
        BackgroundCycle();
        ShowLoggingState();
        if (ViewKey()) break;
    }
    // The screen below is put back by the popup; its layout and screen number come back here.
    SetDisplayMode(layout);
    CurrentScreen = (int16_t)screen;
    ConWrap(wrap);
}

void CduDataView() {
    int filter = Settings.DataOnControlPort != 0;
    if (ImMode && CurrentPort == 1) DataView(1, 2, filter, 1);
    else DataView(0, 0, filter, 1);
}

void RawDataView() {
    int filter = Settings.DataOnControlPort != 0;
    if (ImMode && CurrentPort == 1) DataView(1, 3, filter, 0);
    else if (ImMode) DataView(0, 1, filter, 0);
    else DataView(Settings.DataOnControlPort ? 0 : 1, 1, filter, 0);
}
