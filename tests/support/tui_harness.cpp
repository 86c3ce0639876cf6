// Timed keys and a per-cycle probe for the form and editor tests, run from
// the top-window refresh slot of the background cycle.
#include "tui_harness.h"

#include "app/cycle.h"
#include "app/fatal.h"
#include "app/settings.h"
#include "receiver/state.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "tui/keys.h"
#include "tui/screen.h"

enum { LATER_MAX = 32, BATCHES_MAX = 4 };
struct KeyBatch { int keys[LATER_MAX]; int count; int64_t at; };
static KeyBatch Batches[BATCHES_MAX];
static int BatchCount;
static void (*SavedHook)();
void (*HarnessProbe)() = nullptr;

int64_t HarnessMillis() { return PlatMillis(); }

static void HarnessCycle() {
    for (int b = 0; b < BatchCount; b++) {
        KeyBatch* k = &Batches[b];
        if (k->count > 0 && PlatMillis() >= k->at) {
            for (int i = 0; i < k->count; i++) PlatKeyQueuePush(k->keys[i]);
            k->count = 0;
        }
        // Announced to the idle wait, as keys in the terminal wake it.
        if (k->count > 0) CycleWakeBy(k->at * 0.001);
    }
    if (HarnessProbe) {
        HarnessProbe();
        CycleWakeBy(timenow + 0.010);   // a probe looks at the screen every 10 ms
    }
}

void HarnessStart() {
    SavedHook = TopWindowRefreshHook;
    TopWindowRefreshHook = HarnessCycle;
    BatchCount = 0;
    HarnessProbe = nullptr;
}

void HarnessStop() {
    TopWindowRefreshHook = SavedHook;
    BatchCount = 0;
    HarnessProbe = nullptr;
    HarnessDrainKeys();
}

void HarnessDrainKeys() {
    BatchCount = 0;
    PlatKeyQueueClear();
    while (GetKey() != 0) {}
}

void HarnessKeys(const int* keys) {
    for (; *keys; keys++) PlatKeyQueuePush(*keys);
}

void HarnessKeysLater(const int* keys, int afterMs) {
    if (BatchCount >= BATCHES_MAX || !*keys) return;
    KeyBatch* k = &Batches[BatchCount++];
    k->count = 0;
    for (; *keys && k->count < LATER_MAX; keys++) k->keys[k->count++] = *keys;
    k->at = PlatMillis() + afterMs;
}

std::string ScreenText(int row, int col, int count) {
    char buf[CON_ROWS * CON_COLS + 1];
    int n = ConTextAt(row, col, buf, count);
    return std::string(buf, n);
}

int CellAttr(int row, int col) { return ConCellAt(row, col) >> 8; }

// Writes one cell in the slot's colours at the bottom right corner, reads its
// attribute back and puts the cell back.
int SlotAttr(int slot) {
    uint16_t saved = ConCellAt(CON_ROWS, CON_COLS);
    int top, left, bottom, right;
    ConGetWindow(&top, &left, &bottom, &right);
    FullWindow();
    int wrap = ConWrap(0);
    short text = ConGetTextColour();
    long back = ConGetBackground();
    SetColour(ColourScheme[slot]);
    ConSetCursor(CON_ROWS, CON_COLS);
    ConWriteN("x", 1);
    int attr = CellAttr(CON_ROWS, CON_COLS);
    ConSetCursor(CON_ROWS, CON_COLS);
    ConWriteCell((unsigned char)(saved & 0xFF), (unsigned char)(saved >> 8));
    ConSetTextColour(text);
    ConSetBackground(back);
    ConWrap(wrap);
    ConSetWindow(top, left, bottom, right);
    return attr;
}

void HarnessUiSetUp() {
    ReceiverStateInit();
    DebugEnabled = 0;
    Settings.DisplayType = 1;
    SelectColourScheme();
    FullWindow();
    ConWrap(0);
    ConClearWindow();
    FatalNoWait = 1;
    FatalCount = 0;
    BeepCount = 0;
    HarnessStart();
    HarnessDrainKeys();
    UpdateClock();
}
