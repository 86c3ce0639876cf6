// The background service cycle: one pass over every service, in a fixed
// order, run again and again by every wait. When a pass finds nothing to do
// it sleeps briefly in the idle wait, so that a waiting program does not spin.
#include "app/cycle.h"
#include "app/settings.h"
#include "app/fatal.h"
#include "app/menu.h"
#include "platform/clock.h"
#include "platform/idle.h"
#include "platform/signals.h"
#include "protocol/framing.h"
#include "protocol/Request.h"
#include "receiver/state.h"
#include "serial/uart.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "platform/console.h"

double  timenow;
int16_t ComLostGuard;
long    ReplayRate = 2000;

static void Nothing() {}
// Until the raw-data logger reads reader B, it is kept at the write index,
// so that an unread reader never counts as a receive backlog.
static void DiscardRawData(int port) {
    if (Rings[port]) Rings[port]->ReadB = RingWriteIndex(port);
}
void (*TopWindowRefreshHook)() = Nothing;
void (*TopWindowRedrawHook)() = Nothing;
void (*LogStatusHook)() = Nothing;
void (*LogOverflowReportHook)() = Nothing;
void (*LogReceivedHook)(int) = DiscardRawData;
void (*UserWarningHook)() = Nothing;
void (*ModemStepHook)() = Nothing;
void (*TopWindowCacheResetHook)() = Nothing;

// One clock step per 2000 replayed bytes of port 0; the live clock otherwise.
void UpdateClock() {
    if (ReplaySource[0].Active) {
        if (ReplaySource[0].Fed >= 2000) {
            timenow += 1.0;
            ReplaySource[0].Fed -= 2000;
        }
        return;
    }
    timenow = (double)PlatMillis() * 0.001;
}

// Clears an area in the normal background colour, leaving the whole screen as
// the text window.
static void ClearArea(int top, int left, int bottom, int right) {
    SetColour(ColourScheme[SLOT_BACKGROUND]);
    ConSetWindow(top, left, bottom, right);
    ConClearWindow();
    FullWindow();
}

// Tells the operator once per silence that a unit stopped sending positions.
static void CommunicationWatchdog(int i) {
    UnitStateRec* u = &UnitState[i];
    if (u->CommLost || !(u->PositionDeadline < timenow)) return;
    u->CommLost = 1;
    if (ComLostGuard) return;
    if (i == 1 && (i != CurrentPort || Settings.ModemMode[1] != 0)) return;
    ComLostGuard = 1;
    Beep();
    MsgBox(3, "ERROR", i == CurrentPort ? "Control Port communication lost." : "Communication lost with Navigator",
           "<Esc> to continue");
    if (WaitEscOrUp() == 0) RequestIdentification(i);
    ScrPut();
    TopWindowRedrawHook();
    if (CurrentScreen == 3) {
        ClearArea(8, 52, 21, 79);
        DrawMenuHeading();   // names the unit as the title bar now does
    }
    else if (CurrentScreen == 0 || CurrentScreen == 1) ClearArea(9, 2, 22, 79);
    ComLostGuard = 0;
}

// Whether a pass left work behind: bytes waiting for sentence assembly.
static int WorkPending() {
    for (int p = 0; p < 2; p++) {
        if (!Rings[p]) continue;
        if (Rings[p]->ReadA != RingWriteIndex(p)) return 1;
        if (ReplaySource[p].Active && ReplayRate == 0) return 1;
    }
    return 0;
}

void BackgroundCycle() {
    // Ctrl-C, SIGTERM, SIGHUP or a terminal that went away: the orderly exit.
    if (PlatExitRequested()) OrderlyExitHook();
    PlatRearmFpTraps();
    UpdateClock();
    SerialService();
    CommunicationWatchdog(0);
    CommunicationWatchdog(1);
    AssembleSentences(0);
    AssembleSentences(1);
    TopWindowRefreshHook();
    LogStatusHook();
    LogOverflowReportHook();
    LogReceivedHook(0);
    LogReceivedHook(1);
    UserWarningHook();
    ModemStepHook();
    TransmitScheduler();
    if (SettingsDirty) {
        SettingsDirty = 0;
        ApplySettings();
        WriteSettings();
    }
    if (!WorkPending()) PlatIdleWait(IDLE_SLEEP_MS);
}

void TimedWait(float seconds) {
    if (seconds == 0) return;
    double end = timenow + seconds;
    while (!(end < timenow)) BackgroundCycle();
}

int WaitEscOrUp() {
    for (;;) {
        int key = WaitKey();
        if (key == KEY_UP) return 1;
        if (key == KEY_ESC) return 0;
        Beep();
    }
}
