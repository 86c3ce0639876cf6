// Inside the console: the screen record that the console routines fill and
// the back ends render, and the small table of routines each back end offers.
// Only src/platform/ includes this header.
#pragma once
#include <cstdint>
#include "platform/console.h"

// The screen as the program drew it. Cells hold the CP437 character in the
// low byte and the attribute in the high byte. In text mode the attribute is
// foreground 0..15, background 0..7 in bits 4..6 and blink in bit 7; in
// graphics mode the high nibble is a background of 0..15 and nothing blinks.
struct ConScreenRecord {
    uint16_t Cells[CON_ROWS][CON_COLS];
    uint8_t  TextCell[CON_ROWS][CON_COLS];   // graphics mode: text covers the pixels here
    uint8_t  Dirty[CON_ROWS][CON_COLS];      // changed since the back end last rendered it
    uint8_t  Pixels[GFX_HEIGHT][GFX_WIDTH];  // colour 0..15 of every pixel
    uint32_t PixelWrites;                    // changes of Pixels so far (a copy of the screen
                                             // need not copy them again while it is unchanged)
    int      AnyDirty;
    int      Graphics;                       // 1 in the graphics mode
    int      CursorShown;                    // the program asked for a visible cursor
    int      CursorRow, CursorCol;           // screen position of the cursor, 0-based
};
extern ConScreenRecord ConScreen;

// First pixel row of text row r (0-based); row r covers rows up to the next
// one's first. 480 pixel rows over 25 text rows: 19 or 20 each.
inline int GfxTextRowTop(int r) { return (r * GFX_HEIGHT + CON_ROWS - 1) / CON_ROWS; }
const int GFX_CELL_WIDTH = (int)GFX_WIDTH / (int)CON_COLS;   // 8 pixels

inline void ConMarkDirty(int r, int c) {
    ConScreen.Dirty[r][c] = 1;
    ConScreen.AnyDirty = 1;
}
void ConMarkAllDirty();

// The back end in use renders ConScreen and reads keys. ReadKey gives
// KEY_READ_NONE, KEY_READ_CHAR (value is a character code point),
// KEY_READ_FUNCTION (value is the terminal library's key code) or, once,
// KEY_READ_HANGUP when the terminal has gone away.
enum { KEY_READ_NONE = 0, KEY_READ_CHAR = 1, KEY_READ_FUNCTION = 2, KEY_READ_HANGUP = 3 };
struct ConBackendOps {
    int  (*Start)(int inFd, int outFd, const char* termName);
    void (*Stop)();
    void (*Flush)(int force);
    void (*RepaintAll)();
    void (*Suspend)();
    void (*Resume)();
    void (*Bell)();
    int  (*ReadKey)(int* value);
    int  (*KeyFd)();
};
extern const ConBackendOps HeadlessBackendOps;
extern const ConBackendOps TerminalBackendOps;
const ConBackendOps* ConActiveBackend();

// 1 when the terminal back end runs in a UTF-8 locale (it can show braille).
int TermUtf8();

// Async-signal-safe: puts the terminal back when the terminal back end runs.
void TermEmergencyRestore();
// While suspended: clears the terminal that was handed back.
void TermClearSuspended();
// Why the terminal back end's last start failed ("" when it did not).
const char* TermStartError();
