// The track bitmap and the plot screen on the headless console: the geometry
// of the graphics mode, where positions land and which are stored, the
// bitmap's pixel indexing at its corners, bad centres, scales and positions,
// the frame (labels, axes, ticks, error-limit circle, track), the cursor and
// the track under it, Del, and the redraw after a popup.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "app/fatal.h"
#include "app/settings.h"
#include "app/startup.h"
#include "platform/console.h"
#include "protocol/framing.h"
#include "platform/con_internal.h"
#include "plot/plot.h"
#include "plot/plot_internal.h"
#include "plot_fixture.h"
#include "receiver_harness.h"
#include "protocol/dispatch.h"
#include "receiver/nav.h"
#include "receiver/state.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "tui_harness.h"

namespace {

const double PI = 3.141592653589793;

// The bit of pixel (c, r) of the bitmap, counted from its top left corner.
int BitmapPixel(int c, int r) {
    const PlotGeometryRec& g = PlotGeometry;
    return (PlotBitmap[c / 8 + r * g.BytesPerRow] & (0x80 >> (c % 8))) != 0;
}

int BitsSet() {
    int n = 0;
    for (int i = 0; i < PlotGeometry.BitmapSize; i++) n += __builtin_popcount(PlotBitmap[i]);
    return n;
}

int DataColour() { return ColourScheme[SLOT_DATA].Text & 15; }
int LabelColour() { return ColourScheme[SLOT_LABEL].Text & 15; }

// ---- geometry ------------------------------------------------------------------

TEST_F(PlotTest, GeometryOfTheGraphicsMode) {
    struct Case { const char* label; short w, h, cols, rows; int panel, half, halfH, xr, yr, bpr, size; };
    static const Case cases[] = {
        {"640 x 480, 25 rows", 640, 480, 80, 25, 160, 240, 239, 224, 220, 61, 29219},
        {"640 x 480, 30 rows", 640, 480, 80, 30, 160, 240, 239, 224, 223, 61, 29219},
    };
    for (const Case& c : cases) {
        VideoConfig v = {c.w, c.h, c.cols, c.rows, 16, 0};
        PlotGeometryRec g;
        ASSERT_EQ(ComputePlotGeometry(v, 30, &g), 1) << c.label;
        EXPECT_EQ(g.PanelWidth, c.panel) << c.label;
        EXPECT_EQ(g.HalfWidth, c.half) << c.label;
        EXPECT_EQ(g.HalfHeight, c.halfH) << c.label;
        EXPECT_EQ(g.XRadius, c.xr) << c.label;
        EXPECT_EQ(g.YRadius, c.yr) << c.label;
        EXPECT_EQ(g.BytesPerRow, c.bpr) << c.label;
        EXPECT_EQ(g.BitmapSize, c.size) << c.label;
        EXPECT_FLOAT_EQ(g.ScaleX, 224.0f / 30.0f) << c.label;
    }
}

TEST_F(PlotTest, AResolutionTooHighIsRefused) {
    FatalNoWait = 1;
    PlotVideoConfig = VideoConfig{800, 600, 80, 25, 16, 0};
    EXPECT_EQ(SetUpPlot(), 0);
    EXPECT_EQ(PlotEnabled, 0);
    EXPECT_STREQ(FatalLast, "Internal Plot buffer overflow (resolution too high)");
}

TEST_F(PlotTest, NoGraphicsModeLeavesThePlotDisabled) {
    PlotVideoConfig = VideoConfig{0, 0, 80, 25, 32, 0};
    EXPECT_EQ(SetUpPlot(), 0);
    EXPECT_EQ(PlotEnabled, 0);
}

// ---- positions -------------------------------------------------------------------

struct LandCase { const char* label; double east, north; int stored, x, y; };

TEST_F(PlotTest, PositionsLandOnTheirPixels) {
    const float sx = PlotGeometry.ScaleX, sy = PlotGeometry.ScaleY;
    const LandCase cases[] = {
        {"15 m east: the half-scale tick", 15, 0, 1, 112, 0},
        {"15 m north", 0, 15, 1, 0, -110},
        {"15 m south-west", -15, -15, 1, -112, 110},
        {"the centre", 0, 0, 1, 0, 0},
        {"the right edge", 240.5 / sx, 0, 1, 240, 0},
        {"the left edge", -240.5 / sx, 0, 1, -240, 0},
        {"the bottom edge", 0, -239.5 / sy, 1, 0, 239},
        {"the top edge", 0, 239.5 / sy, 1, 0, -239},
        {"40 m east: outside", 40, 0, 0, 0, 0},
        {"40 m north: outside", 0, 40, 0, 0, 0},
        {"just past the right edge", 241.2 / sx, 0, 0, 0, 0},
    };
    for (const LandCase& c : cases) {
        ASSERT_EQ(SetUpPlot(), 1);
        Point(c.east, c.north);
        EXPECT_NEAR(RangeFromCentre, std::hypot(c.east, c.north), 1e-3) << c.label;
        EXPECT_EQ(BitsSet(), c.stored) << c.label;
        if (c.stored) {
            EXPECT_EQ(BitmapPixel(PlotGeometry.HalfWidth + c.x, PlotGeometry.HalfHeight + c.y), 1) << c.label;
        }
    }
}

// The bitmap's corners: pixel (c, r) is bit 0x80 >> (c mod 8) of byte
// c / 8 + r * BytesPerRow; nothing else is touched.
TEST_F(PlotTest, BitmapIndexingAtTheCorners) {
    const float sx = PlotGeometry.ScaleX, sy = PlotGeometry.ScaleY;
    struct Corner { const char* label; double east, north; int byte, mask; };
    const Corner corners[] = {
        {"top left", -240.5 / sx, 239.5 / sy, 0, 0x80},
        {"top right", 240.5 / sx, 239.5 / sy, 60, 0x80},
        {"bottom left", -240.5 / sx, -239.5 / sy, 478 * 61, 0x80},
        {"bottom right", 240.5 / sx, -239.5 / sy, 478 * 61 + 60, 0x80},
        {"centre", 0, 0, 30 + 239 * 61, 0x80},
        {"one right of the centre", 1.5 / sx, 0, 30 + 239 * 61, 0x40},
    };
    for (const Corner& c : corners) {
        ASSERT_EQ(SetUpPlot(), 1);
        Point(c.east, c.north);
        EXPECT_EQ(PlotBitmap[c.byte], c.mask) << c.label;
        EXPECT_EQ(BitsSet(), 1) << c.label;
    }
    EXPECT_LT(478 * 61 + 60, PlotGeometry.BitmapSize);
}

TEST_F(PlotTest, ADisabledPlotKeepsTheLastRange) {
    Point(20, 0);
    EXPECT_NEAR(RangeFromCentre, 20.0, 1e-3);
    Settings.Scale = NOVAL_LONG;
    EXPECT_EQ(SetUpPlot(), 0);
    Point(5, 0);
    EXPECT_NEAR(RangeFromCentre, 20.0, 1e-3);
    EXPECT_EQ(BitsSet(), 1);   // nothing stored, nothing erased
}

// Centres and scales that a damaged or hand-edited settings file may hold.
TEST_F(PlotTest, BadCentresAndScalesDisableThePlot) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case { const char* label; double lat, lon; int32_t scale; };
    const Case cases[] = {
        {"unset latitude", SETTING_UNSET, 0.2, 30},
        {"unset longitude", 0.5, SETTING_UNSET, 30},
        {"unset scale", 0.5, 0.2, NOVAL_LONG},
        {"scale 0", 0.5, 0.2, 0},
        {"negative scale", 0.5, 0.2, -30},
        {"scale below the minimum", 0.5, 0.2, 4},
        {"latitude beyond the pole", 2.0, 0.2, 30},
        {"longitude beyond 180", 0.5, 7.0, 30},
        {"latitude not a number", nan, 0.2, 30},
        {"infinite longitude", 0.5, inf, 30},
    };
    for (const Case& c : cases) {
        Settings.TruthLat = c.lat;
        Settings.TruthLon = c.lon;
        Settings.Scale = c.scale;
        EXPECT_EQ(SetUpPlot(), 0) << c.label;
        EXPECT_EQ(PlotEnabled, 0) << c.label;
        INPLOT(0.5, 0.2, 0);
        EXPECT_EQ(BitsSet(), 0) << c.label;
    }
    Settings.TruthLat = 0.5;
    Settings.TruthLon = 0.2;
    Settings.Scale = 0x7FFFFFFF;   // the largest the file can hold still works
    EXPECT_EQ(SetUpPlot(), 1);
}

// Far away, at the poles and across the antimeridian: the range is kept,
// nothing is written outside the bitmap and no floating-point trap fires.
TEST_F(PlotTest, FarPolarAndAntimeridianPositionsNeverTrap) {
    struct Case { const char* label; double clat, clon, lat, lon; int32_t scale; int stored; };
    const Case cases[] = {
        {"the antipode", 0.5, 0.2, -0.5, 0.2 - PI, 5, 0},
        {"the other side of the world", 0.5, 0.2, -0.1, -2.0, 5, 0},
        {"the north pole from the centre", 0.5, 0.2, PI / 2, 0.0, 30, 0},
        {"a centre at the north pole", PI / 2, 0.0, PI / 2, 1.0, 30, 1},
        {"near a centre at the south pole", -PI / 2, 0.0, -PI / 2 + 1e-6, 2.0, 30, 1},
        {"across the antimeridian, east", 0.1, PI - 1e-6, 0.1, -PI + 1e-6, 30, 1},
        {"across the antimeridian, west", 0.1, -PI + 1e-6, 0.1, PI - 2e-6, 30, 1},
        {"a huge scale", 0.5, 0.2, -0.5, 0.2 - PI, 0x7FFFFFFF, 1},
    };
    for (const Case& c : cases) {
        Settings.TruthLat = c.clat;
        Settings.TruthLon = c.clon;
        Settings.Scale = c.scale;
        ASSERT_EQ(SetUpPlot(), 1) << c.label;
        feclearexcept(FE_ALL_EXCEPT);
        int traps = feenableexcept(FE_DIVBYZERO | FE_OVERFLOW);
        INPLOT(c.lat, c.lon, 0);
        fedisableexcept(FE_ALL_EXCEPT);
        if (traps > 0) feenableexcept(traps);
        EXPECT_TRUE(std::isfinite(RangeFromCentre)) << c.label;
        EXPECT_EQ(BitsSet(), c.stored) << c.label;
        EXPECT_EQ(PlotEnabled, 1) << c.label;
    }
}

// ---- the plot screen -----------------------------------------------------------------

// The terminal shows the frame as braille dots (2 x 4 to a text cell): every
// tick mark reaches a dot beside the axis' own dot, or it would not show.
static int DotRowOf(int y) {
    int r = 0;
    while (GfxTextRowTop(r + 1) <= y) r++;
    int y0 = GfxTextRowTop(r), h = GfxTextRowTop(r + 1) - y0;
    int dr = 0;
    while (y >= y0 + (dr + 1) * h / 4) dr++;
    return r * 4 + dr;
}
static int DotColumnOf(int x) { return x / 4; }

TEST_F(PlotTest, EveryTickMarkShowsBesideItsAxisInBraille) {
    ASSERT_EQ(ShowPlot(), 1);
    int label = LabelColour();
    const PlotGeometryRec& g = PlotGeometry;
    for (int k = -4; k <= 4; k++) {
        if (k == 0) continue;
        SCOPED_TRACE(k);
        int x = ScreenX(k * g.XRadius / 4), axisRow = DotRowOf(ScreenY(0));
        int beside = 0;
        for (int y = ScreenY(-6); y <= ScreenY(6); y++)
            if (GfxPixelAt(x, y) == label && DotRowOf(y) != axisRow) beside = 1;
        EXPECT_TRUE(beside) << "X axis tick at x " << x;
        int y = ScreenY(k * g.YRadius / 4), axisColumn = DotColumnOf(ScreenX(0));
        beside = 0;
        for (int xx = ScreenX(-6); xx <= ScreenX(6); xx++)
            if (GfxPixelAt(xx, y) == label && DotColumnOf(xx) != axisColumn) beside = 1;
        EXPECT_TRUE(beside) << "Y axis tick at y " << y;
    }
}

// A box over the plot screen: the live panel values (range, bearing, course)
// go under it, not over it; the plot is drawn again when it closes.
TEST_F(PlotTest, LiveValuesDoNotDrawOverABox) {
    ASSERT_EQ(ShowPlot(), 1);
    MsgBox(1, std::string(76, 'B').c_str());   // rows 8 to 10, the whole width
    std::string before = ScreenText(8, 1, 3 * CON_COLS);
    Point(3, 4);
    char line[] = "$PXKRG,023,101523.00,2836.0000,N,01127.0000,E,100.2,123.4,0.31,3,,,0";
    char copy[sizeof line];
    memcpy(copy, line, sizeof line);
    char* fields[MAX_FIELDS];
    int count = SplitFields(copy, fields, MAX_FIELDS);
    (*FindSentenceHandler(23)->Decoder)(line, fields, count, 0, 0);
    EXPECT_EQ(ScreenText(8, 1, 3 * CON_COLS), before);
    ScrPut();
    EXPECT_EQ(CurrentScreen, SCR_PLOT);
    EXPECT_EQ(ScreenText(9, 2, 7), "COG/SOG");   // the panel drawn again
}

TEST_F(PlotTest, TheFrameShowsLabelsAxesTicksAndTrack) {
    Point(15, 0);
    Point(-7.5, 7.5);
    ASSERT_EQ(ShowPlot(), 1);
    EXPECT_EQ(ConGraphicsMode(), 1);
    EXPECT_EQ(TopWindowLayout, TOP_PLOT_PANEL);
    EXPECT_EQ(CurrentScreen, SCR_PLOT);
    struct Text { int row, col; const char* text; };
    const Text texts[] = {
        {25, 22, "<Esc> = Exit  <Del> = Reset"}, {13, 22, "W"}, {13, 79, "E"}, {25, 50, "S"}, {1, 50, "N"},
        {12, 22, "30"}, {12, 78, "30"}, {1, 52, "30"}, {25, 52, "30"}, {25, 64, "Scale = Meter"},
        {1, 2, "Time"}, {7, 2, "Range           m"}, {8, 2, "Bearing        \xF8"},
        {10, 2, "SAT  STAT ELV C/N0"}, {24, 2, "VDOP      HDOP"}, {25, 2, "Visible     Used"},
    };
    for (const Text& t : texts) EXPECT_EQ(ScreenText(t.row, t.col, (int)strlen(t.text)), t.text) << t.text;
    EXPECT_EQ(ScreenText(23, 1, 3), "   ");   // no beacon receiver: no beacon label

    int label = LabelColour(), data = DataColour();
    EXPECT_EQ(GfxPixelAt(ScreenX(-224), ScreenY(0)), label);   // the axes
    EXPECT_EQ(GfxPixelAt(ScreenX(0), ScreenY(220)), label);
    EXPECT_EQ(GfxPixelAt(ScreenX(168), ScreenY(-3)), label);   // ticks
    EXPECT_EQ(GfxPixelAt(ScreenX(-56), ScreenY(-1)), label);
    EXPECT_EQ(GfxPixelAt(ScreenX(3), ScreenY(165)), label);
    EXPECT_EQ(GfxPixelAt(ScreenX(0), ScreenY(-4)), label);
    EXPECT_NE(GfxPixelAt(ScreenX(1), ScreenY(-4)), label);     // no tick there
    EXPECT_EQ(GfxPixelAt(ScreenX(112), ScreenY(0)), data);     // the track
    EXPECT_EQ(GfxPixelAt(ScreenX(-56), ScreenY(-55)), data);
    EXPECT_EQ(GfxPixelAt(160, 0), GfxPixelAt(2, 2));           // the panel has no border
    EXPECT_EQ(GfxPixelAt(161, 100), label);                    // the border of the colour display
    EXPECT_EQ(GfxPixelAt(639, 300), label);
}

TEST_F(PlotTest, TheBeaconLabelOnlyWithABeaconReceiver) {
    UnitState[0].BeaconPresent = 1;
    ASSERT_EQ(ShowPlot(), 1);
    EXPECT_EQ(ScreenText(23, 1, 20), "F       SNR    SS   ");
}

// The error-limit circle of the integrity monitor: only in cdu-im, and only
// when the threshold lies inside the plot.
TEST_F(PlotTest, TheErrorLimitCircleOnlyInTheIntegrityMonitor) {
    struct Case { const char* label; int16_t mode; double threshold; int circle; };
    const Case cases[] = {
        {"cdu", 0, 15.0, 0},
        {"cdu-im", 1, 15.0, 1},
        {"cdu-im, threshold beyond the scale", 1, 30.0, 0},
        {"cdu-im, threshold not a number", 1, std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        ImMode = c.mode;
        Settings.HorizontalThreshold = c.threshold;
        ASSERT_EQ(ShowPlot(), 1) << c.label;
        // At 45 degrees the circle of radius 112 x 110 pixels passes near (79, 78).
        int n = CountPixels(LabelColour(), ScreenX(60), ScreenY(-100), ScreenX(100), ScreenY(-60));
        EXPECT_EQ(n > 0, c.circle == 1) << c.label << ": " << n;
        EXPECT_EQ(GfxPixelAt(ScreenX(0), ScreenY(-110)), LabelColour()) << c.label;   // on the axis anyway
    }
}

// The cursor cross moves with each position; the pixels under its arms come
// back when it moves on and the old centre stays as a track point.
TEST_F(PlotTest, TheCursorRestoresTheTrackUnderIt) {
    Point(1.5 / PlotGeometry.ScaleX, 0);   // a track point at (1, 0)... on the axis
    Point(0.5 / PlotGeometry.ScaleX, 10.5 / PlotGeometry.ScaleY);   // and at (0, -10)
    ASSERT_EQ(ShowPlot(), 1);
    int data = DataColour(), cursor = PlotCursorColour();
    int back = GfxPixelAt(ScreenX(50), ScreenY(50));
    ASSERT_EQ(GfxPixelAt(ScreenX(0), ScreenY(-10)), data);

    Point(0.5 / PlotGeometry.ScaleX, 12.5 / PlotGeometry.ScaleY);   // cursor at (0, -12): arm over (0, -10)
    ASSERT_EQ(PlotCursor.Shown, 1);
    EXPECT_EQ(PlotCursor.LastX, 0);
    EXPECT_EQ(PlotCursor.LastY, -12);
    EXPECT_EQ(GfxPixelAt(ScreenX(0), ScreenY(-10)), cursor);
    EXPECT_EQ(GfxPixelAt(ScreenX(-2), ScreenY(-12)), cursor);
    EXPECT_EQ(GfxPixelAt(ScreenX(0), ScreenY(-12)), cursor);

    Point(30.5 / PlotGeometry.ScaleX, -30.5 / PlotGeometry.ScaleY);  // on to (30, 30)
    EXPECT_EQ(GfxPixelAt(ScreenX(0), ScreenY(-10)), data);       // the track is back
    EXPECT_EQ(GfxPixelAt(ScreenX(0), ScreenY(-12)), data);       // the old centre is track
    EXPECT_EQ(GfxPixelAt(ScreenX(-2), ScreenY(-12)), back);      // arms give back the background
    EXPECT_EQ(GfxPixelAt(ScreenX(1), ScreenY(-12)), back);
    EXPECT_EQ(GfxPixelAt(ScreenX(30), ScreenY(30)), cursor);

    Point(40, 0);                                                // outside: the cursor goes
    EXPECT_EQ(PlotCursor.Shown, 0);
    EXPECT_EQ(GfxPixelAt(ScreenX(30), ScreenY(30)), data);
    EXPECT_EQ(GfxPixelAt(ScreenX(32), ScreenY(30)), back);
}

TEST_F(PlotTest, RangeAndBearingInThePanel) {
    ASSERT_EQ(ShowPlot(), 1);
    Point(15, 0);
    EXPECT_EQ(ScreenText(PLOT_RANGE_ROW, PLOT_RANGE_COL, 8), "    15.0");
    EXPECT_EQ(ScreenText(PLOT_BEARING_ROW, PLOT_BEARING_COL, 5), "270.0");   // towards the centre
    Point(0, 3, DISPATCH_BACKLOG);   // under a receive backlog the cells keep their values
    EXPECT_EQ(ScreenText(PLOT_RANGE_ROW, PLOT_RANGE_COL, 8), "    15.0");
    EXPECT_NEAR(RangeFromCentre, 3.0, 1e-3);
}

TEST_F(PlotTest, TheCursorIsVisibleOnTheMonochromeDisplay) {
    Settings.DisplayType = 0;
    SelectColourScheme();
    ASSERT_EQ(ShowPlot(), 1);
    Point(15, 0);
    int back = GfxPixelAt(ScreenX(50), ScreenY(50));
    EXPECT_NE(GfxPixelAt(ScreenX(112), ScreenY(-2)), back);
    EXPECT_NE(PlotCursorColour(), back);
}

// Del erases the track and draws an empty plot; Esc leaves.
TEST_F(PlotTest, DelErasesTheTrack) {
    Point(15, 0);
    Point(-15, 10);
    ASSERT_EQ(BitsSet(), 2);
    static const int keys[] = {KEY_DEL, KEY_ESC, 0};
    HarnessKeysLater(keys, 100);
    QueueRescueKeys();
    int sawTrack = 0;
    static int* watch;
    watch = &sawTrack;
    HarnessProbe = [] { if (ConGraphicsMode() && GfxPixelAt(ScreenX(112), ScreenY(0)) == DataColour()) *watch = 1; };
    EXPECT_EQ(PlotCommand(0), 0);
    EXPECT_EQ(sawTrack, 1);
    EXPECT_EQ(BitsSet(), 0);
    EXPECT_EQ(PlotEnabled, 1);
    EXPECT_EQ(CountPixels(DataColour(), 162, 1, 638, 478), 0);
    EXPECT_EQ(GfxPixelAt(ScreenX(-224), ScreenY(0)), LabelColour());   // the axes are there
}

TEST_F(PlotTest, OtherKeysOnThePlotBeep) {
    static const int keys[] = {'x', KEY_F4, KEY_ESC, 0};
    HarnessKeysLater(keys, 100);
    QueueRescueKeys();
    BeepCount = 0;
    EXPECT_EQ(PlotCommand(0), 0);
    EXPECT_EQ(BeepCount, 2);
}

// F2 over the plot shows the channel screen in text mode; when it closes the
// plot is back in graphics mode with the same pixels.
TEST_F(PlotTest, TheRedrawAfterF2GivesTheSamePixels) {
    Point(15, 0);
    Point(-10, -10);
    Point(3, 21);
    ASSERT_EQ(ShowPlot(), 1);
    std::vector<uint8_t> before(GFX_WIDTH * GFX_HEIGHT);
    for (int y = 0; y < GFX_HEIGHT; y++)
        for (int x = 0; x < GFX_WIDTH; x++) before[y * GFX_WIDTH + x] = GfxPixelAt(x, y);

    static int textModeSeen;
    textModeSeen = 0;
    HarnessProbe = [] { if (!ConGraphicsMode() && CurrentScreen == SCR_CHANNELS_NAV) textModeSeen = 1; };
    static const int esc[] = {KEY_ESC, 0};
    HarnessKeysLater(esc, 100);
    QueueRescueKeys();
    UnitState[0].UnitType = UT_2612;
    HotKeyPopup(KEY_F2, ChannelStatusPopup);
    EXPECT_EQ(textModeSeen, 1);
    EXPECT_EQ(ConGraphicsMode(), 1);
    EXPECT_EQ(TopWindowLayout, TOP_PLOT_PANEL);
    EXPECT_EQ(CurrentScreen, SCR_PLOT);
    int differ = 0;
    for (int y = 0; y < GFX_HEIGHT; y++)
        for (int x = 0; x < GFX_WIDTH; x++) differ += before[y * GFX_WIDTH + x] != GfxPixelAt(x, y);
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(ScreenText(13, 22, 1), "W");
}

// A message box over the plot (graphics mode throughout) also gives the plot back.
TEST_F(PlotTest, AMessageBoxOverThePlotGivesItBack) {
    Point(15, 0);
    ASSERT_EQ(ShowPlot(), 1);
    MsgBox(1, "over the plot");
    EXPECT_EQ(ScreenText(9, 35, 13), "over the plot");
    ScrPut();
    EXPECT_EQ(ConGraphicsMode(), 1);
    EXPECT_EQ(GfxPixelAt(ScreenX(112), ScreenY(0)), DataColour());
    EXPECT_EQ(ScreenText(9, 35, 13), std::string(13, ' '));
}

// F1 on the plot lists the plot's keys; the key that closes the list only
// closes it, and the plot is back in graphics mode.
TEST_F(PlotTest, F1ListsThePlotKeysAndGivesThePlotBack) {
    Point(15, 0);
    static std::string shown;
    shown.clear();
    HarnessProbe = [] {
        char buf[CON_ROWS * (CON_COLS + 1) + 1];
        ConDumpText(buf, sizeof buf);
        if (shown.empty() && strstr(buf, " Keys ")) shown = buf;
    };
    static const int help[] = {KEY_F1, 0}, close[] = {'x', KEY_ESC, 0};
    HarnessKeysLater(help, 100);
    HarnessKeysLater(close, 300);
    QueueRescueKeys();
    BeepCount = 0;
    EXPECT_EQ(PlotCommand(0), 0);
    EXPECT_NE(shown.find("On the plot"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Del                 clear the track and start again"), std::string::npos) << shown;
    EXPECT_EQ(BeepCount, 0);
    EXPECT_EQ(BitsSet(), 1) << "the track is kept";
}

TEST_F(PlotTest, OpeningThePlotWithoutScaleOrCentreSaysSo) {
    struct Case { const char* label; double lat; int32_t scale; int graphics; const char* text; };
    const Case cases[] = {
        {"unset scale", 0.5, NOVAL_LONG, 1, "Plot origin and scale have not been defined"},
        {"scale 3 from the file", 0.5, 3, 1, "Plot origin and scale have not been defined"},
        {"unset centre", SETTING_UNSET, 30, 1, "Plot origin and scale have not been defined"},
        {"no graphics mode", 0.5, 30, 0, "Graphics mode not available"},
    };
    for (const Case& c : cases) {
        Settings.TruthLat = c.lat;
        Settings.Scale = c.scale;
        GraphicsAvailable = c.graphics;
        static std::string shown;
        static const char* want;
        shown.clear();
        want = c.text;
        HarnessProbe = [] {
            char buf[CON_ROWS * (CON_COLS + 1) + 1];
            ConDumpText(buf, sizeof buf);
            if (strstr(buf, want)) shown = want;
        };
        static const int key[] = {' ', 0};
        HarnessKeysLater(key, 100);
        QueueRescueKeys();
        EXPECT_EQ(PlotCommand(0), 0) << c.label;
        EXPECT_EQ(shown, c.text) << c.label;
        EXPECT_EQ(ConGraphicsMode(), 0) << c.label;
        HarnessDrainKeys();
    }
    GraphicsAvailable = 1;
}

// Every port-0 position of the 023 decoder goes into the plot, in any screen.
TEST_F(PlotTest, The023DecoderFeedsThePlot) {
    Settings.TruthLat = (59.0 + 54.0 / 60.0) * PI / 180.0;
    Settings.TruthLon = (10.0 + 42.0 / 60.0) * PI / 180.0;
    ASSERT_EQ(SetUpPlot(), 1);
    const char* body = "101523.00,5954.0001,N,01042.0000,E,100.23,123.4,0.31,3,,,0";
    DecodeWith(0, 0, 23, body);
    EXPECT_NEAR(RangeFromCentre, 0.185, 0.01);
    EXPECT_EQ(BitsSet(), 1);
    DecodeWith(1, 0, 23, body);   // port 1 does not move the plot
    EXPECT_EQ(BitsSet(), 1);
}

}  // namespace
