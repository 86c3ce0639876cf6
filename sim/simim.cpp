// Integrity monitor runs of the simulator: a Navigator that stands at its base
// position and whose positions scatter around it with a known spread (north
// and east 2 m, up 3 m standard deviation, mean zero over any whole number of
// the slowest period), navigating with differential corrections unless told
// otherwise; and a Reference Station that keeps the user message of 051 and
// reports it back when asked for 051.
#include <cmath>
#include <cstdio>
#include <cstring>
#include "siminternal.h"
#include "simunit.h"

static const double PI = 3.14159265358979323846;
static const double EARTH_RADIUS = 6371000.0;

// Two sines of amplitude spread each, with periods that never line up: their
// sum has the standard deviation spread (each contributes spread^2 / 2).
static double Scatter(double t, double spread, double p1, double p2, double phase) {
    return spread * (sin(2 * PI * t / p1 + phase) + sin(2 * PI * t / p2 + 2.0 * phase));
}

void SimImPosition(const SimUnit* unit, double t, SimNavFix* fix) {
    double north = Scatter(t, SIM_IM_SPREAD_H, 37.0, 11.3, 0.4) + unit->ImOffsetNorth;
    double east = Scatter(t, SIM_IM_SPREAD_H, 29.0, 7.7, 1.3);
    double up = Scatter(t, SIM_IM_SPREAD_V, 53.0, 13.1, 2.1);
    double latRad = unit->BaseLat * PI / 180.0;
    fix->LatDeg = unit->BaseLat + north / EARTH_RADIUS * 180.0 / PI;
    fix->LonDeg = unit->BaseLon + east / (EARTH_RADIUS * cos(latRad)) * 180.0 / PI;
    fix->Height = unit->BaseHeight + up;
    fix->CourseDeg = 0.0;
    fix->SpeedKnots = 0.0;
}

int SimImNavMode(const SimUnit* unit, int mode) {
    if (!unit->ImScatter || mode == 51) return mode;   // too few satellites stays a failure
    return unit->ImNoDifferential ? 3 : 5;
}

void SimTakeUserMessage(SimUnit* unit, char* const fields[], int count) {
    char* text = unit->UserMessage;
    int n = 0;
    text[0] = 0;
    int size = (int)sizeof unit->UserMessage;
    for (int k = 0; k < count && n < size - 1; k++) {
        int w = snprintf(text + n, size - n, "%s%s", k ? "," : "", fields[k]);
        n = w < size - n ? n + w : size - 1;
    }
}

int SimBuildUserMessage(SimUnit* unit, char* out, int cap) {
    return SimFrameSentence(out, cap, 51, unit->UserMessage);
}

void SimUnitSetImOffset(SimUnit* unit, double northMetres) { unit->ImOffsetNorth = northMetres; }
void SimUnitSetDifferential(SimUnit* unit, int on) { unit->ImNoDifferential = !on; }
const char* SimUnitUserMessage(SimUnit* unit) { return unit->UserMessage; }
