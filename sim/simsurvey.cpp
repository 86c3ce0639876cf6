// The self-survey of a simulated unit (sentence 036): started, it takes one
// sample a second and its position closes in on the antenna's (the unit's
// base position) as samples grow; it reports "startup" for its first ten
// seconds, then "running". Stopped, it keeps its samples and time until the
// next start. The surveyed position can be made the unit's known position.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include "siminternal.h"

static const double STARTUP_SECONDS = 10.0;
static const double PI = 3.14159265358979323846;
static const double EARTH_RADIUS = 6371000.0;

int SimSurveyCommand(SimUnit* unit, const char* start, const char* use) {
    if (start[0]) {
        int on = atoi(start);
        if (on) {
            unit->SurveyRunning = 1;   // a start while running starts over
            unit->SurveyStart = unit->Now;
            unit->SurveySamples = 0;
            unit->SurveySeconds = 0;
        } else if (unit->SurveyRunning) {
            unit->SurveySeconds = (long)(unit->Now - unit->SurveyStart);
            unit->SurveySamples = unit->SurveySeconds;
            unit->SurveyRunning = 0;
        }
    }
    if (use[0] && atoi(use) == 1) {
        long samples = unit->SurveyRunning ? (long)(unit->Now - unit->SurveyStart) : unit->SurveySamples;
        if (samples <= 0) return ACK_ILLEGAL_VALUE;   // nothing surveyed yet
        unit->KnownPosition = 1;
    }
    return ACK_OK;
}

// Metres off the antenna after samples: shrinking as one over the square root.
static double Offset(double metres, long samples) { return metres / sqrt(1.0 + (double)samples); }

// "ddmm.mmmm,N" (degDigits 2) or "dddmm.mmmm,E" (3), rounded once.
static void LatLon(char* out, int cap, double deg, int degDigits, char pos, char neg) {
    long total = lround(fabs(deg) * 600000.0);
    long whole = total / 600000, minutes = total % 600000;
    snprintf(out, cap, "%0*ld%02ld.%04ld,%c", degDigits, whole, minutes / 10000, minutes % 10000, deg < 0 ? neg : pos);
}

// $PXKRG,036,36000,5954.0000,N,01042.0000,E,100.00,120,120,2
// time of day, surveyed position, height, samples, seconds surveyed, status
// (0 stopped, 1 startup, 2 running); the position is empty before any sample.
int SimBuildSurvey(SimUnit* unit, double t, char* out, int cap) {
    long seconds = unit->SurveyRunning ? (long)(t - unit->SurveyStart) : unit->SurveySeconds;
    long samples = unit->SurveyRunning ? seconds : unit->SurveySamples;
    if (seconds < 0) seconds = samples = 0;
    int status = !unit->SurveyRunning ? 0 : seconds < STARTUP_SECONDS ? 1 : 2;
    long ofDay = (long)fmod(SimUtcNow(unit, t), 86400.0);
    char body[128], where[96] = ",,,";
    if (samples > 0) {
        double lat = unit->BaseLat + Offset(4.0, samples) / EARTH_RADIUS * 180.0 / PI;
        double lon = unit->BaseLon - Offset(3.0, samples) / (EARTH_RADIUS * cos(unit->BaseLat * PI / 180.0)) * 180.0 / PI;
        char a[24], b[24];
        LatLon(a, sizeof a, lat, 2, 'N', 'S');
        LatLon(b, sizeof b, lon, 3, 'E', 'W');
        snprintf(where, sizeof where, "%s,%s", a, b);
    }
    char height[24] = "";
    if (samples > 0) snprintf(height, sizeof height, "%.2f", unit->BaseHeight + Offset(6.0, samples));
    snprintf(body, sizeof body, "%ld,%s,%s,%ld,%ld,%d", ofDay, where, height, samples, seconds, status);
    return SimFrameSentence(out, cap, 36, body);
}
