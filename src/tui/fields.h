// Form field descriptors and the conversions between values and texts that
// the whole system shares: the display and entry texts of every field type,
// the sentence-field forms of numbers and angles, the display forms of
// latitude, longitude, time and date, the calendar of day numbers counted from
// 6 January 1980, small text helpers and the beacon almanac record unpacking.
// Owns the list of masked (password) text variables.
#pragma once
#include <cfloat>
#include <cstdint>

#include "receiver/state.h"   // NOVAL_INT, NOVAL_LONG, UnitState, CurrentPort, UT_ bits

// ---- field descriptors -------------------------------------------------

// Field types. ORDER: the codes are fixed; screens and tables store them.
enum FldType : uint8_t {
    FT_CHOICE = 1,   // int8_t index into choices
    FT_TEXT   = 2,   // char[width + 1]
    FT_INT    = 3,   // int16_t
    FT_DOUBLE = 4,   // double
    FT_FLOAT  = 5,   // float
    FT_LAT    = 6,   // double, radians, north positive
    FT_LON    = 7,   // double, radians, east positive
    FT_TIME   = 8,   // int32_t seconds of the day
    FT_DATE   = 9,   // int16_t GpsDayNumber
    FT_BUTTON = 10,  // no variable; the label is the button text
    FT_LONG   = 11,  // int32_t
    FT_BITS   = 12   // uint16_t, shown as width digits 0 and 1, lowest bit last
};

// Flag bits of FldDesc::flags.
enum FldFlag : uint8_t {
    FF_NOFRAME  = 0x01,  // no frame around the value
    FF_NOLABEL  = 0x02,  // no label; the value is placed and highlighted itself (table cells)
    FF_READONLY = 0x04,  // drawn, never entered
    FF_HIDDEN   = 0x08,  // neither drawn nor entered
    FF_CHANGED  = 0x10,  // changed on the screen and not yet sent
    FF_LOCAL    = 0x20,  // a PC-side value: taken when the operator leaves the field
    FF_DEBUG    = 0x40,  // exists only while "Enable DEBUG functions" is Yes
    FF_RIGHT    = 0x80   // right-aligned in width
};

// No-value markers: a variable holding one is shown blank and sent as an
// empty sentence field (NOVAL_INT and NOVAL_LONG come with the receiver state).
static_assert(NOVAL_INT == -32767 && NOVAL_LONG == -2147483647, "no-value markers");
constexpr float   NOVAL_FLOAT  = -FLT_MAX;
constexpr double  NOVAL_DOUBLE = -DBL_MAX;
constexpr int32_t NOVAL_TIME   = 90000;
constexpr int16_t NOVAL_DATE   = 0;
constexpr int8_t  NOVAL_CHOICE = -1;

constexpr int FIELD_TEXT_MAX = 80;          // longest value text of a field
constexpr int FIELD_BUF = FIELD_TEXT_MAX + 1;

// One form field. A form is an array of them ended by a row whose label is
// empty ({}). FormDraw sets width (choices, zero-width angles and buttons),
// labelRow and labelCol; the editors and screens change flags and may point
// value at another variable.
struct FldDesc {
    void*              value;     // the variable; nullptr for FT_BUTTON
    const char*        label;     // may hold line breaks; the button text of FT_BUTTON
    uint8_t            row, col;  // value position, 1-based
    uint8_t            width;     // characters of the value, at most 80
    uint8_t            prec;      // decimals (of the minutes for angles); choice count of FT_CHOICE
    const char* const* choices;   // FT_CHOICE texts, prec of them
    uint8_t            type;      // FldType
    uint8_t            flags;     // FldFlag bits
    uint8_t            labelRow, labelCol;
    uint8_t            unitMask;  // UnitType bits (UT_ALL for every unit) for which the field exists
};

// 1 when the field is drawn: not hidden, for the CurrentPort's unit, and not
// debug-only while the debug functions are off.
int FieldDrawn(const FldDesc* field);
// 1 when the field is drawn and can be entered (not read-only either).
int FieldActive(const FldDesc* field);

// Masked text variables (the modem passwords): drawn and edited as one
// asterisk per character. MaskTextField registers a variable (at most
// MASKED_FIELDS_MAX); FieldMasked tells whether a field shows value (or, with
// value empty, its own variable) masked.
enum { MASKED_FIELDS_MAX = 8 };
int  MaskTextField(const void* value);
int  FieldMasked(const FldDesc* field, const void* value);

// Display text of the value (value empty: the field's own variable) into buf
// (FIELD_BUF characters); gives its length. mark 1 shows a blank choice as "____".
int Fld2C(char* buf, const FldDesc* field, const void* value, int mark);
// Converts text into value (empty: the field's variable); gives 1 when the
// text is acceptable. The value is stored even when the result is 0.
int C2Fld(void* value, const FldDesc* field, const char* text);

// ---- sentence-field forms (0: nothing written, the field stays empty) -------

// out needs width + 1 characters; the texts are NUL-terminated.
int FmtDoubleField(char* out, double x, int width, int prec);
// printf's "%*.*f" of x into out (size bytes): the same text, several times
// faster (std::to_chars gives the same digits). FIXED_LEFT pads on the right
// ("%-*.*f"), FIXED_ZEROS with zeros after the sign ("%0*.*f"). Gives the
// length of the whole text, which is cut to size - 1 characters when it is
// longer, as snprintf does.
enum { FIXED_LEFT = 1, FIXED_ZEROS = 2 };
int FormatFixed(char* out, int size, double x, int width, int prec, int flags);
int FmtFloatField(char* out, float x, int width, int prec);
int FmtIntField(char* out, int16_t v, int width);
int FmtLongField(char* out, int32_t v, int width);
// "ddmm.mmm,N" and "dddmm.mmm,E"; out needs 16 characters.
int LatNmea(double x, int prec, char* out);
int LonNmea(double x, int prec, char* out);

// ---- display forms -----------------------------------------------------------

// "N 33 50.500" and "W 118 20.200"; out needs 16 characters.
int LatText(char* out, double x, int prec);
int LonText(char* out, double x, int prec);
// "hh:mm:ss" (8, out needs 9) and "mm/dd/yyyy" (10, out needs 11).
int TimeText(char* out, int32_t seconds);
int DateText(char* out, int16_t day);
// Right-aligned in width at the text cursor; 1 when the number fitted.
int PutReal(double x, int width, int prec);
int PutLong(int32_t v, int width);
// "-" and width - 1 nines when negative, else width nines; buf needs width + 1.
void OverflowNines(char* buf, int width, int negative);

// ---- entry forms -------------------------------------------------------------

// Reads a real number as strtod would (white space, one sign, digits, point,
// exponent, "inf", "nan"), whatever the locale and without ever raising a
// floating-point flag. Gives 1 with the value in *v when it is a finite
// double; 0 when there is no number (*end == text) or when it is beyond the
// double range or not finite (*end past it; *v unchanged). A number too
// small for a double reads as 0.
int ReadRealText(const char* text, const char** end, double* v);

// Degrees, minutes and seconds with a leading or trailing hemisphere letter;
// gives radians and sets *error to 0 or 1.
double  ParseLatLon(const char* text, int* error);
// "h:m:s"; gives seconds or NOVAL_TIME.
int32_t ParseTime(const char* text);
// "m/d/y"; gives a GpsDayNumber, 0 when invalid.
int16_t ParseDate(const char* text);

// ---- calendar: GpsDayNumber, days from 6 January 1980 (day 0) ---------------
// Every year divisible by 4 is a leap year. A day number is 16 bits wide and
// is read as unsigned from 1 January 1977 (-1100), so it spans 1 January 1977
// to 5 June 2156; later dates are not representable and count as invalid.

enum { CALENDAR_FIRST_YEAR = 1977, CALENDAR_LAST_YEAR = 2177 };

int16_t DateToDays(int day, int month, int year);
void    DaysToDate(int16_t n, int* day, int* month, int* year);
int     DayOfYear(int day, int month, int year);    // 1..366, 0 for a bad month
int     DayOfWeek(int day, int month, int year);    // 0 Sunday .. 6 Saturday

// ---- text helpers ------------------------------------------------------------

int  StrCopyN(char* dst, const char* src, int size);
int  StrAppendN(char* dst, const char* src, int size);
int  TrimRight(char* text);
int  TrimmedLength(const char* text);
int  UpperCase(char* text);                 // gives the last character, 0 for ""
int  IsBlank(const char* text);
int  LineCount(const char* text);
int  LineWidth(const char* text);
int  SqueezeBlanks(char* text);
void SuppressZeros(char* text);
// A number text whose digits are all zeros loses its minus sign, which
// becomes a blank: a small negative value rounded to zero shows as " 0.0",
// never as "-0.0".
void DropNegativeZero(char* text);
// Gives 1 when all 2 x count characters were hexadecimal digits; bytes after
// the first bad or missing digit are set to 0.
int  HexToBytes(const char* text, uint8_t* bytes, int count);
void BytesToHex(const uint8_t* bytes, char* text, int count);

// ---- beacon almanac records --------------------------------------------------

enum { BEACON_RECORD_HEX = 18, BEACON_RECORD_BYTES = 9 };

// One beacon almanac record as the beacon screens hold it; the choice members
// are the screens' choice indices.
struct BeaconAlmanacEntry {
    double  Latitude;     // radians
    double  Longitude;    // radians
    int16_t Range;        // km, 0..1023
    float   Frequency;    // kHz, 190.0..599.5
    int8_t  Health;       // 0 " " no information, 1 "+" normal, 2 "-" do not use
    int16_t StationId;    // 0..1023
    int8_t  BitRate;      // 0..7 for 25, 50, 100, 110, 150, 200, 250, 300 bits/s
    int8_t  Modulation;   // 0 MSK, 1 FSK
    int8_t  Framing;      // 0 Sync, 1 Async
    int8_t  Edac;         // 0 No, 1 Yes
};

// Unpacks the 18 hexadecimal digits of one record; gives 1 when they were all
// hexadecimal digits (the record is filled either way).
int UnpackBeaconAlmanac(const char* hex, BeaconAlmanacEntry* entry);
