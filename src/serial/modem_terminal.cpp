// The modem terminal window: a full-screen popup (F8 on the modem screens)
// that shows what arrives on a port from the moment it opens and sends every
// character key typed. Alt-X leaves; End sends a break. The background cycle
// keeps running in every pass, so the link, the logs and the receivers go on.
#include "serial/modem.h"

#include "app/cycle.h"
#include "app/settings.h"
#include "platform/console.h"
#include "receiver/state.h"
#include "serial/uart.h"
#include "tui/keys.h"
#include "tui/screen.h"

enum { SCREEN_MODEM = 14 };
enum { LAYOUT_MODEM_WINDOW = 5 };
enum { TERMINAL_BOTTOM = 24, SCROLL_BELOW_ROW = 23 };
enum { SHOWN_PER_PASS = 2048 };   // a flood of text still lets keys through

static const char TERMINAL_KEYS[] = "<Alt-X> = Exit , <End> = Break";

// One received character on the terminal window (rows 1 to 24).
static void ShowTerminalChar(unsigned char ch) {
    int row, col;
    ConGetCursor(&row, &col);
    switch (ch) {
    case '\b':
        if (col > 1) {
            ConSetCursor(row, col - 1);
            ConWriteN(" ", 1);
            ConSetCursor(row, col - 1);
        }
        break;
    case '\n':
        if (row > SCROLL_BELOW_ROW) {
            ConScroll(1);
            ConSetCursor(row, col);
        } else {
            ConSetCursor(row + 1, col);
        }
        break;
    case '\r':
        ConSetCursor(row, 1);
        break;
    default: {
        char c = (char)ch;
        ConWriteN(&c, 1);
    }
    }
}

// Shows what arrived since the read position; gives the new position.
static uint32_t ShowReceived(int port, uint32_t pos) {
    const ReceiveRing* ring = Rings[port];
    if (!ring) return pos;
    uint32_t end = RingWriteIndex(port);
    for (int n = 0; pos != end && n < SHOWN_PER_PASS; n++) {
        ShowTerminalChar(RingPeek(ring, pos));
        if (++pos >= RING_SIZE) pos = 0;
    }
    return pos;
}

// Acts on one key; gives 0 when the window is to close.
static int TerminalKey(int port, int key) {
    if (key == KEY_ALT_X) return 0;
    if (key == KEY_END) {
        SendBreak(&Ports[port]);
    } else if (key > 0 && key < 256) {
        char text[2] = {(char)key, 0};
        TransmitText(&Ports[port], text);
    } else {
        Beep();
    }
    return 1;
}

void ModemTerminalWindow() {
    int port = CurrentScreen == SCREEN_MODEM ? 1 : (CurrentPort == 1 ? 1 : 0);
    SetDisplayMode(LAYOUT_MODEM_WINDOW);
    int wrapWas = ConWrap(1);
    RaiseDTR(&Ports[port]);
    ConCursorVisible(1);
    SetColour(ColourScheme[SLOT_BACKGROUND]);
    FullWindow();
    ConClearWindow();
    SetColour(ColourScheme[SLOT_HINT]);
    ConSetCursor(CON_ROWS, 2);
    ConWrite(TERMINAL_KEYS);
    SetColour(ColourScheme[SLOT_DATA]);
    ConSetWindow(1, 1, TERMINAL_BOTTOM, CON_COLS);
    ConSetCursor(1, 1);
    uint32_t pos = RingWriteIndex(port);    // older text is not shown
    for (;;) {
        pos = ShowReceived(port, pos);
        // Keys are read past the hot-key handler: a popup opened from here
        // would end this window's key loop with an Esc that the port would
        // receive, so every key but Alt-X and End goes to the port or beeps.
        int key = GetKey();
        if (key && !TerminalKey(port, key)) break;
        BackgroundCycle();
    }
    ConWrap(wrapWas);
    ConCursorVisible(0);
}
