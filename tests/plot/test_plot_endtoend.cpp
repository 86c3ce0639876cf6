// The plot in the whole program: start-up with a simulated Navigator and a
// plot centre at its base, Nav Plot opened, the live track, cursor and side
// panel, F2 over the plot and back, and Esc.
#include <gtest/gtest.h>
#include "program_harness.h"

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <string>

#include "app/settings.h"
#include "app/startup.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "plot/plot.h"
#include "plot/plot_internal.h"
#include "protocol/Request.h"
#include "protocol/framing.h"
#include "receiver/ident.h"
#include "receiver/state.h"
#include "serial/uart.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "tui_harness.h"

namespace {

const double DEG = 3.141592653589793 / 180.0;

struct Seen { int cursorOnPlot, panelTime, channelScreen, backInGraphics, stored; };
Seen seen;

void Watch() {
    if (ConGraphicsMode() && TopWindowLayout == TOP_PLOT_PANEL) {
        if (PlotCursor.Shown) seen.cursorOnPlot = 1;
        if (ScreenText(1, 7, 3)[0] != ' ' && ScreenText(1, 9, 1) == ":") seen.panelTime = 1;
        if (seen.channelScreen) seen.backInGraphics = 1;
    } else if (CurrentScreen == SCR_CHANNELS_NAV && !ConGraphicsMode()) {
        seen.channelScreen = 1;
    }
}

TEST(PlotEndToEnd, TheLiveTrackOnThePlotScreen) {
    char dir[] = "/tmp/cdu-plot-e2e-XXXXXX";
    std::string settings = std::string(mkdtemp(dir)) + "/CDU.DEF";
    SettingsDefaults(&Settings);
    Settings.DataPort = 2;
    Settings.DisplayType = 1;
    Settings.TruthLat = (59.0 + 54.0 / 60.0) * DEG;   // the simulated unit's base
    Settings.TruthLon = (10.0 + 42.0 / 60.0) * DEG;
    Settings.Scale = 30;
    BuildSettingsFileName("x", settings.c_str());
    ASSERT_EQ(WriteSettings(), 1);
    ASSERT_TRUE(SetPortDevice(0, "sim:2612"));
    FreshProgramState();
    StartUp("cdu", settings.c_str(), 0, nullptr);
    ASSERT_EQ(PlotEnabled, 1);
    WaitKeyFor(25.0f);   // the unit is brought up and sends its position every second

    HarnessStart();
    seen = Seen{};
    HarnessProbe = Watch;
    static const int f2[] = {KEY_F2, 0}, esc[] = {KEY_ESC, 0};
    HarnessKeysLater(f2, 8000);
    HarnessKeysLater(esc, 10000);
    HarnessKeysLater(esc, 16000);
    static const int rescue[] = {KEY_ESC, KEY_ESC, KEY_ESC, 0};
    HarnessKeysLater(rescue, 600000);
    EXPECT_EQ(PlotCommand(0), 0);
    HarnessStop();

    EXPECT_EQ(seen.cursorOnPlot, 1);
    EXPECT_EQ(seen.panelTime, 1);
    EXPECT_EQ(seen.channelScreen, 1);
    EXPECT_EQ(seen.backInGraphics, 1);
    int bits = 0;
    for (int i = 0; i < PlotGeometry.BitmapSize; i++) bits += __builtin_popcount(PlotBitmap[i]);
    EXPECT_GT(bits, 0);
    EXPECT_LT(RangeFromCentre, 30.0);
    EXPECT_EQ(ConGraphicsMode(), 1);   // the menu, not the command, goes back to text
    SetDisplayMode(TOP_NAVIGATOR);
    RestorePortByIndex(0);
    unlink(settings.c_str());
    rmdir(dir);
}

}  // namespace
