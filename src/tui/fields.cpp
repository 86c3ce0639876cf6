// Field conversions: the display text of a field's value (Fld2C) and the
// conversion of an entered text back into the value (C2Fld), with the rules
// that keep every text inside the field's width. Also which fields exist on
// the screen, and the list of masked text variables.
#include "tui/fields.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/fatal.h"
#include "app/settings.h"

// ---- which fields exist ----------------------------------------------------

int FieldDrawn(const FldDesc* field) {
    if (field->flags & FF_HIDDEN) return 0;
    if (!(field->unitMask & UnitState[CurrentPort & 1].UnitType)) return 0;
    if ((field->flags & FF_DEBUG) && !DebugEnabled) return 0;
    return 1;
}

int FieldActive(const FldDesc* field) {
    return !(field->flags & FF_READONLY) && FieldDrawn(field);
}

static const void* MaskedValues[MASKED_FIELDS_MAX];
static int MaskedCount;

int MaskTextField(const void* value) {
    for (int i = 0; i < MaskedCount; i++)
        if (MaskedValues[i] == value) return 1;
    if (MaskedCount >= MASKED_FIELDS_MAX) {
        FatalError("Too many masked fields in MaskTextField");
        return 0;
    }
    MaskedValues[MaskedCount++] = value;
    return 1;
}

int FieldMasked(const FldDesc* field, const void* value) {
    if (field->type != FT_TEXT) return 0;
    const void* var = value ? value : field->value;
    for (int i = 0; i < MaskedCount; i++)
        if (MaskedValues[i] == var) return 1;
    return 0;
}

// ---- Fld2C -------------------------------------------------------------------

// Longest text that printf can make of a double with up to FIELD_TEXT_MAX
// decimals: 309 digits, sign, point and the decimals.
enum { REAL_TEXT = 400 };

// "%.*f" of x into t (REAL_TEXT), with fewer decimals when only the decimals
// make it longer than w; gives the length, which may still exceed w.
static int RealInWidth(char* t, double x, int w, int prec) {
    if (prec > FIELD_TEXT_MAX) prec = FIELD_TEXT_MAX;
    int n = FormatFixed(t, REAL_TEXT, x, 0, prec, 0);
    if (n > w && n - prec <= w) n = FormatFixed(t, REAL_TEXT, x, w, prec - (n - w), FIXED_LEFT);
    return n;
}

static int ChoiceText(char* t, const FldDesc* field, int index, int mark, int w) {
    const char* text = "????";
    if (index >= 0 && index < field->prec && field->choices && field->choices[index])
        text = field->choices[index];
    if (mark && IsBlank(text)) text = "____";
    return StrCopyN(t, text, w + 1);
}

static int BitsText(char* t, unsigned bits, int w) {
    if (w < 16 && (bits >> w) != 0) return StrCopyN(t, "????", w + 1);
    for (int i = 0; i < w; i++) {
        int bit = w - 1 - i;
        t[i] = (bit < 16 && (bits >> bit) & 1) ? '1' : '0';
    }
    t[w] = 0;
    return w;
}

// The text of the value before alignment, into t (REAL_TEXT); gives its length.
static int ValueText(char* t, const FldDesc* field, const void* var, int mark, int w) {
    int n = 0, number = 0, negative = 0;
    t[0] = 0;
    switch (field->type) {
    case FT_CHOICE: return ChoiceText(t, field, *(const int8_t*)var, mark, w);
    case FT_TEXT: {
        const char* s = (const char*)var;
        while (n < w && s[n]) { t[n] = (unsigned char)s[n] < 32 ? ' ' : s[n]; n++; }
        t[n] = 0;
        return n;
    }
    case FT_INT: {
        int16_t v = *(const int16_t*)var;
        if (v == NOVAL_INT) return 0;
        n = snprintf(t, REAL_TEXT, "%i", v), number = 1, negative = v < 0;
        break;
    }
    case FT_LONG: {
        int32_t v = *(const int32_t*)var;
        if (v == NOVAL_LONG) return 0;
        n = snprintf(t, REAL_TEXT, "%li", (long)v), number = 1, negative = v < 0;
        break;
    }
    case FT_DOUBLE: {
        double v = *(const double*)var;
        if (v == NOVAL_DOUBLE) return 0;
        n = RealInWidth(t, v, w, field->prec), number = 1, negative = v < 0;
        break;
    }
    case FT_FLOAT: {
        float v = *(const float*)var;
        if (v == NOVAL_FLOAT) return 0;
        n = RealInWidth(t, v, w, field->prec), number = 1, negative = v < 0;
        break;
    }
    case FT_LAT: case FT_LON: {
        double v = *(const double*)var;
        if (v == NOVAL_DOUBLE) return 0;
        return field->type == FT_LAT ? LatText(t, v, field->prec) : LonText(t, v, field->prec);
    }
    case FT_TIME: return TimeText(t, *(const int32_t*)var);
    case FT_DATE: return DateText(t, *(const int16_t*)var);
    case FT_BITS: return BitsText(t, *(const uint16_t*)var, w);
    default:
        FatalError("Bad field type in Fld2C");
        return 0;
    }
    if (number && n > w) {
        OverflowNines(t, w, negative);
        n = w;
    }
    return n;
}

int Fld2C(char* buf, const FldDesc* field, const void* value, int mark) {
    buf[0] = 0;
    if (field->type == FT_BUTTON) return 0;
    const void* var = value ? value : field->value;
    if (!var) return 0;
    int w = field->width;
    if (w > FIELD_TEXT_MAX) {
        FatalError("Field too long in Fld2C");
        return 0;
    }
    char t[REAL_TEXT];
    int n = ValueText(t, field, var, mark, w);
    if (n > (int)sizeof t - 1) n = sizeof t - 1;
    int lead = 0;
    if (field->flags & FF_RIGHT) lead = w - n;
    else if (field->type == FT_CHOICE) lead = (w - n) / 2;
    if (lead < 0) lead = 0;
    if (n > w - lead) n = w - lead;
    memset(buf, ' ', lead);
    memcpy(buf + lead, t, n);
    int len = lead + n;
    if (field->type != FT_TEXT)
        while (len < w) buf[len++] = ' ';
    buf[len] = 0;
    return len;
}

// ---- C2Fld -------------------------------------------------------------------

static int OnlyBlanksFrom(const char* s) {
    while (isspace((unsigned char)*s)) s++;
    return *s == 0;
}

// A number read as "%d %n" would read it, kept within [lo, hi]. Gives 1 when
// accepted; *read tells whether a number was there.
static int ReadInteger(const char* text, long lo, long hi, long* v, int* read) {
    char* end;
    errno = 0;
    long x = strtol(text, &end, 10);
    *read = end != text;
    if (!*read) return 1;
    if (errno == ERANGE || x < lo || x > hi) { *read = 0; return 0; }
    *v = x;
    return OnlyBlanksFrom(end);
}

// A real number within [-limit, limit]; read and stored as ReadInteger does.
static int ReadReal(const char* text, double limit, double* v, int* read) {
    const char* end;
    double x = 0;
    int finite = ReadRealText(text, &end, &x);
    *read = end != text;
    if (!*read) return 1;
    if (!finite || std::fabs(x) > limit) { *read = 0; return 0; }
    *v = x;
    return OnlyBlanksFrom(end);
}

static int BitsFromText(uint16_t* var, const char* text) {
    unsigned v = 0;
    int ok = 1;
    for (const char* p = text; *p; p++) {
        if (*p == '1') v = (v << 1) | 1;
        else if (*p == '0' || *p == ' ') v <<= 1;
        else { ok = 0; break; }
    }
    *var = (uint16_t)v;
    return ok;
}

// The limits in radians, computed as ParseLatLon computes its result, so that
// 90 and 180 degrees themselves are taken.
constexpr double ANGLE_PI = 3.14159265358979323846;
constexpr double LATITUDE_LIMIT = 90.0 * ANGLE_PI / 180.0;
constexpr double LONGITUDE_LIMIT = 180.0 * ANGLE_PI / 180.0;

// Numbers beyond the range of their type are rejected and not stored: a
// 16-bit field never takes the wrapped remainder of a longer number.
int C2Fld(void* value, const FldDesc* field, const char* text) {
    void* var = value ? value : field->value;
    if (!var) return 0;
    int read = 0, ok = 1, err = 0;
    long l = 0;
    double d = 0;
    switch (field->type) {
    case FT_TEXT: {
        int w = field->width < FIELD_TEXT_MAX ? field->width : FIELD_TEXT_MAX;
        StrCopyN((char*)var, text, w + 1);
        return 1;
    }
    case FT_INT:
        ok = ReadInteger(text, INT16_MIN, INT16_MAX, &l, &read);
        if (read) *(int16_t*)var = (int16_t)l;
        return ok;
    case FT_LONG:
        ok = ReadInteger(text, INT32_MIN, INT32_MAX, &l, &read);
        if (read) *(int32_t*)var = (int32_t)l;
        return ok;
    case FT_DOUBLE:
        ok = ReadReal(text, DBL_MAX, &d, &read);
        if (read) *(double*)var = d;
        return ok;
    case FT_FLOAT:
        ok = ReadReal(text, FLT_MAX, &d, &read);
        if (read) *(float*)var = (float)d;
        return ok;
    case FT_LAT: case FT_LON: {
        // No place lies beyond 90 degrees of latitude or 180 of longitude.
        double v = ParseLatLon(text, &err);
        *(double*)var = v;
        return !err && std::fabs(v) <= (field->type == FT_LAT ? LATITUDE_LIMIT : LONGITUDE_LIMIT);
    }
    case FT_TIME:
        *(int32_t*)var = ParseTime(text);
        return *(int32_t*)var != NOVAL_TIME;
    case FT_DATE:
        *(int16_t*)var = ParseDate(text);
        return *(int16_t*)var != 0;
    case FT_BITS:
        return BitsFromText((uint16_t*)var, text);
    default:
        FatalError("Unrecognized field type in C2Fld");
        return 0;
    }
}
