// The idle wait: when a background cycle found nothing to do, the program
// sleeps until a key, a received byte, a signal or the time the cycle gives
// (the next thing due), so that a waiting program neither spins nor wakes
// for nothing.
#pragma once

#include <cstdint>

// Repaints the screen, then sleeps at most maxMs milliseconds (at least 1,
// at most until the next queued test key is due) or until terminal input, a
// receive thread or a signal wakes it. With the manual test clock the clock
// advances by that time instead.
void PlatIdleWait(int maxMs);
// Idle waits so far (tests and benchmarks count them).
extern uint64_t PlatIdleWaits;
// Wakes a sleeping PlatIdleWait; safe from any thread and from signal handlers.
void PlatIdleWake();
// Whole-program tests and fuzz targets: called at the start of every idle
// wait, where the program has nothing to do (the place to play an operator).
extern void (*PlatIdleProbe)();
