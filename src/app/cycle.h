// The background service cycle that every wait runs, and the program clock.
#pragma once
#include <cstdint>

// An idle cycle sleeps until the next thing due (a key, received bytes, a
// signal, a send, a deadline, the next second), at most this long.
enum { IDLE_MAX_MS = 1000 };
// A paced replay feeds the ring this often while the program is otherwise idle.
enum { REPLAY_WAKE_MS = 16 };

extern double  timenow;          // the program clock, seconds
extern int16_t ComLostGuard;
extern long    ReplayRate;       // replay pacing in bytes per wall second; 0 = no pacing

void UpdateClock();
void BackgroundCycle();
void TimedWait(float seconds);
int  WaitEscOrUp();
// Asks for a background cycle no later than the program time t. An idle
// cycle sleeps until the next thing that it knows to be due (its own
// services' deadlines and sends, the next second); a wait with a deadline of
// its own says so here before each cycle it runs.
void CycleWakeBy(double t);
// Background cycles run so far (tests and benchmarks count them).
extern uint64_t CyclePasses;

// Services of other parts of the program, called in the cycle's order; each
// stays a no-op until its part sets it.
extern void (*TopWindowRefreshHook)();   // periodic refresh of the top status window
extern void (*TopWindowRedrawHook)();    // full redraw after the communication-lost box
extern void (*LogStatusHook)();
extern void (*LogOverflowReportHook)();
extern void (*LogReceivedHook)(int port);
extern void (*UserWarningHook)();
extern void (*ModemStepHook)();
// Requests of an unattended program's signals: reopen the log files (SIGHUP)
// and report the state of each port (SIGUSR1).
extern void (*LogReopenHook)();
extern void (*StatusReportHook)();
// Marks the top window's cached status values unset so that they are redrawn.
extern void (*TopWindowCacheResetHook)();
// Runs when a pass is about to sleep in the idle wait (the log files get
// what they hold).
extern void (*IdleHook)();
