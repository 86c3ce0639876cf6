// The PC setup screens and the About box, driven by keys on the headless
// console with simulated units behind the COM ports: the choices each port
// field offers, the Data Port rule, the ports set up again after a change,
// the identification asked of the units, the debug switch, the display type,
// the product type override, the saved settings file, and the About texts.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/cycle.h"
#include "app/menu.h"
#include "app/nmeaoutputs.h"
#include "app/pcsetup.h"
#include "app/settings.h"
#include "app/startup.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/nmeadest.h"
#include "platform/options.h"
#include "protocol/Request.h"
#include "receiver/ident.h"
#include "receiver/nmeaout.h"
#include "receiver/state.h"
#include "serial/uart.h"
#include "simunit.h"
#include "tui/form.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "tui_harness.h"
#include "tempdir.h"

namespace {

const int SP = ' ', ENTER = KEY_ENTER, ESC = KEY_ESC, DOWN = KEY_DOWN, RIGHT = KEY_RIGHT;
// Choice 2 is None and has no device name to save or replace, so it is left out. SetUp and
// TearDown both walk this list, so a choice added here is replaced and given back alike.
const int PLAIN_CHOICES[] = {0, 1, 3, 4};   // the port choices with a device

int TitleBarDraws;
// Hung on DrawTitleBarHook by SetUp, so a test can tell how many times the title bar was asked for
// without anything being drawn.
void CountTitleBar() { TitleBarDraws++; }
int OpenFailures;
// The comma expression counts the failure and then answers 0. No box opens, so a port that fails
// to open can not swallow keys meant for the screen under test.
int RecordOpenFailure(const char*, const char*) { return ++OpenFailures, 0; }

std::string Screen() {
    // Room for each row with one separator after it, plus the closing null.
    char buf[CON_ROWS * (CON_COLS + 1) + 1];
    ConDumpText(buf, sizeof buf);
    return buf;
}

struct PcSetupTest : testing::Test {
    void SetUp() override {
        savedMode = ImMode;
        savedTitleBar = DrawTitleBarHook;
        savedOpenBox = SerialOpenErrorBox;
        // The old device names are all read before the first one is replaced. The ASSERT in the
        // next loop can leave SetUp early, and TearDown still runs then; with one joint loop it
        // would put back empty names for the choices not yet reached.
        for (int c : PLAIN_CHOICES) savedDevices[c] = PortDevice(c);
        for (int c : PLAIN_CHOICES) ASSERT_TRUE(SetPortDevice(c, "sim:2612"));
        DrawTitleBarHook = CountTitleBar;
        SerialOpenErrorBox = RecordOpenFailure;
        TitleBarDraws = OpenFailures = 0;

        settingsPath = TestTempDir("pcsetup") + "/CDU.DEF";
        // Points the settings file into the test's temporary directory. This has to come before a
        // screen runs, because the background cycle writes the file while the screen waits for
        // keys.
        BuildSettingsFileName("x", settingsPath.c_str());
        SettingsDefaults(&Settings);
        // Color, so that one step of the display type field reaches Monochrome. A test that calls
        // SettingsDefaults again drops this value.
        Settings.DisplayType = 1;
        ReceiverStateInit();
        RingsAllocate();
        SendFlag = RecvFlag = 0;
        BeepCount = 0;
        HarnessStart();
    }
    void TearDown() override {
        RestorePortByIndex(0);
        RestorePortByIndex(1);
        HarnessStop();
        // The names go back only after both ports have been restored above. The entry for choice 2
        // in savedDevices is never filled, and this loop does not touch it.
        for (int c : PLAIN_CHOICES) SetPortDevice(c, savedDevices[c].c_str());
        DrawTitleBarHook = savedTitleBar;
        SerialOpenErrorBox = savedOpenBox;
        ImMode = savedMode;
        unlink(settingsPath.c_str());
    }

    // Sets the ports up from Settings as start-up does, then runs a screen on
    // the keys (a list ending with 0). Late Esc keys end a screen that lost
    // its keys, so that a fault fails the test instead of hanging it.
    void Run(int (*screen)(int16_t), const std::vector<int>& keys) {
        // The caller must have filled Settings, ImMode and the device names by now, as these three
        // calls act on them. A change made to Settings later would reach the ports only through
        // the screen.
        ApplySettings();
        SelectColourScheme();
        SetupPorts();
        for (int p = 0; p < 2; p++) {   // nothing left queued for the units by earlier cases
            // Comes after SetupPorts on purpose: whatever that queued or sent is dropped here, so
            // a query found later by UnitWasAsked was caused by the screen and not by the first
            // set-up.
            ClearUnitTables(p);
            IdentState[p] = 0;
            // A unit outlives the port's reopening: forget what it heard before.
            if (SimUnit* unit = SerialSimUnit(p)) SimUnitClearReceived(unit);
        }
        // A copy, because the list must end with 0 and the caller's is const. It has to live until
        // screen returns, which it does, being local to this call.
        std::vector<int> list = keys;
        list.push_back(0);
        HarnessKeys(list.data());
        static const int rescue[] = {ESC, ESC, ESC, ESC, 0};
        HarnessKeysLater(rescue, 600000);
        // Returns when the keys have closed the screen, so a test's checks see the state left
        // after the last Esc. The console keeps its text, which is why Screen and ScreenText still
        // work then.
        screen(0);
    }

    // The settings as the background cycle wrote them to the file.
    bool SavedSettings(SettingsBlock* out) {
        std::ifstream in(settingsPath, std::ios::binary);
        // The extra parentheses round the first iterator keep this from being parsed as a function
        // declaration. A missing file gives an empty string, which the size check below turns into
        // false.
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.size() != SETTINGS_SIZE) return false;
        SettingsFromBytes(out, (const unsigned char*)bytes.data());
        return true;
    }

    int16_t savedMode;
    void (*savedTitleBar)();
    int (*savedOpenBox)(const char*, const char*);
    std::string savedDevices[PORT_CHOICES];
    std::string settingsPath;
};

// Whether a port's simulated unit received a line starting with query within
// one retransmission interval.
bool UnitWasAsked(int port, const char* query) {
    // Time moves on only through BackgroundCycle, so the loop has to call it. The whole interval
    // is run even if the query is already there. Lines received while the screen was open count
    // too, since nothing is cleared here.
    double until = timenow + RETRANSMIT_INTERVAL_S;
    while (timenow < until) BackgroundCycle();
    SimUnit* unit = SerialSimUnit(port);
    // A port with no simulated unit behind it counts as not asked.
    if (!unit) return false;
    for (int i = 0; i < SimUnitReceivedCount(unit); i++)
        if (strncmp(SimUnitReceivedLine(unit, i), query, strlen(query)) == 0) return true;
    return false;
}

TEST_F(PcSetupTest, CduPortOffersTwoChoicesUnlessDebugOrALaterChoice) {
    struct Case { const char* label; uint8_t debug; int16_t start; std::vector<int> keys; int16_t want; };
    // With debug off the field goes round 0 and 1, so two steps from 0 end at 0 and minus from 0
    // gives 1. With debug on, or with 3 or 4 held at the start, it goes round 0 to 4: minus from 0
    // gives 4, and one step from 3 gives 4.
    const Case cases[] = {
        {"debug off: one step from COM1 is COM2",      0, 0, {SP, ENTER, ESC},      1},
        {"debug off: two steps come back to COM1",     0, 0, {SP, SP, ENTER, ESC},  0},
        {"debug off: minus from COM1 wraps to COM2",   0, 0, {'-', ENTER, ESC},     1},
        {"debug on: two steps reach None",             1, 0, {SP, SP, ENTER, ESC},  2},
        {"a later choice held offers all five",        0, 3, {SP, ENTER, ESC},      4},
        {"debug on: minus from COM1 is COM4(2)",       1, 0, {'-', ENTER, ESC},     4},
        {"debug off: letter N finds nothing offered",  0, 0, {'N', ENTER, ESC},     0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SettingsDefaults(&Settings);
        Settings.DataPort = 2;   // no separate data port: nothing else reacts
        Settings.EnableDebug = c.debug;
        Settings.CduPort = c.start;
        // Without this an earlier case's file could satisfy SavedSettings. It also means that the
        // cases ending on their starting choice must still write the file.
        unlink(settingsPath.c_str());
        Run(PcSetup, c.keys);
        EXPECT_EQ(Settings.CduPort, c.want);
        EXPECT_EQ(Ports[0].Choice, c.want);   // set up again from the new choice
        SettingsBlock saved;
        ASSERT_TRUE(SavedSettings(&saved));
        EXPECT_EQ(saved.CduPort, c.want);
        EXPECT_EQ(saved.DataPort, 2);
        // Removes what Run left waiting, such as the late Esc keys, which could otherwise close
        // the next case's screen too soon.
        HarnessDrainKeys();
    }
}

TEST_F(PcSetupTest, DataPortNeverSharesTheCduPort) {
    struct Case {
        const char* label; int16_t cdu, data; std::vector<int> keys;
        int16_t wantCdu, wantData; int wantBeeps; bool wantDataPortOpen;
    };
    // Data Port 2 means no separate port. In the first case minus takes it from 1 to 0, which the
    // CDU port holds, so it falls to 2 with a beep. In the third the CDU port moves from 0 to 1,
    // the data port's COM; the data port gives way and becomes 2, this time without a beep.
    const Case cases[] = {
        {"Data Port onto the CDU port's COM beeps", 0, 1, {DOWN, '-', ENTER, ESC},        0, 2, 1, false},
        {"Data Port on the other COM is set up",    0, 2, {DOWN, '-', ENTER, ESC},        0, 1, 0, true},
        {"CDU Port onto the data port's COM",       0, 1, {SP, ENTER, ESC},               1, 2, 0, false},
        {"data rate without a data port beeps",     0, 2, {DOWN, RIGHT, SP, ENTER, ESC},  0, 2, 1, false},
        {"data rate on a data port sets it up",     1, 0, {DOWN, RIGHT, SP, ENTER, ESC},  1, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SettingsDefaults(&Settings);
        Settings.CduPort = c.cdu;
        Settings.DataPort = c.data;
        unlink(settingsPath.c_str());
        // Beeps are counted for each case, while OpenFailures is zeroed only in SetUp and so must
        // stay 0 over the whole table.
        BeepCount = 0;
        Run(PcSetup, c.keys);
        EXPECT_EQ(Settings.CduPort, c.wantCdu);
        EXPECT_EQ(Settings.DataPort, c.wantData);
        EXPECT_EQ(BeepCount, c.wantBeeps);
        EXPECT_EQ(Ports[1].Initialised && Ports[1].Base != 0, c.wantDataPortOpen);
        // Checked only for an open port: when Data Port is 2 the test makes no claim about what
        // Ports[1].Choice still holds.
        if (c.wantDataPortOpen) { EXPECT_EQ(Ports[1].Choice, c.wantData); }
        EXPECT_EQ(OpenFailures, 0);
        SettingsBlock saved;
        ASSERT_TRUE(SavedSettings(&saved));
        EXPECT_EQ(saved.DataPort, c.wantData);
        // Data shares the control port exactly when there is no separate data port, so this flag
        // must follow each change of Data Port, including the ones the screen makes by itself.
        EXPECT_EQ(Settings.DataOnControlPort, c.wantData == 2 ? 1 : 0);
        HarnessDrainKeys();
    }
}

// The unit talks at 4800 bits/s: the PC's change to its rate is heard.
TEST_F(PcSetupTest, CduPortChangeAsksTheUnitForIdentification) {
    // The port is first set up at 9600, where this unit can not understand it. The query is heard
    // only if the port was really set up again with rate index 3; a change to Settings alone would
    // fail the last check.
    ASSERT_TRUE(SetPortDevice(0, "sim:2612,baud=4800"));
    Settings.DataPort = 2;
    Run(PcSetup, {RIGHT, '-', ENTER, ESC});   // CDU Port Baud Rate 9600 -> 4800
    EXPECT_EQ(Settings.CduBaud, 3);
    EXPECT_EQ(Ports[0].BaudIndex, 3);
    EXPECT_TRUE(UnitWasAsked(0, "$CDGPQ,035"));
}

TEST_F(PcSetupTest, ImPortChangesSetBothPortsUpAndAskBothUnits) {
    // Each unit talks at the rate the PC is set to, so that it hears the question.
    struct Case {
        const char* label; std::vector<int> keys;
        int16_t wantAssign, wantData, wantNavBaud, wantRefBaud;
        const char* com1; const char* com2;
    };
    // The cases rely on the defaults being assignment 0, data port 1 and rate index 4 for both
    // units. One step up gives 5, one down gives 3, and swapping turns 0 and 1 into 1 and 0 with
    // the rates kept.
    const Case cases[] = {
        {"Navigator rate",         {DOWN, SP, ENTER, ESC},         0, 1, 5, 4, "sim:2612,baud=19200", "sim:7412"},
        {"Reference Station rate", {DOWN, RIGHT, '-', ENTER, ESC}, 0, 1, 4, 3, "sim:2612", "sim:7412,baud=4800"},
        {"assignments swapped",    {SP, ENTER, ESC},               1, 0, 4, 4, "sim:2612", "sim:7412"},
    };
    ImMode = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Set for each case, before Run opens the ports, since the case before may have left a
        // unit talking at another rate.
        ASSERT_TRUE(SetPortDevice(0, c.com1));
        ASSERT_TRUE(SetPortDevice(1, c.com2));
        SettingsDefaults(&Settings);
        unlink(settingsPath.c_str());
        Run(PcCduSetup, c.keys);
        EXPECT_EQ(Settings.CduPort, c.wantAssign);
        EXPECT_EQ(Settings.DataPort, c.wantData);
        EXPECT_EQ(Ports[0].Choice, c.wantAssign);
        EXPECT_EQ(Ports[1].Choice, c.wantData);
        EXPECT_EQ(Ports[0].BaudIndex, c.wantNavBaud);
        EXPECT_EQ(Ports[1].BaudIndex, c.wantRefBaud);
        EXPECT_TRUE(UnitWasAsked(0, "$CDGPQ,035"));
        // The call before has already used up one interval. That does no harm, because the lines
        // this unit received meanwhile are still kept.
        EXPECT_TRUE(UnitWasAsked(1, "$CDGPQ,035"));
        SettingsBlock saved;
        ASSERT_TRUE(SavedSettings(&saved));
        EXPECT_EQ(saved.CduPort, c.wantAssign);
        EXPECT_EQ(saved.DataPort, c.wantData);
        HarnessDrainKeys();
    }
}

TEST_F(PcSetupTest, DebugOffStopsBothMonitors) {
    struct Case { const char* label; int16_t im; int (*screen)(int16_t); std::vector<int> keys; };
    const Case cases[] = {
        {"PC Setup",     0, PcSetup,    {DOWN, DOWN, DOWN, DOWN, SP, ENTER, ESC}},
        {"PC CDU Setup", 1, PcCduSetup, {DOWN, DOWN, SP, ENTER, ESC}},   // Navigator's label reaches down to it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ImMode = c.im;
        SettingsDefaults(&Settings);
        // The IM program talks to two units and needs both ports; the CDU program here has one
        // unit and no separate data port.
        Settings.DataPort = ImMode ? 1 : 2;
        Settings.EnableDebug = 1;
        // Both monitors are on beforehand, so the zeros checked below can only come from switching
        // debug off.
        SendFlag = RecvFlag = 1;
        unlink(settingsPath.c_str());
        Run(c.screen, c.keys);
        EXPECT_EQ(Settings.EnableDebug, 0);
        EXPECT_EQ(DebugEnabled, 0);
        EXPECT_EQ(SendFlag, 0);
        EXPECT_EQ(RecvFlag, 0);
        EXPECT_EQ(Screen().find("Product Type"), std::string::npos);   // debug-only field gone
        SettingsBlock saved;
        ASSERT_TRUE(SavedSettings(&saved));
        EXPECT_EQ(saved.EnableDebug, 0);
        HarnessDrainKeys();
    }
}

std::string ProductShown;
void WatchProductType() {
    // Runs while the screen is up and keeps just the first reading. Later calls, made after the
    // key has changed the field to All, must not replace it.
    if (ProductShown.empty()) ProductShown = ScreenText(21, 70, 7);
}

TEST_F(PcSetupTest, ProductTypeShowsAndOverridesTheUnitType) {
    Settings.DataPort = 2;
    Settings.EnableDebug = 1;
    UnitState[0].UnitType = UT_2612;
    ProductShown.clear();
    HarnessProbe = WatchProductType;
    // The field shows unit type UT_2612 as 7612. One step moves it to All, and the choice lands in
    // UnitState, the type the program works with, not merely in the field.
    Run(PcSetup, {DOWN, DOWN, DOWN, DOWN, RIGHT, SP, ENTER, ESC});   // 7612 -> All
    EXPECT_EQ(ProductShown, " 7612  ");
    EXPECT_EQ(UnitState[0].UnitType, UT_ALL);
}

TEST_F(PcSetupTest, StationNameRedrawsTheTitleBar) {
    Settings.DataPort = 2;
    Run(PcSetup, {DOWN, DOWN, 'N', 'o', 'r', 't', 'h', ENTER, ESC});
    EXPECT_STREQ(Settings.StationName, "North");
    // Exactly one redraw for five typed letters: the title bar follows the accepted name, not each
    // key.
    EXPECT_EQ(TitleBarDraws, 1);
    SettingsBlock saved;
    ASSERT_TRUE(SavedSettings(&saved));
    EXPECT_STREQ(saved.StationName, "North");
}

TEST_F(PcSetupTest, DisplayTypeSelectsTheSchemeAndRedraws) {
    Settings.DataPort = 2;
    Run(PcSetup, {DOWN, DOWN, DOWN, SP, ENTER, ESC});   // Color -> Monochrome
    EXPECT_EQ(Settings.DisplayType, 0);
    // The active scheme is a copy of one row of ColourSchemes, picked by the display type, so the
    // contents are compared.
    EXPECT_EQ(memcmp(ColourScheme, ColourSchemes[0], sizeof ColourScheme), 0);
    EXPECT_EQ(CellAttr(6, 1), SlotAttr(SLOT_FRAME));             // the frame drawn again
    EXPECT_NE(Screen().find(" PC Setup "), std::string::npos);
}

TEST_F(PcSetupTest, AboutBoxShowsTheProgramAndItsUnits) {
    struct Case { const char* label; int16_t im; const char* title; const char* port1; };
    const Case cases[] = {
        {"CDU program", 0, "QUENDRAL GPS Control and Display Unit (CDU) Program", ""},
        {"IM program",  1, "QUENDRAL GPS Integrity Monitor (IM) Program", "7412  Reference Station"},
    };
    strcpy(UnitIdent[0].Product, "2612");
    strcpy(UnitIdent[0].Option, "A");
    strcpy(UnitIdent[0].Software, "1.23");
    strcpy(UnitIdent[0].Baseband, "4.56");
    strcpy(UnitIdent[1].Product, "7412");
    strcpy(UnitIdent[1].Option, "");
    strcpy(UnitIdent[1].Software, "2.10");
    // The operating mode gives the name beside the product: 0 shows Navigator, 1 shows Reference
    // Station.
    LastOperatingMode[0] = 0;
    LastOperatingMode[1] = 1;
    char release[40];
    // Formatted here from the same stamp the box uses, so the check holds whenever the program was
    // built.
    FormatReleaseText(release, sizeof release, ReleaseText);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ImMode = c.im;
        Settings.DataPort = 2;
        Run(AboutBox, {SP, ENTER, ESC});   // nothing to edit; Esc leaves
        std::string title = c.title;
        // Titles are centred on column 40. The IM title has 43 characters, so it starts at 40 - 21
        // = 19; the CDU title has 51 and starts at 15.
        int start = 40 - (int)title.size() / 2;
        EXPECT_EQ(ScreenText(8, start, (int)title.size()), title);
        EXPECT_EQ(CellAttr(8, start), SlotAttr(SLOT_ABOUT_TITLE));
        EXPECT_EQ(ScreenText(10, 20, 6), "3.11  ");
        EXPECT_EQ(ScreenText(12, 20, (int)strlen(release)), release);
        EXPECT_EQ(ScreenText(14, 12, 16), "2612A  Navigator");
        EXPECT_EQ(ScreenText(14, 50, 4), "1.23");
        EXPECT_EQ(ScreenText(14, 70, 4), "4.56");
        std::string port1 = c.port1;
        // Padded to the full 23 columns, so in the CDU program the row must be blank although
        // UnitIdent[1] is filled in: the mode decides whether the second unit shows.
        EXPECT_EQ(ScreenText(16, 12, 23), port1 + std::string(23 - port1.size(), ' '));
        EXPECT_EQ(ScreenText(16, 40, 8), c.im ? "Software" : "        ");
        EXPECT_EQ(ScreenText(16, 50, 4), c.im ? "2.10" : "    ");
        HarnessDrainKeys();
    }
    // UnitIdent is global and TearDown does not reset it, so later tests would find these units.
    BlankUnitIdent(0);
    BlankUnitIdent(1);
}

// The NMEA pseudo-terminals are named on row 18; without one the row is empty.
TEST_F(PcSetupTest, AboutBoxNamesTheNmeaPseudoTerminal) {
    ImMode = 0;
    Run(AboutBox, {ESC});
    EXPECT_EQ(ScreenText(18, 10, 60), std::string(60, ' '));
    HarnessDrainKeys();
    CommandLine line{};
    char reason[160];
    ASSERT_EQ(NmeaDestParse("pty", &line.NmeaOut[0], reason, sizeof reason), 1);
    // Set by hand, because only the destination was parsed here and not a whole command line.
    line.NmeaOutCount = 1;
    ASSERT_EQ(NmeaOutputsStart(&line, "cdu", stderr), 1);
    std::string name = NmeaOutputsPtyNames();
    ASSERT_EQ(name.rfind("/dev/pts/", 0), 0u) << name;
    Run(AboutBox, {ESC});
    EXPECT_EQ(ScreenText(18, 10, 8), "NMEA pty");
    EXPECT_EQ(ScreenText(18, 20, (int)name.size()), name);
    HarnessDrainKeys();
    // The pseudo-terminal would outlive the fixture and still be named on row 18, and epochs would
    // still be wanted for port 0.
    NmeaDestCloseAll();
    NmeaWanted[0] = 0;
}

TEST(PcSetupRelease, CompilerStampBecomesTheShownRelease) {
    struct Case { const char* label; const char* stamp; const char* want; };
    // The compiler pads a one-digit day with a space, which becomes 0. A second space goes between
    // year and time, so the result is one character longer than the stamp.
    const Case cases[] = {
        {"one-digit day gets its zero", "Dec  7 1993 11:47:12", "Dec 07 1993  11:47:12"},
        {"two-digit day kept",          "Jan 31 2025 09:05:00", "Jan 31 2025  09:05:00"},
        {"another form copied",         "unknown",              "unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        char out[40];
        FormatReleaseText(out, sizeof out, c.stamp);
        EXPECT_STREQ(out, c.want);
    }
}

TEST_F(PcSetupTest, InitWiresTheMenuAndTheFirstRunScreen) {
    MenuAction savedActions[ACT_COUNT];
    // The menu table and the hook are global; both are copied before PcSetupInit overwrites them
    // and put back at the end.
    memcpy(savedActions, MenuActions, sizeof MenuActions);
    void (*savedHook)() = PcSetupHook;
    PcSetupInit();
    EXPECT_EQ(MenuActions[ACT_PC_SETUP], PcSetup);
    EXPECT_EQ(MenuActions[ACT_PC_CDU_SETUP], PcCduSetup);
    EXPECT_EQ(MenuActions[ACT_ABOUT], AboutBox);
    struct Case { int16_t im; const char* title; };
    const Case cases[] = {{0, " PC Setup "}, {1, " PC CDU Setup "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ImMode = c.im;
        SettingsDefaults(&Settings);
        ApplySettings();
        SetupPorts();
        // Queued before the call, since the hook does not return until the screen is closed. Run
        // is not used here, so there are no late Esc keys to help.
        PlatKeyQueuePush(ESC);
        // PcSetupInit ran once, before either case, so the hook must look at ImMode when it is
        // called to open the right screen.
        PcSetupHook();
        EXPECT_EQ(ScreenText(6, 40 - (int)strlen(c.title) / 2, (int)strlen(c.title)), c.title);
    }
    memcpy(MenuActions, savedActions, sizeof MenuActions);
    PcSetupHook = savedHook;
}

}  // namespace
