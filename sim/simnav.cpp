// The simulated sky and the unit's motion: smooth functions of unit time, so
// that a unit gives the same values for the same clock whatever the step
// pattern. A Navigator wanders on a 25 m circle around its base position
// (15 minutes a turn); a Reference Station, or a unit told it is static or at
// a known position, stays within decimetres of it.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "siminternal.h"

static const double PI = 3.14159265358979323846;
static const double EARTH_RADIUS = 6371000.0;
static const double CIRCLE_RADIUS = 25.0;       // metres
static const double CIRCLE_PERIOD = 900.0;      // seconds a turn
static const double SKY_PERIOD = 21600.0;       // seconds of one elevation swing
static const double METRES_PER_SECOND_TO_KNOTS = 3600.0 / 1852.0;

struct SkySat { int Prn; double Azimuth, Elevation, Phase; };
// The first Channels rows are tracked; elevations swing by 12 degrees.
static const SkySat Sky[SIM_SATS] = {
    {3, 45, 68, 0.0},   {6, 130, 52, 1.1},  {9, 250, 40, 2.3},  {12, 310, 31, 0.7},
    {14, 200, 24, 3.9}, {17, 85, 18, 5.1},  {19, 160, 12, 4.2}, {21, 20, 8, 2.8},
    {24, 275, 6, 1.9},  {27, 350, 3, 0.4},  {28, 110, -2, 3.3}, {31, 230, -6, 5.8},
};

// The unit keeps still when it is a station or was told static / position known.
static int Stationary(const SimUnit* unit) {
    if (unit->OperatingMode == 1) return 1;
    SimStored* s = SimFindStored(unit, 523);
    return s && (s->Body[0] == 'S' || s->Body[0] == 'K');
}

void SimNavPosition(const SimUnit* unit, double t, SimNavFix* fix) {
    if (unit->ImScatter) {
        SimImPosition(unit, t, fix);
        return;
    }
    double east, north, up, ve, vn;
    if (Stationary(unit)) {
        east = 0.3 * sin(t / 17.0) + 0.2 * sin(t / 7.3);
        north = 0.3 * cos(t / 19.0);
        up = 0.5 * sin(t / 23.0);
        ve = vn = 0;
    } else {
        double w = 2 * PI / CIRCLE_PERIOD;
        east = CIRCLE_RADIUS * sin(w * t) + 1.5 * sin(t / 37.0) + 0.8 * sin(t / 11.3 + 1.0);
        north = CIRCLE_RADIUS * (cos(w * t) - 1.0) + 1.2 * sin(t / 29.0 + 2.0);
        up = 2.0 * sin(t / 53.0);
        ve = CIRCLE_RADIUS * w * cos(w * t) + 1.5 / 37.0 * cos(t / 37.0) + 0.8 / 11.3 * cos(t / 11.3 + 1.0);
        vn = -CIRCLE_RADIUS * w * sin(w * t) + 1.2 / 29.0 * cos(t / 29.0 + 2.0);
    }
    double latRad = unit->BaseLat * PI / 180.0;
    fix->LatDeg = unit->BaseLat + north / EARTH_RADIUS * 180.0 / PI;
    fix->LonDeg = unit->BaseLon + east / (EARTH_RADIUS * cos(latRad)) * 180.0 / PI;
    fix->Height = unit->BaseHeight + up;
    double speed = sqrt(ve * ve + vn * vn);
    fix->SpeedKnots = speed * METRES_PER_SECOND_TO_KNOTS;
    double course = speed > 0 ? atan2(ve, vn) * 180.0 / PI : 0.0;
    fix->CourseDeg = course < 0 ? course + 360.0 : course;
}

static int ElevationMask(const SimUnit* unit) {
    char f[16];
    SimStored* s = SimFindStored(unit, 4);
    if (!s) return 5;
    SimGetField(s->Body, 5, f, sizeof f);
    return f[0] ? atoi(f) : 5;
}

// Corrections reach a Navigator through its beacon receiver; a station makes them.
static int HasCorrections(const SimUnit* unit) {
    if (unit->OperatingMode == 1) return 1;
    if (!unit->BeaconAttached) return 0;
    SimStored* s = SimFindStored(unit, 34);
    return s && s->Body[0] == '1';
}

int SimNavChannel(const SimUnit* unit, double t, int channel, SimSat* sat) {
    memset(sat, 0, sizeof *sat);
    if (channel < 1 || channel > unit->Product->Channels || channel > SIM_SATS) return 0;
    const SkySat* s = &Sky[channel - 1];
    double el = s->Elevation + 12.0 * sin(2 * PI * t / SKY_PERIOD + s->Phase);
    if (el < 1.0) return 1;  // below the horizon: the channel searches
    double az = fmod(s->Azimuth + 0.002 * t, 360.0);
    sat->Prn = s->Prn;
    sat->Azimuth = (int)az;
    sat->Elevation = (int)el;
    sat->Snr = (int)(32.0 + el / 6.0 + 1.5 * sin(t / 41.0 + s->Prn));
    sat->Used = el >= ElevationMask(unit);
    if (HasCorrections(unit)) {
        sat->Correction = 8.0 * sin(t / 600.0 + s->Prn) + 3.0;
        sat->Rate = 8.0 / 600.0 * cos(t / 600.0 + s->Prn);
    }
    sat->Iode = (s->Prn * 7 + (int)(t / 7200.0)) & 0xFF;
    sat->Residual = 0.5 * sin(t / 13.0 + s->Prn);
    return 1;
}

void SimNavCounts(const SimUnit* unit, double t, int* visible, int* used) {
    *visible = *used = 0;
    for (int c = 1; c <= unit->Product->Channels && c <= SIM_SATS; c++) {
        SimSat sat;
        SimNavChannel(unit, t, c, &sat);
        if (sat.Prn) (*visible)++;
        if (sat.Prn && sat.Used) (*used)++;
    }
}

void SimNavDops(const SimUnit* unit, double t, double* edop, double* ndop, double* vdop) {
    int visible, used;
    SimNavCounts(unit, t, &visible, &used);
    double hdop = used >= 4 ? 0.7 + 4.0 / used + 0.05 * sin(t / 31.0) : 99.9;
    *edop = hdop * 0.6;
    *ndop = hdop * 0.8;
    *vdop = used >= 4 ? hdop * 1.4 : 99.9;
}

double SimNavOscillator(const SimUnit* unit, double t) {
    return -0.412 + 0.015 * sin(t / 1800.0);
}

double SimNavGeoid() { return 40.0; }

// Days from 1 January 1970 of a civil date (proleptic Gregorian).
static long DaysFromCivil(int y, int m, int d) {
    y -= m <= 2;
    long era = (y >= 0 ? y : y - 399) / 400;
    long yoe = y - era * 400;
    long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

static const long GPS_DAY0 = 3657;  // 6 January 1980 counted from 1 January 1970

double SimCalendarToUtc(int day, int month, int year, int hh, int mm, int ss) {
    return (double)(DaysFromCivil(year, month, day) - GPS_DAY0) * 86400.0 + hh * 3600 + mm * 60 + ss;
}

void SimUtcToCalendar(double utc, int* day, int* month, int* year, int* hh, int* mm, double* ss) {
    long days = (long)floor(utc / 86400.0);
    double sec = utc - days * 86400.0;
    long z = days + GPS_DAY0 + 719468;
    long era = (z >= 0 ? z : z - 146096) / 146097;
    long doe = z - era * 146097;
    long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long mp = (5 * doy + 2) / 153;
    *day = (int)(doy - (153 * mp + 2) / 5 + 1);
    *month = (int)(mp < 10 ? mp + 3 : mp - 9);
    *year = (int)(yoe + era * 400 + (*month <= 2));
    *hh = (int)(sec / 3600.0);
    *mm = (int)((sec - *hh * 3600.0) / 60.0);
    *ss = sec - *hh * 3600.0 - *mm * 60.0;
}
