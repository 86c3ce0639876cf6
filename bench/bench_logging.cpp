// Logging cost. Ring to file: LogReceived and LogWrite moving received lines
// from a full receive ring into a log file, commits included (on the disk
// that holds /tmp and on a memory file system), and LogReceived passing over
// them while the channel is not logging. Idle: the program waiting for
// a key while both ports receive at 19200 baud, without and with logging of
// both ports, in the same run.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "app/cycle.h"
#include "app/mode.h"
#include "app/settings.h"
#include "logging/logging.h"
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

static const char SampleLine[] = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";

static std::string Folder;

static void Prepare() {
    static int started;
    if (started) return;
    PlatClockStart();
    ConStart(CON_BACKEND_HEADLESS);
    RingsAllocate();
    SettingsDefaults(&Settings);
    Settings.CduPort = 2;     // no devices: the bytes come from the benchmark
    Settings.DataPort = 2;
    ApplySettings();
    SetupPorts();
    LoggingInit();
    char tmpl[] = "/tmp/cdu-bench-log-XXXXXX";
    Folder = mkdtemp(tmpl);
    BuildSettingsFileName("x", (Folder + "/CDU.DEF").c_str());
    started = 1;
}

static void StartChannel(int channel, const std::string& path) {
    snprintf(Settings.Log[channel].File, sizeof Settings.Log[channel].File, "%s", path.c_str());
    Settings.Log[channel].Logging = 1;
    Settings.Log[channel].MaxSize = 0.0f;
    LogOpen(channel, 0, 1);
}

static void StopChannel(int channel) {
    std::string path = Settings.Log[channel].File;
    LogClose(channel);
    Settings.Log[channel].Logging = 0;
    unlink(path.c_str());
}

// Ring to file: the ring holds sample lines; each pass makes 39,000 of its
// bytes unread and lets the logger take them line by line. Arg 2: the port's
// channel is not logging, so the logger passes over what it receives.
static void BM_LogRingToFile(benchmark::State& state) {
    Prepare();
    std::string dir = state.range(0) == 1 ? "/dev/shm" : Folder;
    if (state.range(0) < 2) StartChannel(1, dir + "/BENCHLOG.000");
    PortInUse[1] = 1;
    ReceiveRing* ring = Rings[1];
    int n = (int)strlen(SampleLine);
    for (int i = 0; i < RING_SIZE; i++) ring->Data[i] = (unsigned char)SampleLine[i % n];
    const uint32_t pass = 39000;
    int64_t bytes = 0;
    for (auto _ : state) {
        uint32_t read = ring->ReadB;
        ring->WriteIndex.store((read + pass) % RING_SIZE);
        while (ring->ReadB != ring->WriteIndex.load()) LogReceived(1);
        bytes += pass;
    }
    LogFlushAll();
    state.SetBytesProcessed(bytes);
    state.counters["file_bytes"] = state.range(0) < 2 ? (double)LogChannel[1].Size : 0.0;
    const char* labels[] = {"disk (/tmp)", "memory file system", "not logging"};
    state.SetLabel(labels[state.range(0)]);
    if (state.range(0) < 2) StopChannel(1);
    PortInUse[1] = 0;
}
BENCHMARK(BM_LogRingToFile)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

// Both ports at 19200 baud: 1920 bytes a second each, in lines, stored by a
// thread as the receive threads store them.
static std::atomic<int> Feeding;
static void FeedBothPorts() {
    int n = (int)strlen(SampleLine);
    int64_t start = PlatMillis();
    int64_t sent = 0;
    while (Feeding.load()) {
        int64_t due = (PlatMillis() - start) * 1920 / 1000;
        while (sent + n <= due) {
            for (int i = 0; i < n; i++) {
                RingStoreByte(0, (unsigned char)SampleLine[i]);
                RingStoreByte(1, (unsigned char)SampleLine[i]);
            }
            sent += n;
        }
        usleep(5000);
    }
}

// Waits for a key for 3 seconds of wall time while both ports receive;
// Arg 1 logs both ports (channels 0 and 1). Reports the share of a core used.
static void BM_IdleWhileReceiving(benchmark::State& state) {
    Prepare();
    PortInUse[0] = PortInUse[1] = 1;
    Settings.DataOnControlPort = 0;
    if (state.range(0)) {
        StartChannel(0, Folder + "/RVCDU.000");
        StartChannel(1, Folder + "/DATALOG.000");
    }
    for (int p = 0; p < 2; p++) Rings[p]->ReadA = Rings[p]->ReadB = RingWriteIndex(p);
    Feeding = 1;
    std::thread feeder(FeedBothPorts);
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        double c0 = CpuSeconds();
        int64_t t0 = PlatMillis();
        UpdateClock();
        WaitKeyFor(3.0f);
        cpu += CpuSeconds() - c0;
        wall += (PlatMillis() - t0) * 0.001;
    }
    Feeding = 0;
    feeder.join();
    state.counters["cpu_percent"] = wall > 0 ? 100.0 * cpu / wall : 0;
    if (state.range(0)) {
        state.counters["logged_bytes"] = (double)(LogChannel[0].Size + LogChannel[1].Size);
        StopChannel(0);
        StopChannel(1);
    }
    state.SetLabel(state.range(0) ? "logging both ports" : "no logging");
    PortInUse[0] = PortInUse[1] = 0;
}
BENCHMARK(BM_IdleWhileReceiving)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
