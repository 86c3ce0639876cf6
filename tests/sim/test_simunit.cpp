// The simulated unit: identification per product, queries, acknowledgements
// and their reason codes, the output list and its pacing, settings that its
// reports echo, silence, resets and garbage on the line. Every byte the unit
// sends is checked for framing and checksum by the helpers here, which do
// not use the unit's own framing code.
#include <gtest/gtest.h>
#include <algorithm>
#include <numeric>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "simtest.h"

namespace {

// Data fields of a line: for "$PXKRG,023,a,b*hh" {"a", "b"}; for others from the address on.
std::vector<std::string> Fields(const std::string& line) {
    // The line comes without its CR LF: one character goes for the dollar sign and three for the
    // star and checksum. "$PXKRG,023,a*hh" has 15 characters, which leaves the 11 of
    // "PXKRG,023,a".
    std::string body = line.substr(1, line.size() - 4);
    std::vector<std::string> f;
    size_t start = 0;
    // The piece after the last comma is pushed even when it is empty, so trailing empty fields
    // count: "a,," gives three fields. The field counts checked in the tests below depend on this.
    for (;;) {
        size_t comma = body.find(',', start);
        f.push_back(body.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // Only the unit's own sentences lose their address and number here. Standard NMEA lines keep
    // the address as entry 0, which shifts their data fields up by one.
    if (f[0] == "PXKRG") f.erase(f.begin(), f.begin() + 2);
    return f;
}

// Data field k (0-based) of a line, empty when the line has fewer.
std::string FieldAt(const std::string& line, size_t k) {
    auto f = Fields(line);
    // A missing field and an empty one both come back as an empty string. A test that must tell
    // them apart has to check the size of Fields as well.
    return k < f.size() ? f[k] : std::string();
}

// Adds command and answer helpers to the shared test unit. Both work at the unit's present time,
// so sending something does not move the clock on to the next output epoch.
struct Unit : SimTestUnit {
    using SimTestUnit::SimTestUnit;
    // Sends a command body ("007,023,,1,,1,,,") and gives the answer lines.
    std::vector<std::string> Command(const std::string& body) {
        Send(Framed("PXKRG," + body));
        // Reading at the present time collects the acknowledgement without letting a further epoch
        // of periodic output fall due.
        return Lines(now);
    }
    // The first line of a query's answer ("$PXKRG,000,*hh" stand-in, and a failure, when none).
    std::string Answer(int id) {
        auto lines = Query(id);
        if (!lines.empty()) return lines[0];
        // A function that returns a value cannot use the ASSERT macros, so the failure is recorded
        // here and the test goes on.
        ADD_FAILURE() << "no answer to query " << id;
        // The placeholder still has an address, a number and one empty field. Fields can therefore
        // remove its first two entries as usual, and the caller reads empty values.
        return "$PXKRG,000,*00";
    }
};

// Counts sentences, not epochs: a report sent as one sentence per channel adds 12 for each epoch
// on a 2612.
int Count(const std::vector<std::string>& lines, int id) {
    int n = 0;
    for (auto& l : lines) n += IdOf(l) == id;
    return n;
}

}  // namespace

TEST(SimUnit, CreateAcceptsProductsAndOptionsOnly) {
    struct Case { const char* model; bool ok; };
    // A 7512 must be named with nav or ref, so the bare number is refused while 7512nav and
    // 7512ref are accepted. Options follow after commas, and a trailing comma counts as a bad
    // option.
    static const Case cases[] = {
        {"2600", true}, {"2612", true}, {"7612", true}, {"7412", true}, {"7512nav", true},
        {"7512ref,beacon,local,modem", true}, {"2612,utc", true},
        {"", false}, {"7512", false}, {"9999", false}, {"2612,turbo", false}, {"2612,", false},
    };
    for (const Case& c : cases) {
        // The text starts empty, so a non-empty one after a refusal shows that the create call
        // itself wrote a reason.
        char err[128] = "";
        SimUnit* u = SimUnitCreate(c.model, err, sizeof err);
        EXPECT_EQ(u != nullptr, c.ok) << c.model;
        if (!c.ok) {
            EXPECT_NE(err[0], 0) << c.model;
        }
        // This also runs for the refused models, where the pointer is null, so SimUnitDestroy has
        // to accept null.
        SimUnitDestroy(u);
    }
}

TEST(SimUnit, IdentificationPerProduct) {
    struct Case { const char* model; const char* code; const char* mode; };
    // Both forms of the 7512 report the same product code. Only the mode field tells them apart, 0
    // for nav and 1 for ref.
    static const Case cases[] = {
        {"2600", "2600", "0"}, {"2612", "2612", "0"}, {"7612", "7612", "0"},
        {"7412", "7412", "1"}, {"7512nav", "7512", "0"}, {"7512ref", "7512", "1"},
    };
    for (const Case& c : cases) {
        Unit unit(c.model);
        auto lines = unit.Query(35);
        ASSERT_EQ(lines.size(), 1u) << c.model;
        auto f = Fields(lines[0]);
        ASSERT_EQ(f.size(), 6u) << lines[0];
        EXPECT_EQ(f[2], c.code) << c.model;
        EXPECT_EQ(f[4], c.mode) << c.model;
        EXPECT_LE(f[0].size(), 5u);
        EXPECT_LE(f[3].size(), 3u);
        lines = unit.Query(30);
        ASSERT_EQ(lines.size(), 1u) << c.model;
        EXPECT_EQ(Fields(lines[0]).size(), 2u) << lines[0];
        // Reports 35 and 30 must agree on their first field.
        EXPECT_EQ(FieldAt(lines[0], 0), f[0]);
    }
}

TEST(SimUnit, AnswersSupportedQueriesWithTheirLayout) {
    // lines: sentences in the answer (0: not answered); fields: data fields of each.
    struct Case { const char* model; int id; int lines; int fields; };
    // Support depends on product and options: query 14 is answered only once the beacon option is
    // given, and query 100 gives 12 sentences on a 2612 but 8 on a 2600. Rows with 0 lines expect
    // silence, not a refusal.
    static const Case cases[] = {
        {"2612", 0, 1, 3},    {"2612", 4, 1, 10},  {"2612", 22, 1, 4},  {"2612", 23, 1, 12},
        {"2612", 52, 1, 1},   {"2612", 100, 12, 12}, {"2612", 533, 1, 3}, {"2612", 523, 1, 7},
        {"2612", 34, 1, 6},   {"2612", 14, 0, 0},  {"2612,beacon", 14, 1, 8}, {"2612", 50, 0, 0},
        {"2612", 999, 0, 0},  {"2612", 19, 0, 0},  {"2612", 1, 0, 0},
        {"2600", 23, 1, 11},  {"2600", 52, 0, 0},  {"2600", 100, 8, 12}, {"2600", 74, 0, 0},
        {"2600", 524, 1, 11},
        {"7412", 34, 0, 0},   {"7412", 50, 1, 13}, {"7412", 53, 0, 0},  {"7412", 60, 1, 2},
        {"7512ref", 34, 1, 6},
    };
    for (const Case& c : cases) {
        Unit unit(c.model);
        auto lines = unit.Query(c.id);
        ASSERT_EQ((int)lines.size(), c.lines) << c.model << " " << c.id;
        for (auto& l : lines) {
            EXPECT_EQ(IdOf(l), c.id) << l;
            EXPECT_EQ((int)Fields(l).size(), c.fields) << l;
        }
    }
}

TEST(SimUnit, IgnoresQueriesWithBadChecksums) {
    // The last two carry correct checksums, so it is the form of the number and the extra field
    // that get them ignored. The exclusive or of "CDGPQ,035" is 5B, and one more comma (2C) makes
    // it 77.
    static const char* const queries[] = {
        "$CDGPQ,035*00\r\n",   // wrong
        "$CDGPQ,035*5b\r\n",   // lower-case hexadecimal
        "$CDGPQ,035\r\n",      // none
        "$CDGPQ,03A*2F\r\n",   // number not digits
        "$CDGPQ,035,*77\r\n",  // a field after the number
    };
    // One unit takes all the bad queries in turn, so none of them may leave it in a state that
    // spoils the next line.
    Unit unit("2612");
    for (const char* q : queries) {
        unit.Send(q);
        EXPECT_TRUE(unit.Lines(unit.now).empty()) << q;
    }
    // The same query with its proper checksum is answered, which proves that the silence above
    // came from the bad lines and not from a mute unit.
    unit.Send("$CDGPQ,035*5B\r\n");
    EXPECT_EQ(unit.Lines(unit.now).size(), 1u);
}

TEST(SimUnit, AcknowledgesCommandsWithReasonCodes) {
    // want: 101 fields 1..4 as the unit sends them.
    struct Case { const char* label; const char* model; const char* body; const char* want; };
    // The wanted text is the sentence number, the reason code, the field at fault and a value.
    // Fields count from 1 after the sentence number: in "007,023,,1,,0,,," the interval 0 is field
    // 5, so the answer is "007,2,5,". Code 0 accepts, 2 is an illegal value, 3 an unknown
    // sentence, 4 a wrong field count, 5 a missing value, 6 something this product does not
    // support, and 7 a setting refused in the unit's present state.
    static const Case cases[] = {
        {"output list add",        "2612", "007,023,,1,,1,,,",                     "007,0,,"},
        {"output list clear",      "2612", "007,,1,,,,,,",                         "007,0,,"},
        {"nmea format",            "2612", "007,,,,,,3,2,",                        "007,0,,"},
        {"list: not on a 2600",    "2600", "007,052,,1,,1,,,",                     "007,6,1,052"},
        {"list: unknown nmea",     "2612", "007,XYZ,,1,,5,,,",                     "007,6,1,XYZ"},
        {"list: remove unsent",    "2612", "007,014,,2,,,,,",                      "007,0,,"},
        {"list: interval 0",       "2612", "007,023,,1,,0,,,",                     "007,2,5,"},
        {"list: interval missing", "2612", "007,023,,1,,,,,",                      "007,5,5,"},
        {"list: wrong count",      "2612", "007,023,,1,,1",                        "007,4,,"},
        {"unknown sentence",       "2612", "999,1,2",                              "999,3,,"},
        {"nav parameters",         "2612", "001,1,,2.000,1.000,10,10,05,U, 0100",  "001,0,,"},
        {"elevation mask 95",      "2612", "001,1,,2.000,1.000,10,10,95,U, 0100",  "001,2,7,"},
        {"offset 24 hours",        "2612", "001,1,,2.000,1.000,10,10,05,L, 2400",  "001,2,9,"},
        {"all fields empty",       "2612", "001,,,,,,,,,",                         "001,0,,"},
        {"health: prn missing",    "2612", "002,,+",                               "002,5,1,"},
        {"health: bad letter",     "2612", "002,05,X",                             "002,2,2,"},
        {"known position first",   "2612", "023,K,U,A,100,0,0,0",                  "023,7,1,"},
        {"station knows position", "7412", "023,K,U,A,100,0,0,0",                  "023,0,,"},
        {"max time error 20 ns",   "7412", "023,K,U,A,20,0,0,0",                   "023,2,4,"},
        {"mode on a 2612",         "2612", "035,1,,,",                             "035,6,,035"},
        {"mode on a 7512",         "7512nav", "035,1,,,",                          "035,0,,"},
        {"port baud 1234",         "2612", "070,9600,N,8,9600,N,8,4800,N,8,1234,N,8", "070,2,10,"},
        {"port roles",             "2612", "071,1,2,0,3,4,,,,",                    "071,0,,"},
        {"init date and time",     "2612", "000,15,06,2024,120000,,,,,,",          "000,0,,"},
        {"29 February 2023",       "2612", "000,29,02,2023,120000,,,,,,",          "000,2,1,"},
        {"date without year",      "2612", "000,15,06,,120000,,,,,,",              "000,5,3,"},
        {"init position",          "2612", "000,,,,,5954.00000,N,01042.00000,E,100.00,0", "000,0,,"},
        {"minutes 60",             "2612", "000,,,,,5960.00000,N,01042.00000,E,100.00,0", "000,2,5,"},
        {"modulator reset",        "7412", "062",                                  "062,0,,"},
        {"modulator on a 2612",    "2612", "062",                                  "062,6,,062"},
        {"empty almanac",          "2612", "041,,",                                "041,0,,"},
        {"almanac not 18 digits",  "2612", "041,,ABC",                             "041,2,2,"},
        {"old raw select",         "2600", "024,0,1,0,0,0,0,-",                    "024,0,,"},
        {"older-unit request",     "2600", "102,1,,",                              "102,0,,"},
        {"ephemeris now",          "2612", "074,,,,,,,,1,,,",                      "074,0,,"},
        {"beacon 400 kHz",         "2612", "034,,,,400.0,,,,,",                    "034,2,4,"},
    };
    for (const Case& c : cases) {
        // A new unit per case keeps an accepted command from changing the outcome of a later one.
        Unit unit(c.model);
        auto lines = unit.Command(c.body);
        ASSERT_EQ(lines.size(), 1u) << c.label;
        EXPECT_EQ(IdOf(lines[0]), 101) << c.label;
        // "$PXKRG,101," takes 11 characters and the star with its checksum 3, hence 14. An answer
        // of 21 characters leaves the 7 of "007,0,,".
        std::string got = lines[0].substr(11, lines[0].size() - 14);
        EXPECT_EQ(got, c.want) << c.label;
    }
}

TEST(SimUnit, RejectsBadChecksumsAndNumbers) {
    struct Case { const char* label; const char* line; const char* want; };
    // A command with a bad checksum is answered with code 1, unlike a query, which is met with
    // silence. When the number itself cannot be read, the answer leaves its place empty and gives
    // code 3.
    static const Case cases[] = {
        {"wrong checksum",      "$PXKRG,007,,1,,,,,,*00\r\n", "$PXKRG,101,007,1,,"},
        {"no checksum",         "$PXKRG,007,,1,,,,,,\r\n",    "$PXKRG,101,007,1,,"},
        {"number not digits",   nullptr,                      "$PXKRG,101,,3,,"},
    };
    for (const Case& c : cases) {
        Unit unit("2612");
        // A null line stands for one built by Framed, so its checksum is right and the letter in
        // "0A7" is the only thing wrong with it.
        unit.Send(c.line ? std::string(c.line) : Framed("PXKRG,0A7,1"));
        auto lines = unit.Lines(0);
        ASSERT_EQ(lines.size(), 1u) << c.label;
        EXPECT_EQ(lines[0].substr(0, lines[0].size() - 3), c.want) << c.label;
    }
}

TEST(SimUnit, OutputListPacesItsSentences) {
    Unit unit("2612");
    // In sentence 007 the third field is 1 to add and 2 to remove, and the fifth is the interval
    // in seconds. A 1 in the second field with no sentence named clears the whole list.
    unit.Command("007,023,,1,,1,,,");
    unit.Command("007,100,,1,,5,,,");
    unit.Command("007,533,,1,,10,,,");
    // Half a second past epoch 10, so that epoch is wholly included and no result hangs on an
    // exact time.
    auto lines = unit.Lines(10.5);
    EXPECT_EQ(Count(lines, 23), 10);        // epochs 1 .. 10
    EXPECT_EQ(Count(lines, 100), 2 * 12);   // epochs 5 and 10, one per channel
    EXPECT_EQ(Count(lines, 533), 1);
    // 10 + 24 + 1: nothing but the three listed sentences may have been sent.
    EXPECT_EQ((int)lines.size(), 35);

    unit.Command("007,023,,2,,,,,");        // remove one
    lines = unit.Lines(20.5);
    EXPECT_EQ(Count(lines, 23), 0);
    // From 10.5 to 20.5 the five-second report falls due at 15 and 20, 12 sentences each. Removing
    // 023 must not disturb it.
    EXPECT_EQ(Count(lines, 100), 24);

    unit.Command("007,,1,,,,,,");           // clear
    EXPECT_TRUE(unit.Lines(40).empty());
}

TEST(SimUnit, SameClockGivesSameBytesHoweverStepped) {
    Unit coarse("7512nav,beacon"), fine("7512nav,beacon");
    for (Unit* u : {&coarse, &fine})
        for (const char* cmd : {"007,023,,1,,1,,,", "007,000,,1,,1,,,", "007,100,,1,,5,,,", "007,014,,1,,8,,,",
                                "007,GGA,,1,,2,,,"})
            u->Command(cmd);
    std::string a = coarse.Step(30.0), b;
    // Each time is worked out by multiplying, not by adding 0.1 again and again, so rounding does
    // not pile up and the last step ends at 30 seconds like the single coarse one.
    for (int i = 1; i <= 300; i++) b += fine.Step(i * 0.1);
    EXPECT_EQ(a, b);
    // Two empty strings would be equal too, so the output must also have a fair length.
    EXPECT_GT(a.size(), 1000u);
    // Called for its framing and checksum checks; the lines it returns are not needed.
    SplitLines(a);
}

TEST(SimUnit, LongGapSendsOnlyRecentEpochs) {
    Unit unit("2612");
    unit.Command("007,023,,1,,1,,,");
    auto lines = unit.Lines(3600);
    EXPECT_GE(Count(lines, 23), 1);
    // One sentence a second would make 3600 for the hour. The unit may catch up with about the
    // last minute at most, so a program that was held up is not flooded.
    EXPECT_LE(Count(lines, 23), 61);
}

TEST(SimUnit, SettingsCommandsShowInReports) {
    // The field here counts from 1 within the report, while FieldAt counts from 0.
    struct Case { const char* label; const char* model; const char* command; int report; int field; const char* want; };
    // Command and report do not share an order or coding. Command fields 5, 6 and 7 of sentence
    // 001 come back as fields 8, 7 and 6 of report 4, and constraint code 0 comes back as 2. The
    // offset goes in as hours and minutes and comes out in minutes: -0345 is -(3 * 60 + 45) =
    // -225.
    static const Case cases[] = {
        {"constraint code 1 is Auto", "2612", "001,1,,2.000,1.000,10,10,05,U, 0100", 4, 1, "0"},
        {"constraint code 0 is 3D",   "2612", "001,0,,,,,,,,", 4, 1, "2"},
        {"horizontal acceleration",   "2612", "001,,,3.500,,,,,,", 4, 4, "3.500"},
        {"vdop limit to field 8",     "2612", "001,,,,,12,,,,", 4, 8, "12"},
        {"hdop limit to field 7",     "2612", "001,,,,,,8,,,", 4, 7, "8"},
        {"elevation mask to field 6", "2612", "001,,,,,,,07,,", 4, 6, "07"},
        {"local time",                "2612", "001,,,,,,,,L,", 4, 9, "L"},
        {"offset in minutes",         "2612", "001,,,,,,,,, 0130", 4, 10, "90"},
        {"negative offset",           "2612", "001,,,,,,,,,-0345", 4, 10, "-225"},
        {"height reference",          "2612", "000,,,,,,,,,,1", 4, 2, "1"},
        {"static mode",               "2612", "023,S,G,,,,,", 523, 1, "S"},
        {"time reference",            "2612", "023,S,G,,,,,", 523, 2, "G"},
        {"warm start limit",          "7412", "032,45", 532, 1, "45"},
        {"beacon frequency",          "2612", "034,,,,313.5,,,,,", 34, 4, "313.5"},
        {"nmea decimals",             "2612", "007,,,,,,2,1,", 37, 1, "2"},
        {"station id",                "7412", "050,,,,,,,,202,,,,,", 50, 8, "202"},
        {"port parity",               "2612", "070,,E,,,,,,,,,,", 70, 2, "E"},
        {"empty almanac replaces",    "2612", "041,,", 41, 2, ""},
    };
    for (const Case& c : cases) {
        Unit unit(c.model);
        auto ack = unit.Command(c.command);
        ASSERT_EQ(ack.size(), 1u) << c.label;
        // An accepted acknowledgement is required first, so a refused command is not mistaken for
        // a setting that fails to show.
        ASSERT_EQ(FieldAt(ack[0], 1), "0") << c.label << ": " << ack[0];
        auto lines = unit.Query(c.report);
        ASSERT_EQ(lines.size(), 1u) << c.label;
        auto f = Fields(lines[0]);
        // Makes sure that the field exists, so the case that wants an empty value cannot pass on a
        // report that is too short.
        ASSERT_GE((int)f.size(), c.field) << c.label << ": " << lines[0];
        EXPECT_EQ(f[c.field - 1], c.want) << c.label << ": " << lines[0];
    }
}

TEST(SimUnit, TimeAndDateFollowClockAndTimeMode) {
    // Both clocks are set by the same command to 23:30 on 31 December, and the command's time is
    // taken as UTC in local mode too. That puts local time past midnight while the UTC date has
    // not changed.
    Unit utc("2612"), local("2612,local");
    utc.Command("000,31,12,2024,233000,,,,,,");
    local.Command("000,31,12,2024,233000,,,,,,");
    auto q = local.Query(4);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(FieldAt(q[0], 8), "L");
    EXPECT_EQ(FieldAt(q[0], 9), "60");
    utc.Step(60);
    local.Step(60);
    EXPECT_EQ(FieldAt(utc.Answer(23), 0), "233100.00");
    EXPECT_EQ(FieldAt(local.Answer(23), 0), "003100.00");  // local time is one hour ahead
    // The eight characters after "$PXKRG,533," are the day, month and two-digit year.
    EXPECT_EQ(local.Answer(533).substr(11, 8), "31,12,24");  // the date stays UTC
}

TEST(SimUnit, SilentUnitSendsNothingAndKeepsLinesWhole) {
    Unit unit("2612");
    unit.Command("007,023,,1,,1,,,");
    char part[10];
    // The buffer holds only 10 bytes, so the call stops in the middle of the sentence due at epoch
    // 1 and the unit must keep the rest for the next call.
    ASSERT_EQ(SimUnitStep(unit.u, 1.5, part, sizeof part), 10);  // a sentence begun
    SimUnitSetSilent(unit.u, 1);
    std::string rest = unit.Step(1.5);
    // The two parts are joined before splitting, so the line is checked as the PC would receive
    // it.
    auto lines = SplitLines(std::string(part, 10) + rest);
    EXPECT_EQ(lines.size(), 1u);                                  // only the rest of that line
    unit.Send(Framed("CDGPQ,035"));
    EXPECT_EQ(unit.Step(30), "");                                  // no answers, no output
    // The 007 command and the query sent during the silence: lines are recorded even when no
    // answer goes out.
    EXPECT_EQ(SimUnitReceivedCount(unit.u), 2);                    // but it still listens

    SimUnitSetSilent(unit.u, 0);
    lines = unit.Lines(35.5);
    // Epochs 31 to 35 only. The sentences that fell due while the unit was silent are dropped, not
    // kept for later.
    EXPECT_EQ(Count(lines, 23), 5);                                // no backlog from the silence
}

TEST(SimUnit, GarbageOnTheLineNeverHidesTheNextSentence) {
    struct Case { const char* label; std::string before; };
    // The length is given because the text holds NUL bytes; without it the string would end at the
    // first one and be empty.
    const std::string nul("\0\0$\0\x01\x7f", 6);
    // The cut and overlong cases have no line end, so the dollar sign of the next sentence has to
    // start a new line by itself.
    const Case cases[] = {
        {"noise without dollar", "abc\x01\x02\xff\r\n,,,*FF"},
        {"NUL bytes in a line",  nul + "\r\n"},
        {"cut sentence",         "$PXKRG,007,023,,1"},
        {"overlong line",        "$" + std::string(300, 'A')},
        {"only terminators",     "\r\n\r\n\n\r"},
        {"other talkers",        "$GPGGA,1,2,3*00\r\n$PXKRG\r\n$\r\n"},
    };
    for (const Case& c : cases) {
        Unit unit("2612");
        unit.Send(c.before);
        unit.Lines(0);  // whatever the garbage got, it is well framed
        unit.Send(Framed("CDGPQ,035"));
        auto lines = unit.Lines(0);
        ASSERT_FALSE(lines.empty()) << c.label;
        // Only the last line is checked, because some of the garbage may have drawn an answer of
        // its own first.
        EXPECT_EQ(IdOf(lines.back()), 35) << c.label;
        int n = SimUnitReceivedCount(unit.u);
        // The record holds the line without its CR LF: 13 characters, "$CDGPQ,035*5B".
        EXPECT_EQ(std::string(SimUnitReceivedLine(unit.u, n - 1)), Framed("CDGPQ,035").substr(0, 13)) << c.label;
    }
}

TEST(SimUnit, ReceivedLinesAreRecordedInOrder) {
    Unit unit("2612");
    unit.Send(Framed("CDGPQ,035") + Framed("PXKRG,007,,1,,,,,,") + "junk\r\n" + Framed("CDGPQ,004"));
    // Four pieces arrive in one call but three are recorded: "junk" has no dollar sign and is no
    // sentence.
    ASSERT_EQ(SimUnitReceivedCount(unit.u), 3);
    EXPECT_STREQ(SimUnitReceivedLine(unit.u, 0), "$CDGPQ,035*5B");
    EXPECT_EQ(std::string(SimUnitReceivedLine(unit.u, 1)).substr(0, 18), "$PXKRG,007,,1,,,,,");
    EXPECT_STREQ(SimUnitReceivedLine(unit.u, 2), "$CDGPQ,004*59");
    // An index past the end gives an empty string, not a null pointer.
    EXPECT_STREQ(SimUnitReceivedLine(unit.u, 3), "");
    SimUnitClearReceived(unit.u);
    EXPECT_EQ(SimUnitReceivedCount(unit.u), 0);
}

// Turns degrees and minutes run together into signed degrees, south and west negative. The caller
// gives the number of degree digits, 2 for latitude and 3 for longitude: "5954.00000" is 59 + 54 /
// 60 = 59.9.
static double Degrees(const std::string& value, const std::string& hemi, int degDigits) {
    double v = atof(value.substr(degDigits).c_str()) / 60.0 + atoi(value.substr(0, degDigits).c_str());
    return hemi == "S" || hemi == "W" ? -v : v;
}

TEST(SimUnit, NavigationMovesSlowlyAroundTheBase) {
    struct Case { const char* model; double maxMetres; const char* mode; };
    static const Case cases[] = {{"2612", 60.0, "3"}, {"2612,beacon", 60.0, "5"}, {"7412", 2.0, "9"}};
    for (const Case& c : cases) {
        Unit fresh(c.model);
        fresh.Command("007,023,,1,,1,,,");
        double lastLat = 0, lastLon = 0;
        for (int t = 1; t <= 600; t++) {
            std::vector<std::string> l;
            for (auto& line : fresh.Lines(t))
                if (IdOf(line) != 27) l.push_back(line);   // the messages a beacon's station sends
            ASSERT_EQ(l.size(), 1u);
            auto f = Fields(l[0]);
            ASSERT_EQ(f.size(), 12u) << l[0];
            EXPECT_EQ(f[8], c.mode) << l[0];
            double lat = Degrees(f[1], f[2], 2), lon = Degrees(f[3], f[4], 3);
            // A degree of latitude is about 111195 m. A degree of longitude shrinks with the
            // cosine of the latitude, to about half of that at 59.9 degrees, which is why the step
            // check below uses a plain 0.5.
            double north = (lat - 59.9) * 111195.0, east = (lon - 10.7) * 111195.0 * cos(59.9 * M_PI / 180);
            EXPECT_LT(hypot(north, east), c.maxMetres) << l[0];
            EXPECT_NEAR(atof(f[5].c_str()), 100.0, 5.0) << l[0];
            // The first second has no earlier position to compare with; the zeros would give a
            // step of thousands of kilometres.
            if (t > 1) {
                double step = hypot((lat - lastLat) * 111195.0, (lon - lastLon) * 111195.0 * 0.5);
                EXPECT_LT(step, 2.0) << l[0];
            }
            lastLat = lat;
            lastLon = lon;
        }
    }
}

TEST(SimUnit, ChannelsAndStatusArePlausible) {
    Unit unit("2612");
    auto status = Fields(unit.Answer(0));
    ASSERT_EQ(status.size(), 3u);
    EXPECT_EQ(status[0], "NAV");
    int used = atoi(status[2].c_str()), visible = atoi(status[1].c_str());
    EXPECT_GE(used, 4);
    EXPECT_LE(used, visible);
    int tracked = 0;
    for (auto& l : unit.Query(100)) {
        auto f = Fields(l);
        int channel = atoi(f[0].c_str()), prn = atoi(f[1].c_str());
        EXPECT_TRUE(channel >= 1 && channel <= 16) << l;
        // PRN 0 marks a channel with no satellite, so it has no direction to check and does not
        // count as tracked.
        if (prn == 0) continue;
        tracked++;
        EXPECT_TRUE(prn >= 1 && prn <= 32) << l;
        EXPECT_LT(atoi(f[2].c_str()), 360) << l;
        EXPECT_LE(atoi(f[3].c_str()), 90) << l;
        EXPECT_LE(f[9].size(), 6u) << l;
    }
    // The status and the channel reports are read at the same unit time, so their satellite counts
    // must agree.
    EXPECT_EQ(tracked, visible);
    auto dops = Fields(unit.Answer(22));
    ASSERT_EQ(dops.size(), 4u);
    EXPECT_EQ(dops[0], "");
    for (int k = 1; k <= 3; k++) EXPECT_TRUE(atof(dops[k].c_str()) > 0.5 && atof(dops[k].c_str()) < 5) << dops[k];
}

// A unit never sends a negative zero ("-0.0"), however a value rounds.
TEST(SimUnit, NoFieldIsANegativeZero) {
    for (const char* model : {"2612", "7412"}) {
        Unit unit(model);
        for (int second = 0; second < 600; second += 7) {
            unit.Step(second);
            for (int id : {100, 52, 23}) {
                for (auto& line : unit.Query(id)) {
                    for (auto& f : Fields(line)) {
                        // A minus sign followed by nothing but zeros and points: "-0.0" is caught,
                        // "-0.5" is not. The length check lets a lone "-" pass.
                        bool negativeZero = f.size() > 1 && f[0] == '-' &&
                                            f.find_first_not_of("0.", 1) == std::string::npos;
                        EXPECT_FALSE(negativeZero) << model << " at " << second << " s: " << line;
                    }
                }
            }
        }
    }
}

TEST(SimUnit, ResetSilencesTheUnitAndAFactoryResetClearsItsList) {
    Unit unit("2612");
    unit.Command("007,023,,1,,1,,,");
    unit.Command("001,,,,,,,07,,");
    auto ack = unit.Command("018,W");
    ASSERT_EQ(ack.size(), 1u);
    EXPECT_EQ(ack[0].substr(0, 16), "$PXKRG,101,018,0");
    unit.Send(Framed("CDGPQ,035"));
    // The query sent during the restart is lost, not kept: the next lines are the unit's own
    // greeting, with no second answer to it.
    EXPECT_TRUE(unit.Lines(4.9).empty());         // restarting: deaf and mute
    auto hello = unit.Lines(5.5);                 // back: it identifies itself first
    ASSERT_EQ(hello.size(), 3u);
    EXPECT_EQ(IdOf(hello[0]), 35);
    EXPECT_EQ(IdOf(hello[1]), 30);
    EXPECT_EQ(IdOf(hello[2]), 23);
    EXPECT_EQ(unit.Query(35).size(), 1u);
    EXPECT_EQ(Count(unit.Lines(20), 23), 15);     // its output list goes on (epochs 6 .. 20)
    // Index 5 is the sixth field of report 4, the elevation mask set to 07 before the reset.
    EXPECT_EQ(FieldAt(unit.Answer(4), 5), "07");  // a power-on reset keeps settings

    unit.Command("018,C");
    // The wait to 41 seconds leaves ample time after the restart, so a list that had survived
    // would have shown itself.
    EXPECT_EQ(Count(unit.Lines(41), 23), 0);      // a factory reset clears the list
    EXPECT_EQ(FieldAt(unit.Answer(4), 5), "5");   // and the settings
}

TEST(SimUnit, OperatingModeOfA7512ChangesWhatItIs) {
    Unit unit("7512nav");
    EXPECT_TRUE(unit.Query(50).empty());
    // The same command is refused with code 6 on a 2612. Here it turns the rover into a station:
    // report 50 starts to be answered and the reported modes change with it.
    auto ack = unit.Command("035,1,,,");
    ASSERT_EQ(ack.size(), 1u);
    EXPECT_EQ(ack[0].substr(11, 5), "035,0");
    EXPECT_EQ(FieldAt(unit.Answer(35), 4), "1");
    EXPECT_EQ(unit.Query(50).size(), 1u);
    EXPECT_EQ(FieldAt(unit.Answer(23), 8), "9");
    EXPECT_EQ(FieldAt(unit.Answer(523), 0), "K");
}

TEST(SimUnit, StandardNmeaOutputIsFramed) {
    Unit unit("2612");
    unit.Command("007,GGA,,1,,2,,,");
    unit.Command("007,RMC,,1,,5,,,");
    auto lines = unit.Lines(10.5);
    int gga = 0, rmc = 0;
    for (auto& l : lines) {
        // compare gives 0 for a match, so each matching line adds one.
        gga += l.compare(0, 7, "$GPGGA,") == 0;
        rmc += l.compare(0, 7, "$GPRMC,") == 0;
    }
    // Every 2 seconds gives epochs 2, 4, 6, 8 and 10; every 5 seconds gives 5 and 10. The first
    // line is therefore a GGA, whose field count is checked below.
    EXPECT_EQ(gga, 5);
    EXPECT_EQ(rmc, 2);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(Fields(lines[0]).size(), 15u) << lines[0];  // address and 14 fields
}

// What the unit's data port sends, up to unit time t.
std::string DataPort(Unit* unit, double t) {
    std::string all;
    // Smaller than one epoch's records, so the loop has to call again until nothing is left.
    // Appending by length keeps NUL bytes of the binary records.
    char buf[100];
    int n;
    while ((n = SimUnitStepData(unit->u, t, buf, sizeof buf)) > 0) all.append(buf, n);
    return all;
}

// The raw data selection switches the records on; they leave the raw data
// port, which is the data port unless the port roles make it the control
// port. Compressed measurements are a binary record, DLE 'R' count, six
// bytes a satellite, DLE ETX, beside the ASCII line of each satellite.
TEST(SimUnit, RawDataRecordsLeaveTheRawDataPort) {
    Unit unit("2612");
    unit.Command("074,2,3,0,0,1,0,,,,,");   // extended results, measurements both ways, time recovery
    unit.Lines(0.5);
    // The clock goes from 0.5 to 2.5, so the data covers epochs 1 and 2 and the counts below are
    // for two seconds.
    std::string data = DataPort(&unit, 2.5);
    int perSecond = 0;
    std::vector<std::string> lines;
    size_t from = 0;
    // Picks the ASCII sentences out from between the binary records, which SplitLines could not
    // take as lines. Each search goes on from the end of the sentence just found.
    while ((from = data.find("$PXKRG,", from)) != std::string::npos) {
        size_t end = data.find("\r\n", from);
        ASSERT_NE(end, std::string::npos);
        lines.push_back(data.substr(from, end + 2 - from));
        from = end;
    }
    for (const std::string& l : SplitLines(std::accumulate(lines.begin(), lines.end(), std::string())))
        perSecond += IdOf(l) == 810;
    EXPECT_EQ(Count(lines, 809), 2);
    EXPECT_EQ(Count(lines, 830), 2);
    // Two epochs with the same satellites give an even total; the check comes before the halving,
    // which would hide an odd one.
    EXPECT_EQ(perSecond % 2, 0);
    perSecond /= 2;
    EXPECT_GE(perSecond, 4);
    // R is not a hexadecimal digit, so the escape ends after 10 and the text is the two bytes DLE
    // and R. The byte after them is the satellite count.
    size_t record = data.find("\x10R");
    ASSERT_NE(record, std::string::npos);
    EXPECT_EQ((unsigned char)data[record + 2], perSecond) << "satellites in the compressed record";
    EXPECT_NE(data.find("\x10\x03", record), std::string::npos);
    EXPECT_TRUE(unit.Lines(2.5).empty()) << "nothing of it on the control port";

    unit.Command("071,,1,,,,,,,");         // the raw data port is the control port
    // Step gives the raw bytes. Lines would try to split and check the binary records as
    // sentences.
    std::string link = unit.Step(4.5);     // binary records among the lines
    size_t first = link.find("$PXKRG,809,");
    EXPECT_NE(first, std::string::npos) << link;
    // A second 809 is expected because epochs 3 and 4 both fall in this step.
    EXPECT_NE(link.find("$PXKRG,809,", first + 1), std::string::npos) << link;
    EXPECT_NE(link.find("\x10R"), std::string::npos);
    EXPECT_EQ(DataPort(&unit, 4.5).find("$PXKRG,809,"), std::string::npos);
}

// GSA names the satellites in use, as many as GGA counts; GSV gives every
// satellite in view, four to a sentence, in a numbered group.
TEST(SimUnit, GsaNamesThePrnsInUseAndGsvTheSatellitesInView) {
    Unit unit("2612");
    for (const char* id : {"GGA", "GSA", "GSV"}) unit.Command(std::string("007,") + id + ",,1,,1,,,");
    std::vector<std::string> gga, gsa, gsv;
    // Up to 1.5 seconds there is a single epoch, so GGA, GSA and the GSV group all describe the
    // same moment.
    for (auto& l : unit.Lines(1.5)) {
        if (l.rfind("$GPGGA,", 0) == 0) gga.push_back(l);
        if (l.rfind("$GPGSA,", 0) == 0) gsa.push_back(l);
        if (l.rfind("$GPGSV,", 0) == 0) gsv.push_back(l);
    }
    ASSERT_EQ(gga.size(), 1u);
    ASSERT_EQ(gsa.size(), 1u);
    ASSERT_FALSE(gsv.empty());
    auto a = Fields(gsa[0]);
    ASSERT_EQ(a.size(), 18u) << gsa[0];   // address, mode, fix, 12 PRNs, PDOP, HDOP, VDOP
    std::vector<std::string> used;
    for (int k = 3; k < 15; k++)
        if (!a[k].empty()) used.push_back(a[k]);
    // The address is entry 0 here, so entry 7 of GGA is its number of satellites in use.
    EXPECT_EQ((int)used.size(), atoi(FieldAt(gga[0], 7).c_str())) << gsa[0] << " " << gga[0];
    EXPECT_GE(used.size(), 4u);
    std::vector<std::string> inView;
    for (size_t k = 0; k < gsv.size(); k++) {
        auto v = Fields(gsv[k]);
        EXPECT_EQ(atoi(v[1].c_str()), (int)gsv.size()) << gsv[k];
        EXPECT_EQ(atoi(v[2].c_str()), (int)k + 1) << gsv[k];
        // After the address, group size, sentence number and satellite count come blocks of four
        // fields, the PRN first. The bound stops before an incomplete block.
        for (size_t i = 4; i + 3 < v.size(); i += 4) inView.push_back(v[i]);
        EXPECT_EQ(atoi(v[3].c_str()), atoi(Fields(gsv[0])[3].c_str()));
    }
    EXPECT_EQ((int)inView.size(), atoi(Fields(gsv[0])[3].c_str()));
    // Rounds up to whole sentences: 9 satellites need (9 + 3) / 4 = 3.
    EXPECT_EQ((int)gsv.size(), ((int)inView.size() + 3) / 4);
    for (auto& prn : used) EXPECT_NE(std::find(inView.begin(), inView.end(), prn), inView.end()) << prn;
}

// What the program sends when it brings a unit up: every command is taken
// and every query is answered, for each product.
TEST(SimUnit, TakesTheStartUpSequenceOfEachProduct) {
    struct Case { const char* model; std::vector<std::string> commands; std::vector<int> queries; };
    const std::vector<std::string> periodic = {
        "007,023,,1,,1,,,", "007,015,,1,,10,,,", "007,022,,1,,10,,,", "007,052,,1,,1,,,",
        "007,533,,1,,10,,,", "007,100,,1,,5,,,", "007,000,,1,,1,,,"};
    // An empty command list stands for the common sequence put together in the loop: clear the
    // list, add the periodic sentences, then request the ephemerides.
    const Case cases[] = {
        {"2600", {"102,1,,", "007,,1,,,,,,", "039,5,,,,,,,,,", "007,023,,1,,1,,,", "007,015,,1,,10,,,",
                  "007,022,,1,,10,,,", "007,533,,1,,10,,,", "007,100,,1,,5,,,", "007,000,,1,,1,,,",
                  "027,,,,,1"},
         {35, 4, 533, 523, 34}},
        {"2612", {}, {35, 4, 533, 523, 34}},
        {"7612,beacon", {}, {35, 4, 533, 523, 34}},
        {"7512nav", {}, {35, 4, 533, 523, 34}},
        {"7412", {"007,,1,,,,,,", "007,060,,1,,10,,,", "007,023,,1,,1,,,", "007,052,,1,,1,,,",
                  "007,533,,1,,10,,,", "007,100,,1,,5,,,", "007,000,,1,,1,,,", "074,,,,,,,,1,,,"},
         {35, 4, 533, 523}},
        {"7512ref", {"007,,1,,,,,,", "007,060,,1,,10,,,", "007,023,,1,,1,,,", "074,,,,,,,,1,,,"},
         {35, 4, 533, 523}},
    };
    for (const Case& c : cases) {
        Unit unit(c.model);
        std::vector<std::string> commands = c.commands;
        if (commands.empty()) {
            commands.push_back("007,,1,,,,,,");
            commands.insert(commands.end(), periodic.begin(), periodic.end());
            commands.push_back("074,,,,,,,,1,,,");
        }
        for (const std::string& cmd : commands) {
            auto ack = unit.Command(cmd);
            ASSERT_EQ(ack.size(), 1u) << c.model << " " << cmd;
            // The first three characters of each command are its number, and the acknowledgement
            // must repeat it with reason code 0. That makes 17 characters to compare.
            EXPECT_EQ(ack[0].substr(0, 17), "$PXKRG,101," + cmd.substr(0, 3) + ",0,") << c.model << " " << cmd;
        }
        for (int id : c.queries) EXPECT_EQ(unit.Query(id).size(), 1u) << c.model << " " << id;
        auto lines = unit.Lines(10.5);
        // Commands and queries did not move the clock, so epochs 1 to 10 are all still to come,
        // and each sequence lists 023 at one second.
        EXPECT_EQ(Count(lines, 23), 10) << c.model;
    }
}

// Inside the program a simulated unit runs with the overflow trap armed: a
// number beyond any double is refused as an illegal value, without a trap.
TEST(SimUnit, HugeNumbersAreRefusedWithoutATrap) {
    Unit unit("2612");
    // With these traps armed, an overflow while reading the number would stop the whole test
    // program with a signal instead of giving infinity.
    feenableexcept(FE_DIVBYZERO | FE_OVERFLOW);
    auto lat = unit.Command("000,,,,,1e999,N,00000.000,E,,");
    auto height = unit.Command("000,,,,,,,,,1e400,");
    // The traps are taken off before the first ASSERT, which may leave the test early and would
    // otherwise keep them armed for later tests.
    fedisableexcept(FE_ALL_EXCEPT);
    ASSERT_EQ(lat.size(), 1u);
    // Code 2 with field 5, the latitude; the height below is field 9.
    EXPECT_EQ(lat[0].substr(0, 19), "$PXKRG,101,000,2,5,");
    ASSERT_EQ(height.size(), 1u);
    EXPECT_EQ(height[0].substr(0, 19), "$PXKRG,101,000,2,9,");
}
