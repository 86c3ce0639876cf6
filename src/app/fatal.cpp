// Internal program errors: one page that replaces the screen, names the
// broken limit and waits for the operator; Ctrl-C there ends the program in
// order. The same page reports floating-point traps.
// Owns the error page, the orderly-exit seam and the test record
// (FatalCount, FatalLast, FatalNoWait).
#include "app/fatal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/console.h"
#include "platform/idle.h"
#include "platform/journal.h"
#include "platform/keyboard.h"
#include "platform/signals.h"
#include "tui/keys.h"

int  FatalCount = 0;
char FatalLast[256];
int  FatalNoWait = 0;

enum { KEY_CTRL_C = 3 };
enum { FATAL_POLL_MS = 20 };     // the key wait sleeps between polls

static void DefaultOrderlyExit() {
    ConStop();
    exit(1);
}

void (*OrderlyExitHook)() = DefaultOrderlyExit;

// Runs the orderly exit once; an error page raised while it runs, or an
// exit routine that returns, ends the program at once.
[[noreturn]] static void RunOrderlyExit() {
    static int exiting = 0;
    if (!exiting && OrderlyExitHook) {
        exiting = 1;
        OrderlyExitHook();
    }
    DefaultOrderlyExit();
    abort();   // not reached: exit does not return
}

static void ShowFatalPage(const char* message) {
    ConSetVideoMode(VIDEO_DEFAULT_TEXT);
    ConSetWindow(1, 1, CON_ROWS, CON_COLS);
    ConSetTextColour(15);
    ConSetBackground(0);
    ConClearWindow();
    ConSetCursor(2, 2);
    ConWrite("Internal Program Error.");
    ConSetCursor(4, 2);
    ConWrite(message);
    ConSetCursor(18, 6);
    ConWrite("Please contact Quendral for further instructions.");
    ConSetCursor(20, 6);
    ConWrite("Ctl-C to exit.");
    ConFlush(1);
}

// One key from the console, sleeping between polls; Ctrl-C (as a key or a
// signal) runs the orderly exit instead.
static int FatalKeyWait() {
    for (;;) {
        if (PlatExitRequested()) RunOrderlyExit();
        int key = PlatKeyPoll();
        if (key == KEY_CTRL_C || PlatExitRequested()) RunOrderlyExit();
        if (key != 0) return key;
        PlatIdleWait(FATAL_POLL_MS);
    }
}

// Gives the key the operator pressed (0 when FatalNoWait is set). The screen
// is not restored; the caller goes on.
void (*FatalReportHook)(const char* message) = nullptr;

int FatalError(const char* message) {
    if (FatalReportHook) FatalReportHook(message);
    FatalCount++;
    snprintf(FatalLast, sizeof FatalLast, "%s", message);
    ShowFatalPage(message);
    if (Unattended) {   // nobody to read the page: one line, and the program goes on
        char line[sizeof FatalLast + 32];
        snprintf(line, sizeof line, "Internal Program Error. %s", message);
        BoxLineHook(PLAT_LINE_ERROR, line);
        return 0;
    }
    if (FatalNoWait) return 0;
    return FatalKeyWait();
}

int FatalErrorF(const char* format, ...) {
    char message[sizeof FatalLast];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    return FatalError(message);
}

// ---- floating-point traps --------------------------------------------------

struct FpeText { int SubCode; const char* Text; };
static const FpeText FpeTexts[] = {
    {FPE_SUB_INVALID,    "Floating point number invalid"},
    {FPE_SUB_DENORMAL,   "Un-normalized floating point number"},
    {FPE_SUB_ZERODIVIDE, "Attempted FP division by 0.0"},
    {FPE_SUB_OVERFLOW,   "Floating point overflow"},
    {FPE_SUB_UNDERFLOW,  "Floating point underflow"},
    {FPE_SUB_INEXACT,    "Unexpected Floating point interrupt -- Inexact result"},
};

void FpeMessage(int subCode, char* out, int size) {
    for (const FpeText& t : FpeTexts)
        if (t.SubCode == subCode) {
            snprintf(out, size, "%s", t.Text);
            return;
        }
    snprintf(out, size, "Unexpected FP interrupt  -- errcode = %i", subCode);
}

// The SIGFPE handler: the page, then back to the program, whose trapped
// instruction runs again untrapped. An integer division cannot go on.
static void FloatingPointTrap(int subCode) {
    char message[80];
    FpeMessage(subCode, message, sizeof message);
    FatalError(message);
    if (subCode == FPE_SUB_INTDIV || subCode == FPE_SUB_INTOVERFLOW) RunOrderlyExit();
}

// Ctrl-C, SIGTERM and SIGHUP set the exit request that the key polls and the
// background cycle act on. Disk and device errors need no handler here: a
// failing system call simply returns its error.
void InstallTrapHandlers() {
    PlatInstallSignals();
    if (!PlatInstallFpeHandler(FloatingPointTrap)) {
        FatalError("Could not install FPE signal handler");
        return;
    }
    PlatEnableFpTraps();
}
