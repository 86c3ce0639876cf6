// The program clock: monotonic milliseconds since start, or a hand-set clock
// for tests. The manual clock is atomic because receive threads may read it.
#include "platform/clock.h"
#include <atomic>
#include <time.h>

// All clock readings go through PlatWallClockRead. Program time is such a reading minus StartMs,
// unless Manual is set, when ManualMs is given as it stands. PlatClockStart has to run first:
// until then StartMs is 0 and the time counts from the wall clock's own zero.
static int64_t StartMs;
static int64_t PassWallMs;
static std::atomic<int> Manual{0};
static std::atomic<int64_t> ManualMs{0};

static int64_t RealMonotonicMs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}
int64_t (*PlatWallClockRead)() = RealMonotonicMs;

static int64_t MonotonicMs() { return PlatWallClockRead(); }

void PlatClockStart() { StartMs = MonotonicMs(); }

int64_t PlatMillis() {
    if (Manual.load(std::memory_order_relaxed)) return ManualMs.load(std::memory_order_relaxed);
    return MonotonicMs() - StartMs;
}

int64_t PlatClockPass() {
    PassWallMs = MonotonicMs();
    if (Manual.load(std::memory_order_relaxed)) return ManualMs.load(std::memory_order_relaxed);
    return PassWallMs - StartMs;
}

int64_t PlatPassWallMs() { return PassWallMs; }

void PlatClockPassPaced() {
    static int calls;
    // Calls 1 to 15 return with PassWallMs unchanged; the 16th reads the clock and starts the
    // count again.
    if (++calls < PASS_CLOCK_EVERY) return;
    calls = 0;
    PassWallMs = MonotonicMs();
}

void PlatClockManual(int on) { Manual.store(on ? 1 : 0); }
int  PlatClockIsManual() { return Manual.load(); }
void PlatClockSet(int64_t ms) { ManualMs.store(ms); }
void PlatClockAdvance(int64_t ms) { ManualMs.fetch_add(ms); }
