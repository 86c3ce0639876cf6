// The idle wait: when a background cycle found nothing to do, the program
// sleeps until a key, a received byte or a short time limit, so that a
// waiting program does not spin.
#pragma once

// Repaints the screen, then sleeps at most maxMs milliseconds or until an
// event arrives. With the manual test clock the clock advances by maxMs instead.
void PlatIdleWait(int maxMs);
// Wakes a sleeping PlatIdleWait; safe from any thread and from signal handlers.
void PlatIdleWake();
