// Settings and status report decoders: sentence in, variables out, over the
// capture rule, the unset markers and unknown codes.
#include "receiver_harness.h"
#include "protocol/dispatch.h"
#include "receiver/config.h"
#include "receiver/state.h"
#include "screens/screens.h"
#include "app/cycle.h"
#include "app/fatal.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "tui/screen.h"
#include "tui/form.h"
#include "tui/keys.h"
#include <fenv.h>
#include <math.h>
#include <string>
#include <string.h>

namespace {

// Short name for the flag of a report that the program asked for, to keep the rows of the case
// table readable.
enum { AW = DISPATCH_AWAITED };

// Brings all report variables to their unset markers before each test and makes port 0 the current
// one. Cases on port 1 therefore show what a decoder does with a report from the other unit. Tests
// that decode more than one sentence call ConfigStateInit again in between, so that an earlier
// value cannot pass for a new one.
class ConfigTest : public ReceiverTest {
protected:
    void SetUp() override {
        ReceiverTest::SetUp();
        ScreensInit();
        ConfigStateInit();
        CurrentPort = 0;
    }
};

struct DecodeCase {
    const char* label;
    int port, flags, id;
    const char* body;
    // Looks at the global variables after the decoder has run. The lambdas in the table capture
    // nothing, which is what lets them convert to this plain function pointer.
    bool (*check)();
};

// Some groups are stored only when the report was asked for and comes from the current port, as
// the three 050 cases show; others, such as 027 or 070, are stored without being asked for. Unset
// values are -1 for choices and the NOVAL constants for numbers. Minutes are rounded to the
// nearest, with halves going up: 89 s gives 1, 90 s and 149 s give 2, 150 s gives 3. The debug
// bits 1011 are read as binary, 8 + 2 + 1 = 11.
const DecodeCase Cases[] = {
    // 050: intervals in seconds held in minutes, rounded
    {"050 89 s is 1 min", 0, AW, 50, "1,2,8,0,0,1,0,101,89,90,5,0,0",
     [] { return DiffOutput.Type3Minutes == 1 && DiffOutput.Type7Minutes == 2 && DiffOutput.Output == 1 &&
                 DiffOutput.RtcmVersion == 0 && DiffOutput.WordFormat == 1 && DiffOutput.StationId == 101; }},
    {"050 149 s is 2, 150 s is 3", 0, AW, 50, ",1,6,,,,,,149,150,,,",
     [] { return DiffOutput.Type3Minutes == 2 && DiffOutput.Type7Minutes == 3 && DiffOutput.RtcmVersion == 1 &&
                 DiffOutput.WordFormat == 0 && DiffOutput.Output == -1 && DiffOutput.MaxDataRate == NOVAL_INT; }},
    {"050 not captured", 0, 0, 50, "1,2,8,0,0,1,0,101,89,90,5,0,0", [] { return DiffOutput.Output == -1; }},
    {"050 other port", 1, AW, 50, "1,2,8,0,0,1,0,101,89,90,5,0,0", [] { return DiffOutput.Output == -1; }},
    // 027 special messages
    {"027 slot D stores nothing", 0, 0, 27, "D,0,1000,,HELLO", [] { return SpecialMessages[0].Valid == 0; }},
    {"027 95 characters: 70 and 20", 0, 0, 27,
     "B,90000,1000,,0123456789012345678901234567890123456789012345678901234567890123456789ABCDEFGHIJKLMNOPQRSTUVWXY",
     [] { const SpecialMessageRec& m = SpecialMessages[1];
          // The letter chooses the record, so B is index 1. Of the 95 characters 70 go to the
          // first line and 20 to the second, and the last five are dropped. The 90000 s run past
          // one day of 86400 s, which leaves a time of 3600 and moves the date on by one: 1000 * 7
          // + 1 = 7001.
          return m.Valid == 1 && strlen(m.Text1) == 70 && strcmp(m.Text2, "ABCDEFGHIJKLMNOPQRST") == 0 &&
                 m.Date == 7001 && m.Time == 3600; }},
    {"027 empty fields", 0, 0, 27, "A", [] { return SpecialMessages[0].Valid == 1 && SpecialMessages[0].Date == 0 &&
                                                   SpecialMessages[0].Text1[0] == 0; }},
    // 071 port roles
    {"071 0 is None", 0, 0, 71, "1,2,0,3,4,,9,x",
     [] { const int8_t want[8] = {0, 1, 4, 2, 3, -1, -1, -1}; return memcmp(PortRoles, want, 8) == 0; }},
    // 070 port parameters
    {"070 rates, parity, bits", 0, 0, 70, "9600,N,8,19200,Even,7,600,X,9,,S,",
     [] { const int8_t want[4][3] = {{0, 0, 0}, {1, 2, 1}, {4, -1, -1}, {-1, 4, -1}};
          // One row for each port: rate, parity and bits as indexes into their choices. 600 is
          // index 4 of the rates. "Even" is accepted like its first letter, and unknown or empty
          // fields give -1.
          return memcmp(PortParams, want, sizeof want) == 0; }},
    // 524 older raw output
    {"524 debug bits 1011 is 11", 0, AW, 524, "+,-,0,1,2,-,1,0,1,1,2",
     [] { return RawOutput.Members[0] == 1 && RawOutput.Members[1] == 0 && RawOutput.Members[4] == 2 &&
                 RawOutput.DebugBits == 11 && RawOutput.RawFormat == 2 && RawOutput.RawChoice == 0; }},
    {"524 raw on takes the format", 0, AW, 524, "+,+,-,-,-,-,x,0,0,0,1",
     [] { return RawOutput.DebugBits == 0xFFFF && RawOutput.RawChoice == 2; }},
    {"524 raw on without a format", 0, AW, 524, "+,+", [] { return RawOutput.RawChoice == -1; }},
    // 074 raw output
    {"074 debug bit set sign-extended", 0, AW, 74, "1,3,0,0,1,0,-1,0,0,0",
     [] { return RawOutput.DebugBits == 0xFFFF && RawOutput.RawChoice == 3; }},
    {"074 debug bits", 0, AW, 74, "1,3,0,0,1,0,5", [] { return RawOutput.DebugBits == 5; }},
    // 523 configuration
    {"523 captured, record 121", 0, AW, 523, "K,G,A,100,-20,6,7",
     [] { return UnitState[0].Dynamics == 2 && TimeRecovery.Mode == 2 && TimeRecovery.TimeReference == 1 &&
                 TimeRecovery.TimeMark == 0 && TimeRecovery.MaxTimeError == 100 && TimeRecovery.TimeMarkOffset == -20 &&
                 TimeRecovery.SinglePrn == 7 && TimeRecovery.ResultsOutput == 2 && TimeRecovery.PredictedOutput == 1 &&
                 TimeRecovery.RecordType == 0 && ResultsOnControlPort[0] == 0 && PredictedOnControlPort[0] == 1; }},
    {"523 record 123, results on control port", 0, AW, 523, "N,U,V,,,17,",
     [] { return UnitState[0].Dynamics == 3 && TimeRecovery.ResultsOutput == 1 && TimeRecovery.PredictedOutput == 1 &&
                 TimeRecovery.RecordType == 1 && ResultsOnControlPort[0] == 1 && PredictedOnControlPort[0] == 1 &&
                 TimeRecovery.MaxTimeError == NOVAL_LONG; }},
    {"523 other port: dynamics and flags only", 1, 0, 523, "S,U,V,100,0,1,0",
     [] { return UnitState[1].Dynamics == 1 && ResultsOnControlPort[1] == 1 && TimeRecovery.Mode == -1; }},
    {"523 unknown mode", 0, AW, 523, "X", [] { return UnitState[0].Dynamics == 4 && TimeRecovery.Mode == -1 &&
                                                     TimeRecovery.ResultsOutput == -1; }},
    // 037, 039, 053, 532, 006
    {"037 format", 1, AW, 37, "4,2", [] { return NmeaFormat.Precision == 2 && NmeaFormat.Version == 1; }},
    {"037 unknown codes", 0, AW, 37, "9,x", [] { return NmeaFormat.Precision == -1 && NmeaFormat.Version == -1; }},
    {"039 record", 0, 0, 39, "5,0,2,1,1234,1,0,1",
     [] { return SatSelection.First == 5 && SatSelection.Constellation == 2 && SatSelection.Fifth == 1234 &&
                 SatSelection.Eighth == 1; }},
    {"053 input", 0, AW, 53, "2,60,3,1,6,1023,2",
     [] { return DiffInput.DiffNav == 2 && DiffInput.AgeLimit == 60 && DiffInput.WordFormat == 0 &&
                 DiffInput.StationSelect == 1023 && DiffInput.Smoothing == 2; }},
    {"053 odd word format leaves it", 0, AW, 53, ",,,,7", [] { return DiffInput.WordFormat == -1 && DiffInput.DiffNav == -1; }},
    {"532 warm start", 0, 0, 532, "30,1,70000,2", [] { return WarmStart.Limit == 30 && WarmStart.Third == 70000 &&
                                                           WarmStart.Fourth == 2; }},
    {"532 non-numeric", 0, 0, 532, "abc", [] { return WarmStart.Limit == 0 && WarmStart.Second == NOVAL_INT; }},
    {"006 overrides", 0, AW, 6, "+,-,H,U,x",
     [] { return HealthOverrides[0] == 1 && HealthOverrides[1] == 2 && HealthOverrides[2] == 0 &&
                 HealthOverrides[3] == 0 && HealthOverrides[4] == -1 && HealthOverrides[31] == -1; }},
    // 036 self-survey, 033 heard station
    {"036 survey", 0, 0, 36, ",5954.0000,N,01042.0000,E,100.5,3600,7200,2",
     [] { return fabs(SelfSurvey.Hours - 2.0) < 1e-9 && SelfSurvey.Samples == 3600 && SelfSurvey.Status == 2 &&
                 fabs(SelfSurvey.Latitude - 59.9 * M_PI / 180) < 1e-9; }},
    {"036 no total time", 0, 0, 36, ",,,,,,,x", [] { return SelfSurvey.Hours == NOVAL_DOUBLE && SelfSurvey.Latitude == NOVAL_DOUBLE; }},
    {"033 station", 0, AW, 33, "5954.0000,N,01042.0000,W,,101,0",
     [] { return HeardStation.Longitude < 0 && HeardStation.Height == NOVAL_DOUBLE && HeardStation.StationId == 101; }},
    // 040 almanac
    {"040 edge entry", 0, 0, 40, ",7FFF8000000000000000", [] {
         // Each group of four hex digits is a signed 16-bit number: 7FFF is 32767 and 8000 is
         // -32768, the two ends of the range. A full entry has 20 digits, and the next case shows
         // that half an entry is not stored.
         const BeaconAlmanacEntry& e = ReceivedAlmanac[0];
         return ReceivedAlmanacCount == 1 && fabs(e.Latitude - 32767 * 4.794419455228423e-05) < 1e-12 &&
                fabs(e.Longitude + 32768 * 9.587093581204851e-05) < 1e-12 && e.Range == 0; }},
    {"040 partial entry ignored", 0, 0, 40, ",7FFF800000", [] { return ReceivedAlmanacCount == 0; }},
    // 502 health texts
    {"502 texts", 0, 0, 502, "HHHHUUUUHHHHUUUUHHHHUUUUHHHHUUUUEXTRA,AB",
     [] { return memcmp(HealthAlmanacTexts, "HHHHUUUUHHHHUUUUHHHHUUUUHHHHUUUU", 32) == 0 &&
                 memcmp(HealthEphemerisTexts, "AB  ", 4) == 0; }},
};

TEST_F(ConfigTest, DecodersFillTheirGroups) {
    for (const DecodeCase& c : Cases) {
        ConfigStateInit();
        // Given known values by hand, so that a case can tell what its own sentence wrote. The
        // unknown mode in the 523 cases must leave the 4 in place.
        UnitState[0].Dynamics = UnitState[1].Dynamics = 4;
        ResultsOnControlPort[0] = ResultsOnControlPort[1] = PredictedOnControlPort[0] = PredictedOnControlPort[1] = 0;
        DecodeWith(c.port, c.flags, c.id, c.body);
        EXPECT_TRUE(c.check()) << c.label;
    }
}

// Modulator error reports: one box at a time, none within 10 s of the last,
// and an unknown code shown in the message's last character.
TEST_F(ConfigTest, ModulatorErrorsShowOneBoxAtATime) {
    CycleStepMs = 10;
    // No box is open, and the last report lies far enough back for the 10 s rule to let the next
    // one through.
    ModulatorErrorState = {0, -100.0};
    // The key has to be registered first: the decoder waits inside the message box, so the call
    // below does not return without it.
    PressKeyAt(0, KEY_ENTER);
    DecodeWith(0, 0, 61, "7");
    ASSERT_EQ(Keys.size(), 1u);
    EXPECT_TRUE(ScreenHas(Keys[0].screen, "Unrecognized RV-30M error code = 7")) << Keys[0].screen;
    EXPECT_EQ(ModulatorErrorState.BoxOpen, 0);
    double first = ModulatorErrorState.LastReport;
    // Three seconds later: no box (no key is waited for).
    PlatClockAdvance(3000);
    UpdateClock();
    DecodeWith(0, 0, 61, "1");
    // The time of the last report changes only when a box is shown, so an unchanged value means
    // that the report was passed over.
    EXPECT_EQ(ModulatorErrorState.LastReport, first);
    // While a box is open: nothing either.
    ModulatorErrorState = {1, -100.0};
    DecodeWith(0, 0, 61, "1");
    EXPECT_EQ(ModulatorErrorState.LastReport, -100.0);
}

// A modulator that keeps failing to respond, sentence after sentence while
// the box waits, gets one box, not a pile of them.
TEST_F(ConfigTest, ModulatorNotRespondingShowsOneBoxAtATime) {
    CycleStepMs = 10;
    std::string again = Pxk(60, "1,");
    // Eight more copies of the sentence are already waiting in the ring, to be received and
    // decoded while the first call is still inside its box. Just one key is supplied, which is
    // enough for one box.
    for (int i = 0; i < 8; i++) FeedRing(0, again);   // arriving while the box waits
    PressKeyAt(1.0, KEY_ENTER);
    DecodeWith(0, 0, 60, "1,");
    ASSERT_EQ(Keys.size(), 1u);
    EXPECT_TRUE(ScreenHas(Keys[0].screen, "RV-30M failed to respond")) << Keys[0].screen;
    EXPECT_EQ(FatalCount, 0) << FatalLast;
    // Every box has put back the screen it covered.
    EXPECT_EQ(SaveStackDepth(), 0);
}

// A 060 without the setup reports a silent modulator whenever the present
// field's low byte is not 0; an empty field says nothing.
TEST_F(ConfigTest, ModulatorSilenceIsReportedForEveryPresentValue) {
    struct Case { const char* body; int box; };
    // The low byte decides: 257 is 256 + 1 and counts as 1, so it is reported, while 256 has a low
    // byte of 0 and is not. 255 is reported, and the empty field is not taken as a value.
    const Case cases[] = {{"1,", 1}, {"255,", 1}, {"2,", 1}, {"257,", 1}, {"0,", 0}, {"256,", 0}, {",", 0}};
    CycleStepMs = 10;
    for (const Case& c : cases) {
        // Drops a key that the case before did not use, so that Keys[0] is the key of this case.
        Keys.clear();
        // Relative to the current time, because the clock is not set back between the cases.
        PressKeyAt(timenow + 1.0, KEY_ENTER);
        DecodeWith(0, 0, 60, c.body);
        // Both parts are needed: the key was read, and the text was on the screen at that moment.
        int shown = Keys[0].done && ScreenHas(Keys[0].screen, "RV-30M failed to respond");
        EXPECT_EQ(shown, c.box) << c.body;
    }
}

// Whatever the fields hold, no decoder fails, traps or writes beyond its
// groups: empty, missing, overlong, non-numeric, out-of-range and odd bytes.
TEST_F(ConfigTest, NoFieldContentsBreakADecoder) {
    static const int Ids[] = {6, 15, 27, 33, 36, 37, 39, 40, 41, 50, 53, 60, 61, 70, 71, 74, 502, 523, 524, 527, 532};
    // A field of 200 digits is longer than a number needs and too large for an integer. The odd
    // bytes include control characters, bytes above 127 and the '*' and '$' that frame a sentence.
    std::string longField(200, '9'), many, huge, odd = "\x01,\x7f,\xff,\xfe,*,$";
    for (int i = 0; i < 40; i++) many += ",";
    // The fields alternate between an integer that does not fit in 32 bits and a number beyond the
    // range of a double.
    for (int i = 0; i < 36; i++) huge += i % 2 ? "1e309," : "-99999999999,";
    const std::string bodies[] = {"", many, huge, odd, "abc,def,-,+,.,e,N,S,E,W", longField,
                                  "Z," + longField + "," + longField};
    CycleStepMs = 10;
    // Some of these sentences bring up a message box, and without a key ready the decoder would
    // wait in it.
    for (int k = 0; k < 64; k++) PressKeyAt(0, KEY_ENTER);   // any message box closes
    // From here a division by zero or an overflow in floating point raises a signal instead of
    // giving infinity, so a decoder that causes one ends the test program at once.
    feenableexcept(FE_DIVBYZERO | FE_OVERFLOW);
    for (int id : Ids)
        for (const std::string& body : bodies) {
            // Reset for every sentence. Otherwise the 10 s rule would hold back later error
            // reports, and their path would not be tried.
            ModulatorErrorState = {0, -100.0};
            CurrentScreen = SCR_FORM;
            DecodeWith(0, DISPATCH_AWAITED, id, body.c_str());
        }
    // The traps apply to the whole thread, so they are switched off before the checks and the
    // tests that follow.
    fedisableexcept(FE_ALL_EXCEPT);
    EXPECT_GE(DiffOutput.Type3Minutes, NOVAL_INT);
    EXPECT_LE(ReceivedAlmanacCount, BEACON_ALMANACS);
    // Most of the 64 keys may be left over. Both queues are emptied so that a later test does not
    // read them.
    PlatKeyQueueClear();
    while (GetKey()) {}
}

// An open screen's redraw follows each report, except while the receive
// backlog is high; the values are stored either way.
int Redraws;
// Each case runs twice, without and with the backlog flag. The value must be stored both times,
// and the redraw hook called only the first time.
TEST_F(ConfigTest, OpenScreensAreRedrawnUnlessTheBacklogIsHigh) {
    struct LiveCase { int screen, id; const char* body; bool (*stored)(); };
    static const LiveCase LiveCases[] = {
        {SCR_DIFF_INPUT, 15, "1234,12", [] { return CorrectionCounters.Decoded == 1234; }},
        {SCR_BEACON_RX, 15, "1234,12", [] { return CorrectionCounters.ParityErrors == 12; }},
        {SCR_RTCM_MESSAGES, 27, "A,0,1000,,HI", [] { return SpecialMessages[0].Valid == 1; }},
        {SCR_SELF_SURVEY, 36, ",,,,,,5,,1", [] { return SelfSurvey.Samples == 5; }},
        {SCR_BEACON_ALMANAC, 40, ",7FFF8000000000000000", [] { return ReceivedAlmanacCount == 1; }},
    };
    void (*saved)(int, int) = ConfigRedrawHook;
    // The hook is a plain function pointer, so the lambda cannot capture anything and counts in a
    // global variable.
    ConfigRedrawHook = [](int, int) { Redraws++; };
    for (const LiveCase& c : LiveCases)
        for (int backlog = 0; backlog < 2; backlog++) {
            // Clears what the round before stored, or the check of the value would pass without
            // this round having decoded anything.
            ConfigStateInit();
            CurrentScreen = (int16_t)c.screen;
            Redraws = 0;
            DecodeWith(0, backlog ? DISPATCH_BACKLOG : 0, c.id, c.body);
            EXPECT_EQ(Redraws, backlog ? 0 : 1) << c.id << " on screen " << c.screen << " backlog " << backlog;
            EXPECT_TRUE(c.stored()) << c.id;
        }
    // The hook is global and would otherwise go on counting in later tests.
    ConfigRedrawHook = saved;
    CurrentScreen = SCR_FORM;
}


// A field the operator changed holds his value against every report, asked
// for or not, for as long as its form is open; unchanged fields of the same
// sentence, and the field once its form is closed, take the unit's value.
struct HeldCase {
    const char* label;
    FldDesc field;
    int id;
    const char* body;
    const char* typed, *unit;   // the operator's value and the unit's, as shown
};

// The order matters: a choice is stored as its index, and the decoder uses the same numbering.
// 19200 is index 1 here and in the 070 cases above. Moving a text would make Shown return the
// wrong one.
const char* const BaudTexts[] = {"9600", "19200", "150", "300", "600", "1200", "2400", "4800"};
const char* const ModRates[] = {"25", "50", "100", "200"};
// "None" comes last although the unit sends it as 0: the decoder stores 0 as index 4, and 1 to 4
// as indexes 0 to 3.
const char* const RoleTexts[] = {"1", "2", "3", "4", "None"};
// 3040 and 3100 as ASCII digits, 25 bits/s, both channels, EDAC, Space fill, version 5.
const char* const Modulator060 = "1,33303430333130301903010005000000";

// The typed value always differs from the unit's, so the text shown tells which of the two the
// field holds. The fields include floating-point, integer and choice types, which are stored in
// different ways.
const HeldCase HeldCases[] = {
    {"060 carrier 1", {&Modulator.Frequency1, "f", 5, 5, 5, 1, nullptr, FT_FLOAT, 0, 5, 5, UT_ALL}, 60, Modulator060, "290.0", "304.0"},
    {"060 carrier 2", {&Modulator.Frequency2, "f", 5, 5, 5, 1, nullptr, FT_FLOAT, 0, 5, 5, UT_ALL}, 60, Modulator060, "283.5", "310.0"},
    {"060 bit rate", {&Modulator.BitRate, "f", 5, 5, 3, 4, ModRates, FT_CHOICE, 0, 5, 5, UT_ALL}, 60, Modulator060, "200", "25"},
    {"034 receiver frequency", {&BeaconRxForm.Frequency, "f", 5, 5, 5, 1, nullptr, FT_DOUBLE, 0, 5, 5, UT_ALL}, 34, "1,0,0,304.0,1,1",
     "290.5", "304.0"},
    {"070 port 2 rate", {&PortParams[1][PORT_BAUD], "f", 5, 5, 5, 8, BaudTexts, FT_CHOICE, 0, 5, 5, UT_ALL}, 70,
     "9600,N,8,19200,N,8,4800,N,8,4800,N,8", "4800", "19200"},
    {"071 third role", {&PortRoles[2], "f", 5, 5, 4, 5, RoleTexts, FT_CHOICE, 0, 5, 5, UT_ALL}, 71, "1,2,3,3,4,0,0,0", "None", "3"},
    {"532 warm start limit", {&WarmStart.Limit, "f", 5, 5, 3, 0, nullptr, FT_INT, 0, 5, 5, UT_ALL}, 532, "30,0,0,0", "45", "30"},
};

// The field's value as shown, without the blanks of its width.
std::string Shown(const FldDesc* f) {
    char text[FIELD_BUF];
    Fld2C(text, f, nullptr, 0);
    std::string s = text;
    // A text of blanks only is handled too: nothing but blanks is found, the first erase empties
    // the string, and the second has nothing left to remove.
    s.erase(0, s.find_first_not_of(' '));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// Puts the operator's value into the field without setting the changed flag, which the caller does
// itself. Numbers go through the form's own conversion, which has to accept the text. A choice is
// looked up among its texts, and prec holds how many there are.
void Type(const FldDesc* f, const char* text) {
    if (f->type != FT_CHOICE) {
        // ASSERT_EQ returns from this helper only. The calling test goes on, with the failure
        // recorded.
        ASSERT_EQ(C2Fld(nullptr, f, text), 1) << text;
        return;
    }
    for (int k = 0; k < f->prec; k++)
        if (strcmp(f->choices[k], text) == 0) *(int8_t*)f->value = (int8_t)k;
}

// Sends a whole sentence through the dispatcher, with the number padded to three digits, so 34
// becomes "034". The flags for a report that was asked for are not forced here.
void Report(int id, const char* body) {
    char line[256];
    snprintf(line, sizeof line, "$PXKRG,%03d,%s", id, body);
    DispatchSentence(line, (int)strlen(line), 0);
}

// Each field goes through three stages: changed in an open form, unchanged in it, and changed
// again with the form closed. Only in the first does the operator's value survive. The third shows
// that the flag alone does not protect a field: the form must be open as well.
TEST_F(ConfigTest, NoReportWritesOverAChangedField) {
    for (const HeldCase& c : HeldCases) {
        ConfigStateInit();
        // The 034 case writes to the beacon receiver form, which is reset by its own function.
        ResetBeaconRxForm();
        // An empty descriptor ends the list of fields.
        FldDesc form[] = {c.field, {}};
        FormDraw(form);
        Type(&form[0], c.typed);
        form[0].flags |= FF_CHANGED;
        Report(c.id, c.body);
        EXPECT_EQ(Shown(&form[0]), c.typed) << c.label;
        form[0].flags &= (uint8_t)~FF_CHANGED;   // sent
        Report(c.id, c.body);
        EXPECT_EQ(Shown(&form[0]), c.unit) << c.label << ": unchanged, the unit's value";
        // The report has just replaced the value, so it is typed again. Otherwise the last check
        // would find the unit's value already there and prove nothing.
        Type(&form[0], c.typed);
        form[0].flags |= FF_CHANGED;
        CloseForms();   // the screen returned with the change unsent
        Report(c.id, c.body);
        EXPECT_EQ(Shown(&form[0]), c.unit) << c.label << ": a closed form holds nothing";
    }
    // The other fields of a sentence still take the unit's values.
    ConfigStateInit();
    // Two fields of the same 060 sentence, of which only the first is changed. The one report must
    // leave 290.0 in place and still bring 310.0 into the second.
    FldDesc form[] = {HeldCases[0].field, HeldCases[1].field, {}};
    FormDraw(form);
    Type(&form[0], "290.0");
    form[0].flags |= FF_CHANGED;
    Report(60, Modulator060);
    EXPECT_EQ(Shown(&form[0]), "290.0");
    EXPECT_EQ(Shown(&form[1]), "310.0");
    // The form is a local array, so it is closed before it goes out of scope.
    CloseForms();
}

}  // namespace
