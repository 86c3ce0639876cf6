// Periodic output commands and GETDATA. The Periodic table is served by the
// transmit scheduler; GETDATA puts its sentences in the Request table as
// awaited and runs background cycles until the dispatcher marks them arrived.
#include "protocol/periodic.h"
#include "app/cycle.h"
#include "app/fatal.h"
#include "app/settings.h"
#include "platform/console.h"
#include "protocol/Request.h"
#include "receiver/state.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

PeriodicTable PeriodicTables[2];

// Sentences not asked of units whose UnitType shares a bit with the mask:
// such units do not supply them.
const GetDataExclusion GetDataExclusions[GETDATA_EXCLUSIONS] = {
    {19,  0x37},     // every known type
    {34,  0x10},
    {50,  0x07},
    {53,  0x30},
    {1,   0x37},     // every known type
    {524, 0xFFFE},   // every type but the 2600
    {74,  0x01},
    {37,  0x01},
};

// Shown in the debug version of the wait box, by RequestEntry State.
const char* const RequestStateNames[4] = {"CLEAR", "WAIT ", "WAIT2", "RECD "};

// The wait box: rows 13 to 16 + n, columns 30 to 45.
enum { BOX_TOP = 13, BOX_LEFT = 30, BOX_RIGHT = 45, BOX_TEXT_COL = 38, BOX_ID_COL = 33, BOX_LIST_ROW = 16 };

void Periodic(int id, int interval, int port) {
    PeriodicTable* t = &PeriodicTables[port];
    int index = -1;
    // The sentence's own entry first, so that the table never holds a
    // sentence twice: it then holds at most one entry per sentence that the
    // program ever asks for, which keeps it within its limit whatever the
    // units send. Otherwise a pending removal (interval exactly 0) counts as
    // free.
    for (int i = 0; i < t->Count && index < 0; i++)
        if (t->Entries[i].Id == id) index = i;
    for (int i = 0; i < t->Count && index < 0; i++)
        if (t->Entries[i].Interval == 0) index = i;
    if (index < 0) {
        if (t->Count >= PERIODIC_ENTRIES) {
            FatalError("No vacant entries in Periodic");
            return;
        }
        index = t->Count++;
    }
    t->Entries[index].Id = (int16_t)id;
    t->Entries[index].Interval = (int16_t)interval;
}

void PeriodicCommandBody(const PeriodicEntry* e, char* out, int size) {
    if (e->Interval > 0) snprintf(out, size, "%03i,,1,,%i,,,", e->Id, e->Interval);
    else snprintf(out, size, "%03i,,2,,,,,", e->Id);
}

static int Excluded(int id, uint16_t unitType) {
    for (int i = 0; i < GETDATA_EXCLUSIONS; i++)
        if (GetDataExclusions[i].Id == id) return (GetDataExclusions[i].UnitTypes & unitType) != 0;
    return 0;
}

static void WriteAt(int row, int col, const char* text) {
    ConSetCursor(row, col);
    ConWrite(text);
}

static void OpenWaitBox(int rows, RequestEntry* const* entries, const int16_t* ids, int count) {
    int bottom = BOX_LIST_ROW + rows;
    ScrSave(BOX_TOP, BOX_LEFT, bottom, BOX_RIGHT);
    CurrentScreen = 6;
    SetColour(ColourScheme[SLOT_BOX]);
    ConSetWindow(BOX_TOP, BOX_LEFT, bottom, BOX_RIGHT);
    ConClearWindow();
    FullWindow();
    BoxDouble(BOX_TOP, BOX_LEFT, bottom, BOX_RIGHT);
    SetColour(ColourScheme[SLOT_BOX_TEXT]);
    CentreText(BOX_TOP + 1, BOX_TEXT_COL, "Please wait");
    CentreText(BOX_TOP + 2, BOX_TEXT_COL, "<ESC> = Quit");
    for (int k = 0; k < rows; k++) {
        char number[8];
        snprintf(number, sizeof number, "%03d", ids[k]);
        WriteAt(BOX_LIST_ROW + k, BOX_ID_COL, number);
    }
}

static void ShowRequestStates(RequestEntry* const* entries, int count) {
    SetColour(ColourScheme[SLOT_BOX_TEXT]);
    for (int k = 0; k < count; k++) {
        int state = entries[k]->State;
        WriteAt(BOX_LIST_ROW + k, BOX_TEXT_COL, state >= 0 && state < 4 ? RequestStateNames[state] : "?????");
    }
}

int16_t GETDATA(int count, ...) {
    if (count > GETDATA_MAX) {
        FatalError("Too many sentences in GETDATA");
        return 0;
    }
    if (!PortInUse[CurrentPort]) return 1;
    RequestEntry* entries[GETDATA_MAX];
    int16_t ids[GETDATA_MAX];
    int awaited = 0;
    va_list args;
    va_start(args, count);
    for (int i = 0; i < count; i++) {
        int n = atoi(va_arg(args, const char*));
        if (Excluded(n, UnitState[CurrentPort].UnitType)) continue;
        RequestEntry* e = RequestSentence(CurrentPort, n);
        if (!e) continue;
        e->State = REQ_AWAITED;
        entries[awaited] = e;
        ids[awaited++] = (int16_t)n;
    }
    va_end(args);

    double failTime = timenow + GETDATA_LIMIT_S;
    double boxTime = timenow + GETDATA_BOX_DELAY_S;
    int shown = 0, done = 0, quit = 0;
    while (!done && !quit) {
        CycleWakeBy(shown ? failTime : boxTime);
        BackgroundCycle();
        done = 1;
        for (int k = 0; k < awaited; k++)
            if (entries[k]->State != REQ_ARRIVED) done = 0;
        if (shown && DebugEnabled) ShowRequestStates(entries, awaited);
        // The key is looked at before the data: an Esc always ends the wait,
        // also one that came with the last sentence. Any other key that came
        // with it is left for the screen.
        if (done) {
            if (KeyReady()) {
                int key = GetKey();
                if (key == KEY_ESC) quit = 1;
                else if (!shown) UNGETCH2(key);
                else if (key != KEY_UP) Beep();
            }
            break;
        }
        if (shown) {
            if (KeyReady()) {
                int key = GetKey();
                if (key == KEY_UP) done = 1;
                else if (key == KEY_ESC) quit = 1;
                else Beep();
            }
            if (!done && !quit && timenow >= failTime) {
                ScrPut();
                shown = 0;
                if (ErrorBox("Required data not available") == KEY_UP) done = 1;
                else quit = 1;
            }
        } else if (timenow >= boxTime || KeyReady()) {
            OpenWaitBox(DebugEnabled ? awaited : 0, entries, ids, awaited);
            shown = 1;
        }
    }
    if (shown) ScrPut();
    for (int k = 0; k < awaited; k++) entries[k]->State = REQ_FREE;
    return done && !quit ? 1 : 0;
}
