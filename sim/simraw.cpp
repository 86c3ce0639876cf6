// The raw data port of a simulated unit: once a second, the records that its
// raw data selection switches on (074; on a 2600, 524 and the format of 527).
// They leave the raw data port, which is the PC's data port unless the unit's
// port roles put it on the control port. Records, all framed as sentences
// except the compressed measurements:
//   $PXKRG,808,hhmmss.ss,lat,N,lon,E,height,course,speed    navigation results
//   $PXKRG,809,... as 808 ...,used,hdop,vdop                 extended results
//   $PXKRG,810,hhmmss.ss,prn,snr,pseudorange,doppler         raw measurement, ASCII
//   DLE 'R' count, per satellite prn snr and the pseudorange in centimetres
//   (4 bytes, most significant first), DLE ETX               raw measurements, compressed
//   $PXKRG,830,hhmmss,time error ns,oscillator ppm          time recovery results
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "siminternal.h"

enum { DLE = 0x10, ETX = 0x03 };
enum { RAW_ASCII = 1, RAW_COMPRESSED = 2, RAW_BOTH = 3 };   // raw measurements choice of 074
static const double ORBIT_RANGE_M = 20200e3;               // pseudorange at the zenith
static const double GPS_L1_HZ = 1575.42e6;
static const double LIGHT_M_S = 299792458.0;

struct RawSelection { int NavResults, Measurements, TimeRecovery; };

static int StoredInt(const SimUnit* unit, int id, int k) {
    SimStored* s = SimFindStored(unit, id);
    if (!s) return 0;
    char f[16];
    SimGetField(s->Body, k, f, sizeof f);
    return atoi(f);
}

// A 2600 names its choices by letters: "-" off, "+" (or a digit) on.
static int StoredLetter(const SimUnit* unit, int id, int k) {
    SimStored* s = SimFindStored(unit, id);
    if (!s) return 0;
    char f[8];
    SimGetField(s->Body, k, f, sizeof f);
    if (f[0] == '+') return 1;
    return f[0] >= '1' && f[0] <= '9' ? f[0] - '0' : 0;
}

static RawSelection Selection(const SimUnit* unit) {
    RawSelection r;
    if (unit->TypeBit == SIM_T2600) {
        r.NavResults = StoredLetter(unit, 524, 0);
        r.Measurements = StoredLetter(unit, 524, 1) ? StoredInt(unit, 527, 3) + 1 : 0;
        r.TimeRecovery = StoredLetter(unit, 524, 4);
    } else {
        r.NavResults = StoredInt(unit, 74, 0);
        r.Measurements = StoredInt(unit, 74, 1);
        r.TimeRecovery = StoredInt(unit, 74, 4);
    }
    return r;
}

int SimRawOutputOn(const SimUnit* unit) {
    RawSelection r = Selection(unit);
    return r.NavResults || r.Measurements || r.TimeRecovery;
}

// Out of the raw data port: the link itself when the roles make it the control port.
static void Emit(SimUnit* unit, const char* bytes, int count) {
    int raw = SimRolePort(unit, 2);
    if (raw && raw == SimRolePort(unit, 1)) SimQueue(unit, bytes, count);
    else SimQueueData(unit, bytes, count);
}

static void EmitSentence(SimUnit* unit, int id, const char* body) {
    char text[SIM_BODY_SIZE + 16];
    Emit(unit, text, SimFrameSentence(text, sizeof text, id, body));
}

static void NavResults(SimUnit* unit, const char* when, int extended) {
    SimNavFix fix;
    SimNavPosition(unit, unit->Now, &fix);
    char lat[24], lon[24], body[SIM_BODY_SIZE];
    SimFormatLatLon(lat, sizeof lat, fix.LatDeg, 2, 5, 'N', 'S');
    SimFormatLatLon(lon, sizeof lon, fix.LonDeg, 3, 5, 'E', 'W');
    int n = snprintf(body, sizeof body, "%s,%s,%s,%.2f,%.1f,%.2f", when, lat, lon, fix.Height, fix.CourseDeg,
                     fix.SpeedKnots);
    if (extended) {
        int visible, used;
        double e, no, v;
        SimNavCounts(unit, unit->Now, &visible, &used);
        SimNavDops(unit, unit->Now, &e, &no, &v);
        snprintf(body + n, sizeof body - n, ",%d,%.1f,%.1f", used, sqrt(e * e + no * no), v);
    }
    EmitSentence(unit, extended ? 809 : 808, body);
}

// Pseudorange and Doppler of a satellite in view, from its elevation and rate.
static double Pseudorange(const SimSat* s) { return ORBIT_RANGE_M + (90 - s->Elevation) * 55e3 + s->Prn * 1.7; }
static double Doppler(const SimSat* s) { return -s->Rate * GPS_L1_HZ / LIGHT_M_S + (s->Azimuth - 180) * 10.0; }

static void Measurements(SimUnit* unit, const char* when, int choice) {
    unsigned char packed[4 + SIM_SATS * 6];
    int used = 0;
    for (int c = 1; c <= unit->Product->Channels && c <= SIM_SATS; c++) {
        SimSat s;
        SimNavChannel(unit, unit->Now, c, &s);
        if (!s.Prn || !s.Used) continue;
        if (choice == RAW_ASCII || choice == RAW_BOTH) {
            char body[96];
            snprintf(body, sizeof body, "%s,%02d,%02d,%.3f,%.1f", when, s.Prn, s.Snr, Pseudorange(&s), Doppler(&s));
            EmitSentence(unit, 810, body);
        }
        uint32_t cm = (uint32_t)(Pseudorange(&s) * 100.0);
        unsigned char* p = packed + 3 + used * 6;
        p[0] = (unsigned char)s.Prn;
        p[1] = (unsigned char)s.Snr;
        for (int k = 0; k < 4; k++) p[2 + k] = (unsigned char)(cm >> (24 - 8 * k));
        used++;
    }
    if (choice != RAW_COMPRESSED && choice != RAW_BOTH) return;
    packed[0] = DLE;
    packed[1] = 'R';
    packed[2] = (unsigned char)used;
    // A DLE inside the record is sent twice, so that only DLE ETX ends it.
    char out[2 * sizeof packed + 2];
    int n = 0;
    for (int i = 0; i < 3 + used * 6; i++) {
        out[n++] = (char)packed[i];
        if (i >= 3 && packed[i] == DLE) out[n++] = (char)DLE;
    }
    out[n++] = (char)DLE;
    out[n++] = (char)ETX;
    Emit(unit, out, n);
}

static void TimeRecovery(SimUnit* unit, const char* when) {
    char body[64];
    snprintf(body, sizeof body, "%.6s,%d,%.3f", when, (int)(25.0 * sin(unit->Now / 17.0)),
             SimNavOscillator(unit, unit->Now));
    EmitSentence(unit, 830, body);
}

void SimRawEpoch(SimUnit* unit) {
    RawSelection r = Selection(unit);
    if (!r.NavResults && !r.Measurements && !r.TimeRecovery) return;
    int day, month, year, hh, mm;
    double ss;
    SimUtcToCalendar(SimUtcNow(unit, unit->Now), &day, &month, &year, &hh, &mm, &ss);
    char when[16];
    snprintf(when, sizeof when, "%02d%02d%05.2f", hh, mm, floor(ss * 100.0) / 100.0);
    if (r.NavResults) NavResults(unit, when, r.NavResults == 2);
    if (r.Measurements) Measurements(unit, when, r.Measurements);
    if (r.TimeRecovery) TimeRecovery(unit, when);
}
