// The navigation plot's costs. INPLOT per position, with the plot on the
// screen (cursor moved, range and bearing written) and behind another screen
// (point stored only): budget 2 microseconds. ShowPlot of a completely full
// bitmap, alone on the headless console and with the braille repaint of the
// whole terminal (a pseudo-terminal that a thread drains): budget 5 ms.
#include <benchmark/benchmark.h>

#include <atomic>
#include <clocale>
#include <cmath>
#include <cstring>
#include <thread>

#include "app/mode.h"
#include "app/settings.h"
#include "app/startup.h"
#include "platform/console.h"
#include "plot/plot.h"
#include "ptyterm.h"
#include "receiver/state.h"
#include "tui/screen.h"

int16_t ImMode = 0;

namespace {

enum { POSITIONS = 64 };
double Lat[POSITIONS], Lon[POSITIONS];

// A plot centred at 45 N, 7 E, scale 30, and positions on a 20 m circle
// around it (inside the plot, so that every one is stored and moves the cursor).
void SetUpPlotScene() {
    ConSetVideoMode(VIDEO_MAX_RESOLUTION);
    ConGetVideoConfig(&PlotVideoConfig);
    ConSetVideoMode(VIDEO_DEFAULT_TEXT);
    GraphicsAvailable = 1;
    SettingsDefaults(&Settings);
    Settings.DisplayType = 1;
    Settings.TruthLat = 45.0 * M_PI / 180.0;
    Settings.TruthLon = 7.0 * M_PI / 180.0;
    Settings.Scale = 30;
    SelectColourScheme();
    SetUpPlot();
    for (int i = 0; i < POSITIONS; i++) {
        double a = 2.0 * M_PI * i / (double)POSITIONS;
        Lat[i] = Settings.TruthLat + 20.0 * std::cos(a) / 6367000.0;
        Lon[i] = Settings.TruthLon + 20.0 * std::sin(a) / (6389000.0 * std::cos(Settings.TruthLat));
    }
}

void BM_InplotOnThePlotScreen(benchmark::State& state) {
    SetUpPlotScene();
    ShowPlot();
    int i = 0;
    for (auto _ : state) {
        INPLOT(Lat[i], Lon[i], 0);
        i = (i + 1) % POSITIONS;
    }
    benchmark::DoNotOptimize(RangeFromCentre);
    SetDisplayMode(TOP_NAVIGATOR);
}
BENCHMARK(BM_InplotOnThePlotScreen);

void BM_InplotBehindAnotherScreen(benchmark::State& state) {
    SetUpPlotScene();
    SetDisplayMode(TOP_NAVIGATOR);
    int i = 0;
    for (auto _ : state) {
        INPLOT(Lat[i], Lon[i], 0);
        i = (i + 1) % POSITIONS;
    }
    benchmark::DoNotOptimize(RangeFromCentre);
}
BENCHMARK(BM_InplotBehindAnotherScreen);

// Every bit of the bitmap set: the most pixels a replay can draw.
void FillBitmap() { memset(PlotBitmap, 0xFF, (size_t)PlotGeometry.BitmapSize); }

void BM_ShowPlotFullBitmapHeadless(benchmark::State& state) {
    SetUpPlotScene();
    FillBitmap();
    for (auto _ : state) ShowPlot();
    SetDisplayMode(TOP_NAVIGATOR);
}
BENCHMARK(BM_ShowPlotFullBitmapHeadless)->Unit(benchmark::kMicrosecond);

void BM_ShowPlotFullBitmapWithRepaint(benchmark::State& state) {
    PtyTerm pty;
    if (!PtyOpen(&pty, CON_ROWS, CON_COLS)) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    std::atomic<int> stop{0};
    std::thread drain([&] {
        char buf[65536];
        while (!stop.load()) {
            struct pollfd pfd = {pty.master, POLLIN, 0};
            if (poll(&pfd, 1, 10) > 0) {
                ssize_t n = read(pty.master, buf, sizeof buf);
                (void)n;
            }
        }
    });
    setlocale(LC_CTYPE, "C.UTF-8");
    ConStartOnTerminal(pty.slave, pty.slave, "xterm-256color");
    SetUpPlotScene();
    int variant = 0;
    for (auto _ : state) {
        // Alternately a full and an empty track, so that every cell changes.
        state.PauseTiming();
        if (variant) FillBitmap();
        else memset(PlotBitmap, 0, (size_t)PlotGeometry.BitmapSize);
        variant ^= 1;
        state.ResumeTiming();
        ShowPlot();
        ConFlush(1);
    }
    SetDisplayMode(TOP_NAVIGATOR);
    ConStop();
    ConStart(CON_BACKEND_HEADLESS);
    setlocale(LC_CTYPE, "C");
    stop = 1;
    drain.join();
    PtyClose(&pty);
}
BENCHMARK(BM_ShowPlotFullBitmapWithRepaint)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
