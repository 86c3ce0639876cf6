// The terminal back end: shows ConScreen through ncursesw. Text cells become
// Unicode (or the line-drawing set outside a UTF-8 locale) in the terminal's
// colours; graphics-mode pixels become braille cells, 2 x 4 dots per cell.
// Only changed cells are drawn, at most about 60 times a second unless forced.
// A terminal smaller than 80 x 25 shows a one-line notice until it grows.
#include "platform/clock.h"
#include "platform/con_internal.h"
#include "platform/cp437.h"
#include "platform/idle.h"
#include "platform/keyboard.h"
#include <curses.h>
#include <term.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

enum { ESCAPE_DELAY_MS = 25, FRAME_INTERVAL_MS = 16, RESTORE_SEQ_SIZE = 256 };
// The terminal's size is asked for after a window-change signal, and at
// least this often in case another handler took the signal.
enum { SIZE_CHECK_MS = 1000 };
// What a cell shows, as Shown holds it: the cell word (plus a flag for text
// in graphics mode) or a braille pattern with its colours.
const uint32_t SHOWN_NOTHING = 0xFFFFFFFFu, SHOWN_BRAILLE = 0x80000000u, SHOWN_GRAPHICS_TEXT = 0x10000u;
enum { COLOURS_NONE = 0, COLOURS_8 = 8, COLOURS_16 = 16 };

static SCREEN* Screen;
static FILE* InFile;
static FILE* OutFile;
static int OutFd = -1;
static struct termios SavedTermios;
static int HaveSavedTermios;
static volatile sig_atomic_t TermActive;
static int Suspended;
static int HungUp;   // the terminal went away: nothing more is drawn or read
static char RestoreSeq[RESTORE_SEQ_SIZE];   // prepared at start for the crash path
static int RestoreLen;
static int Utf8;
static int ColourMode;
static int TooSmall;
static int RepaintPending;   // the whole terminal is drawn at the next flush
static int ShownCursor;   // -1 unknown, else the visibility last set
static int ShownCursorRow, ShownCursorCol;
static int64_t LastRenderMs;
static int64_t LastSizeCheckMs;
static volatile sig_atomic_t WindowChanged;
static struct sigaction PreviousWinch;   // the terminal library's handler, called on
static int WinchInstalled;
static uint32_t Shown[CON_ROWS][CON_COLS];

// ORDER: VGA colour number (bit 0 blue, bit 2 red) to the terminal's number
// (bit 0 red, bit 2 blue).
static const short VgaToAnsi[8] = {
    COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
    COLOR_RED, COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE,
};

static int64_t MonotonicMs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

static void SetupColours() {
    ColourMode = COLOURS_NONE;
    if (!has_colors() || start_color() == ERR) return;
    if (COLORS >= 16 && COLOR_PAIRS > 256) ColourMode = COLOURS_16;
    else if (COLOR_PAIRS >= 64) ColourMode = COLOURS_8;
    else return;
    int n = ColourMode;
    for (int bg = 0; bg < n; bg++)
        for (int fg = 0; fg < n; fg++) {
            if (fg == bg) continue;   // never drawn: such cells show as blanks
            short tf = (short)(VgaToAnsi[fg & 7] + (fg & 8)), tb = (short)(VgaToAnsi[bg & 7] + (bg & 8));
            init_pair((short)(1 + fg + n * bg), tf, tb);
        }
}

// Appends a terminfo string (or the usual sequence when the terminal lacks it).
static void AddRestoreString(const char* capName, const char* fallback) {
    const char* s = tigetstr(capName);
    if (s == nullptr || s == (char*)-1) s = fallback;
    size_t n = strlen(s);
    if (RestoreLen + n >= sizeof RestoreSeq) return;
    memcpy(RestoreSeq + RestoreLen, s, n);
    RestoreLen += (int)n;
}

static void PrepareRestore() {
    RestoreLen = 0;
    AddRestoreString((char*)"sgr0", "\033[0m");
    AddRestoreString((char*)"cnorm", "\033[?25h");
    AddRestoreString((char*)"rmkx", "");
    AddRestoreString((char*)"rmcup", "\033[?1049l");
}

void TermEmergencyRestore() {
    if (!TermActive) return;
    if (HaveSavedTermios) tcsetattr(OutFd, TCSANOW, &SavedTermios);
    ssize_t r = write(OutFd, RestoreSeq, (size_t)RestoreLen);
    (void)r;
}

static void CloseFiles() {
    if (InFile) fclose(InFile);
    if (OutFile) fclose(OutFile);
    InFile = OutFile = nullptr;
    OutFd = -1;
}

static void TermStop();
static void StopAtExit() { TermStop(); }

// A window change: the next flush asks for the size, the next key poll reads
// the terminal library's resize key, and the idle wait ends.
static void OnWindowChange(int sig) {
    WindowChanged = 1;
    PlatKeyInputArrived();
    if (!(PreviousWinch.sa_flags & SA_SIGINFO) && PreviousWinch.sa_handler != SIG_DFL &&
        PreviousWinch.sa_handler != SIG_IGN && PreviousWinch.sa_handler)
        PreviousWinch.sa_handler(sig);
    PlatIdleWake();
}

static void WatchWindowChanges(int on) {
    if (on == WinchInstalled) return;
    if (on) {
        struct sigaction action;
        memset(&action, 0, sizeof action);
        action.sa_handler = OnWindowChange;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        if (sigaction(SIGWINCH, &action, &PreviousWinch) != 0) return;
    } else {
        sigaction(SIGWINCH, &PreviousWinch, nullptr);
    }
    WinchInstalled = on;
}

// Why the terminal could not be used, for the one line the program prints.
static char StartError[256];
const char* TermStartError() { return StartError; }

static int TermStart(int inFd, int outFd, const char* termName) {
    static int atExitDone;
    StartError[0] = 0;
    const char* type = termName ? termName : getenv("TERM");
    if (!type || !*type) {
        snprintf(StartError, sizeof StartError,
                 "TERM is not set (set it to the terminal's type, e.g. TERM=xterm-256color)");
        return 0;
    }
    HaveSavedTermios = tcgetattr(outFd, &SavedTermios) == 0;
    // Own descriptors, not inherited by the shell the operator starts.
    int in = fcntl(inFd, F_DUPFD_CLOEXEC, 0), out = fcntl(outFd, F_DUPFD_CLOEXEC, 0);
    InFile = in >= 0 ? fdopen(in, "r") : nullptr;
    OutFile = out >= 0 ? fdopen(out, "w") : nullptr;
    if (!InFile || !OutFile) {
        if (!InFile && in >= 0) close(in);
        if (!OutFile && out >= 0) close(out);
        CloseFiles();
        return 0;
    }
    OutFd = out;
    Screen = newterm(type, OutFile, InFile);
    if (!Screen) {
        snprintf(StartError, sizeof StartError,
                 "TERM=%.40s is unknown (no terminfo entry); set TERM to a known type, e.g. "
                 "xterm-256color, or install ncurses-term", type);
        CloseFiles();
        return 0;
    }
    set_term(Screen);
    const char* cup = tigetstr((char*)"cup");
    if (cup == nullptr || cup == (char*)-1) {   // a terminal that cannot place text
        snprintf(StartError, sizeof StartError,
                 "TERM=%.40s can not move the cursor (no 'cup' capability); use a full-screen "
                 "terminal and set TERM to its type, e.g. xterm-256color", type);
        endwin();
        delscreen(Screen);
        Screen = nullptr;
        if (HaveSavedTermios) tcsetattr(OutFd, TCSANOW, &SavedTermios);
        CloseFiles();
        return 0;
    }
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    set_escdelay(ESCAPE_DELAY_MS);
    SetupColours();
    Utf8 = strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    PrepareRestore();
    for (int r = 0; r < CON_ROWS; r++)
        for (int c = 0; c < CON_COLS; c++) Shown[r][c] = SHOWN_NOTHING;
    ShownCursor = -1;
    TooSmall = 0;
    RepaintPending = 1;
    Suspended = 0;
    HungUp = 0;
    LastRenderMs = 0;
    LastSizeCheckMs = 0;
    WatchWindowChanges(1);
    TermActive = 1;
    if (!atExitDone) { atexit(StopAtExit); atExitDone = 1; }
    return 1;
}

static void TermStop() {
    if (!TermActive) return;
    TermActive = 0;
    WatchWindowChanges(0);
    if (!Suspended) endwin();
    delscreen(Screen);
    Screen = nullptr;
    if (HaveSavedTermios) tcsetattr(OutFd, TCSANOW, &SavedTermios);
    CloseFiles();
    Suspended = 0;
}

// The cell's glyph and colours as ncurses draws them.
static void DrawCell(int r, int c, wchar_t unicode, unsigned char code, int fg, int bg, int blink) {
    attr_t attrs = blink ? A_BLINK : A_NORMAL;
    short pair = 0;
    int n = ColourMode;
    int bright = fg >= 8 && (fg & 7) == (bg & 7);   // as light blue on blue
    if (n == COLOURS_8) {
        if (fg >= 8) attrs |= A_BOLD;
        fg &= 7, bg &= 7;
        if (bright) fg = bg == 7 ? 0 : 7;   // 8 colours cannot tell them apart
    }
    if (n != COLOURS_NONE) {
        if (fg == bg) unicode = L' ', code = ' ', fg = bg ^ 7;
        pair = (short)(1 + fg + n * bg);
    } else {
        if ((fg & 7) == (bg & 7) && !bright) unicode = L' ', code = ' ';
        if (bg != 0) attrs |= A_REVERSE;
        if (fg >= 8) attrs |= A_BOLD;
    }
    wchar_t text[2] = {unicode, 0};
    if (!Utf8) {
        char key = Cp437AcsKey(code);
        if (key) {
            chtype ac = NCURSES_ACS(key);
            text[0] = (wchar_t)(ac & A_CHARTEXT);
            attrs |= ac & A_ATTRIBUTES;
        } else {
            text[0] = (wchar_t)(unsigned char)Cp437Ascii(code);
        }
    }
    cchar_t cc;
    setcchar(&cc, text, attrs, pair, nullptr);
    mvwadd_wch(stdscr, r, c, &cc);
}

// A graphics cell: the most common colour is the background, every dot whose
// block holds another colour is set, in the most common of those colours.
// Pixel rows of a cell are read 8 (and dot blocks 4) bytes at a time.
static uint32_t BrailleKey(int r, int c) {
    static const uint8_t DotBit[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
    static_assert(GFX_CELL_WIDTH == 8, "a cell row is one 64-bit word");
    int y0 = GfxTextRowTop(r), h = GfxTextRowTop(r + 1) - y0, x0 = c * GFX_CELL_WIDTH;
    int count[16] = {0};
    for (int y = y0; y < y0 + h; y++) {
        const uint8_t* p = &ConScreen.Pixels[y][x0];
        uint64_t row;
        memcpy(&row, p, sizeof row);
        if (row == (row & 0xFF) * 0x0101010101010101ull) {
            count[p[0]] += GFX_CELL_WIDTH;
        } else {
            for (int i = 0; i < GFX_CELL_WIDTH; i++) count[p[i]]++;
        }
    }
    int bg = 0;
    for (int i = 1; i < 16; i++)
        if (count[i] > count[bg]) bg = i;
    if (count[bg] == h * GFX_CELL_WIDTH) return SHOWN_BRAILLE | (uint32_t)bg << 12;
    int fg = 0, fgCount = 0;
    for (int i = 0; i < 16; i++)
        if (i != bg && count[i] > fgCount) fgCount = count[i], fg = i;
    uint32_t bgWord = (uint32_t)bg * 0x01010101u, dots = 0;
    for (int dr = 0; dr < 4; dr++)
        for (int y = y0 + dr * h / 4; y < y0 + (dr + 1) * h / 4; y++) {
            uint32_t left, right;
            memcpy(&left, &ConScreen.Pixels[y][x0], sizeof left);
            memcpy(&right, &ConScreen.Pixels[y][x0 + 4], sizeof right);
            if (left != bgWord) dots |= DotBit[dr][0];
            if (right != bgWord) dots |= DotBit[dr][1];
        }
    return SHOWN_BRAILLE | dots | (uint32_t)fg << 8 | (uint32_t)bg << 12;
}

static uint32_t CellKey(int r, int c) {
    if (ConScreen.Graphics && !ConScreen.TextCell[r][c]) return BrailleKey(r, c);
    return ConScreen.Cells[r][c] | (ConScreen.Graphics ? SHOWN_GRAPHICS_TEXT : 0);
}

int TermUtf8() { return Utf8; }

static void DrawKey(int r, int c, uint32_t key) {
    if (key & SHOWN_BRAILLE) {
        int dots = key & 0xFF, fg = (key >> 8) & 15, bg = (key >> 12) & 15;
        // Without braille the dots would be a noise of shade characters: the
        // cell shows its background and the program says why on the screen.
        if (!Utf8) dots = 0;
        unsigned char code = dots == 0 ? ' ' : __builtin_popcount(dots) >= 4 ? 0xB1 : 0xFA;
        // An empty cell is a blank, for fonts without braille.
        DrawCell(r, c, dots ? (wchar_t)(0x2800 + dots) : L' ', code, fg, bg, 0);
        return;
    }
    unsigned char code = key & 0xFF, attr = (key >> 8) & 0xFF;
    int graphics = (key & SHOWN_GRAPHICS_TEXT) != 0;
    int bg = graphics ? attr >> 4 : (attr >> 4) & 7;
    DrawCell(r, c, (wchar_t)Cp437ToUnicode(code), code, attr & 15, bg, !graphics && (attr & 0x80));
}

// Follows a change of the terminal's size even when another handler took
// the window-change signal; gives 1 when the size changed.
static int FollowTerminalSize() {
    struct winsize ws;
    if (ioctl(OutFd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return 0;
    if (ws.ws_row == LINES && ws.ws_col == COLS) return 0;
    resize_term(ws.ws_row, ws.ws_col);
    return 1;
}

static void ShowTooSmall() {
    char notice[96];
    snprintf(notice, sizeof notice, "Terminal too small (%d x %d): please enlarge it to 80 x 25",
             COLS, LINES);
    werase(stdscr);
    mvwaddnstr(stdscr, 0, 0, notice, COLS);
    curs_set(0);
    ShownCursor = 0;
    wnoutrefresh(stdscr);
    doupdate();
}

static void TermRepaintAll();

static void TermFlush(int force) {
    if (!TermActive || Suspended || HungUp) return;
    // The pass's clock paces the frames; a forced repaint, or a pass clock
    // older than the last frame, reads the clock.
    int64_t now = PlatPassWallMs();
    if (force || now < LastRenderMs) now = MonotonicMs();
    if (!force && now - LastRenderMs < FRAME_INTERVAL_MS) return;
    LastRenderMs = now;
    int sizeCheck = WindowChanged || now - LastSizeCheckMs >= SIZE_CHECK_MS;
    if (sizeCheck) WindowChanged = 0, LastSizeCheckMs = now;
    if ((sizeCheck && FollowTerminalSize()) || RepaintPending || (TooSmall && LINES >= CON_ROWS && COLS >= CON_COLS)) {
        TermRepaintAll();
        return;
    }
    if (TooSmall) return;
    int drawn = 0;
    if (ConScreen.AnyDirty) {
        ConScreen.AnyDirty = 0;
        for (int r = 0; r < CON_ROWS; r++)
            for (int c = 0; c < CON_COLS; c++) {
                if (!ConScreen.Dirty[r][c]) continue;
                ConScreen.Dirty[r][c] = 0;
                uint32_t key = CellKey(r, c);
                if (key == Shown[r][c]) continue;
                Shown[r][c] = key;
                DrawKey(r, c, key);
                drawn = 1;
            }
    }
    int want = ConScreen.CursorShown && !ConScreen.Graphics;
    if (want != ShownCursor) { curs_set(want); ShownCursor = want; drawn = 1; }
    if (want && (ConScreen.CursorRow != ShownCursorRow || ConScreen.CursorCol != ShownCursorCol))
        drawn = 1;
    if (!drawn) return;
    if (want) wmove(stdscr, ConScreen.CursorRow, ConScreen.CursorCol);
    ShownCursorRow = ConScreen.CursorRow, ShownCursorCol = ConScreen.CursorCol;
    wnoutrefresh(stdscr);
    doupdate();
}

static void TermRepaintAll() {
    if (!TermActive || Suspended || HungUp) return;
    RepaintPending = 0;
    FollowTerminalSize();
    clearok(curscr, TRUE);
    if (LINES < CON_ROWS || COLS < CON_COLS) {
        TooSmall = 1;
        ShowTooSmall();
        return;
    }
    TooSmall = 0;
    werase(stdscr);
    for (int r = 0; r < CON_ROWS; r++)
        for (int c = 0; c < CON_COLS; c++) Shown[r][c] = SHOWN_NOTHING;
    ShownCursor = -1;
    ConMarkAllDirty();
    TermFlush(1);
}

static void TermSuspend() {
    if (!TermActive || Suspended) return;
    endwin();
    Suspended = 1;
}

static FILE* ClearOut;
static int PutClearChar(int ch) { return fputc(ch, ClearOut); }

void TermClearSuspended() {
    if (!TermActive || !Suspended || HungUp || !OutFile) return;
    const char* clear = tigetstr((char*)"clear");
    if (clear == nullptr || clear == (char*)-1) return;
    ClearOut = OutFile;
    tputs(clear, 1, PutClearChar);
    fflush(OutFile);
}

static void TermResume() {
    if (!TermActive || !Suspended) return;
    Suspended = 0;
    reset_prog_mode();
    TermRepaintAll();
}

static void TermBell() {
    if (TermActive && !Suspended && !HungUp) beep();
}

// No key and a hung-up input (the terminal window was closed) is reported
// once, so that the program ends instead of polling a dead terminal.
static int TermReadKey(int* value) {
    if (!TermActive || Suspended || HungUp) return KEY_READ_NONE;
    wint_t ch;
    int rc = wget_wch(stdscr, &ch);
    if (rc == ERR) {
        struct pollfd pfd = {fileno(InFile), POLLIN, 0};
        if (poll(&pfd, 1, 0) < 1 || !(pfd.revents & (POLLHUP | POLLERR | POLLNVAL))) return KEY_READ_NONE;
        HungUp = 1;
        return KEY_READ_HANGUP;
    }
    *value = (int)ch;
    return rc == KEY_CODE_YES ? KEY_READ_FUNCTION : KEY_READ_CHAR;
}

static int TermKeyFd() { return TermActive && !HungUp && InFile ? fileno(InFile) : -1; }

const ConBackendOps TerminalBackendOps = {
    TermStart, TermStop, TermFlush, TermRepaintAll,
    TermSuspend, TermResume, TermBell, TermReadKey, TermKeyFd,
};
