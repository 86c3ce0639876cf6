// Keys without waiting: the test key queue first, then the terminal. Terminal
// keys are turned into the system's codes here; Ctrl-C asks for the orderly
// exit, as does a terminal that went away; Ctrl-Z suspends the program and
// Ctrl-L also repaints the terminal.
// Owns the key queue (KEY_QUEUE_SIZE codes) and one key of look-ahead.
#include "platform/keyboard.h"
#include "platform/con_internal.h"
#include "platform/cp437.h"
#include "platform/signals.h"
#include "platform/clock.h"
#include <curses.h>
#include <poll.h>
#include <time.h>
#include <csignal>

// A scripted test types whole forms ahead of the program.
enum { KEY_QUEUE_SIZE = 1024 };
// Keys handled inside one poll without giving a code (resize, Ctrl-C ...).
enum { RAW_KEYS_PER_POLL = 16 };
enum { KEY_CODE_ALT_X = -45 };
// While the program is busy (no idle wait watches the terminal), a key poll
// looks at the terminal this often.
enum { KEY_CHECK_MS = 4 };

static int KeyQueue[KEY_QUEUE_SIZE];
static long long KeyDue[KEY_QUEUE_SIZE];   // PlatMillis() from which the key is readable
static int QueueHead, QueueCount;
static int LookaheadKind, LookaheadValue;   // read from the terminal, not yet given
static volatile sig_atomic_t InputMaybe = 1;   // a terminal read is worth its system call
static long long LastCheckMs;                  // wall time the terminal was last looked at
static int IdleChecked;   // the idle wait watched the terminal since the last read and saw nothing
static int Busy;          // passes run without idle waits between them

void PlatKeyInputArrived() { InputMaybe = 1; }
void PlatKeyInputChecked() { IdleChecked = 1, Busy = 0; }
void PlatKeyBusy() { Busy = 1, IdleChecked = 0; }
int  PlatKeyInputMaybe() { return InputMaybe || LookaheadKind; }

// Whether the terminal is worth a read: flagged by the idle wait or a
// signal; else not after an idle wait that saw nothing (the next one will
// see what comes); while busy, readable at a look every KEY_CHECK_MS; else
// readable now.
static int TerminalMayHaveInput() {
    if (InputMaybe) return 1;
    int fd = ConActiveBackend()->KeyFd();
    if (fd < 0) return 1;                    // headless: its reads cost nothing
    if (IdleChecked) return 0;
    long long now = PlatPassWallMs();
    if (Busy && now - LastCheckMs < KEY_CHECK_MS) return 0;
    LastCheckMs = now;
    struct pollfd p = {fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
}

struct TerminalKeyRow { int key; int code; };
static const TerminalKeyRow TerminalKeys[] = {
    {KEY_F(1), -59}, {KEY_F(2), -60}, {KEY_F(3), -61}, {KEY_F(4), -62}, {KEY_F(5), -63},
    {KEY_F(6), -64}, {KEY_F(7), -65}, {KEY_F(8), -66}, {KEY_F(9), -67}, {KEY_F(10), -68},
    {KEY_F(11), -133}, {KEY_F(12), -134},
    {KEY_HOME, -71}, {KEY_A1, -71}, {KEY_FIND, -71},      // keypad and vt220 Home
    {KEY_UP, -72},
    {KEY_PPAGE, -73}, {KEY_A3, -73},
    {KEY_LEFT, -75},
    {KEY_RIGHT, -77},
    {KEY_END, -79}, {KEY_C1, -79}, {KEY_SELECT, -79},     // keypad and vt220 End
    {KEY_DOWN, -80},
    {KEY_NPAGE, -81}, {KEY_C3, -81},
    {KEY_IC, -82},
    {KEY_DC, -83},
    {KEY_BTAB, -15},
    {KEY_BACKSPACE, 8},
    {KEY_ENTER, 13},
};

int PlatMapTerminalKey(int isFunction, int value) {
    if (isFunction) {
        for (const TerminalKeyRow& row : TerminalKeys)
            if (row.key == value) return row.code;
        return 0;
    }
    if (value == '\n' || value == '\r') return 13;
    if (value == 127) return 8;
    if (value <= 0) return 0;
    int code = UnicodeToCp437((uint32_t)value);
    return code < 0 ? 0 : code;
}

int PlatMapAltKey(int ch) { return ch == 'x' || ch == 'X' ? KEY_CODE_ALT_X : 0; }

void PlatKeyQueuePushAt(int code, long long atMs) {
    if (QueueCount >= KEY_QUEUE_SIZE) return;
    int at = (QueueHead + QueueCount) % KEY_QUEUE_SIZE;
    KeyQueue[at] = code;
    KeyDue[at] = atMs;
    QueueCount++;
}

void PlatKeyQueuePush(int code) { PlatKeyQueuePushAt(code, 0); }

// The queue's first key is readable once its time has come.
static int QueuedKeyReady() { return QueueCount > 0 && PlatMillis() >= KeyDue[QueueHead]; }

void PlatKeyQueueClear() { QueueHead = QueueCount = 0; }

long long PlatKeyQueueDueIn() {
    if (QueueCount == 0) return -1;
    long long in = KeyDue[QueueHead] - PlatMillis();
    return in < 0 ? 0 : in;
}
int PlatKeyQueueCount() { return QueueCount; }

static int ReadRawKey(int* kind, int* value) {
    if (LookaheadKind) {
        *kind = LookaheadKind, *value = LookaheadValue;
        LookaheadKind = KEY_READ_NONE;
        return 1;
    }
    if (!TerminalMayHaveInput()) return 0;
    // Cleared before the read, so that a signal during it keeps its mark.
    InputMaybe = 0;
    *kind = ConActiveBackend()->ReadKey(value);
    if (*kind == KEY_READ_NONE) return 0;
    InputMaybe = 1;   // the terminal library may hold more of what it read
    return 1;
}

static void NoResumeHook() {}
void (*PlatResumeHook)() = NoResumeHook;
void (*PlatStopCall)() = 0;

// The terminal goes back to the shell until the program is continued.
static void SuspendProgram() {
    if (!PlatStopCall && ConBackend() != CON_BACKEND_TERMINAL) return;
    ConSuspend();
    if (PlatStopCall) PlatStopCall();
    else raise(SIGSTOP);
    ConResume();
    InputMaybe = 1;
    PlatResumeHook();
}

// What one terminal key means; 0 when it gave no key code.
static int TerminalKeyCode(int kind, int value) {
    if (kind == KEY_READ_HANGUP) {
        PlatRequestExit();
        return 0;
    }
    if (kind == KEY_READ_FUNCTION && value == KEY_RESIZE) {
        ConRepaintAll();
        return 0;
    }
    int code = PlatMapTerminalKey(kind == KEY_READ_FUNCTION, value);
    switch (code) {
    case 3: PlatRequestExit(); return 0;
    case 26: SuspendProgram(); return 0;
    case 12: ConRepaintAll(); return 12;
    case 27: {
        // The terminal library has already waited the escape delay, so a
        // character typed with Alt is in its buffer by now.
        int nextKind, nextValue;
        if (!ReadRawKey(&nextKind, &nextValue)) return 27;
        int alt = nextKind == KEY_READ_CHAR ? PlatMapAltKey(nextValue) : 0;
        if (alt) return alt;
        LookaheadKind = nextKind, LookaheadValue = nextValue;
        return 27;
    }
    default: return code;
    }
}

int PlatKeyPoll() {
    if (PlatTakeSuspendRequest()) SuspendProgram();
    if (QueuedKeyReady()) {
        int code = KeyQueue[QueueHead];
        QueueHead = (QueueHead + 1) % KEY_QUEUE_SIZE;
        QueueCount--;
        return code;
    }
    for (int i = 0; i < RAW_KEYS_PER_POLL; i++) {
        int kind, value;
        if (!ReadRawKey(&kind, &value)) return 0;
        int code = TerminalKeyCode(kind, value);
        if (code) return code;
    }
    return 0;
}

int PlatKeyWaiting() {
    if (QueuedKeyReady() || LookaheadKind) return 1;
    int kind, value;
    if (!ReadRawKey(&kind, &value)) return 0;
    // Ctrl-C and a terminal that went away ask for the exit at once, even in
    // a wait that reads no keys.
    if (kind == KEY_READ_HANGUP || (kind == KEY_READ_CHAR && value == 3)) {
        PlatRequestExit();
        return 0;
    }
    LookaheadKind = kind, LookaheadValue = value;
    return 1;
}

int PlatKeyFd() { return ConActiveBackend()->KeyFd(); }
void PlatBell() { ConActiveBackend()->Bell(); }
