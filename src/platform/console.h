// The virtual 80 x 25 console and the 640 x 480 graphics frame buffer that
// stand in for the PC display. The system draws only through these routines;
// a back end (terminal or headless) renders the cell buffer and the pixels.
// Rows and columns are 1-based and relative to the current text window.
#pragma once
#include <cstdint>

enum { CON_ROWS = 25, CON_COLS = 80 };
enum { GFX_WIDTH = 640, GFX_HEIGHT = 480 };

// Video modes for ConSetVideoMode.
enum { VIDEO_DEFAULT_TEXT = -1, VIDEO_MAX_RESOLUTION = -3 };

// Back ends. The programs use the terminal; tests use headless.
enum { CON_BACKEND_HEADLESS = 0, CON_BACKEND_TERMINAL = 1 };

struct VideoConfig {
    short PixelWidth;    // 640 in graphics mode, 0 in text mode
    short PixelHeight;   // 480 in graphics mode, 0 in text mode
    short TextColumns;   // 80
    short TextRows;      // 25
    short NumColours;    // 16 in graphics mode, 32 in text mode (blink)
    short Mode;          // the current video mode
};

// Start and stop. ConStart selects a back end and clears the buffer; with the
// terminal back end it takes over the terminal (raw keys, no echo).
// ConStop gives the terminal back; it is safe to call more than once.
// ConStart gives 1, or 0 when standard input and output are not a usable
// terminal (the console then stays headless). It may be called again.
int  ConStart(int backend);
// Why the terminal could not be used, with what to set: one line, no
// program name ("" after a start that worked).
const char* ConStartError();
void ConStop();
int  ConBackend();
// The terminal back end on a given terminal (a pseudo-terminal in tests and
// benchmarks): keys are read from inFd, output goes to outFd, termName is the
// terminal type (NULL: $TERM). The locale is left as the caller set it.
int  ConStartOnTerminal(int inFd, int outFd, const char* termName);
// Hand the terminal to another program (the shell) and take it back.
void ConSuspend();
void ConResume();
// After ConSuspend: clears the terminal, so that a shell starts on an empty
// screen rather than below old output.
void ConClearSuspended();

// Text output at the cursor, in the current colours. A line feed continues
// at the left column of the window; output beyond the right edge is cut
// unless wrap is on.
void  ConWrite(const char* text);
void  ConWriteN(const char* text, int count);
void  ConPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes text at a screen position (1-based) in the colours given, as a
// window of the whole screen takes it, and leaves the window, the current
// colours and the cursor as a save and restore of them would: a cursor past
// the right edge of the window comes back to the edge. Gives 0 and writes
// nothing when the text would not stay on that row: a line feed or carriage
// return in it, the right edge passed, or the bottom right cell reached with
// wrap on (the screen would scroll).
int   ConPutTextAt(int row, int col, short colour, long background, const char* text);
void  ConSetCursor(int row, int col);
void  ConGetCursor(int* row, int* col);
void  ConSetWindow(int top, int left, int bottom, int right);   // clipped to the screen
void  ConGetWindow(int* top, int* left, int* bottom, int* right);
void  ConScroll(int lines);                                    // 1 = up one line
void  ConClearWindow();
void  ConSetTextColour(short colour);                          // 0..31, 16 and above blink
short ConGetTextColour();
void  ConSetBackground(long colour);                           // 0..7 text, palette value in graphics
long  ConGetBackground();
int   ConCursorVisible(int on);                                 // gives the previous state
int   ConWrap(int on);                                          // gives the previous state

// Video modes and configuration.
int  ConSetVideoMode(int mode);              // non-zero on success
int  ConSetVideoModeRows(int mode, int rows);
void ConGetVideoConfig(VideoConfig* config);

// Pixel graphics (graphics mode only; ignored in text mode).
void GfxSetColour(short colour);
void GfxViewOrigin(int x, int y);
void GfxMoveTo(int x, int y);
void GfxLineTo(int x, int y);
void GfxPixel(int x, int y);
void GfxRectangle(int filled, int x1, int y1, int x2, int y2);
void GfxEllipse(int filled, int x1, int y1, int x2, int y2);
void GfxClear();
short GfxGetColour();
// The colour of a pixel relative to the view origin (0 outside the screen or
// in text mode); the plot keeps the pixels under its cursor with it.
short GfxGetPixel(int x, int y);
// 0 when the back end can not show the pixels (a terminal whose character
// set has no braille cells); text is shown either way.
int  ConGraphicsShown();
// The graphics frame as it is seen: the pixels with the text written in
// graphics mode drawn over them in a small built-in font. out receives
// GFX_WIDTH x GFX_HEIGHT colour numbers 0..15, row by row.
void GfxFrameImage(uint8_t* out);
// The 16 colours as 8-bit red, green and blue.
void GfxPaletteRgb(uint8_t out[16][3]);

// Cell access at the cursor (character in the low byte, attribute in the high).
// ConWriteCell moves the cursor one column right but never wraps or scrolls;
// ConReadCell leaves the cursor where it is.
void ConReadCell(unsigned char* ch, unsigned char* attr);
void ConWriteCell(unsigned char ch, unsigned char attr);

// Render what changed to the back end. Throttled to about 60 frames a second
// unless force is set; the idle wait always forces before sleeping.
void ConFlush(int force);
// Repaint the whole terminal (Ctrl-L, resume after suspend, resize).
void ConRepaintAll();

// For tests and the headless back end: the cell buffer and the pixels.
uint16_t ConCellAt(int row, int col);         // screen position, 1-based
// Copies count CP437 bytes from the screen position on (continuing on the
// next row) and a NUL into out (count + 1 bytes); gives the bytes copied.
int      ConTextAt(int row, int col, char* out, int count);
void     ConDumpText(char* out, int size);    // 25 lines of 80, '\n' after each
uint8_t  GfxPixelAt(int x, int y);           // screen pixel, not view-relative
int      ConGraphicsMode();                    // 1 while in graphics mode

// From a crash signal handler: put the terminal back (async-signal-safe).
void ConEmergencyRestore();
