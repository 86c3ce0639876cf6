// Automatic user warnings: once per background cycle the Navigator's state is
// classified (not navigating with differential corrections, within limits,
// beyond the horizontal limit, by the plot's distance from its centre, the
// truth position); a new class that lasts the warning delay, or
// the repeat interval running out, makes a text that the Reference Station
// broadcasts to users, sent to it as sentence 051.
// Owns the warning state and the pending sentence of the reference station link.
#include "monitor/monitor.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "app/cycle.h"
#include "app/settings.h"
#include "plot/plot.h"
#include "protocol/Request.h"
#include "receiver/state.h"
#include "tui/fields.h"

int16_t LastSentCondition = -1, PendingCondition = -1;
double  PendingSince, LastSentTime;
char    WarningText[WARNING_TEXT_SIZE];
int16_t WarningSentenceId;
uint8_t WarningRequested;

enum { COND_UNKNOWN = -1, COND_NO_DGPS = 0, COND_OK = 1, COND_OUT_OF_LIMITS = 2 };
const char* const WarningConditionTexts[3] = {
    "Integrity Monitor not navigating DGPS !",
    "Integrity Monitor navigating O.K.",
    "Warning: IM Navigation exceeds error limit.",
};
enum { NAV_2D_DGPS = 4, NAV_3D_DGPS = 5 };
enum { WARNING_SENTENCE = 51, REFERENCE_PORT = 1 };

void DeliverWarningDirectly() {
    // A 051 still waiting for its acknowledgement gives way to the latest text.
    SendSlotTable* t = &SendTable[REFERENCE_PORT];
    for (int i = 0; i < t->HighWater; i++)
        if (t->Slots[i].Id == WarningSentenceId && t->Slots[i].State == SLOT_QUEUED) t->Slots[i].State = SLOT_FREE;
    SendPXK(REFERENCE_PORT, WarningSentenceId, WarningText);
}
void (*WarningDeliveryHook)() = DeliverWarningDirectly;

void ResetUserWarning() {
    LastSentCondition = PendingCondition = -1;
    PendingSince = LastSentTime = 0.0;
    WarningText[0] = 0;
    WarningSentenceId = 0;
    WarningRequested = 0;
}

static int WarningCondition() {
    int mode = NavFix.NavMode;
    if (UnitState[0].CommLost || (mode != NAV_2D_DGPS && mode != NAV_3D_DGPS)) return COND_NO_DGPS;
    // The plot measures the distance from the truth position, its centre.
    // Without a usable truth position, or before a position was measured
    // from it, neither "O.K." nor "exceeds" can be said.
    if (!RangeFromCentreKnown()) return COND_UNKNOWN;
    return RangeFromCentre > Settings.HorizontalThreshold ? COND_OUT_OF_LIMITS : COND_OK;
}

// "<text>  <pdop> PDOP, <sats> Sats"; a dilution or satellite count without a
// value is left blank rather than printed as its marker.
static void ComposeWarning(int condition) {
    char pdop[16] = "    ", sats[8] = "  ";
    double p = NavFix.Pdop;
    if (p != NOVAL_DOUBLE && isfinite(p) && p >= 0.0) snprintf(pdop, sizeof pdop, "%4.1f", p < 99.9 ? p : 99.9);
    int n = NavFix.SatsUsed;
    if (n >= 0 && n <= 99) snprintf(sats, sizeof sats, "%2i", n);
    snprintf(WarningText, sizeof WarningText, "%s  %s PDOP, %s Sats", WarningConditionTexts[condition], pdop, sats);
}

void GenerateUserWarning() {
    if (!Settings.AutoWarnings) return;
    int condition = WarningCondition();
    if (condition == COND_UNKNOWN) {
        // Nothing is announced, not even a repeat; a condition that was
        // waiting waits afresh once the distance is known again.
        PendingCondition = -1;
        return;
    }
    int announce = 0;
    if (condition == LastSentCondition) {
        // Back to what was last announced: a condition that was waiting is
        // forgotten, so that its delay starts afresh when it comes again.
        PendingCondition = -1;
    } else if (condition == PendingCondition) {
        announce = timenow - PendingSince >= Settings.WarningDelay;
    } else {
        PendingCondition = (int16_t)condition;
        PendingSince = timenow;
    }
    if (Settings.RepeatInterval > 0 && LastSentTime + 60.0 * Settings.RepeatInterval <= timenow) announce = 1;
    if (!announce) {
        // The idle wait ends when a waiting condition or the repeat is due.
        if (PendingCondition >= 0 && condition == PendingCondition) CycleWakeBy(PendingSince + Settings.WarningDelay);
        if (Settings.RepeatInterval > 0) CycleWakeBy(LastSentTime + 60.0 * Settings.RepeatInterval);
        return;
    }
    LastSentTime = timenow;
    LastSentCondition = (int16_t)condition;
    ComposeWarning(condition);
    WarningSentenceId = WARNING_SENTENCE;
    WarningRequested = 1;
    WarningDeliveryHook();
}
