// The settings sentence builders: settings in, exact body out, over the
// empty-field convention, the unit-type forms and the write-backs.
#include <gtest/gtest.h>
#include "app/fatal.h"
#include "receiver/config.h"
#include "receiver/state.h"
#include "protocol/framing.h"
#include "protocol/Request.h"
#include "screens/builders.h"
#include "tui/fields.h"
#include "simtest.h"
#include <fenv.h>
#include <float.h>
#include <math.h>
#include <stdlib.h>
#include <string>

namespace {

// Radians in one degree. The settings hold latitude and longitude in radians, so the cases write
// an angle in degrees times DEG.
constexpr double DEG = 3.14159265358979323846 / 180.0;

// Every group unset, the addressed unit a 2612.
void Unset() {
    // The two inits run first and the assignments after them, so the values set here are the ones
    // a builder sees. UnitState[0] is the addressed unit only because CurrentPort is set to 0 as
    // well.
    ReceiverStateInit();
    ConfigStateInit();
    UnitState[0].UnitType = UT_2612;
    CurrentPort = 0;
    OperatingModeChoice = NOVAL_CHOICE;
    // The command starts on the equipment port, which is why the "026 clear" row needs no setup
    // while "007 clear" changes the port alone.
    NmeaCommand = {NMEA_PORT_EQUIPMENT, "   ", NOVAL_INT};
}

// A full set of 001 values. The three whole numbers 5, 10, 12 leave in the reverse order, as
// 12,10,5. Time mode 0 goes out as U and the offset of 1.0 h as " 0100", with a blank where a
// minus sign would stand.
void NavReported() {
    NavParamsForm = {0, 0, 2.0f, 1.0f, 5, 10, 12, 0, 1.0f};
}

// One row of the table: set changes the global settings after Unset, build writes the body into
// the caller's buffer and returns its length, or -1 when there is nothing to send.
struct BuilderCase {
    // The label has to begin with the sentence id in decimal digits: the simulated unit test reads
    // it with atoi, so "024 on a 2600" is sent as sentence 24.
    const char* label;
    // A plain function pointer, so a lambda used here can capture nothing and has to work on the
    // global settings.
    void (*set)();
    int (*build)(char*);
    const char* want;   // 0: nothing is sent
};

// Both table tests walk these rows. Each starts from Unset, so a row states only what differs from
// that, and a value left unset shows as an empty field between its commas. A new row must
// therefore keep the full number of commas of its sentence.
const BuilderCase Cases[] = {
    // 001 navigation parameters
    {"001 nothing reported: all empty", [] {}, BuildNavParameters, ",,,,,,,,"},
    {"001 reported values", NavReported, BuildNavParameters, "1,,2.000,1.000,12,10,5,U, 0100"},
    {"001 altitude codes", [] { NavParamsForm.ConstrainAltitude = 2; }, BuildNavParameters, "0,,,,,,,,"},
    {"001 altitude out of range", [] { NavParamsForm.ConstrainAltitude = 4; }, BuildNavParameters, ",,,,,,,,"},
    {"001 2600: zero horizontal, never vertical", [] {
         // The type is changed after NavReported has filled the form. On a 2600 a horizontal value
         // of 0 becomes an empty field, where the 2612 row below sends 0.000, and the vertical 1.0
         // is left out although it is set.
         NavReported(); UnitState[0].UnitType = UT_2600; NavParamsForm.HorizAccel = 0.0f; },
     BuildNavParameters, "1,,,,12,10,5,U, 0100"},
    {"001 unknown type: as a 2600", [] {
         // With type 0 the vertical value is left out as on a 2600, while the nonzero horizontal
         // one still goes out.
         NavReported(); UnitState[0].UnitType = 0; }, BuildNavParameters, "1,,2.000,,12,10,5,U, 0100"},
    {"001 later unit: zero horizontal sent", [] { NavParamsForm.HorizAccel = 0.0f; }, BuildNavParameters, ",,0.000,,,,,,"},
    {"001 too wide: decimals cut, then empty", [] {
         // The field takes five characters. 12.5 would be 12.500 with three decimals, so it drops
         // one and goes out as 12.50. 123456 does not fit even without decimals and the mask of
         // 100 needs a third digit, so both fields stay empty.
         NavParamsForm.HorizAccel = 12.5f; NavParamsForm.VertAccel = 123456.0f; NavParamsForm.SatElevMask = 100; },
     BuildNavParameters, ",,12.50,,,,,,"},
    {"001 offset -3.75 h", [] { NavParamsForm.LocalTimeOffset = -3.75f; }, BuildNavParameters, ",,,,,,,,-0345"},
    {"001 offset 5.5 h", [] { NavParamsForm.LocalTimeOffset = 5.5f; }, BuildNavParameters, ",,,,,,,, 0530"},
    {"001 offset 30 h held at 23", [] { NavParamsForm.LocalTimeOffset = 30.0f; }, BuildNavParameters, ",,,,,,,, 2300"},
    {"001 local time", [] { NavParamsForm.TimeMode = 1; }, BuildNavParameters, ",,,,,,,L,"},
    // 023 time recovery
    {"023 nothing reported", [] {}, BuildTimeRecovery, ",,,,,,"},
    {"023 reported", [] { TimeRecovery = {2, 0, 1, 100, -5, 7, 1, 2, 0}; }, BuildTimeRecovery, "K,U,V,100,-5,9,7"},
    {"023 record 123", [] { TimeRecovery = {3, 1, 0, 50, 0, 0, 3, 1, 1}; }, BuildTimeRecovery, "N,G,A,50,0,19,0"},
    {"023 too wide", [] { TimeRecovery.MaxTimeError = 12345; TimeRecovery.TimeMarkOffset = 12345678; }, BuildTimeRecovery, ",,,,,,"},
    // 032, 039, 053
    {"032 limit", [] { WarmStart.Limit = 30; }, BuildWarmStartLimit, "30"},
    {"032 unset", [] {}, BuildWarmStartLimit, ""},
    {"039 record echoed", [] { SatSelection = {5, 0, 1, 0, 1234, 1, 0, 1}; }, BuildSatSelection, "5,0,1,0,1234,1,0,1,"},
    {"039 unset", [] {}, BuildSatSelection, ",,,,,,,,"},
    {"053 input", [] { DiffInput = {2, 60, 3, 1, 1, 1023, 2}; }, BuildDiffInput, "2,60,3,1,8,1023,2,,,"},
    {"053 unset", [] {}, BuildDiffInput, ",,,,,,,,,"},
    // 050 differential output
    {"050 output", [] { DiffOutput = {1, 0, 1, 0, 0, 1, 0, 101, 5, 10, 5, 0, 0}; }, BuildDiffOutput,
     "1,2,8,0,0,1,0,101,300,600,5,0,0"},
    {"050 version 1, unset intervals", [] { DiffOutput.RtcmVersion = 1; }, BuildDiffOutput, ",1,,,,,,,,,,,"},
    // 070, 071 unit ports
    {"070 reported", [] {
         // PortParams holds codes, not the values sent: in the first column 0 is 9600 and 7 is
         // 4800, in the second 0 is N and 2 is E, in the third 0 is 8 and 1 is 7. Each port gives
         // three fields in a row, port 0 first.
         for (int p = 0; p < 4; p++) PortParams[p][0] = PortParams[p][1] = PortParams[p][2] = 0;
         PortParams[2][0] = PortParams[3][0] = 7; PortParams[1][1] = 2; PortParams[1][2] = 1; },
     BuildPortConfig, "9600,N,8,9600,E,7,4800,N,8,4800,N,8"},
    {"070 one parity unset", [] {
         for (int p = 0; p < 4; p++) PortParams[p][0] = PortParams[p][1] = PortParams[p][2] = 0;
         // One unset code empties its own field only: port 0 goes out as 9600,,8 and the other
         // ports are complete.
         PortParams[0][1] = NOVAL_CHOICE; },
     BuildPortConfig, "9600,,8,9600,N,8,9600,N,8,9600,N,8"},
    {"070 unset", [] {}, BuildPortConfig, ",,,,,,,,,,,"},
    {"071 roles", [] { const int8_t r[8] = {0, 1, 4, 3, 4, 4, -1, 9}; memcpy(PortRoles, r, 8); }, BuildPortAssignment,
     "1,2,0,4,0,0,,,"},
    // 024, 027, 074 raw data
    {"074 selection", [] {
         // This form carries the numbers themselves, unlike the plus and minus signs of 024 on a
         // 2600. The last three members are 0 here but their places in the body are empty, not 0.
         UnitState[0].UnitType = UT_7412; const int8_t m[10] = {2, 2, 1, 0, 1, 0, 11, 0, 0, 0};
         memcpy(RawOutput.Members, m, 10); RawOutput.RawChoice = 2; RawOutput.DebugBits = 11; },
     BuildRawDataSelectExt, "2,2,1,0,1,0,11,,,,"},
    {"074 unset", [] {}, BuildRawDataSelectExt, ",,,,,,,,,,"},
    {"024 on a 2600", [] {
         // The first seven members 1,1,0,1,0,0,1 become +,+,-,+,-,-,+. The 2600 form has no field
         // for the last three.
         UnitState[0].UnitType = UT_2600; const int8_t m[10] = {1, 1, 0, 1, 0, 0, 1, 0, 0, 0};
         memcpy(RawOutput.Members, m, 10); RawOutput.RawChoice = 2; },
     BuildRawDataSelect, "+,+,-,+,-,-,+"},
    {"024 unknown type, with debug bits", [] {
         // The second member is 1 but the second field goes out as 0, which is the value of
         // RawChoice. With DebugBits set the body has twelve fields; the row below, without them,
         // has seven.
         UnitState[0].UnitType = 0; const int8_t m[10] = {2, 1, 0, 1, 0, 0, 1, 0, 1, 1};
         memcpy(RawOutput.Members, m, 10); RawOutput.RawChoice = 0; RawOutput.DebugBits = 11; RawOutput.RawFormat = 1; },
     BuildRawDataSelect, "2,0,0,1,0,0,1,0,1,1,1,"},
    {"024 unknown type, no debug bits", [] { UnitState[0].UnitType = 0; }, BuildRawDataSelect, ",,,,,,"},
    {"027 format", [] { RawOutput.RawFormat = 2; }, BuildRawFormat, ",,,2,"},
    // 007, 026 NMEA
    {"026 add", [] { NmeaCommand = {NMEA_PORT_EQUIPMENT, "GGA", 5}; }, [](char* o) { return BuildNmeaListCommand(o, NMEA_ADD); },
     "GGA,,1,5,,"},
    {"007 add", [] { NmeaCommand = {NMEA_PORT_CONTROL, "GGA", 5}; }, [](char* o) { return BuildNmeaListCommand(o, NMEA_ADD); },
     "GGA,,1,,5,,,"},
    {"026 delete", [] { NmeaCommand = {NMEA_PORT_EQUIPMENT, "VTG", 5}; }, [](char* o) { return BuildNmeaListCommand(o, NMEA_DELETE); },
     "VTG,,2,,,,"},
    {"007 delete", [] { NmeaCommand = {NMEA_PORT_CONTROL, "VTG", 5}; }, [](char* o) { return BuildNmeaListCommand(o, NMEA_DELETE); },
     "VTG,,2,,,,,"},
    {"026 clear", [] {}, [](char* o) { return BuildNmeaListCommand(o, NMEA_CLEAR); }, ",1,,,,"},
    {"007 clear", [] { NmeaCommand.Port = NMEA_PORT_CONTROL; }, [](char* o) { return BuildNmeaListCommand(o, NMEA_CLEAR); },
     ",1,,,,,,"},
    {"007 format", [] { NmeaFormat = {2, 1}; }, BuildNmeaFormat, ",,,,,4,2,"},
    {"007 format unset", [] {}, BuildNmeaFormat, ",,,,,,,"},
    // 000 initialization
    {"000 height reference", [] { NavParamsForm.HtReference = 1; }, BuildHeightReference, ",,,,,,,,,1"},
    {"000 position", [] {
         // The sign becomes the hemisphere letter and the angle is written as degrees times 100
         // plus minutes: 33 degrees 50.5 minutes gives 3350.50000 and S. For the longitude 0.33667
         // of a degree is 20.2002 minutes, hence 11820.20020 and E. The height is rounded to two
         // decimals.
         PositionForm.Latitude = -(33 + 50.5 / 60) * DEG; PositionForm.Longitude = 118.33667 * DEG;
         PositionForm.Height = 12.345; NavParamsForm.HtReference = 0; },
     BuildInitPosition, ",,,,3350.50000,S,11820.20020,E,12.35,0"},
    {"000 position unset", [] {}, BuildInitPosition, ",,,,,,,,,"},
    {"000 date and time", [] { PositionForm.Time = 3600 * 10 + 61; PositionForm.Date = DateToDays(15, 6, 2024); },
     BuildInitDateTime, "15,06,2024,100101,,,,,,"},
    {"000 local 00:30 at +1 h", [] {
         // The sentence carries UTC, so the offset is subtracted: 00:30 less one hour is 23:30 of
         // the day before, which in the leap year 2024 is 29 February.
         PositionForm.Time = 1800; PositionForm.Date = DateToDays(1, 3, 2024);
         NavParamsForm.TimeMode = 1; NavParamsForm.LocalTimeOffset = 1.0f; },
     BuildInitDateTime, "29,02,2024,233000,,,,,,"},
    {"000 86400 s moves to the next day", [] {
         // A time of 86400 s is 24:00:00, so it has to carry into the day, and here also into the
         // month and the year.
         PositionForm.Time = 86400; PositionForm.Date = DateToDays(31, 12, 2023); },
     BuildInitDateTime, "01,01,2024,000000,,,,,,"},
    {"000 local, offset 30 h: as the unit holds it, 23 h", [] {
         // 23:30 less the held 23 h is 00:30 on the same day. Using the 30 h as typed would give
         // 17:30 on 29 February and disagree with the offset sent in 001.
         PositionForm.Time = 23 * 3600 + 1800; PositionForm.Date = DateToDays(1, 3, 2024);
         NavParamsForm.TimeMode = 1; NavParamsForm.LocalTimeOffset = 30.0f; },
     BuildInitDateTime, "01,03,2024,003000,,,,,,"},
    {"000 local, offset -24 h", [] {
         // The offset is held at -23 h, so 00:30 becomes 23:30 on the same day. The full -24 h
         // would give 00:30 on 2 March.
         PositionForm.Time = 1800; PositionForm.Date = DateToDays(1, 3, 2024);
         NavParamsForm.TimeMode = 1; NavParamsForm.LocalTimeOffset = -24.0f; },
     BuildInitDateTime, "01,03,2024,233000,,,,,,"},
    {"000 no time: nothing sent", [] { PositionForm.Date = 100; }, BuildInitDateTime, 0},
    // 034, 035, 036, 060
    {"034 present", [] { BeaconRxForm.Present = 1; }, BuildBeaconRxPresent, "1,,,,,,,,"},
    {"034 options", [] { BeaconRxForm.Logging = 1; BeaconRxForm.AutoSelect = 2; }, BuildBeaconRxOptions, ",1,2,,,,,,"},
    {"034 tuning", [] { BeaconRxForm.Frequency = 304.0; BeaconRxForm.BitRate = 2; BeaconRxForm.Edac = 1; },
     BuildBeaconRxTuning, ",,,304.0,2,1,,,"},
    {"035 mode", [] { OperatingModeChoice = 1; }, BuildOperatingMode, "1,,,"},
    {"036 start", [] {}, [](char* o) { return BuildSelfSurveyCommand(o, 1); }, "1,,"},
    {"036 stop", [] {}, [](char* o) { return BuildSelfSurveyCommand(o, 0); }, "0,,"},
    {"060 setup", [] { Modulator = {1, 300.0f, 310.5f, 2, 1, 1, 1, 1, 0}; }, BuildModulatorSetup,
     "1,CD414141CE0BB8CF0C21D1D3D6DAF1F4"},
    {"060 setup unknown", [] { Modulator.Present = 0; }, BuildModulatorSetup, "0,"},
    {"060 present", [] { Modulator.Present = 1; }, BuildModulatorPresent, "1,"},
    // 002, 041
    {"002 include", [] {}, [](char* o) { return BuildSatHealth(o, 7, 1); }, "07,+"},
    {"002 state 3 sends nothing", [] {}, [](char* o) { return BuildSatHealth(o, 7, 3); }, 0},
    {"041 empty table", [] {}, BuildBeaconAlmanac, ","},
    {"041 one entry", [] {
         // Only entry 3 is filled and the body holds just one record, so unset entries are skipped
         // rather than sent as blanks. Latitude and longitude take four hex digits each. In the
         // rest, 4B11E41953, the first ten bits are the range 300, and the last sixteen are 101 in
         // ten bits, 2 in three bits, then the flags 0, 1 and 1.
         UserAlmanac[3] = {90.0 * DEG, -180.0 * DEG, 300, 304.5f, 1, 101, 2, 0, 1, 1}; },
     BuildBeaconAlmanac, ",7FFB80004B11E41953"},
    {"041 180 degrees east is the code of 180 west", [] {
         // Longitude is a signed 16-bit code, in which +180 degrees has no positive value; it
         // shares 8000 with -180. The latitude code 8005 is the negative of the 7FFB sent for 90
         // degrees north.
         UserAlmanac[0] = {-90.0 * DEG, 180.0 * DEG, 300, 304.5f, 1, 101, 2, 0, 1, 1}; },
     BuildBeaconAlmanac, ",800580004B11E41953"},
    {"041 179.99 degrees east: the last code east", [] {
         // The largest positive code is 7FFF. One step more would turn into 8000 and put the
         // beacon on the western side.
         UserAlmanac[0] = {0.0, 179.99 * DEG, 300, 304.5f, 1, 101, 2, 0, 1, 1}; },
     BuildBeaconAlmanac, ",00007FFF4B11E41953"},
};

// Checks the text and the returned length of each row. The length matters by itself, because an
// empty body that is sent, as in "032 unset", returns 0, while nothing to send returns -1.
TEST(Builders, BodiesFieldByField) {
    for (const BuilderCase& c : Cases) {
        // Rows share the global settings, so the reset has to come before each setup or values of
        // the previous row would leak into this one.
        Unset();
        c.set();
        char body[BODY_ROOM];
        int n = c.build(body);
        // With nothing to send only the return value counts; the buffer is uninitialised and is
        // not read.
        if (!c.want) {
            EXPECT_EQ(n, -1) << c.label;
            continue;
        }
        EXPECT_EQ(std::string(body), c.want) << c.label;
        EXPECT_EQ(n, (int)strlen(c.want)) << c.label;
    }
}

// A simulated unit of a product that takes sentence id: 024, 027 and 102
// only the 2600; 050, 051, 060 and 062 a Reference Station; 035 a 7512.
const char* ProductTaking(int id) {
    // The choice goes by sentence id alone and not by the unit type in the row's settings: "074
    // selection" is built for a 7412, yet its body is sent to a 2612.
    switch (id) {
    case 24: case 27: case 102: return "2600";
    case 50: case 51: case 60: case 62: return "7412";
    case 35: return "7512nav";
    }
    return "2612";
}

// The reason code of the 101 with which a fresh unit answers the sentence, -1 for none.
int AnswerOfSimulatedUnit(int id, const char* body) {
    // A new unit for each sentence, so no answer depends on settings left by an earlier one.
    SimTestUnit unit(ProductTaking(id));
    // The extra 16 characters leave room for what the framing puts around the body.
    char text[BODY_ROOM + 16];
    makePXK(text, (int16_t)id, body, sizeof text);
    unit.Send(text);
    char ack[16];
    // The answer names the sentence it belongs to with three digits, so for id 24 the prefix is
    // "$PXKRG,101,024,". Matching all of it passes over other lines and answers to other
    // sentences.
    snprintf(ack, sizeof ack, "$PXKRG,101,%03d,", id);
    for (const std::string& line : unit.Lines(1.0))
        if (line.rfind(ack, 0) == 0) return atoi(line.c_str() + strlen(ack));
    // A silent unit fails the callers' checks, since -1 is neither "taken" nor one of the wanted
    // codes.
    return -1;
}

// Every form in which the builders write a sentence is taken by the
// simulated unit: the bodies of the table above, and the fixed ones.
TEST(Builders, EverySentenceFormIsTakenByTheSimulatedUnit) {
    for (const BuilderCase& c : Cases) {
        // Rows that send nothing leave no body to try.
        if (!c.want) continue;
        Unset();
        c.set();
        char body[BODY_ROOM];
        c.build(body);
        // Position Known on a fresh unit is refused for want of a position (7):
        // an answer about the unit's state, not about the form.
        int code = AnswerOfSimulatedUnit(atoi(c.label), body);
        // Code 7 is excused only for a body that starts with K, the Position Known code of 023;
        // from any other sentence it is a failure.
        EXPECT_TRUE(code == 0 || (code == 7 && body[0] == 'K')) << c.label << ": " << body << " answered " << code;
    }
    // Bodies written out by hand, since the table has no builder for them, with the exact reason
    // code wanted.
    struct Fixed { int id; const char* body; int want; };
    static const Fixed fixed[] = {
        {18, "W", 0}, {18, "C", 0}, {27, ",,,,0", 0}, {27, ",,,,1", 0}, {74, ",,,,,,,0,,,", 0},
        {74, ",,,,,,,1,,,", 0}, {51, "Integrity Monitor navigating O.K.", 0}, {62, "", 0},
        {36, ",1,", 2},   // nothing surveyed yet on a fresh unit
    };
    for (const Fixed& f : fixed) EXPECT_EQ(AnswerOfSimulatedUnit(f.id, f.body), f.want) << f.id << ": " << f.body;
}

// BuildNavParameters also changes the form: it replaces the typed offset by the whole minutes it
// sent, so the screen and the unit agree afterwards.
TEST(Builders, TheSentOffsetIsStoredBack) {
    struct Case { float in, stored; };
    // 5.51 h is 330.6 minutes and is stored as 331; -0.999 h is -59.94 and becomes -60. 23.999 h
    // would round to 1440, a full day, and is held at 1439. From 24 h upwards, in either
    // direction, the value becomes 23 h with its sign.
    const Case cases[] = {{-3.75f, -3.75f}, {30.0f, 23.0f}, {5.51f, 331.0f / 60.0f}, {-0.999f, -1.0f},
                          {23.999f, 1439.0f / 60.0f}, {-24.0f, -23.0f}};
    for (const Case& c : cases) {
        Unset();
        NavParamsForm.LocalTimeOffset = c.in;
        char body[BODY_ROOM];
        BuildNavParameters(body);
        EXPECT_FLOAT_EQ(NavParamsForm.LocalTimeOffset, c.stored) << c.in;
    }
}

// What the operator types, as the form's field converts it.
float TypedFloat(const char* text) {
    // Going through the field conversion gives the float the operator would really get, rounding
    // included. 299.9, for example, becomes slightly less than 299.9, so a builder that cut off
    // the tenths instead of rounding would send 2998.
    float v = NOVAL_FLOAT;
    FldDesc field = {&v, "f", 1, 1, 5, 1, nullptr, FT_FLOAT, 0, 1, 1, UT_ALL};
    EXPECT_EQ(C2Fld(nullptr, &field, text), 1) << text;
    return v;
}

// Every carrier the modulator takes, 283.5 to 325.0 kHz, goes out as its own
// tenths of a kHz on either channel.
TEST(Builders, EveryCarrierGoesOutAsTyped) {
    // The loop counts in whole tenths, so the wanted value is exact and owes nothing to float
    // arithmetic.
    for (int tenths = 2835; tenths <= 3250; tenths++) {
        char typed[16], want[16];
        snprintf(typed, sizeof typed, "%d.%d", tenths / 10, tenths % 10);
        snprintf(want, sizeof want, "%04X", tenths);
        Unset();
        Modulator = {1, TypedFloat(typed), TypedFloat(typed), 2, 1, 1, 1, 1, 0};
        char body[BODY_ROOM];
        BuildModulatorSetup(body);
        std::string b = body;
        // The carriers sit at fixed places in the body: after "1,", four bytes and the CE mark,
        // the first takes characters 12 to 15, and the second follows the CF mark at 18 to 21. In
        // the table row 300.0 kHz is 3000, or 0BB8.
        ASSERT_EQ(b.substr(12, 4), want) << typed << ": channel 1 of " << b;
        ASSERT_EQ(b.substr(18, 4), want) << typed << ": channel 2 of " << b;
    }
}

// Every offset of one decimal from -12.0 to +12.0 h goes out as its own
// minutes, twice alike (Time Mode and the offset changed together send 001
// twice), is held as those minutes, and moves a typed local time by them.
TEST(Builders, EveryOffsetGoesOutAsTypedMinutes) {
    for (int tenths = -120; tenths <= 120; tenths++) {
        char typed[16], want[64];
        // The sign is printed separately because -5 / 10 is 0 in C++, and -0.5 would otherwise
        // lose its minus.
        snprintf(typed, sizeof typed, "%s%d.%d", tenths < 0 ? "-" : "", abs(tenths) / 10, abs(tenths) % 10);
        // A tenth of an hour is six minutes, so the wanted value stays a whole number: -3.7 h is
        // -222 minutes and goes out as -0342.
        int minutes = tenths * 6;
        snprintf(want, sizeof want, ",,,,,,,L,%c%02d%02d", minutes < 0 ? '-' : ' ', abs(minutes) / 60, abs(minutes) % 60);
        Unset();
        NavParamsForm.TimeMode = 1;
        NavParamsForm.LocalTimeOffset = TypedFloat(typed);
        char body[BODY_ROOM];
        BuildNavParameters(body);
        ASSERT_EQ(std::string(body), want) << typed;
        // The second call starts from the offset the first one stored back. If that value drifted
        // by a rounding error, the minutes would differ here.
        BuildNavParameters(body);
        ASSERT_EQ(std::string(body), want) << typed << ", sent again";
        ASSERT_EQ(LocalOffsetSeconds(NavParamsForm.LocalTimeOffset), minutes * 60) << typed;
        // From noon an offset of up to 12 h either way gives 0 to 1440 minutes of UTC. The result
        // is never negative, and the only change of day is the one from the 15th to the 16th.
        PositionForm.Time = 12 * 3600;
        PositionForm.Date = DateToDays(15, 6, 2024);
        BuildInitDateTime(body);
        int utc = 12 * 60 - minutes, day = 15 + utc / 1440;   // -12 h: midnight of the next day
        utc %= 1440;
        snprintf(want, sizeof want, "%02d,06,2024,%02d%02d00,,,,,,", day, utc / 60, utc % 60);
        ASSERT_EQ(std::string(body), want) << typed;
    }
}

// Every whole-minute offset short of 24 h, as the screen holds it after a
// send (a float of hours), is held by the unit as those minutes of seconds.
TEST(Builders, EveryWholeMinuteOffsetIsHeldExactly) {
    // 1439 minutes is 23:59, the largest offset that is still short of a day.
    for (int minutes = -1439; minutes <= 1439; minutes++) {
        Unset();
        // Most of these are not exact as a float: 1439 / 60 is off by a tiny part of a second,
        // which is enough to lose a whole unit if the conversion back cut off instead of rounding.
        NavParamsForm.LocalTimeOffset = (float)(minutes / 60.0);
        char body[BODY_ROOM];
        BuildNavParameters(body);
        ASSERT_EQ(LocalOffsetSeconds(NavParamsForm.LocalTimeOffset), minutes * 60) << minutes;
    }
}

TEST(Builders, PackedAlmanacUnpacksToItself) {
    // The values fill their bits: 1023 all ten of the station, 7 all three of the bit rate, and
    // 512 the top bit of the range. Modulation, framing and EDAC alternate, so a shift by one bit
    // would show. The second entry is uninitialised and gets its contents from the unpacking
    // alone.
    BeaconAlmanacEntry e = {33.5 * DEG, -118.25 * DEG, 512, 299.9f, 2, 1023, 7, 1, 0, 1}, back;
    char hex[BEACON_RECORD_HEX + 1];
    PackBeaconAlmanac(&e, hex);
    ASSERT_EQ(UnpackBeaconAlmanac(hex, &back), 1);
    // The angles come back rounded to their code. A latitude step is about 0.00275 degrees and a
    // longitude step about 0.0055, so the tolerances allow roughly one step each.
    EXPECT_NEAR(back.Latitude, e.Latitude, 0.003 * DEG);
    EXPECT_NEAR(back.Longitude, e.Longitude, 0.006 * DEG);
    EXPECT_EQ(back.Range, 512);
    EXPECT_NEAR(back.Frequency, 299.9f, 0.01);
    EXPECT_EQ(back.Health, 2);
    EXPECT_EQ(back.StationId, 1023);
    EXPECT_EQ(back.BitRate, 7);
    EXPECT_EQ(back.Modulation, 1);
    EXPECT_EQ(back.Framing, 0);
    EXPECT_EQ(back.Edac, 1);
}

TEST(Builders, TenAlmanacEntriesFitTheLimit) {
    Unset();
    for (int i = 0; i < BEACON_ALMANACS; i++) UserAlmanac[i] = {0.1, 0.2, 100, 300.0f, 1, 5, 1, 0, 0, 0};
    char body[BODY_ROOM];
    // One leading comma and ten records of 18 hex digits: 1 + 10 * 18 = 181.
    EXPECT_EQ(BuildBeaconAlmanac(body), 181);
}

}  // namespace

namespace {

// A body beyond the sentence limit is an internal fault: reported, not sent.
TEST(Builders, AnOverlongBodyIsAFatalErrorAndNotSent) {
    Unset();
    FatalNoWait = 1;
    // Set to zero so that the count of 1 below belongs to this call alone.
    FatalCount = 0;
    // One character past the limit, the shortest body that has to be refused.
    std::string body(BODY_LIMIT + 1, 'A');
    EXPECT_EQ(SendResetCommand(body.c_str()), 0);
    EXPECT_EQ(FatalCount, 1);
    EXPECT_STREQ(FatalLast, "Output too long");
}

}  // namespace

namespace {

// Extreme values in every group: no builder traps or goes beyond the limit.
TEST(Builders, ExtremeValuesGiveEmptyFieldsNotFaults) {
    // One set of extremes, spread over the settings by the width of the member: real numbers,
    // whole numbers and times or dates in seconds.
    struct Fill { const char* label; double real; int whole; int32_t time; };
    // The whole numbers are cast to the width of their member. 32767 becomes -1 and -32768 becomes
    // 0 in an int8_t, so the limits of the one-byte members come from the rows with 127 and -128.
    const Fill fills[] = {{"largest", DBL_MAX, 32767, INT32_MAX}, {"most negative", -DBL_MAX, -32768, INT32_MIN},
                          {"huge", 1e300, 127, 86400 * 2}, {"tiny", 1e-300, -128, -86400 * 2}};
    // Only builders that take nothing but the buffer fit this array; those with a further argument
    // are left out.
    int (*const builds[])(char*) = {
        BuildNavParameters, BuildTimeRecovery, BuildWarmStartLimit, BuildDiffInput, BuildSatSelection,
        BuildDiffOutput, BuildPortConfig, BuildPortAssignment, BuildRawDataSelect, BuildRawDataSelectExt,
        BuildRawFormat, BuildNmeaFormat, BuildHeightReference, BuildInitPosition, BuildInitDateTime,
        BuildBeaconRxPresent, BuildBeaconRxOptions, BuildBeaconRxTuning, BuildOperatingMode, BuildBeaconAlmanac,
        BuildModulatorSetup, BuildModulatorPresent,
    };
    // From here a floating-point overflow or a division by zero stops the program with a signal
    // instead of quietly giving infinity, so a builder that computes with an unchecked extreme is
    // caught.
    feenableexcept(FE_DIVBYZERO | FE_OVERFLOW);
    for (const Fill& f : fills) {
        Unset();
        // The value is limited before the cast, because turning 1e300 into a float would itself
        // overflow and trap here, before a builder has run. 1e-300 simply becomes 0.
        float r = f.real > FLT_MAX ? FLT_MAX : f.real < -FLT_MAX ? -FLT_MAX : (float)f.real;
        NavParamsForm = {(int8_t)f.whole, (int8_t)f.whole, r, r, (int16_t)f.whole, (int16_t)f.whole, (int16_t)f.whole,
                         (int8_t)f.whole, r};
        PositionForm = {f.time, f.real, f.real, f.real, (int16_t)f.whole};
        BeaconRxForm = {(int8_t)f.whole, (int8_t)f.whole, (int8_t)f.whole, f.real, (int8_t)f.whole, (int8_t)f.whole};
        Modulator = {(int8_t)f.whole, r, r, (int8_t)f.whole, 1, 0, 1, 2, 0};
        for (int i = 0; i < BEACON_ALMANACS; i++)
            UserAlmanac[i] = {f.real, f.real, (int16_t)f.whole, r, (int8_t)f.whole, (int16_t)f.whole,
                              (int8_t)f.whole, (int8_t)f.whole, (int8_t)f.whole, (int8_t)f.whole};
        TimeRecovery.MaxTimeError = TimeRecovery.TimeMarkOffset = f.time;
        for (auto build : builds) {
            char body[BODY_ROOM];
            int n = build(body);
            // A return of -1 passes this check as well: sending nothing is an acceptable answer to
            // an extreme value. Only when a body was written is its length compared.
            EXPECT_LE(n, BODY_LIMIT) << f.label;
            if (n >= 0) {
                EXPECT_EQ((int)strlen(body), n) << f.label;
            }
        }
    }
    // The traps belong to the thread and not to the test, so they have to be switched off for the
    // tests that follow.
    fedisableexcept(FE_ALL_EXCEPT);
}

}  // namespace

namespace {

// The protocol's own ephemeris request is queued for its port in that unit's form.
TEST(Builders, TheProtocolsEphemerisRequestIsQueuedForItsPort) {
    // want ends at the star, which leaves the checksum out of the comparison.
    struct Case { int port; uint16_t type; const char* want; };
    // A 2600 and a unit of unknown type get the 027 form, a 7412 the 074 form. Both bodies are
    // among the fixed ones the simulated unit takes above.
    const Case cases[] = {{1, UT_2600, "$PXKRG,027,,,,,1*"}, {0, UT_7412, "$PXKRG,074,,,,,,,,1,,,*"},
                          {0, 0, "$PXKRG,027,,,,,1*"}};
    for (const Case& c : cases) {
        // Clearing the table empties both ports, so the request has to land in slot 0 and
        // HighWater counts this case only.
        memset(SendTable, 0, sizeof SendTable);
        UnitState[c.port].UnitType = c.type;
        CurrentPort = 1 - c.port;   // the addressed unit does not matter
        QueueEphemerisNow(c.port);
        ASSERT_EQ(SendTable[c.port].HighWater, 1) << c.want;
        EXPECT_EQ(SendTable[c.port].Slots[0].State, SLOT_QUEUED);
        // rfind from position 0 finds the text only at the very start, so this is a prefix test.
        EXPECT_EQ(std::string(SendTable[c.port].Slots[0].Text).rfind(c.want, 0), 0u) << SendTable[c.port].Slots[0].Text;
        EXPECT_EQ(SendTable[1 - c.port].HighWater, 0);
    }
    // Takes the queued request out again and addresses port 0, so that nothing is left waiting for
    // a later test.
    memset(SendTable, 0, sizeof SendTable);
    CurrentPort = 0;
}

}  // namespace
