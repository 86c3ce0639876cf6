// Navigation Control against a simulated unit: what the unit reports is
// shown, an edit goes out as exactly the sentence of its group, a refused
// send reloads the unit's own value, a silent unit leaves the screen before
// the form is drawn, and the fields of another unit type are neither drawn
// nor reachable. Also the sending step of the screen runner.
#include "screen_harness.h"
#include "receiver/config.h"
#include "receiver/state.h"
#include "screens/navcontrol.h"
#include "screens/runner.h"
#include "simunit.h"
#include "tui/form.h"
#include "tui/keys.h"
#include "tui_harness.h"

namespace {

const int TAB = KEY_TAB, ENTER = KEY_ENTER, ESC = KEY_ESC, SP = ' ', DEL = KEY_DEL;
const char* const Helps[] = {
    "Dynamic = normal", "Select 2D vs 3D", "Minimum Satellite elevation", "Timeout when unit reverts",
    "Maximum Horizontal acc", "Select Diff nav mode", "Maximum Vertical Dilution", "Maximum Vertical acc",
    "Maximum Horizontal Dilution", "Method for selecting",
};
const char* const Keys = "<ESC>=Exit  <SPACE>=Toggle choice  <ENTER>=Save choice";

class NavControlTest : public ScreenTest {};

TEST_F(NavControlTest, ShowsTheUnitsSettingsAndSendsAnEditedGroup) {
    StartWith("2612");
    static const KeyStep steps[] = {
        {Keys, {TAB, TAB, TAB, TAB, TAB, 0}},
        {Helps[NC_ELEV_MASK], {'1', '5', ENTER, 0}},
        {Helps[NC_ELEV_MASK], {ESC, 0}},
        {0, {0}},
    };
    EXPECT_EQ(Run(NavigationControl, steps), 0);
    EXPECT_EQ(StepsLeft(), 0);
    EXPECT_EQ(Commands(), std::vector<std::string>{"$PXKRG,001,1,,2.000,1.000,10,10,15,U, 0100"});
    EXPECT_TRUE(RowHas(10, " Dynamic ")) << Screen();
    EXPECT_TRUE(RowHas(10, " Auto "));
    EXPECT_EQ(ScreenText(20, 66, 3), "30 ");
    EXPECT_EQ(ScreenText(10, 66, 5), "2.000");
    EXPECT_TRUE(RowHas(14, " Auto "));
    EXPECT_EQ(ScreenText(14, 30, 2), "10");
    EXPECT_EQ(ScreenText(14, 48, 2), "15");
    EXPECT_EQ(ScreenText(14, 66, 5), "1.000");
    EXPECT_EQ(ScreenText(19, 30, 2), "10");
    EXPECT_EQ(ScreenText(10, 73, 3), "m/s");
    EXPECT_EQ(ScreenText(9, 76, 1), "2");
    EXPECT_EQ(ScreenText(14, 52, 3), "deg");
    EXPECT_EQ(ScreenText(20, 71, 3), "min");
    EXPECT_EQ(Screen().find("Selection"), std::string::npos) << "a 2600 field on a 2612";

    // The unit keeps the change: opened again, the screen shows it.
    static const KeyStep again[] = {{Keys, {ESC, 0}}, {0, {0}}};
    Run(NavigationControl, again);
    EXPECT_EQ(ScreenText(14, 48, 2), "15");
    EXPECT_TRUE(Commands().empty());
}

TEST_F(NavControlTest, ARefusedSendReloadsWhatTheUnitHolds) {
    StartWith("2612");
    // Warm start limit -1 is out of the unit's range; Position Known needs a
    // known position first. Both are refused, and the reload shows the unit's values.
    static const KeyStep steps[] = {
        {Keys, {TAB, TAB, TAB, TAB, TAB, TAB, TAB, TAB, 0}},
        {Helps[NC_WARM_START], {'-', '1', ENTER, 0}},
        {"Illegal value", {ENTER, 0}},
        {Keys, {KEY_HOME, 0}},
        {Helps[NC_MODE], {SP, SP, ENTER, 0}},
        {"User must input Known Position First", {ENTER, 0}},
        {Helps[NC_MODE], {ESC, 0}},
        {0, {0}},
    };
    Run(NavigationControl, steps);
    EXPECT_EQ(StepsLeft(), 0) << Screen();
    EXPECT_EQ(Commands(), (std::vector<std::string>{"$PXKRG,032,-1", "$PXKRG,023,K,U,V,100,0,0,0"}));
    EXPECT_EQ(ScreenText(20, 66, 3), "30 ");
    EXPECT_TRUE(RowHas(10, " Dynamic "));
    EXPECT_EQ(UnitState[0].Dynamics, 0);
}

// A number beyond the range of a double is refused by the editor (no
// floating-point trap), and nothing is sent.
TEST_F(NavControlTest, AnOverflowingNumberIsRefused) {
    StartWith("2612");
    static const KeyStep steps[] = {
        {Keys, {TAB, TAB, 0}},
        {Helps[NC_HORIZ_ACCEL], {'1', 'e', '3', '0', '9', ENTER, 0}},
        {Helps[NC_HORIZ_ACCEL], {ESC, ESC, 0}},
        {0, {0}},
    };
    BeepCount = 0;
    EXPECT_EQ(Run(NavigationControl, steps), 0);
    EXPECT_EQ(StepsLeft(), 0) << Screen();
    EXPECT_GT(BeepCount, 0);
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(NavParamsForm.HorizAccel, 2.0f);
}

// A change left without Enter is found by Esc: Enter in the warning sends it.
TEST_F(NavControlTest, EscapeOffersToSendAnUnsentChange) {
    StartWith("2612");
    static const KeyStep steps[] = {
        {Keys, {TAB, SP, TAB, ESC, 0}},   // Constrain Altitude to 2D, then away and out
        {"Changed field(s) have not been sent.", {ENTER, 0}},
        {Helps[NC_ALTITUDE], {ESC, 0}},
        {0, {0}},
    };
    Run(NavigationControl, steps);
    EXPECT_EQ(StepsLeft(), 0) << Screen();
    EXPECT_EQ(Commands(), std::vector<std::string>{"$PXKRG,001,2,,2.000,1.000,10,10,5,U, 0100"});
}

TEST_F(NavControlTest, AModeChangeBecomesTheUnitsDynamics) {
    StartWith("7412");
    static const KeyStep steps[] = {
        {Helps[NC_MODE], {SP, SP, ENTER, 0}},   // Position Known, Dynamic, Static
        {Helps[NC_MODE], {ESC, 0}},
        {0, {0}},
    };
    Run(NavigationControl, steps);
    EXPECT_EQ(StepsLeft(), 0) << Screen();
    EXPECT_EQ(Commands(), std::vector<std::string>{"$PXKRG,023,S,U,V,100,0,0,0"});
    EXPECT_EQ(UnitState[0].Dynamics, 1);
}

TEST_F(NavControlTest, ASilentUnitLeavesBeforeTheFormIsDrawn) {
    StartWith("2612");
    SimUnitSetSilent(Unit, 1);
    static const KeyStep steps[] = {{"Please wait", {ESC, 0}}, {0, {0}}};
    EXPECT_EQ(Run(NavigationControl, steps), 0);
    EXPECT_EQ(StepsLeft(), 0);
    std::string s = Screen();
    EXPECT_NE(s.find(" Navigation Control "), std::string::npos);
    EXPECT_EQ(s.find("Constrain Altitude"), std::string::npos) << s;
    EXPECT_TRUE(Commands().empty());
}

// On a 2600 the mode and vertical acceleration are neither drawn nor
// reachable, and the satellite selection is: Tab visits the other fields in
// their places' order and comes back. A change of the selection sends the
// whole record that the unit reported (its first member set by the start-up).
TEST_F(NavControlTest, On2600OnlyItsFieldsAreDrawnAndReachable) {
    StartWith("2600");
    static const KeyStep steps[] = {
        {Helps[NC_ALTITUDE], {TAB, 0}},
        {Helps[NC_HORIZ_ACCEL], {TAB, 0}},
        {Helps[NC_DIFF_NAV], {TAB, 0}},
        {Helps[NC_VDOP], {TAB, 0}},
        {Helps[NC_ELEV_MASK], {TAB, 0}},
        {Helps[NC_HDOP], {TAB, 0}},
        {Helps[NC_CONSTELLATION], {TAB, 0}},
        {Helps[NC_WARM_START], {TAB, 0}},
        {Helps[NC_ALTITUDE], {KEY_END, 0}},
        {Helps[NC_WARM_START], {KEY_SHIFT_TAB, 0}},
        {Helps[NC_CONSTELLATION], {SP, ENTER, 0}},
        {Helps[NC_CONSTELLATION], {ESC, 0}},
        {0, {0}},
    };
    Run(NavigationControl, steps);
    EXPECT_EQ(StepsLeft(), 0) << Screen();
    std::string s = Screen();
    EXPECT_EQ(s.find("Navigation Mode"), std::string::npos);
    EXPECT_EQ(s.find("Vert Accel"), std::string::npos);
    EXPECT_NE(s.find("Constellation"), std::string::npos);
    EXPECT_TRUE(RowHas(20, "4 High/2 Best"));
    EXPECT_EQ(Commands(), std::vector<std::string>{"$PXKRG,039,5,0,1,0,0,0,0,0,"});
}

// ---- the runner's sending step ----

int Sends[3];
int16_t SendA() { return Sends[0]++, 1; }
int16_t SendB() { return Sends[1]++, 0; }
int16_t SendOther() { return Sends[2]++, 1; }

TEST(SettingsRunner, OneSentencePerGroupAndTheFlagsItCarries) {
    int8_t v[6] = {};
    FldDesc form[] = {
        {&v[0], "a", 1, 1, 1, 0, nullptr, FT_INT, 0, 1, 1, UT_ALL},
        {&v[1], "b", 2, 1, 1, 0, nullptr, FT_INT, 0, 2, 1, UT_ALL},
        {&v[2], "c", 3, 1, 1, 0, nullptr, FT_INT, 0, 3, 1, UT_ALL},
        {&v[3], "d", 4, 1, 1, 0, nullptr, FT_INT, 0, 4, 1, UT_ALL},
        {&v[4], "e", 5, 1, 1, 0, nullptr, FT_INT, 0, 5, 1, UT_ALL},
        {},
    };
    const SendRule rules[] = {
        {0, SendA, FieldBit(0) | FieldBit(2)},
        {2, SendA, FieldBit(0) | FieldBit(2)},
        {3, SendB, 0},
        {RULE_OTHER, SendOther, FieldBit(4)},
        {RULE_END, 0, 0},
    };
    struct Case { const char* label; int changed; int wantA, wantB, wantOther, ok; };
    const Case cases[] = {
        {"two fields of one group: one send", 0x05, 1, 0, 0, 1},
        {"a refused send fails the pass", 0x0C, 1, 1, 0, 0},
        {"a field without its own row", 0x02, 0, 0, 1, 1},
        {"the other row carries its fields", 0x12, 0, 0, 1, 1},
        {"nothing changed", 0x00, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        Sends[0] = Sends[1] = Sends[2] = 0;
        for (int i = 0; i < 5; i++) form[i].flags = (c.changed >> i & 1) ? FF_CHANGED : 0;
        EXPECT_EQ(SendChangedFields(form, rules), c.ok) << c.label;
        EXPECT_EQ(Sends[0], c.wantA) << c.label;
        EXPECT_EQ(Sends[1], c.wantB) << c.label;
        EXPECT_EQ(Sends[2], c.wantOther) << c.label;
        for (int i = 0; i < 5; i++) EXPECT_EQ(form[i].flags & FF_CHANGED, 0) << c.label << " field " << i;
    }
}

}  // namespace
