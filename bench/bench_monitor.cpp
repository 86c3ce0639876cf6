// Integrity monitor cost: one position's errors into all twelve statistics
// cells (target under 1 us), one position sentence through the monitor's
// hook with its time and record work, and an eight-day run of one position
// a second with a date a minute (target under a minute).
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include "app/mode.h"
#include "app/settings.h"
#include "monitor/monitor.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "protocol/dispatch.h"
#include "receiver/state.h"
#include "tui/screen.h"

int16_t ImMode = 1;

static long Records;
static int CountRecord(int, const char*, int) { return (int)++Records; }

static void SetUpMonitor() {
    SettingsDefaults(&Settings);
    Settings.TruthLat = 59.9 * M_PI / 180;
    Settings.TruthLon = 10.7 * M_PI / 180;
    Settings.TruthHeight = 100.0;
    ApplySettings();
    UnitState[0].TimeSettingsKnown = 1;
    CurrentScreen = 6;
    ImRecordWriter = CountRecord;
    ResetImStatistics();
}

static void BM_AccumulateOnePosition(benchmark::State& state) {
    SetUpMonitor();
    double errors[IM_COMPONENTS] = {1.5, -2.25, 7.0};
    for (auto _ : state) {
        errors[0] += 0.001;
        AccumulateImErrors(errors);
        benchmark::DoNotOptimize(ErrorStats);
    }
}
BENCHMARK(BM_AccumulateOnePosition);

// One second's 023 of port 0 as the dispatcher hands it on: fields split, hook run.
static void FeedPosition(long s, char* hhmmss) {
    long t = s % 86400;
    snprintf(hhmmss, 8, "%02ld%02ld%02ld", t / 3600, t / 60 % 60, t % 60);
    char a[160], b[160];
    int n = snprintf(a, sizeof a, "$PXKRG,023,%s.00,5954.00000,N,01042.00000,E,%.2f,0.0,0.00,5,,,0", hhmmss,
                     100.0 + 3.0 * sin(s * 0.001));
    memcpy(b, a, n + 1);
    char* fields[MAX_FIELDS];
    int count = SplitFields(b, fields, MAX_FIELDS);
    NavFix.Latitude = Settings.TruthLat + 1e-7 * sin(s * 0.01);
    NavFix.Longitude = Settings.TruthLon + 1e-7 * cos(s * 0.01);
    ImSentenceHook(23, a, fields, count);
}

static void FeedDate(long s) {
    char a[40], b[40];
    int n = snprintf(a, sizeof a, "$PXKRG,533,%02ld,06,24", 13 + s / 86400);
    memcpy(b, a, n + 1);
    char* fields[MAX_FIELDS];
    int count = SplitFields(b, fields, MAX_FIELDS);
    ImSentenceHook(533, a, fields, count);
}

static void BM_PositionSentence(benchmark::State& state) {
    SetUpMonitor();
    char hhmmss[8];
    long s = 0;
    for (auto _ : state) FeedPosition(s++, hhmmss);
}
BENCHMARK(BM_PositionSentence);

static void BM_EightDayRun(benchmark::State& state) {
    char hhmmss[8];
    for (auto _ : state) {
        SetUpMonitor();
        Records = 0;
        for (long s = 0; s <= 8L * 86400; s++) {
            if (s % 60 == 30) FeedDate(s);
            FeedPosition(s, hhmmss);
        }
        benchmark::DoNotOptimize(Records);
    }
    state.counters["records"] = (double)Records;
}
BENCHMARK(BM_EightDayRun)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    PlatClockStart();
    PlatClockManual(1);
    ConStart(CON_BACKEND_HEADLESS);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
