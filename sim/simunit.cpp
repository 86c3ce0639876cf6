// A simulated receiver unit: the product table, the unit's life (input,
// answers, output list, pacing, silence, resets) and its output buffer.
// Unit time is the clock it is stepped with; periodic output is produced at
// the epochs of each list entry (multiples of its interval) with the values
// of that epoch, so the bytes a unit sends do not depend on how finely it is
// stepped. Nothing reads the wall clock or a random source.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "siminternal.h"
#include "simunit.h"

static const SimProduct Products[] = {
    {"2600",    "2600", SIM_T2600,    0, "3.12", "1.05", 1201, 8},
    {"2612",    "2612", SIM_T2612,    0, "4.20", "2.10", 2241, 12},
    {"7612",    "7612", SIM_T2612,    0, "4.31", "2.12", 7301, 12},
    {"7412",    "7412", SIM_T7412,    1, "5.02", "3.01", 7402, 12},
    {"7512nav", "7512", SIM_T7512NAV, 0, "6.10", "3.20", 7520, 12},
    {"7512ref", "7512", SIM_T7512REF, 1, "6.10", "3.20", 7520, 12},
};
enum { PRODUCTS = sizeof Products / sizeof Products[0] };

// Base position of every unit: 59.9 N, 10.7 E, 100 m above the ellipsoid;
// the clock starts at 15 June 2024 10:00:00 UTC.
static const double BASE_LAT = 59.9, BASE_LON = 10.7, BASE_HEIGHT = 100.0;
static const int START_DAY = 15, START_MONTH = 6, START_YEAR = 2024, START_HOUR = 10;
static const int LOCAL_OFFSET_MINUTES = 60;
static const double RESET_SECONDS = 5.0;   // silence of a reset
static const char ALMANAC_SENTENCE[] = "$PXKRG,011,";   // one satellite's almanac

static void SetError(char* err, int errSize, const char* text, const char* item) {
    if (err && errSize > 0) snprintf(err, errSize, "%s: %s", text, item);
}

// "reset=SECONDS": how long a reset keeps the unit silent (0 to 600 s).
static int ResetOption(SimUnit* u, const char* text) {
    char* end;
    double s = strtod(text, &end);
    if (end == text || *end || !(s >= 0.0 && s <= 600.0)) return 0;
    u->ResetSeconds = s;
    return 1;
}

// "baud=RATE": the rate of the unit's control port, one its ports take.
static long BaudOption(const char* text) {
    static const long Rates[] = {150, 300, 600, 1200, 2400, 4800, 9600, 19200};
    char* end;
    long rate = strtol(text, &end, 10);
    if (end == text || *end) return 0;
    for (long r : Rates)
        if (r == rate) return rate;
    return 0;
}

SimUnit* SimUnitCreate(const char* model, char* err, int errSize) {
    char text[128];
    if (!model) model = "";
    snprintf(text, sizeof text, "%s", model);
    char* parts[16];
    int n = SimSplitFields(text, parts, 16);
    const SimProduct* product = 0;
    for (int i = 0; i < PRODUCTS; i++)
        if (strcmp(Products[i].Name, parts[0]) == 0) product = &Products[i];
    if (!product) {
        SetError(err, errSize, "unknown product (2600, 2612, 7612, 7412, 7512nav, 7512ref)", parts[0]);
        return 0;
    }
    SimUnit* u = (SimUnit*)calloc(1, sizeof(SimUnit));
    if (!u) {
        SetError(err, errSize, "out of memory", model);
        return 0;
    }
    SimModemInit(u);
    int beacon = 0, modem = 0, local = 0, im = 0, far = 0, nodgps = 0;
    long baud = 0;
    u->ResetSeconds = RESET_SECONDS;
    for (int i = 1; i < n; i++) {
        if (!strcmp(parts[i], "beacon")) beacon = 1;
        else if (!strcmp(parts[i], "im")) im = 1;
        else if (!strcmp(parts[i], "far")) im = far = 1;
        else if (!strcmp(parts[i], "nodgps")) im = nodgps = 1;
        else if (!strcmp(parts[i], "modem")) modem = 1;
        else if (!strcmp(parts[i], "utc")) local = 0;
        else if (!strcmp(parts[i], "local")) local = 1;
        else if (!strncmp(parts[i], "reset=", 6) && ResetOption(u, parts[i] + 6)) continue;
        else if (!strncmp(parts[i], "baud=", 5) && (baud = BaudOption(parts[i] + 5)) != 0) continue;
        else if (SimModulatorOption(u, parts[i])) continue;
        else if (SimModemOption(u, parts[i])) modem = 1;   // a modem option implies the modem
        else {
            SetError(err, errSize,
                     "unknown option (beacon, modem, utc, local, im, far, nodgps, reset=S, baud=RATE, moderr, "
                     "moderr=S; busy, nocarrier, noanswer, garbage, noecho, delay=S, pw1=TEXT, pw2=TEXT)",
                     parts[i]);
            free(u);
            return 0;
        }
    }
    u->Product = product;
    u->TypeBit = product->TypeBit;
    u->OperatingMode = product->OperatingMode;
    u->BeaconAttached = beacon;
    u->Modem = modem;
    u->ImScatter = im;
    u->ImOffsetNorth = far ? SIM_IM_FAR_NORTH : 0.0;
    u->ImNoDifferential = nodgps;
    u->BaseLat = BASE_LAT;
    u->BaseLon = BASE_LON;
    u->BaseHeight = BASE_HEIGHT;
    u->KnownPosition = u->OperatingMode == 1;
    u->UtcAtZero = SimCalendarToUtc(START_DAY, START_MONTH, START_YEAR, START_HOUR, 0, 0);
    u->LastTakenWasLineEnd = 1;
    for (int i = 0; i < 32; i++) u->HealthOverride[i] = 'N';
    SimModulatorInit(u);
    SimInitStored(u);
    if (baud) {
        SimStored* ports = SimFindStored(u, 70);
        char rate[16];
        snprintf(rate, sizeof rate, "%ld", baud);
        if (ports) SimSetField(ports->Body, sizeof ports->Body, 0, rate);
    }
    if (local) {
        SimStored* s = SimFindStored(u, 4);
        char offset[16];
        snprintf(offset, sizeof offset, "%d", LOCAL_OFFSET_MINUTES);
        SimSetField(s->Body, sizeof s->Body, 8, "L");
        SimSetField(s->Body, sizeof s->Body, 9, offset);
    }
    return u;
}

int (*SimUnitKeepHook)(SimUnit* unit) = nullptr;

void SimUnitDestroy(SimUnit* unit) {
    if (SimUnitKeepHook && SimUnitKeepHook(unit)) return;
    free(unit);
}

unsigned long SimUnitStateSize() { return sizeof(SimUnit); }

double SimUtcNow(const SimUnit* unit, double t) { return unit->UtcAtZero + t; }

// Appends bytes to the output ring; a sentence that does not fit is dropped whole.
void SimQueueLine(SimUnit* unit, const char* bytes, int count) {
    if (unit->Silent || count <= 0) return;
    if (unit->OutCount + count > SIM_OUT_SIZE) {
        unit->OutDropped++;
        return;
    }
    for (int i = 0; i < count; i++)
        unit->Out[(unit->OutHead + unit->OutCount + i) % SIM_OUT_SIZE] = bytes[i];
    unit->OutCount += count;
}

void SimQueue(SimUnit* unit, const char* bytes, int count) {
    if (unit->Modem && unit->ModemLine.Phase != SIM_MODEM_ONLINE) return;
    SimQueueLine(unit, bytes, count);
}

void SimQueueSentence(SimUnit* unit, int id, const char* body) {
    char text[SIM_BODY_SIZE + 16];
    SimQueue(unit, text, SimFrameSentence(text, sizeof text, id, body));
}

void SimQueueReport(SimUnit* unit, int id) {
    char text[SIM_BODY_SIZE * 16];
    SimQueue(unit, text, SimBuildReport(unit, id, unit->Now, text, sizeof text));
}

static int SameEntry(const SimListEntry* e, int id, const char* nmea, int equipment) {
    if (e->Equipment != equipment) return 0;
    return nmea[0] ? strcmp(e->Nmea, nmea) == 0 : (!e->Nmea[0] && e->Id == id);
}

// First epoch of an entry after unit time t.
static double NextEpoch(double t, int interval) { return (floor(t / interval) + 1.0) * interval; }

int SimListAdd(SimUnit* unit, int id, const char* nmea, int interval, int equipment) {
    SimListEntry* e = 0;
    for (int i = 0; i < unit->ListCount; i++)
        if (SameEntry(&unit->List[i], id, nmea, equipment)) e = &unit->List[i];
    if (!e) {
        if (unit->ListCount >= SIM_LIST_MAX) return 0;
        e = &unit->List[unit->ListCount++];
    }
    e->Equipment = (int8_t)(equipment != 0);
    e->Id = nmea[0] ? -1 : id;
    snprintf(e->Nmea, sizeof e->Nmea, "%s", nmea);
    e->Interval = interval;
    e->Due = NextEpoch(unit->Now, interval);
    return 1;
}

void SimListRemove(SimUnit* unit, int id, const char* nmea, int equipment) {
    for (int i = 0; i < unit->ListCount; i++) {
        if (!SameEntry(&unit->List[i], id, nmea, equipment)) continue;
        memmove(&unit->List[i], &unit->List[i + 1], (unit->ListCount - i - 1) * sizeof unit->List[0]);
        unit->ListCount--;
        return;
    }
}

void SimListClear(SimUnit* unit) { unit->ListCount = 0; }

void SimListClearPort(SimUnit* unit, int equipment) {
    int kept = 0;
    for (int i = 0; i < unit->ListCount; i++)
        if (unit->List[i].Equipment != (equipment != 0)) unit->List[kept++] = unit->List[i];
    unit->ListCount = kept;
}

// The unit restarts: it hears and says nothing for the given time, then
// identifies itself (SimUnitStep) and goes on with the output list it kept.
// A factory reset forgets the list and its settings (its port rates among
// them), its survey, its modulator setup and its messages.
void SimStartReset(SimUnit* unit, double seconds, int factory) {
    unit->ResetUntil = unit->Now + (seconds > 0 ? seconds : 1e-6);
    unit->In.collecting = 0;
    if (factory) {
        SimListClear(unit);
        unit->TypeBit = unit->Product->TypeBit;
        unit->OperatingMode = unit->Product->OperatingMode;
        unit->KnownPosition = unit->OperatingMode == 1;
        unit->SurveyRunning = 0;
        unit->SurveySamples = unit->SurveySeconds = 0;
        for (int i = 0; i < 32; i++) unit->HealthOverride[i] = 'N';
        memset(unit->Rtcm, 0, sizeof unit->Rtcm);
        unit->UserMessage[0] = 0;
        SimModulatorInit(unit);
        SimInitStored(unit);
        // A simulated unit starts as configured at 9600 bits/s; the factory
        // rate of a 2600 is 4800.
        // Back at its factory rate, the unit no longer talks at the PC's
        // unless that is the same.
        SimStored* ports = SimFindStored(unit, 70);
        if (ports && unit->TypeBit == SIM_T2600)
            snprintf(ports->Body, sizeof ports->Body, "%s", "4800,N,8,4800,N,8,4800,N,8,4800,N,8");
    }
}

// A 7512 changes between Navigator and Reference Station.
void SimSetOperatingMode(SimUnit* unit, int mode) {
    if (!(unit->TypeBit & (SIM_T7512NAV | SIM_T7512REF)) || mode == unit->OperatingMode) return;
    unit->OperatingMode = (int8_t)mode;
    unit->TypeBit = mode == 1 ? SIM_T7512REF : SIM_T7512NAV;
    if (mode == 1) unit->KnownPosition = 1;
    SimStored* nav = SimFindStored(unit, 523);
    if (nav) nav->Body[0] = mode == 1 ? 'K' : 'D';
}

void SimRecordLine(SimUnit* unit, const char* line) {
    int slot = (unit->RecordFirst + unit->RecordCount) % SIM_RECORD_LINES;
    if (unit->RecordCount == SIM_RECORD_LINES) unit->RecordFirst = (unit->RecordFirst + 1) % SIM_RECORD_LINES;
    else unit->RecordCount++;
    snprintf(unit->Record[slot], sizeof unit->Record[slot], "%s", line);
}

// "$CDGPQ,nnn*hh" (or three letters of a standard sentence): the unit sends
// the sentence when it has it; a query it cannot answer is ignored.
static void HandleQuery(SimUnit* unit, const char* line, int length) {
    int bodyEnd;
    if (SimCheckLine(line, length, &bodyEnd) != 1 || bodyEnd != 10) return;
    char what[4];
    memcpy(what, line + 7, 3);
    what[3] = 0;
    if (what[0] >= '0' && what[0] <= '9') {
        for (int i = 0; i < 3; i++)
            if (what[i] < '0' || what[i] > '9') return;
        SimQueueReport(unit, atoi(what));
    } else if (SimNmeaKnown(what)) {
        char text[SIM_NMEA_SIZE];
        SimQueue(unit, text, SimBuildNmea(unit, what, unit->Now, text, sizeof text));
    }
}

static void HandleLine(SimUnit* unit, char* line) {
    int length = (int)strlen(line);
    SimRecordLine(unit, line);
    if (unit->ResetUntil > unit->Now) return;
    int bodyEnd;
    if (strncmp(line, ALMANAC_SENTENCE, sizeof ALMANAC_SENTENCE - 1) == 0 || strncmp(line, "$GPALM,", 7) == 0) {
        // Almanac lines of an upload are taken without an answer; a bad "$PXKRG" one
        // is refused like any sentence, a bad "$GPALM" one is dropped.
        if (SimCheckLine(line, length, &bodyEnd) == 1) {
            unit->AlmanacLines++;
            return;
        }
        if (line[1] == 'G') return;
    }
    if (strncmp(line, "$PXKRG,", 7) == 0) SimHandleCommand(unit, line, length);
    else if (strncmp(line, "$CDGPQ,", 7) == 0) HandleQuery(unit, line, length);
}

static void TakeInput(SimUnit* unit, const char* bytes, int count) {
    if (unit->Modem) SimModemInput(unit, bytes, count);
    else SimUnitFeed(unit, bytes, count);
}

enum { GARBLE_CHUNK = 256 };

// At another rate than the unit's, the PC's characters reach it garbled.
void SimUnitInput(SimUnit* unit, const char* bytes, int count) {
    if (!SimLinkOutOfStep(unit)) {
        TakeInput(unit, bytes, count);
        return;
    }
    char heard[(int)GARBLE_CHUNK * (int)SIM_GARBLE_GROWTH];
    for (int at = 0; at < count; at += GARBLE_CHUNK) {
        int chunk = count - at < GARBLE_CHUNK ? count - at : GARBLE_CHUNK;
        TakeInput(unit, heard, SimGarble(bytes + at, chunk, unit->HostRate, SimUnitLinkRate(unit), heard, sizeof heard));
    }
}

// A line of text that is no sentence (an almanac file's own lines) counts as
// an almanac line taken, when the unit is not restarting.
static void TrackTextLine(SimUnit* unit, char byte) {
    if (byte != '\r' && byte != '\n') {
        if (unit->TextLength++ == 0) unit->TextFirst = byte;
        return;
    }
    if (unit->TextLength > 0 && unit->TextFirst != '$' && !(unit->ResetUntil > unit->Now)) unit->AlmanacLines++;
    unit->TextLength = 0;
}

void SimUnitFeed(SimUnit* unit, const char* bytes, int count) {
    char line[SIM_LINE_MAX + 1];
    for (int i = 0; i < count; i++) {
        TrackTextLine(unit, bytes[i]);
        if (SimLineFeed(&unit->In, bytes[i], line, sizeof line)) HandleLine(unit, line);
    }
}

// Sends one list entry at its epoch; the equipment port's sentences go out
// of the data port unless the equipment port is the link.
static void SendEntry(SimUnit* unit, SimListEntry* e) {
    if (e->Nmea[0]) {
        char text[SIM_NMEA_SIZE];
        int n = SimBuildNmea(unit, e->Nmea, unit->Now, text, sizeof text);
        if (e->Equipment && !SimEquipmentOnLink(unit)) SimQueueData(unit, text, n);
        else SimQueue(unit, text, n);
    } else if (!e->Equipment) {
        SimQueueReport(unit, e->Id);
    }
}

void SimQueueData(SimUnit* unit, const char* bytes, int count) {
    if (unit->Silent || count <= 0 || unit->DataCount + count > SIM_DATA_SIZE) return;
    for (int i = 0; i < count; i++) unit->DataOut[(unit->DataHead + unit->DataCount + i) % SIM_DATA_SIZE] = bytes[i];
    unit->DataCount += count;
}

int SimUnitStepData(SimUnit* unit, double nowSeconds, char* out, int cap) {
    SimUnitAdvance(unit, nowSeconds);
    int n = unit->DataCount < cap ? unit->DataCount : cap;
    for (int i = 0; i < n; i++) out[i] = unit->DataOut[(unit->DataHead + i) % SIM_DATA_SIZE];
    unit->DataHead = (unit->DataHead + n) % SIM_DATA_SIZE;
    unit->DataCount -= n;
    return n;
}

// Produces the periodic output of the epochs up to now, in time order (list
// order within one epoch). After a long gap only the latest epochs are sent.
// A restart that is over by unit time t: the unit tells what it is, as at power-up.
static void EndReset(SimUnit* unit, double t) {
    if (!unit->ResetUntil || t < unit->ResetUntil) return;
    unit->ResetUntil = 0;
    SimQueueReport(unit, 35);
    SimQueueReport(unit, 30);
}

// Events besides the list (SimEventsDue) come before list entries of the same epoch.
static void AdvanceTo(SimUnit* unit, double now) {
    for (int i = 0; i < unit->ListCount; i++) {
        SimListEntry* e = &unit->List[i];
        double oldest = now - SIM_CATCH_UP_EPOCHS * e->Interval;
        if (e->Due < oldest) e->Due = NextEpoch(oldest, e->Interval);
    }
    SimEventsSkip(unit, now - (double)SIM_CATCH_UP_EPOCHS * 60.0);
    for (;;) {
        SimListEntry* next = 0;
        for (int i = 0; i < unit->ListCount; i++) {
            SimListEntry* e = &unit->List[i];
            if (e->Due <= now && (!next || e->Due < next->Due)) next = e;
        }
        double event = SimEventsDue(unit);
        if (event <= now && (!next || event <= next->Due)) {
            unit->Now = event;
            EndReset(unit, event);
            SimEventsRun(unit);
            continue;
        }
        if (!next) break;
        unit->Now = next->Due;
        next->Due += next->Interval;
        EndReset(unit, unit->Now);
        if (!unit->ResetUntil) SendEntry(unit, next);   // a restarting unit is mute
    }
    unit->Now = now;
}

// Takes at most cap bytes of the unit's output.
static int TakeOutput(SimUnit* unit, char* out, int cap) {
    int n = unit->OutCount < cap ? unit->OutCount : cap;
    for (int i = 0; i < n; i++) out[i] = unit->Out[(unit->OutHead + i) % SIM_OUT_SIZE];
    unit->OutHead = (unit->OutHead + n) % SIM_OUT_SIZE;
    unit->OutCount -= n;
    return n;
}

// What the PC hears of the unit's output at its own rate: as many of the
// unit's characters as surely fit cap once garbled (at least one; a few
// received characters beyond cap are lost with it).
static int TakeGarbled(SimUnit* unit, char* out, int cap) {
    char sent[GARBLE_CHUNK];
    int want = cap / SIM_GARBLE_GROWTH;
    if (want < 1) want = 1;
    if (want > GARBLE_CHUNK) want = GARBLE_CHUNK;
    int n = TakeOutput(unit, sent, want);
    if (n > 0) unit->LastTakenWasLineEnd = sent[n - 1] == '\n';
    return SimGarble(sent, n, SimUnitLinkRate(unit), unit->HostRate, out, cap);
}

void SimUnitAdvance(SimUnit* unit, double nowSeconds) {
    if (!unit->Started) {
        unit->Started = 1;
        unit->StartTime = nowSeconds;
        unit->Now = nowSeconds;
        for (int i = 0; i < unit->ListCount; i++) unit->List[i].Due = NextEpoch(nowSeconds, unit->List[i].Interval);
        SimEventsInit(unit, nowSeconds);
    }
    if (nowSeconds > unit->Now) AdvanceTo(unit, nowSeconds);
    if (unit->Modem) SimModemStep(unit, nowSeconds);
    EndReset(unit, unit->Now);
}

int SimUnitStep(SimUnit* unit, double nowSeconds, char* out, int cap) {
    SimUnitAdvance(unit, nowSeconds);
    if (SimLinkOutOfStep(unit)) {
        int n = TakeGarbled(unit, out, cap);
        while (n > 0 && unit->OutCount > 0 && cap - n >= SIM_GARBLE_GROWTH) n += TakeGarbled(unit, out + n, cap - n);
        return n;
    }
    int n = TakeOutput(unit, out, cap);
    if (n > 0) unit->LastTakenWasLineEnd = out[n - 1] == '\n';
    return n;
}

// Going silent keeps the rest of a sentence already begun, so that the line
// is not left cut; everything after it is dropped.
void SimUnitSetSilent(SimUnit* unit, int silent) {
    if (silent && !unit->Silent) {
        int keep = 0;
        if (!unit->LastTakenWasLineEnd)
            while (keep < unit->OutCount && unit->Out[(unit->OutHead + keep++) % SIM_OUT_SIZE] != '\n') {
            }
        unit->OutCount = keep;
    }
    unit->Silent = silent != 0;
}

int SimUnitReceivedCount(SimUnit* unit) { return unit->RecordCount; }

const char* SimUnitReceivedLine(SimUnit* unit, int index) {
    if (index < 0 || index >= unit->RecordCount) return "";
    return unit->Record[(unit->RecordFirst + index) % SIM_RECORD_LINES];
}

void SimUnitClearReceived(SimUnit* unit) {
    unit->RecordFirst = 0;
    unit->RecordCount = 0;
}

// Unit time of the next epoch at which the unit sends something of itself.
static double NextEpochDue(SimUnit* unit) {
    double next = unit->ResetUntil ? unit->ResetUntil : 1e300;
    if (unit->Modem) {
        double modem = SimModemNextDue(unit);
        if (modem < next) next = modem;
    }
    if (unit->Started && SimEventsDue(unit) < next) next = SimEventsDue(unit);
    for (int i = 0; i < unit->ListCount; i++)
        if (unit->List[i].Due < next) next = unit->List[i].Due;
    return next;
}

double SimUnitNextDue(SimUnit* unit) {
    if (unit->OutCount > 0) return unit->Now;   // output waits to be taken
    return NextEpochDue(unit);
}

double SimUnitNextDueData(SimUnit* unit) {
    if (unit->DataCount > 0) return unit->Now;
    return NextEpochDue(unit);
}

long SimUnitAlmanacLines(SimUnit* unit) { return unit->AlmanacLines; }
int  SimUnitModulatorResets(SimUnit* unit) { return unit->Mod.Resets; }
