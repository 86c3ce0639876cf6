// The modem link's step as a table: each row puts the link in a state with
// the carrier line, the received text and the clock it needs, runs one step
// and checks the next state, what went to the modem, DTR, the deadline and
// the send and query tables. Also the "Modem Status" texts and the deadline
// rules. The modem on COM2 is the simulator's, held in command mode, so that
// every line the link sends is recorded as it was sent.
#include <gtest/gtest.h>
#include <string.h>
#include <string>

#include "app/cycle.h"
#include "app/fatal.h"
#include "app/mode.h"
#include "app/settings.h"
#include "monitor/monitor.h"
#include "platform/clock.h"
#include "proto_harness.h"
#include "protocol/Request.h"
#include "serial/modem.h"
#include "serial/uart.h"
#include "siminternal.h"
#include "simdevice.h"
#include "simunit.h"
#include "tui/keys.h"
#include "tui_harness.h"

namespace {

// ---- status texts ------------------------------------------------------------------

struct StatusCase { const char* label; int state, elapsed, carrier; const char* want; };
// The expected texts show the field's layout: the word fills 18 columns, then a space, then the
// seconds left-aligned in 3, which makes 22 characters. "Dialling" with 12 therefore becomes the
// word, 11 spaces and "12 ". The seconds are held between 0 and 999, so 1200 shows as 999 and -5
// as 0. A state shown without seconds gives the bare word, unpadded, or an empty text. LINK_STATES
// stands for a value that is no state and must give an empty text too.
static const StatusCase StatusCases[] = {
    {"dialling for 12 s",       LINK_DIAL,             12, 0, "Dialling           12 "},
    {"waiting for carrier",     LINK_WAIT_CARRIER,     12, 0, "Wait for CD        12 "},
    {"word of 18 characters",   LINK_WAIT_PROMPT1,      3, 1, "wait for prompt 1  3  "},
    {"seconds limited to 999",  LINK_PASSWORD1_FAILED, 1200, 1, "password 1 failed  999"},
    {"negative seconds are 0",  LINK_RESET,            -5, 0, "modem reset        0  "},
    {"idle with carrier",       LINK_IDLE,             99, 1, "connect"},
    {"idle without carrier",    LINK_IDLE,              5, 0, "disconnect"},
    {"delivering",              LINK_DELIVER,           3, 1, "connect"},
    {"carrier lost: word only", LINK_CARRIER_LOST,      7, 0, "Carrier LOST"},
    {"delivery requested",      LINK_DELIVERY_REQUESTED, 3, 1, ""},
    {"hanging up",              LINK_HANG_UP,           3, 1, ""},
    {"waiting for the ack",     LINK_WAIT_ACK,         40, 1, "wait for Ref Stn   40 "},
    {"a state out of range",    LINK_STATES,            1, 1, ""},
};

// Each row writes into a fresh buffer with one byte more than MODEM_STATUS_WIDTH for the
// terminator, and the comparison is of the whole string, so missing or extra padding fails as well
// as a wrong word.
TEST(ModemStatus, TextOfEachStateFitsTheField) {
    for (const StatusCase& c : StatusCases) {
        char text[MODEM_STATUS_WIDTH + 1];
        ModemStatusText(text, c.state, c.elapsed, c.carrier);
        EXPECT_STREQ(text, c.want) << c.label;
    }
}

// ---- the step table ------------------------------------------------------------------

enum { ANY = -1 };                     // wantDtr: not checked
// The time markers are negative, so they can't be mistaken for a wanted number of seconds, which
// is 0 or more. They are compared with ==, which is exact here because -1 and -2 have exact double
// values.
constexpr double ANY_TIME = -1;        // wantDeadline: not checked
constexpr double NO_DEADLINE = -2;     // wantDeadline: the deadline is off

// The fields up to received are the input that Prepare turns into link, line and settings state;
// the want fields are read by the table test alone. Other tests build a StepCase just to call
// Prepare and fill the want fields with placeholders.
struct StepCase {
    const char* label;
    int state;
    // An empty password 1 makes the link skip both prompts: on carrier it goes straight to
    // LINK_WAIT_STATION instead of LINK_WAIT_PROMPT1.
    const char* password1;
    int mode;
    int carrier;
    int pending;           // a warning waits
    // 0 puts the step time half a second ahead. Text that completes a word is still acted on then,
    // as the row with the station's own sentence shows, while timed actions such as raising DTR
    // have to wait.
    int due;               // the step time has come
    const char* received;  // text arriving on port 1 before the step
    int wantState;
    // An empty string means that nothing was sent, while "|" alone means one empty line, which is
    // what the poll after password 2 sends.
    const char* wantSent;  // lines the modem received, each ended by "|"
    int wantDtr;           // ANY, 0 or 1
    double wantDeadline;   // seconds from now, NO_DEADLINE, or ANY
};

// Expected values come partly from SetUp: the deadline of 20 is Settings.DialTimeout,
// "ATDT5551234|" the dial string, and "beta-|" password 2 with a dash added. The rows run in
// order, but Prepare sets the state anew for each, so none relies on the one before. Three rows
// pin down the word matcher: "PPASSWORD>" must still match from the second P, "PASSW" must send
// nothing yet, and "PASSWORD>DB>" must answer the first prompt and leave "DB>" for a later step.
static const StepCase StepCases[] = {
//   label                                   state                    pw1      mode                 CD pend due received           want                     sent            DTR  deadline
    {"idle does nothing",                    LINK_IDLE,               "alpha", DIAL_MODE_MANUAL,    1, 0, 1, "PASSWORD>",        LINK_IDLE,               "",             ANY, NO_DEADLINE},
    {"start a call that hangs up after",     LINK_CALL_AND_HANG_UP,   "alpha", DIAL_MODE_AUTOMATIC, 0, 0, 1, "",                 LINK_RESET,              "",             ANY, NO_DEADLINE},
    {"start a call that stays connected",    LINK_CALL,               "alpha", DIAL_MODE_MANUAL,    0, 0, 1, "",                 LINK_RESET,              "",             ANY, NO_DEADLINE},
    {"reset: DTR down, the attempt's limit", LINK_RESET,              "alpha", DIAL_MODE_MANUAL,    0, 0, 1, "",                 LINK_RAISE_DTR,          "",             0,   20},
    {"DTR up once the second has passed",    LINK_RAISE_DTR,          "alpha", DIAL_MODE_MANUAL,    0, 0, 1, "",                 LINK_DIAL,               "",             1,   ANY_TIME},
    {"not before its step time",             LINK_RAISE_DTR,          "alpha", DIAL_MODE_MANUAL,    0, 0, 0, "",                 LINK_RAISE_DTR,          "",             ANY, ANY_TIME},
    {"dial string and carriage return",      LINK_DIAL,               "alpha", DIAL_MODE_MANUAL,    0, 0, 1, "",                 LINK_WAIT_CARRIER,       "ATDT5551234|", ANY, ANY_TIME},
    {"no carrier yet",                       LINK_WAIT_CARRIER,       "alpha", DIAL_MODE_MANUAL,    0, 0, 1, "",                 LINK_WAIT_CARRIER,       "",             ANY, ANY_TIME},
    {"carrier: wait for prompt 1",           LINK_WAIT_CARRIER,       "alpha", DIAL_MODE_MANUAL,    1, 0, 1, "PASSWORD>",        LINK_WAIT_PROMPT1,       "",             ANY, ANY_TIME},
    {"carrier, no password 1: the station",  LINK_WAIT_CARRIER,       "",      DIAL_MODE_MANUAL,    1, 0, 1, "",                 LINK_WAIT_STATION,       "",             ANY, ANY_TIME},
    {"prompt 1 answered",                    LINK_WAIT_PROMPT1,       "alpha", DIAL_MODE_MANUAL,    1, 0, 1, "\r\nPASSWORD>",    LINK_WAIT_PROMPT2,       "alpha|",       ANY, ANY_TIME},
    {"half a prompt waits",                  LINK_WAIT_PROMPT1,       "alpha", DIAL_MODE_MANUAL,    1, 0, 1, "PASSW",            LINK_WAIT_PROMPT1,       "",             ANY, ANY_TIME},
    {"a prompt after a stray letter",        LINK_WAIT_PROMPT1,       "alpha", DIAL_MODE_MANUAL,    1, 0, 1, "PPASSWORD>",       LINK_WAIT_PROMPT2,       "alpha|",       ANY, ANY_TIME},
    {"prompt 1 again: password 1 again",     LINK_WAIT_PROMPT2,       "alpha", DIAL_MODE_MANUAL,    1, 0, 1, "PASSWORD>",        LINK_PASSWORD1_FAILED,   "alpha|",       ANY, ANY_TIME},
    {"prompt 2 answered with a dash",        LINK_WAIT_PROMPT2,       "alpha", DIAL_MODE_MANUAL,    1, 0, 1, "DB>",              LINK_SENT_PASSWORD2,     "beta-|",       ANY, ANY_TIME},
    {"prompt 2 after password 1 failed",     LINK_PASSWORD1_FAILED,   "alpha", DIAL_MODE_MANUAL,    1, 0, 1, "DB>",              LINK_SENT_PASSWORD2,     "beta-|",       ANY, ANY_TIME},
    {"prompt 2 out of turn",                 LINK_WAIT_PROMPT1,       "alpha", DIAL_MODE_MANUAL,    1, 0, 1, "DB>",              LINK_PASSWORD2_FAILED,   "beta-|",       ANY, ANY_TIME},
    {"one word per step",                    LINK_WAIT_PROMPT1,       "alpha", DIAL_MODE_MANUAL,    1, 0, 1, "PASSWORD>DB>",     LINK_WAIT_PROMPT2,       "alpha|",       ANY, ANY_TIME},
    {"the station's own sentence",           LINK_WAIT_STATION,       "alpha", DIAL_MODE_MANUAL,    1, 0, 0, "$PXKRG,000,",      LINK_DELIVER,            "",             ANY, ANY_TIME},
    {"poll after password 2",                LINK_SENT_PASSWORD2,     "alpha", DIAL_MODE_MANUAL,    1, 0, 1, "",                 LINK_WAIT_STATION,       "|",            ANY, ANY_TIME},
    {"password 2 not yet a second ago",      LINK_SENT_PASSWORD2,     "alpha", DIAL_MODE_MANUAL,    1, 0, 0, "",                 LINK_SENT_PASSWORD2,     "",             ANY, ANY_TIME},
    {"carrier lost while scanning",          LINK_WAIT_PROMPT1,       "alpha", DIAL_MODE_MANUAL,    0, 0, 1, "",                 LINK_CARRIER_LOST,       "",             ANY, 2},
    {"carrier lost: nothing more",           LINK_CARRIER_LOST,       "alpha", DIAL_MODE_MANUAL,    0, 0, 1, "",                 LINK_CARRIER_LOST,       "",             ANY, ANY_TIME},
    {"connected, nothing pending",           LINK_DELIVER,            "alpha", DIAL_MODE_MANUAL,    1, 0, 1, "",                 LINK_IDLE,               "",             ANY, NO_DEADLINE},
    {"connected, a warning pending",         LINK_DELIVER,            "alpha", DIAL_MODE_MANUAL,    1, 1, 1, "",                 LINK_WAIT_ACK,           "",             ANY, 30},
    {"delivery without a modem",             LINK_DELIVERY_REQUESTED, "alpha", DIAL_MODE_NONE,      0, 1, 1, "",                 LINK_DELIVER,            "",             ANY, ANY_TIME},
    {"delivery while connected",             LINK_DELIVERY_REQUESTED, "alpha", DIAL_MODE_MANUAL,    1, 1, 1, "",                 LINK_DELIVER,            "",             ANY, ANY_TIME},
    {"delivery waits for a manual call",     LINK_DELIVERY_REQUESTED, "alpha", DIAL_MODE_MANUAL,    0, 1, 1, "",                 LINK_IDLE,               "",             ANY, ANY_TIME},
    {"delivery dials automatically",         LINK_DELIVERY_REQUESTED, "alpha", DIAL_MODE_AUTOMATIC, 0, 1, 1, "",                 LINK_CALL_AND_HANG_UP,   "",             ANY, ANY_TIME},
    {"hang up drops DTR",                    LINK_HANG_UP,            "alpha", DIAL_MODE_MANUAL,    1, 0, 1, "",                 LINK_IDLE,               "",             0,   NO_DEADLINE},
};

// Link, settings and warning are globals that outlive a test, so SetUp and TearDown both put them
// into a known state. Tests call Prepare, then ModemLinkStep one or more times, and look at
// ModemLink, the slot and request tables and the simulated modem.
class ModemLinkTest : public ::testing::Test {
protected:
    // Belongs to the simulator and is looked up again in each SetUp, after the port has been given
    // its simulated device.
    SimUnit* Unit = nullptr;
    void SetUp() override {
        HarnessUiSetUp();
        ImMode = 1;
        // Defaults come first, because the assignments below replace some of them and would
        // otherwise be overwritten.
        SettingsDefaults(&Settings);
        Settings.CduPort = 2;
        Settings.DataPort = 1;
        strcpy(Settings.DialString, "ATDT5551234");
        Settings.DialTimeout = 20;
        strcpy(Settings.Password2, "beta");
        RingsAllocate();
        RestorePortByIndex(1);
        // Simulated devices from an earlier test are dropped before port 1 gets its own, so that
        // no recorded lines or modem state carry over.
        SimDevicesForget();
        ASSERT_TRUE(SetPortDevice(1, "sim:7512ref,modem,noecho"));
        SETPORT(1);
        Unit = SerialSimUnit(1);
        ASSERT_NE(Unit, nullptr);
        ModemInit();
        // The empty hook keeps waits in the user interface from moving the link on between two
        // checks. The deadline test installs the real step instead, and the next SetUp puts the
        // empty hook back.
        ModemStepHook = [] {};           // steps are run by hand here
    }
    void TearDown() override {
        RestorePortByIndex(1);
        SimDevicesForget();
        ImMode = 0;
        HarnessStop();
        ModemLinkReset();
        WarningRequested = 0;
    }
    // The lines the modem took since the last call, each ended by "|".
    std::string Taken() {
        // Lets the simulated modem take what the link has queued; without it, lines just sent
        // would be missing from the result and turn up in a later call.
        SerialService();
        std::string all;
        for (int i = 0; i < SimUnitReceivedCount(Unit); i++) all += std::string(SimUnitReceivedLine(Unit, i)) + "|";
        SimUnitClearReceived(Unit);
        return all;
    }
    // Brings the link into the row's state directly, without walking through the states before it.
    // The reset has to precede the field assignments, which it would otherwise undo.
    void Prepare(const StepCase& c) {
        ClearUnitTables(1);
        ModemLinkReset();
        ModemLink.State = (int16_t)c.state;
        // The due case lies 0.01 s in the past and the other 0.5 s in the future, so whether a
        // timed step runs does not hang on an exact comparison with the clock.
        ModemLink.StepTime = c.due ? timenow - 0.01 : timenow + 0.5;
        // Must be set before the received text is fed: the link scans from here on, so it skips
        // leftovers of the last row and sees all of the new text.
        ModemLink.ReadPos = RingWriteIndex(1);
        strcpy(Settings.Password1, c.password1);
        Settings.ModemMode[1] = (int16_t)c.mode;
        WarningRequested = (uint8_t)c.pending;
        WarningSentenceId = 51;
        strcpy(WarningText, "IM WARNING");
        Unit->ModemLine.Phase = SIM_MODEM_COMMAND;
        // DTR starts raised, so a row that wants 0 shows that the step itself dropped it.
        Unit->ModemLine.Dtr = 1;
        Unit->ModemLine.Carrier = c.carrier;
        // The result is thrown away on purpose: it clears lines left from the previous row, which
        // would otherwise count as sent by this one.
        Taken();
        FeedRing(1, c.received);
    }
};

// Checks are EXPECT, not ASSERT, so one failing row does not hide the rest, and the label names
// the row. The deadline is measured from the clock as read before the step: with 20 wanted,
// anything from 19.98 to 20.02 s ahead passes.
TEST_F(ModemLinkTest, EachStateTakesItsStep) {
    for (const StepCase& c : StepCases) {
        Prepare(c);
        double now = timenow;
        ModemLinkStep();
        EXPECT_EQ(ModemLink.State, c.wantState) << c.label;
        EXPECT_EQ(Taken(), c.wantSent) << c.label;
        if (c.wantDtr != ANY) {
            EXPECT_EQ(Unit->ModemLine.Dtr, c.wantDtr) << c.label;
        }
        if (c.wantDeadline == NO_DEADLINE) {
            EXPECT_EQ(ModemLink.DeadlineActive, 0) << c.label;
        } else if (c.wantDeadline != ANY_TIME) {
            EXPECT_NEAR(ModemLink.Deadline, now + c.wantDeadline, 0.02) << c.label;
        }
    }
}

// Follows one call over two steps. The first turns the requested kind of call into
// HangUpAfterDelivery and sets the retry count, here 2, back to 0, so a new call begins with all
// its retries. The second, the reset, starts the dialling clock, sets the next step one second
// ahead and turns on the deadline.
TEST_F(ModemLinkTest, TheFirstStepsOfACallSetTheirFlagsAndClock) {
    Prepare({"", LINK_CALL_AND_HANG_UP, "alpha", DIAL_MODE_AUTOMATIC, 0, 0, 1, "", 0, "", ANY, ANY_TIME});
    ModemLink.RetryCount = 2;
    ModemLinkStep();
    EXPECT_EQ(ModemLink.HangUpAfterDelivery, 1);
    EXPECT_EQ(ModemLink.RetryCount, 0);
    ModemLinkStep();
    EXPECT_EQ(ModemLink.DialStart, timenow);
    EXPECT_NEAR(ModemLink.StepTime, timenow + 1.0, 1e-9);
    EXPECT_EQ(ModemLink.DeadlineActive, 1);
    Settings.DialTimeout = 0;
    // The reset is run again while the deadline from the first one is still on, so the check
    // proves that a timeout of 0 switches it off and doesn't merely leave it alone.
    ModemLink.State = LINK_RESET;
    ModemLinkStep();
    EXPECT_EQ(ModemLink.DeadlineActive, 0) << "a Dial timeout of 0 sets no limit";
}

// Progress within a word must survive from step to step: "PASSWO" arrives before the first step
// and "RD>" before the second, and neither piece would match alone.
TEST_F(ModemLinkTest, PromptSplitOverTwoStepsStillMatches) {
    Prepare({"", LINK_WAIT_PROMPT1, "alpha", DIAL_MODE_MANUAL, 1, 0, 1, "\r\nPASSWO", 0, "", ANY, ANY_TIME});
    ModemLinkStep();
    EXPECT_EQ(ModemLink.State, LINK_WAIT_PROMPT1);
    FeedRing(1, "RD>");
    ModemLinkStep();
    EXPECT_EQ(ModemLink.State, LINK_WAIT_PROMPT2);
    EXPECT_EQ(Taken(), "alpha|");
    // The rest of a text that completed a word is scanned at the next step.
    FeedRing(1, "DB>$PXKRG");
    ModemLinkStep();
    EXPECT_EQ(ModemLink.State, LINK_SENT_PASSWORD2);
    // Nothing is fed before this step. It finds "$PXKRG" in what the previous step left unread
    // after "DB>".
    ModemLinkStep();
    EXPECT_EQ(ModemLink.State, LINK_DELIVER);
}

// With no text waiting and the step time due, the link queues a query for sentence 0 on port 1 and
// sets the next poll two seconds ahead. Prepare has emptied the tables, so the query is expected
// in the first entry; the ASSERT on HighWater stops the test if there is none.
TEST_F(ModemLinkTest, PollAsksTheStationForSentence000) {
    Prepare({"", LINK_WAIT_STATION, "", DIAL_MODE_MANUAL, 1, 0, 1, "", 0, "", ANY, ANY_TIME});
    ModemLinkStep();
    ASSERT_GE(Request[1].HighWater, 1);
    EXPECT_EQ(Request[1].Entries[0].Id, 0);
    EXPECT_EQ(Request[1].Entries[0].State, REQ_QUERY);
    EXPECT_NEAR(ModemLink.StepTime, timenow + 2.0, 1e-9);
}

// Runs the delivery with and without hanging up afterwards. The link queues the warning, keeps the
// slot in ModemLink.Delivery and waits while it is SLOT_AWAITED. Once the slot is answered the
// link has to free it itself and switch the deadline off.
TEST_F(ModemLinkTest, AcknowledgedDeliveryFreesItsSlot) {
    for (int hangUp = 0; hangUp <= 1; hangUp++) {
        Prepare({"", LINK_DELIVER, "alpha", DIAL_MODE_MANUAL, 1, 1, 1, "", 0, "", ANY, ANY_TIME});
        ModemLink.HangUpAfterDelivery = (uint8_t)hangUp;
        ModemLinkStep();
        ASSERT_EQ(ModemLink.State, LINK_WAIT_ACK);
        SendSlot* s = ModemLink.Delivery;
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->Id, 51);
        EXPECT_EQ(s->State, SLOT_AWAITED);
        // The id 51 is written with three digits. The search ends at the star, so what follows it
        // is not checked here.
        EXPECT_NE(strstr(s->Text, "$PXKRG,051,IM WARNING*"), nullptr) << s->Text;
        ModemLinkStep();
        EXPECT_EQ(ModemLink.State, LINK_WAIT_ACK) << "not yet acknowledged";
        // Stands in for the station's acknowledgement, which no one sends in this test.
        s->State = SLOT_ANSWERED;
        ModemLinkStep();
        EXPECT_EQ(ModemLink.State, hangUp ? LINK_HANG_UP : LINK_IDLE);
        EXPECT_EQ(s->State, SLOT_FREE);
        EXPECT_EQ(ModemLink.DeadlineActive, 0);
    }
}

// SLOT_ANSWERED alone does not prove a delivery, since the scheduler also marks a slot so when it
// gives up. The link must then end in LINK_CARRIER_LOST, not LINK_IDLE, yet still free the slot,
// and allow two seconds before the deadline takes over.
TEST_F(ModemLinkTest, CarrierLostBeforeTheAcknowledgementIsNoDelivery) {
    Prepare({"", LINK_DELIVER, "alpha", DIAL_MODE_AUTOMATIC, 1, 1, 1, "", 0, "", ANY, ANY_TIME});
    ModemLinkStep();
    SendSlot* s = ModemLink.Delivery;
    ASSERT_NE(s, nullptr);
    Unit->ModemLine.Carrier = 0;
    TransmitScheduler();                 // gives the slot up: answered, result 0
    EXPECT_EQ(s->State, SLOT_ANSWERED);
    ModemLinkStep();
    EXPECT_EQ(ModemLink.State, LINK_CARRIER_LOST);
    EXPECT_EQ(s->State, SLOT_FREE);
    EXPECT_NEAR(ModemLink.Deadline, timenow + 2.0, 1e-9);
}

// The link holds a pointer into the send table, and that slot can be cleared and reused while it
// waits. Here sentence 7 gets the slot that held warning 51. Its answer must neither end the wait
// nor free the slot, and the deadline stays on so that the wait can still end.
TEST_F(ModemLinkTest, SlotTakenOverByAnotherSentenceIsNoAcknowledgement) {
    Prepare({"", LINK_DELIVER, "alpha", DIAL_MODE_NONE, 1, 1, 1, "", 0, "", ANY, ANY_TIME});
    ModemLinkStep();
    SendSlot* s = ModemLink.Delivery;
    ASSERT_NE(s, nullptr);
    ClearUnitTables(1);                  // a new start of communication ...
    SendSlot* other = SendPXK(1, 7, ",1,,,,,,");
    ASSERT_EQ(other, s) << "... hands the slot to the next sentence";
    other->State = SLOT_ANSWERED;
    ModemLinkStep();
    EXPECT_EQ(ModemLink.State, LINK_WAIT_ACK);
    EXPECT_EQ(other->State, SLOT_ANSWERED) << "another sentence's slot is left to its owner";
    EXPECT_EQ(ModemLink.DeadlineActive, 1);
}

// ---- deadlines ------------------------------------------------------------------------

struct DeadlineCase {
    const char* label;
    int mode, retries, maxRetries, state;
    int wantState, wantBox, wantDtr;
};
// A redial needs automatic mode and fewer retries made than allowed: 1 of 2 goes back to
// LINK_RESET without a box, while 2 of 2 and 0 of 0 fail. Failing means the box, LINK_IDLE and DTR
// dropped, except on a direct line, where DTR stays up. The redial row leaves DTR unchecked,
// because dropping it is the work of the LINK_RESET step that follows.
static const DeadlineCase DeadlineCases[] = {
    {"automatic, a retry left: redial", DIAL_MODE_AUTOMATIC, 1, 2, LINK_WAIT_CARRIER, LINK_RESET, 0, ANY},
    {"automatic, the last retry used",  DIAL_MODE_AUTOMATIC, 2, 2, LINK_WAIT_CARRIER, LINK_IDLE,  1, 0},
    {"automatic, no retries",           DIAL_MODE_AUTOMATIC, 0, 0, LINK_WAIT_CARRIER, LINK_IDLE,  1, 0},
    {"manual never redials",            DIAL_MODE_MANUAL,    0, 2, LINK_WAIT_CARRIER, LINK_IDLE,  1, 0},
    {"after carrier loss",              DIAL_MODE_MANUAL,    0, 2, LINK_CARRIER_LOST, LINK_IDLE,  1, 0},
    {"acknowledgement never came",      DIAL_MODE_MANUAL,    0, 2, LINK_WAIT_ACK,     LINK_IDLE,  1, 0},
    {"no acknowledgement, direct line", DIAL_MODE_NONE,      0, 2, LINK_WAIT_ACK,     LINK_IDLE,  1, 1},
};

int Boxes;
// Looks for the failure box on the screen and presses Enter to close it. The test on Boxes makes
// it act on the first sighting only, as the same box may still be on the screen at a later call.
void CountBox() {
    if (ScreenHas(ScreenText(), "Modem call to Reference Station failed.") && !Boxes) {
        Boxes++;
        int keys[] = {KEY_ENTER, 0};
        HarnessKeys(keys);
    }
}

// The step time is left in the future and the deadline set to the present moment, so it is the
// deadline that acts. A wait for the acknowledgement can't simply be set as a state, because it
// needs a queued warning and its slot; those rows start in LINK_DELIVER with carrier and a pending
// warning and take one real step first.
TEST_F(ModemLinkTest, DeadlineRedialsWhileRetriesAllowElseFailsOnce) {
    ModemStepHook = ModemLinkStep;       // the failure box's wait steps the link on
    for (const DeadlineCase& c : DeadlineCases) {
        int waitsForAck = c.state == LINK_WAIT_ACK;
        Prepare({"", waitsForAck ? LINK_DELIVER : c.state, "alpha", c.mode, waitsForAck, waitsForAck, 0, "", 0, "",
                 ANY, ANY_TIME});
        if (waitsForAck) ModemLinkStep();   // the warning is queued and its slot watched
        // Retries and deadline are set after that preparing step, which sets a deadline of its own
        // 30 seconds ahead.
        Settings.MaxRetries = (int16_t)c.maxRetries;
        ModemLink.RetryCount = (int16_t)c.retries;
        ModemLink.DeadlineActive = 1;
        ModemLink.Deadline = timenow;
        Boxes = 0;
        HarnessProbe = CountBox;
        ModemLinkStep();
        HarnessProbe = nullptr;
        EXPECT_EQ(ModemLink.State, c.wantState) << c.label;
        EXPECT_EQ(Boxes, c.wantBox) << c.label;
        // The guard has to be back at 0 after the step, whether a box was shown or not, although
        // the link was stepped again while the box was open.
        EXPECT_EQ(ModemLink.BoxGuard, 0) << c.label;
        if (c.wantDtr != ANY) {
            EXPECT_EQ(Unit->ModemLine.Dtr, c.wantDtr) << c.label << ": hung up or not";
        }
    }
}

}  // namespace
