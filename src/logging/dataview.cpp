// The full-screen data views: line by line what a unit sends, read from the
// port's receive ring with an index of the view's own (so that neither the
// sentence assembly nor the logger is disturbed), with the state of the log
// channel that records it and a pause. F5 shows the control data, F6 the
// raw data. A view that is about to be overtaken by the writer drops lines
// rather than fall a whole ring behind. H switches between the text and a
// hex dump (offset, 16 bytes in hex, the same bytes as text) for binary data.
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
enum { HEX_ROW_BYTES = 16 };             // bytes per row of the hex dump
constexpr double VIEW_PARTIAL_S = 3.0;   // a partial line is shown after this much quiet

struct DataViewRec {
    int      Port, Channel, Filter, Want;
    uint32_t ReadIndex;
    char     Line[VIEW_LINE_MAX + 1];
    int      Length;
    double   LastLine;
    int      Paused;
    int      ShownLogging;               // -1 until the status is written
    int      Hex;                        // 1: rows of the hex dump instead of lines
    uint32_t HexOffset;                  // bytes dumped since the dump began
};
static DataViewRec View;

// One row of the hex dump: the offset, the bytes in hex (a gap after the
// eighth) and the same bytes as text, a dot for each one that is not printable.
static void ShowHexRow(uint32_t offset, const unsigned char* bytes, int count) {
    char row[96];
    int n = snprintf(row, sizeof row, "%08X  ", (unsigned)offset);
    for (int i = 0; i < HEX_ROW_BYTES; i++) {
        if (i < count) n += snprintf(row + n, sizeof row - n, "%02X ", bytes[i]);
        else n += snprintf(row + n, sizeof row - n, "   ");
        if (i == HEX_ROW_BYTES / 2 - 1) row[n++] = ' ';
    }
    row[n++] = ' ';
    for (int i = 0; i < count; i++) row[n++] = bytes[i] >= 32 && bytes[i] < 127 ? (char)bytes[i] : '.';
    row[n++] = '\r';
    row[n++] = '\n';
    row[n] = 0;
    ShowDataViewText(row);
}

// Shows what the buffer holds (a line, or a row of the dump) unless the view
// is paused, overtaken or the line filtered out, and empties it. The dump's
// offset counts every byte taken, shown or not.
static void ShowTaken(int shown) {
    if (shown && !View.Paused) {
        if (View.Hex) ShowHexRow(View.HexOffset, (const unsigned char*)View.Line, View.Length);
        else ShowDataViewText(View.Line);
    }
    if (View.Hex) View.HexOffset += (uint32_t)View.Length;
    View.Length = 0;
}

// Takes bytes up to the end of one line (in the dump: one row of bytes);
// shows it unless paused, filtered out or about to be overtaken. Gives 1
// when a line was taken. The dump shows every byte: the line selection is
// for lines of text.
static int TakeLine(const ReceiveRing* ring) {
    uint32_t write = RingWriteIndex(View.Port);
    int complete = 0;
    while (!complete && View.ReadIndex != write) {
        unsigned char ch = RingPeek(ring, View.ReadIndex);
        View.ReadIndex = View.ReadIndex + 1 == RING_SIZE ? 0 : View.ReadIndex + 1;
        if (View.Hex) {
            View.Line[View.Length++] = (char)ch;
            if (View.Length >= HEX_ROW_BYTES) complete = 1;
            continue;
        }
        View.Line[View.Length++] = ch ? (char)ch : 1;
        if (ch == '\n' || View.Length >= VIEW_LINE_MAX) complete = 1;
    }
    if (!complete) return 0;
    View.Line[View.Length] = 0;
    int32_t unread = (int32_t)write - (int32_t)View.ReadIndex;
    if (unread < 0) unread += RING_SIZE;
    int shown = RING_SIZE - unread > VIEW_SLACK &&
                (View.Hex || !View.Filter || DataLogFilter(View.Line, CurrentPort) == View.Want);
    ShowTaken(shown);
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
    } else if (key == 'H' || key == 'h') {
        // What was taken so far is shown as it was taken; the new form starts afresh.
        View.Line[View.Length] = 0;
        if (View.Length > 0) ShowTaken(1);
        View.Hex = !View.Hex;
        View.HexOffset = 0;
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
    int layout = TopWindowLayout, screen = CurrentScreen, topic = KeyTopic;
    SetDisplayMode(TOP_DATA_VIEW);
    CurrentScreen = SCR_FORM;
    KeyTopic = KEYS_DATA_VIEW;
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
    View.Hex = 0;
    View.HexOffset = 0;
    ShowDataViewText(nullptr);
    for (;;) {
        for (int i = 0; i < VIEW_LINES_PER_PASS && TakeLine(Rings[port]); i++) {}
        if (View.Length > 0 && timenow - View.LastLine > VIEW_PARTIAL_S) {
            View.Line[View.Length] = 0;
            ShowTaken(1);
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
    KeyTopic = (int16_t)topic;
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
