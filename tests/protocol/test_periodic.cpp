// The periodic output stack and GETDATA.
#include "proto_harness.h"
#include "receiver_harness.h"
#include "app/cycle.h"
#include "app/fatal.h"
#include "app/settings.h"
#include "protocol/periodic.h"
#include "protocol/Request.h"
#include "receiver/state.h"
#include "tui/keys.h"
#include <algorithm>
#include <stdlib.h>

// The tests work on the program's global tables, so each one relies on the state that the fixture
// sets up. Answers and key presses are registered before GETDATA is called, because the call
// returns only when its wait has ended. A test that loops over cases calls SetUp and TearDown for
// each case itself, and SetUp once more after the loop to balance the TearDown that the framework
// runs.
class PeriodicTest : public ProtocolTest {};

TEST_F(PeriodicTest, StackRules) {
    Periodic(15, 5, 0);
    Periodic(15, 10, 0);
    EXPECT_EQ(PeriodicTables[0].Count, 1) << "same sentence: one entry, second interval";
    EXPECT_EQ(PeriodicTables[0].Entries[0].Interval, 10);

    Periodic(14, 0, 0);                      // a removal not yet sent ...
    Periodic(36, 5, 0);                      // ... is overwritten by the next command
    EXPECT_EQ(PeriodicTables[0].Count, 2);
    EXPECT_EQ(PeriodicTables[0].Entries[1].Id, 36);

    Periodic(15, 0, 0);                      // a removal ahead of 036's own entry ...
    Periodic(36, 10, 0);                     // ... stays: 036 takes its own entry
    EXPECT_EQ(PeriodicTables[0].Count, 2);
    EXPECT_EQ(PeriodicTables[0].Entries[0].Id, 15);
    EXPECT_EQ(PeriodicTables[0].Entries[0].Interval, 0) << "the removal of 015 is kept";
    EXPECT_EQ(PeriodicTables[0].Entries[1].Interval, 10);
    // Makes 015 an ordinary entry again. Left at interval 0, it would be overwritten by the first
    // of the next commands, and the ninth of them would still find room.
    PeriodicTables[0].Entries[0].Interval = 10;

    // Two entries are in use, so these eight fill the table exactly: 2 + 8 = 10. The next new
    // number, 200, finds no room and leaves the count at the limit.
    for (int i = 0; i < 8; i++) Periodic(100 + i, 1, 0);
    EXPECT_EQ(FatalCount, 0);
    Periodic(200, 1, 0);
    EXPECT_STREQ(FatalLast, "No vacant entries in Periodic");
    EXPECT_EQ(PeriodicTables[0].Count, PERIODIC_ENTRIES);
}

// The third field of the body is 1 to switch a sentence on and 2 to switch it off. An interval of
// 0 or less means off and leaves the interval field empty, so the -3 does not appear in the text.
TEST_F(PeriodicTest, CommandBodies) {
    struct Case { PeriodicEntry entry; const char* want; };
    static const Case cases[] = {
        {{14, 8}, "014,,1,,8,,,"},
        {{14, 0}, "014,,2,,,,,"},
        {{523, -3}, "523,,2,,,,,"},
    };
    for (const Case& c : cases) {
        char body[40];
        PeriodicCommandBody(&c.entry, body, sizeof body);
        EXPECT_STREQ(body, c.want);
    }
}

// Six numbers in one call are accepted, as Exclusions shows, and seven are refused. The refusal
// comes before anything is queued, so no request is left behind.
TEST_F(PeriodicTest, TooManySentences) {
    EXPECT_EQ(GETDATA(7, "1", "2", "3", "4", "5", "6", "7"), 0);
    EXPECT_STREQ(FatalLast, "Too many sentences in GETDATA");
    EXPECT_EQ(Request[0].HighWater, 0);
}

// With no unit on the port there is nothing to wait for: the caller is told to go on, and no
// request is queued.
TEST_F(PeriodicTest, PortWithoutUnit) {
    PortInUse[0] = 0;
    EXPECT_EQ(GETDATA(1, "004"), 1);
    EXPECT_EQ(Request[0].HighWater, 0);
}

struct ExclusionCase { const char* label; int unitType; std::vector<std::string> queried; };

// A sentence not meant for the unit's type must be neither queried nor waited for. Answers to all
// nine are registered, so the type alone decides what is asked: a 2612 gets five of the queries,
// an unrecognised unit all nine.
TEST_F(PeriodicTest, Exclusions) {
    const ExclusionCase cases[] = {
        {"identified Navigator", UT_2612, {"004", "053", "034", "037", "074"}},
        {"unit not recognised", 0, {"004", "019", "001", "524", "050", "053", "034", "037", "074"}},
        {"2600", UT_2600, {"004", "524", "053", "034"}},
        {"Reference Station", UT_7412, {"004", "050", "037", "074"}},
    };
    for (const ExclusionCase& c : cases) {
        SetUp();
        CycleStepMs = 10;
        UnitState[0].UnitType = (uint16_t)c.unitType;
        const char* all[] = {"004", "019", "001", "524", "050", "053"};
        const char* more[] = {"034", "037", "074"};
        for (const char* n : all) UnitAnswers(0, (std::string("$CDGPQ,") + n).c_str(), Pxk(atoi(n), "x"));
        for (const char* n : more) UnitAnswers(0, (std::string("$CDGPQ,") + n).c_str(), Pxk(atoi(n), "x"));
        // The nine numbers are split 6 + 3 because one call takes no more than six. Each call must
        // return 1, hence the sum of 2.
        int got = GETDATA(6, all[0], all[1], all[2], all[3], all[4], all[5]);
        int got2 = GETDATA(3, more[0], more[1], more[2]);
        EXPECT_EQ(got + got2, 2) << c.label;
        std::vector<std::string> queried;
        // A query reads "$CDGPQ,035*5B", so its number is the three characters from index 7.
        for (const std::string& s : Sent[0]) queried.push_back(s.substr(7, 3));
        std::vector<std::string> want = c.queried;
        // Sorting takes the order of sending out of the comparison, but a query sent twice would
        // still show as an extra element.
        std::sort(queried.begin(), queried.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(queried, want) << c.label;
        for (int i = 0; i < Request[0].HighWater; i++) EXPECT_EQ(Request[0].Entries[i].State, REQ_FREE) << c.label;
        TearDown();
    }
    SetUp();
}

struct WaitBoxCase {
    const char* label;
    int debug;
    std::vector<std::pair<double, int>> keys;
    int want;
    double endBefore;
    std::vector<const char*> seen;   // on the screen when the last key was pressed
};

TEST_F(PeriodicTest, WaitBox) {
    const WaitBoxCase cases[] = {
        {"never arrives, Up-arrow on the error", 0, {{46, KEY_UP}}, 1, 47, {"Required data not available"}},
        {"never arrives, other key", 0, {{46, 'x'}}, 0, 47, {"Required data not available"}},
        {"box after 2 s, Esc quits", 0, {{3, KEY_ESC}}, 0, 3.5, {"Please wait", "<ESC> = Quit"}},
        {"box after 2 s, Up-arrow goes on", 0, {{3, KEY_UP}}, 1, 3.5, {"Please wait"}},
        {"a key at once opens the box and is read by it", 0, {{0.2, KEY_ESC}}, 0, 0.5, {}},
        {"debug: numbers and states", 1, {{3, 'x'}, {4, KEY_ESC}}, 0, 4.5, {"004", "WAIT2", "022", "RECD "}},
    };
    for (const WaitBoxCase& c : cases) {
        SetUp();
        DebugEnabled = c.debug;
        CycleStepMs = 100;
        // Only 022 is answered. The missing 004 keeps the wait open until a key or the time limit
        // ends it.
        UnitAnswers(0, "$CDGPQ,022", Pxk(22, ",1,2,3"));
        for (auto& k : c.keys) PressKeyAt(k.first, k.second);
        EXPECT_EQ(GETDATA(2, "004", "022"), c.want) << c.label;
        // The end time shows that the last key ended the wait, and not some later event.
        EXPECT_LT(timenow, c.endBefore) << c.label;
        for (const char* text : c.seen) EXPECT_TRUE(ScreenHas(Keys.back().screen, text)) << c.label << ": " << text;
        TearDown();
    }
    SetUp();
}

// An Esc always ends the wait, also one pressed as the last sentence
// arrives (the unit answers at once, as it mostly does); any other key then
// is left for the screen, or, once the box is open, read by it.
struct EscCase { const char* label; double keyAt; int key; int want, left, beeps; };
// The answer and the key are both there at the start, so the order in which the wait looks at them
// matters. In each case no key may be left over: Up-arrow is taken silently, 'x' is taken with one
// beep, and neither changes the result of 1.
TEST_F(PeriodicTest, EscAlwaysEndsTheWait) {
    const EscCase cases[] = {
        {"Esc as the data arrives", 0, KEY_ESC, 0, 0, 0},
        {"Up-arrow as the data arrives", 0, KEY_UP, 1, 0, 0},
        {"another key as the data arrives", 0, 'x', 1, 0, 1},
        {"no key", 99, 0, 1, 0, 0},
    };
    for (const EscCase& c : cases) {
        SetUp();
        CycleStepMs = 100;
        BeepCount = 0;
        UnitAnswers(0, "$CDGPQ,004", Pxk(4, "1,2"));
        if (c.key) PressKeyAt(c.keyAt, c.key);
        EXPECT_EQ(GETDATA(1, "004"), c.want) << c.label;
        EXPECT_EQ(KeyReady() ? GetKey() : 0, c.left) << c.label;
        EXPECT_EQ(BeepCount, c.beeps) << c.label;
        TearDown();
    }
    SetUp();
}

// An awaited request is kept after its sentence has arrived, so GETDATA itself has to free the
// entries. Otherwise each call would use up part of the table.
TEST_F(PeriodicTest, AllArrivedEndsTheWaitAndFreesTheEntries) {
    CycleStepMs = 100;
    UnitAnswers(0, "$CDGPQ,004", Pxk(4, "1,2"));
    UnitAnswers(0, "$CDGPQ,533", Pxk(533, "1,2,97"));
    EXPECT_EQ(GETDATA(2, "004", "533"), 1);
    EXPECT_LT(timenow, 1.0);
    EXPECT_EQ(Request[0].Entries[0].State, REQ_FREE);
    EXPECT_EQ(Request[0].Entries[1].State, REQ_FREE);
}

// Whatever the units send (beacon receivers coming and going, identification
// in changing operating modes, acknowledgements or none), the output-list
// commands that their sentences cause never fill the table: it holds each
// sentence once, and there are fewer such sentences than entries.
class PeriodicFromUnitsTest : public ReceiverTest {};

// Pairs of sentence number and body. The 035 rows change the unit type (third field) and the two
// fields after the product letter, so a port seems to turn into another unit from one step to the
// next.
static const char* const UnitSentences[][2] = {
    {"034", "1,0,1,304.0,2,1"},
    {"034", "0,0,1,304.0,2,1"},
    {"035", "2.0,3.0,7512,B,0,7"},
    {"035", "2.0,3.0,7512,B,1,7"},
    {"035", "2.0,3.0,2612,A,0,1"},
    {"035", "2.0,3.0,2600,,0,1"},
    {"035", "2.0,3.0,7412,,1,1"},
    {"030", "1.0,2.0"},
};
enum { UNIT_SENTENCES = sizeof UnitSentences / sizeof UnitSentences[0] };

TEST_F(PeriodicFromUnitsTest, NoSequenceOfUnitSentencesFillsTheTable) {
    uint32_t seed = 12345;
    // A xorshift generator with a fixed seed gives the same steps on every run, so a reported mode
    // and step can be reached again. The state never becomes 0 from a seed that is not 0.
    auto next = [&seed](int n) {
        seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
        return (int)(seed % (uint32_t)n);
    };
    // Neither the tables nor the seed are reset between the modes: mode 1 goes on from where mode
    // 0 stopped.
    for (int mode = 0; mode < 2; mode++) {
        ImMode = (int16_t)mode;
        int most = 0;
        for (int step = 0; step < 20000; step++) {
            // With eight sentences pick runs from 0 to 10: 0 to 7 send a sentence, 8 acknowledges,
            // 9 runs the scheduler and 10 asks for identification. The scheduler is picked in
            // about one step of 11, which lets commands pile up.
            int port = next(2), pick = next(UNIT_SENTENCES + 3);
            if (pick < UNIT_SENTENCES)
                Receive(port, Pxk(atoi(UnitSentences[pick][0]), UnitSentences[pick][1]));
            else if (pick == UNIT_SENTENCES) AcknowledgeAll(port);
            else if (pick == UNIT_SENTENCES + 1) TransmitScheduler();
            else RequestIdentification(port);
            const PeriodicTable& t = PeriodicTables[port];
            ASSERT_EQ(FatalCount, 0) << "mode " << mode << ", step " << step << ": " << FatalLast;
            ASSERT_LT(t.Count, PERIODIC_ENTRIES) << "mode " << mode << ", step " << step;
            for (int i = 0; i < t.Count; i++)
                for (int j = i + 1; j < t.Count; j++)
                    ASSERT_NE(t.Entries[i].Id, t.Entries[j].Id) << "mode " << mode << ", step " << step;
            if (t.Count > most) most = t.Count;
        }
        // Without this the test could pass on a table that hardly fills. With ten entries, the
        // highest count has to be 8 or 9.
        EXPECT_GE(most, 8) << "the sequences reached a nearly full table";
    }
}
