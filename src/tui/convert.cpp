// Text forms of numbers, angles, times and dates: the sentence-field forms
// used by the sentence builders, the display forms used by the decoders and
// status windows, and the parsers of what the operator types.
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/console.h"
#include "tui/fields.h"

enum { NUMBER_TEXT = 400 };   // room for any double in "%f" form with 80 decimals
static const double ANGLE_DEGREES_MAX = 999;  // keeps an absurd angle's text within 16 characters
enum { ANGLE_TEXT_SIZE = 16 };
static const double PI = 3.14159265358979323846;
// A degree, minute or second count beyond this is no part of an angle; it is
// refused before any arithmetic, so that the sum never overflows.
static const double ANGLE_PART_MAX = 1e6;

// ---- fixed-point text -----------------------------------------------------------

// The digits of v (at least one) at out; gives their count.
static int PutWhole(char* out, uint64_t v) {
    char d[24];
    int n = 0;
    do d[n++] = (char)('0' + (int)(v % 10)), v /= 10; while (v > 0);
    for (int i = 0; i < n; i++) out[i] = d[n - 1 - i];
    return n;
}

enum { FIXED_FAST_PREC_MAX = 9 };

// "%.*f" of x with prec decimals (0..9) into t, worked out exactly in whole
// numbers: |x| is m / 2^shift, and m x 10^prec / 2^shift is rounded to the
// nearest, a tie to the even one, as printf rounds. Only for |x| below 2^53,
// where m x 10^prec fits 128 bits; gives 0 (nothing written) otherwise.
static int FixedExact(char* t, double x, int prec) {
    static const uint64_t Scale[FIXED_FAST_PREC_MAX + 1] = {1,      10,      100,      1000,      10000,
                                                           100000, 1000000, 10000000, 100000000, 1000000000};
    double a = std::fabs(x);
    if (prec < 0 || prec > FIXED_FAST_PREC_MAX || !(a < 9007199254740992.0)) return 0;
    int e;
    double f = std::frexp(a, &e);                 // a = f x 2^e, f in [0.5, 1) or 0
    uint64_t m = (uint64_t)std::ldexp(f, 53);     // exact: f has 53 bits at most
    int shift = 53 - e;                           // a = m / 2^shift, shift >= 0
    unsigned __int128 p = (unsigned __int128)m * Scale[prec], q = 0;
    if (shift == 0) {
        q = p;
    } else if (shift < 128) {
        q = p >> shift;
        unsigned __int128 rest = p - (q << shift), half = (unsigned __int128)1 << (shift - 1);
        if (rest > half || (rest == half && (q & 1))) q++;
    }   // else below half of the last place: 0
    // The whole part is below 2^53; q itself mostly fits 64 bits as well.
    uint64_t whole = (q >> 64) == 0 ? (uint64_t)q / Scale[prec] : (uint64_t)(q / Scale[prec]);
    int n = 0;
    if (std::signbit(x)) t[n++] = '-';
    n += PutWhole(t + n, whole);
    if (prec > 0) {
        t[n++] = '.';
        uint64_t fraction = (uint64_t)(q - (unsigned __int128)whole * Scale[prec]);
        for (int i = prec - 1; i >= 0; i--, fraction /= 10) t[n + i] = (char)('0' + fraction % 10);
        n += prec;
    }
    return n;
}

int FormatFixed(char* out, int size, double x, int width, int prec, int flags) {
    char t[NUMBER_TEXT];
    std::to_chars_result r = {t, std::errc::value_too_large};
    int exact = std::isfinite(x) ? FixedExact(t, x, prec) : 0;
    if (exact) r = {t + exact, std::errc()};
    else if (std::isfinite(x) && prec >= 0) r = std::to_chars(t, t + sizeof t, x, std::chars_format::fixed, prec);
    if (r.ec != std::errc()) {
        // Infinities, NaN and texts beyond the buffer: printf itself.
        if (flags & FIXED_LEFT) return snprintf(out, size, "%-*.*f", width, prec, x);
        if (flags & FIXED_ZEROS) return snprintf(out, size, "%0*.*f", width, prec, x);
        return snprintf(out, size, "%*.*f", width, prec, x);
    }
    int n = (int)(r.ptr - t);
    int pad = width > n ? width - n : 0;
    char text[NUMBER_TEXT + FIELD_TEXT_MAX + 2];
    if (n + pad > (int)sizeof text - 1) return snprintf(out, size, "%*.*f", width, prec, x);
    int k = 0;
    if (flags & FIXED_LEFT) {
        memcpy(text, t, n);
        memset(text + n, ' ', pad);
        k = n + pad;
    } else if (flags & FIXED_ZEROS) {
        int sign = t[0] == '-';
        memcpy(text, t, sign);
        memset(text + sign, '0', pad);
        memcpy(text + sign + pad, t + sign, n - sign);
        k = n + pad;
    } else {
        memset(text, ' ', pad);
        memcpy(text + pad, t, n);
        k = n + pad;
    }
    if (size > 0) {
        int copy = k < size - 1 ? k : size - 1;
        memcpy(out, text, copy);
        out[copy] = 0;
    }
    return k;
}

// ---- sentence-field forms ------------------------------------------------------

static int FmtReal(char* out, double x, int width, int prec) {
    if (prec < 0) prec = 0;
    if (prec > FIELD_TEXT_MAX) prec = FIELD_TEXT_MAX;
    char t[NUMBER_TEXT];
    int n = FormatFixed(t, sizeof t, x, 0, prec, FIXED_LEFT);
    if (n > width && n - prec <= width) n = FormatFixed(t, sizeof t, x, 0, prec - (n - width), FIXED_LEFT);
    if (n > width || n >= (int)sizeof t) return 0;
    memcpy(out, t, n + 1);
    return n;
}

int FmtDoubleField(char* out, double x, int width, int prec) {
    if (x == NOVAL_DOUBLE || !std::isfinite(x)) return 0;
    return FmtReal(out, x, width, prec);
}

int FmtFloatField(char* out, float x, int width, int prec) {
    if (x == NOVAL_FLOAT || !std::isfinite(x)) return 0;
    return FmtReal(out, x, width, prec);
}

static int FmtWhole(char* out, long v, int width) {
    char t[16];
    int n = snprintf(t, sizeof t, "%-li", v);
    if (n > width) return 0;
    memcpy(out, t, n + 1);
    return n;
}

int FmtIntField(char* out, int16_t v, int width) {
    if (v == NOVAL_INT) return 0;
    return FmtWhole(out, v, width);
}

int FmtLongField(char* out, int32_t v, int width) {
    if (v == NOVAL_LONG) return 0;
    return FmtWhole(out, v, width);
}

// ---- angles ------------------------------------------------------------------

struct AngleParts { int deg; double min; int width; int prec; };

// Half a unit of the last of prec (0..5) decimals of a minute, in degrees:
// what rounds the minutes, worked out once for each number of decimals.
static double MinuteRounding(int prec) {
    static const struct Table {
        double Half[6];
        Table() {
            for (int p = 0; p < 6; p++) Half[p] = 0.5 * std::pow(10.0, -p) / 60.0;
        }
    } table;
    return table.Half[prec];
}

// Whole degrees and minutes of |x| for prec decimals of the minutes; minutes
// that would round to 60 carry into the degrees.
static AngleParts SplitAngle(double x, int prec) {
    AngleParts a;
    if (prec < 1) { a.prec = 0; a.width = 2; }
    else if (prec > 5) { a.prec = 5; a.width = 8; }
    else { a.prec = prec; a.width = prec + 3; }
    // Clamped in radians first: a huge stored angle must not overflow here.
    double rad = std::fabs(x);
    double deg = rad > ANGLE_DEGREES_MAX * PI / 180.0 ? ANGLE_DEGREES_MAX : rad * 180.0 / PI;
    double d = std::floor(deg + MinuteRounding(a.prec));
    a.deg = (int)d;
    a.min = (deg - d) * 60.0;
    if (a.min < 0) a.min = 0;
    return a;
}

// Builds an angle's text piece by piece, as snprintf into 16 bytes would:
// cut to 15 characters, the whole length given.
struct AngleWriter {
    char* Out;
    int Length;
    void Put(char c) {
        if (Length < ANGLE_TEXT_SIZE - 1) Out[Length] = c;
        Length++;
    }
    void Digits(int v, int least) {   // "%0*d" of a non-negative v
        char d[12];
        int n = 0;
        do d[n++] = (char)('0' + v % 10), v /= 10; while (v > 0);
        while (n < least) d[n++] = '0';
        while (n > 0) Put(d[--n]);
    }
    void Minutes(const AngleParts& a) {   // "%0*.*f"
        char t[NUMBER_TEXT];
        int n = FormatFixed(t, sizeof t, a.min, a.width, a.prec, FIXED_ZEROS);
        for (int i = 0; i < n && i < (int)sizeof t - 1; i++) Put(t[i]);
    }
    int End() {
        Out[Length < ANGLE_TEXT_SIZE - 1 ? Length : ANGLE_TEXT_SIZE - 1] = 0;
        return Length;
    }
};

// "N 51 30.12340" ("%c %02i %0*.*f"), "W 000 07.56780" ("%c %03d %0*.*f").
static int AngleText(char* out, double x, int prec, int lon) {
    out[0] = 0;
    if (x == NOVAL_DOUBLE || !std::isfinite(x)) return 0;
    AngleParts a = SplitAngle(x, prec);
    AngleWriter w = {out, 0};
    w.Put(lon ? (x >= 0 ? 'E' : 'W') : (x >= 0 ? 'N' : 'S'));
    w.Put(' ');
    w.Digits(a.deg, lon ? 3 : 2);
    w.Put(' ');
    w.Minutes(a);
    return w.End();
}

int LatText(char* out, double x, int prec) { return AngleText(out, x, prec, 0); }
int LonText(char* out, double x, int prec) { return AngleText(out, x, prec, 1); }

// "5130.12340,N" ("%02i%0*.*f,%c"), "00007.56780,W" ("%03d%0*.*f,%c").
static int AngleNmea(double x, int prec, char* out, int lon) {
    if (x == NOVAL_DOUBLE || !std::isfinite(x)) { strcpy(out, ","); return 1; }
    AngleParts a = SplitAngle(x, prec);
    AngleWriter w = {out, 0};
    w.Digits(a.deg, lon ? 3 : 2);
    w.Minutes(a);
    w.Put(',');
    w.Put(lon ? (x < 0 ? 'W' : 'E') : (x < 0 ? 'S' : 'N'));
    return w.End();
}

int LatNmea(double x, int prec, char* out) { return AngleNmea(x, prec, out, 0); }
int LonNmea(double x, int prec, char* out) { return AngleNmea(x, prec, out, 1); }

// ---- time and date -----------------------------------------------------------

// "%02i" of v in 0..99.
static void PutTwoDigits(char* out, int v) {
    out[0] = (char)('0' + v / 10);
    out[1] = (char)('0' + v % 10);
}

int TimeText(char* out, int32_t s) {
    if (s == NOVAL_TIME) { strcpy(out, "  :  :  "); return 8; }
    // Any other value is read as a time of day, so the text is always 8 long.
    int32_t t = s % 86400;
    if (t < 0) t += 86400;
    PutTwoDigits(out, (int)(t / 3600));
    out[2] = ':';
    PutTwoDigits(out + 3, (int)(t / 60 % 60));
    out[5] = ':';
    PutTwoDigits(out + 6, (int)(t % 60));
    out[8] = 0;
    return 8;
}

int DateText(char* out, int16_t n) {
    if (n == 0) { strcpy(out, "  /  /    "); return 10; }
    int day, month, year;
    DaysToDate(n, &day, &month, &year);
    if (month < 0 || month > 99 || day < 0 || day > 99 || year < 1000 || year > 9999) {
        snprintf(out, 11, "%02i/%02i/%4i", month, day, year);
        return 10;
    }
    PutTwoDigits(out, month);
    out[2] = '/';
    PutTwoDigits(out + 3, day);
    out[5] = '/';
    PutTwoDigits(out + 6, year / 100);
    PutTwoDigits(out + 8, year % 100);
    out[10] = 0;
    return 10;
}

// ---- numbers at the text cursor ----------------------------------------------

void OverflowNines(char* buf, int width, int negative) {
    if (width < 0) width = 0;
    memset(buf, '9', width);
    if (negative && width > 0) buf[0] = '-';
    buf[width] = 0;
}

int PutReal(double x, int width, int prec) {
    if (width < 0) width = 0;
    if (width > FIELD_TEXT_MAX) width = FIELD_TEXT_MAX;
    if (prec < 0) prec = 0;
    if (prec > FIELD_TEXT_MAX) prec = FIELD_TEXT_MAX;
    char t[NUMBER_TEXT];
    if (x == NOVAL_DOUBLE) {
        memset(t, ' ', width);
        ConWriteN(t, width);
        return 0;
    }
    int n = FormatFixed(t, sizeof t, x, width, prec, 0);
    if (n > width && n - prec <= width) n = FormatFixed(t, sizeof t, x, width, prec - (n - width), 0);
    int fitted = n <= width;
    if (!fitted) {
        OverflowNines(t, width, x < 0);
        n = width;
    }
    ConWriteN(t, n);
    return fitted;
}

int PutLong(int32_t v, int width) {
    if (width < 0) width = 0;
    if (width > FIELD_TEXT_MAX) width = FIELD_TEXT_MAX;
    char t[FIELD_BUF + 16];
    int n = snprintf(t, sizeof t, "%*ld", width, (long)v);
    if (n > width) {
        // An int32 is at most 11 characters, so width is at most 10 here.
        ConWriteN(v < 0 ? "-999999999" : "999999999", width);
        return 0;
    }
    ConWriteN(t, n);
    return 1;
}

// ---- entry forms -------------------------------------------------------------

static const char* SkipBlanks(const char* p) {
    while (*p == ' ' || *p == '\t') p++;
    return p;
}

// +1 for a north or east letter, -1 for south, west or "-", 0 for anything else.
static int HemisphereSign(char c) {
    switch (c) {
    case 'N': case 'n': case 'E': case 'e': return 1;
    case 'S': case 's': case 'W': case 'w': case '-': return -1;
    default: return 0;
    }
}

int ReadRealText(const char* text, const char** end, double* v) {
    const char* s = text;
    while (isspace((unsigned char)*s)) s++;
    int negative = *s == '-';
    if (*s == '+' || *s == '-') s++;
    if (*s == '-' || *s == '+') { *end = text; return 0; }   // one sign only
    double x = 0;
    std::from_chars_result r = std::from_chars(s, s + strlen(s), x, std::chars_format::general);
    if (r.ec == std::errc::invalid_argument) { *end = text; return 0; }
    *end = r.ptr;
    if (r.ec == std::errc::result_out_of_range) {
        // Too small for a double reads as 0, as the C library gives it;
        // too large is refused.
        const char* e = s;
        while (e < r.ptr && *e != 'e' && *e != 'E') e++;
        if (!(e + 1 < r.ptr && e[1] == '-')) return 0;
        x = 0;
    }
    if (!std::isfinite(x)) return 0;
    *v = negative ? -x : x;
    return 1;
}

// One part of an angle; a part that is no finite number of a sane size reads
// as NaN, which every range check refuses.
static double ReadNumber(const char** p) {
    const char* end;
    double v = 0;
    int ok = ReadRealText(*p, &end, &v);
    if (end == *p) return 0;   // no number: the part is absent
    *p = end;
    if (!ok || !(std::fabs(v) <= ANGLE_PART_MAX)) return NAN;
    return v;
}

double ParseLatLon(const char* text, int* error) {
    *error = 0;
    const char* p = SkipBlanks(text);
    if (!*p) *error = 1;
    int sign = HemisphereSign(*p);
    if (sign) p++;
    else sign = 1;
    double deg = ReadNumber(&p), min = ReadNumber(&p), sec = ReadNumber(&p);
    // The comparisons are written so that a NaN fails them too. Each part is
    // at most ANGLE_PART_MAX here, so the arithmetic below cannot overflow.
    if (!(deg >= 0 && deg <= 180) || !(min >= 0 && min < 60) || !(sec >= 0 && sec < 60)) *error = 1;
    double v = deg + min / 60.0 + sec / 3600.0;
    p = SkipBlanks(p);
    if (int trailing = HemisphereSign(*p)) {
        sign = trailing;
        p++;
    }
    p = SkipBlanks(p);
    if (*p) *error = 1;
    v = v * PI / 180.0;
    return sign < 0 ? -v : v;
}

// Reads the integers of "%d c %d c %d %n": each after optional white space,
// separated by the character sep with optional white space around it, and
// nothing but white space after the last. Gives 1 when all three were read.
static int ReadThree(const char* text, char sep, long v[3]) {
    const char* p = text;
    for (int i = 0; i < 3; i++) {
        if (i > 0) {
            while (isspace((unsigned char)*p)) p++;
            if (*p != sep) return 0;
            p++;
        }
        char* end;
        errno = 0;
        v[i] = strtol(p, &end, 10);
        if (end == p || errno == ERANGE) return 0;
        p = end;
    }
    while (isspace((unsigned char)*p)) p++;
    return *p == 0;
}

int32_t ParseTime(const char* text) {
    long v[3];
    if (!ReadThree(text, ':', v)) return NOVAL_TIME;
    if (v[0] < 0 || v[0] > 23 || v[1] < 0 || v[1] > 59 || v[2] < 0 || v[2] > 59) return NOVAL_TIME;
    return (int32_t)(v[0] * 3600 + v[1] * 60 + v[2]);
}

int16_t ParseDate(const char* text) {
    long v[3];
    if (!ReadThree(text, '/', v)) return 0;
    for (long x : v)
        if (x < -100000 || x > 100000) return 0;   // far outside any date
    return DateToDays((int)v[1], (int)v[0], (int)v[2]);
}
