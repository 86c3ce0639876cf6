// Idle cost: the program waiting for a key with nothing connected must use
// well under 1% of a core; one background cycle with nothing to do must be cheap.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include "app/cycle.h"
#include "app/mode.h"
#include "app/settings.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "serial/uart.h"
#include "tui/keys.h"

int16_t ImMode = 0;

static double CpuSeconds() {
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
}

static void Prepare(int manualClock) {
    static int started;
    if (!started) {
        PlatClockStart();
        ConStart(CON_BACKEND_HEADLESS);
        RingsAllocate();
        SettingsDefaults(&Settings);
        Settings.CduPort = 2;     // no port: nothing to receive
        Settings.DataPort = 2;
        ApplySettings();
        SetupPorts();
        started = 1;
    }
    PlatClockManual(manualClock);
}

// Waits for a key for 3 seconds of wall time; reports the share of a core used.
static void BM_IdleWaitForKey(benchmark::State& state) {
    Prepare(0);
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        double c0 = CpuSeconds();
        int64_t t0 = PlatMillis();
        UpdateClock();
        WaitKeyFor(3.0f);
        cpu += CpuSeconds() - c0;
        wall += (PlatMillis() - t0) * 0.001;
    }
    state.counters["cpu_percent"] = wall > 0 ? 100.0 * cpu / wall : 0;
}
BENCHMARK(BM_IdleWaitForKey)->Iterations(1)->Unit(benchmark::kMillisecond);

// One background cycle that finds nothing to do (the idle sleep takes no
// wall time with the test clock).
static void BM_EmptyBackgroundCycle(benchmark::State& state) {
    Prepare(1);
    for (auto _ : state) BackgroundCycle();
    PlatClockManual(0);
}
BENCHMARK(BM_EmptyBackgroundCycle)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
