// Settings sentence builders. A body is assembled field by field in a buffer
// on the builder's own stack by the small primitives below (each writes its
// value or nothing; the builder writes the comma after it), checked against
// the sentence length limit and handed to SendAndWait for the addressed unit.
#include "screens/builders.h"
#include "app/fatal.h"
#include "protocol/Request.h"
#include "receiver/config.h"
#include "receiver/state.h"
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int8_t OperatingModeChoice = NOVAL_CHOICE;
char   RtcmMessageText[RTCM_MESSAGE_MAX + 1];
NmeaCommandRec NmeaCommand = {NMEA_PORT_EQUIPMENT, "   ", NOVAL_INT};

// ---- body primitives ----------------------------------------------------------

struct Body {
    char* Text;       // BODY_ROOM characters
    int   Length;
};

static void Put(Body* b, const char* text) {
    int n = (int)strlen(text);
    if (b->Length + n >= BODY_ROOM) n = BODY_ROOM - 1 - b->Length;
    memcpy(b->Text + b->Length, text, n);
    b->Length += n;
    b->Text[b->Length] = 0;
}
static void Comma(Body* b) { Put(b, ","); }

// A choice index as its digit, when it lies in 0..max.
static void Choice(Body* b, int v, int max) {
    char t[8];
    if (v < 0 || v > max) return;
    snprintf(t, sizeof t, "%u", (unsigned)v);
    Put(b, t);
}
// One letter per choice index; nothing for an index without a letter.
static void Letter(Body* b, int v, const char* letters) {
    char t[2] = {0, 0};
    if (v < 0 || v >= (int)strlen(letters)) return;
    t[0] = letters[v];
    Put(b, t);
}
static void Int(Body* b, int16_t v, int width) {
    char t[16];
    if (FmtIntField(t, v, width)) Put(b, t);
}
static void Long(Body* b, int32_t v, int width) {
    char t[16];
    if (FmtLongField(t, v, width)) Put(b, t);
}
static void Float(Body* b, float v, int width, int prec) {
    char t[FIELD_BUF];
    if (FmtFloatField(t, v, width, prec)) Put(b, t);
}
static void Double(Body* b, double v, int width, int prec) {
    char t[FIELD_BUF];
    if (FmtDoubleField(t, v, width, prec)) Put(b, t);
}
// "ddmm.mmmmm,N": two fields; an unset angle writes the single comma between them.
static void Lat(Body* b, double v, int prec) {
    char t[16];
    LatNmea(v, prec, t);
    Put(b, t);
}
static void Lon(Body* b, double v, int prec) {
    char t[16];
    LonNmea(v, prec, t);
    Put(b, t);
}

static int Done(Body* b) { return b->Length; }

// Sends a built body: a body beyond the limit is an internal fault.
static int16_t SendBody(int id, const char* body, int length, double wait) {
    if (length < 0) return 0;
    if (length > BODY_LIMIT) {
        FatalError("Output too long");
        return 0;
    }
    return SendAndWait(id, body, wait, CurrentPort) ? 1 : 0;
}

// The common builder: formats with build, sends as sentence id with the wait.
static int16_t Send(int id, int (*build)(char*), double wait = BUILDER_WAIT_S) {
    char text[BODY_ROOM];
    int n = build(text);
    return SendBody(id, text, n, wait);
}

static uint16_t AddressedType() { return UnitState[CurrentPort & 1].UnitType; }
int OlderFormatUnit() { return (AddressedType() & ~UT_2600) == 0; }
static int Is2600() { return AddressedType() == UT_2600; }

// ---- 000 initialization -------------------------------------------------------------

int BuildHeightReference(char* out) {
    Body b = {out, 0};
    out[0] = 0;
    Put(&b, ",,,,,,,,,");
    Choice(&b, NavParamsForm.HtReference, 1);
    return Done(&b);
}

int BuildInitPosition(char* out) {
    Body b = {out, 0};
    out[0] = 0;
    Put(&b, ",,,,");
    Lat(&b, PositionForm.Latitude, 5);
    Comma(&b);
    Lon(&b, PositionForm.Longitude, 5);
    Comma(&b);
    Double(&b, PositionForm.Height, 8, 2);
    Comma(&b);
    Choice(&b, NavParamsForm.HtReference, 1);
    return Done(&b);
}

enum { SECONDS_PER_DAY = 86400 };
constexpr int OFFSET_HOURS_MAX = 23;

// A local time offset in hours as the unit holds it: whole minutes, rounded
// to the nearest (3.3 h is 3 h 18 min although the float holds 3.2999999)
// and at most 23 h 59 min; an offset of 24 h or more is sent as 23 h 00 min.
// Gives 0 for an unset offset.
static int OffsetMinutes(float hours) {
    if (hours == NOVAL_FLOAT || !isfinite(hours)) return 0;
    double a = fabs((double)hours);
    long minutes = OFFSET_HOURS_MAX * 60;
    if (a < OFFSET_HOURS_MAX + 1) {
        minutes = lround(a * 60.0);
        if (minutes > OFFSET_HOURS_MAX * 60 + 59) minutes = OFFSET_HOURS_MAX * 60 + 59;
    }
    return (int)(hours < 0 ? -minutes : minutes);
}

int32_t LocalOffsetSeconds(float hours) { return (int32_t)OffsetMinutes(hours) * 60; }

int BuildInitDateTime(char* out) {
    out[0] = 0;
    int32_t t = PositionForm.Time;
    int16_t date = PositionForm.Date;
    if (t == NOVAL_TIME || date == NOVAL_DATE || t < 0 || t > SECONDS_PER_DAY) return -1;
    // The typed local time less the offset the unit holds (sentence 001 sends it so).
    if (NavParamsForm.TimeMode == 1) t -= LocalOffsetSeconds(NavParamsForm.LocalTimeOffset);
    // A time that lands on the day before or after (also 24:00:00 itself) moves the date.
    if (t < 0) { t += SECONDS_PER_DAY; date = (int16_t)(date - 1); }
    else if (t >= SECONDS_PER_DAY) { t -= SECONDS_PER_DAY; date = (int16_t)(date + 1); }
    if (t < 0 || t >= SECONDS_PER_DAY) return -1;
    int day, month, year;
    DaysToDate(date, &day, &month, &year);
    int hh = t / 3600, mm = t / 60 - hh * 60, ss = t - (t / 60) * 60;
    return snprintf(out, BODY_ROOM, "%02d,%02d,%04d,%02d%02d%02d,,,,,,", day, month, year, hh, mm, ss);
}

int16_t SendHeightReference() { return Send(0, BuildHeightReference); }
int16_t SendInitPosition() { return Send(0, BuildInitPosition); }
int16_t SendInitDateTime() { return Send(0, BuildInitDateTime); }

// ---- 001 navigation parameters --------------------------------------------------------

// The local time offset as the unit takes it: sign (or blank), hours and
// minutes; the offset is stored back as what was sent, which gives the same
// minutes when it is sent again.
static void LocalOffset(Body* b, float* offset) {
    if (*offset == NOVAL_FLOAT || !isfinite(*offset)) return;
    int minutes = OffsetMinutes(*offset);
    int a = abs(minutes);
    char t[32];
    snprintf(t, sizeof t, "%c%02d%02d", minutes < 0 ? '-' : ' ', a / 60, a % 60);
    Put(b, t);
    *offset = (float)(minutes / 60.0);
}

int BuildNavParameters(char* out) {
    static const char ConstraintCodes[] = "1203";   // Auto, 2D, 3D, Auto Coast
    Body b = {out, 0};
    out[0] = 0;
    NavParamsCopy* n = &NavParamsForm;
    int later = !OlderFormatUnit();   // a unit that takes the vertical acceleration
    Letter(&b, n->ConstrainAltitude, ConstraintCodes);
    Comma(&b);
    Comma(&b);
    if (later || n->HorizAccel != 0.0f) Float(&b, n->HorizAccel, 5, 3);
    Comma(&b);
    if (later) Float(&b, n->VertAccel, 5, 3);
    Comma(&b);
    Int(&b, n->VdopLimit, 4);
    Comma(&b);
    Int(&b, n->HdopLimit, 4);
    Comma(&b);
    Int(&b, n->SatElevMask, 2);
    Comma(&b);
    Letter(&b, n->TimeMode, "UL");
    Comma(&b);
    LocalOffset(&b, &n->LocalTimeOffset);
    return Done(&b);
}

int16_t SendNavParameters() { return Send(1, BuildNavParameters); }

// ---- 002 satellite health ------------------------------------------------------------------

int BuildSatHealth(char* out, int prn, int state) {
    out[0] = 0;
    if (state < 0 || state > 2) return -1;
    return snprintf(out, BODY_ROOM, "%02i,%c", prn, "N+-"[state]);
}

int16_t SendSatHealth(int prn, int state) {
    char text[BODY_ROOM];
    return SendBody(2, text, BuildSatHealth(text, prn, state), BUILDER_WAIT_S);
}

// ---- 007, 026 NMEA output lists and format ---------------------------------------------------

int BuildNmeaListCommand(char* out, int action) {
    int control = NmeaCommand.Port == NMEA_PORT_CONTROL;
    char id[4];
    StrCopyN(id, NmeaCommand.Id, sizeof id);
    switch (action) {
    case NMEA_ADD:
        if (NmeaCommand.Interval == NOVAL_INT) return -1;
        return snprintf(out, BODY_ROOM, control ? "%s,,1,,%i,,," : "%s,,1,%i,,", id, NmeaCommand.Interval);
    case NMEA_DELETE:
        return snprintf(out, BODY_ROOM, control ? "%s,,2,,,,," : "%s,,2,,,,", id);
    case NMEA_CLEAR:
        return snprintf(out, BODY_ROOM, "%s", control ? ",1,,,,,," : ",1,,,,");
    }
    out[0] = 0;
    return -1;
}

int16_t SendNmeaListCommand(int action) {
    char text[BODY_ROOM];
    int id = NmeaCommand.Port == NMEA_PORT_CONTROL ? 7 : 26;
    return SendBody(id, text, BuildNmeaListCommand(text, action), BUILDER_WAIT_S);
}

int BuildNmeaFormat(char* out) {
    Body b = {out, 0};
    out[0] = 0;
    Put(&b, ",,,,,");
    if (NmeaFormat.Precision >= 0 && NmeaFormat.Precision <= 2) Choice(&b, NmeaFormat.Precision + 2, 4);
    Comma(&b);
    if (NmeaFormat.Version >= 0 && NmeaFormat.Version <= 1) Choice(&b, NmeaFormat.Version + 1, 2);
    Comma(&b);
    return Done(&b);
}

int16_t SendNmeaFormat() { return Send(7, BuildNmeaFormat); }

// ---- 018 resets -----------------------------------------------------------------------------------

// Queued and sent at once: the unit restarts and does not acknowledge.
int16_t SendResetCommand(const char* body) {
    int n = (int)strlen(body);
    if (n > BODY_LIMIT) {
        FatalError("Output too long");
        return 0;
    }
    SendAndWait(18, body, 0, CurrentPort);
    return 1;
}

// ---- 023 time recovery and navigation mode ------------------------------------------------------

int BuildTimeRecovery(char* out) {
    Body b = {out, 0};
    out[0] = 0;
    TimeRecoveryRec* r = &TimeRecovery;
    int port = CurrentPort & 1;
    int word = 0, known = 0;
    if (r->ResultsOutput >= 0 && r->ResultsOutput <= 3) {
        word = r->ResultsOutput;
        ResultsOnControlPort[port] = r->ResultsOutput == 1;
        known = 1;
    }
    // The raw data port (3) is offered for the predicted position too: with
    // record 123 it sets both bits 5 and 4.
    if (r->PredictedOutput >= 0 && r->PredictedOutput <= 3 && (r->RecordType == 0 || r->RecordType == 1)) {
        word |= r->PredictedOutput << (r->RecordType == 0 ? 2 : 4);
        PredictedOnControlPort[port] = r->PredictedOutput == 1;
        known = 1;
    }
    Letter(&b, r->Mode, "DSKN");
    Comma(&b);
    Letter(&b, r->TimeReference, "UG");
    Comma(&b);
    Letter(&b, r->TimeMark, "AV");
    Comma(&b);
    Long(&b, r->MaxTimeError, 4);
    Comma(&b);
    Long(&b, r->TimeMarkOffset, 7);
    Comma(&b);
    // Nothing known of the outputs: the unit keeps its own.
    if (known) Int(&b, (int16_t)word, 2);
    Comma(&b);
    Int(&b, r->SinglePrn, 2);
    return Done(&b);
}

int16_t SendTimeRecovery() { return Send(23, BuildTimeRecovery); }

// ---- 024, 027, 074 raw data output ----------------------------------------------------------------

enum { RAW_NAV = 0, RAW_MEASUREMENTS = 1, RAW_PARTIAL_DEBUG = 6 };

int BuildRawDataSelect(char* out) {
    Body b = {out, 0};
    out[0] = 0;
    int old2600 = Is2600();
    const char* letters = old2600 ? "-+2" : "012";
    RawOutputRec* r = &RawOutput;
    Letter(&b, r->Members[RAW_NAV], letters);
    Comma(&b);
    if (r->RawChoice == 0) {
        Letter(&b, 0, letters);
    } else if (r->RawChoice >= 1 && r->RawChoice <= 3) {
        Letter(&b, 1, letters);
        r->RawFormat = (int8_t)(r->RawChoice - 1);
    }
    Comma(&b);
    for (int k = 2; k <= 5; k++) {
        int v = r->Members[k];
        if (v == 0 || v == 1) Letter(&b, v, letters);
        Comma(&b);
    }
    if (old2600) {
        int v = r->Members[RAW_PARTIAL_DEBUG];
        if (v == 0 || v == 1) Letter(&b, v, letters);
        return Done(&b);
    }
    if (r->DebugBits == 0xFFFF) return Done(&b);
    for (int bit = 3; bit >= 0; bit--) {
        Letter(&b, (r->DebugBits >> bit) & 1, letters);
        Comma(&b);
    }
    Choice(&b, r->RawFormat, 3);
    Comma(&b);
    return Done(&b);
}

int BuildRawFormat(char* out) {
    Body b = {out, 0};
    out[0] = 0;
    Put(&b, ",,,");
    Choice(&b, RawOutput.RawFormat, 3);
    Comma(&b);
    return Done(&b);
}

int BuildRawDataSelectExt(char* out) {
    Body b = {out, 0};
    out[0] = 0;
    RawOutputRec* r = &RawOutput;
    Choice(&b, r->Members[RAW_NAV], 2);
    Comma(&b);
    Choice(&b, r->RawChoice, 3);
    Comma(&b);
    for (int k = 2; k <= 5; k++) {
        Choice(&b, r->Members[k], 1);
        Comma(&b);
    }
    if (r->DebugBits != 0xFFFF) {
        char t[8];
        snprintf(t, sizeof t, "%u", (unsigned)r->DebugBits);
        Put(&b, t);
    }
    Put(&b, ",,,,");
    return Done(&b);
}

int16_t SendRawDataSelect() { return Send(24, BuildRawDataSelect); }
int16_t SendRawFormat() { return Send(27, BuildRawFormat); }
int16_t SendRawDataSelectExt() { return Send(74, BuildRawDataSelectExt); }

static int16_t SendFixed(int id, const char* body) { return SendBody(id, body, (int)strlen(body), BUILDER_WAIT_S); }
// The ephemeris asked for by the protocol itself (when raw data logging
// starts, or once the unit is identified): queued for the port's unit in its
// sentence form and resent until acknowledged, without a wait, since it is
// asked for from inside the background cycle.
void QueueEphemerisNow(int port) {
    port &= 1;
    int older = (UnitState[port].UnitType & ~UT_2600) == 0;
    SendPXK(port, older ? 27 : 74, older ? ",,,,1" : ",,,,,,,1,,,");
}

int16_t SendAlmanacNow() { return OlderFormatUnit() ? SendFixed(27, ",,,,0") : SendFixed(74, ",,,,,,,0,,,"); }
int16_t SendEphemerisNow() { return OlderFormatUnit() ? SendFixed(27, ",,,,1") : SendFixed(74, ",,,,,,,1,,,"); }

// ---- 032 warm start ------------------------------------------------------------------------------------

int BuildWarmStartLimit(char* out) {
    Body b = {out, 0};
    out[0] = 0;
    Int(&b, WarmStart.Limit, 4);
    return Done(&b);
}

int16_t SendWarmStartLimit() { return Send(32, BuildWarmStartLimit); }

// ---- 034 beacon receiver -----------------------------------------------------------------------------------

int BuildBeaconRxPresent(char* out) {
    Body b = {out, 0};
    out[0] = 0;
    Choice(&b, BeaconRxForm.Present, 1);
    Put(&b, ",,,,,,,,");
    return Done(&b);
}

int BuildBeaconRxOptions(char* out) {
    Body b = {out, 0};
    out[0] = 0;
    Comma(&b);
    Choice(&b, BeaconRxForm.Logging, 1);
    Comma(&b);
    Choice(&b, BeaconRxForm.AutoSelect, 2);
    Put(&b, ",,,,,,");
    return Done(&b);
}

int BuildBeaconRxTuning(char* out) {
    Body b = {out, 0};
    out[0] = 0;
    Put(&b, ",,,");
    Double(&b, BeaconRxForm.Frequency, 5, 1);
    Comma(&b);
    Choice(&b, BeaconRxForm.BitRate, 3);
    Comma(&b);
    Choice(&b, BeaconRxForm.Edac, 1);
    Put(&b, ",,,");
    return Done(&b);
}

int16_t SendBeaconRxPresent() { return Send(34, BuildBeaconRxPresent); }
int16_t SendBeaconRxOptions() { return Send(34, BuildBeaconRxOptions); }
int16_t SendBeaconRxTuning() { return Send(34, BuildBeaconRxTuning); }

// ---- 035 operating mode ---------------------------------------------------------------------------------------

int BuildOperatingMode(char* out) {
    Body b = {out, 0};
    out[0] = 0;
    Choice(&b, OperatingModeChoice, 1);
    Put(&b, ",,,");
    return Done(&b);
}

// Only a 7512 has operating modes; its type follows the mode it took.
int16_t SendOperatingMode() {
    if (!(AddressedType() & (UT_7512NAV | UT_7512REF))) return 1;
    if (!Send(35, BuildOperatingMode)) return 0;
    if (OperatingModeChoice == 0 || OperatingModeChoice == 1)
        UnitState[CurrentPort & 1].UnitType = OperatingModeChoice == 1 ? UT_7512REF : UT_7512NAV;
    return 1;
}

// ---- 036 self-survey ----------------------------------------------------------------------------------------------

int BuildSelfSurveyCommand(char* out, int start) {
    snprintf(out, BODY_ROOM, "%s", "0,,");
    out[0] = (char)('0' + (start ? 1 : 0));
    return 3;
}

int16_t SendSelfSurveyCommand(int start) {
    char text[BODY_ROOM];
    return SendBody(36, text, BuildSelfSurveyCommand(text, start), BUILDER_WAIT_S);
}
int16_t SendUseSurveyPosition() { return SendFixed(36, ",1,"); }

// ---- 039 satellite selection ------------------------------------------------------------------------------------------

int BuildSatSelection(char* out) {
    Body b = {out, 0};
    out[0] = 0;
    SatSelectionRec* s = &SatSelection;
    Int(&b, s->First, 1);
    Comma(&b);
    Choice(&b, s->Second, 1);
    Comma(&b);
    Choice(&b, s->Constellation, 2);
    Comma(&b);
    Choice(&b, s->Fourth, 1);
    Comma(&b);
    Int(&b, s->Fifth, 4);
    Comma(&b);
    Choice(&b, s->Sixth, 1);
    Comma(&b);
    Choice(&b, s->Seventh, 1);
    Comma(&b);
    Choice(&b, s->Eighth, 1);
    Comma(&b);
    return Done(&b);
}

int16_t SendSatSelection() { return Send(39, BuildSatSelection); }

// ---- 041 user beacon almanac -----------------------------------------------------------------------------------------

// Scales of the packed angles: units per radian.
constexpr double BEACON_LAT_UNITS = 20857.58264036488;
constexpr double BEACON_LON_UNITS = 10430.689880408216;
static const uint8_t HealthCodes[3] = {2, 0, 3};   // by the health choice " ", "+", "-"

// An angle in radians as units of scale, rounded half away from zero and held
// within 16 signed bits. An unset or absurd angle is held before it is scaled.
constexpr double ANGLE_RADIANS_MAX = 4.0;
static uint16_t AngleUnits(double radians, double scale) {
    if (!isfinite(radians) || radians == NOVAL_DOUBLE) return 0;
    if (radians > ANGLE_RADIANS_MAX) radians = ANGLE_RADIANS_MAX;
    if (radians < -ANGLE_RADIANS_MAX) radians = -ANGLE_RADIANS_MAX;
    double x = radians * scale;
    if (x >= 32767.0) return 32767;
    if (x <= -32768.0) return (uint16_t)-32768;
    long v = x < 0 ? -(long)(0.5 - x) : (long)(x + 0.5);
    if (v < -32768) v = -32768;
    if (v > 32767) v = 32767;
    return (uint16_t)v;
}

// A longitude as units. The scale does not divide the circle into 65536
// units: 180 degrees is 32768.98 units, beyond the last positive code, and
// 0x8000 (-32768 units, 179.995 degrees west) is the code nearest to the
// 180th meridian from either side. So a longitude nearer to that code across
// the meridian than to 0x7FFF gets 0x8000, as -180 degrees does.
static uint16_t LongitudeUnits(double radians) {
    constexpr double LAST_EAST_RADIANS = 3.14159265358979323846 - 0.5 / BEACON_LON_UNITS;
    if (isfinite(radians) && radians > LAST_EAST_RADIANS) return 0x8000;
    return AngleUnits(radians, BEACON_LON_UNITS);
}

void PackBeaconAlmanac(const BeaconAlmanacEntry* e, char* hex) {
    uint16_t lat = AngleUnits(e->Latitude, BEACON_LAT_UNITS);
    uint16_t lon = LongitudeUnits(e->Longitude);
    unsigned range = (unsigned)e->Range & 0x3FF;
    double f = ((double)e->Frequency - 190.0) * 10.0 + 0.5;
    unsigned freq = f > 0 && f < 4096.0 ? (unsigned)(long)f : 0;
    unsigned health = e->Health >= 0 && e->Health <= 2 ? HealthCodes[e->Health] : 2;
    unsigned id = (unsigned)e->StationId & 0x3FF;
    uint8_t b[BEACON_RECORD_BYTES];
    b[0] = (uint8_t)(lat >> 8);
    b[1] = (uint8_t)lat;
    b[2] = (uint8_t)(lon >> 8);
    b[3] = (uint8_t)lon;
    b[4] = (uint8_t)(range >> 2);
    b[5] = (uint8_t)(((range & 3) << 6) | (freq >> 6));
    b[6] = (uint8_t)(((freq & 0x3F) << 2) | health);
    b[7] = (uint8_t)(id >> 2);
    b[8] = (uint8_t)(((id & 3) << 6) | ((e->BitRate & 7) << 3) | ((e->Modulation & 1) << 2) |
                     ((e->Framing & 1) << 1) | (e->Edac & 1));
    BytesToHex(b, hex, BEACON_RECORD_BYTES);
    hex[BEACON_RECORD_HEX] = 0;
}

int BuildBeaconAlmanac(char* out) {
    Body b = {out, 0};
    out[0] = 0;
    Comma(&b);
    for (int i = 0; i < BEACON_ALMANACS; i++) {
        const BeaconAlmanacEntry* e = &UserAlmanac[i];
        if (e->Range == 0 || e->Range == NOVAL_INT) continue;
        char hex[BEACON_RECORD_HEX + 1];
        PackBeaconAlmanac(e, hex);
        Put(&b, hex);
    }
    return Done(&b);
}

int16_t SendBeaconAlmanac() { return Send(41, BuildBeaconAlmanac); }

// ---- 050 differential output -------------------------------------------------------------------------------------------

// Minutes held, seconds sent.
static void Minutes(Body* b, int16_t minutes) {
    if (minutes == NOVAL_INT) return;
    Long(b, (int32_t)minutes * 60, 4);
}

int BuildDiffOutput(char* out) {
    Body b = {out, 0};
    out[0] = 0;
    DiffOutputRec* d = &DiffOutput;
    Choice(&b, d->Output, 2);
    Comma(&b);
    if (d->RtcmVersion == 0 || d->RtcmVersion == 1) Choice(&b, 2 - d->RtcmVersion, 2);
    Comma(&b);
    Letter(&b, d->WordFormat, "68");
    Comma(&b);
    Int(&b, d->MaxDataRate, 4);
    Comma(&b);
    Choice(&b, d->RawOutput, 3);
    Comma(&b);
    Choice(&b, d->EndsWithCrLf, 1);
    Comma(&b);
    Choice(&b, d->CountAll, 1);
    Comma(&b);
    Int(&b, d->StationId, 4);
    Comma(&b);
    Minutes(&b, d->Type3Minutes);
    Comma(&b);
    Minutes(&b, d->Type7Minutes);
    Comma(&b);
    Int(&b, d->Interval671, 2);
    Comma(&b);
    Choice(&b, d->Port671, 2);
    Comma(&b);
    Int(&b, d->SmoothingRate, 2);
    return Done(&b);
}

int16_t SendDiffOutput() { return Send(50, BuildDiffOutput); }

// ---- 051 RTCM message --------------------------------------------------------------------------------------------------

int16_t SendRtcmMessage() {
    char text[RTCM_MESSAGE_MAX + 1];
    StrCopyN(text, RtcmMessageText, sizeof text);
    return SendBody(51, text, (int)strlen(text), BUILDER_WAIT_S);
}

// ---- 053 differential input -----------------------------------------------------------------------------------------------

int BuildDiffInput(char* out) {
    Body b = {out, 0};
    out[0] = 0;
    DiffInputRec* d = &DiffInput;
    Choice(&b, d->DiffNav, 2);
    Comma(&b);
    Int(&b, d->AgeLimit, 3);
    Comma(&b);
    Choice(&b, d->RawOutput, 3);
    Comma(&b);
    Choice(&b, d->Echoed, 1);
    Comma(&b);
    Letter(&b, d->WordFormat, "68");
    Comma(&b);
    Int(&b, d->StationSelect, 4);
    Comma(&b);
    Choice(&b, d->Smoothing, 2);
    Put(&b, ",,,");
    return Done(&b);
}

int16_t SendDiffInput() { return Send(53, BuildDiffInput); }

// ---- 060, 062 beacon modulator -------------------------------------------------------------------------------------------

static int FrequencyUnits(float khz, unsigned* units) {
    if (khz == NOVAL_FLOAT || !isfinite(khz) || khz < 0 || khz > 6553.5f) return 0;
    // Rounded: 300.3 typed is 300.2999878 as a float, and is 3003 tenths.
    *units = (unsigned)lround(10.0 * (double)khz) & 0xFFFF;
    return 1;
}

int BuildModulatorSetup(char* out) {
    Body b = {out, 0};
    out[0] = 0;
    ModulatorRec* m = &Modulator;
    Choice(&b, m->Present, 1);
    Comma(&b);
    unsigned f1, f2;
    int known = FrequencyUnits(m->Frequency1, &f1) && FrequencyUnits(m->Frequency2, &f2) &&
                (m->Enable1 == 0 || m->Enable1 == 1) && (m->Enable2 == 0 || m->Enable2 == 1) &&
                m->BitRate >= 0 && m->BitRate <= 3 && m->Fill >= 0 && m->Fill <= 3 &&
                (m->Edac == 0 || m->Edac == 1);
    // A setup the unit did not report in full is not sent: the modulator keeps its own.
    if (!known) return Done(&b);
    char t[64];
    snprintf(t, sizeof t, "CD414141CE%04XCF%04XD%cD%cD%cD%cF%cF4", f1, f2, '0' + m->Enable1, '2' + m->Enable2,
             '4' + m->BitRate, "9ABC"[m->Fill], '0' + m->Edac);
    Put(&b, t);
    return Done(&b);
}

int BuildModulatorPresent(char* out) {
    Body b = {out, 0};
    out[0] = 0;
    Choice(&b, Modulator.Present, 1);
    Comma(&b);
    return Done(&b);
}

int16_t SendModulatorSetup() { return Send(60, BuildModulatorSetup); }
int16_t SendModulatorPresent() { return Send(60, BuildModulatorPresent); }
int16_t SendModulatorReset() { return SendFixed(62, ""); }

// ---- 070, 071 unit ports ---------------------------------------------------------------------------------------------------

int BuildPortConfig(char* out) {
    Body b = {out, 0};
    out[0] = 0;
    for (int p = 0; p < UNIT_PORTS; p++) {
        int rate = PortParams[p][PORT_BAUD];
        if (rate >= 0 && rate < 8) {
            char t[16];
            snprintf(t, sizeof t, "%i", (int)UnitBaudRates[rate]);
            Put(&b, t);
        }
        Comma(&b);
        Letter(&b, PortParams[p][PORT_PARITY], "NOEMS");
        Comma(&b);
        Letter(&b, PortParams[p][PORT_DATA_BITS], "87");
        Comma(&b);
    }
    b.Text[--b.Length] = 0;   // no comma after the last port
    return Done(&b);
}

int16_t SendPortConfig(int wait) { return Send(70, BuildPortConfig, wait ? BUILDER_WAIT_S : 0); }

int BuildPortAssignment(char* out) {
    Body b = {out, 0};
    out[0] = 0;
    for (int k = 0; k < PORT_ROLES; k++) {
        int v = PortRoles[k];
        if (v == 4) Put(&b, "0");
        else if (v >= 0 && v <= 3) Choice(&b, v + 1, 4);
        Comma(&b);
    }
    return Done(&b);
}

int16_t SendPortAssignment() { return Send(71, BuildPortAssignment, PORT_ASSIGNMENT_WAIT_S); }
