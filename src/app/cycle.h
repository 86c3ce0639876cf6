// The background service cycle that every wait runs, and the program clock.
#pragma once
#include <cstdint>

extern double timenow;          // the program clock, seconds
extern int16_t ComLostGuard;

void UpdateClock();
void BackgroundCycle();
void TimedWait(float seconds);
int  WaitEscOrUp();
// Set by a cycle that found work (a byte, a key, something sent); when a cycle
// finds none, the idle wait sleeps.
extern int CycleBusy;
