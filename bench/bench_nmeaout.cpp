// Standard NMEA output: the cost of one epoch's sentences (GGA, RMC, VTG,
// GSA, ZDA and three GSV for twelve satellites) from a Navigator that reports
// its time, dilutions, date and channel status. BM_NmeaBuildEpoch is the
// building alone; BM_NmeaPositionEpoch adds taking the 023's fields, as each
// position sentence does. The budget is 2 microseconds an epoch.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>
#include "app/cycle.h"
#include "app/mode.h"
#include "protocol/dispatch.h"
#include "receiver/nmeaout.h"
#include "receiver/state.h"

int16_t ImMode = 0;

// Splits a body into the dispatcher's field table: fields[1] the id, field k at k + 1.
struct FieldTable {
    char text[256];
    char* fields[36];
    int count;
};

static void Split(FieldTable* t, const char* id, const char* body) {
    snprintf(t->text, sizeof t->text, "$PXKRG,%s,%s", id, body);
    t->count = SplitFields(t->text, t->fields, 36);
}

static int Sent;
static void Count(int, const char*, int length) { Sent += length; }

static void Prepare() {
    ReceiverStateInit();
    UnitState[0].UnitType = UT_2612;
    UnitState[0].TimeSettingsKnown = 1;
    UnitState[0].LocalOffset = 3600;
    NmeaWanted[0] = 1;
    NmeaSendHook = Count;
    timenow = 100.0;
    FieldTable t;
    Split(&t, "000", "NAV,12,10");
    NmeaTakeStatus(t.fields, 0);
    Split(&t, "022", ",00.9,01.2,01.7");
    NmeaTakeDilutions(t.fields, 0);
    Split(&t, "533", "15,06,24");
    NmeaTakeDate(t.fields, 0);
    for (int c = 1; c <= 12; c++) {
        char body[96];
        snprintf(body, sizeof body, "%02d,%02d,%03d,%02d,%02d,3.20,0.013,2.0,15,%s,0.3,0.4", c, c + 2, c * 29,
                 10 + c * 6, 35 + c, c < 11 ? "NAV" : "TRK");
        Split(&t, "100", body);
        NmeaTakeChannel(t.fields, 0);
    }
    Split(&t, "023", "101523.00,5954.0000,N,01042.0000,E,100.23,123.4,0.31,5,,,0");
    NmeaTakePosition(t.fields, t.count, 0);
}

static void BM_NmeaBuildEpoch(benchmark::State& state) {
    Prepare();
    static char out[NMEA_EPOCH_SIZE];
    long bytes = 0;
    for (auto _ : state) {
        int n = NmeaBuildEpoch(0, out);
        benchmark::DoNotOptimize(out);
        bytes += n;
    }
    state.SetBytesProcessed(bytes);
    state.counters["bytes_per_epoch"] = (double)NmeaBuildEpoch(0, out);
}

static void BM_NmeaPositionEpoch(benchmark::State& state) {
    Prepare();
    FieldTable t, work;
    Split(&t, "023", "101523.00,5954.0000,N,01042.0000,E,100.23,123.4,0.31,5,,,0");
    for (auto _ : state) {
        work = t;
        for (int k = 0; k < 36; k++) work.fields[k] = work.text + (t.fields[k] - t.text);
        NmeaTakePosition(work.fields, work.count, 0);
    }
    benchmark::DoNotOptimize(Sent);
}

BENCHMARK(BM_NmeaBuildEpoch)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_NmeaPositionEpoch)->Unit(benchmark::kNanosecond);

BENCHMARK_MAIN();
