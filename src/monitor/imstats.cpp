// Integrity monitor statistics: every position of the Navigator (023 of port
// 0) is compared with the truth position; the north, east and up errors go
// into running mean, variance, out count and largest error per minute, hour,
// day and week. At each minute boundary the 319-byte text record (position,
// date, time and all twelve cells) goes to the data file, log channel 4.
// Owns ErrorStats, ImDate, ImRecord and LastResetText.
#include "monitor/monitor.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "app/settings.h"
#include "logging/logging.h"
#include "plot/plot.h"
#include "receiver/state.h"
#include "receiver/topwindow.h"
#include "tui/fields.h"
#include "tui/screen.h"

ErrorCell ErrorStats[IM_COMPONENTS][IM_PERIODS];
ImDateRec ImDate;
char ImRecord[IM_RECORD_SIZE];
char LastResetText[IM_RESET_TEXT + 1];

// The data file is written only while its channel is logging; the channel
// applies its size limit and file switching, and reports its own failures.
static int WriteToDataFile(int channel, const char* data, int length) { return LogWrite(channel, data, length); }
int (*ImRecordWriter)(int, const char*, int) = WriteToDataFile;

constexpr double EARTH_RADIUS_M = 6378137.0;
constexpr double PI_RAD = 3.141592653589793;
constexpr double HALF_PI_RAD = PI_RAD / 2;
// Errors beyond this are no position at all: the no-value markers of the
// decoders, or a height field no unit would send. Keeping them out also keeps
// the square of a deviation far from the overflow that traps.
constexpr double IM_ERROR_LIMIT_M = 1.0e9;

// Record layout: offsets of the position, date and time texts.
enum {
    REC_LAT_HEMI = 0, REC_LAT_DEG = 2, REC_LAT_MIN = 5, REC_LON_HEMI = 14, REC_LON_DEG = 16,
    REC_LON_MIN = 20, REC_MONTH = 29, REC_DAY = 33, REC_YEAR = 36, REC_TIME = 41
};
enum { GROUP_WIDTH = 22, COMPONENT_WIDTH = IM_PERIODS * GROUP_WIDTH + 2 };
static_assert((int)IM_STATS_OFFSET + (int)IM_COMPONENTS * (int)COMPONENT_WIDTH + 2 == (int)IM_RECORD_SIZE, "record layout");
// Of LastResetText: the date (record 29..39) and the time (record 41..45).
enum { RESET_DATE_TEXT = 11, RESET_TIME_AT = 12, RESET_TIME_TEXT = 5 };

static const char* const MonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

static inline const char* Field(char* fields[], int k) { return fields[k + 1]; }

// Copies text into the record at offset, cut or padded with blanks to width;
// control characters become blanks so that the record stays one text line.
static void PutRecordText(int offset, const char* text, int width) {
    int i = 0;
    for (; i < width && text[i]; i++) ImRecord[offset + i] = (unsigned char)text[i] < 32 ? ' ' : text[i];
    for (; i < width; i++) ImRecord[offset + i] = ' ';
}

// The text from character skip of text on, or "" when it is shorter.
static const char* After(const char* text, int skip) {
    int n = (int)strlen(text);
    return n > skip ? text + skip : "";
}

void ResetImStatistics() {
    for (int c = 0; c < IM_COMPONENTS; c++)
        for (int p = 0; p < IM_PERIODS; p++) ErrorStats[c][p].Count = 0;
    memset(ImRecord, ' ', IM_RECORD_SIZE);
    memset(LastResetText, ' ', IM_RESET_TEXT);
    LastResetText[IM_RESET_TEXT] = 0;
}

// ---- accumulation ---------------------------------------------------------

static void AddSample(ErrorCell* cell, double e, double threshold) {
    int32_t n = cell->Count;
    int out = fabs(e) > threshold;
    if (n <= 0) {
        cell->MaxError = e;
        cell->Mean = e;
        cell->Variance = 0.0;
        cell->OutCount = out;
    } else {
        if (fabs(e) > fabs(cell->MaxError)) cell->MaxError = e;
        double d = e - cell->Mean;
        cell->Mean += d / (n + 1);
        cell->Variance = (1.0 - 1.0 / n) * cell->Variance + d * d / (n + 1);
        cell->OutCount += out;
    }
    cell->Count = n + 1;
}

static int UsableError(double e) { return isfinite(e) && fabs(e) <= IM_ERROR_LIMIT_M; }

void AccumulateImErrors(const double errors[IM_COMPONENTS]) {
    const double thresholds[IM_COMPONENTS] = {Settings.HorizontalThreshold, Settings.HorizontalThreshold,
                                              Settings.VerticalThreshold};
    for (int c = 0; c < IM_COMPONENTS; c++) {
        if (!UsableError(errors[c])) continue;
        for (int p = 0; p < IM_PERIODS; p++) AddSample(&ErrorStats[c][p], errors[c], thresholds[c]);
    }
}

// ---- the record's statistics ----------------------------------------------

// A cell without a sample since it restarted (a period of positions without
// a fix or a height) shows zeros, not the figures of its previous period.
static const ErrorCell NoSamples = {};

void FormatImStatistics() {
    char text[IM_STATS_TEXT + 3 + 8];
    int n = 0;
    for (int c = 0; c < IM_COMPONENTS; c++) {
        for (int p = 0; p < IM_PERIODS; p++) {
            const ErrorCell* cell = ErrorStats[c][p].Count > 0 ? &ErrorStats[c][p] : &NoSamples;
            int percent = cell->Count > 0 ? (int)((int64_t)cell->OutCount * 100 / cell->Count) : 0;
            if (percent >= 100) percent = 99;
            if (percent < 0) percent = 0;
            double maximum = cell->MaxError;
            if (!(maximum <= 99999.0)) maximum = isnan(maximum) ? 0.0 : 99999.0;
            if (maximum < -9999.0) maximum = -9999.0;
            double sigma = cell->Variance > 0.0 ? sqrt(cell->Variance) : 0.0;
            if (!(sigma >= 0.0)) sigma = 0.0;
            if (sigma > 999.9) sigma = 999.9;
            double mean = cell->Mean;
            if (!(mean <= 999.9)) mean = isnan(mean) ? 0.0 : 999.9;
            if (mean < -99.9) mean = -99.9;
            // A small negative mean or maximum shows as zero, not as "-0.0" or "-0".
            char meanText[16], maximumText[16];
            snprintf(meanText, sizeof meanText, "%5.1f", mean);
            snprintf(maximumText, sizeof maximumText, "%5.0f", maximum);
            DropNegativeZero(meanText);
            DropNegativeZero(maximumText);
            n += snprintf(text + n, sizeof text - n, "%s %5.1f %2i %s  ", meanText, sigma, percent, maximumText);
        }
        n += snprintf(text + n, sizeof text - n, "  ");
    }
    memcpy(ImRecord + IM_STATS_OFFSET, text, IM_STATS_TEXT);
    ImRecord[IM_RECORD_SIZE - 2] = '\r';
    ImRecord[IM_RECORD_SIZE - 1] = '\n';
}

// ---- the statistics screen ------------------------------------------------

struct BlockCells { int8_t Row, Col; };
static const BlockCells StatisticsBlocks[IM_COMPONENTS] = {{12, 6}, {19, 6}, {19, 43}};
// Within a period group of the record, and on the screen from the block's column.
struct StatPart { int8_t RecordAt, Width, ScreenAt; };
static const StatPart StatParts[] = {{0, 5, 0}, {6, 5, 8}, {12, 2, 16}, {15, 5, 21}};

static int TruthUsable();

// Why nothing is computed, in words on the statistics screen (row 16, between
// the North and the East blocks): the statistics need a usable truth position
// and the Navigator's time settings; the user warnings also need the plot's
// distance, which a plot without a usable scale does not measure. Blank when
// all is computed.
enum { STATE_ROW = 16, STATE_COL = 7, STATE_WIDTH = 72 };
static const char* NotComputedReason() {
    if (!TruthUsable()) return "Nothing is computed: the truth position is not set or no place";
    if (!UnitState[0].TimeSettingsKnown) return "Nothing is computed yet: no time settings from the Navigator";
    if (Settings.AutoWarnings && !PlotEnabled) return "No warning is announced: no plot scale, so no distance";
    return "";
}

static void ShowNotComputedReason() {
    char line[STATE_WIDTH + 1];
    snprintf(line, sizeof line, "%-*s", STATE_WIDTH, NotComputedReason());
    WriteCellText(STATE_ROW, STATE_COL, SLOT_HINT, line);
}

void ShowImStatistics() {
    ShowNotComputedReason();
    char text[8];
    for (int c = 0; c < IM_COMPONENTS; c++) {
        for (int p = 0; p < IM_PERIODS; p++) {
            const char* group = ImRecord + IM_STATS_OFFSET + c * COMPONENT_WIDTH + p * GROUP_WIDTH;
            for (const StatPart& part : StatParts) {
                memcpy(text, group + part.RecordAt, part.Width);
                text[(int)part.Width] = 0;
                WriteCellText(StatisticsBlocks[c].Row + p, StatisticsBlocks[c].Col + part.ScreenAt, SLOT_DATA, text);
            }
        }
    }
    WriteCellText(15, 49, SLOT_DATA, LastResetText);
}

// The live error in width 4 with one decimal, fewer decimals or nines when
// it does not fit; blank when the component had no usable value.
static void ShowLiveError(int row, int col, double e) {
    char t[64];
    if (!UsableError(e)) {
        WriteCellText(row, col, SLOT_DATA, "    ");
        return;
    }
    int n = snprintf(t, sizeof t, "%4.1f", e);
    if (n > 4) n = snprintf(t, sizeof t, "%4.0f", e);
    if (n > 4) OverflowNines(t, 4, e < 0);
    DropNegativeZero(t);
    WriteCellText(row, col, SLOT_DATA, t);
}

// ---- sentence 533 ---------------------------------------------------------

// $PXKRG,533,15,06,24  day, month, year (two digits: 00..79 are 2000..2079)
static void TakeDate(char* fields[]) {
    ImDate.Day = ScanInt(Field(fields, 1));
    ImDate.Month = ScanInt(Field(fields, 2));
    ImDate.Year = ScanInt(Field(fields, 3));
    int month = ImDate.Month;
    PutRecordText(REC_MONTH, month >= 1 && month <= 12 ? MonthNames[month - 1] : "", 3);
    PutRecordText(REC_DAY, Field(fields, 1), 2);
    const char* year = Field(fields, 3);
    char full[8];
    // A two-digit year is written out in full, so that the record's year is unambiguous.
    if ((int)strlen(year) < 4 && DateToDays(ImDate.Day, ImDate.Month, ImDate.Year) != 0) {
        int y = ImDate.Year < 80 ? ImDate.Year + 2000 : ImDate.Year < 1900 ? ImDate.Year + 1900 : ImDate.Year;
        snprintf(full, sizeof full, "%04d", y);
        year = full;
    }
    PutRecordText(REC_YEAR, year, 4);
    if (LastResetText[0] == ' ') {
        memcpy(LastResetText, ImRecord + REC_MONTH, RESET_DATE_TEXT);
        if (CurrentScreen == SCR_IM_STATISTICS) ShowImStatistics();
    }
}

// 1 when ImDate is a Saturday; 0 for every date that does not convert.
static int ImDateIsSaturday() {
    int day = ImDate.Day, month = ImDate.Month, year = ImDate.Year;
    if (DateToDays(day, month, year) == 0) return 0;
    if (year < 80) year += 2000;
    else if (year < 1900) year += 1900;
    return DayOfWeek(day, month, year) == 6;
}

// ---- sentence 023 ---------------------------------------------------------

// The UTC seconds of the day of a position's time field; -1 when the field is
// empty or not a time of day.
static int32_t PositionUtcSeconds(const char* field) {
    int32_t v = ScanLong(field);
    if (v == NOVAL_LONG || v < 0 || v > 235959 || v / 100 % 100 > 59 || v % 100 > 59) return -1;
    int32_t s = 3600 * (v / 10000) + 60 * (v / 100 % 100) + v % 100;
    const UnitStateRec* u = &UnitState[0];
    if (u->TimeMode == 1) {
        s -= u->LocalOffset;
        if (s < 0) s += 86400;
        else if (s >= 86400) s -= 86400;
        if (s < 0 || s >= 86400) return -1;   // an offset of more than a day
    }
    return s;
}

static int TruthUsable() {
    double lat = Settings.TruthLat, lon = Settings.TruthLon, h = Settings.TruthHeight;
    if (lat == SETTING_UNSET || lon == SETTING_UNSET || h == SETTING_UNSET) return 0;
    return isfinite(lat) && isfinite(lon) && isfinite(h) && fabs(lat) <= HALF_PI_RAD && fabs(lon) <= PI_RAD;
}

// North, east and up errors of the position just decoded; a component
// without a value is NOVAL_DOUBLE (left out of the statistics).
static void PositionErrors(char* fields[], double errors[IM_COMPONENTS]) {
    errors[IM_NORTH] = errors[IM_EAST] = errors[IM_UP] = NOVAL_DOUBLE;
    if (NavFix.Latitude != NOVAL_DOUBLE && NavFix.Longitude != NOVAL_DOUBLE) {
        errors[IM_NORTH] = (NavFix.Latitude - Settings.TruthLat) * EARTH_RADIUS_M;
        // The short way round: a truth position next to the 180th meridian
        // sees the positions just across it a few metres away, not 40000 km.
        double dlon = NavFix.Longitude - Settings.TruthLon;
        if (dlon > PI_RAD) dlon -= 2 * PI_RAD;
        else if (dlon < -PI_RAD) dlon += 2 * PI_RAD;
        errors[IM_EAST] = dlon * TruthCosLat * EARTH_RADIUS_M;
    }
    double height = ScanReal(Field(fields, 6));
    if (height != NOVAL_DOUBLE && fabs(height) <= IM_ERROR_LIMIT_M) errors[IM_UP] = height - Settings.TruthHeight;
}

static void FillPositionIntoRecord(char* fields[], const char* hhmm) {
    PutRecordText(REC_LAT_HEMI, Field(fields, 3), 1);
    PutRecordText(REC_LAT_DEG, Field(fields, 2), 2);
    PutRecordText(REC_LAT_MIN, After(Field(fields, 2), 2), 8);
    PutRecordText(REC_LON_HEMI, Field(fields, 5), 1);
    PutRecordText(REC_LON_DEG, Field(fields, 4), 3);
    PutRecordText(REC_LON_MIN, After(Field(fields, 4), 3), 8);
    PutRecordText(REC_TIME, hhmm, 5);
}

static void ClearPeriod(int period) {
    for (int c = 0; c < IM_COMPONENTS; c++) ErrorStats[c][period].Count = 0;
}

// After the minute's record: the minute restarts, and at the top of the hour,
// of the UTC day and of the week (the day after a Saturday) the longer ones.
static void RollOver(const char* time) {
    ClearPeriod(IM_MINUTE);
    if (time[3] != '0' || time[4] != '0') return;
    ClearPeriod(IM_HOUR);
    if (time[0] != '0' || time[1] != '0') return;
    ClearPeriod(IM_DAY);
    if (!ImDateIsSaturday()) return;
    ClearPeriod(IM_WEEK);
    memcpy(LastResetText, ImRecord + REC_MONTH, IM_RESET_TEXT);
}

static void TakePosition(char* fields[]) {
    if (CurrentScreen == SCR_IM_STATISTICS) ShowNotComputedReason();
    if (!TruthUsable() || !UnitState[0].TimeSettingsKnown) return;
    double errors[IM_COMPONENTS];
    PositionErrors(fields, errors);
    if (CurrentScreen == SCR_IM_STATISTICS) {
        ShowLiveError(10, 23, errors[IM_NORTH]);
        ShowLiveError(17, 22, errors[IM_EAST]);
        ShowLiveError(17, 58, errors[IM_UP]);
    }
    AccumulateImErrors(errors);
    int32_t seconds = PositionUtcSeconds(Field(fields, 1));
    if (seconds < 0) return;   // no time: the sample counts, the record waits for a timed position
    char time[12];
    TimeText(time, seconds);
    int resetTimeSet = 0;
    if (LastResetText[RESET_TIME_AT] == ' ') {
        memcpy(LastResetText + RESET_TIME_AT, time, RESET_TIME_TEXT);
        resetTimeSet = 1;
    }
    int minuteBoundary = time[6] == '0' && time[7] == '0';
    if (!minuteBoundary && !resetTimeSet) return;
    FillPositionIntoRecord(fields, time);
    FormatImStatistics();
    if (CurrentScreen == SCR_IM_STATISTICS) ShowImStatistics();
    if (!minuteBoundary) return;
    ImRecordWriter(IM_LOG_CHANNEL, ImRecord, IM_RECORD_SIZE);
    RollOver(time);
}

void ImSentenceHook(int id, const char*, char* fields[], int count) {
    if (id == 533) TakeDate(fields);
    else if (id == 23) TakePosition(fields);
}
