// Cost of one range and bearing: the inverse geodesic alone, and the whole
// Navigator window update (geodesic, two formatted texts, two screen writes)
// on the headless console. Both must stay well under 2 microseconds.
#include <benchmark/benchmark.h>

#include "app/mode.h"
#include "app/settings.h"
#include "platform/console.h"
#include "plot/geodesy.h"
#include "tui/screen.h"

int16_t ImMode = 0;

static const double RAD = 3.14159265358979323846 / 180.0;

// A spread of lines, short to near-antipodal, so that no single branch is timed.
static const double Pairs[][4] = {
    {45.0, 7.0, 45.0009, 7.0},     {51.5, -0.1, 51.506, -0.09}, {-16.5, 179.9, -16.4, -179.9},
    {40.0, -3.7, 48.85, 2.35},     {40.6, -73.8, 51.5, -0.5},   {10.0, 20.0, -30.0, 100.0},
    {-33.9, 151.2, 40.6, -73.8},   {89.0, 0.0, -89.0, 30.0},
};
enum { PAIRS = sizeof Pairs / sizeof Pairs[0] };

static void BM_GeodesicInverse(benchmark::State& state) {
    double p[PAIRS][4];
    for (int i = 0; i < PAIRS; i++)
        for (int k = 0; k < 4; k++) p[i][k] = Pairs[i][k] * RAD;
    int i = 0;
    for (auto _ : state) {
        double s, a12, a21;
        const double* q = p[i];
        GeodesicInverse(q[0], q[1], q[2], q[3], GEO_SEMI_MAJOR_AXIS, GEO_FLATTENING, &s, &a12, &a21);
        benchmark::DoNotOptimize(s);
        benchmark::DoNotOptimize(a12);
        benchmark::DoNotOptimize(a21);
        i = (i + 1) % PAIRS;
    }
}
BENCHMARK(BM_GeodesicInverse);

static void BM_ShowRangeBearing(benchmark::State& state) {
    ConStart(CON_BACKEND_HEADLESS);
    SettingsDefaults(&Settings);
    TopWindowLayout = 1;
    Settings.WayPointDisplay = 1;
    int i = 0;
    for (auto _ : state) {
        const double* q = Pairs[i];
        Settings.WayPointLat = q[2] * RAD;
        Settings.WayPointLon = q[3] * RAD;
        ShowRangeBearing(q[0] * RAD, q[1] * RAD, 0);
        i = (i + 1) % PAIRS;
    }
    ConStop();
}
BENCHMARK(BM_ShowRangeBearing);

BENCHMARK_MAIN();
