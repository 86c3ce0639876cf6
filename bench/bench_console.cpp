// Repainting the terminal: a change of every cell of the 80 x 25 screen drawn
// through the terminal back end into a pseudo-terminal that a thread drains.
// Budget: under 2 ms per full-screen repaint.
#include <benchmark/benchmark.h>
#include "platform/console.h"
#include "ptyterm.h"
#include <atomic>
#include <clocale>
#include <thread>

namespace {

// Fills the screen with one of two patterns, every cell different between them.
void FillScreen(int variant) {
    static const char Box[] = "\xC9\xCD\xBB\xBA\xB3\xC4\xDA\xBF";
    char line[CON_COLS + 1];
    for (int r = 1; r <= CON_ROWS; r++) {
        // Both patterns depend on r + c, so neighbouring cells differ too; the eight codes of Box
        // repeat every eight cells.
        for (int c = 0; c < CON_COLS; c++) line[c] = variant ? Box[(r + c) % 8] : (char)('A' + (r + c) % 26);
        line[CON_COLS] = 0;
        // The variant moves both colours on by one. The background number runs one ahead of the
        // text's modulo 8, so the two never match: row 1 has 1 on 2, then 2 on 3.
        ConSetTextColour((short)((r + variant) % 16));
        ConSetBackground((r + 1 + variant) % 8);
        ConSetCursor(r, 1);
        ConWrite(line);
    }
}

void BM_FullScreenRepaint(benchmark::State& state, const char* locale, int graphics) {
    PtyTerm pty;
    if (!PtyOpen(&pty, CON_ROWS, CON_COLS)) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    std::atomic<int> stop{0};
    std::atomic<long> bytes{0};
    // The drain must run beside the repaint: a pseudo-terminal holds little unread output, and
    // ConFlush would block once it is full. The 10 ms poll limit lets the thread notice stop when
    // nothing arrives.
    std::thread drain([&] {
        char buf[65536];
        while (!stop.load()) {
            struct pollfd pfd = {pty.master, POLLIN, 0};
            if (poll(&pfd, 1, 10) > 0) {
                ssize_t n = read(pty.master, buf, sizeof buf);
                if (n > 0) bytes += n;
            }
        }
    });
    setlocale(LC_CTYPE, locale);
    ConStartOnTerminal(pty.slave, pty.slave, "xterm-256color");
    ConWrap(0);
    ConCursorVisible(0);
    if (graphics) ConSetVideoMode(VIDEO_MAX_RESOLUTION);
    int variant = 0;
    for (auto _ : state) {
        // Drawing into the console's cells is left out of the time; only the ConFlush that sends
        // them is measured.
        state.PauseTiming();
        if (graphics) {
            GfxSetColour((short)(variant ? 15 : 0));
            GfxRectangle(1, 0, 0, GFX_WIDTH - 1, GFX_HEIGHT - 1);
            GfxSetColour((short)(variant ? 0 : 12));
            for (int x = 0; x < GFX_WIDTH; x += 3) {
                GfxMoveTo(x, 0);
                GfxLineTo(GFX_WIDTH - 1 - x, GFX_HEIGHT - 1);
            }
        } else {
            FillScreen(variant);
        }
        variant ^= 1;
        state.ResumeTiming();
        ConFlush(1);
    }
    // The total includes what the start wrote before the loop; the divisor is one above the
    // repaint count, so 100 repaints divide by 101.
    state.counters["bytes_per_repaint"] = benchmark::Counter(
        (double)bytes.load() / (double)(state.iterations() + 1));
    // ConStop comes while the drain still reads, so closing output can not block. The join
    // precedes PtyClose because the thread uses pty.master until it ends.
    ConStop();
    ConStart(CON_BACKEND_HEADLESS);
    setlocale(LC_CTYPE, "C");
    stop = 1;
    drain.join();
    PtyClose(&pty);
}

BENCHMARK_CAPTURE(BM_FullScreenRepaint, text_utf8, "C.UTF-8", 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FullScreenRepaint, text_line_drawing, "C", 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FullScreenRepaint, braille_graphics, "C.UTF-8", 1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
