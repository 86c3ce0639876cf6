// Field scanners shared by the decoders: integers, reals, latitudes and
// longitudes read from sentence fields, and FitField, which makes a received
// text exactly as wide as its screen cell.
// Owns FitBuffer, the static result of FitField.
#include "receiver/scan.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>

#include "receiver/state.h"   // NOVAL_INT, NOVAL_LONG

// The unset markers of the real types (the most negative finite value).
static const double UNSET_DOUBLE = -DBL_MAX;
static const float  UNSET_FLOAT  = -FLT_MAX;

static const double RADIANS_PER_ARC_MINUTE = 0.0002908882086657216;

static char FitBuffer[FIT_WIDTH_MAX + 1];

// ---- FitField ----------------------------------------------------------

// Copies at most FIT_WIDTH_MAX characters of a numeric text into out without
// its leading '-' and '0' characters, then puts back one '0' when only zeros
// stood before the end or the point, and the '-' in front. Gives the length.
static int CopyNumeric(const char* text, char* out) {
    int len = 0;
    while (len < FIT_WIDTH_MAX && text[len]) len++;
    int i = 0, minus = 0, zero = 0;
    for (; i < len && (text[i] == '-' || text[i] == '0'); i++) {
        if (text[i] == '-') minus = 1;
        else zero = 1;
    }
    int n = 0;
    if (minus) out[n++] = '-';
    if (zero && (i == len || text[i] == '.')) out[n++] = '0';
    // Putting back a character needs one skipped, so n never exceeds len.
    for (; i < len; i++) out[n++] = text[i];
    return n;
}

static int CopyPlain(const char* text, char* out) {
    int n = 0;
    while (n < FIT_WIDTH_MAX && text[n]) {
        out[n] = text[n];
        n++;
    }
    return n;
}

const char* FitField(const char* text, int width, int flags) {
    if (width < 0) width = 0;
    if (width > FIT_WIDTH_MAX) width = FIT_WIDTH_MAX;
    if (!text) text = "";
    if (flags & FIT_SKIP_BLANKS)
        while (*text == ' ') text++;

    char work[FIT_WIDTH_MAX];
    int numeric = flags & FIT_NUMERIC;
    int n = numeric ? CopyNumeric(text, work) : CopyPlain(text, work);
    while (n > 0 && work[n - 1] == ' ') n--;

    char* start = work;
    if (n > width) {
        if (numeric) {
            while (n > 0 && *start == ' ') {
                start++;
                n--;
            }
            // A number too long for its cell keeps its integer digits by
            // losing decimals; without a point in reach it shows nines.
            if (n > width && !memchr(start, '.', (size_t)width + 1))
                memset(start, '9', (size_t)width);
        }
        if (n > width) n = width;
    }

    int pad = width - n;
    char* out = FitBuffer;
    if (flags & FIT_RIGHT) {
        memset(out, ' ', (size_t)pad);
        memcpy(out + pad, start, (size_t)n);
    } else {
        memcpy(out, start, (size_t)n);
        memset(out + n, ' ', (size_t)pad);
    }
    out[width] = '\0';
    return out;
}

// ---- reals ---------------------------------------------------------------

// Reads the leading real number of text (after blanks, with a sign) in the
// C conventions whatever the locale. A text without a number reads as 0. A
// number beyond the double range reads as infinity (as 0 when it is too
// small), without raising the overflow trap that a library scanner would.
static double ReadReal(const char* text) {
    const char* s = text;
    while (*s == ' ' || *s == '\t') s++;
    if (*s == '+' && s[1] != '-') s++;   // from_chars takes only a minus sign
    int negative = *s == '-';
    double v = 0.0;
    std::from_chars_result r = std::from_chars(s, s + strlen(s), v, std::chars_format::general);
    if (r.ec == std::errc::invalid_argument) return 0.0;
    if (r.ec == std::errc::result_out_of_range) {
        const char* e = s;
        while (e < r.ptr && *e != 'e' && *e != 'E') e++;
        int tiny = e + 1 < r.ptr && e[1] == '-';
        v = tiny ? 0.0 : HUGE_VAL;
        if (negative) v = -v;
    }
    return v;
}

double ScanReal(const char* text) {
    if (!*text) return UNSET_DOUBLE;
    double v = ReadReal(text);
    return std::isfinite(v) ? v : UNSET_DOUBLE;
}

float ScanFloat(const char* text) {
    double v = ScanReal(text);
    if (v == UNSET_DOUBLE) return UNSET_FLOAT;
    if (v > FLT_MAX) return FLT_MAX;
    if (v < -FLT_MAX) return -FLT_MAX;
    return (float)v;
}

// The value dddmm.mmmm counts whole degrees in hundreds: v - 40 * d is the
// angle in minutes (60 * d + mm.mmmm) for d = the integer part of v / 100.
double ScanLatLon(const char* value, const char* hemisphere) {
    if (!*value || !*hemisphere) return UNSET_DOUBLE;
    double v = ReadReal(value);
    if (!std::isfinite(v)) return UNSET_DOUBLE;
    double degrees;
    if (std::fabs(v) < 1e15) degrees = (double)((int64_t)v / 100);
    else degrees = std::trunc(v / 100.0);   // no integer holds it; no fraction left anyway
    double angle = (v - 40.0 * degrees) * RADIANS_PER_ARC_MINUTE;
    char h = hemisphere[0];
    if (h == 'S' || h == 's' || h == 'W' || h == 'w') angle = -angle;
    return angle;
}

// ---- integers --------------------------------------------------------------

// Reads blanks, a sign and decimal digits; the value wraps like the unit's
// 32-bit arithmetic instead of overflowing. Gives 0 when there are no digits.
static int ScanDecimal(const char* text, uint32_t* value) {
    const char* s = text;
    while (*s == ' ' || *s == '\t') s++;
    int negative = 0;
    if (*s == '-' || *s == '+') negative = *s++ == '-';
    if (*s < '0' || *s > '9') return 0;
    uint32_t v = 0;
    while (*s >= '0' && *s <= '9') v = v * 10u + (uint32_t)(*s++ - '0');
    *value = negative ? 0u - v : v;
    return 1;
}

int8_t ScanByte(const char* text) {
    uint32_t v;
    if (!ScanDecimal(text, &v)) return -1;
    return (int8_t)(uint8_t)v;
}

int32_t ScanLong(const char* text) {
    uint32_t v;
    if (!ScanDecimal(text, &v)) return NOVAL_LONG;
    return (int32_t)v;
}

int16_t ScanInt(const char* text) {
    if (!*text) return NOVAL_INT;
    uint32_t v;
    if (!ScanDecimal(text, &v)) return 0;
    return (int16_t)(uint16_t)v;
}
