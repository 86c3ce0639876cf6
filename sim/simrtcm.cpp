// RTCM special messages (type 16) of a simulated unit, reported in sentence
// 027 with one sentence per message, "A" the most recent, then "B" and "C".
// A Reference Station keeps the messages it was told to broadcast (051); a
// Navigator that receives corrections through its beacon receiver hears its
// station's messages, one every two minutes of its clock, and reports each
// as it arrives. A unit with no message answers a query with one empty 027,
// so that the asker is not left waiting. Messages are stamped with the week
// and seconds of week of the unit's own clock, the time it shows elsewhere.
#include <cmath>
#include <cstdio>
#include <cstring>
#include "siminternal.h"

static const double WEEK = 604800.0;

static const char* const StationMessages[] = {
    "STATION 701 DGPS SERVICE NORMAL",
    "STATION 701 RANGE 300 KM, 304.0 KHZ",
    "STATION 701 MAINTENANCE SUNDAY 0200-0400 UTC, SERVICE MAY BE INTERRUPTED",
};
enum { STATION_MESSAGES = sizeof StationMessages / sizeof StationMessages[0] };

// The newest message goes to slot A; the others move down, the oldest drops.
// Commas and asterisks, which would break the report's fields or checksum,
// travel as ";" and "#".
void SimRtcmTake(SimUnit* unit, const char* text, double t) {
    memmove(&unit->Rtcm[1], &unit->Rtcm[0], (SIM_RTCM_SLOTS - 1) * sizeof unit->Rtcm[0]);
    SimRtcmMessage* m = &unit->Rtcm[0];
    m->Valid = 1;
    m->Gps = SimUtcNow(unit, t);
    int n = 0;
    for (; text[n] && n < SIM_RTCM_TEXT; n++)
        m->Text[n] = text[n] == ',' ? ';' : text[n] == '*' ? '#' : text[n];
    m->Text[n] = 0;
}

static int HearsCorrections(const SimUnit* unit) {
    if (unit->OperatingMode != 0 || !unit->BeaconAttached) return 0;
    SimStored* s = SimFindStored(unit, 34);
    return s && s->Body[0] == '1';
}

// Slot k's sentence into out; gives its length.
static int FrameSlot(const SimUnit* unit, int k, char* out, int cap) {
    const SimRtcmMessage* m = &unit->Rtcm[k];
    int week = (int)floor(m->Gps / WEEK);
    char body[SIM_BODY_SIZE];
    snprintf(body, sizeof body, "%c,%ld,%d,,%s", 'A' + k, (long)(m->Gps - week * WEEK), week, m->Text);
    return SimFrameSentence(out, cap, 27, body);
}

// The Navigator hears its station's next message and reports it at once.
void SimRtcmEvent(SimUnit* unit) {
    if (!HearsCorrections(unit)) return;
    SimRtcmTake(unit, StationMessages[unit->RtcmHeard++ % STATION_MESSAGES], unit->Now);
    char text[SIM_BODY_SIZE + 16];
    SimQueue(unit, text, FrameSlot(unit, 0, text, sizeof text));
}

// $PXKRG,027,A,345600,2318,,TEXT  slot, GPS seconds of week, GPS week, -, text
int SimBuildRtcm(SimUnit* unit, double, char* out, int cap) {
    int used = 0;
    for (int k = 0; k < SIM_RTCM_SLOTS; k++) {
        if (!unit->Rtcm[k].Valid) continue;
        int n = FrameSlot(unit, k, out + used, cap - used);
        if (!n) break;
        used += n;
    }
    if (!used) used = SimFrameSentence(out, cap, 27, ",,,,");
    return used;
}
