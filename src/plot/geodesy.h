// Distances and bearings on the WGS-84 ellipsoid: one closed-form inverse
// geodesic (terms up to the square of the flattening), its three angle
// helpers, and the Navigator window's range and bearing to the way point.
// Angles are radians, north and east positive; azimuths run clockwise from
// north in [0, 2 pi). Owns no state.
#pragma once

// The ellipsoid of every range in the system. The flattening is the value
// the series was tuned with, deliberately not the full 1 / 298.257223563.
constexpr double GEO_SEMI_MAJOR_AXIS = 6378137.0;
constexpr double GEO_FLATTENING      = 0.00335281066474;
constexpr double DEGREES_PER_RADIAN  = 57.29577951308232;
// Beyond pi minus half a degree of arc the series no longer holds; such
// points get GEO_ANTIPODAL_DISTANCE and azimuths of 0.
constexpr double GEO_NEAR_ANTIPODAL  = 3.1328660073298216;
constexpr double GEO_ANTIPODAL_DISTANCE = 20000000.0;

// x brought into [-pi, pi].
double NormalizeAngle(double x);
// The latitude on the auxiliary sphere: atan((1 - f) tan phi).
double ReducedLatitude(double phi, double f);
// atan2(y, x) in [0, 2 pi); pi / 2 when both are 0.
double Azimuth(double y, double x);
// The distance s in metres from point 1 to point 2, the azimuth alpha12 at
// point 1 towards point 2 and alpha21 at point 2 towards point 1. Coincident
// points give all three 0; near-antipodal points give s 20000000 and
// azimuths 0.
void GeodesicInverse(double phi1, double lambda1, double phi2, double lambda2,
                     double a, double f, double* s, double* alpha12, double* alpha21);

enum { RANGE_TEXT_WIDTH = 8 };
// A range in metres as its 8-character cell shows it: one decimal, fewer
// when the metres need the room (never a bare point), nines when even the
// whole metres do not fit. out holds RANGE_TEXT_WIDTH + 1 characters.
void FormatRange(char* out, double metres);

// The range (row 4, column 54) and bearing (row 5, column 57) from the
// position to the way point in the Navigator window, in the data colour.
// Writes nothing outside that window, while the way point display is off or
// the way point is unset, under the receive-backlog flag (2), or for an
// unset position.
void ShowRangeBearing(double latitude, double longitude, int flags);
