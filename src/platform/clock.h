// The program clock: monotonic milliseconds since start, or a clock that a
// test sets by hand.
#pragma once
#include <cstdint>

int64_t PlatMillis();              // milliseconds since PlatClockStart
void    PlatClockStart();
void    PlatClockManual(int on);   // 1: PlatMillis gives the value set below
void    PlatClockSet(int64_t ms);
void    PlatClockAdvance(int64_t ms);
int     PlatClockIsManual();
