// The sentences a simulated unit sends: live reports built from the simulated
// sky (status, position, dilutions, channels, date, oscillator, beacon), the
// identification sentences, and settings reports kept as text that the
// unit's commands change. Also the few standard NMEA sentences of its list.
// Which product sends which sentence is in ReportTable.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "siminternal.h"

typedef int (*ReportBuilder)(SimUnit* unit, double t, char* out, int cap);

struct ReportRow {
    int16_t       Id;
    uint16_t      Types;    // unit types that send it
    ReportBuilder Build;    // 0: a settings report kept in the unit's Stored table
};

// Settings reports as a unit comes from the factory; the first row whose
// types include the unit's type is taken.
struct StoredDefault { int16_t Id; uint16_t Types; const char* Body; };
static const StoredDefault StoredDefaults[] = {
    {4,   SIM_ALL,   "0,0,,2.000,1.000,5,10,10,U,60"},
    {34,  SIM_ALL & ~SIM_T7412, "0,0,1,304.0,2,1"},
    {37,  SIM_ALL & ~SIM_T2600, "4,2"},
    {39,  SIM_ALL,   "0,0,0,0,0,0,0,0"},
    {41,  SIM_ALL,   ","},
    {50,  SIM_REFS,  "1,2,8,0,0,1,0,101,300,600,5,0,0"},
    {53,  SIM_NAVS,  "2,60,0,0,8,0,0,,,"},
    {70,  SIM_ALL,   "9600,N,8,9600,N,8,4800,N,8,4800,N,8"},
    {71,  SIM_T2600, "1,2,0,3,0,0,0,0"},
    {71,  SIM_NAVS,  "1,2,0,3,4,0,0,0"},
    {71,  SIM_REFS,  "1,2,3,0,4,0,0,0"},
    {74,  SIM_ALL & ~SIM_T2600, "1,0,0,0,0,0,0,0,0,0"},   // navigation results (type 8) on
    {523, SIM_NAVS,  "D,U,V,100,0,0,0"},
    {523, SIM_REFS,  "K,U,V,100,0,0,0"},
    {524, SIM_T2600, "+,-,-,-,-,-,0,0,0,0,0"},   // navigation results on
    {527, SIM_T2600, ",,,0"},
    {532, SIM_ALL,   "30,0,0,0"},
};
enum { STORED_DEFAULTS = sizeof StoredDefaults / sizeof StoredDefaults[0] };

SimStored* SimFindStored(const SimUnit* unit, int id) {
    for (int i = 0; i < unit->StoredCount; i++)
        if (unit->Stored[i].Id == id) return const_cast<SimStored*>(&unit->Stored[i]);
    return 0;
}

static void AddStoredRows(SimUnit* unit, uint16_t type) {
    for (int i = 0; i < STORED_DEFAULTS; i++) {
        const StoredDefault* d = &StoredDefaults[i];
        if (!(d->Types & type) || SimFindStored(unit, d->Id)) continue;
        if (unit->StoredCount >= SIM_STORED_MAX) return;
        SimStored* s = &unit->Stored[unit->StoredCount++];
        s->Id = d->Id;
        snprintf(s->Body, sizeof s->Body, "%s", d->Body);
    }
}

// Fills the Stored table with the factory settings of the unit's type. A
// 7512 keeps the reports of both of its modes, those of its present mode
// first, so that a change of operating mode finds its settings.
void SimInitStored(SimUnit* unit) {
    unit->StoredCount = 0;
    AddStoredRows(unit, unit->TypeBit);
    if (unit->TypeBit & (SIM_T7512NAV | SIM_T7512REF)) AddStoredRows(unit, SIM_T7512NAV | SIM_T7512REF);
    SimStored* beacon = SimFindStored(unit, 34);
    if (beacon && unit->BeaconAttached) beacon->Body[0] = '1';
    SimStored* nav = SimFindStored(unit, 523);
    if (nav) nav->Body[0] = unit->OperatingMode == 1 ? 'K' : 'D';
}

// "ddmm.mmmm,N" or "dddmm.mmmm,E" with decimals of minutes, rounded once.
static void FormatLatLon(char* out, int cap, double deg, int degDigits, int decimals, char pos, char neg) {
    char hemi = deg < 0 ? neg : pos;
    long scale = 1;
    for (int i = 0; i < decimals; i++) scale *= 10;
    long total = lround(fabs(deg) * 60.0 * scale);
    long whole = total / (60 * scale);
    long minutes = total - whole * 60 * scale;
    int n = snprintf(out, cap, "%0*ld%02ld.%0*ld,%c", degDigits, whole, minutes / scale, decimals,
                     minutes % scale, hemi);
    if (n >= cap) out[0] = 0;   // an absurd position gives an empty field, never a cut one
}

void SimFormatLatLon(char* out, int cap, double deg, int degDigits, int decimals, char pos, char neg) {
    FormatLatLon(out, cap, deg, degDigits, decimals, pos, neg);
}

// v as it is written with decimals places: a unit never sends "-0.0" for a
// small negative value, so one that rounds to zero is plain zero.
static double Signed(double v, int decimals) {
    double half = 0.5 * pow(10.0, -decimals);
    return fabs(v) < half ? 0.0 : v;
}

static int Frame(char* out, int cap, int id, const char* body) {
    return SimFrameSentence(out, cap, id, body);
}

// Time of day of the unit's clock, local when the unit works in local time.
static void TimeOfDay(const SimUnit* unit, double t, int local, int* hh, int* mm, double* ss) {
    int day, month, year;
    double utc = SimUtcNow(unit, t);
    if (local) {
        char f[16];
        SimStored* s = SimFindStored(unit, 4);
        SimGetField(s ? s->Body : "", 9, f, sizeof f);
        utc += atoi(f) * 60.0;
    }
    SimUtcToCalendar(utc, &day, &month, &year, hh, mm, ss);
}

static int LocalTime(const SimUnit* unit) {
    char f[4];
    SimStored* s = SimFindStored(unit, 4);
    SimGetField(s ? s->Body : "", 8, f, sizeof f);
    return f[0] == 'L';
}

static int HeightReference(const SimUnit* unit) {
    char f[4];
    SimStored* s = SimFindStored(unit, 4);
    SimGetField(s ? s->Body : "", 1, f, sizeof f);
    return f[0] == '1';
}

static int BeaconOn(const SimUnit* unit) {
    SimStored* s = SimFindStored(unit, 34);
    return s && s->Body[0] == '1';
}

// $PXKRG,000,NAV,09,07  status code, satellites visible, satellites used
static int Build000(SimUnit* unit, double t, char* out, int cap) {
    char body[64];
    int visible, used;
    SimNavCounts(unit, t, &visible, &used);
    const char* status = used < 4 ? "TRK" : unit->OperatingMode == 1 ? "COR" : "NAV";
    snprintf(body, sizeof body, "%s,%02d,%02d", status, visible, used);
    return Frame(out, cap, 0, body);
}

// Broadcast health of the simulated constellation: satellite 8 is unhealthy
// and satellite 32 has no almanac.
static char AlmanacHealth(int prn) { return prn == 32 ? '0' : prn == 8 ? '-' : '+'; }

// $PXKRG,006,H,U,+,-,...  32 health overrides: natural (H healthy, U unhealthy), + include, - exclude
static int Build006(SimUnit* unit, double t, char* out, int cap) {
    char body[80];
    int n = 0;
    for (int prn = 1; prn <= 32; prn++) {
        char c = unit->HealthOverride[prn - 1];
        body[n++] = c == '+' || c == '-' ? c : AlmanacHealth(prn) == '-' ? 'U' : 'H';
        body[n++] = ',';
    }
    body[n - 1] = 0;
    return Frame(out, cap, 6, body);
}

// $PXKRG,014,2,19,304.0,,,12,1234,3  signal status, SNR, kHz, -, -, version, received, corrected
static int Build014(SimUnit* unit, double t, char* out, int cap) {
    char body[96], freq[16];
    SimStored* s = SimFindStored(unit, 34);
    SimGetField(s ? s->Body : "", 3, freq, sizeof freq);
    long age = (long)(t - unit->StartTime);
    if (unit->BeaconAttached)
        snprintf(body, sizeof body, "2,%02d,%s,,,12,%ld,%ld", 19 + (int)(2.0 * sin(t / 47.0)), freq,
                 age, age / 97);
    else
        snprintf(body, sizeof body, "0,00,%s,,,,0,0", freq);
    return Frame(out, cap, 14, body);
}

// $PXKRG,015,1234,12  corrections decoded, parity errors
static int Build015(SimUnit* unit, double t, char* out, int cap) {
    char body[48];
    long age = (long)(t - unit->StartTime);
    int receiving = unit->OperatingMode == 0 && unit->BeaconAttached && BeaconOn(unit);
    snprintf(body, sizeof body, "%ld,%ld", receiving ? age : 0L, receiving ? age / 97 : 0L);
    return Frame(out, cap, 15, body);
}

// $PXKRG,022,,00.9,01.2,01.7  (unused), EDOP, NDOP, VDOP
static int Build022(SimUnit* unit, double t, char* out, int cap) {
    char body[48];
    double e, n, v;
    SimNavDops(unit, t, &e, &n, &v);
    snprintf(body, sizeof body, ",%04.1f,%04.1f,%04.1f", e, n, v);
    return Frame(out, cap, 22, body);
}

// $PXKRG,023,101523.00,5954.0000,N,01042.0000,E,100.23,123.4,0.31,3,,,0
// time, latitude, longitude, height, course, knots, mode, -, -, height reference
static int Build023(SimUnit* unit, double t, char* out, int cap) {
    SimNavFix fix;
    SimNavPosition(unit, t, &fix);
    int hh, mm;
    double ss;
    TimeOfDay(unit, t, LocalTime(unit), &hh, &mm, &ss);
    char lat[24], lon[24], body[160];
    FormatLatLon(lat, sizeof lat, fix.LatDeg, 2, 4, 'N', 'S');
    FormatLatLon(lon, sizeof lon, fix.LonDeg, 3, 4, 'E', 'W');
    int href = HeightReference(unit);
    double height = fix.Height - (href ? SimNavGeoid() : 0.0);
    int visible, used;
    SimNavCounts(unit, t, &visible, &used);
    SimStored* s = SimFindStored(unit, 523);
    int mode = used < 4 ? 51 : unit->OperatingMode == 1 ? 9 : (s && s->Body[0] == 'K') ? 8
             : (unit->BeaconAttached && BeaconOn(unit)) ? 5 : 3;
    mode = SimImNavMode(unit, mode);
    int n = snprintf(body, sizeof body, "%02d%02d%05.2f,%s,%s,%.2f,%.1f,%.2f,%d,,", hh, mm,
                     floor(ss * 100.0) / 100.0, lat, lon, Signed(height, 2), fix.CourseDeg, fix.SpeedKnots, mode);
    if (unit->TypeBit != SIM_T2600) snprintf(body + n, sizeof body - n, ",%d", href);
    return Frame(out, cap, 23, body);
}

// $PXKRG,030,4.20,2.10  software and baseband versions
static int Build030(SimUnit* unit, double t, char* out, int cap) {
    char body[32];
    snprintf(body, sizeof body, "%s,%s", unit->Product->Software, unit->Product->Baseband);
    return Frame(out, cap, 30, body);
}

// $PXKRG,033,5957.0000,N,01027.0000,E,120.0,701,0  heard reference station
static int Build033(SimUnit* unit, double t, char* out, int cap) {
    char body[96], lat[24], lon[24];
    if (!(unit->BeaconAttached && BeaconOn(unit))) return Frame(out, cap, 33, ",,,,,,");
    FormatLatLon(lat, sizeof lat, unit->BaseLat + 0.05, 2, 4, 'N', 'S');
    FormatLatLon(lon, sizeof lon, unit->BaseLon - 0.25, 3, 4, 'E', 'W');
    snprintf(body, sizeof body, "%s,%s,120.0,701,0", lat, lon);
    return Frame(out, cap, 33, body);
}

// $PXKRG,035,4.20,2.10,2612,000,0,2241  versions, product code, option, mode, product number
static int Build035(SimUnit* unit, double t, char* out, int cap) {
    char body[64];
    snprintf(body, sizeof body, "%s,%s,%s,000,%d,%d", unit->Product->Software, unit->Product->Baseband,
             unit->Product->Code, unit->OperatingMode, unit->Product->ProductNumber);
    return Frame(out, cap, 35, body);
}

// Packs one beacon almanac entry (18 hex characters, RTCM type 7 layout).
static void PackAlmanac(char* out, double latDeg, double lonDeg, int range, double kHz, int health,
                        int station, int rate, int fsk, int async, int edac) {
    const double PI = 3.14159265358979323846;
    long la = lround(latDeg * PI / 180.0 * 20857.58264036488);
    long lo = lround(lonDeg * PI / 180.0 * 10430.689880408216);
    int f = (int)((kHz - 190.0) * 10.0 + 0.5);
    unsigned char b[9];
    b[0] = (la >> 8) & 0xFF;
    b[1] = la & 0xFF;
    b[2] = (lo >> 8) & 0xFF;
    b[3] = lo & 0xFF;
    b[4] = (range >> 2) & 0xFF;
    b[5] = ((range & 3) << 6) | ((f >> 6) & 0x3F);
    b[6] = ((f & 0x3F) << 2) | (health & 3);
    b[7] = (station >> 2) & 0xFF;
    b[8] = ((station & 3) << 6) | ((rate & 7) << 3) | (fsk << 2) | (async << 1) | edac;
    for (int i = 0; i < 9; i++) snprintf(out + 2 * i, 3, "%02X", b[i]);
}

// $PXKRG,040,,<18 hex characters per station>  beacon almanac heard by the
// receiver; empty without a working beacon receiver.
static int Build040(SimUnit* unit, double t, char* out, int cap) {
    char body[64] = ",";
    if (!(unit->BeaconAttached && BeaconOn(unit))) return Frame(out, cap, 40, body);
    PackAlmanac(body + 1, 59.95, 10.45, 300, 304.0, 0, 701, 2, 0, 0, 1);
    PackAlmanac(body + 19, 58.10, 6.60, 250, 313.5, 0, 702, 2, 0, 0, 1);
    return Frame(out, cap, 40, body);
}

// $PXKRG,052,-0.412  oscillator offset in parts per million
static int Build052(SimUnit* unit, double t, char* out, int cap) {
    char body[24];
    snprintf(body, sizeof body, "%.3f", Signed(SimNavOscillator(unit, t), 3));
    return Frame(out, cap, 52, body);
}

static int Build060(SimUnit* unit, double t, char* out, int cap) { return SimBuildModulator(unit, out, cap); }
static int Build036(SimUnit* unit, double t, char* out, int cap) { return SimBuildSurvey(unit, t, out, cap); }
static int Build027(SimUnit* unit, double t, char* out, int cap) { return SimBuildRtcm(unit, t, out, cap); }

// $PXKRG,100,01,03,045,68,43,3.20,0.013,2.0,15,NAV,0.3,0.4  one per channel
// channel, PRN, azimuth, elevation, SNR, correction, rate, age, IODE, status, residual, latency
static int Build100(SimUnit* unit, double t, char* out, int cap) {
    int used = 0;
    for (int c = 1; c <= unit->Product->Channels; c++) {
        SimSat sat;
        char body[128];
        SimNavChannel(unit, t, c, &sat);
        if (!sat.Prn) {
            snprintf(body, sizeof body, "%02d,00,,,,,,,,SRCH,,", c);
        } else {
            const char* status = !sat.Used ? "TRK" : unit->OperatingMode == 1 ? "COR" : "NAV";
            char corr[48] = ",,";
            if (sat.Correction != 0.0)
                snprintf(corr, sizeof corr, "%.2f,%.3f,%.1f", Signed(sat.Correction, 2), Signed(sat.Rate, 3),
                         fmod(t, 7.0));
            snprintf(body, sizeof body, "%02d,%02d,%03d,%02d,%02d,%s,%02X,%s,%.1f,%.1f", c, sat.Prn,
                     sat.Azimuth, sat.Elevation, sat.Snr, corr, sat.Iode, status, Signed(sat.Residual, 1), 0.4);
        }
        int n = Frame(out + used, cap - used, 100, body);
        if (!n) break;
        used += n;
    }
    return used;
}

// $PXKRG,502,<32 almanac health>,<32 ephemeris health>  + healthy, - unhealthy,
// 0 no data; the ephemeris of the tracked satellites only. A health override
// replaces the health of a satellite the unit has data of.
static int Build502(SimUnit* unit, double t, char* out, int cap) {
    char body[80];
    for (int prn = 1; prn <= 32; prn++) {
        SimSat sat;
        int tracked = 0;
        for (int c = 1; c <= unit->Product->Channels; c++)
            if (SimNavChannel(unit, t, c, &sat) && sat.Prn == prn) tracked = 1;
        char natural = AlmanacHealth(prn), forced = unit->HealthOverride[prn - 1];
        char almanac = natural != '0' && (forced == '+' || forced == '-') ? forced : natural;
        body[prn - 1] = almanac;
        body[33 + prn - 1] = tracked ? almanac : '0';
    }
    body[32] = ',';
    body[65] = 0;
    return Frame(out, cap, 502, body);
}

// $PXKRG,533,15,06,24  day, month, two-digit year (UTC)
static int Build533(SimUnit* unit, double t, char* out, int cap) {
    int day, month, year, hh, mm;
    double ss;
    char body[24];
    SimUtcToCalendar(SimUtcNow(unit, t), &day, &month, &year, &hh, &mm, &ss);
    snprintf(body, sizeof body, "%02d,%02d,%02d", day, month, year % 100);
    return Frame(out, cap, 533, body);
}

static int SimBuildUserMessageReport(SimUnit* unit, double, char* out, int cap) {
    return SimBuildUserMessage(unit, out, cap);
}

static const ReportRow ReportTable[] = {
    {0,   SIM_ALL,   Build000},
    {4,   SIM_ALL,   0},
    {6,   SIM_ALL,   Build006},
    {14,  SIM_ALL & ~SIM_T7412, Build014},  // only while a beacon receiver is set present
    {15,  SIM_ALL,   Build015},
    {22,  SIM_ALL,   Build022},
    {23,  SIM_ALL,   Build023},
    {27,  SIM_ALL,   Build027},
    {30,  SIM_ALL,   Build030},
    {33,  SIM_NAVS,  Build033},
    {34,  SIM_ALL & ~SIM_T7412, 0},
    {35,  SIM_ALL,   Build035},
    {36,  SIM_ALL,   Build036},
    {37,  SIM_ALL & ~SIM_T2600, 0},
    {39,  SIM_ALL,   0},
    {40,  SIM_ALL & ~SIM_T7412, Build040},
    {41,  SIM_ALL,   0},
    {50,  SIM_REFS,  0},
    {51,  SIM_REFS,  SimBuildUserMessageReport},
    {52,  SIM_ALL & ~SIM_T2600, Build052},
    {53,  SIM_NAVS,  0},
    {60,  SIM_REFS,  Build060},
    {70,  SIM_ALL,   0},
    {71,  SIM_ALL,   0},
    {74,  SIM_ALL & ~SIM_T2600, 0},
    {100, SIM_ALL,   Build100},
    {502, SIM_ALL,   Build502},
    {523, SIM_ALL,   0},
    {524, SIM_T2600, 0},
    {527, SIM_T2600, 0},
    {532, SIM_ALL,   0},
    {533, SIM_ALL,   Build533},
    {-1,  0,         0},
};

static const ReportRow* FindReport(const SimUnit* unit, int id) {
    for (const ReportRow* r = ReportTable; r->Id >= 0; r++)
        if (r->Id == id) return (r->Types & unit->TypeBit) ? r : 0;
    return 0;
}

int SimReportSupported(const SimUnit* unit, int id) {
    const ReportRow* r = FindReport(unit, id);
    if (!r) return 0;
    if (id == 14 && !BeaconOn(unit)) return 0;
    if (!r->Build && !SimFindStored(unit, id)) return 0;
    return 1;
}

int SimBuildReport(SimUnit* unit, int id, double t, char* out, int cap) {
    if (!SimReportSupported(unit, id)) return 0;
    const ReportRow* r = FindReport(unit, id);
    if (r->Build) return r->Build(unit, t, out, cap);
    return Frame(out, cap, id, SimFindStored(unit, id)->Body);
}

// Standard NMEA output: the letters the unit's list takes.
static const char* const NmeaIds[] = {"GGA", "GLL", "GSA", "GSV", "RMC", "VTG", "ZDA", 0};

int SimNmeaKnown(const char* letters) {
    for (int i = 0; NmeaIds[i]; i++)
        if (strcmp(NmeaIds[i], letters) == 0) return 1;
    return 0;
}

static int NmeaDecimals(SimUnit* unit) {
    SimStored* s = SimFindStored(unit, 37);
    int d = s ? s->Body[0] - '0' : 4;
    return d >= 2 && d <= 4 ? d : 4;
}

enum { GSA_PRNS = 12, GSV_SATS_PER_SENTENCE = 4 };

// $GPGSA,A,3,05,12,,,,,,,,,,,2.1,1.2,1.7*hh  fix mode, the PRNs in use, PDOP, HDOP, VDOP
static int BuildGsa(SimUnit* unit, double t, double hdop, double vdop, char* out, int cap) {
    int visible, used;
    SimNavCounts(unit, t, &visible, &used);
    char body[160];
    int n = snprintf(body, sizeof body, "A,%d", used >= 4 ? 3 : used == 3 ? 2 : 1);
    int slots = 0;
    for (int c = 1; c <= unit->Product->Channels && c <= SIM_SATS && slots < GSA_PRNS; c++) {
        SimSat sat;
        SimNavChannel(unit, t, c, &sat);
        if (!sat.Prn || !sat.Used) continue;
        n += snprintf(body + n, sizeof body - n, ",%02d", sat.Prn);
        slots++;
    }
    for (; slots < GSA_PRNS; slots++) n += snprintf(body + n, sizeof body - n, ",");
    snprintf(body + n, sizeof body - n, ",%.1f,%.1f,%.1f", sqrt(hdop * hdop + vdop * vdop), hdop, vdop);
    return SimFrame(out, cap, "GPGSA", body);
}

// $GPGSV,3,1,11,05,45,123,40,...*hh  sentences, this one, satellites in view,
// then PRN, elevation, azimuth and SNR of up to four of them; one sentence
// (with no satellite) when none is in view.
static int BuildGsv(SimUnit* unit, double t, char* out, int cap) {
    SimSat sats[SIM_SATS];
    int visible = 0;
    for (int c = 1; c <= unit->Product->Channels && c <= SIM_SATS; c++) {
        SimSat sat;
        SimNavChannel(unit, t, c, &sat);
        if (sat.Prn) sats[visible++] = sat;
    }
    int sentences = visible ? (visible + GSV_SATS_PER_SENTENCE - 1) / GSV_SATS_PER_SENTENCE : 1;
    int written = 0;
    for (int k = 0; k < sentences; k++) {
        char body[160];
        int n = snprintf(body, sizeof body, "%d,%d,%02d", sentences, k + 1, visible);
        for (int i = k * GSV_SATS_PER_SENTENCE; i < visible && i < (k + 1) * GSV_SATS_PER_SENTENCE; i++)
            n += snprintf(body + n, sizeof body - n, ",%02d,%02d,%03d,%02d", sats[i].Prn, sats[i].Elevation,
                          sats[i].Azimuth, sats[i].Snr);
        int m = SimFrame(out + written, cap - written, "GPGSV", body);
        if (m == 0) return 0;   // the whole group or nothing
        written += m;
    }
    return written;
}

int SimBuildNmea(SimUnit* unit, const char* letters, double t, char* out, int cap) {
    if (!strcmp(letters, "GSV")) return BuildGsv(unit, t, out, cap);
    SimNavFix fix;
    SimNavPosition(unit, t, &fix);
    int hh, mm, day, month, year, visible, used;
    double ss;
    SimUtcToCalendar(SimUtcNow(unit, t), &day, &month, &year, &hh, &mm, &ss);
    SimNavCounts(unit, t, &visible, &used);
    double e, n, v;
    SimNavDops(unit, t, &e, &n, &v);
    double hdop = sqrt(e * e + n * n);
    char lat[24], lon[24], when[16], body[160];
    int d = NmeaDecimals(unit);
    FormatLatLon(lat, sizeof lat, fix.LatDeg, 2, d, 'N', 'S');
    FormatLatLon(lon, sizeof lon, fix.LonDeg, 3, d, 'E', 'W');
    snprintf(when, sizeof when, "%02d%02d%05.2f", hh, mm, floor(ss * 100.0) / 100.0);
    int quality = unit->BeaconAttached && BeaconOn(unit) ? 2 : 1;
    if (!strcmp(letters, "GGA"))
        snprintf(body, sizeof body, "%s,%s,%s,%d,%02d,%.1f,%.1f,M,%.1f,M,,", when, lat, lon, quality, used,
                 hdop, fix.Height - SimNavGeoid(), SimNavGeoid());
    else if (!strcmp(letters, "GLL"))
        snprintf(body, sizeof body, "%s,%s,%s,A", lat, lon, when);
    else if (!strcmp(letters, "GSA"))
        return BuildGsa(unit, t, hdop, v, out, cap);
    else if (!strcmp(letters, "RMC"))
        snprintf(body, sizeof body, "%s,A,%s,%s,%.1f,%.1f,%02d%02d%02d,,", when, lat, lon, fix.SpeedKnots,
                 fix.CourseDeg, day, month, year % 100);
    else if (!strcmp(letters, "VTG"))
        snprintf(body, sizeof body, "%.1f,T,,M,%.2f,N,%.2f,K", fix.CourseDeg, fix.SpeedKnots,
                 fix.SpeedKnots * 1.852);
    else if (!strcmp(letters, "ZDA"))
        snprintf(body, sizeof body, "%s,%02d,%02d,%04d,00,00", when, day, month, year);
    else
        return 0;
    char address[8];
    snprintf(address, sizeof address, "GP%s", letters);
    return SimFrame(out, cap, address, body);
}
