// The real program from start-up: headless console, the test clock and a
// simulated unit on COM1. Checks the exact sentences the program sent to the
// unit, in order, and the message that reports the unit's silence.
#include <gtest/gtest.h>
#include "program_harness.h"
#include "app/cycle.h"
#include "app/settings.h"
#include "app/shutdown.h"
#include "app/startup.h"
#include "app/mode.h"
#include "app/menu.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "receiver/ident.h"
#include "protocol/Request.h"
#include "protocol/framing.h"
#include "receiver/state.h"
#include "serial/uart.h"
#include "simdevice.h"
#include "simunit.h"
#include "tui/keys.h"
#include "tempdir.h"
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

std::string Screen() {
    char buf[CON_ROWS * (CON_COLS + 1) + 1];
    ConDumpText(buf, sizeof buf);
    return buf;
}

// Watches the screen from inside every background cycle.
double SilenceShownAt = -1;
void WatchForSilenceMessage() {
    if (SilenceShownAt < 0 && Screen().find("Control Port communication lost.") != std::string::npos)
        SilenceShownAt = timenow;
}

std::vector<std::string> LinesReceivedBy(SimUnit* unit) {
    std::vector<std::string> lines;
    for (int i = 0; i < SimUnitReceivedCount(unit); i++) {
        std::string s = SimUnitReceivedLine(unit, i);
        size_t star = s.find('*');
        lines.push_back(star == std::string::npos ? s : s.substr(0, star));   // checksums aside
    }
    return lines;
}

TEST(EndToEnd, StartUpIdentifiesTheUnitAndReportsItsSilence) {
    std::string settings = TestTempDir("e2e") + "/CDU.DEF";
    SettingsDefaults(&Settings);
    Settings.DataPort = 2;   // data on the CDU port: one unit, one port
    BuildSettingsFileName("x", settings.c_str());
    ASSERT_EQ(WriteSettings(), 1);
    ASSERT_TRUE(SetPortDevice(0, "sim:2612"));
    FreshProgramState();

    StartUp("cdu", settings.c_str(), 0, nullptr);
    SimUnit* unit = SerialSimUnit(0);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(UnitIdent[0].Identified, 1);
    EXPECT_EQ(UnitState[0].UnitType, 0x02);
    EXPECT_STREQ(UnitIdent[0].Product, "2612");

    WaitKeyFor(20.0f);   // the output commands go out one by one, each acknowledged
    std::vector<std::string> want = {
        "$CDGPQ,035",
        "$PXKRG,007,,1,,,,,,",
        "$CDGPQ,004", "$CDGPQ,533", "$CDGPQ,523", "$CDGPQ,034",
        "$PXKRG,007,023,,1,,1,,,",
        "$PXKRG,007,015,,1,,10,,,",
        "$PXKRG,007,022,,1,,10,,,",
        "$PXKRG,007,052,,1,,1,,,",
        "$PXKRG,007,533,,1,,10,,,",
        "$PXKRG,007,100,,1,,5,,,",
        "$PXKRG,007,000,,1,,1,,,",
    };
    EXPECT_EQ(LinesReceivedBy(unit), want);
    EXPECT_EQ(UnitState[0].CommLost, 0);

    // Half a minute of output later, well past any receive backlog, the top
    // window still shows the live position.
    WaitKeyFor(30.0f);
    std::string top = Screen().substr(0, 5 * (CON_COLS + 1));
    EXPECT_NE(top.find("N 59 5"), std::string::npos) << top;
    EXPECT_NE(top.find("E 010 4"), std::string::npos) << top;
    EXPECT_EQ(top.find("Disconnect"), std::string::npos) << top;
    WaitKeyFor(3.0f);
    EXPECT_NE(Screen().substr(0, 5 * (CON_COLS + 1)), top) << "the top window stopped following the unit";

    // The unit falls silent: the message comes 16 s after its last position, once.
    SimUnitSetSilent(unit, 1);
    double silentFrom = timenow;
    UserWarningHook = WatchForSilenceMessage;
    PlatKeyQueuePushAt(KEY_UP, PlatMillis() + 25000);
    WaitKeyFor(40.0f);
    UserWarningHook = [] {};
    ASSERT_GT(SilenceShownAt, 0) << Screen();
    EXPECT_GT(SilenceShownAt, silentFrom + 14.0);
    EXPECT_LT(SilenceShownAt, silentFrom + 17.5);
    EXPECT_EQ(UnitState[0].CommLost, 1);
    EXPECT_EQ(Screen().find("communication lost"), std::string::npos);   // closed by Up-arrow
    RestorePortByIndex(0);
}

// A unit that falls silent and answers again: once it has identified
// itself, the title bar and the main menu's heading both name it.
TEST(EndToEnd, AfterASilenceTitleAndMenuHeadingNameTheUnitAgain) {
    std::string settings = TestTempDir("e2e") + "/CDU.DEF";
    SettingsDefaults(&Settings);
    Settings.DataPort = 2;
    BuildSettingsFileName("x", settings.c_str());
    ASSERT_EQ(WriteSettings(), 1);
    ASSERT_TRUE(SetPortDevice(0, "sim:2612"));
    FreshProgramState();
    StartUp("cdu", settings.c_str(), 0, nullptr);
    SimUnit* unit = SerialSimUnit(0);
    ASSERT_NE(unit, nullptr);
    WaitKeyFor(5.0f);
    BuildMenu();
    DrawMenu();
    SimUnitSetSilent(unit, 1);
    PlatKeyQueuePushAt(KEY_ESC, PlatMillis() + 25000);   // closes "communication lost"
    WaitKeyFor(30.0f);
    ASSERT_EQ(UnitIdent[0].Identified, 0) << "asked for again after the silence";
    SimUnitSetSilent(unit, 0);
    WaitKeyFor(10.0f);
    ASSERT_EQ(UnitIdent[0].Identified, 1);
    std::string screen = Screen();
    std::string title = screen.substr(0, CON_COLS), heading = screen.substr(5 * (CON_COLS + 1) + 51, 29);
    EXPECT_NE(title.find("2612"), std::string::npos) << screen;
    EXPECT_NE(heading.find("2612"), std::string::npos) << screen;
    RestorePortByIndex(0);
    PlatKeyQueueClear();
}

// Restart CDU sets both ports up again. The simulated units live on behind
// them, as real units on their cables do: the Reference Station keeps
// talking and is never reported silent.
TEST(EndToEnd, RestartKeepsTheSimulatedUnitsTalking) {
    int16_t savedMode = ImMode;
    ImMode = 1;
    std::string settings = TestTempDir("e2e") + "/CDU-IM.DEF";
    SettingsDefaults(&Settings);
    BuildSettingsFileName("x", settings.c_str());
    ASSERT_EQ(WriteSettings(), 1);
    ASSERT_TRUE(SetPortDevice(0, "sim:2612"));
    ASSERT_TRUE(SetPortDevice(1, "sim:7412"));
    FreshProgramState();
    StartUp("cdu-im", settings.c_str(), 0, nullptr);
    WaitKeyFor(30.0f);
    SimUnit* navigator = SerialSimUnit(0);
    SimUnit* station = SerialSimUnit(1);
    ASSERT_NE(station, nullptr);
    ASSERT_EQ(UnitIdent[1].Identified, 1);
    ASSERT_EQ(UnitState[1].CommLost, 0);

    SilenceShownAt = -1;
    UserWarningHook = WatchForSilenceMessage;
    PlatKeyQueuePushAt(KEY_ESC, PlatMillis() + 60000);   // closes a wrongly shown message
    for (int restart = 0; restart < 2; restart++) {
        RestartCommand(0);
        EXPECT_EQ(SerialSimUnit(0), navigator);
        EXPECT_EQ(SerialSimUnit(1), station);
        WaitKeyFor(25.0f);
    }
    UserWarningHook = [] {};
    EXPECT_LT(SilenceShownAt, 0) << Screen();
    EXPECT_EQ(UnitState[0].CommLost, 0);
    EXPECT_EQ(UnitState[1].CommLost, 0);
    RestorePortByIndex(0);
    RestorePortByIndex(1);
    SimDevicesForget();
    PlatKeyQueueClear();
    ImMode = savedMode;
}

}  // namespace
