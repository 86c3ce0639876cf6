// The calendar of GpsDayNumbers: days counted from 6 January 1980 (day 0),
// with every year divisible by 4 a leap year, for the years 1977 to 2177.
// A day number is 16 bits; read as unsigned from 1 January 1977 it reaches
// 5 June 2156, and later dates are refused rather than wrapped onto 1977.
#include "tui/fields.h"

enum { DAYS_1977_TO_EPOCH = 1100 };        // 1 January 1977 is day -1100
enum { DAYS_PER_4_YEARS = 1461 };
enum { DAY_SPAN = 65536 };                 // values a 16-bit day number can take

static const uint8_t DaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
static const int16_t DaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

static int MonthDays(int month, int leap) {
    return month == 2 && leap ? 29 : DaysInMonth[month - 1];
}

int16_t DateToDays(int day, int month, int year) {
    if (day == NOVAL_INT || month == NOVAL_INT || year == NOVAL_INT) return 0;
    if (year < 0) return 0;
    if (year < 80) year += 2000;
    else if (year < 1900) year += 1900;
    int y = year - CALENDAR_FIRST_YEAR;
    if (y < 0 || y > CALENDAR_LAST_YEAR - CALENDAR_FIRST_YEAR) return 0;
    if (month < 1 || month > 12) return 0;
    int leap = y % 4 == 3;
    if (day < 1 || day > MonthDays(month, leap)) return 0;
    int n = 365 * y + y / 4 + day + DaysBefore[month - 1] + (leap && month > 2) - 1101;
    if (n + DAYS_1977_TO_EPOCH >= DAY_SPAN) return 0;
    return (int16_t)(uint16_t)n;
}

void DaysToDate(int16_t n, int* day, int* month, int* year) {
    unsigned a = (uint16_t)(n + DAYS_1977_TO_EPOCH);
    unsigned q = a / DAYS_PER_4_YEARS, r = a % DAYS_PER_4_YEARS;
    unsigned c = r == DAYS_PER_4_YEARS - 1 ? 3 : r / 365;
    r -= 365 * c;
    int m = 1;
    while (m < 12 && r >= (unsigned)MonthDays(m, c == 3)) {
        r -= MonthDays(m, c == 3);
        m++;
    }
    *day = (int)r + 1;
    *month = m;
    *year = CALENDAR_FIRST_YEAR + 4 * (int)q + (int)c;
}

int DayOfYear(int day, int month, int year) {
    if (month < 1 || month > 12) return 0;
    return day + DaysBefore[month - 1] + (year % 4 == 0 && month > 2);
}

// Counted in 32 bits with a floor remainder, so that it holds over the whole
// calendar, the years before 1980 included.
int DayOfWeek(int day, int month, int year) {
    int t = year - 1980;
    int days = 365 * t + (t + 3) / 4 + DayOfYear(day, month, year) - 6;
    int w = days % 7;
    return w < 0 ? w + 7 : w;
}
