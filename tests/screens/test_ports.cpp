// The receiver port screens against a simulated unit: rates of several
// ports in one sentence, the link's own port moving the PC along, the rates
// a 2600 or the PC cannot take, a unit that did not report its control
// port, and the port roles with a refused and an unanswered send.
#include "screen_harness.h"
#include "app/settings.h"
#include "protocol/Request.h"
#include "receiver/config.h"
#include "receiver/ident.h"
#include "receiver/state.h"
#include "screens/ports.h"
#include "serial/uart.h"
#include "simunit.h"
#include "tui/keys.h"
#include "tui_harness.h"

namespace {

const int TAB = KEY_TAB, ENTER = KEY_ENTER, ESC = KEY_ESC, SP = ' ';
const char* const RateHelp = "Port bit rate in bits/second";

class PortsTest : public ScreenTest {
protected:
    // A command sent to the unit and acknowledged, as a screen would.
    void Tell(int id, const char* body) { ASSERT_EQ(SendAndWait(id, body, 15, 0), 1); Commands(); }
};

TEST_F(PortsTest, RatesOfTwoPortsGoOutInOneSentence) {
    StartWith("2612");
    static const KeyStep steps[] = {
        {RateHelp, {TAB, TAB, SP, TAB, SP, SP, ENTER, 0}},   // port 3 to 9600, port 4 to 19200
        {RateHelp, {ESC, 0}},
        {0, {0}},
    };
    Run(ReceiverPortConfig, steps);
    EXPECT_EQ(StepsLeft(), 0) << Screen();
    EXPECT_EQ(Commands(), std::vector<std::string>{"$PXKRG,070,9600,N,8,9600,N,8,9600,N,8,19200,N,8"});
    std::string s = Screen();
    EXPECT_NE(s.find("Receiver Port Configuration"), std::string::npos);
    EXPECT_TRUE(RowHas(8, "Port 1") && RowHas(8, "Port 4"));
    EXPECT_EQ(ScreenText(12, 65, 5), "19200");
    EXPECT_EQ(ScreenText(16, 8, 5), "None ");
    EXPECT_EQ(ScreenText(20, 10, 1), "8");
    // Opened again: the unit holds the new rates.
    static const KeyStep again[] = {{RateHelp, {ESC, 0}}, {0, {0}}};
    Run(ReceiverPortConfig, again);
    EXPECT_EQ(ScreenText(12, 46, 4), "9600");
    EXPECT_EQ(ScreenText(12, 65, 5), "19200");
}

TEST_F(PortsTest, TheLinksPortMovesThePcAlong) {
    StartWith("2612");
    Settings.CduBaud = 4;   // 9600
    static const KeyStep steps[] = {
        {RateHelp, {SP, ENTER, 0}},   // port 1, the control port, to 19200
        {RateHelp, {ESC, 0}},
        {0, {0}},
    };
    Run(ReceiverPortConfig, steps);
    EXPECT_EQ(StepsLeft(), 0) << Screen();
    std::vector<std::string> sent = Commands();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0], "$PXKRG,070,19200,N,8,9600,N,8,4800,N,8,4800,N,8");
    EXPECT_EQ(Settings.CduBaud, 5);
    EXPECT_EQ(Ports[0].BaudIndex, 5);
    EXPECT_EQ(SimUnitLinkRate(Unit), 19200);
    // Communication was established again at the new rate and the reload
    // shows what the unit now holds.
    EXPECT_EQ(UnitIdent[0].Identified, 1);
    EXPECT_EQ(ScreenText(12, 8, 5), "19200");
}

struct RefusedRate { const char* label; const char* model; const char* roles; int keys[8]; const char* box; };

TEST_F(PortsTest, RatesThatCannotBeTakenSendNothing) {
    static const RefusedRate cases[] = {
        {"600 on any unit", "2612", nullptr, {SP, SP, SP, SP, ENTER, 0}, "Baud rate not supported by CDU"},
        {"19200 on a 2600", "2600", "2,1,0,3,0,0,0,0,", {SP, ENTER, 0}, "Baud rate not supported by RV2600"},
    };
    for (const RefusedRate& c : cases) {
        StartWith(c.model);
        if (c.roles) Tell(71, c.roles);   // the 2600's control port on its port 2
        static KeyStep steps[4];
        steps[0] = {RateHelp, {0}, nullptr};
        memcpy(steps[0].Keys, c.keys, sizeof c.keys);
        steps[1] = {c.box, {ENTER, 0}, nullptr};
        steps[2] = {RateHelp, {ESC, 0}, nullptr};
        steps[3] = {0, {0}, nullptr};
        Run(ReceiverPortConfig, steps);
        EXPECT_EQ(StepsLeft(), 0) << c.label << "\n" << Screen();
        EXPECT_TRUE(Commands().empty()) << c.label;
        // The reload shows the unit's own rates again.
        EXPECT_TRUE(RowHas(12, "9600")) << c.label;
        EXPECT_FALSE(RowHas(12, "19200")) << c.label;
        TearDown();
    }
}

TEST_F(PortsTest, On2600Port1KeepsItsRate) {
    StartWith("2600");
    static const KeyStep steps[] = {{RateHelp, {KEY_HOME, SP, ENTER, 0}}, {RateHelp, {ESC, 0}}, {0, {0}}};
    Run(ReceiverPortConfig, steps);
    EXPECT_EQ(StepsLeft(), 0) << Screen();
    // Home goes to port 2's rate: the only change is there.
    EXPECT_EQ(Commands(), std::vector<std::string>{"$PXKRG,070,9600,N,8,19200,N,8,4800,N,8,4800,N,8"});
    EXPECT_EQ(PortConfigForm[0].flags & (FF_READONLY | FF_NOFRAME), FF_READONLY | FF_NOFRAME);
}

TEST_F(PortsTest, WithoutAReportedControlPortNoChangeMovesThePc) {
    StartWith("2612");
    Tell(71, "0,2,0,3,4,0,0,0,");   // no port is the control port
    Settings.CduBaud = 4;
    static const KeyStep steps[] = {{RateHelp, {SP, ENTER, 0}}, {RateHelp, {ESC, 0}}, {0, {0}}};
    Run(ReceiverPortConfig, steps);
    EXPECT_EQ(StepsLeft(), 0) << Screen();
    EXPECT_EQ(Commands(), std::vector<std::string>{"$PXKRG,070,19200,N,8,9600,N,8,4800,N,8,4800,N,8"});
    EXPECT_EQ(Settings.CduBaud, 4);
}

// ---- Receiver Port Assignment ----

SimUnit* Silenced;
void Silence() { SimUnitSetSilent(Silenced, 1); }

TEST_F(PortsTest, RolesGoOutTogetherAndAnUnansweredSendReloads) {
    StartWith("7412");
    const char* rawHelp = "Port used for output of raw";
    static const KeyStep steps[] = {
        {rawHelp, {SP, ENTER, 0}},    // raw data port 2 -> 3
        {rawHelp, {ESC, 0}},
        {0, {0}},
    };
    Run(ReceiverPortAssign, steps);
    EXPECT_EQ(StepsLeft(), 0) << Screen();
    EXPECT_EQ(Commands(), std::vector<std::string>{"$PXKRG,071,1,3,3,0,4,0,0,0,"});
    std::string s = Screen();
    EXPECT_NE(s.find("RTCM Differential Output Port"), std::string::npos);
    EXPECT_EQ(s.find("RTCM Differential Input Port"), std::string::npos) << "not a 7412 field";
    EXPECT_TRUE(RowHas(18 + 3, "4"));

    // The unit falls silent while the operator edits: after the wait the
    // message, then the reload finds no answer and the screen closes.
    Silenced = Unit;
    static const KeyStep silent[] = {
        {rawHelp, {SP, ENTER, 0}, Silence},
        {"Control Port communication lost.", {ESC, 0}},
        {"No acknowledgement received", {ENTER, 0}},
        {"Please wait", {ESC, 0}},
        {0, {0}},
    };
    EXPECT_EQ(Run(ReceiverPortAssign, silent), 0);
    EXPECT_EQ(StepsLeft(), 0) << Screen();
}

TEST_F(PortsTest, A2600HasNoNoneAndKeepsItsInputPort) {
    StartWith("2600");
    const char* rawHelp = "Port used for output of raw";
    // Four choices: 2 -> 3 -> 4 -> 1, never None.
    static const KeyStep steps[] = {{rawHelp, {SP, SP, SP, ENTER, 0}}, {rawHelp, {ESC, 0}}, {0, {0}}};
    Run(ReceiverPortAssign, steps);
    EXPECT_EQ(StepsLeft(), 0) << Screen();
    EXPECT_EQ(Commands(), std::vector<std::string>{"$PXKRG,071,1,1,0,3,0,0,0,0,"});
    EXPECT_NE(PortAssignForm[PA_DIFF_IN].flags & FF_READONLY, 0);
    EXPECT_EQ(Screen().find("Equipment (NMEA) Port"), std::string::npos);
}

}  // namespace
