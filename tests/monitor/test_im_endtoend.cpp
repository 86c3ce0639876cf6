// The IM program from start-up against its simulated units, on the headless
// console and the test clock: a Navigator scattering around the truth
// position with corrections (2 m north and east, 3 m up), a Reference Station
// behind port 1. Checks the statistics' spread, a record a minute, and the
// warnings the station receives as the Navigator leaves its limits and loses
// its corrections.
#include <gtest/gtest.h>
#include "program_harness.h"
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
#include "simdevice.h"
#include "simunit.h"
#include "siminternal.h"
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

// Starts the IM program as a first run with --simulate would, with the
// station behind stationDevice and the modem settings given by the test.
class ImEndToEnd : public ::testing::Test {
protected:
    void StartProgram(const char* stationDevice, void (*modemSettings)()) {
        ImMode = 1;
        settings = TestTempDir("im-e2e") + "/CDU-IM.DEF";
        SettingsDefaults(&Settings);
        ImSimulationDefaults();   // what a first run with --simulate starts with
        modemSettings();
        BuildSettingsFileName("x", settings.c_str());
        ASSERT_EQ(WriteSettings(), 1);
        ASSERT_TRUE(SetPortDevice(0, "sim:2612,im"));
        ASSERT_TRUE(SetPortDevice(1, stationDevice));
        FreshProgramState();
        StartUp("cdu-im", settings.c_str(), 0, nullptr);
        ImRecordWriter = CaptureRecord;
        Records.clear();
        nav = SerialSimUnit(0);
        station = SerialSimUnit(1);
        ASSERT_NE(nav, nullptr);
        ASSERT_NE(station, nullptr);
        EXPECT_EQ(Settings.AutoWarnings, 1);
    }
    void SetUp() override {
        savedMode = ImMode;
        savedWarningHook = UserWarningHook;
        savedResetHook = ImStatisticsResetHook;
        savedWriter = ImRecordWriter;
        for (int i = 0; i < 3; i++) savedActions[i] = MenuActions[ACT_TRUTH + i];
    }
    void TearDown() override {
        RestorePortByIndex(0);
        RestorePortByIndex(1);
        SimDevicesForget();
        unlink(settings.c_str());
        ImMode = savedMode;
        ImSentenceSeam = nullptr;
        UserWarningHook = savedWarningHook;
        ImStatisticsResetHook = savedResetHook;
        for (int i = 0; i < 3; i++) MenuActions[ACT_TRUTH + i] = savedActions[i];
        SimulationDefaultsHook = [] {};
        ImRecordWriter = savedWriter;
    }
    std::string settings;
    SimUnit* nav = nullptr;
    SimUnit* station = nullptr;
    int16_t savedMode;
    void (*savedWarningHook)();
    void (*savedResetHook)();
    int (*savedWriter)(int, const char*, int);
    MenuAction savedActions[3];
};

TEST_F(ImEndToEnd, SimulatedNavigatorIsMonitoredAndTheStationWarned) {
    StartProgram("sim:7412", [] {});
    if (HasFatalFailure()) return;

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
}

// Across the UTC midnight from Saturday to Sunday the week restarts, with the
// simulated Navigator's own order of position and date sentences.
TEST_F(ImEndToEnd, TheWeekRestartsAtSundayMidnight) {
    StartProgram("sim:7412", [] {});
    if (HasFatalFailure()) return;
    WaitKeyFor(5.0f);
    ASSERT_GT(ErrorStats[IM_NORTH][IM_WEEK].Count, 0);
    // Saturday 15 June 2024 23:58:30 now.
    nav->UtcAtZero = SimCalendarToUtc(15, 6, 2024, 23, 58, 30) - nav->Now;
    WaitKeyFor(150.0f);
    EXPECT_STREQ(LastResetText, "Jun 15 2024 00:00");
    const ErrorCell& week = ErrorStats[IM_NORTH][IM_WEEK];
    EXPECT_GT(week.Count, 30);
    EXPECT_LT(week.Count, 70) << "the week restarted at 00:00:00";
    EXPECT_EQ(week.Count, ErrorStats[IM_NORTH][IM_DAY].Count);
    EXPECT_EQ(ImDate.Day, 16);
}

// A station behind a modem in Automatic Dial mode: each warning is a call
// that delivers the text and hangs up.
TEST_F(ImEndToEnd, WarningsReachAStationBehindAModemByDialling) {
    StartProgram("sim:7412,modem,pw1=alpha,pw2=beta", [] {
        Settings.ModemMode[1] = 2;   // Automatic Dial
        strcpy(Settings.DialString, "ATDT5551234");
        strcpy(Settings.Password1, "alpha");
        strcpy(Settings.Password2, "beta");
        Settings.DialTimeout = 30;
    });
    if (HasFatalFailure()) return;
    WaitKeyFor(100.0f);
    EXPECT_TRUE(StartsWith(SimUnitUserMessage(station), "Integrity Monitor navigating O.K.  "))
        << SimUnitUserMessage(station);
    SimUnitSetImOffset(nav, 30.0);
    WaitKeyFor(100.0f);
    EXPECT_TRUE(StartsWith(SimUnitUserMessage(station), "Warning: IM Navigation exceeds error limit.  "))
        << SimUnitUserMessage(station);
    EXPECT_EQ(SimUnitModemCalls(station), 2);
    EXPECT_EQ(SimUnitCarrier(station), 0) << "hung up after the delivery";
}

}  // namespace
