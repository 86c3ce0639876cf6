// NMEA Message Control and Receiver Raw Data Control against a simulated
// unit: list commands for either port, the message id and interval checks,
// the format options, a refused list command, and the raw selection in the
// sentence forms of a 2600 and of a later unit.
#include "screen_harness.h"
#include "app/settings.h"
#include "receiver/config.h"
#include "receiver/state.h"
#include "screens/builders.h"
#include "screens/output.h"
#include "simunit.h"
#include "tui/keys.h"
#include "tui_harness.h"

namespace {

const int TAB = KEY_TAB, ENTER = KEY_ENTER, ESC = KEY_ESC, SP = ' ', DOWN = KEY_DOWN;
const char* const PortHelp = "Select port to be modified";
const char* const IdHelp = "Enter 3 letter NMEA";
const char* const IntervalHelp = "Set output interval";
const char* const VersionHelp = "Select NMEA version";
const char* const AddHelp = "Add NMEA message";
const char* const PrecisionHelp = "Set number of digits";

class OutputTest : public ScreenTest {};

TEST_F(OutputTest, AddsAMessageToEitherPortsList) {
    StartWith("2612");
    static const KeyStep steps[] = {
        {PortHelp, {TAB, 0}},
        {IdHelp, {'g', 'g', 'a', TAB, 0}},        // committed in upper case
        {IntervalHelp, {'5', TAB, 0}},
        {VersionHelp, {TAB, 0}},
        {AddHelp, {ENTER, 0}},                    // equipment port: 026
        {PortHelp, {SP, ENTER, TAB, TAB, TAB, TAB, 0}},
        {AddHelp, {ENTER, 0}},                    // control port: 007
        {PortHelp, {ESC, 0}},
        {0, {0}},
    };
    Run(NmeaMessageControl, steps);
    EXPECT_EQ(StepsLeft(), 0) << Screen();
    EXPECT_EQ(Commands(), (std::vector<std::string>{"$PXKRG,026,GGA,,1,5,,", "$PXKRG,007,GGA,,1,,5,,,"}));
    EXPECT_TRUE(RowHas(13, "GGA"));
    EXPECT_TRUE(RowHas(13, "Control"));
    EXPECT_TRUE(RowHas(13, "sec"));
    EXPECT_TRUE(RowHas(7, "Message List Control") && RowHas(7, "Message Format Control"));
    EXPECT_EQ(Screen().find("Clear List"), std::string::npos) << "a debug-only action";
}

TEST_F(OutputTest, AnInvalidIdOrIntervalSendsNothing) {
    StartWith("2612");
    static const KeyStep steps[] = {
        {PortHelp, {TAB, 0}},
        {IdHelp, {'G', '1', 'A', TAB, 0}},
        {IntervalHelp, {TAB, TAB, 0}},
        {AddHelp, {ENTER, 0}},
        {"Valid Message ID must be specified", {ENTER, 0}},
        {IdHelp, {'V', 'T', 'G', TAB, 0}},       // the cursor is back on the id
        {IntervalHelp, {'0', TAB, 0}},
        {VersionHelp, {TAB, 0}},
        {AddHelp, {ENTER, 0}},
        {"Message interval must be >= 1", {ENTER, 0}},
        {IntervalHelp, {ESC, 0}},                // the cursor is on the interval
        {0, {0}},
    };
    Run(NmeaMessageControl, steps);
    EXPECT_EQ(StepsLeft(), 0) << Screen();
    EXPECT_TRUE(Commands().empty());
}

TEST_F(OutputTest, DigitsInAnIdOnlyWithTheDebugFunctions) {
    struct Case { int debug; const char* id; int valid; };
    const Case cases[] = {{0, "GGA", 1}, {0, "G1A", 0}, {1, "G1A", 1}, {1, "gga", 0}, {0, "GG", 0}};
    HarnessStart();   // the timed keys close the error box
    for (const Case& c : cases) {
        DebugEnabled = c.debug;
        static const int key[] = {ENTER, 0};
        if (!c.valid) HarnessKeysLater(key, 10);
        EXPECT_EQ(ValidMessageId(c.id), c.valid) << c.id << " debug " << c.debug;
        HarnessDrainKeys();
    }
    DebugEnabled = 0;
}

TEST_F(OutputTest, FormatOptionsGoOutWhateverThePort) {
    StartWith("2612");
    static const KeyStep steps[] = {
        {PortHelp, {SP, ENTER, TAB, TAB, TAB, TAB, TAB, TAB, 0}},   // port Control, then precision
        {PrecisionHelp, {SP, ENTER, 0}},                              // 4 -> 2 decimals
        {PrecisionHelp, {ESC, 0}},
        {0, {0}},
    };
    Run(NmeaMessageControl, steps);
    EXPECT_EQ(StepsLeft(), 0) << Screen();
    EXPECT_EQ(Commands(), std::vector<std::string>{"$PXKRG,007,,,,,,2,2,"});
    // The unit keeps it: opened again, 2 is what it reports.
    static const KeyStep again[] = {{PortHelp, {ESC, 0}}, {0, {0}}};
    Run(NmeaMessageControl, again);
    EXPECT_EQ(NmeaFormat.Precision, 0);
    EXPECT_EQ(NmeaFormat.Version, 1);
}

TEST_F(OutputTest, ARefusedListCommandReloads) {
    StartWith("2600");   // no equipment port list on a 2600
    static const KeyStep steps[] = {
        {PortHelp, {TAB, 0}},
        {IdHelp, {'G', 'G', 'A', TAB, 0}},
        {IntervalHelp, {'5', TAB, 0}},
        {AddHelp, {ENTER, 0}},
        {"026 Sentence not supported", {ENTER, 0}},
        {PortHelp, {ESC, 0}},
        {0, {0}},
    };
    Run(NmeaMessageControl, steps);
    EXPECT_EQ(StepsLeft(), 0) << Screen();
    EXPECT_EQ(Commands(), std::vector<std::string>{"$PXKRG,026,GGA,,1,5,,"});
    // The reload put the PC-side fields back: no id, no interval.
    EXPECT_STREQ(NmeaCommand.Id, "   ");
    EXPECT_EQ(NmeaCommand.Interval, NOVAL_INT);
    EXPECT_EQ(Screen().find("NMEA Version"), std::string::npos) << "not a 2600 field";
}

// ---- Receiver Raw Data Control ----

const char* const RawHelp = "Enable and select format of Raw";
const char* const EphemerisHelp = "Hit Enter to send Ephemeris";

TEST_F(OutputTest, RawMeasurementsOnA2600TakeTwoSentences) {
    StartWith("2600");
    static const KeyStep steps[] = {
        {"Enables output of position", {DOWN, 0}},
        {RawHelp, {SP, SP, ENTER, 0}},   // Off -> Ascii -> Compressed
        {RawHelp, {ESC, 0}},
        {0, {0}},
    };
    Run(RawDataControl, steps);
    EXPECT_EQ(StepsLeft(), 0) << Screen();
    // The simulated unit comes with its navigation results on.
    EXPECT_EQ(Commands(), (std::vector<std::string>{"$PXKRG,024,+,+,-,-,-,-,-", "$PXKRG,027,,,,1,"}));
    std::string s = Screen();
    EXPECT_EQ(s.find("Type 8"), std::string::npos);
    EXPECT_NE(s.find("RV-30R"), std::string::npos);
    // Opened again: the unit reports raw measurements on, compressed (from 524 and 527).
    static const KeyStep again[] = {{"Enables output of position", {ESC, 0}}, {0, {0}}};
    Run(RawDataControl, again);
    EXPECT_EQ(RawOutput.RawChoice, 2);
    EXPECT_TRUE(RowHas(15, "Compressed"));
}

TEST_F(OutputTest, ALaterUnitTakesOneSentenceAndTheEphemerisNow) {
    StartWith("7412");
    static const KeyStep steps[] = {
        {"Position and Velocity", {DOWN, 0}},
        {RawHelp, {SP, SP, ENTER, 0}},
        {RawHelp, {TAB, TAB, TAB, TAB, TAB, 0}},
        {EphemerisHelp, {ENTER, 0}},
        {EphemerisHelp, {ESC, 0}},
        {0, {0}},
    };
    Run(RawDataControl, steps);
    EXPECT_EQ(StepsLeft(), 0) << Screen();
    EXPECT_EQ(Commands(), (std::vector<std::string>{"$PXKRG,074,1,2,0,0,0,0,0,,,,", "$PXKRG,074,,,,,,,,1,,,"}));
    std::string s = Screen();
    EXPECT_EQ(s.find("RV-30R"), std::string::npos) << "not a 7412 field";
    EXPECT_TRUE(RowHas(20, "0000"));
}

// The differential and beacon fields go out in their own groups' sentences,
// echoing what the unit reported for the rest of each group.
TEST_F(OutputTest, DifferentialAndBeaconFieldsSendTheirGroups) {
    StartWith("2612");
    static const KeyStep steps[] = {
        {"Position and Velocity", {TAB, TAB, 0}},
        {"Enable output of RV-30R", {SP, ENTER, 0}},
        {"Enable output of RV-30R", {TAB, TAB, TAB, TAB, TAB, TAB, 0}},
        {"Enable output of received Differential", {SP, ENTER, 0}},
        {"Enable output of received Differential", {ESC, 0}},
        {0, {0}},
    };
    Run(RawDataControl, steps);
    EXPECT_EQ(StepsLeft(), 0) << Screen();
    EXPECT_EQ(Commands(), (std::vector<std::string>{"$PXKRG,034,,1,1,,,,,,", "$PXKRG,053,2,60,1,0,8,0,0,,,"}));
    EXPECT_TRUE(RowHas(20, "Hex"));
}

// An unanswered send reloads; a unit still silent then closes the screen.
SimUnit* Silenced;
void Silence() { SimUnitSetSilent(Silenced, 1); }

TEST_F(OutputTest, AnUnansweredRawSelectionReloadsAndASilentUnitCloses) {
    StartWith("7412");
    Silenced = Unit;
    static const KeyStep steps[] = {
        {"Position and Velocity", {SP, ENTER, 0}, Silence},
        {"No acknowledgement received", {ENTER, 0}},
        {"Control Port communication lost.", {ESC, 0}},
        {"Please wait", {ESC, 0}},
        {0, {0}},
    };
    EXPECT_EQ(Run(RawDataControl, steps), 0);
    EXPECT_EQ(StepsLeft(), 0) << Screen();
    // Sent every 2 s through the 15 s wait (Type 8, the unit's, becomes Type 9).
    EXPECT_EQ(Commands(), std::vector<std::string>(8, "$PXKRG,074,2,0,0,0,0,0,0,,,,"));
}

}  // namespace
