// The simulated unit's differential, beacon, survey, time recovery, health,
// RTCM message, initialization, reset and almanac upload behaviour: what a
// command or query sent to it gives back. Where the program has a decoder
// for a report, the report is also decoded by it, so that the two sides
// agree on the layout.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "receiver/config.h"
#include "simtest.h"

namespace {

// "$PXKRG,nnn,BODY*hh" gives BODY ("" for "$PXKRG,nnn*hh").
std::string BodyOf(const std::string& line) {
    // "$PXKRG,nnn," takes 11 characters and "*hh" 3, hence 14: the 21 characters of
    // "$PXKRG,101,053,0,,*hh" give the 7 in "053,0,,". The line must come without its CR LF, or
    // the cut would fall two characters late.
    return line.size() > 14 ? line.substr(11, line.size() - 14) : std::string();
}

// Data field k (0-based) of a body.
std::string FieldOf(const std::string& body, int k) {
    size_t at = 0;
    for (int i = 0; i < k; i++) {
        at = body.find(',', at);
        if (at == std::string::npos) return "";
        at++;
    }
    // For the last field find gives npos, and substr cuts the huge length that results to the end
    // of the body.
    return body.substr(at, body.find(',', at) - at);
}

struct Unit : SimTestUnit {
    using SimTestUnit::SimTestUnit;
    // A command's 101 as "id,code,field,sentence"; "" when it is not answered.
    std::string Command(const std::string& body) {
        Send(Framed("PXKRG," + body));
        // Read at the present time, so a command does not move the clock. Exactly one sentence is
        // accepted: a second one arriving with the 101 also gives "".
        auto lines = Lines(now);
        return lines.size() == 1 && IdOf(lines[0]) == 101 ? BodyOf(lines[0]) : std::string();
    }
    // The body of the first answer to a query; "-" when there is none.
    std::string Report(int id) {
        // A body can itself be empty, so silence needs a mark of its own. Further sentences of a
        // longer answer are dropped.
        auto lines = Query(id);
        return lines.empty() ? "-" : BodyOf(lines[0]);
    }
};

// One step of a script: an optional command with its expected 101, then an
// optional query with the body of its first answer ("-": no answer).
struct Step {
    // A null command skips the first half, and its ack is then not looked at; a negative query
    // skips the second half.
    const char* command;
    const char* ack;
    int         query;
    const char* report;
};

void RunScript(const char* label, const char* model, const std::vector<Step>& steps) {
    // One unit runs the whole script, so each step starts from the state the earlier ones left and
    // the rows cannot be reordered freely. A failed step is reported with its number, from 0, and
    // the script goes on.
    Unit unit(model);
    int k = 0;
    for (const Step& s : steps) {
        if (s.command) { EXPECT_EQ(unit.Command(s.command), s.ack) << label << " step " << k << ": " << s.command; }
        if (s.query >= 0) { EXPECT_EQ(unit.Report(s.query), s.report) << label << " step " << k << ": query " << s.query; }
        k++;
    }
}

// A line as the program's dispatcher splits it for a decoder.
struct Split {
    // The fields are pointers into this copy, so they last as long as the Split and no longer.
    // snprintf cuts a line to 299 characters.
    char text[300];
    char* fields[36];
    int count = 0;
    explicit Split(const std::string& line) {
        snprintf(text, sizeof text, "%s", line.c_str());
        // The last star starts the checksum, so a star inside a message text stays. The checksum
        // is not verified, which is why callers can close a rebuilt line with "*00".
        char* star = strrchr(text, '*');
        if (star) *star = 0;
        // Fields past count point at an empty string, so a decoder that reads one finds no text
        // instead of an unset pointer. It is static because the pointers outlive the constructor.
        static char empty[1] = "";
        for (auto& f : fields) f = empty;
        char* p = text;
        for (;;) {
            fields[count++] = p;
            char* comma = strchr(p, ',');
            // Once 36 fields are filled, the last one keeps the rest of the line, commas included.
            // fields[0] is "$PXKRG" and fields[1] the sentence number, so data starts at
            // fields[2].
            if (!comma || count == 36) break;
            *comma = 0;
            p = comma + 1;
        }
    }
};

const char* NONE = "-";

// ---- Differential settings and the operating mode of a 7512 ----

TEST(SimSettings, DifferentialSettingsFollowTheOperatingMode) {
    // A 101 body is the command, a code and, with code 2, the number of the refused field counted
    // from 1: "050,3" gives "050,2,1,". Empty fields leave a setting alone, so "053,1,30,,,,5,1"
    // turns 2,60,0,0,8,0,0 into 1,30,0,0,8,5,1. Command 035 switches the mode, shown in the fifth
    // field of report 35. A Navigator refuses 050 with code 6, and a station leaves query 53
    // unanswered.
    RunScript("7512", "7512nav", {
        {nullptr, "", 53, "2,60,0,0,8,0,0,,,"},
        {nullptr, "", 50, NONE},                                  // a Navigator has no output
        {nullptr, "", 33, ",,,,,,"},                              // no beacon: no station heard...
        {nullptr, "", 15, "0,0"},
        {"053,1,30,,,,5,1,,,", "053,0,,", 53, "1,30,0,0,8,5,1,,,"},
        {"050,1,2,8,,,,,702,60,,,,", "050,6,,050", -1, ""},     // ...and takes no output settings
        {"035,1,,,", "035,0,,", 35, "6.10,3.20,7512,000,1,7520"},
        {nullptr, "", 50, "1,2,8,0,0,1,0,101,300,600,5,0,0"},
        {nullptr, "", 53, NONE},
        {nullptr, "", 33, NONE},
        {"050,1,2,8,,,,,702,60,,,,", "050,0,,", 50, "1,2,8,0,0,1,0,702,60,600,5,0,0"},
        {"050,3,,,,,,,,,,,,", "050,2,1,", -1, ""},
        {"035,0,,,", "035,0,,", 53, "1,30,0,0,8,5,1,,,"},      // each mode keeps its settings
        {nullptr, "", 35, "6.10,3.20,7512,000,0,7520"},
        {"035,1,,,", "035,0,,", 50, "1,2,8,0,0,1,0,702,60,600,5,0,0"},
    });
    RunScript("7412", "7412", {
        {"035,0,,,", "035,6,,035", 35, "5.02,3.01,7412,000,1,7402"},   // a 7412 is always a station
        {nullptr, "", 53, NONE},
    });
}

TEST(SimSettings, ANavigatorWithABeaconHearsItsStation) {
    Unit unit("7512nav,beacon");
    std::string heard = unit.Report(33);
    EXPECT_EQ(FieldOf(heard, 5), "701") << heard;
    Split s("$PXKRG,033," + heard + "*00");
    // The decoder leaves its result in the global HeardStation, with angles in radians, hence the
    // conversion below.
    DecodeHeardStation(s.text, s.fields, s.count, 1, 0);
    EXPECT_NEAR(HeardStation.Latitude * 180 / M_PI, 59.95, 1e-3);
    EXPECT_EQ(HeardStation.StationId, 701);
    // Step takes the unit's time, so this is second 970; the decoded count is expected to equal
    // the seconds.
    unit.Step(970);
    EXPECT_EQ(unit.Report(15), "970,10");                          // decoded, parity errors
}

// ---- Beacon receiver and almanacs ----

TEST(SimSettings, BeaconReceiverSettingsAndStatus) {
    // A field of -1 compares the whole body, other values a single field. A null command asks the
    // unit as it starts.
    struct Case { const char* model; const char* command; int query; int field; const char* want; };
    // The beacon option and the presence set by 034 are separate. 034 with 1 on a unit without the
    // option makes query 14 answer, though with no signal locked; 034 with 0 silences a receiver
    // that is there and empties its almanac report.
    static const Case cases[] = {
        {"2612,beacon", nullptr,                    34, -1, "1,0,1,304.0,2,1"},
        {"2612,beacon", nullptr,                    14, 0,  "2"},          // signal locked
        {"2612,beacon", "034,,,,310.5,3,0,,,",      34, -1, "1,0,1,310.5,3,0"},
        {"2612,beacon", "034,,,,310.5,3,0,,,",      14, 2,  "310.5"},
        {"2612,beacon", "034,0,,,,,,,,",            14, -1, NONE},         // not present: no status
        {"2612",        nullptr,                    34, -1, "0,0,1,304.0,2,1"},
        {"2612",        nullptr,                    14, -1, NONE},
        {"2612",        "034,1,,,,,,,,",            14, -1, "0,00,304.0,,,,0,0"},  // set present, none there
        {"2612,beacon", nullptr,                    40, -1,
         ",5540076E4B11D0AF51529E04B23E934CAF91"},
        {"2612",        nullptr,                    40, -1, ","},          // nothing received
        {"2612,beacon", "034,0,,,,,,,,",            40, -1, ","},
        {"7412,beacon", nullptr,                    34, -1, NONE},
    };
    for (const Case& c : cases) {
        Unit unit(c.model);
        if (c.command) { EXPECT_EQ(unit.Command(c.command).substr(4, 1), "0") << c.model << " " << c.command; }
        std::string body = unit.Report(c.query);
        EXPECT_EQ(c.field < 0 ? body : FieldOf(body, c.field), c.want) << c.model << " query " << c.query;
    }
}

TEST(SimSettings, TheReceivedAlmanacUnpacksToItsStations) {
    Unit unit("2612,beacon");
    std::string body = unit.Report(40);
    Split s("$PXKRG,040," + body + "*00");
    DecodeBeaconAlmanac(s.text, s.fields, s.count, 1, 0);
    ASSERT_EQ(ReceivedAlmanacCount, 2);
    EXPECT_NEAR(ReceivedAlmanac[0].Latitude * 180 / M_PI, 59.95, 0.003);
    EXPECT_NEAR(ReceivedAlmanac[0].Frequency, 304.0, 0.05);
    EXPECT_EQ(ReceivedAlmanac[0].StationId, 701);
    EXPECT_EQ(ReceivedAlmanac[1].StationId, 702);
    EXPECT_EQ(ReceivedAlmanac[1].Range, 250);
}

TEST(SimSettings, TheUserAlmanacComesBackAsSent) {
    // 38 digits, of which the rows below send the first 36. The 3-digit table is refused at field
    // 2, and the one held before must stay.
    const std::string two = "2A9C07952580A2D82A3E8F0D17CC0A5020B6D5";
    for (const char* model : {"7412", "7512ref,beacon", "2612"}) {
        // The c_str() texts belong to temporaries, which last until the end of this RunScript
        // call. Step holds bare pointers, so the rows cannot move into a named table unless the
        // strings are kept as well.
        RunScript(model, model, {
            {nullptr, "", 41, ","},
            {("041,," + two.substr(0, 36)).c_str(), "041,0,,", 41, (',' + two.substr(0, 36)).c_str()},
            {"041,,ABC", "041,2,2,", 41, (',' + two.substr(0, 36)).c_str()},
            {"041,,", "041,0,,", 41, ","},                     // an empty table empties it
        });
    }
}

// ---- Beacon modulator ----

TEST(SimSettings, ModulatorSetupIsDecodedAndReported) {
    const char* example = "060,1,CD414141CE0BB8CF0C21D1D3D6DAF1F4";   // 300.0, 310.5, both on, 100, Space, EDAC
    // The rows share one unit, so a refused setup is checked by the old report still coming back.
    // A 0 in the first field hides the setup without erasing it, an empty first field leaves the
    // presence as it was, and 062 keeps the setup.
    RunScript("attached", "7412,beacon", {
        {nullptr, "", 60, "0,"},                                    // not set present yet
        {example, "060,0,,", 60, "1,33303030333130356403010017000000"},
        {"060,0,", "060,0,,", 60, "0,"},
        {"060,1,", "060,0,,", 60, "1,33303030333130356403010017000000"},   // the setup was kept
        {"060,,CD414141CE0B13CF0CB2D0D2D4D9F0F4", "060,0,,", 60, "1,32383335333235301900000117000000"},
        {"060,,CD414141CE0FA0CF0C21F4", "060,2,2,", 60, "1,32383335333235301900000117000000"},  // 400 kHz
        {"060,,CD414141CE0BB8", "060,2,2,", -1, ""},               // not closed with F4
        {"060,,CD414141D8F4", "060,2,2,", -1, ""},                  // no such code
        {"060,,CD4141", "060,2,2,", -1, ""},                        // not a modulator command
        {"060,2,", "060,2,1,", -1, ""},
        {"062", "062,0,,", 60, "1,32383335333235301900000117000000"},
    });
    // The command itself is accepted with code 0; what tells of the absent modulator is the
    // report, which shows it set present but with an empty setup.
    RunScript("not attached", "7512ref", {
        {"060,1,CD414141CE0BB8CF0C21D1D3D6DAF1F4", "060,0,,", 60, "1,"},   // fails to respond
    });
    // Both commands are refused with code 6 even though this model has the beacon option.
    RunScript("navigator", "7512nav,beacon", {
        {"060,1,", "060,6,,060", 60, NONE},
        {"062", "062,6,,062", -1, ""},
    });
}

TEST(SimSettings, ModulatorReportDecodesToWhatWasSent) {
    Unit unit("7512ref,beacon");
    // The values checked below all start from this one setup, so the unit's reading of the
    // command, its packed report and the program's decoder have to agree.
    ASSERT_EQ(unit.Command("060,1,CD414141CE0B13CF0CB2D0D2D7DCF1F4"), "060,0,,");
    Split s("$PXKRG,060," + unit.Report(60) + "*00");
    DecodeModulatorSettings(s.text, s.fields, s.count, 1, 0);
    EXPECT_EQ(Modulator.Present, 1);
    EXPECT_FLOAT_EQ(Modulator.Frequency1, 283.5f);
    EXPECT_FLOAT_EQ(Modulator.Frequency2, 325.0f);
    EXPECT_EQ(Modulator.Enable1, 0);
    EXPECT_EQ(Modulator.Enable2, 0);
    EXPECT_EQ(Modulator.BitRate, 3);
    EXPECT_EQ(Modulator.Fill, 3);
    EXPECT_EQ(Modulator.Edac, 1);
    EXPECT_EQ(Modulator.Version, 23);
    unit.Command("062");
    EXPECT_EQ(SimUnitModulatorResets(unit.u), 1);
}

TEST(SimSettings, ModulatorErrorsAreOccasional) {
    struct Case { const char* model; const char* command; double until; std::vector<std::string> want; };
    // With an error every 15 seconds, 61 seconds hold those at 15, 30, 45 and 60, and the codes go
    // round as 1, 2, 3, 1; every 20 seconds gives three. An attached modulator and a 060 that sets
    // it present are both needed: the last two rows each lack one.
    static const Case cases[] = {
        {"7412,beacon,moderr", "060,1,", 61, {"1", "2", "3", "1"}},   // every 15 s
        {"7412,beacon,moderr=20", "060,1,", 61, {"1", "2", "3"}},
        {"7412,beacon", "060,1,", 600, {"1", "2"}},                    // every few minutes
        {"7412,beacon,moderr", nullptr, 120, {}},                      // not set present
        {"7412,moderr", "060,1,", 120, {}},                            // none attached
    };
    for (const Case& c : cases) {
        Unit unit(c.model);
        if (c.command) unit.Command(c.command);
        std::vector<std::string> got;
        // The clock moves a second at a time and each second's output is kept. A sentence other
        // than 061 is added whole, so it spoils the comparison instead of passing unseen.
        for (double t = 1; t <= c.until; t += 1)
            for (auto& line : unit.Lines(t)) got.push_back(IdOf(line) == 61 ? BodyOf(line) : line);
        EXPECT_EQ(got, c.want) << c.model;
    }
    Unit unit("7412,beacon,moderr");   // a reset restarts the count
    unit.Command("060,1,");
    unit.Step(10);
    unit.Command("062");
    int errors = 0;
    // Seconds 11 to 29 take in 15, when an error would have been due without the reset, and must
    // stay silent.
    for (double t = 11; t < 30; t++) errors += (int)unit.Lines(t).size();
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(unit.Lines(30).size(), 1u);
}

// ---- Self survey ----

TEST(SimSettings, SelfSurveyStartsRunsAndStops) {
    struct Case { double at; const char* command; const char* ack; const char* samples; const char* seconds; const char* status; };
    // One unit goes through the rows in time order, so each depends on those before it. Status is
    // 0 when stopped, 1 in startup and 2 when running. The start at 100 clears the 40 old samples,
    // and at 3700 there are 3700 - 100 = 3600, one a second.
    static const Case cases[] = {
        {0,   nullptr,   "",        "0",   "0",   "0"},
        {0,   "036,,1,", "036,2,2,", "0",  "0",   "0"},   // nothing surveyed to use
        {0,   "036,1,,", "036,0,,", "0",   "0",   "1"},
        {5,   nullptr,   "",        "5",   "5",   "1"},    // startup
        {30,  nullptr,   "",        "30",  "30",  "2"},    // running
        {40,  "036,0,,", "036,0,,", "40",  "40",  "0"},    // stopped: the result stays
        {90,  nullptr,   "",        "40",  "40",  "0"},
        {90,  "036,,1,", "036,0,,", "40",  "40",  "0"},
        {100, "036,1,,", "036,0,,", "0",   "0",   "1"},    // a new start begins again
        {3700, nullptr,  "",        "3600", "3600", "2"},
    };
    Unit unit("2612");
    // Code 7 points at field 1, the K: it is refused while the unit has no known position, and the
    // same command is accepted after the survey.
    EXPECT_EQ(unit.Command("023,K,U,A,100,0,0,0"), "023,7,1,");
    for (const Case& c : cases) {
        unit.Step(c.at);
        if (c.command) { EXPECT_EQ(unit.Command(c.command), c.ack) << c.at << " " << c.command; }
        std::string body = unit.Report(36);
        EXPECT_EQ(FieldOf(body, 6), c.samples) << c.at << ": " << body;
        EXPECT_EQ(FieldOf(body, 7), c.seconds) << c.at << ": " << body;
        EXPECT_EQ(FieldOf(body, 8), c.status) << c.at << ": " << body;
        // The position is empty exactly when there are no samples, so a stopped survey must go on
        // reporting its position.
        EXPECT_EQ(FieldOf(body, 1).empty(), std::string(c.samples) == "0") << body;
    }
    EXPECT_EQ(unit.Command("023,K,U,A,100,0,0,0"), "023,0,,");   // the survey gave a known position
    Split s("$PXKRG,036," + unit.Report(36) + "*00");
    DecodeSelfSurvey(s.text, s.fields, s.count, 1, 0);
    EXPECT_NEAR(SelfSurvey.Latitude * 180 / M_PI, 59.9, 5e-6);      // an hour of samples: close in
    EXPECT_NEAR(SelfSurvey.Height, 100.0, 0.2);
    EXPECT_NEAR(SelfSurvey.Hours, 1.0, 1e-9);
    EXPECT_EQ(SelfSurvey.Status, 2);
}

// ---- Time recovery ----

TEST(SimSettings, TimeRecoverySettingsAreKept) {
    // Command 023 sets what query 523 reports, while query 23 gives the position. An empty field
    // keeps its value, and a refusal, here of 1001 in field 4, must change nothing.
    RunScript("2612", "2612", {
        {nullptr, "", 523, "D,U,V,100,0,0,0"},
        {"023,S,G,A,200,-150,48,5", "023,0,,", 523, "S,G,A,200,-150,48,5"},
        {"023,,,V,,,,", "023,0,,", 523, "S,G,V,200,-150,48,5"},
        {"023,,,,1001,,,", "023,2,4,", 523, "S,G,V,200,-150,48,5"},
        {"023,N,,,,,,", "023,0,,", 523, "N,G,V,200,-150,48,5"},
    });
}

// ---- Satellite health ----

TEST(SimSettings, HealthOverridesChangeBothHealthReports) {
    // Satellite 8 is unhealthy, 32 has no almanac; 3, 6 and 9 are tracked, 7 and 8 are not.
    struct Case { const char* command; int prn; const char* override006; char almanac, ephemeris; };
    // Overrides add up over the rows, which share one unit. An override replaces a mark only where
    // there is data: "+" for satellite 8 changes its almanac mark, but its ephemeris mark stays
    // "0". N takes the override away, so 3 returns to "H" and to its own marks.
    static const Case cases[] = {
        {nullptr,    3,  "H", '+', '+'},
        {nullptr,    7,  "H", '+', '0'},
        {nullptr,    8,  "U", '-', '0'},
        {nullptr,    32, "H", '0', '0'},
        {"002,03,-", 3,  "-", '-', '-'},
        {"002,08,+", 8,  "+", '+', '0'},
        {"002,32,-", 32, "-", '0', '0'},    // no data to override
        {"002,03,N", 3,  "H", '+', '+'},
    };
    Unit unit("2612");
    for (const Case& c : cases) {
        if (c.command) { EXPECT_EQ(unit.Command(c.command), std::string(c.command).substr(0, 3) + ",0,,"); }
        std::string overrides = unit.Report(6), health = unit.Report(502);
        EXPECT_EQ(FieldOf(overrides, c.prn - 1), c.override006) << c.prn;
        // 32 almanac marks, a comma and 32 ephemeris marks make 65 characters, so satellite 3 is
        // at index 2 and again at 33 + 2 = 35. The length is asserted before the indexing.
        ASSERT_EQ(health.size(), 65u) << health;
        EXPECT_EQ(health[c.prn - 1], c.almanac) << c.prn << " " << health;
        EXPECT_EQ(health[33 + c.prn - 1], c.ephemeris) << c.prn << " " << health;
    }
    Split s("$PXKRG,502," + unit.Report(502) + "*00");
    DecodeSatHealthTexts(s.text, s.fields, s.count, 1, 0);
    EXPECT_EQ(std::string(HealthAlmanacTexts, 9), "+++++++++");   // 8 included
    EXPECT_EQ(HealthEphemerisTexts[2], '+');
}

// ---- RTCM special messages ----

TEST(SimSettings, AStationReportsTheMessagesItWasGiven) {
    Unit unit("7412");
    EXPECT_EQ(unit.Report(27), ",,,,");                  // none yet: an empty report
    const char* texts[] = {"FIRST", "SECOND,WITH A COMMA", "THIRD", "FOURTH"};
    // A is the newest; three messages are held, and each new one moves the others a letter on. A
    // comma in the text comes back as a semicolon, since a comma would start a new field.
    std::vector<std::vector<std::string>> want = {
        {"A,FIRST"},
        {"A,SECOND;WITH A COMMA", "B,FIRST"},
        {"A,THIRD", "B,SECOND;WITH A COMMA", "C,FIRST"},
        {"A,FOURTH", "B,THIRD", "C,SECOND;WITH A COMMA"},    // the oldest goes
    };
    for (int i = 0; i < 4; i++) {
        unit.Step(10.0 * i);
        ASSERT_EQ(unit.Command(std::string("051,") + texts[i]), "051,0,,");
        std::vector<std::string> got;
        for (auto& line : unit.Query(27)) {
            EXPECT_EQ(IdOf(line), 27);
            std::string body = BodyOf(line);
            got.push_back(FieldOf(body, 0) + "," + body.substr(body.find(",,") + 2));
        }
        EXPECT_EQ(got, want[i]) << i;
    }
}

TEST(SimSettings, AMessageDecodesWithItsTimeAndBothLines) {
    Unit unit("7512ref");
    unit.Step(100);
    std::string text(95, 'X');
    // The letters follow the position, so a lost or shifted character shows in the comparison;
    // five of the 95 characters must be cut off.
    for (int i = 0; i < 95; i++) text[i] = (char)('A' + i % 26);
    unit.Command("051," + text);
    auto lines = unit.Query(27);
    ASSERT_EQ(lines.size(), 1u);
    Split s(lines[0]);
    DecodeSpecialMessage(s.text, s.fields, s.count, 1, 0);
    const SpecialMessageRec& m = SpecialMessages[0];
    EXPECT_EQ(m.Valid, 1);
    // 15 June 2024, 10:01:40 by the unit's clock; day 16232 since 6 January 1980.
    EXPECT_EQ(m.Time, 36000 + 100);
    // From 6 January 1980 to 6 January 2024 there are 44 * 365 + 11 leap days = 16071 days, and
    // 161 more lead to 15 June.
    EXPECT_EQ(m.Date, 16232);
    EXPECT_EQ(std::string(m.Text1), text.substr(0, 70));
    EXPECT_EQ(std::string(m.Text2), text.substr(70, 20));   // a message holds 90 characters
}

TEST(SimSettings, ANavigatorReportsTheMessagesItHears) {
    struct Case { const char* model; double at; std::vector<std::string> want; };
    // The first broadcast arrives at 30 seconds, so the row at 20 finds none and those at 31 find
    // one; at 151 there are two, newest first.
    static const Case cases[] = {
        {"2612,beacon", 20, {""}},
        {"2612,beacon", 31, {"A,STATION 701 DGPS SERVICE NORMAL"}},
        {"2612,beacon", 151, {"A,STATION 701 RANGE 300 KM; 304.0 KHZ", "B,STATION 701 DGPS SERVICE NORMAL"}},
        {"2612", 151, {""}},                                   // no corrections: nothing heard
        {"7512nav,beacon", 31, {"A,STATION 701 DGPS SERVICE NORMAL"}},
    };
    for (const Case& c : cases) {
        Unit unit(c.model);
        // Goes there in steps of ten seconds, so that broadcasts due on the way are met in turn;
        // the step after the loop lands on the exact time.
        for (double t = 1; t <= c.at; t += 10) unit.Step(t);
        unit.Step(c.at);
        std::vector<std::string> got;
        for (auto& line : unit.Query(27)) {
            std::string body = BodyOf(line);
            // An empty report becomes "", which is what {""} expects; no answer at all would leave
            // got without entries and fail.
            got.push_back(body == ",,,," ? "" : FieldOf(body, 0) + "," + body.substr(body.find(",,") + 2));
        }
        EXPECT_EQ(got, c.want) << c.model << " at " << c.at;
    }
    Unit unit("2612,beacon");                                 // each one is sent as it arrives
    EXPECT_TRUE(unit.Lines(29).empty());
    auto arrived = unit.Lines(30);
    ASSERT_EQ(arrived.size(), 1u);
    EXPECT_EQ(IdOf(arrived[0]), 27);
    EXPECT_EQ(FieldOf(BodyOf(arrived[0]), 4), "STATION 701 DGPS SERVICE NORMAL");
}

// ---- Initialization ----

TEST(SimSettings, InitializationMovesThePositionAndSetsTheClock) {
    struct Case { const char* command; int query; int field; const char* want; };
    // want is only the beginning of the expected text, so the digits after it are free: "3350.52"
    // also fits "3350.5280".
    static const Case cases[] = {
        {"000,,,,,3350.52800,S,11820.20600,W,250.00,0", 23, 1, "3350.52"},
        {"000,,,,,3350.52800,S,11820.20600,W,250.00,0", 23, 2, "S"},
        {"000,,,,,3350.52800,S,11820.20600,W,250.00,0", 23, 3, "11820.2060"},
        {"000,,,,,3350.52800,S,11820.20600,W,250.00,0", 23, 4, "W"},
        {"000,,,,,3350.52800,N,01042.00000,E,250.00,1", 23, 5, "250."},   // above mean sea level
        {"000,,,,,3350.52800,N,01042.00000,E,250.00,1", 23, 11, "1"},
        {"000,31,12,2025,235959,,,,,,", 533, -1, "31,12,25"},
        {"000,31,12,2025,235959,,,,,,", 23, 0, "235959."},
    };
    for (const Case& c : cases) {
        Unit unit("7412");
        ASSERT_EQ(unit.Command(c.command), "000,0,,") << c.command;
        std::string body = unit.Report(c.query);
        std::string got = c.field < 0 ? body : FieldOf(body, c.field);
        EXPECT_EQ(got.substr(0, strlen(c.want)), c.want) << c.command << ": " << body;
    }
    Unit unit("2612");
    unit.Command("000,31,12,2025,235959,,,,,,");
    // Two seconds after 23:59:59 it is 00:00:01, so day, month and year all have to roll over at
    // once.
    unit.Step(2);
    EXPECT_EQ(unit.Report(533), "01,01,26");                         // the clock runs on from there
}

// ---- Resets ----

TEST(SimSettings, AResetSilencesTheUnitThenItIdentifiesAgain) {
    struct Case { const char* model; const char* reset; double silent; };
    static const Case cases[] = {
        {"2612", "018,W", 5.0},
        {"2612", "018,C", 5.0},
        {"7412,reset=1", "018,W", 1.0},
        {"2600,reset=0.5", "018,C", 0.5},
    };
    for (const Case& c : cases) {
        Unit unit(c.model);
        unit.Step(10);
        ASSERT_EQ(unit.Command(c.reset), "018,0,,") << c.model;
        EXPECT_EQ(unit.Command("034,1,,,,,,,,"), "") << c.model;      // deaf...
        // Reading a tenth of a second before and after the expected end pins the length of the
        // silence, 5 seconds unless reset= gives another.
        EXPECT_TRUE(unit.Lines(10 + c.silent - 0.1).empty()) << c.model;  // ...and mute
        auto hello = unit.Lines(10 + c.silent + 0.1);
        ASSERT_EQ(hello.size(), 2u) << c.model;
        EXPECT_EQ(IdOf(hello[0]), 35) << c.model;
        EXPECT_EQ(IdOf(hello[1]), 30) << c.model;
        EXPECT_EQ(unit.Report(35), BodyOf(hello[0])) << c.model;
    }
}

TEST(SimSettings, APowerOnResetKeepsSettingsAndFactoryDefaultsRestoreThem) {
    struct Case { const char* model; const char* change; int query; const char* changed; const char* factory; };
    // changed is expected after 018,W and factory after 018,C. Empty fields in the 070 commands
    // leave the other rates as they were.
    static const Case cases[] = {
        {"2612", "070,19200,N,8,,,,,,,,,", 70, "19200,N,8,9600,N,8,4800,N,8,4800,N,8",
         "9600,N,8,9600,N,8,4800,N,8,4800,N,8"},
        {"2600", "070,,,,2400,N,8,,,,,,", 70, "9600,N,8,2400,N,8,4800,N,8,4800,N,8",
         "4800,N,8,4800,N,8,4800,N,8,4800,N,8"},                     // a 2600's factory rate is 4800
        {"2612,beacon", "034,,,,310.5,,,,,", 34, "1,0,1,310.5,2,1", "1,0,1,304.0,2,1"},
        {"2612", "002,05,-", 6, "H,H,H,H,-,H,H,U,H,H,H,H,H,H,H,H,H,H,H,H,H,H,H,H,H,H,H,H,H,H,H,H",
         "H,H,H,H,H,H,H,U,H,H,H,H,H,H,H,H,H,H,H,H,H,H,H,H,H,H,H,H,H,H,H,H"},
        {"7412", "051,HELLO", 27, "A", ""},
        {"7412", "051,HELLO", 51, "HELLO", ""},
        {"7412,beacon", "060,1,", 60, "1,33303430333133356401010117000000", "0,"},
        {"7512nav", "035,1,,,", 35, "6.10,3.20,7512,000,1,7520", "6.10,3.20,7512,000,0,7520"},
    };
    for (const Case& c : cases) {
        Unit unit(c.model);
        ASSERT_EQ(unit.Command(c.change).substr(4, 2), "0,") << c.model << " " << c.change;
        // The order matters: both resets go to the same unit, and C wipes the change that W has to
        // keep.
        for (const char* reset : {"018,W", "018,C"}) {
            ASSERT_EQ(unit.Command(reset), "018,0,,");
            // Six seconds outlast the default reset of five. The greeting is read and dropped
            // here, so the report is the query's own answer.
            unit.Step(unit.now + 6);
            std::string body = unit.Report(c.query);
            // Only the letter is compared, because the full 027 body also carries the time and
            // date of the message.
            if (c.query == 27) body = FieldOf(body, 0);
            EXPECT_EQ(body, reset[4] == 'W' ? c.changed : c.factory) << c.model << " after " << reset;
        }
    }
}

// ---- Almanac upload ----

TEST(SimSettings, AlmanacLinesAreTakenOneByOne) {
    const std::string almanac = Framed("PXKRG,011,03,0265,319488,0.0052,0.9559,-7.9E-09,5153.6,1.2,0.5,2.1,0.0,0.0,000");
    std::string bad = almanac;
    // Changes the last checksum digit, which sits before CR LF at size - 3, to one that must
    // differ: "0" becomes "1", and any other digit "0".
    bad[bad.size() - 3] = bad[bad.size() - 3] == '0' ? '1' : '0';
    struct Case { const char* label; std::string bytes; long lines; std::vector<std::string> answers; };
    // lines is the number the unit took as almanac data. The text case sends four lines but the
    // blank one is not counted; bare line feeds and a 300-character line count as usual. An
    // accepted line gets no 101, while a bad checksum gives code 1 and no count. A query among the
    // lines is answered and not counted.
    const Case cases[] = {
        {"almanac sentence", almanac, 1, {}},
        {"nmea almanac", Framed("GPALM,31,1,03,0265,00,1A2B,90,0C1D,FD5A,A10CAB,6ECE8A,DC9B1E,8F6B6A,00F,000"), 1, {}},
        {"text lines", "******** Week 265 almanac ********\r\nID: 03\r\nHealth: 000\r\n\r\n", 3, {}},
        {"bare line feeds", "ID: 03\nHealth: 000\n", 2, {}},
        {"a long line", std::string(300, 'x') + "\r\n", 1, {}},
        {"bad checksum", bad, 0, {"011,1,,"}},
        {"then a query", almanac + Framed("CDGPQ,030"), 1, {"4.20,2.10"}},
    };
    for (const Case& c : cases) {
        Unit unit("2612");
        unit.Send(c.bytes);
        std::vector<std::string> got;
        for (auto& line : unit.Lines(1)) got.push_back(BodyOf(line));
        EXPECT_EQ(SimUnitAlmanacLines(unit.u), c.lines) << c.label;
        EXPECT_EQ(got, c.answers) << c.label;
    }
    Unit unit("2612");
    // The clock is not moved after this reset, so the almanac arrives while the unit is still
    // restarting.
    unit.Command("018,W");
    unit.Send(almanac + "ID: 03\r\n");
    EXPECT_EQ(SimUnitAlmanacLines(unit.u), 0);                  // a restarting unit takes nothing
}

TEST(SimSettings, ModelOptionsAreChecked) {
    // Each value is either not a number or out of range: -1 for reset and 0 for moderr.
    for (const char* model : {"2612,reset=x", "2612,reset=-1", "2612,moderr=0", "2612,moderr=abc"}) {
        char err[200] = "";
        EXPECT_EQ(SimUnitCreate(model, err, sizeof err), nullptr) << model;
        EXPECT_NE(strstr(err, "unknown option"), nullptr) << err;
    }
}

}  // namespace

namespace {

// After a factory reset the unit talks at its factory rate: a PC that had
// followed it to another rate hears nothing it can use until it comes back.
TEST(SimSettings, AFactoryResetTakesTheUnitBackToItsFactoryRate) {
    struct Case { const char* model; const char* moved; long movedRate; long factoryRate; };
    // The 2600 also starts at 9600, but its factory rate is 4800, so after the reset neither its
    // starting rate nor the moved one will do.
    static const Case cases[] = {
        {"2612", "070,19200,N,8,,,,,,,,,", 19200, 9600},
        {"2600", "070,2400,N,8,,,,,,,,,", 2400, 4800},
    };
    for (const Case& c : cases) {
        Unit unit(c.model);
        SimUnitSetHostRate(unit.u, 9600);                     // a simulated unit starts at 9600
        unit.Send(Framed(std::string("PXKRG,") + c.moved));  // answered at the new rate
        // The answer goes at the new rate while the PC still listens at the old one, so it is read
        // and dropped before the PC follows.
        unit.Step(unit.now);
        SimUnitSetHostRate(unit.u, c.movedRate);
        ASSERT_EQ(SimUnitLinkRate(unit.u), c.movedRate) << c.model;
        ASSERT_NE(unit.Report(35), NONE) << c.model;
        // Its answer already goes at the factory rate, and the PC hears no sentence in it.
        unit.Send(Framed("PXKRG,018,C"));
        EXPECT_EQ(unit.Step(unit.now).find("$PXKRG"), std::string::npos) << c.model;
        // Lets the reset run out and drops the greeting, so that the next step shows only what the
        // query brings.
        unit.Step(6);
        unit.Send(Framed("CDGPQ,035"));                       // out of step
        EXPECT_EQ(unit.Step(6).find("$PXKRG"), std::string::npos) << c.model;
        EXPECT_EQ(SimUnitLinkRate(unit.u), c.factoryRate) << c.model;
        SimUnitSetHostRate(unit.u, c.factoryRate);
        EXPECT_NE(unit.Report(35), NONE) << c.model;          // the PC followed
    }
}

}  // namespace
