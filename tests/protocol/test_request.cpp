// Send slots, queries, the transmit scheduler, acknowledgements, waiting for
// them, and communication start-up.
#include "proto_harness.h"
#include "app/cycle.h"
#include "app/fatal.h"
#include "app/mode.h"
#include "app/settings.h"
#include "protocol/periodic.h"
#include "protocol/Request.h"
#include "receiver/ident.h"
#include "receiver/state.h"
#include "serial/uart.h"
#include "tui/keys.h"
#include <algorithm>
#include <string.h>

// Most tests here step the scheduler by hand through ScheduleAt, and look at the slots and the log
// in Sent between the steps. The tests of SendAndWait and EstablishComm let the program's own wait
// loop run instead, with answers and keys registered in advance. Loops over cases run SetUp and
// TearDown for each case, and a last SetUp pairs with the framework's own TearDown.
class RequestTest : public ProtocolTest {};

// Sets the program's time directly and makes one scheduler pass, so a resend several seconds later
// is tested without any waiting. A jump in time makes one pass, not one for each interval skipped.
static void ScheduleAt(double t) {
    timenow = t;
    TransmitScheduler();
}

// ---- send slots ----

// The same sentence queued twice goes out once more at once; another body
// of the same number waits for the pending one's answer and then goes out
// with its own, so that the unit ends with the later body.
TEST_F(RequestTest, ASecondSendOfANumberWaitsForThePendingOne) {
    struct Case { const char* label; const char* second; std::vector<std::string> sent; int slots; };
    const Case cases[] = {
        {"same body", "first", {Pxk(7, "first"), Pxk(7, "first")}, 1},
        {"another body", "second", {Pxk(7, "first"), Pxk(7, "second"), Pxk(7, "second")}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SetUp();
        SendSlot* first = SendPXK(0, 7, "first");
        ScheduleAt(0.0);
        SendSlot* second = SendPXK(0, 7, c.second);
        // The same body gives back the slot already pending; another body takes a slot of its own.
        EXPECT_EQ(second == first, c.slots == 1);
        EXPECT_EQ(SendTable[0].HighWater, c.slots);
        ScheduleAt(0.5);                        // the same: due again at once; another: waits
        // Nothing goes out here in either case: the same body was repeated at 0.5 and is not due
        // yet, and the other body is still held back.
        ScheduleAt(1.0);
        Receive(0, Pxk(101, "007,0,,"));        // answers the first
        ScheduleAt(1.5);                        // another body goes out now
        // The second body has been unanswered for 2.5 s and is sent again. In the first case the
        // slot is free by now, so nothing goes out.
        ScheduleAt(4.0);
        Receive(0, Pxk(101, "007,0,,"));
        ScheduleAt(5.0);
        // Two late passes show that nothing is repeated once the answers are in.
        ScheduleAt(9.0);
        EXPECT_EQ(Sent[0], c.sent);
        EXPECT_EQ(first->State, SLOT_FREE);
        EXPECT_EQ(second->State, SLOT_FREE);
        EXPECT_EQ(SendTable[0].HighWater, 0);
        TearDown();
    }
    SetUp();
}

// A waiter behind the program's own pending sentence of the same number
// gets the answer to its own body: here the unit takes the first and
// refuses the operator's.
TEST_F(RequestTest, AWaiterBehindAPendingSentenceGetsItsOwnAnswer) {
    // The first 074 is accepted (code 0) and the operator's is refused (code 2). A waiter that
    // took the first answer for its own would return 1, so the 0 shows that each answer went to
    // the right body.
    CycleStepMs = 50;
    SendPXK(0, 74, "ephemeris");
    UnitAnswers(0, "$PXKRG,074,ephemeris", Pxk(101, "074,0,,"));
    UnitAnswers(0, "$PXKRG,074,operator", Pxk(101, "074,2,3,"));
    EXPECT_EQ(SendAndWait(74, "operator", 10.0, 0), 0);
    // The operator's sentence goes out as soon as the first is answered, before its resend.
    EXPECT_EQ(Sent[0], (std::vector<std::string>{Pxk(74, "ephemeris"), Pxk(74, "operator")}));
}

// HighWater is how far the table has been used, not how many slots are busy. Freeing slot 3 leaves
// it unchanged, and the next sentence fills that gap instead of failing.
TEST_F(RequestTest, SlotTableLimits) {
    for (int i = 0; i < SEND_SLOTS; i++) ASSERT_NE(SendPXK(1, 100 + i, ""), nullptr);
    EXPECT_EQ(SendPXK(1, 200, ""), nullptr);
    EXPECT_STREQ(FatalLast, "No vacant slot in SendPXK");
    SendTable[1].Slots[3].State = SLOT_FREE;
    EXPECT_EQ(SendPXK(1, 201, ""), &SendTable[1].Slots[3]) << "a freed slot is reused first";
    EXPECT_EQ(SendTable[1].HighWater, SEND_SLOTS);

    // The full table has already counted one fatal error, so the counter is cleared to see exactly
    // one from the text that is too long.
    FatalCount = 0;
    EXPECT_EQ(SendPXK(0, 7, std::string(240, 'x').c_str()), nullptr);
    EXPECT_EQ(FatalCount, 1);
    EXPECT_EQ(SendTable[0].HighWater, 0) << "a text that does not fit takes no slot";
}

// What cannot go out is never logged as sent: the control log holds only
// what the unit was sent. A replay and a modem line without carrier give the
// slots up; a device that went away keeps them for its reopen.
TEST_F(RequestTest, ReplayOrLostCarrierGivesPendingSentencesUp) {
    struct Case { const char* label; int replay, modem, closed, port, givenUp, queryKept; };
    static const Case cases[] = {
        {"replay running", 1, 0, 0, 0, 1, 1},
        {"modem without carrier", 0, 1, 0, 1, 1, 0},
        {"device gone away", 0, 0, 1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SetUp();
        ReplayActive = (int16_t)c.replay;
        Settings.ModemMode[1] = (int16_t)c.modem;
        // Makes the port look like one that was open and whose device has since gone: set up, but
        // without a device.
        if (c.closed) {
            Ports[c.port].Base = 0x3F8;
            Ports[c.port].Initialised = 1;
            Ports[c.port].Device = -1;
            Ports[c.port].DeviceLost = 1;
        }
        SendSlot* plain = SendPXK(c.port, 7, "a");
        SendSlot* awaited = SendPXK(c.port, 8, "b");
        // Set by hand to play a caller waiting for the answer, as no SendAndWait runs here.
        awaited->State = SLOT_AWAITED;
        RequestEntry* query = RequestSentence(c.port, 35);
        ScheduleAt(0.0);
        EXPECT_EQ(plain->State, c.givenUp ? SLOT_FREE : SLOT_QUEUED) << c.label;
        // A slot without a waiter can be freed at once. One with a waiter is only marked answered,
        // since the waiter still has to read the result and free it. Result 0 counts as accepted,
        // so the waiter goes on.
        EXPECT_EQ(awaited->State, c.givenUp ? SLOT_ANSWERED : SLOT_AWAITED) << c.label;
        EXPECT_EQ(awaited->Result, 0) << c.label;
        // Queries follow a rule of their own: a replay gives up the sentences but keeps the query,
        // and only the lost carrier drops it.
        EXPECT_EQ(query->State, c.queryKept ? REQ_QUERY : REQ_FREE) << c.label;
        // Five more passes up to 10 s, long enough for a sentence still pending to be repeated
        // several times.
        for (double t = 2.0; t <= 10.0; t += 2.0) ScheduleAt(t);
        EXPECT_EQ(Sent[c.port].size(), 0u) << c.label << ": nothing logged as sent";
        // These port fields are put back by hand so that the next case, or the next test, does not
        // find a lost device.
        Ports[c.port].Base = 0;
        Ports[c.port].Initialised = 0;
        Ports[c.port].DeviceLost = 0;
        TearDown();
    }
    SetUp();
}

// ---- the periodic stack and the initial requests ----

TEST_F(RequestTest, PeriodicServedOneAtATimeOnlyWhenIdle) {
    // The table is served from its end, so 000, added last, goes out before 023. The output
    // command itself travels as sentence 007 with the wanted number in its body.
    Periodic(23, 1, 0);
    Periodic(0, 1, 0);
    SendPXK(0, 102, "1,,");
    ScheduleAt(0.0);
    ScheduleAt(0.1);
    EXPECT_EQ(PeriodicTables[0].Count, 2) << "nothing while a slot is pending";
    AcknowledgeAll(0);
    ScheduleAt(0.2);                          // idle: the last entry is queued
    ScheduleAt(0.3);                          // ... and sent
    // The command just sent is not acknowledged, so this pass must leave 023 in the table: the
    // count stays 1.
    ScheduleAt(0.4);
    EXPECT_EQ(PeriodicTables[0].Count, 1);
    EXPECT_EQ(Sent[0].back(), Pxk(7, "000,,1,,1,,,"));
}

// An answered slot no longer counts as pending, so the output command may go, but it is not free
// either. The command therefore has to take slot 1. If it took slot 0, the waiter would read the
// result of another sentence.
TEST_F(RequestTest, AnsweredSlotOfAWaiterIsNotTakenByTheNextCommand) {
    SendSlot* waited = SendPXK(0, 52, "x");
    waited->State = SLOT_ANSWERED;            // acknowledged; its waiter has not freed it yet
    Periodic(23, 1, 0);
    ScheduleAt(0.0);
    EXPECT_EQ(waited->State, SLOT_ANSWERED);
    EXPECT_EQ(waited->Id, 52);
    EXPECT_EQ(SendTable[0].HighWater, 2);
    EXPECT_EQ(SendTable[0].Slots[1].Id, 7);
}

// What InitialRequests must queue for one kind of unit. The output commands are listed in the
// order they are sent, which is the reverse of the order they were added.
struct InitialCase {
    const char* label;
    int im, port, unitType;
    std::vector<std::string> commands;     // queued at once, in order
    std::vector<std::string> periodic;     // then the output commands, one per idle cycle
    std::vector<int> requests;
};

// The first commands are read straight from the slots. The output commands appear one at a time,
// so the test plays the unit for 40 cycles and acknowledges after each. The lists differ by type:
// the 2600 gets two more commands and no 052, and the Reference Station gets 060 in place of 015
// and 022 and no request for 034.
TEST_F(RequestTest, InitialRequests) {
    const InitialCase cases[] = {
        {"2612 Navigator", 0, 0, UT_2612, {",1,,,,,,"},
         {"023,,1,,1,,,", "015,,1,,10,,,", "022,,1,,10,,,", "052,,1,,1,,,", "533,,1,,10,,,", "100,,1,,5,,,",
          "000,,1,,1,,,"},
         {4, 533, 523, 34}},
        {"2600 Navigator", 0, 0, UT_2600, {"1,,", ",1,,,,,,", "5,,,,,,,,,"},
         {"023,,1,,1,,,", "015,,1,,10,,,", "022,,1,,10,,,", "533,,1,,10,,,", "100,,1,,5,,,", "000,,1,,1,,,"},
         {4, 533, 523, 34}},
        {"IM Reference Station", 1, 1, UT_7412, {",1,,,,,,"},
         {"023,,1,,1,,,", "060,,1,,10,,,", "052,,1,,1,,,", "533,,1,,10,,,", "100,,1,,5,,,", "000,,1,,1,,,"},
         {4, 533, 523}},
    };
    for (const InitialCase& c : cases) {
        SetUp();
        ImMode = (int16_t)c.im;
        UnitState[c.port].UnitType = (uint16_t)c.unitType;
        UnitState[c.port].BeaconPresent = 1;
        InitialRequests(c.port);
        std::vector<std::string> commands, periodic;
        for (int i = 0; i < SendTable[c.port].HighWater; i++) {
            const char* text = SendTable[c.port].Slots[i].Text;
            // The body starts at index 11, after "$PXKRG," (7 characters) and the number with its
            // comma (4), and ends before the '*' of the checksum. Only bodies are compared, not
            // sentence numbers.
            commands.push_back(std::string(text + 11, strchr(text, '*') - text - 11));
        }
        EXPECT_EQ(commands, c.commands) << c.label;
        for (int cycle = 0; cycle < 40; cycle++) {
            ScheduleAt(cycle * 0.1);
            for (int i = 0; i < SendTable[c.port].HighWater; i++) {
                SendSlot* s = &SendTable[c.port].Slots[i];
                // Picks out the output commands. Their body begins with a sentence number, while
                // the other 007, ",1,,,,,,", begins with a comma.
                if (s->State == SLOT_QUEUED && s->Id == 7 && s->Text[11] != ',') {
                    const char* text = s->Text;
                    periodic.push_back(std::string(text + 11, strchr(text, '*') - text - 11));
                }
            }
            // Leaves the port idle, so that the next pass can take the next entry. It also keeps a
            // command from being seen, and listed, in two cycles.
            AcknowledgeAll(c.port);
        }
        EXPECT_EQ(periodic, c.periodic) << c.label;
        std::vector<int> requests;
        for (int i = 0; i < Request[c.port].HighWater; i++) requests.push_back(Request[c.port].Entries[i].Id);
        EXPECT_EQ(requests, c.requests) << c.label;
        // InitialRequests clears the beacon flag for a Navigator and leaves it alone for a
        // Reference Station.
        EXPECT_EQ(UnitState[c.port].BeaconPresent, c.unitType & UT_ANY_NAV ? 0 : 1) << c.label;
        TearDown();
    }
    SetUp();
}

// ---- queries ----

TEST_F(RequestTest, QueryRepeatedUntilTheSentenceArrives) {
    // The query goes out at 0.0 and again at 2.0, but not at 1.9. Once the sentence has arrived
    // the entry is free, so the pass at 4.0 sends nothing and the log holds two queries.
    RequestEntry* e = RequestSentence(0, 35);
    EXPECT_EQ(RequestSentence(0, 35), e) << "asked once";
    ScheduleAt(0.0);
    ScheduleAt(1.9);
    ScheduleAt(2.0);
    EXPECT_EQ(MarkRequested(0, 35), 0) << "a plain request has no waiter";
    EXPECT_EQ(e->State, REQ_FREE);
    ScheduleAt(4.0);
    EXPECT_EQ(Sent[0], (std::vector<std::string>{"$CDGPQ,035*5B\r\n", "$CDGPQ,035*5B\r\n"}));

    e = RequestSentence(0, 4);
    // With a waiter the arrival is only marked, and the return value of 1 tells that someone
    // waits. The entry stays in use until the waiter has seen it.
    e->State = REQ_AWAITED;
    EXPECT_EQ(MarkRequested(0, 4), 1);
    EXPECT_EQ(e->State, REQ_ARRIVED);
}

// Each number takes one entry until the table is full. The next one gets a null pointer and a
// fatal message, and clearing the port's tables makes room again.
TEST_F(RequestTest, RequestTableLimit) {
    for (int i = 0; i < REQUEST_ENTRIES; i++) ASSERT_NE(RequestSentence(0, i), nullptr);
    EXPECT_EQ(RequestSentence(0, 99), nullptr);
    EXPECT_STREQ(FatalLast, "No vacant slot in Request.c");
    ClearUnitTables(0);
    EXPECT_NE(RequestSentence(0, 99), nullptr);
}

// ---- acknowledgements ----

struct ReasonCase { int code; const char* id; const char* want; };

// The code is shown as an unsigned 16-bit number, so -1 appears as 65535. Only code 6 uses the
// sentence number, and a short one is filled up with X to three characters: "0" becomes "0XX".
TEST_F(RequestTest, AckReasonTexts) {
    static const ReasonCase cases[] = {
        {2, "", "Illegal value"},
        {7, "", "User must input Known Position First"},
        {9, "", "Reason unknown  #9"},
        {-1, "", "Reason unknown  #65535"},
        {6, "052", "052 Sentence not supported"},
        {6, "0", "0XX Sentence not supported"},
    };
    for (const ReasonCase& c : cases) {
        char text[64];
        AckReasonText(c.code, c.id, text, sizeof text);
        EXPECT_STREQ(text, c.want) << c.code;
    }
}

struct AckCase {
    const char* label;
    int port, queued, debug;
    const char* body;            // of the 101
    int wantState, wantResult;
    std::vector<const char*> box;   // texts of the message, none when empty
};

// A queued slot is freed by its answer, and an awaited one becomes answered and keeps the code for
// its waiter. A code other than 0 also brings up a message. An answer that matches no slot changes
// nothing, and is shown only with debug on.
TEST_F(RequestTest, AcknowledgementDecoder) {
    const AckCase cases[] = {
        {"accepted", 0, SLOT_QUEUED, 0, "007,0,,", SLOT_FREE, 0, {}},
        {"accepted while awaited", 0, SLOT_AWAITED, 0, "007,0,,", SLOT_ANSWERED, 0, {}},
        {"rejected", 0, SLOT_AWAITED, 0, "007,2,3,", SLOT_ANSWERED, 2,
         {"Unit has rejected CDU sentence", "Illegal value"}},
        {"unknown code", 0, SLOT_QUEUED, 0, "007,9,,", SLOT_FREE, 9, {"Reason unknown  #9"}},
        {"sentence not supported", 1, SLOT_QUEUED, 0, "007,6,,052", SLOT_FREE, 6,
         {"Reference Station has rejected CDU sentence", "052 Sentence not supported"}},
        {"not queued", 0, SLOT_FREE, 0, "007,3,,", SLOT_FREE, 0, {}},
        {"not queued, debug on", 0, SLOT_FREE, 1, "007,3,4,", SLOT_FREE, 0,
         {"Sentence ID = 007", "Unrecognized ID", "Bad field = 4", "$PXKRG,101,007,3,4,*"}},
        {"other sentence", 0, SLOT_QUEUED, 0, "008,2,,", SLOT_QUEUED, 0, {}},
    };
    for (const AckCase& c : cases) {
        SetUp();
        ImMode = (int16_t)c.port;            // a second unit is the IM program's
        DebugEnabled = c.debug;
        SendSlot* s = SendPXK(c.port, 7, "x");
        // The state is forced after queueing, so that one sentence can stand for a slot that is
        // queued, awaited or already free.
        s->State = (uint8_t)c.queued;
        PressKeyAt(0, 'x');                  // closes a message, if one comes
        Receive(c.port, Pxk(101, c.body));
        EXPECT_EQ(s->State, c.wantState) << c.label;
        if (c.queued) { EXPECT_EQ(s->Result, c.wantResult) << c.label; }
        // The key was ready from the start, so whether it was read tells whether a message waited
        // for it.
        EXPECT_EQ(Keys[0].done, c.box.empty() ? 0 : 1) << c.label << ": message shown";
        for (const char* text : c.box) EXPECT_TRUE(ScreenHas(Keys[0].screen, text)) << c.label << ": " << text;
        EXPECT_EQ(AckBoxOpen, 0) << c.label;
        TearDown();
    }
    SetUp();
}

// While the message of an earlier answer is open, a further one is dropped. The slot stays queued,
// so the sentence remains due to be sent again.
TEST_F(RequestTest, AcknowledgementIgnoredWhileItsMessageIsOpen) {
    SendSlot* s = SendPXK(0, 7, "x");
    AckBoxOpen = 1;
    Receive(0, Pxk(101, "007,0,,"));
    EXPECT_EQ(s->State, SLOT_QUEUED);
}

// ---- SendAndWait ----

struct WaitCase {
    const char* label;
    int port;
    double seconds;
    const char* answer;             // 101 body the unit answers with, none when null
    std::vector<std::pair<double, int>> keys;
    // 1 when the caller may go on, 0 when it has to stop.
    int want;
    const char* seen;               // on the screen when the last key was pressed
};

// Whatever ends the wait, the first thing sent is the sentence itself and its slot is free
// afterwards. With 0 seconds the call does not wait and returns 0, although this unit would
// accept. After a time-out or in the waiting message, Up-arrow goes on with 1, and the other keys
// used here give 0.
TEST_F(RequestTest, SendAndWait) {
    const WaitCase cases[] = {
        {"acknowledged", 0, 15, "023,0,,", {}, 1, nullptr},
        {"no wait: sent once, never acknowledged", 0, 0, "023,0,,", {}, 0, nullptr},
        {"rejected", 0, 15, "023,2,,", {{0.1, 'x'}}, 0, "Illegal value"},
        {"time-out, Up-arrow goes on", 0, 15, nullptr, {{16, KEY_UP}}, 1, "No acknowledgement received"},
        {"time-out, other key", 0, 15, nullptr, {{16, 'x'}}, 0, "No acknowledgement received"},
        {"time-out on the other unit", 1, 15, nullptr, {{16, KEY_ESC}}, 0, "Modem call failed"},
        {"waiting message after 2 s, Esc quits", 0, 15, nullptr, {{3, KEY_ESC}}, 0, "Waiting for acknowledgement"},
        {"Up-arrow goes on without waiting", 1, 15, nullptr, {{3, KEY_UP}}, 1,
         "Waiting for acknowledgement from Reference Station"},
        {"a key at once brings the message up", 0, 15, nullptr, {{0.5, 'x'}, {0.7, KEY_ESC}}, 0,
         "Waiting for acknowledgement"},
    };
    for (const WaitCase& c : cases) {
        SetUp();
        CycleStepMs = 50;
        if (c.answer) UnitAnswers(c.port, "$PXKRG,023", Pxk(101, c.answer));
        for (auto& k : c.keys) PressKeyAt(k.first, k.second);
        int beeps = BeepCount;
        EXPECT_EQ(SendAndWait(23, "1,2", c.seconds, c.port), c.want) << c.label;
        EXPECT_GE(Sent[c.port].size(), 1u) << c.label;
        EXPECT_EQ(Sent[c.port][0], Pxk(23, "1,2")) << c.label;
        EXPECT_EQ(SendTable[c.port].Slots[0].State, SLOT_FREE) << c.label;
        if (c.seen) { EXPECT_TRUE(ScreenHas(Keys.back().screen, c.seen)) << c.label; }
        // Only the last case has two keys. The 'x' at 0.5 s brings the message up early, with a
        // beep, and the Esc at 0.7 s ends the wait well before the message would have come by
        // itself.
        if (c.keys.size() == 2) {
            EXPECT_LT(timenow, 1.0) << c.label;
            EXPECT_GT(BeepCount, beeps) << c.label;
        }
        TearDown();
    }
    SetUp();
}

// During a replay nothing can be sent. The scheduler marks the awaited slot as answered with
// result 0, so the call succeeds at once instead of running into its 15 s limit.
TEST_F(RequestTest, SendAndWaitDuringReplaySucceeds) {
    ReplayActive = 1;
    CycleStepMs = 50;
    EXPECT_EQ(SendAndWait(23, "1,2", 15, 0), 1);
    EXPECT_LT(timenow, 1.0);
}

// ---- communication start-up ----

struct EstablishCase {
    const char* label;
    const char* answer;                 // 035 body the unit answers the query with
    // Seconds from the query to the answer. At 20 the answer comes after the time-out message is
    // already up.
    double answerAfter;
    std::vector<std::pair<double, int>> keys;
    int identified, identState, tablesCleared;
    const char* seen;
};

// Identification ends the wait even when it comes late: the case at 20 s presses no key, so the
// answer itself must close the message. Without identification the tables end up empty, and
// IdentState tells how it ended: 0 after Up-arrow, 1 after Esc on the time-out message, 2 after
// Esc during the attempt.
TEST_F(RequestTest, EstablishComm) {
    const EstablishCase cases[] = {
        {"unit answers", "1.23,4.56,2612,A,0,1042", 0, {}, 1, 0, 0, nullptr},
        {"silent unit, Esc", nullptr, 0, {{16, KEY_ESC}}, 0, 1, 1, "Could not establish communication with unit"},
        {"answers after the limit", "1.23,4.56,2612,A,0,1042", 20, {}, 1, 0, 0, nullptr},
        {"Up-arrow goes on", nullptr, 0, {{1, KEY_UP}}, 0, 0, 1, "Attempting to establish communications with unit."},
        {"Esc gives up for now", nullptr, 0, {{1, KEY_ESC}}, 0, 2, 1, nullptr},
    };
    for (const EstablishCase& c : cases) {
        SetUp();
        CycleStepMs = 100;
        if (c.answer) UnitAnswers(0, "$CDGPQ,035", Pxk(35, c.answer), c.answerAfter);
        for (auto& k : c.keys) PressKeyAt(k.first, k.second);
        EstablishComm(0);
        EXPECT_EQ(UnitIdent[0].Identified, c.identified) << c.label;
        EXPECT_EQ(IdentState[0], c.identState) << c.label;
        EXPECT_EQ(EstablishRunning, 0) << c.label;
        if (c.tablesCleared) {
            // None of the three counts is negative, so a sum of 0 means that all three tables are
            // empty.
            EXPECT_EQ(SendTable[0].HighWater + Request[0].HighWater + PeriodicTables[0].Count, 0) << c.label;
        } else {
            EXPECT_EQ(SendTable[0].Slots[0].Id, 7) << c.label << ": initial requests queued";
        }
        if (c.seen) { EXPECT_TRUE(ScreenHas(Keys.back().screen, c.seen)) << c.label; }
        TearDown();
    }
    SetUp();
}

// Going on without identification still sends the first initial command. The log has to be
// examined for this, because the tables are empty again when the call returns.
TEST_F(RequestTest, EstablishCommUpArrowSendsTheInitialCommandsOnce) {
    CycleStepMs = 100;
    PressKeyAt(1, KEY_UP);
    EstablishComm(0);
    ASSERT_GE(Sent[0].size(), 2u);
    EXPECT_EQ(Sent[0][0], "$CDGPQ,035*5B\r\n");
    EXPECT_NE(std::find(Sent[0].begin(), Sent[0].end(), Pxk(7, ",1,,,,,,")), Sent[0].end());
}

// Without a unit on the port the call leaves the identification state alone and sends nothing.
TEST_F(RequestTest, EstablishCommSkipsAPortWithoutUnit) {
    PortInUse[0] = 0;
    EstablishComm(0);
    EXPECT_EQ(IdentState[0], 0);
    EXPECT_TRUE(Sent[0].empty());
}

// The columns after identState are the values expected once RequestEphemeris has run.
struct EphemerisCase { const char* label; int identified, identState; int asked, pending, wantIdentState; };

// The ephemeris is asked for only when the unit is known. Otherwise the wish is noted as pending,
// and identification is requested unless that has been done already.
TEST_F(RequestTest, RequestEphemeris) {
    static const EphemerisCase cases[] = {
        {"identified unit is asked now", 1, 0, 1, 0, 0},
        {"unknown unit is identified first", 0, 0, 0, 1, 1},
        {"identification already asked", 0, 1, 0, 1, 1},
    };
    for (const EphemerisCase& c : cases) {
        SetUp();
        UnitIdent[0].Identified = (int16_t)c.identified;
        IdentState[0] = (int16_t)c.identState;
        RequestEphemeris(0);
        EXPECT_EQ(EphemerisAsked[0], c.asked) << c.label;
        EXPECT_EQ(EphemerisPending[0], c.pending) << c.label;
        EXPECT_EQ(IdentState[0], c.wantIdentState) << c.label;
        // A request entry is expected only in the second case, where the identification query is
        // new. The third case must not add another.
        EXPECT_EQ(Request[0].HighWater, c.identState == 0 && !c.identified ? 1 : 0) << c.label;
        TearDown();
    }
    SetUp();
}
