// Range and bearing on the ellipsoid: the angle helpers, the inverse geodesic
// on its edge cases and against an exact reference, and the Navigator
// window's range and bearing cells.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <string>

#include "app/settings.h"
#include "platform/console.h"
#include "plot/geodesy.h"
#include "tui/screen.h"

namespace {

const double PI = 3.14159265358979323846;
double Rad(double degrees) { return degrees * (PI / 180.0); }

// ---- angle helpers ------------------------------------------------------------

TEST(NormalizeAngle, BringsIntoHalfTurns) {
    struct { const char* label; double x, expected; } cases[] = {
        {"zero", 0.0, 0.0},
        {"pi stays", PI, PI},
        {"minus pi stays", -PI, -PI},
        {"three half turns", 1.5 * PI, -0.5 * PI},
        {"minus three half turns", -1.5 * PI, 0.5 * PI},
        {"350 degrees", Rad(350.0), Rad(-10.0)},
        {"two turns and a bit", 4.0 * PI + 0.1, 0.1},
        {"minus two turns and a bit", -4.0 * PI - 0.1, -0.1},
        {"seven radians", 7.0, 7.0 - 2.0 * PI},
    };
    for (const auto& c : cases) EXPECT_NEAR(NormalizeAngle(c.x), c.expected, 1e-12) << c.label;
}

TEST(ReducedLatitude, OnTheAuxiliarySphere) {
    const double f = GEO_FLATTENING;
    struct { const char* label; double phi, expected; } cases[] = {
        {"equator", 0.0, 0.0},
        {"45 degrees", Rad(45.0), std::atan(1.0 - f)},
        {"45 degrees south", Rad(-45.0), -std::atan(1.0 - f)},
        {"45 degrees plus a turn", Rad(45.0 + 360.0), std::atan(1.0 - f)},
        {"pole", PI / 2, PI / 2},
    };
    for (const auto& c : cases) EXPECT_NEAR(ReducedLatitude(c.phi, f), c.expected, 1e-12) << c.label;
}

TEST(Azimuth, ClockwiseFromNorthInOneTurn) {
    struct { const char* label; double y, x, expected; } cases[] = {
        {"both zero", 0.0, 0.0, PI / 2},
        {"north", 0.0, 1.0, 0.0},
        {"east", 1.0, 0.0, PI / 2},
        {"south", 0.0, -1.0, PI},
        {"west", -1.0, 0.0, 1.5 * PI},
        {"north-west", -1.0, 1.0, 1.75 * PI},
    };
    for (const auto& c : cases) EXPECT_NEAR(Azimuth(c.y, c.x), c.expected, 1e-15) << c.label;
}

// ---- the inverse geodesic ---------------------------------------------------------

struct Inverse { double s, a12, a21; };

Inverse Solve(double lat1, double lon1, double lat2, double lon2) {
    Inverse r;
    GeodesicInverse(Rad(lat1), Rad(lon1), Rad(lat2), Rad(lon2), GEO_SEMI_MAJOR_AXIS,
                    GEO_FLATTENING, &r.s, &r.a12, &r.a21);
    return r;
}

TEST(GeodesicInverse, EdgeCases) {
    struct { const char* label; double lat1, lon1, lat2, lon2, s, sTol, a12, a21; } cases[] = {
        {"identical positions", 52.0, 4.0, 52.0, 4.0, 0.0, 0.0, 0.0, 0.0},
        {"equator, 1 degree east", 0.0, 0.0, 0.0, 1.0, 111319.5, 0.05, PI / 2, 1.5 * PI},
        {"1 degree north of 45", 45.0, 0.0, 46.0, 0.0, 111141.5, 0.05, 0.0, PI},
        {"beyond the antipodal limit", 0.0, 0.0, 0.0, 179.6, 20000000.0, 0.0, 0.0, 0.0},
        {"antipodes", 30.0, 10.0, -30.0, -170.0, 20000000.0, 0.0, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        Inverse r = Solve(c.lat1, c.lon1, c.lat2, c.lon2);
        EXPECT_NEAR(r.s, c.s, c.sTol) << c.label;
        EXPECT_NEAR(r.a12, c.a12, 1e-12) << c.label;
        EXPECT_NEAR(r.a21, c.a21, 1e-12) << c.label;
    }
}

TEST(GeodesicInverse, LongitudeDifferenceOf350IsMinus10) {
    Inverse wide = Solve(20.0, 0.0, 25.0, 350.0), narrow = Solve(20.0, 0.0, 25.0, -10.0);
    EXPECT_NEAR(wide.s, narrow.s, 1e-6);
    EXPECT_NEAR(wide.a12, narrow.a12, 1e-12);
    EXPECT_NEAR(wide.a21, narrow.a21, 1e-12);
    EXPECT_GT(wide.a12, 1.5 * PI);   // towards the north-west
}

// Expected values: Vincenty's iterative inverse solution (converged to 1e-30
// rad in lambda) evaluated offline with 40-digit arithmetic (Python, mpmath)
// on the same ellipsoid, a = 6378137.0 m and f = 0.00335281066474. Vincenty's
// formula is good to a fraction of a millimetre, so the differences below are
// those of the closed-form series, which drops the terms in f cubed. Measured
// series error: under 1 mm up to 25 km, 4 mm at 111 km, 4 cm at 1100 km,
// 0.2 to 0.45 m from 5500 km up to 19800 km, azimuths within 8e-7 degrees.
// The series breaks down close to the antipodal limit on low latitudes
// (150 m and 0.06 degrees at 30 N to 29 S, 937 m and 1.8 degrees on the
// equator at 179.5 degrees of arc); those rows hold tolerances to match.
struct ReferenceCase {
    const char* label;
    double lat1, lon1, lat2, lon2;    // degrees
    double s, a12, a21;               // metres, degrees
    double sTol, aTol;                // metres, degrees
};

const ReferenceCase ReferenceCases[] = {
    {"short 100 m north",        45.0, 7.0, 45.0009, 7.0, 100.0186, 0.000000000, 180.000000000, 0.002, 2e-06},
    {"short 1 km diagonal",      51.5, -0.1, 51.506, -0.09, 963.2002, 46.123938685, 226.131765092, 0.002, 2e-06},
    {"10 km south-east",         -33.9, 18.4, -33.95, 18.5, 10782.3047, 120.982986217, 300.927175480, 0.002, 2e-06},
    {"date line 24 km",          -16.5, 179.9, -16.4, -179.9, 24054.9575, 62.638406621, 242.581770844, 0.002, 2e-06},
    {"over the north pole",      89.9, 0.0, 89.9, 180.0, 22338.7957, 0.000000000, 360.000000000, 0.002, 2e-06},
    {"equator 1 deg east",       0.0, 0.0, 0.0, 1.0, 111319.4908, 90.000000000, 270.000000000, 0.01, 2e-06},
    {"meridian 45 to 46 N",      45.0, 0.0, 46.0, 0.0, 111141.5485, 0.000000000, 180.000000000, 0.01, 2e-06},
    {"south polar cap",          -89.5, 45.0, -88.0, -135.0, 279234.0176, 180.000000000, 180.000000000, 0.02, 2e-06},
    {"1100 km north-east",       40.0, -3.7, 48.85, 2.35, 1094216.4170, 24.018055664, 208.267602961, 0.1, 2e-06},
    {"date line 1100 km",        60.0, 170.0, 62.0, -170.0, 1100156.9476, 69.710607499, 267.247369721, 0.1, 2e-06},
    {"from the north pole",      90.0, 0.0, 80.0, 45.0, 1116825.8574, 135.000000000, 360.000000000, 0.1, 2e-06},
    {"5555 km west to east",     40.6, -73.8, 51.5, -0.5, 5555171.9686, 51.323245717, 287.901970773, 0.3, 2e-06},
    {"9600 km across equator",   10.0, 20.0, -30.0, 100.0, 9616889.1321, 121.165627098, 283.511967719, 0.5, 2e-06},
    {"16000 km south to north",  -33.9, 151.2, 40.6, -73.8, 16006766.0694, 65.933690408, 266.171490130, 0.6, 2e-06},
    {"near-antipodal polar",     89.0, 0.0, -89.0, 30.0, 19788156.9047, 164.996451131, 344.996451131, 0.6, 2e-06},
    {"near-antipodal mid lat",   30.0, 0.0, -29.0, 179.0, 19865697.7605, 32.383804044, 327.970769856, 200.0, 0.1},
    {"near-antipodal equator",   0.0, 0.0, 0.5, 179.0, 19902751.0327, 48.002458350, 311.995134549, 1000.0, 2.0},
};

// Difference of two azimuths in degrees, across north (359.9 vs 0.1 is 0.2).
double AzimuthDifference(double a, double b) {
    double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180.0 ? 360.0 - d : d;
}

TEST(GeodesicInverse, AgreesWithExactSolution) {
    for (const ReferenceCase& c : ReferenceCases) {
        Inverse r = Solve(c.lat1, c.lon1, c.lat2, c.lon2);
        EXPECT_NEAR(r.s, c.s, c.sTol) << c.label;
        EXPECT_LE(AzimuthDifference(r.a12 * DEGREES_PER_RADIAN, c.a12), c.aTol) << c.label;
        EXPECT_LE(AzimuthDifference(r.a21 * DEGREES_PER_RADIAN, c.a21), c.aTol) << c.label;
        EXPECT_GE(r.a12, 0.0) << c.label;
        EXPECT_LE(r.a12, 2 * PI) << c.label;
        // Swapping the ends gives the same distance.
        EXPECT_NEAR(Solve(c.lat2, c.lon2, c.lat1, c.lon1).s, r.s, 1e-6 * c.sTol + 1e-6) << c.label;
    }
}

// The program traps overflow and division by zero; no pair of angles, however
// close together or wild, may raise either.
TEST(GeodesicInverse, RaisesNoTrap) {
    const double odd[][4] = {
        {0.0, 0.0, 1e-160, 0.0}, {0.0, 0.0, 0.0, 1e-160}, {1e-300, 0.0, 0.0, 1e-300},
        {PI / 2, 0.0, PI / 2, 1.0}, {PI / 2, 0.0, -PI / 2, 0.0}, {-PI / 2, 0.0, 0.0, PI},
        {1e300, -1e300, 3.0, 2.0}, {5e304, 5e304, -5e304, -5e304}, {0.7, 0.1, 0.7 + 1e-12, 0.1},
    };
    feclearexcept(FE_ALL_EXCEPT);
    for (const auto& p : odd) {
        double s, a12, a21;
        GeodesicInverse(p[0], p[1], p[2], p[3], GEO_SEMI_MAJOR_AXIS, GEO_FLATTENING, &s, &a12, &a21);
        EXPECT_TRUE(s >= 0.0 && s <= GEO_ANTIPODAL_DISTANCE) << p[0] << " " << p[1];
    }
    EXPECT_FALSE(fetestexcept(FE_OVERFLOW | FE_DIVBYZERO));
}

// ---- the Navigator window's range and bearing ----------------------------------

struct RangeBearingTest : testing::Test {
    SettingsBlock savedSettings;
    int16_t savedLayout;
    ColourPair savedData;

    void SetUp() override {
        savedSettings = Settings;
        savedLayout = TopWindowLayout;
        savedData = ColourScheme[SLOT_DATA];
        ColourScheme[SLOT_DATA] = ColourPair{14, 1};   // a colour no cell has by chance
        TopWindowLayout = 1;
        Settings.WayPointDisplay = 1;
        Settings.WayPointLat = Rad(45.0);
        Settings.WayPointLon = Rad(1.0);
        FullWindow();
        ConSetTextColour(7);
        ConSetBackground(0);
        ConClearWindow();
    }
    void TearDown() override {
        Settings = savedSettings;
        TopWindowLayout = savedLayout;
        ColourScheme[SLOT_DATA] = savedData;
    }
    static std::string Cells(int row, int col, int count) {
        char text[CON_ROWS * CON_COLS + 1];
        ConTextAt(row, col, text, count < CON_ROWS * CON_COLS ? count : CON_ROWS * CON_COLS);
        return text;
    }
    static int Attribute(int row, int col) { return ConCellAt(row, col) >> 8; }
};

const int DATA_ATTR = 0x1E;   // yellow (14) on blue (1)

TEST_F(RangeBearingTest, WritesRangeAndBearingInTheDataColour) {
    const double SETTING = -1.0;   // keep the way point of SetUp
    struct {
        const char* label;
        double wayLat, wayLon, lat, lon;
        const char* range;
        const char* bearing;
    } cases[] = {
        {"at the way point", SETTING, SETTING, 45.0, 1.0, "     0.0", "000.0"},
        {"1 degree west of it on the equator", 0.0, 1.0, 0.0, 0.0, "111319.5", "090.0"},
        {"1 degree south of it", 46.0, 0.0, 45.0, 0.0, "111141.5", "000.0"},
        {"way point to the south-west", 0.0, 0.0, 0.5, 0.5, " 78451.2", "225.2"},
        {"seven digits lose the decimal and the point", 51.5, -0.5, 40.6, -73.8, " 5555172", "051.3"},
        {"near-antipodal", 0.0, 179.9, 0.0, 0.0, "20000000", "000.0"},
    };
    for (const auto& c : cases) {
        if (c.wayLat != SETTING) {
            Settings.WayPointLat = Rad(c.wayLat);
            Settings.WayPointLon = Rad(c.wayLon);
        }
        ShowRangeBearing(Rad(c.lat), Rad(c.lon), 0);
        EXPECT_EQ(Cells(4, 54, 8), c.range) << c.label;
        EXPECT_EQ(Cells(5, 57, 5), c.bearing) << c.label;
        for (int col = 54; col < 62; col++) EXPECT_EQ(Attribute(4, col), DATA_ATTR) << c.label << col;
        for (int col = 57; col < 62; col++) EXPECT_EQ(Attribute(5, col), DATA_ATTR) << c.label << col;
        EXPECT_EQ(Cells(4, 49, 5) + Cells(4, 62, 2), std::string(7, ' ')) << c.label;
        EXPECT_EQ(Cells(5, 49, 8) + Cells(5, 62, 2), std::string(10, ' ')) << c.label;
    }
}

// A range too long for its cell: fewer decimals, never a bare point, and
// nines when the whole metres do not fit.
TEST(FormatRange, FewerDecimalsThenNines) {
    struct Case { double metres; const char* want; };
    static const Case Cases[] = {
        {1.5, "     1.5"}, {123456.74, "123456.7"}, {6707376.4, " 6707376"}, {12345678.9, "12345679"},
        {123456789.0, "99999999"}, {-1234567.8, "-1234568"}, {-123456789.0, "-9999999"},
    };
    for (const Case& c : Cases) {
        char text[RANGE_TEXT_WIDTH + 1];
        FormatRange(text, c.metres);
        EXPECT_STREQ(text, c.want) << c.metres;
    }
}

TEST_F(RangeBearingTest, WritesNothingWhenItMustNot) {
    const double UNSET = SETTING_UNSET;
    struct {
        const char* label;
        int layout;
        uint8_t display;
        double wayLat, wayLon, lat, lon;
        int flags;
    } cases[] = {
        {"Reference Station window", 0, 1, 0.1, 0.1, 0.0, 0.0, 0},
        {"plot side panel", 2, 1, 0.1, 0.1, 0.0, 0.0, 0},
        {"way point display off", 1, 0, 0.1, 0.1, 0.0, 0.0, 0},
        {"way point latitude unset", 1, 1, UNSET, 0.1, 0.0, 0.0, 0},
        {"way point longitude unset", 1, 1, 0.1, UNSET, 0.0, 0.0, 0},
        {"receive backlog", 1, 1, 0.1, 0.1, 0.0, 0.0, 2},
        {"receive backlog of an awaited sentence", 1, 1, 0.1, 0.1, 0.0, 0.0, 3},
        {"position latitude unset", 1, 1, 0.1, 0.1, UNSET, 0.0, 0},
        {"position longitude unset", 1, 1, 0.1, 0.1, 0.0, UNSET, 0},
        {"way point not a number", 1, 1, NAN, 0.1, 0.0, 0.0, 0},
    };
    for (const auto& c : cases) {
        TopWindowLayout = (int16_t)c.layout;
        Settings.WayPointDisplay = c.display;
        Settings.WayPointLat = c.wayLat;
        Settings.WayPointLon = c.wayLon;
        ShowRangeBearing(c.lat, c.lon, c.flags);
        EXPECT_EQ(Cells(4, 1, 160), std::string(160, ' ')) << c.label;
    }
    // The awaited-sentence flag alone does not stop the display.
    TopWindowLayout = 1;
    Settings.WayPointDisplay = 1;
    Settings.WayPointLat = Settings.WayPointLon = 0.0;
    ShowRangeBearing(0.0, 0.0, 1);
    EXPECT_EQ(Cells(5, 57, 5), "000.0");
}

// A decoder writes from inside whatever wait is under way: the waiting
// screen's window, cursor and colours must be as it left them.
TEST_F(RangeBearingTest, LeavesTheCallersWindowCursorAndColours) {
    ConSetWindow(10, 20, 20, 60);
    ConSetCursor(3, 4);
    ConSetTextColour(3);
    ConSetBackground(5);
    ShowRangeBearing(Rad(44.0), Rad(1.0), 0);
    int top, left, bottom, right, row, col;
    ConGetWindow(&top, &left, &bottom, &right);
    ConGetCursor(&row, &col);
    EXPECT_EQ(top, 10);
    EXPECT_EQ(left, 20);
    EXPECT_EQ(bottom, 20);
    EXPECT_EQ(right, 60);
    EXPECT_EQ(row, 3);
    EXPECT_EQ(col, 4);
    EXPECT_EQ(ConGetTextColour(), 3);
    EXPECT_EQ(ConGetBackground(), 5);
    EXPECT_EQ(Cells(5, 57, 5), "000.0");
}

}  // namespace
