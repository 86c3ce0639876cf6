// Range and bearing on the ellipsoid: the closed-form inverse geodesic used
// for the Navigator window's way point display and for every plot position,
// with its angle helpers. No iteration, so every call costs the same.
#include "plot/geodesy.h"
#include "receiver/topwindow.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/settings.h"
#include "platform/console.h"
#include "protocol/dispatch.h"
#include "receiver/scan.h"
#include "tui/fields.h"
#include "tui/screen.h"

static const double PI = 3.14159265358979323846;
static const double TWO_PI = 2.0 * PI;

double NormalizeAngle(double x) {
    if (x < -PI) {
        x = std::fmod(x, TWO_PI);
        if (x < -PI) x += TWO_PI;
    } else if (x > PI) {
        x = std::fmod(x, TWO_PI);
        if (x > PI) x -= TWO_PI;
    }
    return x;
}

double ReducedLatitude(double phi, double f) {
    return std::atan((1.0 - f) * std::tan(NormalizeAngle(phi)));
}

double Azimuth(double y, double x) {
    if (x == 0.0 && y == 0.0) return PI / 2.0;
    double angle = std::atan2(y, x);
    return angle < 0.0 ? angle + TWO_PI : angle;
}

void GeodesicInverse(double phi1, double lambda1, double phi2, double lambda2,
                     double a, double f, double* s, double* alpha12, double* alpha21) {
    *s = 0.0;
    *alpha12 = 0.0;
    *alpha21 = 0.0;
    double L = NormalizeAngle(lambda2 - lambda1);
    double cL = std::cos(L), sL = std::sin(L);
    double U1 = ReducedLatitude(phi1, f), U2 = ReducedLatitude(phi2, f);
    double sU1 = std::sin(U1), cU1 = std::cos(U1);
    double sU2 = std::sin(U2), cU2 = std::cos(U2);

    double A = sU1 * sU2;
    double cosS = cU1 * cU2 * cL + A;
    double B = cU1 * sU2 - sU1 * cU2 * cL;
    double Q2 = B * B + cU2 * cU2 * sL * sL;
    double f2 = f * f;
    double sinS = std::sqrt(Q2);
    if (sinS == 0.0) return;                       // coincident points
    double k = sL * cU2 * cU1;
    double m = 1.0 - k * k / Q2;                   // the squared cosine of the equator azimuth
    double sigma = Azimuth(sinS, cosS);
    if (sigma > GEO_NEAR_ANTIPODAL) {
        *s = GEO_ANTIPODAL_DISTANCE;
        return;
    }
    if (!(sigma > 0.0)) return;

    double P = (1.0 - m) * sigma * sigma / sinS + sinS * cosS * A;
    double T1 = 0.5 * P * (m * cosS - A);
    double T2 = 0.0625 * m * m * ((2.0 * Q2 - 1.0) * sinS * cosS + sigma);
    double K = (2.0 * A - m * cosS) * sinS + (2.0 - m) * sigma;
    *s = a * (1.0 - f) * f2 * (T1 + T2) + a * (1.0 - f) * (sigma + 0.5 * (f + f2) * K);

    double R = sigma / sinS;
    double lambda = L + k * (R * (f + f2 * (1.0 + R * (m * cosS - A) - 1.25 * m)) -
                             0.25 * f2 * (2.0 * A - m * cosS));
    double sl = std::sin(lambda), cl = std::cos(lambda);
    *alpha12 = Azimuth(sl * cU2, cU1 * sU2 - cl * cU2 * sU1);
    *alpha21 = Azimuth(-(sl * cU1), cU2 * sU1 - cl * cU1 * sU2);
}

enum { LAYOUT_NAVIGATOR = 1 };
enum { RANGE_ROW = 4, RANGE_COL = 54 };
enum { BEARING_ROW = 5, BEARING_COL = 57 };

// Writes text at a screen position in the data colour; the waiting screen's
// window, cursor and colours are put back (the call comes from a decoder).
static void WriteDataCell(int row, int col, const char* text) { WriteCellText(row, col, SLOT_DATA, text); }

// 1 unless either angle is the unset marker (or not a number at all, as a
// damaged settings file could hold).
static int PositionSet(double latitude, double longitude) {
    return std::isfinite(latitude) && std::isfinite(longitude) &&
           latitude != SETTING_UNSET && longitude != SETTING_UNSET;
}

void FormatRange(char* out, double metres) {
    char text[48];
    for (int decimals = 1; decimals >= 0; decimals--) {
        int n = FormatFixed(text, sizeof text, metres, RANGE_TEXT_WIDTH, decimals, 0);
        if (n > 0 && n <= RANGE_TEXT_WIDTH) {
            memcpy(out, text, (size_t)n + 1);
            return;
        }
    }
    memset(out, '9', RANGE_TEXT_WIDTH);
    if (metres < 0) out[0] = '-';
    out[RANGE_TEXT_WIDTH] = 0;
}

void ShowRangeBearing(double latitude, double longitude, int flags) {
    if (TopWindowLayout != LAYOUT_NAVIGATOR || Settings.WayPointDisplay != 1) return;
    if (!PositionSet(Settings.WayPointLat, Settings.WayPointLon)) return;
    if (flags & DISPATCH_BACKLOG) return;
    // A position sentence with empty latitude or longitude fields has no
    // range to show; the cells keep the last one.
    if (!PositionSet(latitude, longitude)) return;

    double range, bearing, back;
    GeodesicInverse(latitude, longitude, Settings.WayPointLat, Settings.WayPointLon,
                    GEO_SEMI_MAJOR_AXIS, GEO_FLATTENING, &range, &bearing, &back);
    char text[48];
    FormatRange(text, range);
    WriteDataCell(RANGE_ROW, RANGE_COL, text);
    FormatFixed(text, sizeof text, bearing * DEGREES_PER_RADIAN, 5, 1, FIXED_ZEROS);
    WriteDataCell(BEARING_ROW, BEARING_COL, text);
}
