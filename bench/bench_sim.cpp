// The simulated unit's cost per second of unit time, with the output list the
// program asks for at start-up: a plain Navigator, and a Reference Station
// whose beacon modulator reports errors often (its events on top of the list).
#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>
#include "simunit.h"

static void Command(SimUnit* unit, const char* body) {
    std::string text = std::string("PXKRG,") + body;
    int sum = 0;
    for (char c : text) sum ^= (unsigned char)c;
    char line[128];
    int n = snprintf(line, sizeof line, "$%s*%02X\r\n", text.c_str(), sum);
    SimUnitInput(unit, line, n);
}

static void BM_UnitSecond(benchmark::State& state) {
    const char* model = state.range(0) ? "7412,beacon,moderr" : "2612,beacon";
    char err[128];
    SimUnit* unit = SimUnitCreate(model, err, sizeof err);
    for (const char* c : {"007,023,,1,,1,,,", "007,000,,1,,1,,,", "007,052,,1,,1,,,", "007,100,,1,,5,,,",
                          "007,533,,1,,10,,,", "007,022,,1,,10,,,", "007,015,,1,,10,,,", "060,1,"})
        Command(unit, c);
    char out[4096];
    double t = 0;
    long bytes = 0;
    for (auto _ : state) {
        t += 1.0;
        int n;
        while ((n = SimUnitStep(unit, t, out, sizeof out)) > 0) bytes += n;
    }
    state.counters["bytes/s"] = benchmark::Counter((double)bytes / (double)state.iterations());
    SimUnitDestroy(unit);
}
BENCHMARK(BM_UnitSecond)->Arg(0)->Arg(1);

BENCHMARK_MAIN();
