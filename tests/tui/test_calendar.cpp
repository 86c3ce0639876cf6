// The calendar of day numbers from 6 January 1980: conversions both ways over
// the whole 16-bit range, its ends, leap days, day of year and day of week.
#include <gtest/gtest.h>

#include "tui/fields.h"
#include <stdio.h>

// Checks the conversions between dates, day numbers and their texts, first on tables of chosen
// cases and then by running through the whole range of the type. Day numbers are 16 bits wide and
// wrap: they start at -1100 for 1 January 1977, rise to 32767, go on from -32768 and end at -1101
// for 5 June 2156. DateToDays answers 0 both for 6 January 1980 and for a date it refuses, so a 0
// in the expected column can mean either.
struct DateCase { const char* label; int day, month, year; int want; };
static const DateCase DateCases[] = {
    {"day 0",                 6, 1, 1980, 0},
    {"day 1",                 7, 1, 1980, 1},
    {"first day",             1, 1, 1977, -1100},
    {"before the calendar",   31, 12, 1976, 0},
    {"leap day 1980",         29, 2, 1980, 54},
    {"no leap day 1981",      29, 2, 1981, 0},
    {"leap day 2000",         29, 2, 2000, 7359},
    {"day 32",                32, 1, 1990, 0},
    {"day 0 of a month",      0, 3, 1990, 0},
    {"month 13",              1, 13, 1990, 0},
    {"month 0",               1, 0, 1990, 0},
    {"two digits 80s",        1, 1, 80, -5},
    {"two digits 2000s",      1, 1, 5, 9127},
    {"three digits",          1, 1, 105, 9127},
    {"last representable",    5, 6, 2156, -1101},
    {"past 16 bits",          6, 6, 2156, 0},
    {"last year",             31, 12, 2177, 0},
    {"after the calendar",    1, 1, 2178, 0},
    {"negative year",         1, 1, -5, 0},
    {"no-value day",          NOVAL_INT, 1, 1990, 0},
    {"no-value year",         1, 1, NOVAL_INT, 0},
};

TEST(Calendar, DateToDays) {
    for (const DateCase& c : DateCases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(DateToDays(c.day, c.month, c.year), c.want);
    }
}

// Every 16-bit day number is a distinct date that converts back to it, and
// the weekday follows the day number (day 0 was a Sunday).
TEST(Calendar, EveryDayNumberRoundTrips) {
    int prevDay = 0, prevMonth = 0, prevYear = 0;
    for (int a = 0; a < 65536; a++) {
        // Here a counts days from 1 January 1977, so the dates rise with a while n wraps: a =
        // 33867 gives 32767, a = 33868 gives -32768 and a = 65535 gives -1101.
        int16_t n = (int16_t)(uint16_t)(a - 1100);
        int day, month, year;
        DaysToDate(n, &day, &month, &year);
        ASSERT_GE(year, 1977) << a;
        ASSERT_LE(year, 2156) << a;
        if (n == 0) continue;   // 0 means "no date" to DateToDays
        ASSERT_EQ(DateToDays(day, month, year), n) << day << "/" << month << "/" << year;
        // The weekday is worked out from a and not from n, since 65536 leaves 2 when divided by 7
        // and the wrap would shift it. The second % 7 lifts negative remainders: -1100 % 7 is -1,
        // which becomes 6, a Saturday.
        ASSERT_EQ(DayOfWeek(day, month, year), ((a - 1100) % 7 + 7) % 7) << a;
        if (a > 0) {
            ASSERT_TRUE(year > prevYear || month > prevMonth || day > prevDay) << a;
        }
        prevDay = day, prevMonth = month, prevYear = year;
    }
}

TEST(Calendar, DaysToDateEnds) {
    int d, m, y;
    DaysToDate(-1100, &d, &m, &y);
    // The sum packs day, month and two-digit year into one number, so 1 January 1977 is 10000 +
    // 100 + 77.
    EXPECT_EQ(d * 10000 + m * 100 + y % 100, 10177);
    EXPECT_EQ(y, 1977);
    DaysToDate(-1101, &d, &m, &y);
    EXPECT_EQ(y, 2156);
    EXPECT_EQ(m, 6);
    EXPECT_EQ(d, 5);
    DaysToDate(0, &d, &m, &y);
    EXPECT_EQ(y * 10000 + m * 100 + d, 19800106);
    DaysToDate(1821, &d, &m, &y);   // the last day of a leap year
    EXPECT_EQ(y * 10000 + m * 100 + d, 19841231);
}

// Day of year counts from 1, and day of week from 0 for Sunday. 1 March is day 31 + 29 + 1 = 61 in
// 1980 but 60 in 1981.
struct WeekCase { const char* label; int day, month, year; int dayOfYear, dayOfWeek; };
static const WeekCase WeekCases[] = {
    {"day 0 is a Sunday",   6, 1, 1980, 6, 0},
    {"day 1",               7, 1, 1980, 7, 1},
    {"before 1980",         1, 1, 1977, 1, 6},
    {"leap year end",       31, 12, 1980, 366, 3},
    {"after a leap Feb",    1, 3, 1980, 61, 6},
    {"common year March",   1, 3, 1981, 60, 0},
    {"2000",                1, 1, 2000, 1, 6},
    {"2024",                1, 1, 2024, 1, 1},
};

TEST(Calendar, DayOfYearAndWeek) {
    for (const WeekCase& c : WeekCases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(DayOfYear(c.day, c.month, c.year), c.dayOfYear);
        EXPECT_EQ(DayOfWeek(c.day, c.month, c.year), c.dayOfWeek);
    }
    EXPECT_EQ(DayOfYear(1, 13, 1990), 0);
    EXPECT_EQ(DayOfYear(1, 0, 1990), 0);
}

// Texts put the month first, so 5 June is "06/05". Parsing accepts blanks around the parts and
// gives 0 unless there are exactly three.
TEST(Calendar, DateTextAndParseDate) {
    char out[11];
    EXPECT_EQ(DateText(out, -1101), 10);
    EXPECT_STREQ(out, "06/05/2156");
    EXPECT_EQ(ParseDate(" 6 / 5 / 2156 "), -1101);
    EXPECT_EQ(ParseDate("6/5"), 0);
    EXPECT_EQ(ParseDate("6/5/2156/1"), 0);
}

// The texts of every day number and of times of day, negative and beyond a
// day included, are their printf forms "%02i/%02i/%4i" and "%02i:%02i:%02i".
TEST(Calendar, DateAndTimeTextsAreTheirPrintfForms) {
    char out[16], want[32];
    // The counter is an int because an int16_t could never pass 32767 to end the loop.
    for (int n = -32768; n <= 32767; n++) {
        ASSERT_EQ(DateText(out, (int16_t)n), 10);
        if (n == 0) {
            EXPECT_STREQ(out, "  /  /    ");
            continue;
        }
        int day, month, year;
        DaysToDate((int16_t)n, &day, &month, &year);
        snprintf(want, sizeof want, "%02i/%02i/%4i", month, day, year);
        ASSERT_STREQ(out, want) << n;
    }
    for (int32_t s = -2 * 86400; s <= 2 * 86400; s++) {
        if (s == NOVAL_TIME) continue;
        ASSERT_EQ(TimeText(out, s), 8);
        // Brings s into 0 to 86399, since % keeps the sign: -1 becomes 86399, shown as 23:59:59,
        // and 86400 becomes 0.
        int32_t t = ((s % 86400) + 86400) % 86400;
        snprintf(want, sizeof want, "%02i:%02i:%02i", (int)(t / 3600), (int)(t / 60 % 60), (int)(t % 60));
        ASSERT_STREQ(out, want) << s;
    }
    EXPECT_EQ(TimeText(out, NOVAL_TIME), 8);
    EXPECT_STREQ(out, "  :  :  ");
}
