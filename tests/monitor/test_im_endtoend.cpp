// The IM program from start-up against its simulated units, on the headless
// console and the test clock: a Navigator scattering around the truth
// position with corrections (2 m north and east, 3 m up), a Reference Station
// behind port 1. Checks the statistics' spread, a record a minute, and the
// warnings the station receives as the Navigator leaves its limits and loses
// its corrections.
#include <gtest/gtest.h>
#include "app/cycle.h"
#include "app/menu.h"
#include "app/mode.h"
#include "app/settings.h"
#include "app/startup.h"
#include "monitor/monitor.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "protocol/Request.h"
#include "protocol/dispatch.h"
#include "protocol/framing.h"
#include "receiver/ident.h"
#include "receiver/state.h"
#include "serial/uart.h"
#include "simunit.h"
#include "tui/keys.h"
#include "tempdir.h"
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Records;
int CaptureRecord(int channel, const char* data, int length) {
    if (channel == IM_LOG_CHANNEL) Records.emplace_back(data, length);
    return 1;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

TEST(ImEndToEnd, SimulatedNavigatorIsMonitoredAndTheStationWarned) {
    int16_t savedMode = ImMode;
    void (*savedWarningHook)() = UserWarningHook;
    void (*savedResetHook)() = ImStatisticsResetHook;
    MenuAction savedActions[3] = {MenuActions[ACT_TRUTH], MenuActions[ACT_STATISTICS], MenuActions[ACT_WARNING]};
    ImMode = 1;
    std::string settings = TestTempDir("im-e2e") + "/CDU-IM.DEF";
    SettingsDefaults(&Settings);
    ImSimulationDefaults();   // what a first run with --simulate starts with
    BuildSettingsFileName("x", settings.c_str());
    ASSERT_EQ(WriteSettings(), 1);
    ASSERT_TRUE(SetPortDevice(0, "sim:2612,im"));
    ASSERT_TRUE(SetPortDevice(1, "sim:7412"));
    RingsAllocate();
    PlatClockSet(0);
    PlatKeyQueueClear();
    RestorePortByIndex(0);
    RestorePortByIndex(1);
    ReceiverStateInit();
    for (int p = 0; p < 2; p++) {
        BlankUnitIdent(p);
        ClearUnitTables(p);
        IdentState[p] = 0;
        ResetSentenceAssembly(p);
    }

    StartUp("cdu-im", settings.c_str(), 0, nullptr);
    int (*savedWriter)(int, const char*, int) = ImRecordWriter;
    ImRecordWriter = CaptureRecord;
    Records.clear();
    SimUnit* nav = SerialSimUnit(0);
    SimUnit* station = SerialSimUnit(1);
    ASSERT_NE(nav, nullptr);
    ASSERT_NE(station, nullptr);
    EXPECT_EQ(Settings.AutoWarnings, 1);

    // Within limits: announced once the condition has lasted the delay.
    WaitKeyFor(100.0f);
    EXPECT_EQ(UnitState[0].TimeSettingsKnown, 1);
    EXPECT_EQ(NavFix.NavMode, 5);
    EXPECT_TRUE(StartsWith(SimUnitUserMessage(station), "Integrity Monitor navigating O.K.  "))
        << SimUnitUserMessage(station);
    const ErrorCell& north = ErrorStats[IM_NORTH][IM_DAY];
    EXPECT_GT(north.Count, 80);
    EXPECT_NEAR(north.Mean, 0.0, 1.0);
    EXPECT_NEAR(sqrt(north.Variance), 2.0, 0.8);
    EXPECT_NEAR(sqrt(ErrorStats[IM_UP][IM_DAY].Variance), 3.0, 1.2);
    EXPECT_EQ(north.OutCount, 0);
    ASSERT_GE(Records.size(), 1u);
    for (const std::string& r : Records) {
        EXPECT_EQ(r.size(), 319u);
        EXPECT_EQ(r.substr(0, 5), "N 59 ") << r;
        EXPECT_EQ(r.substr(14, 6), "E 010 ") << r;
        EXPECT_EQ(r.substr(29, 15), "Jun 15 2024 10:") << r;
        EXPECT_EQ(r.substr(317), "\r\n");
    }

    // Pushed 30 m north: beyond the 15 m limit once the delay has passed.
    SimUnitSetImOffset(nav, 30.0);
    WaitKeyFor(75.0f);
    EXPECT_TRUE(StartsWith(SimUnitUserMessage(station), "Warning: IM Navigation exceeds error limit.  "))
        << SimUnitUserMessage(station);
    EXPECT_GT(ErrorStats[IM_NORTH][IM_DAY].OutCount, 0);

    // Corrections stripped: not navigating DGPS, whatever the error.
    SimUnitSetDifferential(nav, 0);
    WaitKeyFor(75.0f);
    EXPECT_EQ(NavFix.NavMode, 3);
    EXPECT_TRUE(StartsWith(SimUnitUserMessage(station), "Integrity Monitor not navigating DGPS !  "))
        << SimUnitUserMessage(station);

    // Every 051 was acknowledged: none waits in the send slots.
    for (int i = 0; i < SendTable[1].HighWater; i++)
        EXPECT_FALSE(SendTable[1].Slots[i].Id == 51 && SendTable[1].Slots[i].State != SLOT_FREE);

    RestorePortByIndex(0);
    RestorePortByIndex(1);
    unlink(settings.c_str());
    ImMode = savedMode;
    ImSentenceSeam = nullptr;
    UserWarningHook = savedWarningHook;
    ImStatisticsResetHook = savedResetHook;
    MenuActions[ACT_TRUTH] = savedActions[0];
    MenuActions[ACT_STATISTICS] = savedActions[1];
    MenuActions[ACT_WARNING] = savedActions[2];
    SimulationDefaultsHook = [] {};
    ImRecordWriter = savedWriter;
}

}  // namespace
