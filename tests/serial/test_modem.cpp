// The reference station modem link through the whole loop: the background
// cycle steps the link against a simulated Hayes modem on COM2 (or a plain
// unit, or a pseudo-terminal), with the test clock, the headless console and
// timed keys. Checks the states the link passes, what the modem and the unit
// received, the status field, the failure message and the screens.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include "app/cycle.h"
#include "app/fatal.h"
#include "app/menu.h"
#include "app/mode.h"
#include "app/settings.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "protocol/Request.h"
#include "protocol/framing.h"
#include "receiver/ident.h"
#include "receiver/state.h"
#include "monitor/monitor.h"
#include "serial/modem.h"
#include "serial/uart.h"
#include "serialpeer.h"
#include "simdevice.h"
#include "siminternal.h"
#include "simunit.h"
#include "tui/fields.h"
#include "tui/form.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "tui_harness.h"

namespace {

// The probe recognises the failure box by this text on the screen, so it must match the program's
// wording exactly.
const char FAILED[] = "Modem call to Reference Station failed.";

// What the probe saw, once per background cycle.
std::vector<int> States;                 // each new link state, in order
// One entry for each appearance of the box, however many cycles it stays up.
std::vector<double> FailuresAt;          // timenow at which the failure box appeared
// Whether the box was up at the previous probe; comparing with it turns a lasting box into a
// single event.
int FailureOnScreen;
std::vector<std::string> SentLog;        // channel:text of the sent-text log
// The seconds are whole seconds since ModemLink.DialStart, cut off and not rounded: 12.7 is stored
// as 12.
struct StatusSeen { int elapsed; std::string text; };
std::vector<StatusSeen> Statuses;        // the status field each time it changed
std::string TerminalScreen;              // the screen while the terminal window was open
int TitleSeen;

// The buffer holds a line end for each row and one closing zero for the whole dump.
std::string Screen() {
    char buf[CON_ROWS * (CON_COLS + 1) + 1];
    ConDumpText(buf, sizeof buf);
    return buf;
}

// Installed as HarnessProbe, this watches the link from outside. A state is recorded only when it
// differs from the last one, so a state that lasts many cycles gives one entry, and returning to
// it later gives another.
void Probe() {
    if (States.empty() || States.back() != ModemLink.State) States.push_back(ModemLink.State);
    std::string s = Screen();
    int failure = s.find(FAILED) != std::string::npos;
    if (failure && !FailureOnScreen) {
        FailuresAt.push_back(timenow);
        // The box waits for a key; without this ENTER the test would stay inside it. It is pushed
        // only when the box first appears, so no spare key is left for the screen beneath.
        PlatKeyQueuePush(KEY_ENTER);     // the operator closes it
    }
    FailureOnScreen = failure;
    // The status field exists only on this screen; elsewhere the same cells hold other text and
    // must not be recorded.
    if (CurrentScreen == 14) {
        std::string status = ScreenText(11, 56, MODEM_STATUS_WIDTH);
        // The field contains the running seconds, so it changes about once a second even within
        // one link state, and each of those texts gets its own entry.
        if (Statuses.empty() || Statuses.back().text != status)
            Statuses.push_back({(int)(timenow - ModemLink.DialStart), status});
    }
    if (s.find(" PC Modem Control ") != std::string::npos) TitleSeen = 1;
    // Overwritten at each probe while the window is open, so what remains is its last picture,
    // with the typed command and the modem's answer on it.
    if (s.find("<Alt-X> = Exit , <End> = Break") != std::string::npos) TerminalScreen = s;
}

void LogSent(int channel, const char* text, int length) {
    // The text comes with a length, so it is copied by that length and not up to a zero.
    SentLog.push_back(std::to_string(channel) + ":" + std::string(text, length));
}

// Runs the program until the test clock has moved on by this much. It stops at the first cycle at
// or past the end, so tests leave some room around a deadline.
void RunFor(double seconds) {
    double end = timenow + seconds;
    while (timenow < end) BackgroundCycle();
}

// The condition is tested before the time, so one that already holds succeeds without running a
// cycle. A test waiting for LINK_IDLE must therefore first put the link into another state.
template <class Cond> bool RunUntil(Cond cond, double seconds) {
    double end = timenow + seconds;
    while (!cond()) {
        if (timenow > end) return false;
        BackgroundCycle();
    }
    // The cycle that fulfilled the condition may have changed the state after its own probe.
    // Probing once more puts the final state into States before the test compares the list.
    Probe();
    return true;
}

// Keys pressed once the test clock has advanced by afterMs.
void KeysAfter(std::initializer_list<int> keys, int afterMs) {
    // The harness expects a list ended by 0, which the braces of the caller do not contain.
    std::vector<int> list(keys);
    list.push_back(0);
    HarnessKeysLater(list.data(), afterMs);
}

// Returns the lines the unit got that begin with the prefix, in order of arrival. The tests use
// the size to count repeats and the text to check the contents.
std::vector<std::string> Received(SimUnit* unit, const char* prefix) {
    std::vector<std::string> lines;
    for (int i = 0; i < SimUnitReceivedCount(unit); i++) {
        std::string s = SimUnitReceivedLine(unit, i);
        if (s.compare(0, strlen(prefix), prefix) == 0) lines.push_back(s);
    }
    return lines;
}

int Count(const std::vector<int>& states, int state) {
    int n = 0;
    for (int s : states) n += s == state;
    return n;
}


// A warning composed by the monitor, handed to the link.
void Warn(const char* text) {
    // Text and sentence id are set before the request flag and the hook, so the link never finds a
    // request without its contents. The id 51 is the one seen later as $PXKRG,051.
    snprintf(WarningText, sizeof WarningText, "%s", text);
    WarningSentenceId = 51;
    WarningRequested = 1;
    WarningDeliveryHook();
}

class ModemTest : public ::testing::Test {
protected:
    // mkdtemp writes the unique name over the X's in place, so after SetUp this holds the real
    // directory, which TearDown removes.
    char Dir[32] = "/tmp/cdu-modem-XXXXXX";
    void SetUp() override {
        HarnessUiSetUp();
        ImMode = 1;                      // port 1 is the Reference Station's
        SettingsDefaults(&Settings);
        BuildSettingsFileName("x", (std::string(mkdtemp(Dir)) + "/CDU.DEF").c_str());
        Settings.CduPort = 2;            // "None": the Navigator is not needed here
        Settings.DataPort = 1;           // COM2: the Reference Station
        // A ready-made call: one number, 20 s for an attempt, two retries and both passwords.
        // Tests change single values after SetUp and before the call begins.
        strcpy(Settings.DialString, "ATDT5551234");
        Settings.DialTimeout = 20;
        Settings.MaxRetries = 2;
        Settings.ModemMode[1] = DIAL_MODE_MANUAL;
        strcpy(Settings.Password1, "alpha");
        strcpy(Settings.Password2, "beta");
        RingsAllocate();
        // Ports left open by an earlier test are closed before the simulated units are dropped, so
        // no port keeps using a unit that is gone.
        RestorePortByIndex(0);
        RestorePortByIndex(1);
        SimDevicesForget();              // every test starts with fresh units
        SETPORT(0);
        for (int p = 0; p < 2; p++) {
            ClearUnitTables(p);
            IdentState[p] = 0;
            ResetSentenceAssembly(p);
            UnitState[p].CommLost = 1;   // no silence messages
        }
        CurrentPort = 0;
        CurrentScreen = 3;
        // The link is initialised before the hooks and records are set, and the probe is installed
        // last, so that nothing from the set-up appears in States.
        ModemInit();
        WarningRequested = 0;
        SentLogHook = LogSent;
        States.clear();
        FailuresAt.clear();
        FailureOnScreen = 0;
        SentLog.clear();
        Statuses.clear();
        TerminalScreen.clear();
        TitleSeen = 0;
        HarnessProbe = Probe;
    }
    void TearDown() override {
        RestorePortByIndex(1);
        SimDevicesForget();
        ImMode = 0;
        HarnessStop();
        ModemLinkReset();
        // The hooks are globals shared with other tests in the same program. They are replaced by
        // empty functions, not by null, so a call through them stays valid.
        ModemStepHook = [] {};
        SentLogHook = [](int, const char*, int) {};
        WarningRequested = 0;
        std::string cleanup = std::string("rm -rf ") + Dir;
        EXPECT_EQ(system(cleanup.c_str()), 0);
    }
    // The text after "sim:" names the unit and its options, for example a modem that never answers
    // or the passwords it wants. The unit can be fetched only after SETPORT has opened the device.
    // After SimDevicesForget a test must open again and take the new pointer.
    SimUnit* Open(const char* model) {
        std::string device = std::string("sim:") + model;
        EXPECT_TRUE(SetPortDevice(1, device.c_str()));
        SETPORT(1);
        SimUnit* unit = SerialSimUnit(1);
        EXPECT_NE(unit, nullptr);
        return unit;
    }
};

// ---- calls ---------------------------------------------------------------------

TEST_F(ModemTest, CallAnswersBothPromptsAndStaysConnected) {
    SimUnit* unit = Open("7512ref,modem,pw1=alpha,pw2=beta");
    // Writing LINK_CALL is how the tests start a call, in place of the operator's Dial key.
    ModemLink.State = LINK_CALL;
    ASSERT_TRUE(RunUntil([] { return ModemLink.State == LINK_IDLE; }, 15));
    // The whole path of a good call, in order. Both prompts are answered, then the station itself
    // must speak before the link counts as connected. An extra or repeated state would fail the
    // comparison, so this also proves that no retry took place.
    std::vector<int> want = {LINK_CALL, LINK_RESET, LINK_RAISE_DTR, LINK_DIAL, LINK_WAIT_CARRIER, LINK_WAIT_PROMPT1,
                             LINK_WAIT_PROMPT2, LINK_SENT_PASSWORD2, LINK_WAIT_STATION, LINK_DELIVER, LINK_IDLE};
    EXPECT_EQ(States, want);
    EXPECT_EQ(SimUnitCarrier(unit), 1);
    EXPECT_EQ(Received(unit, "ATDT"), std::vector<std::string>{"ATDT5551234"});
    EXPECT_EQ(Received(unit, "$CDGPQ,000").size(), 1u);
    // A deadline left running would report a failure later although the call succeeded. The 30 s
    // that follow are longer than the 20 s dial timeout and would reveal it.
    EXPECT_EQ(ModemLink.DeadlineActive, 0);
    EXPECT_TRUE(FailuresAt.empty());
    RunFor(30);
    EXPECT_EQ(ModemLink.State, LINK_IDLE) << "a connected link stays connected";
}

TEST_F(ModemTest, EmptyPassword1GoesStraightToTheStationAndPollsEvery2s) {
    strcpy(Settings.Password1, "");
    SimUnit* unit = Open("7512ref,modem");
    ModemLink.State = LINK_CALL;
    ASSERT_TRUE(RunUntil([] { return ModemLink.State == LINK_WAIT_STATION; }, 10));
    double carrierAt = timenow;
    SimUnitSetSilent(unit, 1);           // the station says nothing for a while
    // Cleared after the carrier came up, so that the dial command and earlier polls do not enter
    // the count below.
    SimUnitClearReceived(unit);
    RunFor(7.05);
    EXPECT_EQ(ModemLink.State, LINK_WAIT_STATION);
    size_t polls = Received(unit, "$CDGPQ,000").size();
    // With a poll every 2 s, 7.05 s contain three at least, at 2, 4 and 6 s after the first; one
    // more fits if the first falls just inside the stretch.
    EXPECT_GE(polls, 3u);
    EXPECT_LE(polls, 4u);
    // The simulated unit records a password as asterisks, so a line beginning with one would mean
    // that a password had been sent.
    EXPECT_TRUE(Received(unit, "*").empty()) << "no password was sent";
    SimUnitSetSilent(unit, 0);
    ASSERT_TRUE(RunUntil([] { return ModemLink.State == LINK_IDLE; }, 5));
    EXPECT_EQ(Count(States, LINK_WAIT_PROMPT1), 0);
    EXPECT_GT(timenow, carrierAt + 2.0);
}

TEST_F(ModemTest, AutomaticDialWithMaxRetries2OnASilentLineMakesThreeAttempts) {
    Settings.ModemMode[1] = DIAL_MODE_AUTOMATIC;
    Settings.DialTimeout = 10;
    SimUnit* unit = Open("7512ref,modem,noanswer");
    ModemLink.State = LINK_CALL;
    // Two retries make three attempts of 10 s, ending near 10, 20 and 30 s. At 29.5 s the third is
    // still open, and 2 s later it has failed.
    RunFor(29.5);
    EXPECT_TRUE(FailuresAt.empty()) << "not before the third attempt's deadline";
    RunFor(2);
    ASSERT_EQ(FailuresAt.size(), 1u);
    // DialStart belongs to the latest attempt, so the box must come 10 s after the third dial, and
    // not 10 s after the first.
    EXPECT_NEAR(FailuresAt[0], ModemLink.DialStart + 10.0, 0.1);
    EXPECT_EQ(SimUnitModemCalls(unit), 3);
    EXPECT_EQ(Count(States, LINK_RESET), 3) << "each attempt begins with a modem reset";
    EXPECT_EQ(States.back(), LINK_IDLE);
    RunFor(30);
    EXPECT_EQ(SimUnitModemCalls(unit), 3) << "no fourth attempt";
    EXPECT_EQ(FailuresAt.size(), 1u);
}

TEST_F(ModemTest, StepsAndDeadlinesComeOnTimeBetweenWholeSeconds) {
    // No device on COM2 and no probe: nothing else wakes the idle cycle, so
    // the link's own times must end its sleeps.
    HarnessProbe = nullptr;
    Settings.ModemMode[1] = DIAL_MODE_AUTOMATIC;
    Settings.DialTimeout = 3;
    // The clock is moved 0.4 s off the whole second. A cycle that woke only on whole seconds would
    // then miss the 0.01 s limits below.
    PlatClockAdvance(400);                             // not on a whole second
    UpdateClock();
    double dialAt = timenow;
    ModemLink.State = LINK_CALL;
    ASSERT_TRUE(RunUntil([] { return ModemLink.State == LINK_RAISE_DTR; }, 1));
    EXPECT_LT(timenow, dialAt + 0.01) << "the modem is reset at once";
    double resetAt = timenow;
    ASSERT_TRUE(RunUntil([] { return ModemLink.State == LINK_DIAL; }, 2));
    EXPECT_NEAR(timenow, resetAt + 1.0, 0.01) << "DTR is raised when the reset time is up";
    ASSERT_TRUE(RunUntil([] { return ModemLink.State == LINK_WAIT_CARRIER; }, 2));
    EXPECT_NEAR(timenow, resetAt + 2.0, 0.01) << "and the number is dialled a second later";
    // RetryCount becomes 1 when the first attempt is given up and the second is due. With a 3 s
    // timeout that is 3 s after the reset, the two seconds of reset and DTR included.
    ASSERT_TRUE(RunUntil([] { return ModemLink.RetryCount == 1; }, 2));
    EXPECT_NEAR(timenow, resetAt + 3.0, 0.01) << "the attempt ends at its deadline";
}

TEST_F(ModemTest, BusyAndNoCarrierEndTheAttemptAtItsDeadline) {
    for (const char* model : {"7512ref,modem,busy", "7512ref,modem,nocarrier"}) {
        SimUnit* unit = Open(model);
        FailuresAt.clear();
        States.clear();
        double start = timenow;
        ModemLink.State = LINK_CALL;
        RunFor(22);
        ASSERT_EQ(FailuresAt.size(), 1u) << model;
        // The modem reports BUSY or NO CARRIER well before this, yet the link holds on to the
        // attempt until the 20 s are over.
        EXPECT_NEAR(FailuresAt[0], start + 20.0, 0.2) << model;
        EXPECT_EQ(SimUnitModemCalls(unit), 1) << model << ": Manual Dial does not redial";
        EXPECT_EQ(ModemLink.State, LINK_IDLE) << model;
        // Port and unit are released before the next model, so its call counter starts from zero.
        RestorePortByIndex(1);
        SimDevicesForget();
    }
}

TEST_F(ModemTest, WrongPasswordsAreAnsweredAgainUntilTheDeadline) {
    strcpy(Settings.Password1, "wrong");
    SimUnit* unit = Open("7512ref,modem,pw1=alpha,pw2=beta");
    double start = timenow;
    ModemLink.State = LINK_CALL;
    RunFor(21);
    ASSERT_EQ(FailuresAt.size(), 1u);
    EXPECT_NEAR(FailuresAt[0], start + 20.0, 0.2);
    EXPECT_GT(Count(States, LINK_PASSWORD1_FAILED), 0);
    // The wrong password has five letters and is recorded as five asterisks. Ten or more such
    // lines within 20 s show that the answer is repeated, and not given once and then waited out.
    EXPECT_GE(Received(unit, "*****").size(), 10u) << "each repeated prompt is answered again";
    EXPECT_EQ(SimUnitCarrier(unit), 0) << "hung up";
    EXPECT_EQ(ModemLink.State, LINK_IDLE);
}

TEST_F(ModemTest, CarrierLostInMidCallFailsTwoSecondsLater) {
    SimUnit* unit = Open("7512ref,modem,pw1=alpha,pw2=beta");
    ModemLink.State = LINK_CALL;
    ASSERT_TRUE(RunUntil([] { return ModemLink.State == LINK_WAIT_PROMPT1; }, 10));
    SimUnitDropLine(unit);
    double droppedAt = timenow;
    // A lost carrier ends the attempt after 2 s and not at the 20 s deadline, so 3 s are enough to
    // see the failure and to see that it comes only once.
    RunFor(3);
    ASSERT_EQ(FailuresAt.size(), 1u);
    EXPECT_NEAR(FailuresAt[0], droppedAt + 2.0, 0.1);
    EXPECT_EQ(Count(States, LINK_CARRIER_LOST), 1);
    EXPECT_EQ(ModemLink.State, LINK_IDLE);
}

TEST_F(ModemTest, CarrierLostWithAutomaticDialRedials) {
    Settings.ModemMode[1] = DIAL_MODE_AUTOMATIC;
    SimUnit* unit = Open("7512ref,modem,pw1=alpha,pw2=beta");
    ModemLink.State = LINK_CALL;
    ASSERT_TRUE(RunUntil([] { return ModemLink.State == LINK_WAIT_PROMPT1; }, 10));
    SimUnitDropLine(unit);
    ASSERT_TRUE(RunUntil([] { return ModemLink.State == LINK_IDLE; }, 20));
    // In automatic mode the loss uses up one retry, so the operator sees no box. The second call
    // goes through all the steps again and connects.
    EXPECT_TRUE(FailuresAt.empty());
    EXPECT_EQ(SimUnitModemCalls(unit), 2);
    EXPECT_EQ(SimUnitCarrier(unit), 1);
}

TEST_F(ModemTest, CarrierThatFlickersEndsTheAttemptAndAutomaticDialCallsAgain) {
    for (int mode : {DIAL_MODE_MANUAL, DIAL_MODE_AUTOMATIC}) {
        Settings.ModemMode[1] = (int16_t)mode;
        SimUnit* unit = Open("7512ref,modem,pw1=alpha,pw2=beta");
        FailuresAt.clear();
        States.clear();
        ModemLink.State = LINK_CALL;
        ASSERT_TRUE(RunUntil([] { return ModemLink.State == LINK_WAIT_PROMPT1; }, 10)) << mode;
        unit->ModemLine.Carrier = 0;     // the carrier line drops for a moment only
        // The drop lasts 0.05 s and the carrier is back long before the 2 s are over. The attempt
        // must end all the same, since the other side may have lost the session.
        RunFor(0.05);
        unit->ModemLine.Carrier = 1;
        double flickerAt = timenow;
        RunFor(2.5);
        EXPECT_EQ(Count(States, LINK_CARRIER_LOST), 1) << mode;
        if (mode == DIAL_MODE_MANUAL) {
            ASSERT_EQ(FailuresAt.size(), 1u);
            // The moment is noted after the carrier came back, 0.05 s later than the loss itself,
            // which the 0.1 s tolerance covers.
            EXPECT_NEAR(FailuresAt[0], flickerAt + 2.0, 0.1);
            EXPECT_EQ(ModemLink.State, LINK_IDLE);
        } else {
            EXPECT_TRUE(FailuresAt.empty());
            ASSERT_TRUE(RunUntil([] { return ModemLink.State == LINK_IDLE; }, 15));
            EXPECT_EQ(SimUnitModemCalls(unit), 2);
            EXPECT_EQ(SimUnitCarrier(unit), 1);
        }
        RestorePortByIndex(1);
        SimDevicesForget();
    }
}

TEST_F(ModemTest, GarbageAndEchoOnTheLineDoNotDisturbThePrompts) {
    SimUnit* unit = Open("7512ref,modem,garbage,pw1=alpha,pw2=beta");
    ModemLink.State = LINK_CALL;
    ASSERT_TRUE(RunUntil([] { return ModemLink.State == LINK_IDLE; }, 15));
    // Noise or an echo taken for a repeated prompt would lead through one of the failed states, so
    // none may appear.
    EXPECT_EQ(Count(States, LINK_PASSWORD1_FAILED) + Count(States, LINK_PASSWORD2_FAILED), 0);
    EXPECT_EQ(SimUnitCarrier(unit), 1);
}

TEST_F(ModemTest, DialTimeoutZeroWaitsForCarrierUntilTheOperatorHangsUp) {
    Settings.DialTimeout = 0;
    SimUnit* unit = Open("7512ref,modem,noanswer");
    ModemLink.State = LINK_CALL;
    // A timeout of 0 means no deadline, not one that has already passed. Two minutes are six times
    // the usual 20 s, and the link must still be waiting without a failure.
    RunFor(120);
    EXPECT_EQ(ModemLink.State, LINK_WAIT_CARRIER);
    ModemLink.State = LINK_HANG_UP;
    RunFor(0.1);
    EXPECT_EQ(ModemLink.State, LINK_IDLE);
    EXPECT_TRUE(FailuresAt.empty());
    unit = SerialSimUnit(1);
    // The modem hung up when DTR dropped: a new command is answered.
    const char at[] = "AT\r";
    TransmitText(&Ports[1], at);
    RunFor(0.2);
    EXPECT_FALSE(Received(unit, "AT").empty());
}

// ---- the pending sentence -------------------------------------------------------------

TEST_F(ModemTest, WarningWithModemNotPresentIsQueuedAtOnce) {
    Settings.ModemMode[1] = DIAL_MODE_NONE;
    SimUnit* unit = Open("7512ref");
    Warn("IM WARNING  2.1 PDOP, 6 Sats");
    RunFor(1);
    // The checksum is part of the compared text, so the blanks inside the warning must arrive
    // unchanged. One entry in the list also means that it was not sent again after the
    // acknowledgement.
    EXPECT_EQ(Received(unit, "$PXKRG,051,"), std::vector<std::string>{"$PXKRG,051,IM WARNING  2.1 PDOP, 6 Sats*25"})
        << "sent once, and acknowledged";
    EXPECT_EQ(ModemLink.State, LINK_IDLE);
    EXPECT_EQ(Received(unit, "ATDT").size(), 0u);
    // Without a modem the link goes from the request straight to the delivery, with no reset, dial
    // or hang-up between them.
    std::vector<int> want = {LINK_DELIVERY_REQUESTED, LINK_DELIVER, LINK_WAIT_ACK, LINK_IDLE};
    EXPECT_EQ(States, want);
    // The acknowledgement must free the send slot; one left occupied would be repeated or block
    // later sentences.
    for (int i = 0; i < SendTable[1].HighWater; i++) EXPECT_EQ(SendTable[1].Slots[i].State, SLOT_FREE);
}

TEST_F(ModemTest, WarningWithManualDialWaitsForTheOperatorsCall) {
    SimUnit* unit = Open("7512ref,modem,pw1=alpha,pw2=beta");
    Warn("IM WARNING");
    RunFor(30);
    // The warning stays pending while the link rests in LINK_IDLE, and nothing is reported as
    // failed. The operator's call then delivers it on the way to the station.
    EXPECT_EQ(ModemLink.State, LINK_IDLE);
    EXPECT_EQ(SimUnitModemCalls(unit), 0) << "Manual Dial never dials by itself";
    ModemLink.State = LINK_CALL;
    ASSERT_TRUE(RunUntil([] { return ModemLink.State == LINK_WAIT_ACK; }, 15));
    ASSERT_TRUE(RunUntil([] { return ModemLink.State == LINK_IDLE; }, 5));
    EXPECT_EQ(Received(unit, "$PXKRG,051,IM WARNING").size(), 1u);
    EXPECT_EQ(SimUnitCarrier(unit), 1) << "a call the operator made stays up";
}

TEST_F(ModemTest, WarningWithAutomaticDialCallsDeliversAndHangsUp) {
    Settings.ModemMode[1] = DIAL_MODE_AUTOMATIC;
    SimUnit* unit = Open("7512ref,modem,pw1=alpha,pw2=beta");
    Warn("IM WARNING");
    // Waiting for LINK_WAIT_ACK first proves that the warning was really sent; waiting for
    // LINK_IDLE alone could not tell a delivery from a link that gave up.
    ASSERT_TRUE(RunUntil([] { return ModemLink.State == LINK_WAIT_ACK; }, 15));
    ASSERT_TRUE(RunUntil([] { return ModemLink.State == LINK_IDLE; }, 5));
    EXPECT_EQ(States.front(), LINK_DELIVERY_REQUESTED);
    // This state, and not LINK_CALL, marks a call made only for the delivery, and so the line is
    // dropped afterwards. A call the operator starts uses LINK_CALL and stays up.
    EXPECT_EQ(States[1], LINK_CALL_AND_HANG_UP);
    EXPECT_EQ(Count(States, LINK_HANG_UP), 1);
    // Counted before the second warning, whose text begins the same way and would match this
    // prefix too.
    EXPECT_EQ(Received(unit, "$PXKRG,051,IM WARNING").size(), 1u);
    EXPECT_EQ(SimUnitCarrier(unit), 0) << "hung up after the delivery";
    EXPECT_TRUE(FailuresAt.empty());
    // A later warning while idle calls again and delivers the new text.
    Warn("IM WARNING 2");
    ASSERT_TRUE(RunUntil([] { return ModemLink.State == LINK_WAIT_ACK; }, 15));
    ASSERT_TRUE(RunUntil([] { return ModemLink.State == LINK_IDLE; }, 5));
    EXPECT_EQ(Received(unit, "$PXKRG,051,IM WARNING 2").size(), 1u);
    EXPECT_EQ(SimUnitModemCalls(unit), 2);
}

TEST_F(ModemTest, UnacknowledgedWarningFailsAfter30sEvenWithoutAModem) {
    Settings.ModemMode[1] = DIAL_MODE_NONE;
    SimUnit* unit = Open("7512ref");
    SimUnitSetSilent(unit, 1);
    Warn("IM WARNING");
    // The acknowledgement has 30 s: at 29 s the link still waits, at 31 s it has failed. The limit
    // is separate from the 20 s dial timeout.
    RunFor(29);
    EXPECT_TRUE(FailuresAt.empty());
    EXPECT_EQ(ModemLink.State, LINK_WAIT_ACK);
    RunFor(2);
    ASSERT_EQ(FailuresAt.size(), 1u);
    EXPECT_EQ(ModemLink.State, LINK_IDLE);
    // The failure frees the slot as the acknowledgement would, or the warning would still be
    // repeated after the operator had been told of the failure.
    for (int i = 0; i < SendTable[1].HighWater; i++) EXPECT_EQ(SendTable[1].Slots[i].State, SLOT_FREE);
}

TEST_F(ModemTest, UnacknowledgedWarningOnADirectLineLeavesDtrUp) {
    Settings.ModemMode[1] = DIAL_MODE_NONE;
    SimUnit* unit = Open("7512ref,modem");             // takes no sentence: never acknowledges
    Warn("IM WARNING");
    RunFor(31);
    ASSERT_EQ(FailuresAt.size(), 1u);
    EXPECT_EQ(Count(States, LINK_HANG_UP), 0);
    // DTR is dropped only to hang up a modem. On a direct line the failure leaves it alone,
    // although the device behind the port here happens to be a modem.
    EXPECT_EQ(unit->ModemLine.Dtr, 1) << "nothing was hung up";
    EXPECT_EQ(ModemLink.State, LINK_IDLE);
}

TEST_F(ModemTest, DialWhileAWarningAwaitsItsAcknowledgementGivesItsSlotBack) {
    Settings.ModemMode[1] = DIAL_MODE_NONE;
    SimUnit* unit = Open("7512ref");
    SimUnitSetSilent(unit, 1);
    Warn("IM WARNING");
    RunFor(1);
    ASSERT_EQ(ModemLink.State, LINK_WAIT_ACK);
    ModemLink.State = LINK_CALL;                       // the operator dials
    RunFor(0.5);
    // Cleared half a second after the dial, so that copies sent before the operator's call do not
    // count. The 10 s that follow give a forgotten slot time to repeat the warning.
    SimUnitClearReceived(unit);
    RunFor(10);
    EXPECT_TRUE(Received(unit, "$PXKRG,051,").empty()) << "the abandoned warning is not sent again";
    for (int i = 0; i < SendTable[1].HighWater; i++) EXPECT_EQ(SendTable[1].Slots[i].State, SLOT_FREE);
}

TEST_F(ModemTest, WarningLineDroppedBeforeTheAcknowledgementIsNotTakenAsDelivered) {
    Settings.ModemMode[1] = DIAL_MODE_AUTOMATIC;
    SimUnit* unit = Open("7512ref,modem,pw1=alpha,pw2=beta");
    SimUnitSetSilent(unit, 0);
    Warn("IM WARNING");
    ASSERT_TRUE(RunUntil([] { return ModemLink.State == LINK_WAIT_ACK; }, 15));
    // The line falls between sending and acknowledgement. The warning may or may not have arrived,
    // so it must stay pending and be sent again by the next call.
    SimUnitDropLine(unit);
    ASSERT_TRUE(RunUntil([] { return ModemLink.State == LINK_CARRIER_LOST; }, 1));
    // The attempt ends 2 s later and the call is made again.
    ASSERT_TRUE(RunUntil([] { return ModemLink.State == LINK_WAIT_ACK; }, 20));
    ASSERT_TRUE(RunUntil([] { return ModemLink.State == LINK_IDLE; }, 5));
    EXPECT_EQ(SimUnitModemCalls(unit), 2);
    // One copy at least, not exactly one: the unit may have recorded the first sending before the
    // line fell.
    EXPECT_GE(Received(unit, "$PXKRG,051,IM WARNING").size(), 1u);
    EXPECT_TRUE(FailuresAt.empty());
}

// ---- the screens ----------------------------------------------------------------------

TEST_F(ModemTest, PcModemControlDialsShowsTheStatusAndMasksThePasswords) {
    // The answer is delayed by 30 s, beyond the ESC at 15 s, so the screen passes through reset
    // and dialling and then stays in the wait for carrier while the seconds are read.
    Open("7512ref,modem,delay=30,pw1=alpha,pw2=beta");
    KeysAfter({KEY_ENTER}, 500);        // "Dial Modem"
    KeysAfter({KEY_ESC}, 15000);
    MenuActions[ACT_REF_MODEM](0);
    // Each letter is shown as one asterisk in a field of twelve: five for alpha here, four for
    // beta below.
    EXPECT_EQ(ScreenText(17, 64, 12), "*****       ");
    EXPECT_EQ(ScreenText(20, 64, 12), "****        ");
    EXPECT_EQ(Screen().find("alpha"), std::string::npos);
    EXPECT_EQ(ScreenText(22, 16, 34), "<F8> = Modem Direct Control Window");
    EXPECT_EQ(ScreenText(9, 56, 12), "Modem Status");
    // Finds the first text recorded at the given second, passing over an empty field and any text
    // about a connection. A miss returns a readable phrase, so the failed comparison explains
    // itself.
    auto shown = [](int elapsed) {
        for (const StatusSeen& s : Statuses)
            if (s.elapsed == elapsed && s.text.find_first_not_of(' ') != std::string::npos &&
                s.text.find("connect") == std::string::npos)
                return s.text;
        return std::string("(not shown)");
    };
    // The text takes 19 cells and the seconds 3 more, left-aligned: "0  " here, "12 " further
    // down. The blanks must be exact, since they erase the longer text shown before.
    EXPECT_EQ(shown(0), "modem reset        0  ");
    EXPECT_EQ(shown(1), "Dialling           1  ");
    EXPECT_EQ(shown(12), "Wait for CD        12 ");
    EXPECT_EQ(shown(12).size(), (size_t)MODEM_STATUS_WIDTH);
}

TEST_F(ModemTest, ChoosingModemNotPresentDuringACallHangsUp) {
    SimUnit* unit = Open("7512ref,modem,pw1=alpha,pw2=beta,delay=30");
    KeysAfter({KEY_ENTER}, 500);                       // dial
    // At 5 s the call is still waiting for its delayed answer. 'M' picks the entry by its first
    // letter, and saving it must end the call at once.
    KeysAfter({KEY_DOWN, 'M', KEY_ENTER}, 5000);       // Dial mode: Modem Not Present
    KeysAfter({KEY_ESC}, 6000);
    MenuActions[ACT_REF_MODEM](0);
    EXPECT_EQ(Settings.ModemMode[1], DIAL_MODE_NONE);
    EXPECT_EQ(Count(States, LINK_HANG_UP), 1);
    EXPECT_EQ(ModemLink.State, LINK_IDLE);
    EXPECT_EQ(SimUnitModemCalls(unit), 1);
    // Long enough for an answer delayed by 30 s from the dial to arrive, so a modem that had only
    // been ignored, and not hung up, would show a carrier here.
    RunFor(30);
    EXPECT_EQ(SimUnitCarrier(unit), 0) << "the dial was ended by the DTR drop";
    EXPECT_TRUE(FailuresAt.empty());
}

TEST_F(ModemTest, SelectingTheReferenceStationStartsTheCall) {
    Settings.ModemMode[1] = DIAL_MODE_AUTOMATIC;
    Open("7512ref,modem,pw1=alpha,pw2=beta");
    // These flags make port 1 look like an identified unit that is talking, with a deadline far
    // beyond the test. Without them the menu action could treat the station as absent.
    PortInUse[1] = 1;
    UnitIdent[1].Identified = 1;
    UnitState[1].CommLost = 0;
    UnitState[1].PositionDeadline = 1e9;               // a unit that talks
    BuildMenu();                                       // the menu's own actions
    KeysAfter({KEY_ESC}, 500);
    MenuActions[ACT_SELECT_REFERENCE](0);
    EXPECT_TRUE(TitleSeen);
    EXPECT_EQ(CurrentPort, 1);
    // The first entry depends on when the probe first looked, so the second is checked. The size
    // is tested before indexing, and -1 is no link state, so a short list fails without reading
    // past the end.
    EXPECT_EQ(States.size() > 1 ? States[1] : -1, LINK_RESET);
    // ESC has already closed the screen; the call goes on in the background cycle and still
    // completes.
    ASSERT_TRUE(RunUntil([] { return ModemLink.State == LINK_IDLE; }, 15));
}

TEST_F(ModemTest, TerminalWindowShowsTheModemAndSendsKeys) {
    SimUnit* unit = Open("7512ref,modem");
    KeysAfter({KEY_F8}, 200);
    KeysAfter({'A', 'T', 'Z', KEY_ENTER}, 400);
    KeysAfter({KEY_F1, KEY_END}, 800);
    // Alt-X closes the window and ESC then leaves the screen beneath, which ends the menu action
    // and lets the test continue.
    KeysAfter({KEY_ALT_X, KEY_ESC}, 1500);
    int beeps = BeepCount;
    MenuActions[ACT_REF_MODEM](0);
    ASSERT_FALSE(TerminalScreen.empty());
    EXPECT_NE(TerminalScreen.find("ATZ"), std::string::npos) << TerminalScreen;
    EXPECT_NE(TerminalScreen.find("OK"), std::string::npos) << TerminalScreen;
    // The keys go out one by one and reach the modem as one line. F1 and End came after it and
    // must not appear as another command.
    EXPECT_EQ(Received(unit, "ATZ"), std::vector<std::string>{"ATZ"});
    EXPECT_EQ(BeepCount - beeps, 1) << "F1 beeps in the terminal window";
    EXPECT_EQ(Screen().find("<Alt-X>"), std::string::npos) << "the screen below is back";
}

// A global, because the popup hook is a plain function pointer and the lambda set on it can
// capture nothing.
int PopupsRun;

TEST_F(ModemTest, HotKeysInTheTerminalWindowBeepAndSendNothing) {
    SimUnit* unit = Open("7512ref,modem");
    void (*viewWas)() = CduDataViewPopup;
    PopupsRun = 0;
    CduDataViewPopup = [] { PopupsRun++; };
    KeysAfter({KEY_F8}, 200);
    // F5 opens a popup elsewhere. Here it must only beep, and AT is typed straight after it to
    // show that the line to the modem is still undisturbed.
    KeysAfter({KEY_F5, 'A', 'T', KEY_ENTER}, 400);
    KeysAfter({KEY_ALT_X, KEY_ESC}, 1000);
    int beeps = BeepCount;
    MenuActions[ACT_REF_MODEM](0);
    // Put back before the checks, since other tests use the same hook.
    CduDataViewPopup = viewWas;
    EXPECT_EQ(PopupsRun, 0) << "no popup opens inside the window, nor after it";
    EXPECT_EQ(BeepCount - beeps, 1);
    EXPECT_EQ(Received(unit, "AT"), std::vector<std::string>{"AT"}) << "no Esc went to the modem";
}

TEST_F(ModemTest, RawTextSenderSendsTheLineAndLogsItAsSent) {
    SimUnit* unit = Open("7512ref");
    CurrentPort = 1;
    KeysAfter({KEY_ENTER}, 300);
    KeysAfter({KEY_ESC}, 800);
    MenuActions[ACT_MODEM_CONTROL](0);
    EXPECT_TRUE(TitleSeen);
    EXPECT_EQ(Received(unit, "$PXKRG,"), std::vector<std::string>{"$PXKRG,"});
    ASSERT_EQ(SentLog.size(), 1u);
    // Port index 1 is logged as channel 2. The '$' of the sentence is written as '>', and the line
    // end added on sending is part of the record.
    EXPECT_EQ(SentLog[0], "2:>PXKRG,\r\n");
}

// ---- a port that vanishes -------------------------------------------------------------

TEST_F(ModemTest, PortThatVanishesInMidCallFailsTheCallCleanly) {
    PtyPair pty;
    ASSERT_TRUE(PtyOpen(&pty));
    ASSERT_TRUE(SetPortDevice(1, pty.SlavePath));
    SETPORT(1);
    ModemLink.State = LINK_CALL;
    // A pseudo-terminal has no carrier line: carrier counts as present.
    ASSERT_TRUE(RunUntil([] { return ModemLink.State == LINK_WAIT_PROMPT1; }, 5));
    char buf[256];
    int n = PeerRead(pty.Master, buf, sizeof buf, 13, 2000);
    EXPECT_NE(std::string(buf, n).find("ATDT5551234\r"), std::string::npos);
    PtyCloseMaster(&pty);
    ASSERT_TRUE(RunUntil([] { return Ports[1].DeviceLost == 1; }, 5));
    // The vanished device counts as a lost carrier, so 3 s cover the 2 s after which the call
    // fails. One failure box is expected, and no second one for the lost port.
    RunFor(3);
    ASSERT_EQ(FailuresAt.size(), 1u);
    EXPECT_EQ(ModemLink.State, LINK_IDLE);
    EXPECT_EQ(Ports[1].DeviceLost, 1) << "reopened in the background, quietly";
}

}  // namespace
