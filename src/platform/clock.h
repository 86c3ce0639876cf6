// The program clock: monotonic milliseconds since start, or a clock that a
// test sets by hand.
#pragma once
#include <cstdint>

int64_t PlatMillis();              // milliseconds since PlatClockStart
// Reads the clock once for a pass of the background cycle and gives
// PlatMillis(). What only paces itself by the wall clock during the pass (the
// terminal's frame rate, the look at the terminal for keys) takes the time
// from PlatPassWallMs instead of reading the clock again.
int64_t PlatClockPass();
// The monotonic wall clock in milliseconds as the last PlatClockPass read it
// (never the manual clock).
int64_t PlatPassWallMs();
// PlatClockPass for a pass whose program clock does not come from the wall
// clock (a replay): reads the clock only every PASS_CLOCK_EVERY calls, which
// at full speed is a few microseconds apart.
void    PlatClockPassPaced();
enum { PASS_CLOCK_EVERY = 16 };
void    PlatClockStart();
void    PlatClockManual(int on);   // 1: PlatMillis gives the value set below
void    PlatClockSet(int64_t ms);
void    PlatClockAdvance(int64_t ms);
int     PlatClockIsManual();
// The monotonic wall clock in milliseconds that the clock reads. Whole-program
// fuzz runs make it the manual clock, so that a run never depends on how long
// the runs before it took.
extern int64_t (*PlatWallClockRead)();
