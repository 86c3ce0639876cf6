// The background service cycle: one pass over every service, in a fixed
// order, run again and again by every wait. A pass that leaves no work behind
// sleeps in the idle wait until the next thing due: the earliest send or
// query, silence deadline, deadline a wait or a screen asked for, simulated
// unit output or the next second; received bytes, keys and signals end the
// sleep early. A pass with work pending, or whose wait has a key to read,
// repaints the screen at its frame rate instead of sleeping.
#include "app/cycle.h"
#include "app/settings.h"
#include "app/fatal.h"
#include "app/menu.h"
#include "platform/clock.h"
#include "platform/idle.h"
#include "platform/keyboard.h"
#include "platform/signals.h"
#include "protocol/framing.h"
#include "protocol/periodic.h"
#include "protocol/Request.h"
#include "receiver/state.h"
#include "serial/uart.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "platform/console.h"
#include <math.h>

double  timenow;
int16_t ComLostGuard;
long    ReplayRate = 2000;
uint64_t CyclePasses;

static const double NEVER = 1e300;
static double WakeBy = NEVER;          // the earliest time a wait asked for
static uint32_t ReadSeenB[2];          // the raw-data reader's index after the last pass

void CycleWakeBy(double t) {
    if (t < WakeBy) WakeBy = t;
}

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
void (*IdleHook)() = Nothing;
void (*LogReopenHook)() = Nothing;
void (*StatusReportHook)() = Nothing;

// One clock step per 2000 replayed bytes of port 0; the live clock otherwise.
// The wall clock is read here for the pass as well: once per pass live, and
// only every few passes during a replay, which runs on its own clock.
void UpdateClock() {
    if (ReplaySource[0].Active) {
        PlatClockPassPaced();
        if (ReplaySource[0].Fed >= 2000) {
            timenow += 1.0;
            ReplaySource[0].Fed -= 2000;
        }
        return;
    }
    timenow = (double)PlatClockPass() * 0.001;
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

// Whether a pass left work behind: a replay to feed at full rate, bytes
// for sentence assembly (which reads all there is unless it stopped after a
// sentence), or raw data that the logger read in this pass and has more of
// (it logs a line per pass; a reader that did not move is not being read,
// and waiting on it would spin).
static int WorkPending() {
    int pending = 0;
    for (int p = 0; p < 2; p++) {
        if (ReplaySource[p].Active && ReplayRate == 0) pending = 1;
        ReceiveRing* r = Rings[p];
        if (!r) continue;
        uint32_t write = RingWriteIndex(p);
        uint32_t b = r->ReadB.load();
        if (r->ReadA.load() != write || (b != ReadSeenB[p] && b != write)) pending = 1;
        ReadSeenB[p] = b;
    }
    return pending;
}

// Whether a key waits for a wait that reads keys: on the push-back stack
// (a field editor hands the key that left it to the form loop this way), in
// the terminal's look-ahead or typed ahead, or queued by a test. A wait that
// reads no keys (a timed wait, a wait for an acknowledgement) sleeps as
// usual, so that a key it leaves waiting can not make it spin.
static int KeyWaitsForReader(int reader) {
    if (!reader) return 0;
    return KeysPushedBack() > 0 || PlatKeyQueueDueIn() == 0 || (PlatKeyInputMaybe() && PlatKeyWaiting());
}

static void Earliest(double* due, double t) {
    if (t < *due) *due = t;
}

// The next send or query of the transmit scheduler; now when a port has an
// output command to send and nothing pending.
static double NextTransmit() {
    double due = NEVER;
    for (int p = 0; p < 2; p++) {
        int pending = 0;
        const SendSlotTable* t = &SendTable[p];
        for (int i = 0; i < t->HighWater; i++) {
            const SendSlot* s = &t->Slots[i];
            if (s->State != SLOT_QUEUED && s->State != SLOT_AWAITED) continue;
            pending = 1;
            Earliest(&due, s->DueTime);
        }
        if (!pending && PeriodicTables[p].Count > 0) Earliest(&due, timenow);
        const RequestTable* q = &Request[p];
        for (int i = 0; i < q->HighWater; i++) {
            const RequestEntry* e = &q->Entries[i];
            if (e->State == REQ_QUERY || e->State == REQ_AWAITED) Earliest(&due, e->DueTime);
        }
    }
    return due;
}

// Milliseconds the idle wait may sleep: until the earliest thing due.
static int IdleSleepMs() {
    double due = WakeBy;
    WakeBy = NEVER;
    for (int p = 0; p < 2; p++)
        if (!UnitState[p].CommLost) Earliest(&due, UnitState[p].PositionDeadline);
    Earliest(&due, NextTransmit());
    Earliest(&due, SerialNextDue(timenow));
    Earliest(&due, floor(timenow) + 1.0);              // the next second
    double ms = (due - timenow) * 1000.0;
    // At least a millisecond: what is due now is done by the next pass, and
    // the test clock must move on even then.
    int sleep = ms <= 1 ? 1 : ms >= (double)IDLE_MAX_MS ? (int)IDLE_MAX_MS : (int)ceil(ms);
    // A replay runs the clock by the bytes fed: its pace, not its clock, says when.
    if ((ReplaySource[0].Active || ReplaySource[1].Active) && ReplayRate > 0) sleep = REPLAY_WAKE_MS;
    return sleep;
}

void BackgroundCycle() {
    CyclePasses++;
    // Ctrl-C, SIGTERM, SIGHUP or a terminal that went away: the orderly exit.
    if (PlatExitRequested()) OrderlyExitHook();
    if (PlatTakeReopenRequest()) LogReopenHook();
    if (PlatTakeStatusRequest()) StatusReportHook();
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
    int reader = KeyReaderTake();
    if (WorkPending()) {
        PlatKeyBusy();
        ConFlush(0);
        return;
    }
    // The wait that runs this pass reads its key next: no sleep before it.
    if (KeyWaitsForReader(reader)) {
        ConFlush(0);
        return;
    }
    IdleHook();
    PlatIdleWait(IdleSleepMs());
}

void TimedWait(float seconds) {
    if (seconds == 0) return;
    double end = timenow + seconds;
    while (!(end < timenow)) {
        CycleWakeBy(end + 0.001);   // the first moment that ends the wait
        BackgroundCycle();
    }
}

int WaitEscOrUp() {
    for (;;) {
        int key = WaitKey();
        if (key == KEY_UP) return 1;
        if (key == KEY_ESC) return 0;
        Beep();
    }
}
