// The Plot Scale and Way Point & Plot Setup forms driven by keys: the scale
// and its minimum in each form, the threshold, Reset Plot, the plot centre,
// the Display switch and the way point that the Navigator window's range and
// bearing follow.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/cycle.h"
#include "app/settings.h"
#include "app/startup.h"
#include "platform/console.h"
#include "plot/plot.h"
#include "plot_fixture.h"
#include "receiver/state.h"
#include "receiver_harness.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "tui_harness.h"
#include "tempdir.h"

namespace {

const int ENTER = KEY_ENTER, ESC = KEY_ESC, DEL = KEY_DEL, DOWN = KEY_DOWN, TAB = KEY_TAB;

int StatisticsResets;
void CountStatisticsReset() { StatisticsResets++; }
int TopWindowDraws;
void CountTopWindowDraw() { TopWindowDraws++; }

// The last message box text seen while the form ran.
std::string BoxSeen;
void WatchForBox() {
    std::string row = ScreenText(10, 1, 80);
    size_t at = row.find("Minimum plot scale");
    if (at != std::string::npos) BoxSeen = row.substr(at, row.find("meters", at) + 6 - at);
}

struct FormTest : PlotTest {
    void (*savedReset)();
    void (*savedRedraw)();
    std::string settingsPath;
    void SetUp() override {
        PlotTest::SetUp();
        settingsPath = TestTempDir("plotforms") + "/CDU.DEF";
        BuildSettingsFileName("x", settingsPath.c_str());
        savedReset = ImStatisticsResetHook;
        savedRedraw = TopWindowRedrawHook;
        ImStatisticsResetHook = CountStatisticsReset;
        StatisticsResets = 0;
        BoxSeen.clear();
        SettingsDirty = 0;
    }
    void TearDown() override {
        ImStatisticsResetHook = savedReset;
        TopWindowRedrawHook = savedRedraw;
        SettingsDirty = 0;
        unlink(settingsPath.c_str());
        PlotTest::TearDown();
    }
    // The settings as the background cycle saved them; 0 when not saved.
    int Saved(SettingsBlock* out) {
        std::ifstream in(settingsPath, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.size() != SETTINGS_SIZE) return 0;
        SettingsFromBytes(out, (const unsigned char*)bytes.data());
        return 1;
    }
    // Runs a form with keys now, a key for a message box a little later and
    // Esc (leave the form) after that.
    void Run(int (*form)(int16_t), std::vector<int> keys) {
        keys.push_back(0);
        HarnessKeys(keys.data());
        static const int boxKey[] = {' ', 0}, leave[] = {ESC, 0};
        HarnessKeysLater(boxKey, 300);
        HarnessKeysLater(leave, 600);
        QueueRescueKeys();
        HarnessProbe = WatchForBox;
        form(0);
        HarnessProbe = nullptr;
    }
};

TEST_F(FormTest, PlotScaleTakesAScaleOfFiveOrMore) {
    Point(10, 0);
    Run(PlotScaleForm, {'5', '0', ENTER});
    EXPECT_EQ(Settings.Scale, 50);
    SettingsBlock saved;
    ASSERT_EQ(Saved(&saved), 1);
    EXPECT_EQ(saved.Scale, 50);
    EXPECT_EQ(PlotEnabled, 1);
    EXPECT_FLOAT_EQ(PlotGeometry.ScaleX, 224.0f / 50.0f);
    Point(0, 0);
    EXPECT_EQ(PlotBitmap[30 + 239 * 61], 0x80);   // the old track is gone, the new point is in
}

// Scale 4: the Plot Scale form puts the previous scale back, the Way Point &
// Plot Setup form sets 5.
TEST_F(FormTest, ScaleFourInEachForm) {
    struct Case { const char* label; int (*form)(int16_t); std::vector<int> keys; int32_t want; const char* box; };
    const Case cases[] = {
        {"Plot Scale", PlotScaleForm, {'4', DEL, ENTER}, 30, "Minimum plot scale is 5 meters"},
        {"Way Point & Plot Setup", WayPointPlotForm, {TAB, DOWN, DOWN, '4', DEL, ENTER}, 5,
         "Minimum plot scale is 5.0 meters"},
    };
    for (const Case& c : cases) {
        Settings.Scale = 30;
        ASSERT_EQ(SetUpPlot(), 1);
        BoxSeen.clear();
        Run(c.form, c.keys);
        EXPECT_EQ(Settings.Scale, c.want) << c.label;
        EXPECT_EQ(BoxSeen, c.box) << c.label;
        EXPECT_EQ(PlotEnabled, 1) << c.label;
        EXPECT_FLOAT_EQ(PlotGeometry.ScaleX, 224.0f / (float)c.want) << c.label;
        HarnessDrainKeys();
    }
}

TEST_F(FormTest, ThresholdResetsTheStatisticsAndKeepsTheTrack) {
    Point(10, 0);
    Run(PlotScaleForm, {DOWN, '9', DEL, DEL, DEL, ENTER});
    EXPECT_EQ(Settings.HorizontalThreshold, 9.0);
    EXPECT_EQ(StatisticsResets, 1);
    SettingsBlock saved;
    ASSERT_EQ(Saved(&saved), 1);
    EXPECT_EQ(saved.HorizontalThreshold, 9.0);
    EXPECT_NE(PlotBitmap[(240 + 74) / 8 + 239 * 61], 0);
}

TEST_F(FormTest, ResetPlotErasesTheTrack) {
    struct Case { const char* label; int (*form)(int16_t); std::vector<int> keys; };
    const Case cases[] = {
        {"Plot Scale", PlotScaleForm, {DOWN, DOWN, ENTER}},
        {"Way Point & Plot Setup", WayPointPlotForm, {TAB, DOWN, DOWN, DOWN, ENTER}},
    };
    for (const Case& c : cases) {
        Point(10, 0);
        ASSERT_NE(PlotBitmap[(240 + 74) / 8 + 239 * 61], 0) << c.label;
        Run(c.form, c.keys);
        EXPECT_EQ(PlotBitmap[(240 + 74) / 8 + 239 * 61], 0) << c.label;
        EXPECT_EQ(PlotEnabled, 1) << c.label;
        HarnessDrainKeys();
    }
}

TEST_F(FormTest, ANewCentreErasesTheTrackAndIsSaved) {
    Point(10, 0);
    std::vector<int> keys = {TAB, 'N', '1', '0', ' ', '3', '0'};
    for (int i = 0; i < 13; i++) keys.push_back(DEL);
    keys.push_back(ENTER);
    Run(WayPointPlotForm, keys);
    EXPECT_NEAR(Settings.TruthLat, 10.5 * 3.141592653589793 / 180.0, 1e-9);
    SettingsBlock saved;
    ASSERT_EQ(Saved(&saved), 1);
    EXPECT_EQ(saved.TruthLat, Settings.TruthLat);
    EXPECT_EQ(PlotEnabled, 1);
    EXPECT_EQ(PlotBitmap[(240 + 74) / 8 + 239 * 61], 0);
}

// The way point set in the form drives range and bearing in the Navigator
// window; Display redraws the top window.
TEST_F(FormTest, TheWayPointDrivesRangeAndBearing) {
    TopWindowRedrawHook = CountTopWindowDraw;
    TopWindowDraws = 0;
    Run(WayPointPlotForm, {'N', '5', '9', ' ', '5', '4', ENTER, DOWN, 'E', '1', '0', ' ', '4', '2', ENTER});
    EXPECT_NEAR(Settings.WayPointLat, (59.0 + 54.0 / 60.0) * 3.141592653589793 / 180.0, 1e-9);
    EXPECT_NEAR(Settings.WayPointLon, (10.0 + 42.0 / 60.0) * 3.141592653589793 / 180.0, 1e-9);
    TopWindowRedrawHook = savedRedraw;
    SetDisplayMode(TOP_NAVIGATOR);
    DecodeWith(0, 0, 23, "101523.00,5955.0000,N,01042.0000,E,100.23,123.4,0.31,3,,,0");
    EXPECT_EQ(ScreenText(4, 54, 8), "  1856.8");
    EXPECT_EQ(ScreenText(5, 57, 5), "180.0");

    TopWindowRedrawHook = CountTopWindowDraw;
    TopWindowDraws = 0;
    UnitState[0].PositionDeadline = 1e12;   // no silence box while the form runs
    HarnessDrainKeys();
    Run(WayPointPlotForm, {DOWN, DOWN, ' ', ENTER});   // Display: Enable -> Disable
    EXPECT_EQ(Settings.WayPointDisplay, 0);
    EXPECT_EQ(TopWindowDraws, 1);
}

}  // namespace
