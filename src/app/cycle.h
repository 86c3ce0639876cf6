// The background service cycle that every wait runs, and the program clock.
#pragma once
#include <cstdint>

enum { IDLE_SLEEP_MS = 10 };     // longest sleep of an idle cycle: bounds every latency

extern double  timenow;          // the program clock, seconds
extern int16_t ComLostGuard;
extern long    ReplayRate;       // replay pacing in bytes per wall second; 0 = no pacing

void UpdateClock();
void BackgroundCycle();
void TimedWait(float seconds);
int  WaitEscOrUp();

// Services of other parts of the program, called in the cycle's order; each
// stays a no-op until its part sets it.
extern void (*TopWindowRefreshHook)();   // periodic refresh of the top status window
extern void (*TopWindowRedrawHook)();    // full redraw after the communication-lost box
extern void (*LogStatusHook)();
extern void (*LogOverflowReportHook)();
extern void (*LogReceivedHook)(int port);
extern void (*UserWarningHook)();
extern void (*ModemStepHook)();
// Marks the top window's cached status values unset so that they are redrawn.
extern void (*TopWindowCacheResetHook)();
