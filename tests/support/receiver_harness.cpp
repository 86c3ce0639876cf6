// The receiver test harness (see receiver_harness.h).
#include "receiver_harness.h"
#include "app/cycle.h"
#include "app/menu.h"
#include "platform/console.h"
#include "protocol/dispatch.h"
#include "protocol/framing.h"
#include "receiver/ident.h"
#include "receiver/nav.h"
#include "receiver/topwindow.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include <stdio.h>
#include <string.h>

// Drives receiver decoders directly and measures what is drawn. DecodeWith bypasses the rings,
// sentence assembly and checksum and calls the registered decoder itself, so the decoders must be
// registered first, which ReceiverTest::SetUp sees to. For drawing, FillScreen lays down a marker,
// the routine under test runs, and CellsChangedFrom or CellsAt reads the result.
void DecodeWith(int port, int flags, int id, const char* body) {
    char a[SENTENCE_SIZE + 1], b[SENTENCE_SIZE + 1];
    snprintf(a, sizeof a, "$PXKRG,%03d%s%s", id, *body ? "," : "", body);
    // The fields are split in the copy b, so the decoder still gets the whole line in a.
    memcpy(b, a, sizeof b);
    char* fields[MAX_FIELDS];
    int count = SplitFields(b, fields, MAX_FIELDS);
    const SentenceHandler* h = FindSentenceHandler(id);
    ASSERT_TRUE(h && *h->Decoder) << "no decoder for " << id;
    (*h->Decoder)(a, fields, count, flags, port);
}

void FillScreen(char ch) {
    char row[CON_COLS + 1];
    memset(row, ch, CON_COLS);
    row[CON_COLS] = 0;
    FullWindow();
    // Without wrapping, a full-width row cannot push the cursor on and scroll the screen at the
    // last line.
    int wrap = ConWrap(0);
    SetColour(ColourScheme[SLOT_BACKGROUND]);
    for (int r = 1; r <= CON_ROWS; r++) {
        ConSetCursor(r, 1);
        ConWrite(row);
    }
    ConWrap(wrap);
}

// Compares the character byte alone: a cell that only changed colour, or was written with ch
// again, is not counted.
int CellsChangedFrom(char ch) {
    int n = 0;
    for (int r = 1; r <= CON_ROWS; r++)
        for (int c = 1; c <= CON_COLS; c++)
            if ((char)(ConCellAt(r, c) & 0xFF) != ch) n++;
    return n;
}

std::string CellsAt(int row, int col, int count) {
    char buf[CON_ROWS * CON_COLS + 1];
    int n = ConTextAt(row, col, buf, count);
    return std::string(buf, n);
}

static void (*SavedRefresh)(), (*SavedRedraw)(), (*SavedCacheReset)(), (*SavedPopup)();
static MenuAction SavedChannelAction;

void ReceiverTest::SetUp() {
    ProtocolTest::SetUp();
    SavedRefresh = TopWindowRefreshHook;
    SavedRedraw = TopWindowRedrawHook;
    SavedCacheReset = TopWindowCacheResetHook;
    SavedPopup = ChannelStatusPopup;
    SavedChannelAction = MenuActions[ACT_CHANNEL_STATUS];
    // Runs after the hooks are saved, so that TearDown can put back what stood before it.
    ReceiverInit();
    GraphicsActive = 0;
    SelectColourScheme();
    TopWindowLayout = 1;
    CurrentScreen = 6;
    ResetTopWindowCache();
    BeepCount = 0;
}

void ReceiverTest::TearDown() {
    TopWindowRefreshHook = SavedRefresh;
    TopWindowRedrawHook = SavedRedraw;
    TopWindowCacheResetHook = SavedCacheReset;
    ChannelStatusPopup = SavedPopup;
    MenuActions[ACT_CHANNEL_STATUS] = SavedChannelAction;
    ProtocolTest::TearDown();
}
