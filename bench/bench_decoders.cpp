// Decoder cost with their screen writes: a second of a Navigator's output
// (status, position, dilutions, twelve channel rows, date, oscillator offset,
// beacon status), sampled from the simulated unit's formats, dispatched with
// the Navigator window and its channel status screen open. Reports sentences
// and bytes per second and the ratio to ten times the byte rate of two ports
// at 19200 baud (10 x 2 x 1920 bytes/s).
#include <benchmark/benchmark.h>
#include <string.h>
#include <string>
#include <vector>
#include "app/mode.h"
#include "app/settings.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "protocol/dispatch.h"
#include "protocol/framing.h"
#include "receiver/nav.h"
#include "receiver/state.h"
#include "serial/uart.h"
#include "tui/screen.h"

int16_t ImMode = 0;

static std::vector<std::string> Second() {
    static const struct { int id; const char* body; } sentences[] = {
        {0, "NAV,09,07"},
        {23, "101523.00,5954.0000,N,01042.0000,E,100.23,123.4,0.31,5,,,0"},
        {22, ",00.9,01.2,01.7"},
        {52, "-0.412"},
        {14, "2,19,304.0,,,12,1234,3"},
        {533, "15,06,24"},
    };
    std::vector<std::string> lines;
    char text[SENTENCE_SIZE];
    for (auto& x : sentences) lines.emplace_back(text, makePXK(text, (int16_t)x.id, x.body, SENTENCE_SIZE));
    for (int c = 1; c <= 12; c++) {
        char body[96];
        snprintf(body, sizeof body, "%02d,%02d,%03d,%02d,%02d,%.2f,%.3f,%.1f,%02X,NAV,%.1f,0.4", c, c + 2,
                 c * 29, 10 + c * 6, 35 + c, c * 0.7 - 3.0, 0.013 * c, 2.0, c * 7, 0.3);
        lines.emplace_back(text, makePXK(text, 100, body, SENTENCE_SIZE));
    }
    return lines;
}

static void Start() {
    static int started;
    if (started) return;
    PlatClockStart();
    PlatClockManual(1);
    ConStart(CON_BACKEND_HEADLESS);
    RingsAllocate();
    SettingsDefaults(&Settings);
    SelectColourScheme();
    ReceiverInit();
    started = 1;
}

static void RunDecoders(benchmark::State& state, int screen) {
    Start();
    TopWindowLayout = 1;
    CurrentScreen = (int16_t)screen;
    UnitState[0].BeaconPresent = 1;
    const std::vector<std::string> lines = Second();
    long bytes = 0, sentences = 0;
    for (auto _ : state) {
        for (const std::string& l : lines) {
            DispatchSentence(l.data(), (int)l.size() - 2, 0);   // without CR LF, as the assembly gives it
            bytes += (long)l.size();
        }
        sentences += (long)lines.size();
    }
    state.counters["sentences_per_s"] = benchmark::Counter((double)sentences, benchmark::Counter::kIsRate);
    state.counters["ratio_to_10x2x1920Bps"] = benchmark::Counter((double)bytes / 38400.0, benchmark::Counter::kIsRate);
    state.SetBytesProcessed(bytes);
}

static void BM_DecodersChannelScreen(benchmark::State& state) { RunDecoders(state, 1); }
static void BM_DecodersMainMenu(benchmark::State& state) { RunDecoders(state, 3); }
BENCHMARK(BM_DecodersChannelScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodersMainMenu)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
