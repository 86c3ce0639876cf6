// The shared set-up of the plot tests.
#include "plot_fixture.h"

#include <cmath>

#include "app/fatal.h"
#include "app/menu.h"
#include "app/startup.h"
#include "platform/console.h"
#include "plot/geodesy.h"
#include "plot/plot.h"
#include "plot/plot_internal.h"
#include "receiver/nav.h"
#include "receiver/state.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "tui_harness.h"

// Sets up the plot on a headless console and turns offsets from its centre into positions and
// screen pixels. SetUp saves the global Settings and ImMode before changing them, and TearDown
// puts them back. Point takes the truth position as the centre and passes the shifted position to
// INPLOT.
void OffsetPosition(double lat0, double lon0, double east, double north, double* lat, double* lon) {
    double e2 = GEO_FLATTENING * (2.0 - GEO_FLATTENING);
    double s = std::sin(lat0), w = std::sqrt(1.0 - e2 * s * s);
    // The radius of curvature along the meridian: at latitude 0.5 it is about 6350 km, so 100 m
    // north adds about 0.0000157 rad.
    double meridian = GEO_SEMI_MAJOR_AXIS * (1.0 - e2) / (w * w * w);
    double normal = GEO_SEMI_MAJOR_AXIS / w;
    *lat = lat0 + north / meridian;
    *lon = lon0 + east / (normal * std::cos(lat0));
}

int CountPixels(int colour, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) n += GfxPixelAt(x, y) == colour;
    return n;
}

std::string PlotScreenText(int row, int col, int count) { return ScreenText(row, col, count); }

void QueueRescueKeys() {
    static const int rescue[] = {KEY_ESC, KEY_ESC, KEY_ESC, KEY_ESC, 0};
    HarnessKeysLater(rescue, 600000);
}

void PlotTest::SetUp() {
    savedMode = ImMode;
    savedSettings = Settings;
    ImMode = 0;
    ReceiverInit();
    PlotInit();
    HarnessUiSetUp();
    // Graphics mode is entered only to read its configuration for the plot; text mode is back
    // before SetUpPlot runs.
    ConSetVideoMode(VIDEO_MAX_RESOLUTION);
    ConGetVideoConfig(&PlotVideoConfig);
    ConSetVideoMode(VIDEO_DEFAULT_TEXT);
    GraphicsAvailable = 1;
    SettingsDefaults(&Settings);
    Settings.DisplayType = 1;
    Settings.TruthLat = 0.5;    // about 28.6 N
    Settings.TruthLon = 0.2;
    Settings.Scale = 30;
    SetDisplayMode(TOP_NAVIGATOR);
    RangeFromCentre = 0.0;
    ASSERT_EQ(SetUpPlot(), 1);
}

void PlotTest::TearDown() {
    HarnessStop();
    SetDisplayMode(TOP_NAVIGATOR);
    PlotSetPngFile("");
    Settings = savedSettings;
    ImMode = savedMode;
    FatalNoWait = 0;
}

void PlotTest::Point(double east, double north, int flags) {
    double lat, lon;
    OffsetPosition(Settings.TruthLat, Settings.TruthLon, east, north, &lat, &lon);
    INPLOT(lat, lon, flags);
}

// x = -HalfWidth lands on column PanelWidth + 1, just past the side panel; y = -HalfHeight lands
// on row 0.
int PlotTest::ScreenX(int x) { return x + PlotGeometry.HalfWidth + PlotGeometry.PanelWidth + 1; }
int PlotTest::ScreenY(int y) { return y + PlotGeometry.HalfHeight; }
