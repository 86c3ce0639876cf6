// The RV-30M beacon modulator of a simulated Reference Station (option
// "beacon"). The unit keeps the modulator's setup as the command string of
// sentence 060 gives it (carrier frequencies, channel enables, bit rate, fill
// pattern, EDAC) and reports it back in the modulator's own byte layout. A
// modulator that the unit is told is present but that is not attached gives no
// setup. An attached, present modulator reports an error now and then
// (sentence 061: codes 1, 2, 3 in turn, every few minutes, or often with
// option "moderr"). Also the unit's events besides its output list.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "siminternal.h"

static const double ERROR_INTERVAL = 270.0;        // seconds between error reports
static const double ERROR_INTERVAL_OFTEN = 15.0;   // option "moderr"
static const double RTCM_INTERVAL = 120.0;         // a Navigator hears a message this often
static const double RTCM_FIRST = 30.0;             // seconds into each interval
static const int MODULATOR_VERSION = 23;
static const int RateValue[4] = {25, 50, 100, 200};

int SimModulatorOption(SimUnit* unit, const char* option) {
    if (!strcmp(option, "moderr")) {
        unit->Mod.ErrorInterval = ERROR_INTERVAL_OFTEN;
        return 1;
    }
    if (!strncmp(option, "moderr=", 7)) {
        char* end;
        double s = strtod(option + 7, &end);
        if (end == option + 7 || *end || !(s >= 1.0 && s <= 86400.0)) return 0;
        unit->Mod.ErrorInterval = s;
        return 1;
    }
    return 0;
}

// Factory setup: not set present, 304.0 and 313.5 kHz, channel 1 on, 100 bits/s, Mark, EDAC on.
void SimModulatorInit(SimUnit* unit) {
    SimModulator* m = &unit->Mod;
    double interval = m->ErrorInterval > 0 ? m->ErrorInterval : ERROR_INTERVAL;
    double due = m->ErrorDue;
    int errors = m->Errors, resets = m->Resets;
    memset(m, 0, sizeof *m);
    m->Frequency1 = 3040;
    m->Frequency2 = 3135;
    m->Enable1 = 1;
    m->RateIndex = 2;
    m->Edac = 1;
    m->ErrorInterval = interval;
    m->ErrorDue = due;
    m->Errors = errors;
    m->Resets = resets;
}

static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

static int Hex4(const char* s) {
    int v = 0;
    for (int i = 0; i < 4; i++) {
        int d = HexDigit(s[i]);
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

// Decodes the modulator command string "CD414141", then "CE" and "CF" with
// four hex digits of each carrier in tenths of kHz, "Dn" codes (0/1 channel 1,
// 2/3 channel 2, 4..7 bit rate, 9..C fill), "Fn" codes (0/1 EDAC) and the
// closing "F4". Gives 0 when the string is not one the modulator takes.
static int DecodeSetup(const char* s, SimModulator* m) {
    if (strncmp(s, "CD414141", 8) != 0) return 0;
    int closed = 0;
    for (s += 8; *s && !closed;) {
        if (s[0] == 'C' && (s[1] == 'E' || s[1] == 'F')) {
            int v = Hex4(s + 2);
            if (v < 2835 || v > 3250) return 0;
            (s[1] == 'E' ? m->Frequency1 : m->Frequency2) = v;
            s += 6;
        } else if (s[0] == 'D') {
            int d = HexDigit(s[1]);
            if (d == 0 || d == 1) m->Enable1 = d;
            else if (d == 2 || d == 3) m->Enable2 = d - 2;
            else if (d >= 4 && d <= 7) m->RateIndex = d - 4;
            else if (d >= 9 && d <= 12) m->Fill = d - 9;
            else return 0;
            s += 2;
        } else if (s[0] == 'F' && (s[1] == '0' || s[1] == '1')) {
            m->Edac = s[1] - '0';
            s += 2;
        } else if (s[0] == 'F' && s[1] == '4') {
            closed = 1;
            s += 2;
        } else {
            return 0;
        }
    }
    return closed && !*s;
}

int SimModulatorCommand(SimUnit* unit, const char* present, const char* setup) {
    if (setup[0]) {
        SimModulator m = unit->Mod;
        if (!DecodeSetup(setup, &m)) return ACK_ILLEGAL_VALUE;
        unit->Mod = m;
    }
    if (present[0]) unit->Mod.Present = atoi(present);
    return ACK_OK;
}

// The modulator restarts: its error reports start over a full interval later.
void SimModulatorReset(SimUnit* unit) {
    unit->Mod.Resets++;
    unit->Mod.ErrorDue += unit->Mod.ErrorInterval;
}

// $PXKRG,060,1,<16 bytes hex>  present; carriers as four ASCII digits each,
// bit rate, enables, EDAC, fill code, firmware version, three spare bytes.
int SimBuildModulator(SimUnit* unit, char* out, int cap) {
    const SimModulator* m = &unit->Mod;
    if (!m->Present || !unit->BeaconAttached) return SimFrameSentence(out, cap, 60, m->Present ? "1," : "0,");
    static const int FillCode[4] = {1, 0, 3, 2};
    unsigned char b[16] = {0};
    char digits[16];
    snprintf(digits, sizeof digits, "%04d%04d", m->Frequency1 % 10000, m->Frequency2 % 10000);
    memcpy(b, digits, 8);
    b[8] = (unsigned char)RateValue[m->RateIndex & 3];
    b[9] = (unsigned char)(m->Enable1 | (m->Enable2 << 1));
    b[10] = (unsigned char)m->Edac;
    b[11] = (unsigned char)FillCode[m->Fill & 3];
    b[12] = MODULATOR_VERSION;
    char body[48] = "1,";
    for (int i = 0; i < 16; i++) snprintf(body + 2 + 2 * i, 3, "%02X", b[i]);
    return SimFrameSentence(out, cap, 60, body);
}

static double NextEpoch(double t, double interval, double offset) {
    return (floor((t - offset) / interval) + 1.0) * interval + offset;
}

void SimEventsInit(SimUnit* unit, double now) {
    unit->Mod.ErrorDue = NextEpoch(now, unit->Mod.ErrorInterval, 0.0);
    unit->RtcmDue = NextEpoch(now, RTCM_INTERVAL, RTCM_FIRST);
    unit->RawDue = NextEpoch(now, SIM_RAW_INTERVAL, 0.0);
}

// After a long gap only the events from oldest on are run.
void SimEventsSkip(SimUnit* unit, double oldest) {
    if (unit->Mod.ErrorDue < oldest) unit->Mod.ErrorDue = NextEpoch(oldest, unit->Mod.ErrorInterval, 0.0);
    if (unit->RtcmDue < oldest) unit->RtcmDue = NextEpoch(oldest, RTCM_INTERVAL, RTCM_FIRST);
    if (unit->RawDue < oldest) unit->RawDue = NextEpoch(oldest, SIM_RAW_INTERVAL, 0.0);
}

// The raw data epochs count only while some raw output is on, so that an
// idle unit is not woken for nothing.
double SimEventsDue(const SimUnit* unit) {
    double due = unit->Mod.ErrorDue < unit->RtcmDue ? unit->Mod.ErrorDue : unit->RtcmDue;
    return SimRawOutputOn(unit) && unit->RawDue < due ? unit->RawDue : due;
}

// A restarting unit lets its events pass; they go on at their epochs.
void SimEventsRun(SimUnit* unit) {
    int running = !(unit->ResetUntil > unit->Now);
    if (unit->Mod.ErrorDue <= unit->Now) {
        unit->Mod.ErrorDue += unit->Mod.ErrorInterval;
        if (running && unit->Mod.Present && unit->BeaconAttached && (unit->TypeBit & SIM_REFS)) {
            char body[8];
            snprintf(body, sizeof body, "%d", 1 + unit->Mod.Errors % 3);
            unit->Mod.Errors++;
            SimQueueSentence(unit, 61, body);
        }
    }
    if (unit->RtcmDue <= unit->Now) {
        unit->RtcmDue += RTCM_INTERVAL;
        if (running) SimRtcmEvent(unit);
    }
    if (unit->RawDue <= unit->Now) {
        unit->RawDue += SIM_RAW_INTERVAL;
        if (running) SimRawEpoch(unit);
    }
}
