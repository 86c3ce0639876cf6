// Idle cost: the program waiting for a key with nothing connected must use
// well under 1% of a core; one background cycle with nothing to do must be
// cheap; a key typed into the terminal must show on the screen at once.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>
#include "ptyterm.h"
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

static long long WallUs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

// Key to screen: the terminal back end on a pseudo-terminal, the program
// idle in WaitKey; a key typed at the far end is written back to the screen.
// Reports the median and the worst time from the key to the first byte of
// the repaint reaching the far end.
static void BM_KeyToScreen(benchmark::State& state) {
    Prepare(0);
    PtyTerm pty;
    if (!PtyOpen(&pty, 25, 80) || !ConStartOnTerminal(pty.slave, pty.slave, "xterm-256color")) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    PtyRead(&pty);
    const int keys = 50;
    std::vector<double> us;
    for (auto _ : state) {
        std::atomic<int> done{0};
        std::thread typist([&] {
            for (int k = 0; k < keys; k++) {
                usleep(20000);                        // the program is asleep by now
                char ch = (char)('a' + k % 26);
                long long t0 = WallUs();
                PtyType(&pty, std::string(1, ch));
                struct pollfd p = {pty.master, POLLIN, 0};
                if (poll(&p, 1, 1000) > 0) us.push_back((double)(WallUs() - t0));
                PtyRead(&pty, 0);
            }
            done.store(1);
        });
        while (!done.load()) {
            int key = WaitKeyFor(0.2f);
            if (key <= 0) continue;
            char text[2] = {(char)key, 0};
            ConSetCursor(2, 2);
            ConWrite(text);
        }
        typist.join();
    }
    ConStop();
    ConStart(CON_BACKEND_HEADLESS);
    PtyClose(&pty);
    std::sort(us.begin(), us.end());
    state.counters["median_us"] = us.empty() ? 0 : us[us.size() / 2];
    state.counters["worst_us"] = us.empty() ? 0 : us.back();
}
BENCHMARK(BM_KeyToScreen)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
