// The shared field scanners: FitField's fitting rules, latitude and longitude
// fields, integer and real fields with blanks, signs, no number and overflow.
#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cstring>
#include <string>

#include "receiver/scan.h"
#include "receiver/state.h"

namespace {

// Table tests for the text helpers that read and lay out sentence fields. FitField is checked for
// the exact padded or shortened text, and ScanLatLon, ScanLong, ScanByte, ScanInt, ScanReal and
// ScanFloat for the value of good, empty, malformed and oversized fields. Each scanner has its own
// result for a field without a usable value, so the tables list these case by case. The last test
// looks at the floating-point exception flags instead of at results.
const int N = FIT_NUMERIC, R = FIT_RIGHT, B = FIT_SKIP_BLANKS;

struct FitCase {
    const char* label;
    const char* text;
    // The result has exactly this many characters, padded with blanks, except that negative widths
    // count as 0 and large ones are limited to 41.
    int width;
    int flags;
    const char* expected;
};

// A number is never cut so that its size looks different: when the whole part does not fit, the
// cell is filled with nines, and a minus sign is lost with it. Decimals are dropped without
// rounding, so 12345678.9 in eight places is 12345678. What decides is where the point stands: in
// four places 1234.5 still fits as 1234, but 12345.6 becomes 9999. Plain text is simply cut from
// the right, even when right-justified.
const FitCase FitCases[] = {
    {"leading zeros go, right-justified", "007", 2, N | R, " 7"},
    {"minus and zeros before the point", "-00.5", 4, N, "-0.5"},
    {"all zeros keep one", "000", 3, N, "0  "},
    {"zeros before the end keep one, right", "0", 2, N | R, " 0"},
    {"minus zero", "-0", 3, N, "-0 "},
    {"minus alone", "-", 3, N, "-  "},
    {"empty text gives blanks", "", 5, 0, "     "},
    {"empty numeric text gives blanks", "", 3, N | R, "   "},
    {"too long integer shows nines", "123456", 4, N, "9999"},
    {"negative too long shows nines", "-12345", 4, N, "9999"},
    {"decimals go first", "12.345", 4, N, "12.3"},
    {"point right after the width counts", "1234.5", 4, N, "1234"},
    {"point beyond the width + 1 gives nines", "12345.6", 4, N, "9999"},
    {"range of seven digits keeps the point", "1234567.8", 8, N, "1234567."},
    {"range of eight digits", "12345678.9", 8, N, "12345678"},
    {"range of nine digits shows nines", "100000000.0", 8, N, "99999999"},
    {"formatted range keeps its blanks", "   123.4", 8, N, "   123.4"},
    {"numeric too long loses leading blanks", "  12", 2, N, "12"},
    {"numeric still too long after blanks", "  123", 2, N, "99"},
    {"leading blanks kept when it fits", "  12", 4, 0, "  12"},
    {"leading blanks skipped on request", "  12", 4, B, "12  "},
    {"plain text too long is cut, blanks too", "  12", 2, 0, "  "},
    {"plain text cut", "abcdef", 3, 0, "abc"},
    {"plain text cut right", "abcdef", 3, R, "abc"},
    {"right-justified text", "ab", 4, R, "  ab"},
    {"trailing blanks do not count", "ab   ", 3, R, " ab"},
    {"zeros inside a number stay", "100.05", 6, N, "100.05"},
    {"zero before a point in a long text", "0.123456", 4, N, "0.12"},
    {"skip blanks then numeric", "   007", 3, B | N | R, "  7"},
    {"width 0", "abc", 0, 0, ""},
    {"negative width is 0", "abc", -3, R, ""},
};

TEST(FitField, Rules) {
    for (const FitCase& c : FitCases)
        EXPECT_STREQ(FitField(c.text, c.width, c.flags), c.expected) << c.label;
}

TEST(FitField, LongTextsAndWidthsAreCappedAt41) {
    // The cases keep pointers into these two strings, so both must outlive the array.
    std::string letters(60, 'x'), digits(60, '7');
    // The limit of 41 is applied while copying, before the fitting. Sixty digits in a width of 41
    // are therefore first cut to 41 and then fit, giving sevens; in a width of 5 the copy is still
    // too long and gives nines.
    struct { const char* label; const char* text; int width; int flags; std::string expected; } cases[] = {
        {"wide request capped", "ab", 60, 0, "ab" + std::string(39, ' ')},
        {"long text copied to 41", letters.c_str(), 60, R, std::string(41, 'x')},
        {"long number cut to 41 at the copy", digits.c_str(), 41, N, std::string(41, '7')},
        {"long number within a smaller cell", digits.c_str(), 5, N | R, "99999"},
    };
    for (const auto& c : cases) EXPECT_EQ(std::string(FitField(c.text, c.width, c.flags)), c.expected) << c.label;
}

TEST(FitField, NullTextIsEmpty) { EXPECT_STREQ(FitField(nullptr, 2, N), "  "); }

// ---- latitude and longitude ----------------------------------------------------

const double RPM = 0.0002908882086657216;   // radians per arc minute
// The finite marker for "no value". It can be compared with ==, which a NaN could not.
const double UNSET = -DBL_MAX;

struct LatLonCase {
    const char* label;
    const char* value;
    const char* hemisphere;
    double expected;
};

const LatLonCase LatLonCases[] = {
    {"north", "4807.038", "N", (48 * 60 + 7.038) * RPM},
    {"south", "4807.038", "S", -(48 * 60 + 7.038) * RPM},
    {"south lower case", "4807.038", "s", -(48 * 60 + 7.038) * RPM},
    {"east", "01131.000", "E", (11 * 60 + 31.0) * RPM},
    {"west", "01131.000", "W", -(11 * 60 + 31.0) * RPM},
    {"west lower case", "01131.000", "w", -(11 * 60 + 31.0) * RPM},
    {"other letters stay positive", "01131.000", "x", (11 * 60 + 31.0) * RPM},
    {"180 degrees west", "18000.0000", "W", -3.14159265358979323846},
    {"zero", "0000.0000", "N", 0.0},
    {"minutes only", "0059.5", "N", 59.5 * RPM},
    {"leading blank", " 4807.038", "N", (48 * 60 + 7.038) * RPM},
    {"signed value keeps whole degrees", "-4807.038", "N", -(48 * 60 + 7.038) * RPM},
    {"no number reads as 0", "abc", "N", 0.0},
    {"empty value", "", "N", UNSET},
    {"empty hemisphere", "4807.038", "", UNSET},
    {"not a number", "nan", "N", UNSET},
    {"beyond the double range", "1e999", "N", UNSET},
};

TEST(ScanLatLon, Fields) {
    for (const LatLonCase& c : LatLonCases) {
        double v = ScanLatLon(c.value, c.hemisphere);
        // The marker must match exactly; computed angles may differ by rounding in the last
        // digits.
        if (c.expected == UNSET) EXPECT_EQ(v, UNSET) << c.label;
        else EXPECT_NEAR(v, c.expected, 1e-15) << c.label;
    }
}

// ---- integers ---------------------------------------------------------------------

struct IntCase {
    const char* text;
    int32_t scanLong;
    // The low eight bits of the 32-bit value, read as signed: 300 - 256 = 44. A result of -1 is
    // ambiguous, as it stands for no number but also comes from 255.
    int8_t scanByte;
    // The low sixteen bits, read as signed: 70000 - 65536 = 4464, and 32768 becomes -32768. Only
    // an empty field gives NOVAL_INT; blanks or letters give 0, unlike in ScanLong.
    int16_t scanInt;
};

const IntCase IntCases[] = {
    // text             ScanLong        ScanByte  ScanInt
    {"",                NOVAL_LONG,     -1,       NOVAL_INT},
    {"   ",             NOVAL_LONG,     -1,       0},
    {"abc",             NOVAL_LONG,     -1,       0},
    {"-",               NOVAL_LONG,     -1,       0},
    {"5",               5,              5,        5},
    {"  -45",           -45,            -45,      -45},
    {"+7",              7,              7,        7},
    {"12abc",           12,             12,       12},
    {"1.9",             1,              1,        1},
    {"255",             255,            -1,       255},
    {"256",             256,            0,        256},
    {"300",             300,            44,       300},
    {"-128",            -128,           -128,     -128},
    {"32768",           32768,          0,        -32768},
    {"70000",           70000,          0x70,     4464},
    {"2147483647",      2147483647,     -1,       -1},
    {"-2147483648",     INT32_MIN,      0,        0},
    {"4294967297",      1,              1,        1},     // wraps in 32 bits
};

TEST(IntegerScanners, Fields) {
    for (const IntCase& c : IntCases) {
        EXPECT_EQ(ScanLong(c.text), c.scanLong) << '"' << c.text << '"';
        EXPECT_EQ(ScanByte(c.text), c.scanByte) << '"' << c.text << '"';
        EXPECT_EQ(ScanInt(c.text), c.scanInt) << '"' << c.text << '"';
    }
}

// ---- reals ---------------------------------------------------------------------------

TEST(RealScanners, Fields) {
    // Reading stops at the first character that does not belong to the number, so 12.5m is 12.5,
    // and +-3 has no number and gives 0. Beyond the double range both scanners return their
    // marker. Between the two ranges ScanFloat limits the value to the largest float, so for -1e39
    // its result equals the marker for no value.
    struct { const char* text; double real; float single; } cases[] = {
        {"",          UNSET,  -FLT_MAX},
        {"1.5",       1.5,    1.5f},
        {" -2.25e1",  -22.5,  -22.5f},
        {"+3",        3.0,    3.0f},
        {"12.5m",     12.5,   12.5f},
        {".5",        0.5,    0.5f},
        {"abc",       0.0,    0.0f},
        {"+-3",       0.0,    0.0f},
        {"1e-400",    0.0,    0.0f},
        {"1e39",      1e39,   FLT_MAX},
        {"-1e39",     -1e39,  -FLT_MAX},
        {"1e999",     UNSET,  -FLT_MAX},
        {"-1e999",    UNSET,  -FLT_MAX},
        {"inf",       UNSET,  -FLT_MAX},
        {"nan",       UNSET,  -FLT_MAX},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScanReal(c.text), c.real) << '"' << c.text << '"';
        EXPECT_EQ(ScanFloat(c.text), c.single) << '"' << c.text << '"';
    }
}

// The program traps floating-point overflow and division by zero; no field a
// unit can send may raise either.
TEST(RealScanners, HugeFieldsRaiseNoTrap) {
    // 1e39 and 1e308 fit a double but not a float, so a plain conversion in ScanFloat would raise
    // the overflow flag; the limit has to be applied before narrowing.
    const char* texts[] = {"1e999", "-1e999", "1e39", "-1e39", "1e308", "1e-400", "9e99999"};
    // Exception flags stay set until cleared, so one left by earlier code would make the check
    // below fail.
    feclearexcept(FE_ALL_EXCEPT);
    for (const char* t : texts) {
        ScanReal(t);
        ScanFloat(t);
        ScanLatLon(t, "S");
    }
    // Underflow is not tested, so a field like 1e-400 may raise that flag.
    EXPECT_FALSE(fetestexcept(FE_OVERFLOW | FE_DIVBYZERO));
}

}  // namespace
