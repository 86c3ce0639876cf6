// The commands a simulated unit takes: every "$PXKRG" sentence sent to it is
// checked (checksum, sentence number, product, field count, each field's
// value) and answered with acknowledgement sentence 101, reason 0 when it was
// taken, else the reason code and the bad field. Taken settings change the
// unit's reports; the output list command (007) changes what it sends.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "siminternal.h"
#include "simunit.h"

// A unit takes no value beyond this size; larger ones read as 0.
static const double SIM_REAL_MAX = 1e15;

// A real number as strtod reads it, but without the floating-point flags
// that strtod raises on a huge number: inside the program the simulated unit
// runs with the program's overflow trap armed. Gives 1 with the value in *v
// when it is within SIM_REAL_MAX (a number too small reads as 0), else 0
// with *v 0; *end is past the number (s when there is none).
static int SimReal(const char* s, const char** end, double* v) {
    const char* p = s;
    while (*p == ' ') p++;
    int negative = *p == '-';
    if (*p == '-' || *p == '+') p++;
    double x = 0;
    std::from_chars_result r = std::from_chars(p, p + strlen(p), x, std::chars_format::general);
    *v = 0;
    if (r.ec == std::errc::invalid_argument) { *end = s; return 0; }
    *end = r.ptr;
    if (r.ec == std::errc::result_out_of_range) {
        const char* e = p;
        while (e < r.ptr && *e != 'e' && *e != 'E') e++;
        return e + 1 < r.ptr && e[1] == '-';   // too small: 0
    }
    if (!std::isfinite(x) || x > SIM_REAL_MAX) return 0;
    *v = negative ? -x : x;
    return 1;
}

static double SimAtof(const char* s) {
    const char* end;
    double v;
    SimReal(s, &end, &v);
    return v;
}

enum FieldKind {
    FK_INT,      // optional '-', digits; Lo..Hi
    FK_REAL,     // a decimal number; Lo..Hi
    FK_CHAR,     // one character of Letters
    FK_LAT,      // ddmm.mmmmm, degrees up to Hi, minutes below 60
    FK_HHMMSS,   // six digits of a valid time of day
    FK_OFFSET,   // sign or blank, hhmm: hours 0..23, minutes 0..59
    FK_ID,       // three digits or three upper-case letters
    FK_HEX,      // upper-case hexadecimal, length a multiple of Lo (0: any), at most Hi
    FK_BAUD,     // one of the unit's bit rates
};

struct FieldRule {
    int16_t     Id;
    int8_t      First, Last;   // fields, counted from 1 after the number
    int8_t      Kind;
    int8_t      Required;
    double      Lo, Hi;
    const char* Letters;
};

static const FieldRule FieldRules[] = {
    {0,   1, 1,   FK_INT, 0, 1, 31, 0},        // initial date and time (UTC)
    {0,   2, 2,   FK_INT, 0, 1, 12, 0},
    {0,   3, 3,   FK_INT, 0, 1980, 2079, 0},
    {0,   4, 4,   FK_HHMMSS, 0, 0, 0, 0},
    {0,   5, 5,   FK_LAT, 0, 0, 90, 0},        // initial position and antenna height
    {0,   6, 6,   FK_CHAR, 0, 0, 0, "NS"},
    {0,   7, 7,   FK_LAT, 0, 0, 180, 0},
    {0,   8, 8,   FK_CHAR, 0, 0, 0, "EW"},
    {0,   9, 9,   FK_REAL, 0, -1000, 20000, 0},
    {0,   10, 10, FK_INT, 0, 0, 1, 0},         // height reference
    {1,   1, 1,   FK_INT, 0, 0, 3, 0},         // navigation parameters
    {1,   3, 4,   FK_REAL, 0, 0, 50, 0},
    {1,   5, 6,   FK_INT, 0, 0, 99, 0},
    {1,   7, 7,   FK_INT, 0, 0, 90, 0},
    {1,   8, 8,   FK_CHAR, 0, 0, 0, "UL"},
    {1,   9, 9,   FK_OFFSET, 0, 0, 0, 0},
    {2,   1, 1,   FK_INT, 1, 1, 99, 0},        // satellite health override: 1..32, or 99 for all
    {2,   2, 2,   FK_CHAR, 1, 0, 0, "N+-"},
    {7,   1, 1,   FK_ID, 0, 0, 0, 0},          // output list, NMEA format
    {7,   2, 2,   FK_INT, 0, 1, 1, 0},
    {7,   3, 3,   FK_INT, 0, 1, 2, 0},
    {7,   5, 5,   FK_INT, 0, 1, 3600, 0},
    {7,   6, 6,   FK_INT, 0, 2, 4, 0},
    {7,   7, 7,   FK_INT, 0, 1, 2, 0},
    {18,  1, 1,   FK_CHAR, 1, 0, 0, "WC"},     // power-on or factory reset
    {23,  1, 1,   FK_CHAR, 0, 0, 0, "DSKN"},   // navigation / time recovery mode
    {23,  2, 2,   FK_CHAR, 0, 0, 0, "UG"},
    {23,  3, 3,   FK_CHAR, 0, 0, 0, "AV"},
    {23,  4, 4,   FK_INT, 0, 50, 1000, 0},
    {23,  5, 5,   FK_INT, 0, -999999, 9999999, 0},
    {23,  6, 6,   FK_INT, 0, 0, 63, 0},
    {23,  7, 7,   FK_INT, 0, 0, 32, 0},
    {24,  1, 6,   FK_CHAR, 0, 0, 0, "-+012"},  // raw data selection of the oldest model
    {24,  7, 10,  FK_CHAR, 0, 0, 0, "-+01"},
    {24,  11, 11, FK_INT, 0, 0, 3, 0},
    {26,  1, 1,   FK_ID, 0, 0, 0, 0},          // equipment port NMEA list
    {26,  2, 2,   FK_INT, 0, 1, 1, 0},
    {26,  3, 3,   FK_INT, 0, 1, 2, 0},
    {26,  4, 4,   FK_INT, 0, 1, 3600, 0},
    {27,  4, 4,   FK_INT, 0, 0, 3, 0},         // raw format, almanac / ephemeris now
    {27,  5, 5,   FK_INT, 0, 0, 1, 0},
    {32,  1, 1,   FK_INT, 0, 0, 999, 0},       // warm start limit, minutes
    {34,  1, 2,   FK_INT, 0, 0, 1, 0},         // beacon receiver
    {34,  3, 3,   FK_INT, 0, 0, 2, 0},
    {34,  4, 4,   FK_REAL, 0, 283.5, 325.0, 0},
    {34,  5, 5,   FK_INT, 0, 0, 3, 0},
    {34,  6, 6,   FK_INT, 0, 0, 1, 0},
    {35,  1, 1,   FK_INT, 0, 0, 1, 0},         // operating mode
    {36,  1, 2,   FK_INT, 0, 0, 1, 0},         // self-survey
    {39,  1, 1,   FK_INT, 0, 0, 9, 0},         // satellite selection
    {39,  2, 2,   FK_INT, 0, 0, 1, 0},
    {39,  3, 3,   FK_INT, 0, 0, 2, 0},
    {39,  4, 4,   FK_INT, 0, 0, 1, 0},
    {39,  5, 5,   FK_INT, 0, 0, 9999, 0},
    {39,  6, 8,   FK_INT, 0, 0, 1, 0},
    {41,  2, 2,   FK_HEX, 0, 18, 180, 0},      // user beacon almanac
    {50,  1, 1,   FK_INT, 0, 0, 2, 0},         // differential output
    {50,  2, 2,   FK_INT, 0, 1, 2, 0},
    {50,  3, 3,   FK_CHAR, 0, 0, 0, "68"},
    {50,  4, 4,   FK_INT, 0, 0, 9999, 0},
    {50,  5, 5,   FK_INT, 0, 0, 3, 0},
    {50,  6, 7,   FK_INT, 0, 0, 1, 0},
    {50,  8, 8,   FK_INT, 0, 0, 1023, 0},
    {50,  9, 10,  FK_INT, 0, 0, 9999, 0},
    {50,  11, 11, FK_INT, 0, 0, 99, 0},
    {50,  12, 12, FK_INT, 0, 0, 2, 0},
    {50,  13, 13, FK_INT, 0, 0, 99, 0},
    {53,  1, 1,   FK_INT, 0, 0, 2, 0},         // differential input
    {53,  2, 2,   FK_INT, 0, 0, 999, 0},
    {53,  3, 3,   FK_INT, 0, 0, 3, 0},
    {53,  4, 4,   FK_INT, 0, 0, 1, 0},
    {53,  5, 5,   FK_CHAR, 0, 0, 0, "68"},
    {53,  6, 6,   FK_INT, 0, 0, 1023, 0},
    {53,  7, 7,   FK_INT, 0, 0, 2, 0},
    {60,  1, 1,   FK_INT, 0, 0, 1, 0},         // beacon modulator
    {60,  2, 2,   FK_HEX, 0, 0, 64, 0},
    {70,  1, 1,   FK_BAUD, 0, 0, 0, 0},        // unit port parameters, four ports
    {70,  4, 4,   FK_BAUD, 0, 0, 0, 0},
    {70,  7, 7,   FK_BAUD, 0, 0, 0, 0},
    {70,  10, 10, FK_BAUD, 0, 0, 0, 0},
    {70,  2, 2,   FK_CHAR, 0, 0, 0, "NOEMS"},
    {70,  5, 5,   FK_CHAR, 0, 0, 0, "NOEMS"},
    {70,  8, 8,   FK_CHAR, 0, 0, 0, "NOEMS"},
    {70,  11, 11, FK_CHAR, 0, 0, 0, "NOEMS"},
    {70,  3, 3,   FK_CHAR, 0, 0, 0, "78"},
    {70,  6, 6,   FK_CHAR, 0, 0, 0, "78"},
    {70,  9, 9,   FK_CHAR, 0, 0, 0, "78"},
    {70,  12, 12, FK_CHAR, 0, 0, 0, "78"},
    {71,  1, 8,   FK_INT, 0, 0, 4, 0},         // unit port roles
    {74,  1, 1,   FK_INT, 0, 0, 2, 0},         // raw data selection
    {74,  2, 2,   FK_INT, 0, 0, 3, 0},
    {74,  3, 6,   FK_INT, 0, 0, 1, 0},
    {74,  7, 7,   FK_INT, 0, 0, 65535, 0},
    {74,  8, 8,   FK_INT, 0, 0, 1, 0},
    {102, 1, 1,   FK_INT, 0, 0, 1, 0},
};
enum { FIELD_RULES = sizeof FieldRules / sizeof FieldRules[0] };

// Commands that copy their fields into a settings report: command fields
// First..Last go to the report's fields from ReportFirst on. An empty field
// leaves the setting as it was, except where ReplaceEmpty says the field is
// the whole setting (an empty beacon almanac).
struct MergeRow { int16_t Command, Report; int8_t First, Last, ReportFirst, ReplaceEmpty; };
static const MergeRow MergeRows[] = {
    {7,  37,  6, 7,  1, 0},
    {23, 523, 1, 7,  1, 0},
    {24, 524, 1, 11, 1, 0},
    {27, 527, 4, 4,  4, 0},
    {32, 532, 1, 1,  1, 0},
    {34, 34,  1, 6,  1, 0},
    {39, 39,  1, 8,  1, 0},
    {41, 41,  2, 2,  2, 1},
    {50, 50,  1, 13, 1, 0},
    {53, 53,  1, 7,  1, 0},
    {70, 70,  1, 12, 1, 0},
    {71, 71,  1, 8,  1, 0},
    {74, 74,  1, 7,  1, 0},
};
enum { MERGE_ROWS = sizeof MergeRows / sizeof MergeRows[0] };

struct Command {
    char* f[SIM_FIELDS_MAX + 1];   // f[1] is field 1; f[0] unused
    int   count;                    // data fields
    int   badField;                 // reported in 101 field 3 (0: none)
    char  sentence[4];              // reported in 101 field 4 (reason 6)
};

typedef int (*CommandEffect)(SimUnit* unit, Command* c);

struct CommandRow {
    int16_t       Id;
    uint16_t      Types;
    int8_t        MinFields, MaxFields;
    CommandEffect Effect;
};

static void Merge(SimUnit* unit, Command* c, int id) {
    for (int i = 0; i < MERGE_ROWS; i++) {
        const MergeRow* m = &MergeRows[i];
        if (m->Command != id) continue;
        SimStored* s = SimFindStored(unit, m->Report);
        if (!s) continue;
        for (int k = m->First; k <= m->Last && k <= c->count; k++)
            if (c->f[k][0] || m->ReplaceEmpty)
                SimSetField(s->Body, sizeof s->Body, m->ReportFirst + (k - m->First) - 1, c->f[k]);
    }
}

static int Fail(Command* c, int code, int field) {
    c->badField = field;
    return code;
}

static int Given(const Command* c, int k) { return k <= c->count && c->f[k][0]; }

// 000: initial date and time, initial position and antenna height, height reference.
static int Effect000(SimUnit* unit, Command* c) {
    static const int DaysIn[13] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int group = 0; group < 2; group++) {
        int first = group ? 5 : 1, last = group ? 8 : 4, any = 0;
        for (int k = first; k <= last; k++) any |= Given(c, k);
        for (int k = first; k <= last && any; k++)
            if (!Given(c, k)) return Fail(c, ACK_FIELD_MISSING, k);
    }
    if (Given(c, 1)) {
        int day = atoi(c->f[1]), month = atoi(c->f[2]), year = atoi(c->f[3]);
        if (day > DaysIn[month] || (month == 2 && day == 29 && year % 4)) return Fail(c, ACK_ILLEGAL_VALUE, 1);
        int hms = atoi(c->f[4]);
        double utc = SimCalendarToUtc(day, month, year, hms / 10000, hms / 100 % 100, hms % 100);
        unit->UtcAtZero = utc - unit->Now;
    }
    SimStored* nav = SimFindStored(unit, 4);
    if (Given(c, 10)) SimSetField(nav->Body, sizeof nav->Body, 1, c->f[10]);
    if (Given(c, 5)) {
        double lat = SimAtof(c->f[5]), lon = SimAtof(c->f[7]);
        lat = floor(lat / 100.0) + fmod(lat, 100.0) / 60.0;
        lon = floor(lon / 100.0) + fmod(lon, 100.0) / 60.0;
        unit->BaseLat = c->f[6][0] == 'S' ? -lat : lat;
        unit->BaseLon = c->f[8][0] == 'W' ? -lon : lon;
        unit->KnownPosition = 1;
    }
    if (Given(c, 9)) {
        char href[4];
        SimGetField(nav->Body, 1, href, sizeof href);
        unit->BaseHeight = SimAtof(c->f[9]) + (href[0] == '1' ? SimNavGeoid() : 0.0);
    }
    return ACK_OK;
}

// 001: navigation parameters, reported back in 004 (altitude constraint as
// its choice index, the limits in 004's order, the offset in minutes).
static int Effect001(SimUnit* unit, Command* c) {
    static const char* const ConstraintIndex[4] = {"2", "0", "1", "3"};  // by code 0..3
    static const int ReportField[10] = {0, 0, -1, 3, 4, 7, 6, 5, 8, 9};  // 0-based 004 field by 001 field
    SimStored* s = SimFindStored(unit, 4);
    for (int k = 1; k <= 9; k++) {
        if (!Given(c, k) || ReportField[k] < 0) continue;
        char text[16];
        snprintf(text, sizeof text, "%s", c->f[k]);
        if (k == 1) snprintf(text, sizeof text, "%s", ConstraintIndex[atoi(c->f[1])]);
        if (k == 9) {
            int minutes = atoi(c->f[9] + 1) / 100 * 60 + atoi(c->f[9] + 1) % 100;
            snprintf(text, sizeof text, "%d", c->f[9][0] == '-' ? -minutes : minutes);
        }
        SimSetField(s->Body, sizeof s->Body, ReportField[k], text);
    }
    return ACK_OK;
}

// 002: health override of one satellite, reported in 006.
static int Effect002(SimUnit* unit, Command* c) {
    int prn = atoi(c->f[1]);
    if (prn == 99) {
        for (int i = 0; i < 32; i++) unit->HealthOverride[i] = c->f[2][0];
        return ACK_OK;
    }
    if (prn > 32) return Fail(c, ACK_ILLEGAL_VALUE, 1);
    unit->HealthOverride[prn - 1] = c->f[2][0];
    return ACK_OK;
}

// 007: output list (f1 sentence, f2 "1" clears, f3 1 add / 2 delete, f5
// interval) and the NMEA format (f6 minute decimals, f7 version).
static int Effect007(SimUnit* unit, Command* c) {
    if (Given(c, 3) && !Given(c, 1)) return Fail(c, ACK_FIELD_MISSING, 1);
    if (Given(c, 1) && !Given(c, 3)) return Fail(c, ACK_FIELD_MISSING, 3);
    int add = Given(c, 3) && atoi(c->f[3]) == 1;
    if (add && !Given(c, 5)) return Fail(c, ACK_FIELD_MISSING, 5);
    int id = -1;
    const char* nmea = "";
    if (Given(c, 1)) {
        int digits = c->f[1][0] >= '0' && c->f[1][0] <= '9';
        if (digits) id = atoi(c->f[1]);
        else nmea = c->f[1];
        // Removing what the unit cannot send is harmless and taken.
        if (add && (digits ? !SimReportSupported(unit, id) : !SimNmeaKnown(nmea))) {
            snprintf(c->sentence, sizeof c->sentence, "%s", c->f[1]);
            return Fail(c, ACK_NOT_SUPPORTED, 1);
        }
    }
    if (Given(c, 2)) SimListClearPort(unit, 0);
    if (Given(c, 1)) {
        if (add) {
            if (!SimListAdd(unit, id, nmea, atoi(c->f[5]))) return Fail(c, ACK_ILLEGAL_VALUE, 1);
        } else {
            SimListRemove(unit, id, nmea);
        }
    }
    Merge(unit, c, 7);
    return ACK_OK;
}

// 026: the equipment port's NMEA list (f1 sentence, f2 "1" clears, f3 1 add
// / 2 delete, f4 interval).
static int Effect026(SimUnit* unit, Command* c) {
    if (Given(c, 3) && !Given(c, 1)) return Fail(c, ACK_FIELD_MISSING, 1);
    if (Given(c, 1) && !Given(c, 3)) return Fail(c, ACK_FIELD_MISSING, 3);
    int add = Given(c, 3) && atoi(c->f[3]) == 1;
    if (add && !Given(c, 4)) return Fail(c, ACK_FIELD_MISSING, 4);
    if (Given(c, 1) && c->f[1][0] >= '0' && c->f[1][0] <= '9') return Fail(c, ACK_ILLEGAL_VALUE, 1);
    if (add && !SimNmeaKnown(c->f[1])) {
        snprintf(c->sentence, sizeof c->sentence, "%s", c->f[1]);
        return Fail(c, ACK_NOT_SUPPORTED, 1);
    }
    if (Given(c, 2)) SimListClearPort(unit, 1);
    if (Given(c, 1)) {
        if (!add) SimListRemove(unit, -1, c->f[1], 1);
        else if (!SimListAdd(unit, -1, c->f[1], atoi(c->f[4]), 1)) return Fail(c, ACK_ILLEGAL_VALUE, 1);
    }
    return ACK_OK;
}

// 070: the unit's port rates; a new rate of the control port moves the link
// (its acknowledgement already goes at the new rate).
static int Effect070(SimUnit* unit, Command* c) {
    Merge(unit, c, 70);
    return ACK_OK;
}

// 018: "W" power-on reset, "C" factory reset; the unit is silent while it
// restarts, then identifies itself again.
static int Effect018(SimUnit* unit, Command* c) {
    SimStartReset(unit, unit->ResetSeconds, c->f[1][0] == 'C');
    return ACK_OK;
}

// 023: navigation / time recovery mode and time settings, reported in 523.
// Position Known needs a position first.
static int Effect023(SimUnit* unit, Command* c) {
    if (Given(c, 1) && c->f[1][0] == 'K' && !unit->KnownPosition) return Fail(c, ACK_NEED_KNOWN_POSITION, 1);
    Merge(unit, c, 23);
    return ACK_OK;
}

// 035: operating mode of a 7512 (0 Navigator, 1 Reference Station).
static int Effect035(SimUnit* unit, Command* c) {
    if (Given(c, 1)) SimSetOperatingMode(unit, atoi(c->f[1]));
    return ACK_OK;
}

// 036: f1 1 starts and 0 stops the self-survey; f2 1 takes the surveyed position as known.
static int Effect036(SimUnit* unit, Command* c) {
    int code = SimSurveyCommand(unit, c->f[1], c->f[2]);
    return code == ACK_OK ? ACK_OK : Fail(c, code, 2);
}

// 051: the user message the station broadcasts (RTCM type 16).
static int Effect051(SimUnit* unit, Command* c) {
    SimTakeUserMessage(unit, c->f + 1, c->count);
    SimRtcmTake(unit, unit->UserMessage, unit->Now);
    return ACK_OK;
}

// 060: the beacon modulator's present flag and setup.
static int Effect060(SimUnit* unit, Command* c) {
    int code = SimModulatorCommand(unit, c->f[1], c->f[2]);
    return code == ACK_OK ? ACK_OK : Fail(c, code, 2);
}

// 062: the beacon modulator's hardware reset.
static int Effect062(SimUnit* unit, Command*) {
    SimModulatorReset(unit);
    return ACK_OK;
}

// Commands whose whole effect is the merge into their report (done for
// every taken command), or that the unit takes without a visible effect.
static int EffectMerge(SimUnit* unit, Command* c) { return ACK_OK; }

static const CommandRow CommandTable[] = {
    {0,   SIM_ALL,   10, 10, Effect000},
    {1,   SIM_ALL,   9,  9,  Effect001},
    {2,   SIM_ALL,   2,  2,  Effect002},
    {7,   SIM_ALL,   8,  8,  Effect007},
    {18,  SIM_ALL,   1,  1,  Effect018},
    {23,  SIM_ALL,   7,  7,  Effect023},
    {24,  SIM_T2600, 6,  12, EffectMerge},
    {26,  SIM_ALL & ~SIM_T2600, 6, 7, Effect026},   // the delete form has seven fields
    {27,  SIM_T2600, 5,  5,  EffectMerge},
    {32,  SIM_ALL,   0,  1,  EffectMerge},          // no field: the limit stays
    {34,  SIM_ALL & ~SIM_T7412, 9, 9, EffectMerge},
    {35,  SIM_T7512NAV | SIM_T7512REF, 4, 4, Effect035},
    {36,  SIM_ALL,   3,  3,  Effect036},
    {39,  SIM_ALL,   9,  10, EffectMerge},
    {41,  SIM_ALL,   2,  2,  EffectMerge},
    {50,  SIM_REFS,  13, 13, EffectMerge},
    {51,  SIM_REFS,  1,  SIM_FIELDS_MAX, Effect051},
    {53,  SIM_ALL,   10, 10, EffectMerge},
    {60,  SIM_REFS,  2,  2,  Effect060},
    {62,  SIM_REFS,  0,  0,  Effect062},
    {70,  SIM_ALL,   12, 12, Effect070},
    {71,  SIM_ALL,   9,  9,  EffectMerge},
    {74,  SIM_ALL & ~SIM_T2600, 11, 11, EffectMerge},
    {102, SIM_T2600, 3,  3,  EffectMerge},
    {-1,  0,         0,  0,  0},
};

static int IsDigits(const char* s, int n) {
    for (int i = 0; i < n; i++)
        if (s[i] < '0' || s[i] > '9') return 0;
    return 1;
}

static int ParseInt(const char* s, long* v) {
    const char* p = s + (*s == '-');
    if (!*p || !IsDigits(p, (int)strlen(p)) || strlen(p) > 9) return 0;
    *v = atol(s);
    return 1;
}

static int ParseReal(const char* s, double* v) {
    const char* end;
    int ok = SimReal(s, &end, v);
    return ok && end != s && *end == 0;
}

static const long BaudRates[] = {9600, 19200, 150, 300, 600, 1200, 2400, 4800};

// 1 when a non-empty field holds a value the rule accepts.
static int FieldValid(const FieldRule* r, const char* s) {
    long i;
    double d;
    int n = (int)strlen(s);
    switch (r->Kind) {
    case FK_INT: return ParseInt(s, &i) && i >= r->Lo && i <= r->Hi;
    case FK_REAL: return ParseReal(s, &d) && d >= r->Lo && d <= r->Hi;
    case FK_CHAR: return n == 1 && strchr(r->Letters, s[0]);
    case FK_LAT:
        return *s != '-' && ParseReal(s, &d) && fmod(d, 100.0) < 60.0 && floor(d / 100.0) + fmod(d, 100.0) / 60.0 <= r->Hi;
    case FK_HHMMSS:
        return n == 6 && IsDigits(s, 6) && atoi(s) / 10000 < 24 && atoi(s) / 100 % 100 < 60 && atoi(s) % 100 < 60;
    case FK_OFFSET:
        return n == 5 && (s[0] == ' ' || s[0] == '-' || s[0] == '+') && IsDigits(s + 1, 4) &&
               atoi(s + 1) / 100 <= 23 && atoi(s + 1) % 100 <= 59;
    case FK_ID:
        if (n != 3) return 0;
        if (IsDigits(s, 3)) return 1;
        for (int k = 0; k < 3; k++)
            if (s[k] < 'A' || s[k] > 'Z') return 0;
        return 1;
    case FK_HEX:
        for (int k = 0; k < n; k++)
            if (!strchr("0123456789ABCDEF", s[k])) return 0;
        return n <= r->Hi && (r->Lo == 0 || n % (int)r->Lo == 0);
    case FK_BAUD:
        if (!ParseInt(s, &i)) return 0;
        for (long b : BaudRates)
            if (b == i) return 1;
        return 0;
    }
    return 0;
}

// The reason code for the command's fields, or ACK_OK.
static int CheckFields(int id, Command* c) {
    for (int i = 0; i < FIELD_RULES; i++) {
        const FieldRule* r = &FieldRules[i];
        if (r->Id != id) continue;
        for (int k = r->First; k <= r->Last; k++) {
            if (!Given(c, k)) {
                if (r->Required) return Fail(c, ACK_FIELD_MISSING, k);
            } else if (!FieldValid(r, c->f[k])) {
                return Fail(c, ACK_ILLEGAL_VALUE, k);
            }
        }
    }
    return ACK_OK;
}

static void Acknowledge(SimUnit* unit, const char* idText, int code, const Command* c) {
    char body[64], bad[8] = "";
    if (c && c->badField) snprintf(bad, sizeof bad, "%d", c->badField);
    snprintf(body, sizeof body, "%s,%d,%s,%s", idText, code, bad, c && code == ACK_NOT_SUPPORTED ? c->sentence : "");
    SimQueueSentence(unit, 101, body);
}

// line: a received "$PXKRG," line of length characters (edited in place).
void SimHandleCommand(SimUnit* unit, char* line, int length) {
    char idText[4];
    memcpy(idText, line + 7, 3);
    idText[3] = 0;
    int bodyEnd = length;
    int check = SimCheckLine(line, length, &bodyEnd);
    int wellFormed = length >= 10 && IsDigits(idText, 3) && (line[10] == ',' || line[10] == '*' || line[10] == 0);
    if (check != 1) {
        Acknowledge(unit, wellFormed ? idText : "", ACK_BAD_CHECKSUM, 0);
        return;
    }
    if (!wellFormed) {
        Acknowledge(unit, "", ACK_UNRECOGNISED_ID, 0);
        return;
    }
    int id = atoi(idText);
    Command c;
    memset(&c, 0, sizeof c);
    snprintf(c.sentence, sizeof c.sentence, "%s", idText);
    static char empty[1] = "";
    for (int k = 0; k <= SIM_FIELDS_MAX; k++) c.f[k] = empty;
    line[bodyEnd] = 0;
    if (line[10] == ',') {
        char* parts[SIM_FIELDS_MAX + 1];
        int n = SimSplitFields(line + 11, parts, SIM_FIELDS_MAX);
        for (int k = 0; k < n; k++) c.f[k + 1] = parts[k];
        c.count = n;
    }
    const CommandRow* row = CommandTable;
    while (row->Id >= 0 && row->Id != id) row++;
    int code;
    if (row->Id < 0) code = ACK_UNRECOGNISED_ID;
    else if (!(row->Types & unit->TypeBit)) code = ACK_NOT_SUPPORTED;
    else if (c.count < row->MinFields || c.count > row->MaxFields) code = ACK_WRONG_FIELD_COUNT;
    else if ((code = CheckFields(id, &c)) == ACK_OK && (code = row->Effect(unit, &c)) == ACK_OK && id != 7 &&
             id != 70)
        Merge(unit, &c, id);
    Acknowledge(unit, idText, code, &c);
}
