// Modem link cost per background cycle: the idle step (what every cycle pays
// when no call is under way) and a scanning step over received text, per
// received byte, with a worst-case step that scans a whole 19200-baud second
// of text that holds no prompt.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>

#include "app/cycle.h"
#include "app/mode.h"
#include "app/settings.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "serial/modem.h"
#include "serial/uart.h"

int16_t ImMode = 1;

enum { BYTES_PER_SECOND_19200 = 1920 };

static void Prepare() {
    static int started;
    if (started) return;
    PlatClockStart();
    ConStart(CON_BACKEND_HEADLESS);
    RingsAllocate();
    SettingsDefaults(&Settings);
    Settings.CduPort = 2;
    Settings.DataPort = 1;
    Settings.ModemMode[1] = DIAL_MODE_MANUAL;
    strcpy(Settings.Password1, "alpha");
    // A pseudo-terminal has no modem lines: its carrier counts as present.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) abort();
    SetPortDevice(1, ptsname(master));
    SETPORT(1);
    ModemInit();
    started = 1;
}

// Fills port 1's ring with station text that holds none of the three words.
static void FillRing(int count) {
    static const char text[] = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
    ReceiveRing* r = Rings[1];
    uint32_t w = r->WriteIndex.load();
    for (int i = 0; i < count; i++) {
        r->Data[w] = (unsigned char)text[i % (sizeof text - 1)];
        w = w + 1 == RING_SIZE ? 0 : w + 1;
    }
    r->WriteIndex.store(w);
}

static void BM_LinkStepIdle(benchmark::State& state) {
    Prepare();
    ModemLinkReset();
    for (auto _ : state) ModemLinkStep();
}
BENCHMARK(BM_LinkStepIdle);

static void BM_LinkScanOneSecondAt19200(benchmark::State& state) {
    Prepare();
    FillRing(BYTES_PER_SECOND_19200);
    uint32_t end = RingWriteIndex(1);
    uint32_t start = (end + RING_SIZE - BYTES_PER_SECOND_19200) % RING_SIZE;
    ModemLinkReset();
    for (auto _ : state) {
        ModemLink.State = LINK_WAIT_PROMPT1;
        ModemLink.ReadPos = start;
        ModemLinkStep();
    }
    state.SetBytesProcessed(state.iterations() * BYTES_PER_SECOND_19200);
}
BENCHMARK(BM_LinkScanOneSecondAt19200);

BENCHMARK_MAIN();
