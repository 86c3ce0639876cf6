// Automatic user warnings: the classification, the delay, the repeat interval
// and the exact 051 bodies that reach the Reference Station's send slots, one
// background cycle a second on the test clock.
#include <gtest/gtest.h>
#include "monitor_fixture.h"
#include "app/cycle.h"
#include "app/settings.h"
#include "app/startup.h"
#include "platform/console.h"
#include "monitor/monitor.h"
#include "plot/plot.h"
#include "protocol/Request.h"
#include "receiver/state.h"
#include "tui/fields.h"
#include <math.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

struct Announced { double at; std::string body; };
std::vector<Announced> Announcements;

void RecordAndDeliver() {
    Announcements.push_back({timenow, WarningText});
    DeliverWarningDirectly();
}

// From time From on (until the next phase) the Navigator is in Mode, North
// metres from the truth position, and its silence is CommLost.
struct Phase { double From; int Mode; double North; int CommLost; };
struct WarningCase {
    const char* label;
    int enabled, delay, repeat;
    Phase phases[4];          // ended by From 0
    double end;
    Announced want[4];        // ended by an empty body
};

const char* const OK = "Integrity Monitor navigating O.K.   1.8 PDOP,  7 Sats";
const char* const NO_DGPS = "Integrity Monitor not navigating DGPS !   1.8 PDOP,  7 Sats";
const char* const EXCEEDS = "Warning: IM Navigation exceeds error limit.   1.8 PDOP,  7 Sats";

const WarningCase WarningCases[] = {
    {"disabled: never a warning", 0, 60, 30, {{1, 5, 1.0, 0}, {2000, 3, 50.0, 0}}, 4000, {}},
    {"within limits, repeat 0: once after the delay", 1, 60, 0, {{1, 5, 3.0, 0}}, 10000,
     {{61, OK}}},
    {"not yet past the delay", 1, 60, 0, {{1, 5, 3.0, 0}}, 60, {}},
    {"flapping within the delay is not announced; the next delay starts afresh", 1, 60, 0,
     {{1, 5, 3.0, 0}, {100, 5, 20.0, 0}, {131, 5, 3.0, 0}, {201, 5, 20.0, 0}}, 400,
     {{61, OK}, {261, EXCEEDS}}},
    {"repeat 30: again every 30 minutes", 1, 60, 30, {{1, 4, 3.0, 0}}, 4000,
     {{61, OK}, {1861, OK}, {3661, OK}}},
    {"repeat 600: again after 600 minutes", 1, 60, 600, {{1, 5, 3.0, 0}}, 40000,
     {{61, OK}, {36061, OK}}},
    {"repeat due from clock 0 before the delay passes", 1, 120, 1, {{1, 5, 3.0, 0}}, 200,
     {{60, OK}, {120, OK}, {180, OK}}},
    {"3D GPS without corrections, whatever the error", 1, 60, 0, {{1, 3, 100.0, 0}}, 200,
     {{61, NO_DGPS}}},
    {"2D DGPS beyond the threshold", 1, 60, 0, {{1, 4, 20.0, 0}}, 200, {{61, EXCEEDS}}},
    {"silent Navigator", 1, 10, 0, {{1, 5, 3.0, 0}, {100, 5, 3.0, 1}}, 200,
     {{11, OK}, {110, NO_DGPS}}},
};

class Warnings : public MonitorTest {
protected:
    void SetUp() override {
        MonitorTest::SetUp();
        ResetUserWarning();
        Announcements.clear();
        WarningDeliveryHook = RecordAndDeliver;
        NavFix.Pdop = 1.8;
        NavFix.SatsUsed = 7;
        // The plot measures the distance: the graphics mode recorded and the
        // plot set up, as the start-up does.
        ConSetVideoMode(VIDEO_MAX_RESOLUTION);
        ConGetVideoConfig(&PlotVideoConfig);
        ConSetVideoMode(VIDEO_DEFAULT_TEXT);
        ASSERT_EQ(SetUpPlot(), 1);
    }
};

void RunCycles(const WarningCase& c) {
    Settings.AutoWarnings = (int16_t)c.enabled;
    Settings.WarningDelay = (int16_t)c.delay;
    Settings.RepeatInterval = (int16_t)c.repeat;
    int phase = 0;
    for (double t = 1; t <= c.end; t += 1) {
        while (phase + 1 < 4 && c.phases[phase + 1].From != 0 && c.phases[phase + 1].From <= t) phase++;
        const Phase& p = c.phases[phase];
        NavFix.NavMode = (int16_t)p.Mode;
        NavFix.Latitude = TruthLatPlus(p.North);
        NavFix.Longitude = TruthLonPlus(0.0);
        INPLOT(NavFix.Latitude, NavFix.Longitude, 0);   // the plot measures the distance
        UnitState[0].CommLost = (int16_t)p.CommLost;
        timenow = t;
        GenerateUserWarning();
    }
}

int QueuedWarnings(std::string* text) {
    int n = 0;
    for (int i = 0; i < SendTable[1].HighWater; i++) {
        const SendSlot* s = &SendTable[1].Slots[i];
        if (s->Id != 51 || s->State != SLOT_QUEUED) continue;
        n++;
        *text = s->Text;
    }
    return n;
}

TEST_F(Warnings, StateMachineCases) {
    for (const WarningCase& c : WarningCases) {
        SetUp();
        RunCycles(c);
        std::vector<Announced> want;
        for (const Announced& a : c.want)
            if (!a.body.empty()) want.push_back(a);
        ASSERT_EQ(Announcements.size(), want.size()) << c.label;
        for (size_t i = 0; i < want.size(); i++) {
            EXPECT_EQ(Announcements[i].at, want[i].at) << c.label << " #" << i;
            EXPECT_EQ(Announcements[i].body, want[i].body) << c.label << " #" << i;
        }
        std::string text;
        int queued = QueuedWarnings(&text);
        if (want.empty()) {
            EXPECT_EQ(queued, 0) << c.label;
            EXPECT_EQ(WarningRequested, 0) << c.label;
        } else {
            // Only the latest warning waits for the station's acknowledgement.
            EXPECT_EQ(queued, 1) << c.label;
            EXPECT_EQ(text, Pxk(51, want.back().body.c_str())) << c.label;
            EXPECT_EQ(WarningSentenceId, 51) << c.label;
            EXPECT_EQ(WarningRequested, 1) << c.label;
        }
        TearDown();
    }
    SetUp();
}

TEST_F(Warnings, DilutionAndSatellitesWithoutValuesAreLeftBlank) {
    NavFix.Pdop = NOVAL_DOUBLE;
    NavFix.SatsUsed = NOVAL_INT;
    WarningCase c = {"no values", 1, 0, 0, {{1, 5, 1.0, 0}}, 3, {}};
    RunCycles(c);
    ASSERT_EQ(Announcements.size(), 1u);
    EXPECT_EQ(Announcements[0].body, "Integrity Monitor navigating O.K.       PDOP,    Sats");
}

TEST_F(Warnings, TheStationsAcknowledgementFreesTheSlot) {
    WarningCase c = {"ok", 1, 0, 0, {{1, 5, 1.0, 0}}, 3, {}};
    RunCycles(c);
    ASSERT_EQ(Announcements.size(), 1u);
    std::string text;
    ASSERT_EQ(QueuedWarnings(&text), 1);
    AcknowledgeAll(1);
    EXPECT_EQ(QueuedWarnings(&text), 0);
}

TEST_F(Warnings, TheCycleRunsTheGenerator) {
    Settings.AutoWarnings = 1;
    Settings.WarningDelay = 0;
    NavFix.NavMode = 5;
    UnitState[0].CommLost = 0;
    UnitState[0].PositionDeadline = 1e9;   // no silence report
    INPLOT(TruthLatPlus(1.4), TruthLonPlus(0.0), 0);
    BackgroundCycle();
    BackgroundCycle();
    ASSERT_EQ(Announcements.size(), 1u);
    EXPECT_EQ(Announcements[0].body, OK);
}

// "O.K." needs a distance measured from a usable truth position: a truth
// position that is no place (a settings file written before latitudes were
// checked), or one that moved since the last position was measured, gives no
// announcement; "not navigating DGPS" needs no distance and still goes out.
struct UnknownCase {
    const char* label;
    double truthLatDeg, truthLonDeg;
    int scaled, measured, mode;   // a plot scale set; positions measured after the move
    const char* want;             // 0: nothing announced
};
const UnknownCase UnknownCases[] = {
    {"truth 95 54 N", 95.9, TEST_TRUTH_LON_DEG, 1, 1, 5, nullptr},
    {"truth 181 E", TEST_TRUTH_LAT_DEG, 181.0, 1, 1, 5, nullptr},
    {"truth not a number", NAN, TEST_TRUTH_LON_DEG, 1, 1, 5, nullptr},
    {"truth moved, no position since", 60.0, TEST_TRUTH_LON_DEG, 1, 0, 5, nullptr},
    {"no plot scale: no distance", TEST_TRUTH_LAT_DEG, TEST_TRUTH_LON_DEG, 0, 1, 5, nullptr},
    {"truth 95 54 N, no corrections", 95.9, TEST_TRUTH_LON_DEG, 1, 1, 3, NO_DGPS},
    {"truth moved, then measured", 60.0, TEST_TRUTH_LON_DEG, 1, 1, 5, EXCEEDS},
};

TEST_F(Warnings, NoOkWithoutAMeasuredDistance) {
    for (const UnknownCase& c : UnknownCases) {
        SetUp();
        Settings.AutoWarnings = 1;
        Settings.WarningDelay = 0;
        Settings.RepeatInterval = 1;
        NavFix.NavMode = (int16_t)c.mode;
        UnitState[0].CommLost = 0;
        NavFix.Latitude = TruthLatPlus(1.0);
        NavFix.Longitude = TruthLonPlus(0.0);
        INPLOT(NavFix.Latitude, NavFix.Longitude, 0);   // 1 m from the old truth position
        Settings.TruthLat = c.truthLatDeg * 3.14159265358979323846 / 180;
        Settings.TruthLon = c.truthLonDeg * 3.14159265358979323846 / 180;
        if (!c.scaled) Settings.Scale = NOVAL_LONG;
        SetUpPlot();   // as the truth position form does
        for (double t = 1; t <= 200; t += 1) {
            if (c.measured) INPLOT(NavFix.Latitude, NavFix.Longitude, 0);
            timenow = t;
            GenerateUserWarning();
        }
        if (!c.want) {
            EXPECT_TRUE(Announcements.empty()) << c.label << ": " << Announcements[0].body;
            EXPECT_EQ(WarningRequested, 0) << c.label;
        } else {
            ASSERT_FALSE(Announcements.empty()) << c.label;
            EXPECT_EQ(Announcements[0].body, c.want) << c.label;
        }
        TearDown();
    }
    SetUp();
}

}  // namespace
