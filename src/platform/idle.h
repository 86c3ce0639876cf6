// The idle wait: when a background cycle found nothing to do, the program
// sleeps until a key, a received byte or a short time limit, so that a
// waiting program does not spin.
#pragma once

// Repaints the screen, then sleeps at most maxMs milliseconds or until an
// event arrives. With the manual test clock the clock advances by maxMs instead.
void PlatIdleWait(int maxMs);
// Wakes a sleeping PlatIdleWait; safe from any thread and from signal handlers.
void PlatIdleWake();
// Whole-program tests and fuzz targets: called at the start of every idle
// wait, where the program has nothing to do (the place to play an operator).
extern void (*PlatIdleProbe)();
