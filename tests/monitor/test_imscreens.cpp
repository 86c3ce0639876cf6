// The integrity monitor screens, driven by keys on the headless console: the
// statistics screen's texts and values, its reset and size rules, the live
// errors of each position, and what the truth position and warning forms
// reset when a field changes.
#include <gtest/gtest.h>
#include "monitor_fixture.h"
#include "app/cycle.h"
#include "app/menu.h"
#include "app/settings.h"
#include "app/startup.h"
#include "plot/plot.h"
#include "protocol/dispatch.h"
#include "logging/logging.h"
#include "platform/files.h"
#include "monitor/monitor.h"
#include "receiver/state.h"
#include "receiver/topwindow.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "tui_harness.h"
#include "tempdir.h"
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

const int ENTER = KEY_ENTER, ESC = KEY_ESC, DOWN = KEY_DOWN, END = KEY_END;

int PlotSetUps;
void CountPlotSetUp() { PlotSetUps++; }

class ImScreens : public MonitorTest {
protected:
    void SetUp() override {
        MonitorTest::SetUp();
        settingsPath = TestTempDir("imscreens") + "/CDU-IM.DEF";
        BuildSettingsFileName("x", settingsPath.c_str());
        UnitState[0].PositionDeadline = UnitState[1].PositionDeadline = 1e12;   // no silence reports
        PlotSetUps = 0;
        savedPlotHook = TruthMovedHook;
        TruthMovedHook = CountPlotSetUp;
        HarnessStart();
    }
    void TearDown() override {
        HarnessStop();
        HarnessDrainKeys();
        TruthMovedHook = savedPlotHook;
        unlink(settingsPath.c_str());
        MonitorTest::TearDown();
    }
    // Runs a screen on the keys; late Esc keys end a screen that lost its keys.
    void Run(int (*screen)(int16_t), std::vector<int> keys) {
        keys.push_back(0);
        HarnessKeys(keys.data());
        static const int rescue[] = {ESC, ESC, ESC, ESC, 0};
        HarnessKeysLater(rescue, 600000);
        screen(0);
    }
    // A few samples so that the statistics are not empty.
    void Accumulate() {
        ImReceive(533, "14,06,24");
        ImReceive(23, "101559.00,5954.00000,N,01042.00000,E,101.5,0.0,0.00,5,,,0");
    }
    std::string settingsPath;
    void (*savedPlotHook)();
};

TEST_F(ImScreens, StatisticsScreenShowsItsTextsAndTheRecord) {
    Accumulate();
    Run(winlogim, {ESC});
    EXPECT_EQ(ScreenText(10, 7, 5), "\xC4\xC4\xC4\xC4\xC4");
    EXPECT_EQ(ScreenText(10, 12, 10), " North  : ");
    EXPECT_EQ(ScreenText(11, 7, 29), "Mean   Sigma  %Out  Max Error");
    EXPECT_EQ(ScreenText(17, 44, 13), "\xC4\xC4\xC4\xC4\xC4\xC4 Up  : ");
    EXPECT_EQ(ScreenText(12, 37, 6), "Minute");
    EXPECT_EQ(ScreenText(22, 73, 4), "Week");
    EXPECT_EQ(ScreenText(14, 50, 14), "UTC Last Reset");
    EXPECT_EQ(ScreenText(15, 49, 17), "Jun 14 2024 10:15");
    // Up error 1.5 m in every period of the Up block, from (19, 43).
    for (int p = 0; p < 4; p++) {
        EXPECT_EQ(ScreenText(19 + p, 43, 5), "  1.5") << p;
        EXPECT_EQ(ScreenText(19 + p, 43 + 8, 5), "  0.0") << p;
        EXPECT_EQ(ScreenText(19 + p, 43 + 16, 2), " 0") << p;
        EXPECT_EQ(ScreenText(19 + p, 43 + 21, 5), "    2") << p;
    }
    EXPECT_EQ(CurrentScreen, SCR_IM_STATISTICS);
}

TEST_F(ImScreens, LiveErrorsAppearInTheTitleLines) {
    Accumulate();
    CurrentScreen = SCR_IM_STATISTICS;
    ImReceive(23, "101600.00,5954.00000,N,01042.00000,E,88.25,0.0,0.00,5,,,0");
    EXPECT_EQ(ScreenText(17, 58, 4), " -12");   // -11.75 does not fit with a decimal
    double north = ((59 + 54.0 / 60) - 59.9) * M_PI / 180 * 6378137.0;
    char want[8];
    snprintf(want, sizeof want, "%4.1f", north);
    EXPECT_EQ(ScreenText(10, 23, 4), std::string(want).substr(0, 4));
    ImReceive(23, "101601.00,5954.00000,N,01042.00000,E,99.96,0.0,0.00,5,,,0");
    EXPECT_EQ(ScreenText(17, 58, 4), " 0.0") << "-0.04 m up";
}

// Row 16 says why nothing is computed, when the screen is drawn and as each
// position arrives; blank when all is computed.
struct ReasonCase { const char* label; void (*set)(); const char* want; };
const ReasonCase ReasonCases[] = {
    {"all known", [] {}, ""},
    {"truth 95 54 N", [] { Settings.TruthLat = 95.9 * M_PI / 180; },
     "Nothing is computed: the truth position is not set or no place"},
    {"truth height unset", [] { Settings.TruthHeight = SETTING_UNSET; },
     "Nothing is computed: the truth position is not set or no place"},
    {"no time settings", [] { UnitState[0].TimeSettingsKnown = 0; },
     "Nothing is computed yet: no time settings from the Navigator"},
    {"warnings without a plot scale", [] { Settings.AutoWarnings = 1; Settings.Scale = NOVAL_LONG; SetUpPlot(); },
     "No warning is announced: no plot scale, so no distance"},
    {"no plot scale, warnings off", [] { Settings.Scale = NOVAL_LONG; SetUpPlot(); }, ""},
};

std::string Trimmed(std::string s) { return s.erase(s.find_last_not_of(' ') + 1); }

TEST_F(ImScreens, TheStatisticsScreenSaysWhyNothingIsComputed) {
    for (const ReasonCase& c : ReasonCases) {
        SCOPED_TRACE(c.label);
        SetUp();
        SetUpPlot();
        c.set();
        Run(winlogim, {ESC});
        EXPECT_EQ(Trimmed(ScreenText(16, 3, 76)), c.want[0] ? std::string("    ") + c.want : "");
        WriteCellText(16, 7, SLOT_DATA, "stale");
        CurrentScreen = SCR_IM_STATISTICS;
        Accumulate();
        EXPECT_EQ(Trimmed(ScreenText(16, 7, 72)), c.want) << "at the next position";
        TearDown();
    }
    SetUp();
}

// Every latitude and longitude field refuses a place that is none; the
// truth position keeps its value and nothing is reset.
TEST_F(ImScreens, TheTruthFormRefusesNoPlace) {
    struct Case { const char* label; std::vector<int> keys; };
    const Case cases[] = {
        {"latitude 95 54 N", {'N', ' ', '9', '5', ' ', '5', '4', ENTER, ESC, ESC, ESC}},
        {"longitude 180 00.1 W", {DOWN, 'W', ' ', '1', '8', '0', ' ', '0', '0', '.', '1', ENTER, ESC, ESC, ESC}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SetUp();
        Accumulate();
        Run(TruthPositionForm, c.keys);
        EXPECT_NEAR(Settings.TruthLat, TEST_TRUTH_LAT_DEG * M_PI / 180, 1e-12);
        EXPECT_NEAR(Settings.TruthLon, TEST_TRUTH_LON_DEG * M_PI / 180, 1e-12);
        EXPECT_GT(ErrorStats[IM_UP][IM_DAY].Count, 0);
        EXPECT_EQ(PlotSetUps, 0);
        TearDown();
    }
    SetUp();
}

// The statistics of a minute that ended while a popup covered the screen
// show as soon as it closes, not a minute later.
TEST_F(ImScreens, StatisticsThatChangedUnderAPopupShowWhenItCloses) {
    CurrentScreen = SCR_IM_STATISTICS;
    ShowImStatistics();
    EXPECT_EQ(ScreenText(19, 43, 5), "     ");
    ScrSave(1, 1, 25, 80);
    CurrentScreen = 6;
    Accumulate();
    EXPECT_EQ(ScreenText(19, 43, 5), "     ");
    ScrPut();
    EXPECT_EQ(ScreenText(19, 43, 5), "  1.5");
    EXPECT_EQ(ScreenText(15, 49, 17), "Jun 14 2024 10:15");
}

TEST_F(ImScreens, ResetStatisticsClearsTheCellsAndTheResetText) {
    Accumulate();
    Run(winlogim, {DOWN, ENTER, ESC});   // from File down to the button
    EXPECT_EQ(ErrorStats[IM_UP][IM_WEEK].Count, 0);
    EXPECT_EQ(std::string(LastResetText), std::string(17, ' '));
    EXPECT_EQ(ScreenText(15, 49, 17), std::string(17, ' '));
    EXPECT_EQ(ScreenText(19, 43, 5), "     ");
}

TEST_F(ImScreens, SmallMaximumSizeMeansNoLimit) {
    Settings.Log[IM_LOG_CHANNEL].MaxSize = 1.0f;
    Run(winlogim, {KEY_TAB, KEY_TAB, '.', '0', '5', ENTER, ESC});   // 0.05 in the three cells
    EXPECT_EQ(Settings.Log[IM_LOG_CHANNEL].MaxSize, 0.0f);
}

TEST_F(ImScreens, TruthFormResetsWhatEachFieldNeeds) {
    struct Case { const char* label; std::vector<int> keys; int plotSetUps; };
    const Case cases[] = {
        {"vertical threshold: statistics only", {DOWN, DOWN, DOWN, DOWN, '2', '0', ENTER, ESC}, 0},
        {"latitude: statistics and the plot", {'N', ' ', '6', '0', ' ', '0', '0', ENTER, ESC}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SetUp();
        Accumulate();
        ASSERT_GT(ErrorStats[IM_UP][IM_DAY].Count, 0);
        Run(TruthPositionForm, c.keys);
        EXPECT_EQ(ErrorStats[IM_UP][IM_DAY].Count, 0);
        EXPECT_EQ(PlotSetUps, c.plotSetUps);
        EXPECT_EQ(Settings.WayPointLat, Settings.TruthLat);
        if (c.plotSetUps) {
            EXPECT_NEAR(Settings.TruthLat, 60.0 * M_PI / 180, 1e-9);
            EXPECT_NEAR(TruthCosLat, 0.5, 1e-9);
        } else {
            EXPECT_NEAR(Settings.VerticalThreshold, 20.0, 1e-9);
        }
        TearDown();
    }
    SetUp();
}

TEST_F(ImScreens, WarningFormSwitchesWarningsAndResetsOnTheThreshold) {
    Accumulate();
    Run(UserWarningForm, {' ', ENTER, ESC});
    EXPECT_EQ(Settings.AutoWarnings, 1);
    EXPECT_GT(ErrorStats[IM_UP][IM_DAY].Count, 0);   // not a threshold: nothing reset
    Run(UserWarningForm, {DOWN, '2', '5', ENTER, ESC});
    EXPECT_NEAR(Settings.HorizontalThreshold, 25.0, 1e-9);
    EXPECT_EQ(ErrorStats[IM_UP][IM_DAY].Count, 0);
}

}  // namespace

// ---- the data file, through log channel 4 ------------------------------------------

namespace {

std::vector<std::string> Offered;
int OfferToDataFile(int channel, const char* data, int length) {
    Offered.emplace_back(data, length);
    return LogWrite(channel, data, length);
}

ssize_t FailingWrite(int, const void*, size_t) {
    errno = ENOSPC;
    return -1;
}

class ImDataFile : public ImScreens {
protected:
    void SetUp() override {
        ImScreens::SetUp();
        Offered.clear();
        ImRecordWriter = OfferToDataFile;
        path = settingsPath.substr(0, settingsPath.rfind('/')) + "/IMDATA.000";
        snprintf(Settings.Log[IM_LOG_CHANNEL].File, sizeof Settings.Log[IM_LOG_CHANNEL].File, "%s", path.c_str());
        Settings.Log[IM_LOG_CHANNEL].Logging = 1;
        Settings.Log[IM_LOG_CHANNEL].MaxSize = 0.0f;
        ASSERT_EQ(LogOpen(IM_LOG_CHANNEL, 0, 1), 1);
        ImReceive(533, "14,06,24");
    }
    void TearDown() override {
        PlatSysReset();
        LogClose(IM_LOG_CHANNEL);
        Settings.Log[IM_LOG_CHANNEL].Logging = 0;
        unlink(path.c_str());
        ImScreens::TearDown();
    }
    // Positions each second from 10:15:58 for count seconds.
    void Positions(int count) {
        for (int s = 0; s < count; s++) {
            int t = 10 * 3600 + 15 * 60 + 58 + s;
            char body[120];
            snprintf(body, sizeof body, "%02d%02d%02d.00,5954.00100,N,01042.00200,E,101.25,0.0,0.00,5,,,0",
                     t / 3600, t / 60 % 60, t % 60);
            ImReceive(23, body);
        }
    }
    std::string path;
};

TEST_F(ImDataFile, OneRecordAMinuteGoesToTheFile) {
    Positions(3 * 60);   // minute boundaries at 10:16, 10:17 and 10:18
    LogFlushAll();
    ASSERT_EQ(Offered.size(), 3u);
    std::string want;
    for (const std::string& r : Offered) want += r;
    EXPECT_EQ(FileText(path), want);
    EXPECT_EQ(want.size(), 3u * 319);
}

TEST_F(ImDataFile, AFileThatCannotBeWrittenStopsOnlyTheFile) {
    PlatSys.Write = FailingWrite;
    static const int keys[] = {ESC, ESC, ESC, 0};   // the box that tells why the file stopped
    HarnessKeysLater(keys, 100);
    Positions(3 * 60);
    LogFlushAll();
    EXPECT_EQ(Settings.Log[IM_LOG_CHANNEL].Logging, 0);
    EXPECT_EQ(Offered.size(), 3u);                        // every minute's record was still made
    EXPECT_EQ(ErrorStats[IM_NORTH][IM_DAY].Count, 180);   // and the statistics went on
}

}  // namespace

// ---- registration --------------------------------------------------------------------

namespace {

TEST_F(ImScreens, RegistrationOnlyInTheImProgram) {
    EXPECT_EQ(MenuActions[ACT_TRUTH], TruthPositionForm);
    EXPECT_EQ(MenuActions[ACT_STATISTICS], winlogim);
    EXPECT_EQ(MenuActions[ACT_WARNING], UserWarningForm);
    EXPECT_EQ(ImSentenceSeam, ImSentenceHook);
    EXPECT_EQ(UserWarningHook, GenerateUserWarning);
    EXPECT_EQ(ImStatisticsResetHook, ResetImStatistics);
    // The CDU program: nothing of the monitor is put in.
    ImSentenceSeam = nullptr;
    UserWarningHook = nullptr;
    ImMode = 0;
    MonitorInit();
    EXPECT_EQ(ImSentenceSeam, nullptr);
    EXPECT_EQ(UserWarningHook, nullptr);
    UserWarningHook = GenerateUserWarning;
}

}  // namespace
