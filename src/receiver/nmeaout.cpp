// Standard NMEA 0183 sentences from what a unit reported. The decoders hand
// over their fields; NmeaSource keeps them per port; every 023 builds the
// epoch from the sentence table below. Numbers are written by hand in fixed
// point (no printf on this path): the unit's own number of decimals is kept,
// and a value the unit left empty stays an empty field.
#include "receiver/nmeaout.h"
#include "app/cycle.h"
#include "receiver/scan.h"
#include "tui/fields.h"
#include <math.h>
#include <string.h>

NmeaSourceRec NmeaSource[2];
uint8_t NmeaWanted[2];
static void NoNmeaSend(int, const char*, int) {}
void (*NmeaSendHook)(int, const char*, int) = NoNmeaSend;

static inline const char* Field(char* fields[], int k) { return fields[k + 1]; }

constexpr int32_t DAY_MS = 86400000, HALF_DAY_MS = 43200000;
// A date sentence this close to midnight may have been made on the other
// side of it from the last position.
constexpr int32_t MIDNIGHT_MARGIN_MS = 60000;
// Seconds a channel report (and the channel status as a whole) counts as
// current: the channel status comes every 5 s.
constexpr double CHANNEL_SILENCE_S = 16.0;
constexpr double RADIANS_PER_ARC_MINUTE = 0.0002908882086657216;
constexpr double HALF_PI = 1.5707963267948966, FULL_PI = 3.141592653589793;
constexpr double ANGLE_MARGIN = 1e-12;
// Larger magnitudes are no value a unit reports: the field stays empty.
constexpr double NUMBER_LIMIT = 1e9;
// Dilutions are shown as the top window shows them: 99.9 at most.
constexpr double DOP_SHOWN_MAX = 99.9;
constexpr double KMH_PER_KNOT = 1.852;

void NmeaSourceReset(int port) {
    NmeaSourceRec* s = &NmeaSource[port];
    memset(s, 0, sizeof *s);
    s->TimeMs = -1;
    s->Latitude = s->Longitude = s->Height = s->Course = s->Speed = NOVAL_DOUBLE;
    s->NavMode = -1;
    s->Hdop = s->Vdop = s->Pdop = NOVAL_DOUBLE;
    s->SatsUsed = NOVAL_INT;
    s->DateAnchor = -1;
}

// ---- taking what the unit reports ---------------------------------------------

// Digits after the decimal point of a number field, at most most.
static int8_t DecimalsOf(const char* text, int most) {
    const char* point = strchr(text, '.');
    if (!point) return 0;
    int n = 0;
    while (point[1 + n] >= '0' && point[1 + n] <= '9') n++;
    return (int8_t)(n < most ? n : most);
}

static double Bounded(double v) { return v != NOVAL_DOUBLE && fabs(v) < NUMBER_LIMIT ? v : NOVAL_DOUBLE; }

// $PXKRG,000,NAV,09,07  status, satellites visible, satellites used
void NmeaTakeStatus(char* fields[], int port) {
    if (!NmeaWanted[port]) return;
    int16_t used = ScanInt(Field(fields, 3));
    NmeaSource[port].SatsUsed = used >= 0 && used <= 99 ? used : (int16_t)NOVAL_INT;
}

void NmeaTakeHeightReference(int reference, int port) {
    if (NmeaWanted[port] && (reference == 0 || reference == 1)) NmeaSource[port].HeightKnown = 1;
}

// A dilution field; no value when empty, negative or beyond any dilution.
static double Dilution(const char* text) {
    double v = Bounded(ScanReal(text));
    return v >= 0 ? v : NOVAL_DOUBLE;
}

// $PXKRG,022,,00.9,01.2,01.7  (unused), EDOP, NDOP, VDOP
void NmeaTakeDilutions(char* fields[], int port) {
    if (!NmeaWanted[port]) return;
    NmeaSourceRec* s = &NmeaSource[port];
    double e = Dilution(Field(fields, 2)), n = Dilution(Field(fields, 3)), v = Dilution(Field(fields, 4));
    s->Hdop = e != NOVAL_DOUBLE && n != NOVAL_DOUBLE ? sqrt(e * e + n * n) : NOVAL_DOUBLE;
    s->Vdop = v;
    s->Pdop = s->Hdop != NOVAL_DOUBLE && v != NOVAL_DOUBLE ? sqrt(s->Hdop * s->Hdop + v * v) : NOVAL_DOUBLE;
}

// Channel status texts that say the satellite is used in the fix; every
// other status (TRK, SRCH, ...) is a satellite in view only.
static const char* const UsedStatusTexts[] = {"NAV", "DGPS", "CORR", 0};

static int UsedStatus(const char* text) {
    for (int i = 0; UsedStatusTexts[i]; i++)
        if (strcmp(text, UsedStatusTexts[i]) == 0) return 1;
    return 0;
}

// An integer field within [low, high], else NOVAL_INT.
static int16_t IntIn(const char* text, int low, int high) {
    int16_t v = ScanInt(text);
    return v != NOVAL_INT && v >= low && v <= high ? v : (int16_t)NOVAL_INT;
}

// $PXKRG,100,01,03,045,68,43,3.20,0.013,2.0,15,NAV,0.3,0.4  channel, PRN,
// azimuth, elevation, signal to noise, ..., status, ...
void NmeaTakeChannel(char* fields[], int port) {
    if (!NmeaWanted[port]) return;
    int channel = ScanInt(Field(fields, 1));
    if (channel < 1 || channel > CHANNEL_COUNT) return;
    NmeaSourceRec* s = &NmeaSource[port];
    NmeaChannelRec* c = &s->Channels[channel];
    int16_t prn = ScanInt(Field(fields, 2));
    c->Prn = prn > 0 && prn <= 999 ? prn : 0;
    c->Azimuth = IntIn(Field(fields, 3), 0, 359);
    c->Elevation = IntIn(Field(fields, 4), -90, 90);
    c->Snr = IntIn(Field(fields, 5), 0, 99);
    c->Used = (uint8_t)UsedStatus(Field(fields, 10));
    c->Until = timenow + CHANNEL_SILENCE_S;
    s->ChannelsUntil = c->Until;
}

// $PXKRG,533,15,06,24  day, month, two-digit year (UTC). The date holds at
// the last position's time, unless it was plainly made on the other side of
// midnight from it.
void NmeaTakeDate(char* fields[], int port) {
    if (!NmeaWanted[port]) return;
    int16_t day = DateToDays(ScanInt(Field(fields, 1)), ScanInt(Field(fields, 2)), ScanInt(Field(fields, 3)));
    if (day == 0) return;
    NmeaSourceRec* s = &NmeaSource[port];
    if (s->Date && s->DateAnchor >= 0) {
        if (s->DateAnchor >= DAY_MS - MIDNIGHT_MARGIN_MS && day == (int16_t)(s->Date + 1)) {
            s->DateAnchor = 0;         // made just after midnight
        } else if (s->DateAnchor < MIDNIGHT_MARGIN_MS && day == (int16_t)(s->Date - 1)) {
            return;                    // made just before it
        }
    }
    s->Date = day;
}

// hhmmss[.fff] in ms of the day, or -1.
static int32_t TimeOfDayMs(const char* text, int8_t* decimals) {
    int32_t v = ScanLong(text);
    if (v == NOVAL_LONG || v < 0) return -1;
    int32_t h = v / 10000, m = (v / 100) % 100, sec = v % 100;
    if (h > 23 || m > 59 || sec > 60) return -1;
    *decimals = DecimalsOf(text, 3);
    int32_t ms = 0;
    const char* point = strchr(text, '.');
    for (int i = 0; i < 3; i++) {
        ms *= 10;
        if (i < *decimals) ms += point[1 + i] - '0';
    }
    return (3600 * h + 60 * m + sec) * 1000 + ms;
}

static double AngleIn(double angle, double limit) {
    return angle != NOVAL_DOUBLE && fabs(angle) <= limit + ANGLE_MARGIN ? angle : NOVAL_DOUBLE;
}

// $PXKRG,023,101523.00,5954.0000,N,01042.0000,E,100.23,123.4,0.31,3,,,0
// time, latitude, longitude, height, course, knots, mode, -, -, height reference
void NmeaTakePosition(char* fields[], int count, int port) {
    if (!NmeaWanted[port]) return;
    NmeaSourceRec* s = &NmeaSource[port];
    s->TimeMs = TimeOfDayMs(Field(fields, 1), &s->TimeDecimals);
    s->Latitude = AngleIn(ScanLatLon(Field(fields, 2), Field(fields, 3)), HALF_PI);
    s->LatDecimals = DecimalsOf(Field(fields, 2), 6);
    s->Longitude = AngleIn(ScanLatLon(Field(fields, 4), Field(fields, 5)), FULL_PI);
    s->LonDecimals = DecimalsOf(Field(fields, 4), 6);
    s->Height = Bounded(ScanReal(Field(fields, 6)));
    s->HeightDecimals = DecimalsOf(Field(fields, 6), 4);
    s->Course = Bounded(ScanReal(Field(fields, 7)));
    s->CourseDecimals = DecimalsOf(Field(fields, 7), 4);
    s->Speed = Bounded(ScanReal(Field(fields, 8)));
    s->SpeedDecimals = DecimalsOf(Field(fields, 8), 4);
    s->NavMode = ScanByte(Field(fields, 9));
    if (count >= 14) NmeaTakeHeightReference(ScanByte(Field(fields, 12)), port);
    static char epoch[NMEA_EPOCH_SIZE];
    int length = NmeaBuildEpoch(port, epoch);
    if (length) NmeaSendHook(port, epoch, length);
}

// ---- the epoch ----------------------------------------------------------------

// What a navigation mode means in the sentences. Any mode not here (not
// navigating, a failure 51..58, an unknown value) is no fix.
struct NmeaModeRow {
    int16_t Mode;
    char    Quality;     // GGA fix quality
    char    FixType;     // GSA: 2 2D, 3 3D
    char    Letter;      // RMC and VTG mode: A autonomous, D differential, M known position
};
static const NmeaModeRow NmeaModes[] = {
    {2,  '1', '2', 'A'},   // 2D GPS
    {3,  '1', '3', 'A'},   // 3D GPS
    {4,  '2', '2', 'D'},   // 2D DGPS
    {5,  '2', '3', 'D'},   // 3D DGPS
    {8,  '7', '3', 'M'},   // position known: the position was entered, not measured
    {9,  '7', '3', 'M'},   // reference station at its surveyed position
    {10, '2', '2', 'D'},   // 2D P-DGPS
    {11, '2', '3', 'D'},   // 3D P-DGPS
};
static const NmeaModeRow NoFix = {-1, '0', '1', 'N'};

// The epoch as every builder sees it: derived once from the port's record.
struct NmeaEpoch {
    const NmeaSourceRec* Source;
    const NmeaModeRow*   Mode;
    int     Fix;               // a position to give
    int32_t Utc;               // ms of the day, -1 when the time is not known
    int16_t Date;              // UTC GpsDayNumber, 0 none
    int     ZoneKnown;
    int32_t ZoneMinutes;       // local time minus UTC
    int     HeightReference;   // 0 ellipsoid, 1 mean sea level, -1 not told
    int     Channels;          // the channel status is arriving
    int     InView;            // satellites in view (channel status arriving)
    int8_t  ViewChannels[CHANNEL_COUNT];   // their channels, in channel order
};

// ---- writing fields -------------------------------------------------------------

static char* PutText(char* p, const char* text) {
    while (*text) *p++ = *text++;
    return p;
}

static const char DigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// v in decimal with at least digits digits. Most fields are one to three
// digits: those take the short way.
static char* PutUnsigned(char* p, uint64_t v, int digits) {
    if (v < 100 && digits <= 2) {
        if (v < 10 && digits < 2) {
            *p = (char)('0' + v);
            return p + 1;
        }
        memcpy(p, DigitPairs + 2 * v, 2);
        return p + 2;
    }
    if (v < 1000 && digits == 3) {
        *p = (char)('0' + v / 100);
        memcpy(p + 1, DigitPairs + 2 * (v % 100), 2);
        return p + 3;
    }
    char tmp[24];
    int n = 0;
    do {
        tmp[n++] = (char)('0' + v % 10);
        v /= 10;
    } while (v);
    while (n < digits) tmp[n++] = '0';
    while (n) *p++ = tmp[--n];
    return p;
}

static const uint64_t PowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

// v with decimals places, rounded; nothing for no value.
static char* PutFixed(char* p, double v, int decimals) {
    if (v == NOVAL_DOUBLE) return p;
    uint64_t scale = PowersOfTen[decimals];
    int64_t scaled = llround(v * (double)scale);
    if (scaled < 0) *p++ = '-';
    uint64_t a = scaled < 0 ? (uint64_t)-scaled : (uint64_t)scaled;
    p = PutUnsigned(p, a / scale, 1);
    if (decimals) {
        *p++ = '.';
        p = PutUnsigned(p, a % scale, decimals);
    }
    return p;
}

static char* PutInt(char* p, int16_t v, int digits) {
    if (v == NOVAL_INT) return p;
    if (v < 0) *p++ = '-';
    return PutUnsigned(p, (uint64_t)(v < 0 ? -v : v), digits);
}

// hhmmss with the unit's decimals of seconds; nothing when unknown.
static char* PutTime(char* p, const NmeaEpoch* e) {
    if (e->Utc < 0) return p;
    int32_t s = e->Utc / 1000;
    p = PutUnsigned(p, (uint64_t)(s / 3600), 2);
    p = PutUnsigned(p, (uint64_t)(s / 60 % 60), 2);
    p = PutUnsigned(p, (uint64_t)(s % 60), 2);
    int decimals = e->Source->TimeDecimals;
    if (decimals) {
        *p++ = '.';
        p = PutUnsigned(p, (uint64_t)(e->Utc % 1000) / PowersOfTen[3 - decimals], decimals);
    }
    return p;
}

// ddmm.mmmm,N or dddmm.mmmm,E (",," without a position).
static char* PutAngle(char* p, double angle, int degreeDigits, int decimals, char positive, char negative,
                      int fix) {
    if (!fix || angle == NOVAL_DOUBLE) return PutText(p, ",");
    uint64_t scale = PowersOfTen[decimals];
    uint64_t units = (uint64_t)llround(fabs(angle) / RADIANS_PER_ARC_MINUTE * (double)scale);
    uint64_t perDegree = 60 * scale;
    p = PutUnsigned(p, units / perDegree, degreeDigits);
    p = PutUnsigned(p, units % perDegree / scale, 2);
    if (decimals) {
        *p++ = '.';
        p = PutUnsigned(p, units % scale, decimals);
    }
    *p++ = ',';
    *p++ = angle < 0 ? negative : positive;
    return p;
}

static char* PutDop(char* p, double dop) {
    if (dop == NOVAL_DOUBLE) return p;
    return PutFixed(p, dop > DOP_SHOWN_MAX ? DOP_SHOWN_MAX : dop, 1);
}

// ddmmyy (RMC) or dd,mm,yyyy (ZDA); nothing (",," for ZDA) without a date.
static char* PutDate(char* p, const NmeaEpoch* e, int zda) {
    if (!e->Date) return zda ? PutText(p, ",,") : p;
    int day, month, year;
    DaysToDate(e->Date, &day, &month, &year);
    p = PutUnsigned(p, (uint64_t)day, 2);
    if (zda) *p++ = ',';
    p = PutUnsigned(p, (uint64_t)month, 2);
    if (zda) *p++ = ',';
    return PutUnsigned(p, (uint64_t)(zda ? year : year % 100), zda ? 4 : 2);
}

// ---- the sentence builders ---------------------------------------------------------

// Each writes the fields of one sentence after its address and comma, and
// gives the end, or 0 when there is no such part (only GSV has parts past 0).
typedef char* (*NmeaBuilder)(char* p, const NmeaEpoch* e, int part);

// time, lat, N, lon, E, quality, satellites used, HDOP, altitude, M,
// geoid separation, M, age, station. A height above the ellipsoid is the
// altitude with a separation of 0.0 (no geoid model: altitude plus
// separation is the ellipsoid height); one above sea level leaves the
// separation empty.
static char* BuildGga(char* p, const NmeaEpoch* e, int part) {
    if (part) return 0;
    const NmeaSourceRec* s = e->Source;
    p = PutTime(p, e);
    *p++ = ',';
    p = PutAngle(p, s->Latitude, 2, s->LatDecimals, 'N', 'S', e->Fix);
    *p++ = ',';
    p = PutAngle(p, s->Longitude, 3, s->LonDecimals, 'E', 'W', e->Fix);
    *p++ = ',';
    *p++ = e->Mode->Quality;
    *p++ = ',';
    p = PutInt(p, s->SatsUsed, 2);
    *p++ = ',';
    p = PutDop(p, s->Hdop);
    *p++ = ',';
    if (e->Fix && s->Height != NOVAL_DOUBLE && e->HeightReference >= 0) {
        p = PutFixed(p, s->Height, s->HeightDecimals);
        p = PutText(p, e->HeightReference == 0 ? ",M,0.0,M,," : ",M,,,,");
    } else {
        p = PutText(p, ",,,,,");
    }
    return p;
}

// time, status, lat, N, lon, E, knots, course, date, magnetic variation, E/W, mode
static char* BuildRmc(char* p, const NmeaEpoch* e, int part) {
    if (part) return 0;
    const NmeaSourceRec* s = e->Source;
    p = PutTime(p, e);
    *p++ = ',';
    *p++ = e->Fix ? 'A' : 'V';
    *p++ = ',';
    p = PutAngle(p, s->Latitude, 2, s->LatDecimals, 'N', 'S', e->Fix);
    *p++ = ',';
    p = PutAngle(p, s->Longitude, 3, s->LonDecimals, 'E', 'W', e->Fix);
    *p++ = ',';
    if (e->Fix) p = PutFixed(p, s->Speed, s->SpeedDecimals);
    *p++ = ',';
    if (e->Fix) p = PutFixed(p, s->Course, s->CourseDecimals);
    *p++ = ',';
    p = PutDate(p, e, 0);
    p = PutText(p, ",,,");
    *p++ = e->Mode->Letter;
    return p;
}

// course true, T, course magnetic, M, knots, N, km/h, K, mode
static char* BuildVtg(char* p, const NmeaEpoch* e, int part) {
    if (part) return 0;
    const NmeaSourceRec* s = e->Source;
    int course = e->Fix && s->Course != NOVAL_DOUBLE, speed = e->Fix && s->Speed != NOVAL_DOUBLE;
    if (course) p = PutFixed(p, s->Course, s->CourseDecimals);
    p = PutText(p, course ? ",T,,M," : ",,,,");
    if (speed) {
        p = PutFixed(p, s->Speed, s->SpeedDecimals);
        p = PutText(p, ",N,");
        p = PutFixed(p, s->Speed * KMH_PER_KNOT, s->SpeedDecimals);
        p = PutText(p, ",K,");
    } else {
        p = PutText(p, ",,,,");
    }
    *p++ = e->Mode->Letter;
    return p;
}

enum { GSA_PRNS = 12 };

// A (the unit chooses 2D or 3D), fix type, up to 12 PRNs used, PDOP, HDOP, VDOP
static char* BuildGsa(char* p, const NmeaEpoch* e, int part) {
    if (part) return 0;
    const NmeaSourceRec* s = e->Source;
    p = PutText(p, "A,");
    *p++ = e->Mode->FixType;
    int listed = 0;
    for (int c = 1; c <= CHANNEL_COUNT && e->Fix && e->Channels && listed < GSA_PRNS; c++) {
        const NmeaChannelRec* ch = &s->Channels[c];
        if (!ch->Prn || !ch->Used || ch->Until < timenow) continue;
        *p++ = ',';
        p = PutInt(p, ch->Prn, 2);
        listed++;
    }
    for (; listed < GSA_PRNS; listed++) *p++ = ',';
    *p++ = ',';
    p = PutDop(p, s->Pdop);
    *p++ = ',';
    p = PutDop(p, s->Hdop);
    *p++ = ',';
    return PutDop(p, s->Vdop);
}

// time, day, month, year, local zone hours, minutes (local time minus UTC)
static char* BuildZda(char* p, const NmeaEpoch* e, int part) {
    if (part) return 0;
    p = PutTime(p, e);
    *p++ = ',';
    p = PutDate(p, e, 1);
    *p++ = ',';
    if (e->ZoneKnown) {
        int32_t z = e->ZoneMinutes;
        if (z < 0) *p++ = '-';
        int32_t a = z < 0 ? -z : z;
        p = PutUnsigned(p, (uint64_t)(a / 60), 2);
        *p++ = ',';
        p = PutUnsigned(p, (uint64_t)(a % 60), 2);
    } else {
        *p++ = ',';
    }
    return p;
}

enum { GSV_SATS_PER_SENTENCE = 4 };

// sentences, this one, satellites in view, then per satellite PRN,
// elevation, azimuth, SNR; only while the channel status arrives.
static char* BuildGsv(char* p, const NmeaEpoch* e, int part) {
    if (!e->Channels) return 0;
    int n = e->InView;
    int sentences = n ? (n + GSV_SATS_PER_SENTENCE - 1) / GSV_SATS_PER_SENTENCE : 1;
    if (part >= sentences) return 0;
    p = PutUnsigned(p, (uint64_t)sentences, 1);
    *p++ = ',';
    p = PutUnsigned(p, (uint64_t)part + 1, 1);
    *p++ = ',';
    p = PutUnsigned(p, (uint64_t)n, 2);
    for (int i = part * GSV_SATS_PER_SENTENCE; i < n && i < (part + 1) * GSV_SATS_PER_SENTENCE; i++) {
        const NmeaChannelRec* ch = &e->Source->Channels[e->ViewChannels[i]];
        *p++ = ',';
        p = PutInt(p, ch->Prn, 2);
        *p++ = ',';
        p = PutInt(p, ch->Elevation, 2);
        *p++ = ',';
        p = PutInt(p, ch->Azimuth, 3);
        *p++ = ',';
        p = PutInt(p, ch->Snr, 2);
    }
    return p;
}

struct NmeaSentenceRow { const char* Address; NmeaBuilder Build; };
// ORDER: the order of the sentences in an epoch.
static const NmeaSentenceRow NmeaSentences[] = {
    {"GPGGA", BuildGga},
    {"GPRMC", BuildRmc},
    {"GPVTG", BuildVtg},
    {"GPGSA", BuildGsa},
    {"GPZDA", BuildZda},
    {"GPGSV", BuildGsv},   // one sentence per four satellites in view
};
constexpr int NMEA_SENTENCES = sizeof NmeaSentences / sizeof NmeaSentences[0];
static_assert(NMEA_SENTENCES + (int)CHANNEL_COUNT / GSV_SATS_PER_SENTENCE - 1 <= (int)NMEA_EPOCH_SIZE / NMEA_SENTENCE_MAX,
              "an epoch's sentences fit the epoch buffer");

// The longest sentence a builder can write before the length check: every
// field is bounded (numbers below NUMBER_LIMIT with at most 6 decimals).
enum { SENTENCE_SCRATCH = 320 };

static const char HexDigits[] = "0123456789ABCDEF";

// "$" address "," fields "*" checksum CR LF at out; 0 when it would pass
// 82 characters.
static int FrameSentence(char* out, const char* address, const char* fields, int length) {
    if (1 + 5 + 1 + length + 5 > NMEA_SENTENCE_MAX) return 0;
    char* p = out;
    *p++ = '$';
    p = PutText(p, address);
    *p++ = ',';
    memcpy(p, fields, length);
    p += length;
    unsigned sum = 0;
    for (const char* c = out + 1; c < p; c++) sum ^= (unsigned char)*c;
    *p++ = '*';
    *p++ = HexDigits[sum >> 4 & 15];
    *p++ = HexDigits[sum & 15];
    *p++ = '\r';
    *p++ = '\n';
    return (int)(p - out);
}

static const NmeaModeRow* ModeOf(int mode) {
    for (const NmeaModeRow& m : NmeaModes)
        if (m.Mode == mode) return &m;
    return &NoFix;
}

// The UTC time of day of the epoch, and the date moved on over midnight.
static void EpochTime(NmeaSourceRec* s, const UnitStateRec* u, NmeaEpoch* e) {
    e->Utc = -1;
    if (s->TimeMs >= 0 && u->TimeSettingsKnown) {
        int64_t utc = s->TimeMs - (u->TimeMode == 1 ? (int64_t)u->LocalOffset * 1000 : 0);
        e->Utc = (int32_t)((utc % DAY_MS + DAY_MS) % DAY_MS);
    }
    if (e->Utc >= 0) {
        if (s->Date && s->DateAnchor >= 0 && e->Utc < s->DateAnchor - HALF_DAY_MS) s->Date = (int16_t)(s->Date + 1);
        else if (s->Date && s->DateAnchor >= 0 && e->Utc > s->DateAnchor + HALF_DAY_MS) s->Date = (int16_t)(s->Date - 1);
        s->DateAnchor = e->Utc;
    }
    e->Date = s->Date;
    e->ZoneKnown = u->TimeSettingsKnown;
    e->ZoneMinutes = (int32_t)lround(u->LocalOffset / 60.0);
}

int NmeaBuildEpoch(int port, char* out) {
    NmeaSourceRec* s = &NmeaSource[port];
    const UnitStateRec* u = &UnitState[port];
    NmeaEpoch e;
    e.Source = s;
    e.Mode = ModeOf(s->NavMode);
    e.Fix = e.Mode != &NoFix && s->Latitude != NOVAL_DOUBLE && s->Longitude != NOVAL_DOUBLE;
    if (!e.Fix) e.Mode = &NoFix;
    EpochTime(s, u, &e);
    e.HeightReference = s->HeightKnown ? u->HeightReference : -1;
    e.Channels = s->ChannelsUntil >= timenow && s->ChannelsUntil > 0;
    e.InView = 0;
    for (int c = 1; c <= CHANNEL_COUNT && e.Channels; c++)
        if (s->Channels[c].Prn && s->Channels[c].Until >= timenow) e.ViewChannels[e.InView++] = (int8_t)c;
    int length = 0;
    for (const NmeaSentenceRow& row : NmeaSentences) {
        for (int part = 0;; part++) {
            char fields[SENTENCE_SCRATCH];
            char* end = row.Build(fields, &e, part);
            if (!end) break;
            length += FrameSentence(out + length, row.Address, fields, (int)(end - fields));
        }
    }
    return length;
}
