// Keyboard input with a push-back stack, the poll that serves the global hot
// keys, the waits that keep the background cycle running, the beep, and the
// centred message boxes with their error variants.
// Owns the push-back stack (3 keys), the hot-key popup state, SendFlag and
// RecvFlag.
#include "tui/keys.h"

#include <fcntl.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/cycle.h"
#include "app/fatal.h"
#include "app/settings.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/journal.h"
#include "platform/keyboard.h"
#include "tui/fields.h"
#include "tui/screen.h"

int SendFlag = 0;
int RecvFlag = 0;
int BeepCount = 0;
void (*KeyWaitCycle)() = BackgroundCycle;
int Unattended = 0;
void (*BoxLineHook)(int, const char*) = PlatWriteLine;

void (*ChannelStatusPopup)() = nullptr;
void (*CduDataViewPopup)() = nullptr;
void (*RawDataViewPopup)() = nullptr;
void (*ModemTerminalPopup)() = nullptr;
void (*LinkStatusPopup)() = nullptr;

enum { SCREEN_BOX = 6, SCREEN_MONITOR = 7, SCREEN_MODEM = 14, SCREEN_RAW_SENDER = 16 };

// ---- keys and the push-back stack ----------------------------------------

static int PushBack[PUSHBACK_SIZE];
static int PushTop = -1;
static int KeyReaderSeen;   // KeyReady was asked since the cycle last looked

static int AnswerCount;     // answers of open boxes in an unattended program (below)

int KeysPushedBack() { return PushTop + 1 + (Unattended && AnswerCount > 0 ? 1 : 0); }

int KeyReaderTake() {
    int seen = KeyReaderSeen;
    KeyReaderSeen = 0;
    return seen;
}

// The last key pushed back, else the keyboard without waiting (0: no key).
int GetKey() {
    if (PushTop >= 0) return PushBack[PushTop--];
    return PlatKeyPoll();
}

void UNGETCH2(int key) {
    if (PushTop >= PUSHBACK_SIZE - 1) {
        FatalError("Internal error in UNGETCH2 - buffer full");
        return;
    }
    PushBack[++PushTop] = key;
}

void Beep() {
    BeepCount++;
    PlatBell();
}

// ---- hot keys ------------------------------------------------------------

static int PopupOpen = 0;
static int PopupRequested = 0;
static void (*RequestedPopup)() = nullptr;

// Runs a full-screen popup in one saved screen. A hot key pressed inside an
// open popup ends it (Esc) and the next popup runs in the same saved screen.
void HotKeyPopup(int key, void (*routine)()) {
    if (PopupRequested) {
        UNGETCH2(KEY_ESC);
        return;
    }
    if (PopupOpen) {
        RequestedPopup = routine;
        PopupRequested = 1;
        UNGETCH2(KEY_ESC);
        return;
    }
    PopupOpen = 1;
    ScrSave(1, 1, CON_ROWS, CON_COLS);
    routine();
    while (PopupRequested) {
        PopupRequested = 0;
        RequestedPopup();
    }
    ScrPut();
    PopupOpen = 0;
}

struct PopupKey { int Key; void (**Routine)(); };
static const PopupKey PopupKeys[] = {
    {KEY_F2, &ChannelStatusPopup},
    {KEY_F3, &LinkStatusPopup},
    {KEY_F5, &CduDataViewPopup},
    {KEY_F6, &RawDataViewPopup},
};

static void OpenPopup(int key, void (*routine)()) {
    if (routine) HotKeyPopup(key, routine);
    else Beep();
}

// F9 and F10: toggles a sentence monitor flag and shows it on the help line,
// leaving the text window, colours and cursor of the screen below as they were.
static void ToggleMonitorFlag(int* flag, const char* label) {
    if (!DebugEnabled) {
        Beep();
        return;
    }
    *flag = !*flag;
    int top, left, bottom, right, row, col;
    ConGetWindow(&top, &left, &bottom, &right);
    ConGetCursor(&row, &col);
    short text = ConGetTextColour();
    long back = ConGetBackground();
    char shown[16];
    snprintf(shown, sizeof shown, "%s%d", label, *flag);
    SetColour(ColourScheme[SLOT_HINT]);
    FullWindow();
    ConSetCursor(CON_ROWS, 60);
    ConWrite(shown);
    SetColour(ColourPair{text, (int32_t)back});
    ConSetWindow(top, left, bottom, right);
    ConSetCursor(row, col);
    if (*flag == 0 && CurrentScreen == SCREEN_MONITOR) UNGETCH2(KEY_ESC);
}

// ---- unattended answers -------------------------------------------------------

// The answers of open boxes that asked for a key, innermost last: each is
// given once, to a wait while its box is the top of the save stack.
struct BoxAnswer { int Depth; int Key; uint64_t Passes; };
static BoxAnswer Answers[SAVE_STACK_SIZE + 1];
static uint64_t KeyWaits;   // cycles run by the waits of this module

// Background cycles so far, by whichever wait ran them.
static uint64_t WaitPasses() { return CyclePasses + KeyWaits; }

static void QueueAnswer(int key) {
    if (AnswerCount >= (int)(sizeof Answers / sizeof Answers[0])) return;
    Answers[AnswerCount++] = BoxAnswer{SaveStackDepth(), key, WaitPasses()};
}

// Gives 1 with the answer pushed back when the top box's answer is due.
static int TakeUnattendedAnswer() {
    int depth = SaveStackDepth();
    while (AnswerCount > 0 && Answers[AnswerCount - 1].Depth > depth) AnswerCount--;   // closed meanwhile
    if (AnswerCount == 0) return 0;
    BoxAnswer* a = &Answers[AnswerCount - 1];
    if (a->Depth != depth || a->Passes == WaitPasses()) return 0;
    UNGETCH2(a->Key);
    AnswerCount--;
    return 1;
}

// Gives 1 when an ordinary key waits (it is then on the push-back stack);
// hot keys are served here and give 0.
int KeyReady() {
    KeyReaderSeen = 1;
    if (PushTop < 0 && !PlatKeyWaiting() && !(Unattended && AnswerCount > 0 && TakeUnattendedAnswer())) return 0;
    int key = GetKey();
    if (key == 0) return 0;
    for (const PopupKey& p : PopupKeys)
        if (key == p.Key) {
            OpenPopup(key, *p.Routine);
            return 0;
        }
    switch (key) {
    case KEY_F1:
        KeyHelp();
        return 0;
    case KEY_CTRL_L:   // the terminal has been repainted; nothing goes to a printer
        return 0;
    case KEY_F8:
        if (CurrentScreen == SCREEN_MODEM || CurrentScreen == SCREEN_RAW_SENDER)
            OpenPopup(key, ModemTerminalPopup);
        else
            Beep();
        return 0;
    case KEY_F9:
        ToggleMonitorFlag(&SendFlag, "Send Flag ");
        return 0;
    case KEY_F10:
        ToggleMonitorFlag(&RecvFlag, "Recv Flag ");
        return 0;
    default:
        UNGETCH2(key);
        return 1;
    }
}

// ---- waits ----------------------------------------------------------------

static void WaitCycle() {
    KeyWaits++;
    KeyWaitCycle();
}

int WaitKey() {
    while (!KeyReady()) WaitCycle();
    return GetKey();
}

int WaitAnyKey() {
    for (;;) {
        if (PushTop >= 0 || PlatKeyWaiting()) {
            int key = GetKey();
            if (key) return key;
        }
        KeyWaitCycle();
    }
}

// Gives the key, or 0 once timenow has passed the start plus seconds;
// 0.0 seconds waits without limit.
int WaitKeyFor(float seconds) {
    double end = timenow + seconds;
    while (!KeyReady()) {
        if (seconds != 0.0f && timenow > end) return 0;
        if (seconds != 0.0f) CycleWakeBy(end + 0.001);
        WaitCycle();
    }
    return GetKey();
}

// ---- message boxes -----------------------------------------------------------

enum { BOX_FIRST_ROW = 8, BOX_LAST_ROW = 24 };

// Lines of a box that ask for a key. ORDER: the first marker a line holds
// decides. Kept: the line stays in the report (a question); Key and Said:
// the answer given and how the report names it.
struct BoxPrompt { const char* Marker; int Kept; int Key; const char* Said; };
static const BoxPrompt BoxPrompts[] = {
    {"(y/n)",             1, 'n',     "No"},
    {"A - Append to it",  0, 'A',     "Append to it"},   // an existing log file: nothing is lost
    {"O - Overwrite it",  0, 0,       nullptr},
    {"- Cancel logging",  0, 0,       nullptr},
    {"Do you want to :",  0, 0,       nullptr},
    {"to continue",       0, KEY_ESC, nullptr},          // "Hit any key ...", "<Esc> to continue"
};
// Priority by the box's first line.
struct BoxTitle { const char* Title; int Priority; };
static const BoxTitle BoxTitles[] = {
    {"ERROR",                              PLAT_LINE_ERROR},
    {"PC communications buffer overflow", PLAT_LINE_ERROR},
    {"Warning",                            PLAT_LINE_WARNING},
};

int UnattendedBoxLine(int n, char lines[][BOX_LINE_WIDTH + 1], char* out, int size, int* key) {
    int priority = PLAT_LINE_INFO, length = 0;
    const char* said = nullptr;
    *key = 0;
    out[0] = 0;
    for (int i = 0; i < n; i++) {
        const char* line = lines[i];
        while (*line == ' ') line++;
        if (!*line) continue;
        const BoxPrompt* prompt = nullptr;
        for (const BoxPrompt& p : BoxPrompts)
            if (!prompt && strstr(line, p.Marker)) prompt = &p;
        if (prompt && prompt->Key) {
            *key = prompt->Key;
            said = prompt->Said;
        }
        if (prompt && !prompt->Kept) continue;
        char text[BOX_LINE_WIDTH + 1];
        StrCopyN(text, line, sizeof text);
        TrimRight(text);
        if (i == 0)
            for (const BoxTitle& t : BoxTitles)
                if (strncmp(text, t.Title, strlen(t.Title)) == 0) {
                    priority = t.Priority;
                    if (strcmp(text, t.Title) == 0) StrAppendN(text, ":", sizeof text);
                }
        length += snprintf(out + length, size > length ? size - length : 0, "%s%s", length ? " " : "", text);
        if (length >= size) length = size - 1;
    }
    if (said) snprintf(out + length, size > length ? size - length : 0, " [answered: %s]", said);
    return priority;
}

// Reports a box drawn in an unattended program and queues its answer.
static void ReportBox(int n, char lines[][BOX_LINE_WIDTH + 1]) {
    char text[PLAT_LINE_MAX];
    int key;
    int priority = UnattendedBoxLine(n, lines, text, sizeof text, &key);
    if (text[0]) BoxLineHook(priority, text);
    if (key) QueueAnswer(key);
}

// Draws a double-framed box of n centred lines below the box above it (or
// from row 8 when it would not fit); gives its top row. The caller closes
// it with ScrPut.
int VWINBOX(int n, char lines[][BOX_LINE_WIDTH + 1]) {
    if (n > BOX_LINES_MAX) {
        FatalError("Too many lines in VWINBOX");
        return BOX_FIRST_ROW;
    }
    if (n < 0) n = 0;
    int width = 0;
    for (int i = 0; i < n; i++) {
        lines[i][BOX_LINE_WIDTH] = 0;
        int length = (int)strlen(lines[i]);
        if (length > width) width = length;
    }
    int top = NextBoxRow, bottom = top + n + 1;
    if (top < BOX_FIRST_ROW || bottom > BOX_LAST_ROW) {
        top = BOX_FIRST_ROW;
        bottom = n + BOX_FIRST_ROW + 1;
    }
    int left = 39 - width / 2, right = left + width + 3;
    ScrSave(top, left, bottom, right);
    NextBoxRow = bottom;
    CurrentScreen = SCREEN_BOX;
    KeyTopic = KEYS_BOX;
    SetColour(ColourScheme[SLOT_BOX]);
    ConSetWindow(top, left, bottom, right);
    ConClearWindow();
    BoxDouble(top, left, bottom, right);
    SetColour(ColourScheme[SLOT_BOX_TEXT]);
    for (int i = 0; i < n; i++) {
        ConSetCursor(top + 1 + i, 41 - (int)strlen(lines[i]) / 2);
        ConWrite(lines[i]);
    }
    if (Unattended) ReportBox(n, lines);
    return top;
}

int MsgBox(int n, ...) {
    char lines[BOX_LINES_MAX][BOX_LINE_WIDTH + 1];
    if (n > BOX_LINES_MAX) return VWINBOX(n, lines);   // refused before any line is read
    va_list args;
    va_start(args, n);
    for (int i = 0; i < n; i++) {
        const char* text = va_arg(args, const char*);
        size_t length = text ? strnlen(text, BOX_LINE_WIDTH) : 0;
        memcpy(lines[i], text ? text : "", length);
        lines[i][length] = 0;
    }
    va_end(args);
    return VWINBOX(n, lines);
}

// Beeps, drops the keys typed before the box appeared and waits for a fresh
// one; closes the box and gives that key.
static int ErrorBoxWait() {
    Beep();
    while (KeyReady()) GetKey();
    while (!KeyReady()) WaitCycle();
    ScrPut();
    return GetKey();
}

int ErrorBox(const char* text) {
    Beep();
    MsgBox(3, "ERROR", text, "Hit any key to continue");
    return ErrorBoxWait();
}

int ErrorBox2(const char* text1, const char* text2) {
    Beep();
    MsgBox(4, "ERROR", text1, text2, "Hit any key to continue");
    return ErrorBoxWait();
}

void FitPathLine(char* out, const char* before, const char* path, const char* after) {
    static const char ELLIPSIS[] = "...";
    int lb = (int)strlen(before), lp = (int)strlen(path), la = (int)strlen(after);
    int room = BOX_LINE_WIDTH - lb - la;
    if (lp <= room) {
        snprintf(out, BOX_LINE_WIDTH + 1, "%s%s%s", before, path, after);
        return;
    }
    room -= (int)sizeof ELLIPSIS - 1;
    if (room < 1) {   // no room for any of the path: the texts as they fit
        snprintf(out, BOX_LINE_WIDTH + 1, "%s%s", before, after);
        return;
    }
    snprintf(out, BOX_LINE_WIDTH + 1, "%s%s%s%s", before, ELLIPSIS, path + lp - room, after);
}
