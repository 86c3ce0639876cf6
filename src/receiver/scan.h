// The field scanners and the display-field formatter that every decoder
// shares: a received field text in, a value or a fixed-width screen text out.
// No scanner ever fails on what a unit sent: an empty or non-numeric field
// gives the field type's no-value marker.
// Owns the one static buffer of FitField (the next call overwrites it).
#pragma once
#include <cstdint>

// Flag bits of FitField.
enum {
    FIT_SKIP_BLANKS = 1,   // drop the input's leading blanks first
    FIT_RIGHT       = 2,   // right-justify with leading blanks (else pad at the end)
    FIT_NUMERIC     = 4    // drop leading zeros and keep the sign; overflow shows nines
};

// The longest text FitField returns; wider requests are capped to it.
enum { FIT_WIDTH_MAX = 41 };

// Gives text as exactly width characters (0..41) in a static buffer. Numeric
// texts lose leading zeros ("007" -> "7", "-00.5" -> "-0.5", "000" -> "0");
// a text too long for width is cut, except that a numeric text without a
// decimal point within its first width + 1 characters becomes width nines.
const char* FitField(const char* text, int width, int flags);

// A latitude or longitude field "dddmm.mmmm" with its hemisphere letter, in
// radians, south and west negative; the unset double when either text is
// empty (or the value is not a finite number).
double ScanLatLon(const char* value, const char* hemisphere);

// A real field; the unset double (the most negative finite double) when the
// field is empty or does not read as a finite number. A field without a
// number reads as 0, as the unit's own scanners do.
double ScanReal(const char* text);
// The same for a single-precision variable: the unset float when empty, and
// values beyond the float range are held at its largest finite magnitude.
float  ScanFloat(const char* text);

// Integer fields (leading blanks and a sign allowed; the digits wrap in 32
// bits rather than overflow).
// The number as a signed byte (its low 8 bits), or -1 when there is none.
int8_t  ScanByte(const char* text);
// The number in 32 bits, or NOVAL_LONG (0x80000001) when there is none.
int32_t ScanLong(const char* text);
// The number in 16 bits (its low 16 bits); NOVAL_INT (-32767) for an empty
// field, 0 for a field without digits.
int16_t ScanInt(const char* text);
