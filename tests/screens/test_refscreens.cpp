// The differential, reference station, time recovery, satellite health and
// RTCM message screens against a simulated unit: what each edit sends, the
// refusals and questions that decide what a unit receives, and the fields
// that exist only for some units.
#include "screen_harness.h"
#include "receiver/config.h"
#include "receiver/ident.h"
#include "receiver/state.h"
#include "screens/beacon.h"
#include "screens/builders.h"
#include "screens/diffscreens.h"
#include "screens/health.h"
#include "screens/timesurvey.h"
#include "simunit.h"
#include "tui/form.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "tui_harness.h"
#include <algorithm>

namespace {

// The key lists below end with 0, so none of these aliases may ever have the value 0, or a list
// would stop at it.
const int TAB = KEY_TAB, ENTER = KEY_ENTER, ESC = KEY_ESC, SP = ' ', UP = KEY_UP, DOWN = KEY_DOWN;
const char* const Keys = "<ESC>=Exit  <SPACE>=Toggle choice  <ENTER>=Save choice";

class RefScreensTest : public ScreenTest {
protected:
    // 1 when the unit was asked for the sentence since the last Commands().
    bool AskedFor(const char* id) {
        for (int i = Seen - 40 < 0 ? 0 : Seen - 40; i < SimUnitReceivedCount(Unit); i++) {
            std::string s = SimUnitReceivedLine(Unit, i);
            // rfind with position 0 matches only at the start of the line, so an echo of the
            // prefix further in does not count. The id may stand anywhere behind it.
            if (s.rfind("$CDGPQ,", 0) == 0 && s.find(id) != std::string::npos) return true;
        }
        return false;
    }
};


// ---- Differential Output and Reference Station Control ----

TEST_F(RefScreensTest, DifferentialOutputIntervalsInSecondsAndTheStationAskedAgain) {
    StartWith("7412");
    // Each step gives the text to wait for and then the keys to press, ended by 0; a null text
    // ends the table. Two steps may wait for the same text, as here, when the help line stays the
    // same between two saves.
    static const KeyStep steps[] = {
        {"Enable output of RTCM Differential Corrections.", {TAB, TAB, TAB, 0}},
        {"Reference Station parameters", {'5', ENTER, 0}},
        {"Reference Station parameters", {UP, SP, TAB, '7', '7', KEY_DEL, KEY_DEL, ENTER, 0}},
        {"Set Reference Station ID", {ESC, 0}},
        {0, {0}},
    };
    Run(DifferentialOutput, steps);
    EXPECT_EQ(StepsLeft(), 0) << Screen();
    std::vector<std::string> sent = Commands();
    // One sentence for the interval group and one for the station group, because each ENTER saves
    // only its own group. The closing ESC must add nothing.
    ASSERT_EQ(sent.size(), 2u) << ::testing::PrintToString(sent);
    // The operator types minutes and the unit takes seconds: 5 becomes 5 * 60 = 300.
    EXPECT_EQ(FieldOf(sent[0], 9), "300") << sent[0];            // type 3 every 5 minutes
    EXPECT_EQ(sent[1].substr(0, 10), "$PXKRG,050");                // version and station in one sentence
    EXPECT_EQ(FieldOf(sent[1], 2), "1") << sent[1];
    // The two Delete keys after 77 clear digits left over from the earlier station id; without
    // them the field could hold a longer number.
    EXPECT_EQ(FieldOf(sent[1], 8), "77") << sent[1];
    EXPECT_TRUE(AskedFor("050")) << "the station id asked back";
    // The form table is a global, so it can still be read after the screen has closed and shows
    // how it was set up for this unit.
    EXPECT_EQ(DiffOutputForm[DO_OUTPUT].prec, 2) << "a 7412 has no $PXKRG,671 output";
}


TEST_F(RefScreensTest, ReferenceStationControlHasNothingToEditOnANavigator) {
    StartWith("2612");
    static const KeyStep steps[] = {{" Reference Station Control ", {ESC, 0}}, {0, {0}}};
    // The title still has to appear, since the step waits for it: the screen opens, accepts ESC
    // and returns 0 instead of being skipped.
    EXPECT_EQ(Run(ReferenceStationControl, steps), 0);
    EXPECT_EQ(StepsLeft(), 0) << Screen();
    EXPECT_EQ(Screen().find("Sat Elev Mask"), std::string::npos);
    EXPECT_TRUE(Commands().empty());
}

TEST_F(RefScreensTest, ReferenceStationControlSendsEachGroup) {
    StartWith("7412");
    static const KeyStep steps[] = {
        {"correction generation", {'7', ENTER, 0}},
        {"correction generation", {TAB, '4', '5', KEY_DEL, ENTER, 0}},
        {"Cold Start", {ESC, 0}},
        {0, {0}},
    };
    // The first ENTER sends the generation group and leaves the cursor in place; TAB then moves on
    // to the elevation mask, which has a sentence of its own.
    Run(ReferenceStationControl, steps);
    EXPECT_EQ(StepsLeft(), 0) << Screen();
    std::vector<std::string> sent = Commands();
    ASSERT_EQ(sent.size(), 2u) << ::testing::PrintToString(sent);
    EXPECT_EQ(sent[0].substr(0, 10), "$PXKRG,001");
    EXPECT_EQ(FieldOf(sent[0], 7), "7") << sent[0];
    // The whole text is compared, so a stray extra field would fail the test as well as a wrong
    // mask.
    EXPECT_EQ(sent[1], "$PXKRG,032,45");
}

// ---- Differential Input ----

// The correction counters are asked for every 5 s while the screen is open,
// each report redraws them without a key, and the request ends with the screen.
TEST_F(RefScreensTest, DifferentialInputCountersFollowTheUnit) {
    StartWith("2612,beacon");
    static const KeyStep steps[] = {
        {"Select Diff nav mode", {0}},
        {"@16", {ESC, 0}},
        {0, {0}},
    };
    Run(DifferentialInput, steps);
    EXPECT_EQ(StepsLeft(), 0) << Screen();
    WaitKeyFor(5.0f);   // the removal goes out when the port is idle
    EXPECT_GT(CorrectionCounters.Decoded, 0);
    // The count is left-aligned in eight cells: 12 must read as "12" and six blanks. Comparing the
    // padding too proves that no digit of an earlier, longer number is left behind.
    EXPECT_EQ(ScreenText(20, 70, 8), std::to_string(CorrectionCounters.Decoded) +
                                         std::string(8 - std::to_string(CorrectionCounters.Decoded).size(), ' '))
        << Screen();
    // The log is read only after the wait above, since before it the removal might not have been
    // sent and only the first request would be here.
    std::vector<std::string> sent = Commands();
    ASSERT_EQ(sent.size(), 2u) << ::testing::PrintToString(sent);
    EXPECT_EQ(sent[0].substr(0, 14), "$PXKRG,007,015");
    EXPECT_EQ(FieldOf(sent[0], 5), "5") << sent[0];
    EXPECT_EQ(sent[1].substr(0, 14), "$PXKRG,007,015");
    EXPECT_EQ(FieldOf(sent[1], 3), "2") << "removed on leaving: " << sent[1];
}

TEST_F(RefScreensTest, DifferentialInputSendsItsGroup) {
    StartWith("2612");
    static const KeyStep steps[] = {
        {"Select Diff nav mode", {TAB, TAB, 0}},
        {"Maximum age", {'3', '0', KEY_DEL, ENTER, 0}},
        {"Maximum age", {ESC, 0}},
        {0, {0}},
    };
    Run(DifferentialInput, steps);
    EXPECT_EQ(StepsLeft(), 0) << Screen();
    std::vector<std::string> sent = Commands();
    // The screen may also send requests for its counters, so the settings sentence is picked out
    // by its id before counting. Exactly one must remain, however many requests surround it.
    std::vector<std::string> settings;
    for (const std::string& c : sent)
        if (c.rfind("$PXKRG,053", 0) == 0) settings.push_back(c);
    ASSERT_EQ(settings.size(), 1u) << ::testing::PrintToString(sent);
    EXPECT_EQ(FieldOf(settings[0], 2), "30") << settings[0];
}

// ---- Time Recovery ----

const char* const PrnHelp = "Enter PRN used for time recovery";

TEST_F(RefScreensTest, SinglePrnNeedsKnownPositionOnA2600) {
    StartWith("2600");
    // The second ENTER closes the refusal, after which the cursor must be back on the PRN field;
    // the last step would wait in vain if the screen had moved on or closed.
    static const KeyStep steps[] = {
        {"Enable Time Recovery processing", {TAB, TAB, TAB, TAB, TAB, TAB, TAB, 0}},
        {PrnHelp, {'1', '2', ENTER, 0}},
        {"Single Satellite Time Recovery requires Known Position mode", {ENTER, 0}},
        {PrnHelp, {ESC, 0}},
        {0, {0}},
    };
    Run(TimeRecoveryScreen, steps);
    EXPECT_EQ(StepsLeft(), 0) << Screen();
    EXPECT_EQ(Screen().find("(Set in Navigation Control screen)"), std::string::npos);
    EXPECT_TRUE(Commands().empty());
    // A refused value must not reach the stored settings either: the PRN stays unset instead of
    // becoming 12.
    EXPECT_EQ(TimeRecovery.SinglePrn, NOVAL_INT);
}

// A Reference Station is warned that a single satellite stops its
// corrections: Y sends the PRN, N sends the group with the PRN left empty.
TEST_F(RefScreensTest, SinglePrnOnAReferenceStationAsksFirst) {
    struct Case { const char* model; int answer; const char* prn; };
    const Case cases[] = {{"7412", 'y', "5"}, {"7512ref", 'n', ""}};
    for (const Case& c : cases) {
        StartWith(c.model);
        // This table is not static, unlike the others: a static one would be built once and keep
        // the 'y' of the first case for the second. The 'x' before the answer is neither Y nor N
        // and must leave the question open.
        const KeyStep steps[] = {
            {"Select GPS or UTC", {TAB, TAB, TAB, TAB, TAB, TAB, 0}},
            {PrnHelp, {'5', KEY_DEL, ENTER, 0}},
            {"Do you wish to continue (Y/N) ?", {'x', c.answer, 0}},
            {PrnHelp, {ESC, 0}},
            {0, {0}},
        };
        Run(TimeRecoveryScreen, steps);
        EXPECT_EQ(StepsLeft(), 0) << c.model << Screen();
        std::vector<std::string> sent = Commands();
        // Answering N drops only the PRN. The rest of the group still goes out, so both answers
        // lead to one sentence.
        ASSERT_EQ(sent.size(), 1u) << c.model << ::testing::PrintToString(sent);
        EXPECT_EQ(sent[0].substr(0, 10), "$PXKRG,023") << c.model;
        EXPECT_EQ(FieldOf(sent[0], 7), c.prn) << c.model << " " << sent[0];
        // The fixture is torn down by hand so that the next case starts with a fresh unit. The
        // framework calls TearDown once more after the last case, so it has to bear being called
        // twice.
        TearDown();
    }
}

TEST_F(RefScreensTest, PredictedPositionOnTheRawDataPortWithRecord123) {
    StartWith("2612");
    static const KeyStep steps[] = {
        {"Select GPS or UTC", {TAB, TAB, TAB, TAB, 0}},
        {"position projected to time mark", {SP, SP, SP, TAB, TAB, TAB, 0}},
        {"for predicted position output", {SP, SP, ENTER, 0}},   // blank, 121, 123
        {"for predicted position output", {ESC, 0}},
        {0, {0}},
    };
    Run(TimeRecoveryScreen, steps);
    EXPECT_EQ(StepsLeft(), 0) << Screen();
    std::vector<std::string> sent = Commands();
    // The port and the record are chosen in different fields but belong to one group, so a single
    // ENTER sends both in one sentence.
    ASSERT_EQ(sent.size(), 1u) << ::testing::PrintToString(sent);
    EXPECT_EQ(FieldOf(sent[0], 6), "48") << sent[0];   // results disabled, as the unit had it
}

// ---- Self Survey ----

TEST_F(RefScreensTest, SelfSurveyStartsAndShowsItsProgress) {
    StartWith("7412");
    static const KeyStep steps[] = {
        {"Reset and start Self-Survey", {ENTER, 0}},
        {"@20", {0}},
        {"Running", {ESC, 0}},
        {0, {0}},
    };
    Run(SelfSurveyScreen, steps);
    EXPECT_EQ(StepsLeft(), 0) << Screen();
    std::vector<std::string> sent = Commands();
    ASSERT_GE(sent.size(), 1u);
    // The start command only has to be somewhere among the sentences, because the screen may send
    // others while it follows the survey's progress.
    EXPECT_NE(std::find(sent.begin(), sent.end(), "$PXKRG,036,1,,"), sent.end()) << ::testing::PrintToString(sent);
}

// ---- Satellite Health and RTCM ----

TEST_F(RefScreensTest, SatelliteHealthOneByOneAndAllAtOnce) {
    StartWith("2612");
    static const KeyStep steps[] = {
        {"exclude satellite", {TAB, TAB, TAB, TAB, TAB, TAB, SP, SP, ENTER, 0}},
        {"exclude satellite", {DOWN, DOWN, 0}},
        {"Exclude all satellites", {ENTER, 0}},
        {"Exclude all satellites", {ESC, 0}},
        {0, {0}},
    };
    Run(SatelliteHealth, steps);
    EXPECT_EQ(StepsLeft(), 0) << Screen();
    // Six TABs lead from satellite 1 to satellite 7, sent with two digits as 07; 99 stands for all
    // satellites. The vectors are compared whole, so order and number count too.
    EXPECT_EQ(Commands(), (std::vector<std::string>{"$PXKRG,002,07,-", "$PXKRG,002,99,-"}));
}

TEST_F(RefScreensTest, AnRtcmMessageTravelsWithoutBreakingItsSentence) {
    StartWith("7412");
    static const KeyStep steps[] = {
        {"Special message to be sent", {'P', 'O', 'S', ',', ' ', 'O', 'K', '*', ' ', ' ', TAB, 0}},
        {"Send RTCM message now", {ENTER, 0}},
        {"Send RTCM message now", {ESC, 0}},
        {0, {0}},
    };
    Run(SendRtcmMessageScreen, steps);
    EXPECT_EQ(StepsLeft(), 0) << Screen();
    // A comma would split the text into fields and an asterisk would start the checksum, so they
    // travel as ';' and '#'. The two trailing blanks are dropped, and the inner one is kept.
    EXPECT_EQ(Commands(), std::vector<std::string>{"$PXKRG,051,POS; OK#"});
}

// A message the station was given comes back in its 027 reports, and the
// RTCM Messages screen shows it in the first slot with its date and time.
TEST_F(RefScreensTest, AMessageSentIsShownAmongTheReceivedOnes) {
    StartWith("7412");
    static const KeyStep send[] = {
        {"Special message to be sent", {'H', 'E', 'L', 'L', 'O', TAB, 0}},
        {"Send RTCM message now", {ENTER, 0}},
        {"Send RTCM message now", {ESC, 0}},
        {0, {0}},
    };
    // Both screens run against the same unit, started once above. The message has to be sent
    // first, because the second screen can show only what the unit then reports back.
    Run(SendRtcmMessageScreen, send);
    static const KeyStep show[] = {{"Message 1", {ESC, 0}}, {0, {0}}};
    Run(RtcmMessages, show);
    EXPECT_EQ(StepsLeft(), 0) << Screen();
    EXPECT_EQ(ScreenText(10, 5, 5), "HELLO");
    EXPECT_EQ(ScreenText(8, 6, 9), "Message 1") << Screen();
    // Only the slash is checked, as the third of three characters, because the digits depend on
    // the clock.
    EXPECT_EQ(ScreenText(8, 17, 3).find('/'), 2u) << "a date at row 8, column 17";
}

// A unit that holds no message is asked three times; the display is then
// drawn empty and waits for the operator.
TEST_F(RefScreensTest, AUnitWithoutMessagesIsAskedThreeTimes) {
    StartWith("7412");
    // Counting starts here so that sentences exchanged while the unit was started are left out.
    int from = SimUnitReceivedCount(Unit);
    static const KeyStep show[] = {{"Message 3", {ESC, 0}}, {0, {0}}};
    Run(RtcmMessages, show);
    EXPECT_EQ(StepsLeft(), 0) << Screen();
    int asked = 0;
    for (int i = from; i < SimUnitReceivedCount(Unit); i++)
        if (std::string(SimUnitReceivedLine(Unit, i)).find("027") != std::string::npos) asked++;
    EXPECT_EQ(asked, 3);
    // The cells in which a first message would begin must be blank, which shows that an empty slot
    // prints no leftover text.
    EXPECT_EQ(ScreenText(10, 5, 5), "     ");
}

TEST_F(RefScreensTest, OnANavigatorNoRtcmMessageCanBeSent) {
    StartWith("2600");
    static const KeyStep steps[] = {{" Send RTCM Message ", {ESC, 0}}, {0, {0}}};
    Run(SendRtcmMessageScreen, steps);
    EXPECT_EQ(StepsLeft(), 0) << Screen();
    EXPECT_TRUE(Commands().empty());
}

}  // namespace

// What a report changed while a box covered a live display shows once the
// box has closed: a message that arrived, an almanac that emptied.
TEST_F(RefScreensTest, ALiveDisplayShowsWhatChangedUnderABox) {
    struct Case { const char* label; const char* model; int (*screen)(int16_t); KeyStep steps[3];
                  int row, col; const char* want; };
    static const Case Cases[] = {
        {"RTCM Messages", "7412", RtcmMessages,
         {{"Message 3", {0}, [] {
               // The slot is filled between opening the box and ScrPut, so any picture saved when
               // the box opened is older than the message. Only a redraw after the box has closed
               // can show NEWER.
               MsgBox(1, "a box over the display");
               SpecialMessageRec* m = &SpecialMessages[0];
               m->Valid = 1;
               strcpy(m->Text1, "NEWER");
               ScrPut();
           }},
          {"NEWER", {ESC, 0}}, {0, {0}}},
         10, 5, "NEWER"},
        {"Beacon Almanac", "2612,beacon", BeaconAlmanacDisplay,
         {{"(KHz)", {ESC, 0}, [] {
               MsgBox(1, "a box over the display");
               // The opposite change: rows already drawn lose their data while covered, so the
               // redraw has to blank them and not just print new ones.
               ReceivedAlmanacCount = 0;
               ScrPut();
           }},
          {0, {0}}},
         10, 4, " "},
    };
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.label);
        StartWith(c.model);
        Run(c.screen, c.steps);
        EXPECT_EQ(StepsLeft(), 0) << Screen();
        // Only as many cells as the wanted text has are compared: five for NEWER, one for the
        // blank that replaces an almanac entry.
        EXPECT_EQ(ScreenText(c.row, c.col, (int)strlen(c.want)), c.want) << Screen();
        TearDown();
    }
}
