// The GPS Channel Status Display. Only the frame, the title and the headings
// are drawn here; the decoders of sentences 000, 052 and 100 fill the rows and
// counts into the layout that CurrentScreen names.
#include "screens/channels.h"
#include "app/cycle.h"
#include "app/settings.h"
#include "platform/console.h"
#include "receiver/state.h"
#include "tui/keys.h"
#include "tui/screen.h"

struct Heading { int8_t Row, Col; const char* Text; };

// Blanks inside a text are part of the layout: "Sats visible" fills columns 42 to 53 of row 24 and
// "Used" starts at 61, leaving 54 to 60 free.
static const Heading NavigatorHeadings[] = {
    {9, 3, "PRN"}, {9, 8, "Status"}, {8, 15, "Sig/No"}, {9, 15, "(db/Hz)"},
    {8, 24, "Resid"}, {9, 24, " (m)"}, {8, 33, "Corr"}, {9, 33, "(m)"},
    {7, 41, "Corr"}, {8, 41, "Rate"}, {9, 41, "(m/s)"},
    {7, 49, "Corr"}, {8, 49, " Age"}, {9, 49, " (s)"},
    {8, 56, "Latency"}, {9, 56, "   (s)"}, {9, 65, "IODE"},
    {8, 70, "Azm"}, {9, 70, "(dg)"}, {8, 75, "Elev"}, {9, 75, "(dg)"},
    {24, 42, "Sats visible       Used   "},
};
static const Heading ReferenceHeadings[] = {
    {7, 4, "PRN"}, {7, 10, "Status"}, {7, 19, "Sig/No"}, {8, 19, "(db/Hz)"},
    {7, 31, "Corr"}, {8, 31, " (m)"}, {7, 41, "Rate"}, {8, 41, "(m/s)"},
    {7, 51, "Age"}, {8, 51, "(s)"}, {7, 57, "IODE"}, {7, 65, "Azm"}, {8, 64, "(dg)"},
    {7, 72, "Elev"}, {8, 72, "(dg)"}, {23, 27, "Sats visible"}, {24, 30, "Sats Used"},
};

static void PutHeadings(const Heading* h, int count) {
    SetColour(ColourScheme[SLOT_LABEL]);
    for (int i = 0; i < count; i++) {
        ConSetCursor(h[i].Row, h[i].Col);
        ConWrite(h[i].Text);
    }
}

// The mask keeps the index at 0 or 1. A unit type of 0 has no Navigator bit, so it gets the
// Reference Station layout.
int ChannelStatusNavigatorLayout() { return (UnitState[CurrentPort & 1].UnitType & UT_ANY_NAV) != 0; }

void DrawChannelStatus() {
    int navigator = ChannelStatusNavigatorLayout();
    int layout = navigator ? TOP_NAVIGATOR : TOP_REFERENCE;
    if (TopWindowLayout != layout) SetDisplayMode(layout);
    // Has to agree with the headings drawn below, because the decoders place their values by it.
    CurrentScreen = navigator ? SCR_CHANNELS_NAV : SCR_CHANNELS_REF;
    KeyTopic = KEYS_SCREEN;
    // The frame reaches the last row and column, where a wrapping write could scroll the screen.
    ConWrap(0);
    SetColour(ColourScheme[SLOT_BACKGROUND]);
    // Limits the clearing to row 6 and below, so the top status window survives; FullWindow then
    // lifts the limit before the frame is drawn.
    ConSetWindow(6, 1, CON_ROWS, CON_COLS);
    ConClearWindow();
    FullWindow();
    SetColour(ColourScheme[SLOT_FRAME]);
    BoxSingle(6, 1, CON_ROWS, CON_COLS);
    SetColour(ColourScheme[SLOT_TITLE]);
    CentreText(6, 40, " GPS Channel Status Display ");
    if (navigator) {
        PutHeadings(NavigatorHeadings, sizeof NavigatorHeadings / sizeof NavigatorHeadings[0]);
        // Compares type values by order, within the Navigator layout only. The label ends at
        // column 19, leaving 20 to 29 free before "ppm".
        if (UnitState[CurrentPort & 1].UnitType > UT_2600) {
            ConSetCursor(24, 3);
            ConWrite("Oscillator offset");
            SetColour(ColourScheme[SLOT_DATA]);
            ConSetCursor(24, 30);
            ConWrite("ppm");
        }
    } else {
        PutHeadings(ReferenceHeadings, sizeof ReferenceHeadings / sizeof ReferenceHeadings[0]);
    }
}

int ChannelStatus(int16_t) {
    DrawChannelStatus();
    for (;;) {
        // Can return with no key waiting, hence the test before GetKey.
        KeyWaitCycle();
        if (!KeyReady()) continue;
        if (GetKey() == KEY_ESC) return 0;
        Beep();
    }
}

// The F2 popup: the top status window stays live above it.
void ChannelStatusKey() {
    // Comes first because ChannelStatus draws at once and returns only on Escape.
    KeepTopWindowRows();
    ChannelStatus(0);
}
