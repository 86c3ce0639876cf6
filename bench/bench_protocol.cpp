// Receive path cost: assembly plus dispatch of a mixed stream as a unit sends
// it (positions, status, dilutions, channel status, acknowledgements, NMEA
// lines for the data log, a bad checksum, an unknown number). Reports
// sentences per second and the ratio of bytes per second to two ports at
// 19200 baud (2 x 1920 bytes/s).
#include <benchmark/benchmark.h>
#include <string.h>
#include <string>
#include "app/mode.h"
#include "app/settings.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "protocol/dispatch.h"
#include "protocol/framing.h"
#include "serial/uart.h"

int16_t ImMode = 0;

static std::string Stream() {
    static const struct { int id; const char* body; } sentences[] = {
        {23, "123456,5130.1234,N,00007.5678,W,45.6,123.4,0.3,5,,,0"},
        {0, "NAV,9,7"},
        {22, ",01.2,01.5,02.1"},
        {100, "1,12,123,45,44,-12.3,0.01,4,33,DGPS,0.4,12"},
        {100, "2,15,223,35,41,3.3,-0.02,4,21,DGPS,-0.2,12"},
        {100, "3,21,23,65,47,1.3,0.00,4,11,DGPS,0.1,12"},
        {101, "007,0,,"},
        {999, "1,2,3"},
        {533, "22,12,26"},
    };
    std::string s;
    char text[SENTENCE_SIZE];
    for (int round = 0; round < 40; round++) {
        for (auto& x : sentences) s.append(text, makePXK(text, (int16_t)x.id, x.body, SENTENCE_SIZE));
        s += "$GPGGA,123456,5130.1234,N,00007.5678,W,2,07,1.2,45.6,M,47.0,M,3,0000*5A\r\n";
        s += "$PXKRG,023,bad*00\r\n";
    }
    return s;
}

static int Delivered;
static void Count(const char*, char*[], int, int, int) { Delivered++; }

static void BM_AssembleAndDispatch(benchmark::State& state) {
    static int started;
    if (!started) {
        PlatClockStart();
        PlatClockManual(1);
        ConStart(CON_BACKEND_HEADLESS);
        RingsAllocate();
        SettingsDefaults(&Settings);
        started = 1;
    }
    for (int i = 0; i < SentenceHandlerCount; i++) *SentenceHandlers[i].Decoder = Count;
    const std::string stream = Stream();
    ReceiveRing* ring = Rings[0];
    long bytes = 0;
    Delivered = 0;
    for (auto _ : state) {
        ring->WriteIndex.store(0);
        ring->ReadA = ring->ReadB = 0;
        memcpy(ring->Data, stream.data(), stream.size());
        ring->WriteIndex.store((uint32_t)stream.size());
        while (ring->ReadA != ring->WriteIndex.load()) AssembleSentences(0);
        ring->ReadB = ring->ReadA.load();
        bytes += (long)stream.size();
    }
    state.counters["sentences_per_s"] = benchmark::Counter((double)Delivered, benchmark::Counter::kIsRate);
    state.counters["ratio_to_2x1920Bps"] = benchmark::Counter((double)bytes / 3840.0, benchmark::Counter::kIsRate);
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_AssembleAndDispatch)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
