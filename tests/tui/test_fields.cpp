// Field conversions both ways for every field type, the sentence-field and
// display forms of numbers and angles, the entry parsers, the text helpers and
// the beacon almanac record unpacking.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <csignal>
#include <cstring>
#include <string>

#include "app/fatal.h"
#include "platform/console.h"
#include "platform/signals.h"
#include "receiver/state.h"
#include "tui/fields.h"
#include "tui/screen.h"
#include "tui_harness.h"

// Table angles are written in degrees and multiplied by this to give the radians the variables
// hold; Read divides by it on the way back.
static const double DEG = 3.14159265358979323846 / 180.0;
// The position in the list is the choice value. The blank entry at 2 exercises the underscore
// marking, and the ten characters of "Compressed" exceed a field four wide.
static const char* const Modes[] = {"Off", "Auto", " ", "Compressed"};

// A variable of any field type.
union ValueBox {
    int8_t   choice;
    int16_t  i16;
    int32_t  i32;
    uint16_t bits;
    float    f;
    double   d;
    // Longer than a display buffer on purpose: Fld2CReportsMisuse puts 85 characters and a
    // terminator here to show the cut at the field width.
    char     text[FIELD_BUF + 8];
};

// Stores x into the box as the field type's variable.
static void Store(ValueBox* box, int type, double x, const char* text) {
    // The members share storage and differ in size, so the whole box is cleared first; otherwise
    // bytes of an earlier, wider value would remain beside a narrow one.
    memset(box, 0, sizeof *box);
    switch (type) {
    case FT_CHOICE: box->choice = (int8_t)x; break;
    case FT_INT: case FT_DATE: box->i16 = (int16_t)x; break;
    case FT_LONG: case FT_TIME: box->i32 = (int32_t)x; break;
    case FT_BITS: box->bits = (uint16_t)x; break;
    case FT_FLOAT: box->f = (float)x; break;
    case FT_DOUBLE: case FT_LAT: case FT_LON: box->d = x; break;
    // The copy has no bound, so a table text must fit the box together with its terminator. A null
    // text is stored as an empty string.
    case FT_TEXT: strcpy(box->text, text ? text : ""); break;
    }
}

// Builds a descriptor around the caller's variable without copying it, so the variable must
// outlive the descriptor. Width, prec, type and flags are narrowed to a byte: 81 and the unknown
// type 99 pass through unchanged, but 256 would become 0.
static FldDesc Field(int type, int width, int prec, int flags, void* value) {
    FldDesc f = {};
    f.value = value;
    f.label = "Label";
    f.row = 10, f.col = 10;
    f.width = (uint8_t)width, f.prec = (uint8_t)prec;
    // Every descriptor gets the list, whatever its type, so a choice case needs no setup of its
    // own; prec then says how many entries count.
    f.choices = Modes;
    f.type = (uint8_t)type, f.flags = (uint8_t)flags;
    f.unitMask = UT_ALL;
    return f;
}

// Puts back the test program's default: no traps and no handlers.
static void DisarmTraps() {
    // Traps and signal handlers belong to the process, not to the test. Left in place, they would
    // turn an inexact or invalid operation in a later test into a signal.
    fedisableexcept(FE_ALL_EXCEPT);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGPIPE, SIGFPE, SIGSEGV, SIGBUS, SIGILL, SIGABRT})
        signal(sig, SIG_DFL);
}

class FieldsTest : public testing::Test {
protected:
    // The report count is global, so it is cleared before each test and a check against 0 sees
    // just that test's reports. FatalLast is not cleared, so its text is meaningful only after a
    // call that reported something.
    void SetUp() override { FatalNoWait = 1; FatalCount = 0; }
    void TearDown() override { FatalNoWait = 0; }
};

// ---- Fld2C ---------------------------------------------------------------------

struct ShowCase {
    const char* label;
    int type, width, prec, flags;
    // One double serves all numeric types, since it holds every 32-bit integer exactly; Store
    // narrows it to the variable's own type. Angles are given here in radians.
    double value;
    const char* text;     // FT_TEXT value
    // Passed to Fld2C as its last argument. With 1 a blank choice appears as underscores across
    // the choice width, with 0 as plain blanks.
    int mark;
    const char* want;
};
// Numbers give up decimals before they give up digits. At prec 3 in five columns 12.3456 would be
// 12.346, six characters, so it becomes 12.35. 123.4 in four columns leaves room for the point but
// no decimal and shows 123; in three columns the point has no room, so nines appear. A latitude of
// 33.999995 degrees has 59.9997 minutes, which round to 60.000 and carry to 34 00.000. Times wrap
// at 86400 seconds: 90001 shows 01:00:01.
static const ShowCase ShowCases[] = {
    {"int fits, padded",          FT_INT, 5, 0, 0, 12, nullptr, 0, "12   "},
    {"int right-aligned",         FT_INT, 5, 0, FF_RIGHT, 12, nullptr, 0, "   12"},
    {"int overflow nines",        FT_INT, 3, 0, 0, 1234, nullptr, 0, "999"},
    {"negative int overflow",     FT_INT, 3, 0, 0, -1234, nullptr, 0, "-99"},
    {"int no value",              FT_INT, 3, 0, 0, NOVAL_INT, nullptr, 0, "   "},
    {"long no value",             FT_LONG, 6, 0, 0, NOVAL_LONG, nullptr, 0, "      "},
    {"long overflow",             FT_LONG, 6, 0, 0, 1234567, nullptr, 0, "999999"},
    {"long negative right",       FT_LONG, 4, 0, FF_RIGHT, -5, nullptr, 0, "  -5"},
    {"double fewer decimals",     FT_DOUBLE, 5, 3, 0, 12.3456, nullptr, 0, "12.35"},
    {"double decimals round up",  FT_DOUBLE, 5, 3, 0, 99.9996, nullptr, 0, "100.0"},
    {"double integer too long",   FT_DOUBLE, 5, 3, 0, 123456.7, nullptr, 0, "99999"},
    {"double negative too long",  FT_DOUBLE, 5, 3, 0, -123456.7, nullptr, 0, "-9999"},
    {"double padded",             FT_DOUBLE, 6, 2, 0, 1.5, nullptr, 0, "1.50  "},
    {"double all decimals go",    FT_DOUBLE, 4, 2, 0, 123.4, nullptr, 0, "123 "},
    {"double point does not fit", FT_DOUBLE, 3, 2, 0, 123.4, nullptr, 0, "999"},
    {"double no value",           FT_DOUBLE, 4, 1, 0, NOVAL_DOUBLE, nullptr, 0, "    "},
    {"double of 1e300",           FT_DOUBLE, 8, 2, 0, 1e300, nullptr, 0, "99999999"},
    {"float no value",            FT_FLOAT, 4, 1, 0, NOVAL_FLOAT, nullptr, 0, "    "},
    {"float",                     FT_FLOAT, 5, 1, FF_RIGHT, 12.5, nullptr, 0, " 12.5"},
    {"choice centred",            FT_CHOICE, 10, 4, 0, 1, nullptr, 0, "   Auto   "},
    {"choice out of range",       FT_CHOICE, 10, 4, 0, 7, nullptr, 0, "   ????   "},
    {"choice no value",           FT_CHOICE, 6, 4, 0, -1, nullptr, 0, " ???? "},
    {"choice beyond prec",        FT_CHOICE, 4, 2, 0, 3, nullptr, 0, "????"},
    {"blank choice marked",       FT_CHOICE, 6, 4, 0, 2, nullptr, 1, " ____ "},
    {"blank choice unmarked",     FT_CHOICE, 6, 4, 0, 2, nullptr, 0, "      "},
    {"choice cut to width",       FT_CHOICE, 4, 4, 0, 3, nullptr, 0, "Comp"},
    {"choice right",              FT_CHOICE, 6, 4, FF_RIGHT, 0, nullptr, 0, "   Off"},
    {"bits",                      FT_BITS, 4, 0, 0, 5, nullptr, 0, "0101"},
    {"bits above width",          FT_BITS, 4, 0, 0, 21, nullptr, 0, "????"},
    {"bits all sixteen",          FT_BITS, 16, 0, 0, 0x8001, nullptr, 0, "1000000000000001"},
    {"bits wider than the word",  FT_BITS, 18, 0, 0, 3, nullptr, 0, "000000000000000011"},
    {"lat minutes carry",         FT_LAT, 11, 3, 0, 33.999995 * DEG, nullptr, 0, "N 34 00.000"},
    {"lat just below carry",      FT_LAT, 11, 3, 0, 33.99999 * DEG, nullptr, 0, "N 33 59.999"},
    {"lat south",                 FT_LAT, 11, 3, 0, -33.5 * DEG, nullptr, 0, "S 33 30.000"},
    {"lat no value",              FT_LAT, 11, 3, 0, NOVAL_DOUBLE, nullptr, 0, "           "},
    {"lon west",                  FT_LON, 10, 1, 0, -(118 + 20.2 / 60) * DEG, nullptr, 0, "W 118 20.2"},
    {"lon cut to width",          FT_LON, 7, 1, 0, 5.5 * DEG, nullptr, 0, "E 005 3"},
    {"time",                      FT_TIME, 8, 0, 0, 86399, nullptr, 0, "23:59:59"},
    {"time no value",             FT_TIME, 8, 0, 0, NOVAL_TIME, nullptr, 0, "  :  :  "},
    {"time past a day",           FT_TIME, 8, 0, 0, 90001, nullptr, 0, "01:00:01"},
    {"time negative",             FT_TIME, 8, 0, 0, -1, nullptr, 0, "23:59:59"},
    {"date day 1",                FT_DATE, 10, 0, 0, 1, nullptr, 0, "01/07/1980"},
    {"date no value",             FT_DATE, 10, 0, 0, 0, nullptr, 0, "  /  /    "},
    {"text not padded",           FT_TEXT, 8, 0, 0, 0, "abc", 0, "abc"},
    {"text cut",                  FT_TEXT, 2, 0, 0, 0, "abcdef", 0, "ab"},
    {"text right",                FT_TEXT, 5, 0, FF_RIGHT, 0, "ab", 0, "   ab"},
    {"text control chars blank",  FT_TEXT, 5, 0, 0, 0, "a\nb", 0, "a b"},
};

TEST_F(FieldsTest, Fld2CShowsEveryType) {
    for (const ShowCase& c : ShowCases) {
        SCOPED_TRACE(c.label);
        ValueBox box;
        Store(&box, c.type, c.value, c.text);
        FldDesc f = Field(c.type, c.width, c.prec, c.flags, &box);
        char buf[FIELD_BUF];
        // The null second argument makes Fld2C take the variable from the descriptor; the next
        // test passes one explicitly.
        int n = Fld2C(buf, &f, nullptr, c.mark);
        EXPECT_EQ(std::string(buf), c.want);
        // The returned length is that of the text written, not the field width: "abc" in a text
        // field eight wide gives 3, because left-aligned text is not padded.
        EXPECT_EQ(n, (int)strlen(c.want));
    }
}

TEST_F(FieldsTest, Fld2CTakesTheVariableGiven) {
    int16_t own = 1, other = 22;
    FldDesc f = Field(FT_INT, 3, 0, 0, &own);
    char buf[FIELD_BUF];
    // A variable passed here takes precedence over the one in the descriptor, so one descriptor
    // can display several variables of its type.
    Fld2C(buf, &f, &other, 0);
    EXPECT_STREQ(buf, "22 ");
    f.value = nullptr;
    // With no variable from either source the result is an empty text of length 0. This is a
    // normal case, not misuse: the check at the end expects no fatal report, and a button behaves
    // the same way.
    EXPECT_EQ(Fld2C(buf, &f, nullptr, 0), 0);
    EXPECT_STREQ(buf, "");
    FldDesc button = Field(FT_BUTTON, 4, 0, 0, nullptr);
    EXPECT_EQ(Fld2C(buf, &button, nullptr, 0), 0);
    EXPECT_EQ(FatalCount, 0);
}

TEST_F(FieldsTest, Fld2CReportsMisuse) {
    ValueBox box;
    Store(&box, FT_TEXT, 0, "x");
    char buf[FIELD_BUF];
    // The width limit lies between 80, accepted at the end of this test, and 81, refused here. The
    // refusal returns 0 rather than a shortened field.
    FldDesc wide = Field(FT_TEXT, 81, 0, 0, &box);
    EXPECT_EQ(Fld2C(buf, &wide, nullptr, 0), 0);
    EXPECT_STREQ(FatalLast, "Field too long in Fld2C");
    FldDesc bad = Field(99, 4, 0, 0, &box);
    // An unknown type is reported but still fills the field's four columns with blanks, so the
    // returned length stays equal to the width.
    EXPECT_EQ(Fld2C(buf, &bad, nullptr, 0), 4);
    EXPECT_STREQ(buf, "    ");
    EXPECT_STREQ(FatalLast, "Bad field type in Fld2C");
    FldDesc full = Field(FT_TEXT, 80, 0, 0, &box);
    // The text runs five characters past the field, so a result of 80 shows that the width, and
    // not the terminator, ends the copy.
    memset(box.text, 'y', 85);
    box.text[85] = 0;
    EXPECT_EQ(Fld2C(buf, &full, nullptr, 0), 80);
}

// ---- C2Fld -----------------------------------------------------------------------

struct EntryCase {
    const char* label;
    int type, width;
    double before;
    const char* text;
    // A result of 0 does not imply that the variable kept its old value; the next member records
    // what rejection leaves behind, and that differs by type.
    int ok;
    // NAN here means that the variable must end as a NaN, which the test checks separately from
    // ordinary values.
    double after;          // the variable afterwards (degrees for angles)
};
// Rejection acts differently by type. "12x" is refused yet stores 12, while 99999 leaves a 16-bit
// integer alone. Refused angles are stored, so 181 degrees can be read back; refused times become
// NOVAL_TIME and refused dates 0. A numeric entry without any number is accepted and changes
// nothing. Days count from 01/06/1980, which is 0 and also means no date: 25 days to the end of
// January plus 29 make 02/29/1980 day 54, and 01/01/1977 is day -1100.
static const EntryCase EntryCases[] = {
    {"int",                        FT_INT, 5, 1, " 72  ", 1, 72},
    {"int trailing junk stored",   FT_INT, 5, 1, "12x", 0, 12},
    {"int no number unchanged",    FT_INT, 5, 7, "abc", 1, 7},
    {"int blank unchanged",        FT_INT, 5, 7, "   ", 1, 7},
    {"int beyond 16 bits",         FT_INT, 6, 7, "99999", 0, 7},
    {"int far beyond",             FT_INT, 30, 7, "-99999999999999999999999", 0, 7},
    {"int lowest",                 FT_INT, 6, 7, "-32768", 1, -32768},
    {"long",                       FT_LONG, 11, 0, "-2147483648", 1, -2147483648.0},
    {"long beyond 32 bits",        FT_LONG, 11, 5, "2147483648", 0, 5},
    {"double",                     FT_DOUBLE, 8, 0, " 3.25 ", 1, 3.25},
    {"double overflow",            FT_DOUBLE, 8, 1, "1e999", 0, 1},
    {"double nan",                 FT_DOUBLE, 8, 1, "nan", 0, 1},
    {"double two numbers",         FT_DOUBLE, 8, 1, "1 2", 0, 1},
    {"double beyond its range",    FT_DOUBLE, 8, 1, "1e309", 0, 1},
    {"double too small reads 0",   FT_DOUBLE, 8, 1, "1e-400", 1, 0},
    {"double two signs no number", FT_DOUBLE, 8, 1, "--5", 1, 1},
    {"double hex not taken",       FT_DOUBLE, 8, 1, "0x10", 0, 0},
    {"float",                      FT_FLOAT, 8, 0, "2.5", 1, 2.5},
    {"float beyond its range",     FT_FLOAT, 8, 1, "1e39", 0, 1},
    {"lat leading letter",         FT_LAT, 11, 0, "N 33 50.5", 1, 33 + 50.5 / 60},
    {"lat trailing letter",        FT_LAT, 11, 0, "33 50 30 N", 1, 33 + 50.5 / 60},
    {"lat trailing letter wins",   FT_LAT, 11, 0, "S 33 50.5 N", 1, 33 + 50.5 / 60},
    {"lat south lower case",       FT_LAT, 11, 0, "s33 30", 1, -33.5},
    {"lat 181 degrees",            FT_LAT, 11, 0, "181", 0, 181},
    {"lat 180 degrees is no place", FT_LAT, 11, 0, "180", 0, 180},
    {"lat 90 degrees north",       FT_LAT, 11, 0, "N 90", 1, 90},
    {"lat 90 degrees south",       FT_LAT, 11, 0, "90 00 00 S", 1, -90},
    {"lat a second past the pole", FT_LAT, 11, 0, "N 90 00 01", 0, 90 + 1 / 3600.0},
    {"lat 95 degrees",             FT_LAT, 11, 0, "N 95 54", 0, 95.9},
    {"lat just short of the pole", FT_LAT, 11, 0, "S 89 59.99999", 1, -(89 + 59.99999 / 60)},
    {"lat 60 minutes",             FT_LAT, 11, 0, "12 60", 0, 13},
    {"lat empty",                  FT_LAT, 11, 0, "   ", 0, 0},
    {"lat junk after",             FT_LAT, 11, 0, "33 50 x", 0, 33 + 50 / 60.0},
    {"lat nan seconds",            FT_LAT, 11, 0, "1 2 nan", 0, NAN},
    {"lat beyond the double range", FT_LAT, 11, 0, "1e309", 0, NAN},
    {"lat 1e308 degrees",          FT_LAT, 11, 0, "1e308", 0, NAN},
    {"lat huge minutes",           FT_LAT, 11, 0, "1 -1e308", 0, NAN},
    {"lon minus",                  FT_LON, 12, 0, "-118 20.2", 1, -(118 + 20.2 / 60)},
    {"lon west dms",               FT_LON, 12, 0, "W118 20 12", 1, -(118 + 20.2 / 60)},
    {"lon east trailing",          FT_LON, 12, 0, "5 30 e", 1, 5.5},
    {"lon 180 degrees east",       FT_LON, 12, 0, "E 180", 1, 180},
    {"lon 180 degrees west",       FT_LON, 12, 0, "-180 00.0", 1, -180},
    {"lon past 180 west",          FT_LON, 12, 0, "W 180 00.1", 0, -(180 + 0.1 / 60)},
    {"lon 181 degrees",            FT_LON, 12, 0, "181", 0, 181},
    {"time",                       FT_TIME, 8, 0, "23:59:59", 1, 86399},
    {"time short fields",          FT_TIME, 8, 0, "7:5:3", 1, 7 * 3600 + 5 * 60 + 3},
    {"time blanks around",         FT_TIME, 8, 0, " 1 : 2 : 3 ", 1, 3723},
    {"time 24 hours",              FT_TIME, 8, 0, "24:00:00", 0, NOVAL_TIME},
    {"time 60 minutes",            FT_TIME, 8, 0, "12:60:00", 0, NOVAL_TIME},
    {"time 99:99:99",              FT_TIME, 8, 0, "99:99:99", 0, NOVAL_TIME},
    {"time two fields",            FT_TIME, 8, 0, "12:00", 0, NOVAL_TIME},
    {"time junk after",            FT_TIME, 8, 0, "12:00:00x", 0, NOVAL_TIME},
    {"time letters",               FT_TIME, 8, 0, "ab:cd:ef", 0, NOVAL_TIME},
    {"date day 0 refused",         FT_DATE, 10, 5, "01/06/1980", 0, 0},
    {"date two-digit year",        FT_DATE, 10, 5, "01/07/80", 1, 1},
    {"date 29 Feb not leap",       FT_DATE, 10, 5, "02/29/1981", 0, 0},
    {"date 29 Feb leap",           FT_DATE, 10, 5, "02/29/1980", 1, 54},
    {"date before 1977",           FT_DATE, 10, 5, "12/31/1976", 0, 0},
    {"date after 2177",            FT_DATE, 10, 5, "01/01/2178", 0, 0},
    {"date first day",             FT_DATE, 10, 5, "01/01/1977", 1, -1100},
    {"date month 13",              FT_DATE, 10, 5, "13/01/1990", 0, 0},
    {"date huge year",             FT_DATE, 10, 5, "1/1/99999999999", 0, 0},
    {"bits",                       FT_BITS, 4, 0, "0101", 1, 5},
    {"bits blanks are zeros",      FT_BITS, 4, 0, "1 1 ", 1, 10},
    {"bits bad digit",             FT_BITS, 4, 0, "012", 0, 1},
};

// The inverse of Store for the types in EntryCases, with angles turned back to degrees so that
// they compare directly with the table. A choice or text would land in the default branch and be
// read as a double, so such cases need their own test.
static double Read(const ValueBox& box, int type) {
    switch (type) {
    case FT_INT: case FT_DATE: return box.i16;
    case FT_LONG: case FT_TIME: return box.i32;
    case FT_BITS: return box.bits;
    case FT_FLOAT: return box.f;
    case FT_LAT: case FT_LON: return box.d / DEG;
    default: return box.d;
    }
}

// The entries run with the program's floating-point traps armed: no typed
// number may reach the overflow page.
TEST_F(FieldsTest, C2FldAcceptsOrRejects) {
    // From here to DisarmTraps the checks must be EXPECT and not ASSERT: a failed ASSERT returns
    // at once and would leave traps and handlers armed for the tests that follow.
    InstallTrapHandlers();
    for (const EntryCase& c : EntryCases) {
        SCOPED_TRACE(c.label);
        // Cleared for each entry so that a report is charged to the entry that caused it and not
        // to all the later ones.
        FatalCount = 0;
        ValueBox box;
        Store(&box, c.type, c.before, nullptr);
        FldDesc f = Field(c.type, c.width, 0, 0, &box);
        EXPECT_EQ(C2Fld(nullptr, &f, c.text), c.ok);
        // A NaN is not near anything, itself included, so EXPECT_NEAR could not confirm it and the
        // case needs its own branch.
        if (std::isnan(c.after)) EXPECT_TRUE(std::isnan(Read(box, c.type)));
        else EXPECT_NEAR(Read(box, c.type), c.after, 1e-9);
        EXPECT_EQ(FatalCount, 0) << FatalLast;
        // Rearmed after each entry, so that the next one meets armed traps whatever this one did
        // to the floating-point state.
        PlatRearmFpTraps();
    }
    DisarmTraps();
}

TEST_F(FieldsTest, C2FldTextAndMisuse) {
    ValueBox box, other;
    Store(&box, FT_TEXT, 0, "old");
    Store(&other, FT_TEXT, 0, "");
    FldDesc f = Field(FT_TEXT, 5, 0, 0, &box);
    // Overlong text is cut to the field width and accepted, unlike an overlong number, which is
    // refused.
    EXPECT_EQ(C2Fld(nullptr, &f, "abcdefgh"), 1);
    EXPECT_STREQ(box.text, "abcde");
    // The explicit variable receives the text and the descriptor's own stays as it was, the same
    // precedence as in Fld2C.
    EXPECT_EQ(C2Fld(&other, &f, "xy"), 1);
    EXPECT_STREQ(other.text, "xy");
    EXPECT_STREQ(box.text, "abcde");
    f.value = nullptr;
    EXPECT_EQ(C2Fld(nullptr, &f, "q"), 0);
    EXPECT_EQ(FatalCount, 0);
    FldDesc choice = Field(FT_CHOICE, 4, 4, 0, &box);
    // The choice shares its byte with the start of the text, so this assignment replaces the
    // "abcde" checked above; the text must not be tested after this point.
    box.choice = 2;
    // A choice cannot be entered as text, even as its number: the call reports the type, returns 0
    // and leaves the variable at 2.
    EXPECT_EQ(C2Fld(nullptr, &choice, "1"), 0);
    EXPECT_EQ(box.choice, 2);
    EXPECT_STREQ(FatalLast, "Unrecognized field type in C2Fld");
}

// ---- sentence-field forms ----------------------------------------------------------

struct RealFieldCase { const char* label; double x; int width, prec; const char* want; };
// A null want stands for refusal: length 0 and the buffer left alone, where the display form would
// show nines or blanks. 1234.5678 at prec 3 needs eight characters, so in six it becomes 1234.6.
// In five it becomes 1235, and in four it is refused although four digits would fit, because room
// for the point is required.
static const RealFieldCase RealFieldCases[] = {
    {"fits",              12.5, 6, 2, "12.50"},
    {"one decimal left",  1234.5678, 6, 3, "1234.6"},
    {"no decimals left",  1234.5678, 5, 3, "1235"},
    {"point does not fit", 1234.5678, 4, 3, nullptr},
    {"negative",          -0.5, 4, 2, "-0.5"},
    {"too long",          123456789.0, 6, 1, nullptr},
    {"no value",          NOVAL_DOUBLE, 6, 1, nullptr},
};

TEST_F(FieldsTest, FmtRealFields) {
    for (const RealFieldCase& c : RealFieldCases) {
        SCOPED_TRACE(c.label);
        // The recognizable start value reveals any write by a call that is expected to refuse its
        // number.
        char out[32] = "untouched";
        int n = FmtDoubleField(out, c.x, c.width, c.prec);
        EXPECT_EQ(std::string(out), c.want ? c.want : "untouched");
        EXPECT_EQ(n, c.want ? (int)strlen(c.want) : 0);
    }
    char out[32] = "untouched";
    EXPECT_EQ(FmtFloatField(out, NOVAL_FLOAT, 6, 1), 0);
    EXPECT_EQ(FmtFloatField(out, 283.5f, 5, 1), 5);
    EXPECT_STREQ(out, "283.5");
}

TEST_F(FieldsTest, FmtWholeFields) {
    char out[32] = "untouched";
    EXPECT_EQ(FmtIntField(out, NOVAL_INT, 6), 0);
    // A whole number has no decimals to drop, so three digits in two columns are refused outright.
    // The minus sign takes a column as well, which is why -5 exactly fills two.
    EXPECT_EQ(FmtIntField(out, 123, 2), 0);
    EXPECT_STREQ(out, "untouched");
    EXPECT_EQ(FmtIntField(out, -5, 2), 2);
    EXPECT_STREQ(out, "-5");
    EXPECT_EQ(FmtLongField(out, NOVAL_LONG, 11), 0);
    // Written as a difference because 2147483648 does not fit an int. The lowest 32-bit value
    // prints as an ordinary number, so it must remain distinct from NOVAL_LONG.
    EXPECT_EQ(FmtLongField(out, -2147483647 - 1, 11), 11);
    EXPECT_STREQ(out, "-2147483648");
}

struct AngleCase { const char* label; int lon; double deg; int prec; const char* text; const char* nmea; };
// Both forms carry alike: 33.999995 degrees becomes 34 with zero minutes. Decimals are limited to
// five, so prec 9 gives 15.00000, and degrees are held at 999 with zero minutes, so an absurd
// angle keeps the usual text length.
static const AngleCase AngleCases[] = {
    {"lat 3 decimals",     0, 33.5, 3, "N 33 30.000", "3330.000,N"},
    {"lat south",          0, -(33 + 50.5 / 60), 1, "S 33 50.5", "3350.5,S"},
    {"lat carry",          0, 33.999995, 3, "N 34 00.000", "3400.000,N"},
    {"lat prec 0",         0, 33.5, 0, "N 33 30", "3330,N"},
    {"lat prec above 5",   0, 1.25, 9, "N 01 15.00000", "0115.00000,N"},
    {"lon west",           1, -118.5, 2, "W 118 30.00", "11830.00,W"},
    {"lon east",           1, 5.5, 3, "E 005 30.000", "00530.000,E"},
    {"lon absurd",         1, 1e9, 1, "E 999 00.0", "99900.0,E"},
    {"lat near the double range", 0, -1e308, 3, "S 999 00.000", "99900.000,S"},
};

// With the traps armed: a stored angle of any size is shown without a page.
TEST_F(FieldsTest, AngleTexts) {
    InstallTrapHandlers();
    for (const AngleCase& c : AngleCases) {
        SCOPED_TRACE(c.label);
        // The longest text is a longitude with five decimals, such as E 005 30.00000: 14
        // characters and a terminator. The limits on degrees and decimals are what keep every
        // angle within 16 bytes.
        char text[16], nmea[16];
        int n = c.lon ? LonText(text, c.deg * DEG, c.prec) : LatText(text, c.deg * DEG, c.prec);
        // The argument order differs between the two families: the text forms take the buffer
        // first, the sentence forms take it last.
        int m = c.lon ? LonNmea(c.deg * DEG, c.prec, nmea) : LatNmea(c.deg * DEG, c.prec, nmea);
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(n, (int)strlen(c.text));
        EXPECT_STREQ(nmea, c.nmea);
        EXPECT_EQ(m, (int)strlen(c.nmea));
    }
    char out[16];
    // Without a value the comma remains, so the sentence still has its two fields, angle and
    // hemisphere, both empty. The display form has no such separator and comes back empty.
    EXPECT_EQ(LatNmea(NOVAL_DOUBLE, 3, out), 1);
    EXPECT_STREQ(out, ",");
    EXPECT_EQ(LonText(out, NOVAL_DOUBLE, 3), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(FatalCount, 0) << FatalLast;
    DisarmTraps();
}

TEST_F(FieldsTest, ParseLatLonErrorsAndSigns) {
    // Starts at a value that is neither of the expected results, so that the check for 0 proves
    // that success writes the flag too.
    int err = 9;
    EXPECT_NEAR(ParseLatLon("W118 20 12", &err), -(118 + 20.2 / 60) * DEG, 1e-12);
    EXPECT_EQ(err, 0);
    ParseLatLon("", &err);
    EXPECT_EQ(err, 1);
    // Two signs are an error for an angle, whereas C2Fld accepts the same text in a double field
    // as no number and leaves the variable alone.
    ParseLatLon("--5", &err);
    EXPECT_EQ(err, 1);
    // The trailing letter overrides the leading minus, so the result is north and positive. The
    // blank between sign and number is allowed.
    EXPECT_GT(ParseLatLon("- 5 N", &err), 0);
    EXPECT_EQ(err, 0);
}

// ---- numbers at the cursor ------------------------------------------------------------

struct PutCase { const char* label; int isLong; double x; int width, prec; int fitted; const char* want; };
// A result of 0 covers both nines and a missing value, which prints blanks. In six columns
// 12345.678 loses its decimals and becomes 12346, right-aligned. The lowest long needs eleven
// columns, so ten show a minus and nine nines.
static const PutCase PutCases[] = {
    {"real fits",            0, 3.14159, 6, 2, 1, "  3.14"},
    {"real fewer decimals",  0, 12345.678, 6, 2, 1, " 12346"},
    {"real too long",        0, 1234567.0, 4, 1, 0, "9999"},
    {"negative real long",   0, -1234567.0, 4, 1, 0, "-999"},
    {"real no value",        0, NOVAL_DOUBLE, 4, 1, 0, "    "},
    {"long fits",            1, 42, 5, 0, 1, "   42"},
    {"long too long",        1, 1234, 3, 0, 0, "999"},
    {"negative long",        1, -1234, 4, 0, 0, "-999"},
    {"lowest long",          1, -2147483648.0, 10, 0, 0, "-999999999"},
};

TEST_F(FieldsTest, PutRealAndPutLong) {
    for (const PutCase& c : PutCases) {
        SCOPED_TRACE(c.label);
        FullWindow();
        // Row 3 is filled with marks from column 1 and the number is then written from column 2. A
        // mark surviving on each side shows that exactly the given width was overwritten. The 14
        // marks cover the widest case, ten columns and two neighbours.
        ConSetCursor(3, 1);
        ConWrite("##############");
        ConSetCursor(3, 2);
        int r = c.isLong ? PutLong((int32_t)c.x, c.width) : PutReal(c.x, c.width, c.prec);
        EXPECT_EQ(r, c.fitted);
        EXPECT_EQ(ScreenText(3, 1, c.width + 2), "#" + std::string(c.want) + "#");
    }
}

TEST_F(FieldsTest, OverflowNines) {
    char buf[8];
    // The minus counts toward the width, leaving three nines in four columns. At width 0 not even
    // the sign is written, and the buffer must hold the width plus a terminator.
    OverflowNines(buf, 4, 1);
    EXPECT_STREQ(buf, "-999");
    OverflowNines(buf, 3, 0);
    EXPECT_STREQ(buf, "999");
    OverflowNines(buf, 0, 1);
    EXPECT_STREQ(buf, "");
}

// ---- text helpers ------------------------------------------------------------------------

TEST_F(FieldsTest, BoundedCopies) {
    char dst[8] = "zzzzzzz";
    // The limit includes the terminator, so 5 copies four characters, and the result is the length
    // now in the buffer. A limit of 0 leaves no room even for the terminator, so nothing is
    // written.
    EXPECT_EQ(StrCopyN(dst, "abcdefghij", 5), 4);
    EXPECT_STREQ(dst, "abcd");
    EXPECT_EQ(StrCopyN(dst, "q", 0), 0);
    EXPECT_STREQ(dst, "abcd");
    // The limit is the size of the whole buffer, not of the added part: four characters are
    // already there, so 6 leaves room for one more. The second call finds the buffer full and
    // changes nothing.
    EXPECT_EQ(StrAppendN(dst, "xyz", 6), 5);
    EXPECT_STREQ(dst, "abcdx");
    EXPECT_EQ(StrAppendN(dst, "more", 6), 5);
    EXPECT_STREQ(dst, "abcdx");
}

// The result member is compared only for helpers that return something; the rows for SuppressZeros
// and DropNegativeZero hold an unused 0 there.
struct TextCase { const char* label; const char* in; const char* want; int result; };

TEST_F(FieldsTest, InPlaceTextHelpers) {
    static const TextCase Trim[] = {{"trailing", "ab  ", "ab", 2}, {"all blank", "   ", "", 0}, {"inner kept", "a b", "a b", 3}};
    static const TextCase Squeeze[] = {{"blanks", " a b  c ", "abc", 3}, {"none", "abc", "abc", 3}};
    // UpperCase returns the last character of the converted text, not its length, and 0 for an
    // empty text.
    static const TextCase Upper[] = {{"mixed", "aBc1", "ABC1", '1'}, {"empty", "", "", 0}, {"letter last", "x", "X", 'X'}};
    // Leading zeros turn into blanks and the length stays the same, so columns keep their
    // alignment. One zero is kept before a point or as the last digit, and a minus moves right to
    // stand next to the number: -00.5 becomes blank, -0.5.
    static const TextCase Zeros[] = {
        {"leading zero", "01.5", " 1.5", 0},      {"negative", "-00.5", " -0.5", 0},
        {"zeros only", "000", "  0", 0},          {"integer", "007", "  7", 0},
        {"negative int", "-007", "  -7", 0},      {"leading blanks", " 05", "  5", 0},
        {"nothing to do", "100", "100", 0},       {"zero point", "0.0", "0.0", 0},
    };
    // The sign is blanked only if there are digits and all of them are zero, so -0.000001 keeps it
    // and so does a lone minus. The blank takes the sign's place, which keeps the text's length.
    static const TextCase NegativeZeros[] = {
        {"-0.0", " -0.0", "  0.0", 0},       {"-0", "   -0", "    0", 0},
        {"-00", "-00", " 00", 0},            {"a value", " -0.1", " -0.1", 0},
        {"a whole value", "-10", "-10", 0},  {"plain zero", "  0.0", "  0.0", 0},
        {"no digits", "-", "-", 0},          {"-0.000001", "-0.000001", "-0.000001", 0},
    };
    char buf[32];
    for (const TextCase& c : NegativeZeros) { SCOPED_TRACE(c.label); strcpy(buf, c.in); DropNegativeZero(buf); EXPECT_STREQ(buf, c.want); }
    // TrimmedLength reads the original text, since buf has already been shortened; both must agree
    // on the length.
    for (const TextCase& c : Trim) { SCOPED_TRACE(c.label); strcpy(buf, c.in); EXPECT_EQ(TrimRight(buf), c.result); EXPECT_STREQ(buf, c.want); EXPECT_EQ(TrimmedLength(c.in), c.result); }
    for (const TextCase& c : Squeeze) { SCOPED_TRACE(c.label); strcpy(buf, c.in); EXPECT_EQ(SqueezeBlanks(buf), c.result); EXPECT_STREQ(buf, c.want); }
    for (const TextCase& c : Upper) { SCOPED_TRACE(c.label); strcpy(buf, c.in); EXPECT_EQ(UpperCase(buf), c.result); EXPECT_STREQ(buf, c.want); }
    for (const TextCase& c : Zeros) { SCOPED_TRACE(c.label); strcpy(buf, c.in); SuppressZeros(buf); EXPECT_STREQ(buf, c.want); }
}

TEST_F(FieldsTest, TextMeasures) {
    EXPECT_EQ(IsBlank(""), 1);
    EXPECT_EQ(IsBlank(" \t "), 1);
    EXPECT_EQ(IsBlank(" x "), 0);
    EXPECT_EQ(LineCount("Warm Start\nTime Limit"), 2);
    // Lines are counted as newlines plus one, so an empty text still has one line.
    EXPECT_EQ(LineCount(""), 1);
    EXPECT_EQ(LineWidth("ab\nabcd\nabc"), 4);
    // The width is that of the longest line, without the newline; the empty line after a final
    // newline adds nothing.
    EXPECT_EQ(LineWidth("abc\n"), 3);
}

TEST_F(FieldsTest, Hexadecimal) {
    // Filled with nonzero values so that bytes cleared by a failed conversion can be told from
    // bytes that were skipped.
    uint8_t bytes[4] = {9, 9, 9, 9};
    EXPECT_EQ(HexToBytes("0aFf10", bytes, 3), 1);
    EXPECT_EQ(bytes[0], 0x0A);
    EXPECT_EQ(bytes[1], 0xFF);
    EXPECT_EQ(bytes[2], 0x10);
    // The marks after the sixth digit must survive: BytesToHex writes two characters per byte and
    // no terminator, so the caller has to supply one.
    char text[9] = "########";
    BytesToHex(bytes, text, 3);
    EXPECT_STREQ(text, "0AFF10##");
    // Conversion fails at the G, keeps the finished byte 0x12 and sets the incomplete one to 0, so
    // a failed call still alters the output.
    EXPECT_EQ(HexToBytes("12G4", bytes, 2), 0);
    EXPECT_EQ(bytes[0], 0x12);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(HexToBytes("1", bytes, 4), 0);   // a short text is not read past its end
    EXPECT_EQ(bytes[3], 0);
}

// ---- beacon almanac records ------------------------------------------------------------

TEST_F(FieldsTest, BeaconAlmanacRecordUnpacks) {
    // latitude -1000 (FC18), longitude 2000 (07D0), range 1023, frequency code
    // 1000, health code 2, station 513, bit rate 5, FSK, Sync, EDAC.
    BeaconAlmanacEntry e;
    // The 18 digits hold 72 bits. After two signed 16-bit angles come 10 bits of range, 12 of
    // frequency, 2 of health, 10 of station, 3 of bit rate and one each for modulation, framing
    // and EDAC. The final 6D ends in 101101: rate 5, then 1, 0, 1.
    EXPECT_EQ(UnpackBeaconAlmanac("FC1807D0FFCFA2806D", &e), 1);
    // FC18 is 64536 unsigned, which less 65536 gives -1000. A longitude step is about twice a
    // latitude step, so the same 16 bits span about pi radians instead of pi/2.
    EXPECT_NEAR(e.Latitude, -1000 * 4.794419455228423e-05, 1e-15);
    EXPECT_NEAR(e.Longitude, 2000 * 9.587093581204851e-05, 1e-15);
    EXPECT_EQ(e.Range, 1023);
    // The frequency is 190 plus a tenth of the code: code 1000 gives 290, and code 0 in the loop
    // below gives 190.
    EXPECT_FLOAT_EQ(e.Frequency, 290.0f);
    EXPECT_EQ(e.Health, 0);
    EXPECT_EQ(e.StationId, 513);
    EXPECT_EQ(e.BitRate, 5);
    EXPECT_EQ(e.Modulation, 1);
    EXPECT_EQ(e.Framing, 0);
    EXPECT_EQ(e.Edac, 1);
    // The record's health codes are not the stored health values; this table gives the expected
    // translation, such as code 2 to health 0.
    static const int8_t HealthOfCode[4] = {1, 3, 0, 2};
    for (int code = 0; code < 4; code++) {
        char hex[19] = "000000000000000000";
        // The health code is the low two bits of this digit. Its upper two belong to the
        // frequency, so the digits 0 to 3 change health alone and the frequency must stay at 190.
        hex[13] = "0123"[code];
        UnpackBeaconAlmanac(hex, &e);
        EXPECT_EQ(e.Health, HealthOfCode[code]) << code;
        EXPECT_FLOAT_EQ(e.Frequency, 190.0f);
    }
    EXPECT_EQ(UnpackBeaconAlmanac("FC18", &e), 0);
}

// ---- masked text variables ---------------------------------------------------------------

TEST_F(FieldsTest, MaskedFieldsAreFoundByTheirVariable) {
    // A mask is tied to the variable's address. Static storage keeps these addresses from being
    // reused by a local variable of a later test.
    static char secret[13], plain[13];
    EXPECT_EQ(MaskTextField(secret), 1);
    // Masking the same variable twice succeeds as well, so callers need not remember whether they
    // did it before.
    EXPECT_EQ(MaskTextField(secret), 1);
    FldDesc f = Field(FT_TEXT, 12, 0, 0, secret);
    EXPECT_EQ(FieldMasked(&f, nullptr), 1);
    // The variable passed in decides, not the one in the descriptor, matching the precedence in
    // Fld2C and C2Fld.
    EXPECT_EQ(FieldMasked(&f, plain), 0);
    f.value = plain;
    EXPECT_EQ(FieldMasked(&f, secret), 1);
    FldDesc number = Field(FT_INT, 3, 0, 0, secret);
    // The address alone is not enough: a field that is not text counts as unmasked even when it
    // points at a masked variable.
    EXPECT_EQ(FieldMasked(&number, nullptr), 0);
}

// The fixed-point formatter gives printf's text for every form it stands in
// for: widths, left and zero padding, rounding ties, signs, the largest
// values and the values printf writes as words.
TEST(FormatFixed, GivesPrintfsText) {
    // Pairs a printf format with the flag expected to match it; each format takes its width and
    // precision as arguments, as FormatFixed does.
    struct Form { const char* format; int flags; };
    const Form forms[] = {{"%*.*f", 0}, {"%-*.*f", FIXED_LEFT}, {"%0*.*f", FIXED_ZEROS}};
    // 0.125 is exact in binary, so two decimals are a true tie and round to the even digit, 0.12.
    // 9.95 is not exact and follows its stored value. 9.95 and 99.95 also test a carry that can
    // lengthen the text.
    const double values[] = {0.0, -0.0, 0.5, 1.5, 2.5, 0.125, -0.125, 0.05, 9.95, 99.95, -99.95, 59.999995,
                             123.456, -7.0, 1e15 + 0.3, 1e300, -1.7976931348623157e308, 4.9e-324,
                             INFINITY, -INFINITY, NAN, 6707376.0, 300.3f, 3.3};
    // The largest magnitude has 309 digits before the point, so a sign, a point and eight decimals
    // still fit easily.
    char want[512], got[512];
    for (const Form& f : forms)
        for (double x : values)
            for (int width = 0; width <= 12; width += 3)
                for (int prec = 0; prec <= 8; prec++) {
                    int n = snprintf(want, sizeof want, f.format, width, prec, x);
                    int m = FormatFixed(got, sizeof got, x, width, prec, f.flags);
                    ASSERT_EQ(std::string(got), std::string(want)) << f.format << " " << width << " " << prec;
                    ASSERT_EQ(m, n);
                }
    // A text longer than the buffer is cut as snprintf cuts it, and its length given.
    EXPECT_EQ(FormatFixed(got, 5, 123.456, 0, 3, 0), 7);
    // A size of 5 leaves four characters and the terminator, while the length returned above is
    // the full 7 of 123.456.
    EXPECT_EQ(std::string(got), "123.");
}

// Values of every size, random bits and exact halves of the last decimal
// place among them, give printf's text at every precision.
TEST(FormatFixed, GivesPrintfsDigitsForValuesOfEverySize) {
    // A fixed seed makes each run test the same values, so a failure can be repeated. It must not
    // be 0, because the shifts and exclusive-ors below would then yield 0 forever.
    uint64_t seed = 88172645463325252ull;
    auto next = [&seed]() {
        seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
        return seed;
    };
    char want[512], got[512];
    for (int i = 0; i < 400000; i++) {
        double x;
        uint64_t bits = next();
        switch (i % 4) {
        case 0: memcpy(&x, &bits, sizeof x); break;                                   // any double
        // The shift leaves 53 bits, as many as a double holds exactly, so the conversion adds no
        // rounding before the scaling.
        case 1: x = std::ldexp((double)(bits >> 11), (int)(next() % 140) - 120); break; // 2^-120 .. 2^73
        case 2: x = (double)(int64_t)(bits % 2000001) / 1000.0 - 1000.0; break;        // decimals as typed
        // An odd number over 2 to the k has exactly k decimals, the last a 5, so it is a tie at
        // k-1 decimals: 5/2 at none, 1/8 at two.
        default: x = std::ldexp((double)(bits % 4096) * 2 + 1, -(int)(next() % 12) - 1); break;   // ties
        }
        // Random bits can form infinities and NaNs; the fixed list in the test above covers those.
        if (!std::isfinite(x)) continue;
        int prec = (int)(next() % 11);
        int n = snprintf(want, sizeof want, "%.*f", prec, x);
        // The longest text here has 309 digits, a sign, a point and ten decimals, 321 characters,
        // so this guard takes effect only if the precision range grows or the buffer shrinks.
        if (n >= (int)sizeof want) continue;
        int m = FormatFixed(got, sizeof got, x, 0, prec, 0);
        // ASSERT ends the test at the first difference, which avoids a flood of failures from the
        // 400000 values.
        ASSERT_EQ(std::string(got), std::string(want)) << x << " " << prec;
        ASSERT_EQ(m, n);
    }
}

// Angles as printf made them: degrees and minutes for every decimal count.
TEST(FormatFixed, AnglesAsPrintfMadeThem) {
    for (int i = -4000; i <= 4000; i++) {
        double x = i * 0.000791;   // radians, across both hemispheres and the poles
        for (int prec = 0; prec <= 6; prec++) {
            char lat[16], lon[16], latN[16], lonN[16];
            LatText(lat, x, prec);
            LonText(lon, x, prec);
            LatNmea(x, prec, latN);
            LonNmea(x, prec, lonN);
            // Repeats the formatter's limits: p is held to 0 through 5, and w is two digits of
            // minutes plus, if there are decimals, the point and p more. Prec 3 gives width 6, as
            // in 30.000; prec 6 is treated as 5, with width 8.
            int p = prec < 1 ? 0 : prec > 5 ? 5 : prec, w = prec < 1 ? 2 : prec > 5 ? 8 : prec + 3;
            double deg = std::fabs(x) * 180.0 / 3.14159265358979323846;
            // Half a unit of the last minute decimal, expressed in degrees, is added before the
            // floor so that minutes rounding up to 60 carry. At prec 3, 33.999995 gains about
            // 0.0000083 and becomes 34.
            double d = std::floor(deg + 0.5 * std::pow(10.0, -p) / 60.0);
            // After a carry the remainder is slightly negative, so it is raised to 0; otherwise
            // the minutes could print with a minus sign.
            double min = (deg - d) * 60.0 < 0 ? 0 : (deg - d) * 60.0;
            char want[4][16];
            snprintf(want[0], 16, "%c %02i %0*.*f", x >= 0 ? 'N' : 'S', (int)d, w, p, min);
            snprintf(want[1], 16, "%c %03d %0*.*f", x >= 0 ? 'E' : 'W', (int)d, w, p, min);
            snprintf(want[2], 16, "%02i%0*.*f,%c", (int)d, w, p, min, x < 0 ? 'S' : 'N');
            snprintf(want[3], 16, "%03d%0*.*f,%c", (int)d, w, p, min, x < 0 ? 'W' : 'E');
            ASSERT_STREQ(lat, want[0]);
            ASSERT_STREQ(lon, want[1]);
            ASSERT_STREQ(latN, want[2]);
            ASSERT_STREQ(lonN, want[3]);
        }
    }
}
