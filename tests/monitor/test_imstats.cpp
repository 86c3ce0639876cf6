// Integrity monitor statistics: the cells of known sequences against figures
// computed here another way (sums of values and squares), the period
// roll-overs, the record byte for byte, bad input, and an eight-day run.
#include <gtest/gtest.h>
#include "monitor_fixture.h"
#include "app/settings.h"
#include "monitor/monitor.h"
#include "protocol/dispatch.h"
#include "receiver/state.h"
#include "tui/fields.h"
#include <malloc.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr double NO_FIX = 1e300;   // Sample: leave the position unset

// One 023 of port 0 straight into the monitor, the position already in NavFix
// as its decoder leaves it: north and east metres from the truth position,
// the height field as text (empty for none).
void Sample(const char* hhmmss, double north, double east, const char* height) {
    // North alone decides whether there is a fix. With NO_FIX both coordinates are left unset and
    // the east argument is ignored.
    NavFix.Latitude = north == NO_FIX ? NOVAL_DOUBLE : TruthLatPlus(north);
    NavFix.Longitude = north == NO_FIX ? NOVAL_DOUBLE : TruthLonPlus(east);
    char a[200], b[200];
    // The latitude and longitude texts stay the same for every sample because the errors under
    // test come from NavFix. Only the time and the height are taken from this text.
    snprintf(a, sizeof a, "$PXKRG,023,%s.00,5954.00000,N,01042.00000,E,%s,0.0,0.00,5,,,0", hhmmss, height);
    // The hook gets the whole sentence as well as its fields, so the split works on a copy and a
    // stays intact.
    memcpy(b, a, sizeof b);
    char* fields[MAX_FIELDS];
    int count = SplitFields(b, fields, MAX_FIELDS);
    ImSentenceHook(23, a, fields, count);
}

// The height travels as text with four decimals, so an up error with more digits would be rounded
// and could miss the 1e-6 tolerance of ExpectCell.
void SampleUp(const char* hhmmss, double north, double east, double up) {
    char h[32];
    snprintf(h, sizeof h, "%.4f", TEST_TRUTH_HEIGHT + up);
    Sample(hhmmss, north, east, h);
}

// Send the date before the samples that depend on it: the week's end, the reset text and the
// record header all use the last date received.
void Date(const char* body) { ImReceive(533, body); }

// The figures of a sequence, computed from sums rather than step by step.
struct Expected {
    // Long double because Variance subtracts two large, nearly equal sums after as many as 432000
    // samples in the eight-day run.
    long double sum = 0, squares = 0;
    long n = 0, out = 0;
    double max = 0;
    void Add(double e, double threshold) {
        sum += e;
        squares += (long double)e * e;
        // Exactly the threshold is not out: with 15.0, an error of -15.0 is within and -15.01 is
        // out.
        if (fabs(e) > threshold) out++;
        // The first value is taken even when it is 0. After that only a larger magnitude replaces
        // it, sign kept, so of 3 and -3 the earlier stays.
        if (n == 0 || fabs(e) > fabs(max)) max = e;
        n++;
    }
    // Needs at least one Add, since it divides by n.
    double Mean() const { return (double)(sum / n); }
    // Sample variance, divided by n - 1: errors 1 and 3 give squares 10 and sum 4, so (10 - 16 /
    // 2) / 1 = 2. A single sample has variance 0.
    double Variance() const { return n < 2 ? 0.0 : (double)((squares - sum * sum / n) / (n - 1)); }
};

// Counts must match exactly. The variance tolerance grows with the variance itself, because the
// step-by-step and the summed figures drift apart in proportion to their size.
void ExpectCell(const ErrorCell& cell, const Expected& want, const char* label) {
    EXPECT_EQ(cell.Count, want.n) << label;
    EXPECT_EQ(cell.OutCount, want.out) << label;
    EXPECT_NEAR(cell.Mean, want.Mean(), 1e-6) << label;
    EXPECT_NEAR(cell.Variance, want.Variance(), 1e-6 * (1 + want.Variance())) << label;
    EXPECT_NEAR(cell.MaxError, want.max, 1e-6) << label;
}

// The header takes 47 bytes. Each component has four groups of 22 and two blanks, 90 bytes, and CR
// LF ends the record: 47 + 3 * 90 + 2 = 319. Up for the week starts at 47 + 180 + 66 = 293. A
// record shorter than the start makes substr throw, so check that a record exists first.
std::string Group(const std::string& record, int component, int period) {
    return record.substr(47 + component * 90 + period * 22, 22);
}

class ImStats : public MonitorTest {};

// ---- accumulation -------------------------------------------------------------

TEST_F(ImStats, KnownSequenceMatchesIndependentFigures) {
    Date("14,06,24");
    const double north[] = {1.0, 3.0, -2.5, 16.2, 0.0, -15.0, -15.01, 4.4, 7.25, -30.5};
    Expected want[3];
    char t[8];
    for (int i = 0; i < 10; i++) {
        // East is half of north, and up is the reversed sequence times 1.3, so a mix-up of
        // components shows. The counts beyond 15 m differ too: 3 north, 1 east and 4 up.
        double e = 0.5 * north[i], u = north[9 - i] * 1.3;
        snprintf(t, sizeof t, "1200%02d", 10 + i);
        SampleUp(t, north[i], e, u);
        want[0].Add(north[i], 15.0);
        want[1].Add(e, 15.0);
        want[2].Add(u, 15.0);
    }
    // All ten samples lie between 12:00:10 and 12:00:19, so no period ends and the four cells of a
    // component must hold the same figures.
    for (int c = 0; c < 3; c++)
        for (int p = 0; p < 4; p++) ExpectCell(ErrorStats[c][p], want[c], ("component " + std::to_string(c)).c_str());
}

TEST_F(ImStats, TwoSamplesOneAndThreeMetresNorth) {
    Date("14,06,24");
    SampleUp("120010", 1.0, 0.0, 0.0);
    SampleUp("120011", 3.0, 0.0, 0.0);
    EXPECT_NEAR(ErrorStats[IM_NORTH][IM_MINUTE].Mean, 2.0, 1e-6);
    EXPECT_NEAR(ErrorStats[IM_NORTH][IM_MINUTE].Variance, 2.0, 1e-6);
    // A sample at second 00 still belongs to the minute it ends: it is counted, the record is
    // written, and only then is the minute's cell cleared. Here the squares are 19 and the sum 7,
    // so the variance is (19 - 49 / 3) / 2 = 1.33.
    SampleUp("120100", 3.0, 0.0, 0.0);   // 1, 3, 3: mean 2.3, sigma 1.2
    ASSERT_EQ(RecordsWritten.size(), 1u);
    EXPECT_EQ(Group(RecordsWritten[0], IM_NORTH, IM_MINUTE), "  2.3   1.2  0     3  ");
}

struct FormatCase { const char* label; std::vector<double> north; double threshold; const char* group; };
// The group holds mean, sigma, percent out and maximum error, then two blanks. For 15.01 and 0 the
// mean is 7.505, sigma 15.01 / sqrt(2) = 10.6 and one of two is out, 50 percent. Figures too large
// for their column are cut to its limit so that the later columns do not shift.
const FormatCase FormatCases[] = {
    {"exactly the threshold is not out",  {15.0, 15.0},            15.0, " 15.0   0.0  0    15  "},
    {"a centimetre beyond is",           {15.01, 0.0},            15.0, "  7.5  10.6 50    15  "},
    {"all out shows 99, not 100",        std::vector<double>(60, 20.0), 15.0, " 20.0   0.0 99    20  "},
    {"mean below -99.9",                 {-150.0},                15.0, "-99.9   0.0 99  -150  "},
    {"maximum beyond 99999",             {123456.0, 0.0},         15.0, "999.9 999.9 50 99999  "},
    {"maximum below -9999",              {-20000.0},              15.0, "-99.9   0.0 99 -9999  "},
    {"a small negative error is no -0.0", {-0.04},                15.0, "  0.0   0.0  0     0  "},
    {"a maximum of -0.4 m is no -0",     {-0.4},                  15.0, " -0.4   0.0  0     0  "},
};

TEST_F(ImStats, RecordFiguresAreLimitedToTheirWidths) {
    for (const FormatCase& c : FormatCases) {
        // The cases share one fixture, so cells and records of the previous case have to go first.
        ResetImStatistics();
        RecordsWritten.clear();
        Settings.HorizontalThreshold = c.threshold;
        // The same second may repeat: every sentence counts as a sample, and the minute stays open
        // until 12:00:00.
        for (double north : c.north) SampleUp("115959", north, 0.0, 0.0);   // the first also sets the reset time
        Sample("120000", NO_FIX, 0.0, "");   // the minute's record, without a sample of its own
        ASSERT_EQ(RecordsWritten.size(), 1u) << c.label;
        EXPECT_EQ(Group(RecordsWritten[0], IM_NORTH, IM_MINUTE), c.group) << c.label;
        EXPECT_EQ(RecordsWritten[0].size(), 319u) << c.label;
    }
}

TEST_F(ImStats, NoValueMarkersStayOutOfTheStatistics) {
    Date("14,06,24");
    SampleUp("120010", 2.0, 1.0, 3.0);
    Sample("120011", NO_FIX, 0.0, "");              // no position, no height
    Sample("120012", 4.0, 3.0, "");                 // a position without height
    Sample("120013", 4.0, 3.0, "1e300");            // a height no unit sends
    Sample("120014", 4.0, 3.0, "abc");              // reads as 0: a real, if wild, height
    // Four of the five samples have a position, but only two a usable height: 3 m up, and 0, which
    // is 100 m below the truth height and so becomes the maximum error.
    EXPECT_EQ(ErrorStats[IM_NORTH][IM_DAY].Count, 4);
    EXPECT_EQ(ErrorStats[IM_UP][IM_DAY].Count, 2);
    EXPECT_NEAR(ErrorStats[IM_UP][IM_DAY].MaxError, -100.0, 1e-9);
    for (int c = 0; c < 3; c++) {
        EXPECT_TRUE(isfinite(ErrorStats[c][IM_DAY].Mean)) << c;
        EXPECT_TRUE(isfinite(ErrorStats[c][IM_DAY].Variance)) << c;
        EXPECT_LT(fabs(ErrorStats[c][IM_DAY].MaxError), 1000.0) << c;
    }
}

TEST_F(ImStats, AMinuteWithoutAFixShowsNoOldFigures) {
    Date("14,06,24");
    SampleUp("120030", 5.0, -4.0, 6.0);
    SampleUp("120100", 7.0, -2.0, 8.0);          // the first minute's record
    // Seconds 01 to 59 leave the minute's cells empty after the 12:01:00 record cleared them. The
    // sentence at 12:02:00 has no fix either, yet it still closes the minute and causes a record.
    for (int s = 1; s < 60; s++) {                // a minute of positions without fix or height
        char t[8];
        snprintf(t, sizeof t, "1201%02d", s);
        Sample(t, NO_FIX, 0.0, "");
    }
    Sample("120200", NO_FIX, 0.0, "");
    ASSERT_EQ(RecordsWritten.size(), 2u);
    EXPECT_EQ(Group(RecordsWritten[0], IM_NORTH, IM_MINUTE), "  6.0   1.4  0     7  ");
    for (int c = 0; c < 3; c++) {
        EXPECT_EQ(Group(RecordsWritten[1], c, IM_MINUTE), "  0.0   0.0  0     0  ") << c;
        // Samples without values add nothing to the longer periods, so the hour group repeats the
        // previous record.
        EXPECT_EQ(Group(RecordsWritten[1], c, IM_HOUR), Group(RecordsWritten[0], c, IM_HOUR)) << c;
    }
}

TEST_F(ImStats, EastErrorTakesTheShortWayAcrossTheAntimeridian) {
    struct Case { const char* label; double truthLonDeg, lonDeg, east; };
    // 0.0001 degree is about 11.13 m at the equator, shortened by the cosine of the truth
    // latitude.
    const double m = 6378137.0 * cos(TEST_TRUTH_LAT_DEG * M_PI / 180) * M_PI / 180 * 1e-4;   // metres of 0.0001 deg
    // From 179.9999 to -179.9999 the plain difference is -359.9998 degrees. The short way is
    // 0.0002 degrees east, hence 2 * m.
    const Case cases[] = {
        {"truth just west of 180, position across it", 179.9999, -179.9999, 2 * m},
        {"truth just east of -180, position across it", -179.9999, 179.9999, -2 * m},
        {"an ordinary difference", 10.7, 10.7001, m},
    };
    for (const Case& c : cases) {
        SetUp();
        Settings.TruthLon = c.truthLonDeg * M_PI / 180;
        ApplySettings();
        Date("14,06,24");
        // Sample() places positions relative to the fixture's truth longitude, so the fix is set
        // by hand here. The longitude text below is the same in all cases and does not decide the
        // error.
        NavFix.Latitude = Settings.TruthLat;
        NavFix.Longitude = c.lonDeg * M_PI / 180;
        char a[] = "$PXKRG,023,120010.00,5954.00000,N,17959.99400,W,100.0,0.0,0.00,5,,,0";
        char b[sizeof a];
        memcpy(b, a, sizeof a);
        char* fields[MAX_FIELDS];
        int count = SplitFields(b, fields, MAX_FIELDS);
        ImSentenceHook(23, a, fields, count);
        EXPECT_NEAR(ErrorStats[IM_EAST][IM_MINUTE].Mean, c.east, 1e-3) << c.label;
        TearDown();
    }
    // The loop ended in TearDown and the framework calls TearDown once more, so the fixture has to
    // be set up again here.
    SetUp();
}

TEST_F(ImStats, NothingIsComputedWithoutTruthOrTimeSettings) {
    struct { const char* label; void (*spoil)(); } cases[] = {
        {"truth latitude unset", [] { Settings.TruthLat = SETTING_UNSET; }},
        {"truth height unset", [] { Settings.TruthHeight = SETTING_UNSET; }},
        {"truth latitude beyond the pole", [] { Settings.TruthLat = 2.0; }},
        {"truth longitude not a number", [] { Settings.TruthLon = NAN; }},
        {"time settings not known", [] { UnitState[0].TimeSettingsKnown = 0; }},
    };
    for (auto& c : cases) {
        SetUp();
        c.spoil();
        // 12:00:00 ends a minute, so a monitor that did compute would also write a record, and
        // both checks below would catch it.
        SampleUp("120000", 1.0, 1.0, 1.0);
        EXPECT_EQ(ErrorStats[IM_NORTH][IM_MINUTE].Count, 0) << c.label;
        EXPECT_TRUE(RecordsWritten.empty()) << c.label;
        // Index 12 is the first digit of the hour in a text like "Jun 14 2024 10:15", so a blank
        // there means no reset time was set.
        EXPECT_EQ(LastResetText[12], ' ') << c.label;
        TearDown();
    }
    SetUp();
}

TEST_F(ImStats, OtherSentencesAndPortOneLeaveTheStatisticsAlone) {
    Date("14,06,24");
    SampleUp("120010", 1.0, 1.0, 1.0);
    ErrorCell before[3][4];
    memcpy(before, ErrorStats, sizeof before);
    std::string record(ImRecord, 319);
    ImReceive(22, ",01.2,01.5,02.1");
    ImReceive(0, "NAV,09,07");
    // Port 1's 023 goes through the dispatcher, which hands only port 0 to the monitor.
    std::string line = Pxk(23, "120011.00,5954.00000,N,01042.00000,E,150.0,0.0,0.00,5,,,0");
    DispatchSentence(line.c_str(), (int)line.size() - 2, 1);
    EXPECT_EQ(memcmp(before, ErrorStats, sizeof before), 0);
    EXPECT_EQ(std::string(ImRecord, 319), record);
}

// ---- roll-over ------------------------------------------------------------------

struct RollCase {
    const char* label;
    const char* date;      // ImDate (day, month, two-digit year)
    int timeMode;          // 1 local
    int32_t offset;        // local offset, seconds
    const char* last;      // the position's time as sent
    // Three samples are sent. A period that ends with the third shows 0, not 1, because the
    // closing sample is counted before the cell is cleared.
    int counts[4];         // Count of minute, hour, day, week after it
};
// 15 June 2024 is a Saturday. Local 16:00 at -8 h is 24:00 UTC, so day and week end there, while
// at 0 h only the hour does. Without a valid date the day can still end by the clock, but the week
// cannot.
const RollCase RollCases[] = {
    {"within the minute",          "14,06,24", 0, 0,      "123458", {3, 3, 3, 3}},
    {"minute boundary",            "14,06,24", 0, 0,      "123500", {0, 3, 3, 3}},
    {"hour boundary",              "14,06,24", 0, 0,      "130000", {0, 0, 3, 3}},
    {"day boundary on a Friday",   "14,06,24", 0, 0,      "000000", {0, 0, 0, 3}},
    {"week boundary after Saturday", "15,06,24", 0, 0,    "000000", {0, 0, 0, 0}},
    {"local 16:00 with -8 h is UTC midnight", "15,06,24", 1, -8 * 3600, "160000", {0, 0, 0, 0}},
    {"local 16:00 with 0 h is an hour", "15,06,24", 1, 0, "160000", {0, 0, 3, 3}},
    {"four-digit year Saturday",   "15,06,2024", 0, 0,    "000000", {0, 0, 0, 0}},
    {"a date that does not convert", "31,02,24", 0, 0,    "000000", {0, 0, 0, 3}},
};

TEST_F(ImStats, PeriodsRollOverAtTheirBoundaries) {
    for (const RollCase& c : RollCases) {
        SetUp();
        UnitState[0].TimeMode = (int16_t)c.timeMode;
        UnitState[0].LocalOffset = c.offset;
        Date(c.date);
        SampleUp("235956", 1.0, 1.0, 1.0);   // a time that is no boundary in any case
        SampleUp("235957", 1.0, 1.0, 1.0);
        // Some of these times are earlier than 23:59:57. Boundaries follow from the sample's own
        // time of day, not from the time passed since the last sample.
        SampleUp(c.last, 1.0, 1.0, 1.0);
        for (int p = 0; p < 4; p++)
            EXPECT_EQ(ErrorStats[IM_NORTH][p].Count, c.counts[p]) << c.label << " period " << p;
        SampleUp("000001", 2.0, 2.0, 2.0);   // the first sample after a reset starts the cell afresh
        for (int p = 0; p < 4; p++) {
            EXPECT_EQ(ErrorStats[IM_UP][p].Count, c.counts[p] + 1) << c.label << " period " << p;
            if (c.counts[p] == 0) {
                // With a single sample, mean and maximum are the same value, so anything left from
                // before the reset would set them apart.
                EXPECT_DOUBLE_EQ(ErrorStats[IM_EAST][p].MaxError, ErrorStats[IM_EAST][p].Mean) << c.label;
            }
        }
        TearDown();
    }
    SetUp();
}

TEST_F(ImStats, WeekRestartShowsTheResetDateAndTime) {
    Date("15,06,24");
    SampleUp("235959", 1.0, 1.0, 1.0);
    EXPECT_STREQ(LastResetText, "Jun 15 2024 23:59");
    // The date message for the 16th has not come yet, so midnight is shown with the date of the
    // day that just ended.
    SampleUp("000000", 1.0, 1.0, 1.0);
    EXPECT_STREQ(LastResetText, "Jun 15 2024 00:00");
    EXPECT_EQ(ErrorStats[IM_NORTH][IM_WEEK].Count, 0);
}

// ---- the record -------------------------------------------------------------------

TEST_F(ImStats, RecordLayoutByteForByte) {
    ImReceive(533, "14,06,24");
    ImReceive(23, "101530.00,5954.12345,N,01042.54321,E,103.50,0.0,0.00,5,,,0");
    // The header shows this last position and its time, while the reset text keeps the time of the
    // first. The change to W moves it over 21 degrees, which drives the east sigma to its limit of
    // 999.9.
    ImReceive(23, "101600.00,5954.12345,N,01042.54321,W,98.50,0.0,0.00,5,,,0");
    ASSERT_EQ(RecordsWritten.size(), 1u);
    // The two positions as the monitor sees them, from the texts above.
    double truthLat = TEST_TRUTH_LAT_DEG * M_PI / 180, truthLon = TEST_TRUTH_LON_DEG * M_PI / 180;
    double lat = (59 + 54.12345 / 60) * M_PI / 180;
    double lonE = (10 + 42.54321 / 60) * M_PI / 180;
    double n = (lat - truthLat) * 6378137.0;
    double e1 = (lonE - truthLon) * cos(truthLat) * 6378137.0, e2 = (-lonE - truthLon) * cos(truthLat) * 6378137.0;
    Expected north, east, up;
    north.Add(n, 15), north.Add(n, 15);
    east.Add(e1, 15), east.Add(e2, 15);
    up.Add(3.5, 15), up.Add(-1.5, 15);
    auto group = [](const Expected& x) {
        char t[32];
        double mean = std::max(std::min(x.Mean(), 999.9), -99.9);
        double max = std::max(std::min(x.max, 99999.0), -9999.0);
        // The percentage is cut, not rounded: one of three is 33. The limit of 99 keeps it in two
        // columns.
        int percent = std::min((int)(x.out * 100 / x.n), 99);
        snprintf(t, sizeof t, "%5.1f %5.1f %2i %5.0f  ", mean, std::min(sqrt(x.Variance()), 999.9), percent, max);
        return std::string(t);
    };
    std::string want = "N 59 54.12345 W 010 42.54321 Jun 14 2024 10:16 ";
    for (const Expected* x : {&north, &east, &up}) {
        for (int p = 0; p < 4; p++) want += group(*x);
        want += "  ";
    }
    want += "\r\n";
    ASSERT_EQ(want.size(), 319u);
    EXPECT_EQ(RecordsWritten[0], want);
    EXPECT_STREQ(LastResetText, "Jun 14 2024 10:15");
}

TEST_F(ImStats, ShortFieldsAndBadMonthKeepTheRecordWidth) {
    ImReceive(533, "7,13,2024");
    ImReceive(23, "101600,59,N,1,E,100,0.0,0.00,5,,,0");
    ASSERT_EQ(RecordsWritten.size(), 1u);
    EXPECT_EQ(RecordsWritten[0].size(), 319u);
    std::string blank8(8, ' ');
    // Short texts are padded with blanks on the right: no minutes give eight blanks, longitude "1"
    // fills three places, day "7" two, and month 13 becomes three blanks.
    std::string want = "N 59 " + blank8 + " E 1   " + blank8 + " " + "   " + " 7  2024 10:16 ";
    ASSERT_EQ(want.size(), 47u);
    EXPECT_EQ(RecordsWritten[0].substr(0, 47), want);
    EXPECT_EQ(RecordsWritten[0].substr(317), "\r\n");
}

TEST_F(ImStats, FailedWriteLosesNothingButThatRecord) {
    ImRecordWriter = [](int, const char*, int) { return 0; };
    Date("14,06,24");
    SampleUp("121000", 1.0, 0.0, 0.0);   // a minute boundary: its record is not written
    SampleUp("121001", 3.0, 0.0, 0.0);
    // The minute's cell is cleared even though the writer returned 0, so it holds only the second
    // sample, while the hour has both.
    EXPECT_EQ(ErrorStats[IM_NORTH][IM_HOUR].Count, 2);
    EXPECT_EQ(ErrorStats[IM_NORTH][IM_MINUTE].Count, 1);
}

// ---- eight days ----------------------------------------------------------------------

// Civil date of day d after Thursday 13 June 2024 (the run stays in June).
void DayText(int d, char* out, int size) { snprintf(out, size, "%02d,06,24", 13 + d); }

long RecordCount;
std::string LastRecord;
// The writer is a plain function pointer and cannot carry state, so the count and the last record
// live outside it.
int CountRecord(int, const char* data, int length) {
    RecordCount++;
    LastRecord.assign(data, length);
    return 1;
}

TEST_F(ImStats, EightDaysOfOnePositionASecond) {
    ImRecordWriter = CountRecord;
    RecordCount = 0;
    // Room for a 319-byte record is taken before memory is measured, so that storing records does
    // not look like growth.
    LastRecord.reserve(400);
    const long seconds = 8L * 86400 + 1;   // Thursday 13 June 2024 00:00:00 to Friday 21 June 00:00:00
    Expected week[3];
    size_t memoryBefore = mallinfo2().uordblks;
    char date[16], hhmmss[8], height[24];
    // The sample at Sunday 00:00:00 still counts in the old week, so the new one begins a second
    // later, at s = 259201.
    long weekStart = 3L * 86400 + 1;          // the first sample after Sunday 16 June 00:00:00
    for (long s = 0; s < seconds; s++) {
        long day = s / 86400, t = s % 86400;
        // The date comes at second 30, so at midnight the monitor still has the date of the day
        // that is ending. That is what lets it recognise Saturday's end.
        if (t % 60 == 30) {
            DayText((int)day, date, sizeof date);
            Date(date);
        }
        // For t = 37830, that is 10:30:30, the six digits come out as 1, 0, 3, 0, 3, 0.
        hhmmss[0] = (char)('0' + t / 36000);
        hhmmss[1] = (char)('0' + t / 3600 % 10);
        hhmmss[2] = (char)('0' + t / 600 % 6);
        hhmmss[3] = (char)('0' + t / 60 % 10);
        hhmmss[4] = (char)('0' + t / 10 % 6);
        hhmmss[5] = (char)('0' + t % 10);
        hhmmss[6] = 0;
        // North stays within 9 m and east within 5.2 m, so only up, which swings to 17 m, passes
        // the threshold of 15.
        double e[3] = {6.0 * sin(s * 0.001) + 0.5 * (s % 7), 4.0 * cos(s * 0.0007) - 0.3 * (s % 5),
                       17.0 * sin(s * 0.0003)};
        snprintf(height, sizeof height, "%.3f", TEST_TRUTH_HEIGHT + e[2]);
        // Three decimals can move the height by half a millimetre, far more than the 1e-6
        // tolerance, so the expected error is taken from the rounded text.
        e[2] = atof(height) - TEST_TRUTH_HEIGHT;   // the height as sent
        Sample(hhmmss, e[0], e[1], height);
        if (s >= weekStart)
            for (int c = 0; c < 3; c++) week[c].Add(e[c], 15.0);
    }
    // One record for each minute boundary of eight days, and one more because the run both starts
    // and ends on a boundary.
    EXPECT_EQ(RecordCount, 8 * 1440 + 1);
    for (int c = 0; c < 3; c++) ExpectCell(ErrorStats[c][IM_WEEK], week[c], "week");
    // The last record was written at 00:00:00 of Friday, before the day restarted.
    char t[32];
    for (int c = 0; c < 3; c++) {
        snprintf(t, sizeof t, "%5.1f %5.1f %2i %5.0f  ", week[c].Mean(), sqrt(week[c].Variance()),
                 (int)(week[c].out * 100 / week[c].n), week[c].max);
        EXPECT_EQ(Group(LastRecord, c, IM_WEEK), t) << c;
    }
    // Later day ends leave this text alone: it still shows the week's restart at Sunday midnight,
    // under Saturday's date.
    EXPECT_STREQ(LastResetText, "Jun 15 2024 00:00");
    EXPECT_EQ(ErrorStats[IM_NORTH][IM_DAY].Count, 0);
    size_t memoryAfter = mallinfo2().uordblks;
    // The run has 691201 samples, so even one byte kept for each would go far beyond this
    // allowance.
    EXPECT_LT((long)memoryAfter - (long)memoryBefore, 4096L) << "memory grew over the run";
}

}  // namespace
