// Settings and status report decoders, one benchmark per sentence: the line
// copied and split as the dispatcher does, then decoded as an answer to a
// request (so that captured decoders do their whole work). Reports sentences
// per second; each should stay above a million.
// Also the cost of a screen's fetch from a slow unit: GETDATA waits three
// seconds on the real clock for a unit that does not answer (the "Please
// wait" box is up for the last second) and is left with Esc. The CPU time
// per wall second of that wait is reported as cpu_share.
#include <benchmark/benchmark.h>
#include <string.h>
#include <time.h>
#include <string>
#include "app/mode.h"
#include "app/settings.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "protocol/dispatch.h"
#include "protocol/framing.h"
#include "protocol/periodic.h"
#include "receiver/config.h"
#include "receiver/nav.h"
#include "receiver/state.h"
#include "screens/screens.h"
#include "serial/uart.h"
#include "simdevice.h"
#include "simunit.h"
#include "tui/keys.h"
#include "tui/screen.h"

int16_t ImMode = 0;

struct Sample { int id; const char* body; };
// Bodies as the simulated units send them, the long ones at their longest.
static const Sample Samples[] = {
    {6, "H,H,+,-,H,H,H,H,H,H,H,H,H,H,H,H,H,H,H,H,H,H,H,H,H,H,H,H,H,H,H,U"},
    {15, "1234,12"},
    {27, "A,345600,1250,,0123456789012345678901234567890123456789012345678901234567890123456789ABCDEFGHIJKLMNOPQRST"},
    {33, "5954.0000,N,01042.0000,E,100.2,101,0"},
    {36, ",5954.0000,N,01042.0000,E,100.2,3600,7200,2"},
    {37, "4,2"},
    {39, "0,0,1,0,0,0,0,0"},
    {40, ",7FFF800000000000007FFF800000000000007FFF800000000000007FFF800000000000007FFF80000000000000"
         "7FFF800000000000007FFF800000000000007FFF800000000000007FFF800000000000007FFF80000000000000"},
    {41, ",7FFF800000000000007FFF80000000000000"},
    {50, "1,2,8,0,0,1,0,101,300,600,5,0,0"},
    {53, "2,60,0,0,8,0,0,,,"},
    {60, "1,33303030333130353634010101020000"},
    {61, "7"},
    {70, "9600,N,8,9600,N,8,4800,N,8,4800,N,8"},
    {71, "1,2,0,3,4,0,0,0"},
    {74, "0,1,0,0,0,0,3,0,0,0"},
    {502, "HHHHUUUUHHHHUUUUHHHHUUUUHHHHUUUU,HHHHUUUUHHHHUUUUHHHHUUUUHHHHUUUU"},
    {523, "D,U,V,100,0,6,7"},
    {524, "+,-,0,1,2,-,1,0,1,1,2"},
    {527, ",,,1"},
    {532, "30,0,0,0"},
};
enum { SAMPLES = sizeof Samples / sizeof Samples[0] };

static void Start() {
    static int started;
    if (started) return;
    PlatClockStart();
    ConStart(CON_BACKEND_HEADLESS);
    SimDevicesInit();
    RingsAllocate();
    SettingsDefaults(&Settings);
    SelectColourScheme();
    ReceiverInit();
    ScreensInit();
    started = 1;
}

static void BM_ConfigDecoder(benchmark::State& state) {
    Start();
    const Sample& s = Samples[state.range(0)];
    state.SetLabel(std::to_string(s.id));
    CurrentPort = 0;
    CurrentScreen = SCR_FORM;
    TopWindowLayout = TOP_NAVIGATOR;
    ModulatorErrorState.BoxOpen = 1;   // a report while its box is open: the decoder's common case
    char line[SENTENCE_SIZE];
    int length = makePXK(line, (int16_t)s.id, s.body, SENTENCE_SIZE) - 2;
    SentenceDecoder decoder = *FindSentenceHandler(s.id)->Decoder;
    long sentences = 0;
    for (auto _ : state) {
        char b[SENTENCE_SIZE + 1];
        memcpy(b, line, length);
        b[length] = 0;
        b[length - 3] = 0;   // the checksum off, as the dispatcher does
        char* fields[MAX_FIELDS];
        int count = SplitFields(b, fields, MAX_FIELDS);
        decoder(line, fields, count, DISPATCH_AWAITED, 0);
        benchmark::DoNotOptimize(fields);
        sentences++;
    }
    state.counters["sentences_per_s"] = benchmark::Counter((double)sentences, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ConfigDecoder)->DenseRange(0, SAMPLES - 1);

static double CpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}
static double WallSeconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

static void BM_FetchFromSlowUnit(benchmark::State& state) {
    Start();
    PlatClockManual(0);
    Settings.DataPort = 2;
    SetPortDevice(0, "sim:2612");
    SETPORT(0);
    PortInUse[0] = 1;
    UnitState[0].UnitType = UT_2612;
    SimUnit* unit = SerialSimUnit(0);
    if (unit) SimUnitSetSilent(unit, 1);
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        PlatKeyQueueClear();
        PlatKeyQueuePushAt(KEY_ESC, PlatMillis() + 3000);
        double c0 = CpuSeconds(), w0 = WallSeconds();
        benchmark::DoNotOptimize(GETDATA(1, "004"));
        cpu += CpuSeconds() - c0;
        wall += WallSeconds() - w0;
    }
    RestorePortByIndex(0);
    state.counters["cpu_share"] = wall > 0 ? cpu / wall : 0;
}
BENCHMARK(BM_FetchFromSlowUnit)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
