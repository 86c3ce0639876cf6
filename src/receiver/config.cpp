// Settings and status report decoders. Field k of a sentence is fields[k + 1]
// (missing fields are empty texts). A decoder acts for the addressed unit
// only unless it says otherwise; a captured decoder acts only when the
// sentence answers a request that a caller waits for (a screen's GETDATA),
// so that a report nobody asked for never overwrites values being edited.
// An open screen is redrawn only while the receive backlog is small.
// No decoder fails on what a unit sent: numbers that are not there give the
// no-value markers, unknown codes 0xFF (-1) or leave the value as it was.
#include "receiver/config.h"
#include "app/cycle.h"
#include "app/settings.h"
#include "protocol/dispatch.h"
#include "receiver/state.h"
#include "receiver/topwindow.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include <stdlib.h>
#include <string.h>

SatSelectionRec   SatSelection;
DiffInputRec      DiffInput;
TimeRecoveryRec   TimeRecovery;
WarmStartRec      WarmStart;
DiffOutputRec     DiffOutput;
HeardStationRec   HeardStation;
SelfSurveyRec     SelfSurvey;
NmeaFormatRec     NmeaFormat;
ModulatorRec      Modulator;
int8_t            PortParams[UNIT_PORTS][3];
int8_t            PortRoles[PORT_ROLES];
RawOutputRec      RawOutput;
int8_t            HealthOverrides[SATELLITES];
char              HealthAlmanacTexts[SATELLITES];
char              HealthEphemerisTexts[SATELLITES];
BeaconAlmanacEntry ReceivedAlmanac[BEACON_ALMANACS];
int16_t           ReceivedAlmanacCount;
BeaconAlmanacEntry UserAlmanac[BEACON_ALMANACS];
SpecialMessageRec SpecialMessages[3];
ModulatorErrorRec ModulatorErrorState;
CorrectionCountersRec CorrectionCounters;

const long UnitBaudRates[8] = {9600, 19200, 150, 300, 600, 1200, 2400, 4800};

static void NoRedraw(int, int) {}
void (*ConfigRedrawHook)(int id, int which) = NoRedraw;

// ---- resets -------------------------------------------------------------------

constexpr int8_t UNSET = NOVAL_CHOICE;
constexpr int16_t UNSET_INT = NOVAL_INT;
constexpr uint16_t UNSET_BITS = 0xFFFF;

void ResetSatSelection() { SatSelection = {UNSET_INT, UNSET, UNSET, UNSET, UNSET_INT, UNSET, UNSET, UNSET}; }
void ResetDiffInput() { DiffInput = {UNSET, UNSET_INT, UNSET, UNSET, UNSET, UNSET_INT, UNSET}; }
void ResetTimeRecovery() {
    TimeRecovery = {UNSET, UNSET, UNSET, NOVAL_LONG, NOVAL_LONG, UNSET_INT, UNSET, UNSET, UNSET};
}
void ResetWarmStart() { WarmStart = {UNSET_INT, UNSET_INT, NOVAL_LONG, UNSET}; }
void ResetDiffOutput() {
    DiffOutput = {UNSET, UNSET, UNSET, UNSET_INT, UNSET, UNSET, UNSET, UNSET_INT,
                  UNSET_INT, UNSET_INT, UNSET_INT, UNSET, UNSET_INT};
}
void ResetHeardStation() { HeardStation = {NOVAL_DOUBLE, NOVAL_DOUBLE, NOVAL_DOUBLE, UNSET_INT, UNSET_INT}; }
void ResetSelfSurvey() { SelfSurvey = {NOVAL_DOUBLE, NOVAL_DOUBLE, NOVAL_DOUBLE, NOVAL_LONG, NOVAL_DOUBLE, UNSET}; }
void ResetNmeaFormat() { NmeaFormat = {UNSET, UNSET}; }
void ResetModulator() { Modulator = {UNSET, NOVAL_FLOAT, NOVAL_FLOAT, UNSET, UNSET, UNSET, UNSET, UNSET, UNSET_INT}; }
void ResetPortParams() { memset(PortParams, UNSET, sizeof PortParams); }
void ResetPortRoles() { memset(PortRoles, UNSET, sizeof PortRoles); }
void ResetRawOutput() {
    memset(RawOutput.Members, UNSET, sizeof RawOutput.Members);
    RawOutput.RawFormat = UNSET;
    RawOutput.RawChoice = UNSET;
    RawOutput.DebugBits = UNSET_BITS;
}
void ResetHealthOverrides() { memset(HealthOverrides, UNSET, sizeof HealthOverrides); }
void ResetBeaconAlmanacs() {
    const BeaconAlmanacEntry none = {NOVAL_DOUBLE, NOVAL_DOUBLE, UNSET_INT, NOVAL_FLOAT, UNSET, UNSET_INT,
                                     UNSET, UNSET, UNSET, UNSET};
    for (int i = 0; i < BEACON_ALMANACS; i++) ReceivedAlmanac[i] = UserAlmanac[i] = none;
    ReceivedAlmanacCount = 0;
}

void ConfigStateInit() {
    ResetSatSelection();
    ResetDiffInput();
    ResetTimeRecovery();
    ResetWarmStart();
    ResetDiffOutput();
    ResetHeardStation();
    ResetSelfSurvey();
    ResetNmeaFormat();
    ResetModulator();
    ResetPortParams();
    ResetPortRoles();
    ResetRawOutput();
    ResetHealthOverrides();
    ResetBeaconAlmanacs();
    memset(HealthAlmanacTexts, ' ', sizeof HealthAlmanacTexts);
    memset(HealthEphemerisTexts, ' ', sizeof HealthEphemerisTexts);
    memset(SpecialMessages, 0, sizeof SpecialMessages);
    ModulatorErrorState = {0, -1e9};
    CorrectionCounters = {NOVAL_LONG, NOVAL_LONG};
}

// ---- shared helpers -------------------------------------------------------------

static inline const char* Field(char* fields[], int k) { return fields[k + 1]; }

// A message box that closes on any key.
static void OneKeyBox(const char* text) {
    MsgBox(1, text);
    WaitKey();
    ScrPut();
}
static int Captured(int port, int flags) { return port == CurrentPort && (flags & DISPATCH_AWAITED); }

// The index of text among count choices compared by their first character,
// -1 when none matches.
static int8_t FirstLetterIndex(const char* text, const char* letters) {
    if (!text[0]) return UNSET;
    const char* at = strchr(letters, text[0]);
    return at ? (int8_t)(at - letters) : UNSET;
}

// A value for a 16-bit field held in minutes, reported in seconds: rounded
// to the nearest minute in integer arithmetic.
static int16_t SecondsToMinutes(const char* text) {
    int16_t v = ScanInt(text);
    if (v == NOVAL_INT) return NOVAL_INT;
    return (int16_t)((v + 30) / 60);
}

// ---- 006 satellite health overrides ------------------------------------------------

// $PXKRG,006,H,H,+,-,...  32 overrides: + include, - exclude, H or U natural
void DecodeHealthOverrides(const char*, char* fields[], int, int flags, int port) {
    if (!Captured(port, flags)) return;
    for (int k = 1; k <= SATELLITES; k++) {
        char c = Field(fields, k)[0];
        HealthOverrides[k - 1] = c == '+' ? 1 : c == '-' ? 2 : (c == 'H' || c == 'U') ? 0 : UNSET;
    }
}

// ---- 015 correction counters --------------------------------------------------------

// $PXKRG,015,1234,12  corrections decoded, parity errors
void DecodeCorrectionCounters(const char* line, char* fields[], int, int flags, int port) {
    if (port != CurrentPort) return;
    CorrectionCounters.Decoded = ScanLong(Field(fields, 1));
    CorrectionCounters.ParityErrors = ScanLong(Field(fields, 2));
    if (flags & DISPATCH_BACKLOG) return;
    if (CurrentScreen == SCR_DIFF_INPUT) {
        ConfigRedrawHook(15, 0);
        if (RecvFlag) SentenceMonitor(line, port, 0);
    } else if (CurrentScreen == SCR_BEACON_RX) {
        ConfigRedrawHook(15, 0);
    }
}

// ---- 027 RTCM special message -------------------------------------------------------

enum { SPECIAL_TEXT1 = 70, SPECIAL_TEXT2 = 20 };

// The leading decimal digits of a field in 32 bits (0 without digits).
static int32_t LeadingDigits(const char* text) {
    uint32_t v = 0;
    for (; *text >= '0' && *text <= '9'; text++) v = v * 10u + (uint32_t)(*text - '0');
    return (int32_t)v;
}

// $PXKRG,027,A,345600,1250,,HELLO  slot letter, GPS seconds of week, GPS week, -, text
void DecodeSpecialMessage(const char*, char* fields[], int, int flags, int port) {
    if (port != CurrentPort) return;
    int32_t seconds = LeadingDigits(Field(fields, 2));
    if (seconds < 0) seconds = 0;   // more digits than 32 bits hold: no usable time
    int16_t week = ScanInt(Field(fields, 3));
    if (week == NOVAL_INT) week = 0;
    int32_t date = (int32_t)week * 7 + seconds / 86400;
    int32_t time = seconds % 86400;
    const UnitStateRec* u = &UnitState[port];
    if (u->TimeMode == 1) {
        time += u->LocalOffset;
        if (time >= 86400) { time -= 86400; date++; }
        else if (time < 0) { time += 86400; date--; }
    }
    char letter = Field(fields, 1)[0];
    if (letter < 'A' || letter > 'C') return;
    SpecialMessageRec* m = &SpecialMessages[letter - 'A'];
    m->Date = (int16_t)date;
    m->Time = time;
    const char* text = Field(fields, 5);
    size_t length = strlen(text);
    StrCopyN(m->Text1, text, SPECIAL_TEXT1 + 1);
    if (length > SPECIAL_TEXT1) StrCopyN(m->Text2, text + SPECIAL_TEXT1, SPECIAL_TEXT2 + 1);
    else m->Text2[0] = 0;
    m->Valid = 1;
    if (!(flags & DISPATCH_BACKLOG) && CurrentScreen == SCR_RTCM_MESSAGES) ConfigRedrawHook(27, letter - 'A');
}

// ---- 033 heard reference station ------------------------------------------------------

// $PXKRG,033,5954.0000,N,01042.0000,E,100.2,101,0  latitude, longitude, height, station id, health
void DecodeHeardStation(const char*, char* fields[], int, int flags, int port) {
    if (!Captured(port, flags)) return;
    HeardStation.Latitude = ScanLatLon(Field(fields, 1), Field(fields, 2));
    HeardStation.Longitude = ScanLatLon(Field(fields, 3), Field(fields, 4));
    HeardStation.Height = ScanReal(Field(fields, 5));
    HeardStation.StationId = ScanInt(Field(fields, 6));
    HeardStation.Health = ScanInt(Field(fields, 7));
}

// ---- 036 self-survey ---------------------------------------------------------------------

constexpr double HOURS_PER_SECOND = 0.0002777777777777778;

// $PXKRG,036,,5954.0000,N,01042.0000,E,100.2,3600,7200,2  -, latitude, longitude,
// height, samples, total seconds, status (0 stopped, 1 startup, 2 running)
void DecodeSelfSurvey(const char*, char* fields[], int, int flags, int port) {
    if (port != CurrentPort) return;
    SelfSurvey.Latitude = ScanLatLon(Field(fields, 2), Field(fields, 3));
    SelfSurvey.Longitude = ScanLatLon(Field(fields, 4), Field(fields, 5));
    SelfSurvey.Height = ScanReal(Field(fields, 6));
    SelfSurvey.Samples = ScanLong(Field(fields, 7));
    int32_t seconds = ScanLong(Field(fields, 8));
    SelfSurvey.Hours = seconds == NOVAL_LONG ? NOVAL_DOUBLE : seconds * HOURS_PER_SECOND;
    SelfSurvey.Status = ScanByte(Field(fields, 9));
    if (!(flags & DISPATCH_BACKLOG) && CurrentScreen == SCR_SELF_SURVEY) ConfigRedrawHook(36, 0);
}

// ---- 037 NMEA format -------------------------------------------------------------------

// $PXKRG,037,4,2  minute decimals 2..4, NMEA version 1..2
void DecodeNmeaFormat(const char*, char* fields[], int, int flags, int) {
    if (!(flags & DISPATCH_AWAITED)) return;
    int8_t precision = FirstLetterIndex(Field(fields, 1), "234");
    int8_t version = FirstLetterIndex(Field(fields, 2), "12");
    if (precision != UNSET) NmeaFormat.Precision = precision;
    if (version != UNSET) NmeaFormat.Version = version;
}

// ---- 039 satellite selection --------------------------------------------------------------

// $PXKRG,039,0,0,1,0,0,0,0,0  eight members, the third the constellation selection
void DecodeSatSelection(const char*, char* fields[], int, int, int port) {
    if (port != CurrentPort) return;
    SatSelection.First = ScanInt(Field(fields, 1));
    SatSelection.Second = ScanByte(Field(fields, 2));
    SatSelection.Constellation = ScanByte(Field(fields, 3));
    SatSelection.Fourth = ScanByte(Field(fields, 4));
    SatSelection.Fifth = ScanInt(Field(fields, 5));
    SatSelection.Sixth = ScanByte(Field(fields, 6));
    SatSelection.Seventh = ScanByte(Field(fields, 7));
    SatSelection.Eighth = ScanByte(Field(fields, 8));
}

// ---- 040, 041 beacon almanacs ---------------------------------------------------------------

// Units of the packed angles in radians.
constexpr double ALMANAC_LAT_UNIT = 4.794419455228423e-05;
constexpr double ALMANAC_LON_UNIT = 9.587093581204851e-05;
static const int8_t AlmanacHealthChoice[4] = {1, 3, 0, 2};   // by the packed health code

// A digit as the unit's own unpacking reads it: its code less 48, less a
// further 7 from 10 on (upper-case hexadecimal); any other character gives
// some value, never a failure.
static inline unsigned Nibble(char c) {
    int v = (unsigned char)c - 48;
    if (v >= 10) v -= 7;
    return (unsigned)v & 0x0F;
}

// One entry of 18 digits: nine bytes, high nibble first, in the layout of the
// RTCM beacon almanac message.
static void UnpackAlmanacEntry(const char* hex, BeaconAlmanacEntry* e) {
    unsigned b[BEACON_RECORD_BYTES];
    for (int i = 0; i < BEACON_RECORD_BYTES; i++) b[i] = Nibble(hex[2 * i]) << 4 | Nibble(hex[2 * i + 1]);
    e->Latitude = (int16_t)(b[0] << 8 | b[1]) * ALMANAC_LAT_UNIT;
    e->Longitude = (int16_t)(b[2] << 8 | b[3]) * ALMANAC_LON_UNIT;
    e->Range = (int16_t)(b[4] * 4 + (b[5] >> 6));
    e->Frequency = (float)(((b[5] & 0x3F) * 64 + (b[6] >> 2)) * 0.1 + 190.0);
    e->Health = AlmanacHealthChoice[b[6] & 3];
    e->StationId = (int16_t)(b[7] * 4 + (b[8] >> 6));
    e->BitRate = (int8_t)((b[8] >> 3) & 7);
    e->Modulation = (int8_t)((b[8] >> 2) & 1);
    e->Framing = (int8_t)((b[8] >> 1) & 1);
    e->Edac = (int8_t)(b[8] & 1);
}

// Unpacks the whole entries of a hexadecimal field into table; gives their count.
static int UnpackAlmanacs(const char* hex, BeaconAlmanacEntry* table) {
    int n = (int)(strlen(hex) / BEACON_RECORD_HEX);
    if (n > BEACON_ALMANACS) n = BEACON_ALMANACS;
    for (int i = 0; i < n; i++) UnpackAlmanacEntry(hex + i * BEACON_RECORD_HEX, &table[i]);
    return n;
}

// $PXKRG,040,,7FFF80000000000000...  -, 18 hexadecimal digits per entry
void DecodeBeaconAlmanac(const char*, char* fields[], int, int flags, int port) {
    if (port != CurrentPort) return;
    ReceivedAlmanacCount = (int16_t)UnpackAlmanacs(Field(fields, 2), ReceivedAlmanac);
    if (!(flags & DISPATCH_BACKLOG) && CurrentScreen == SCR_BEACON_ALMANAC) ConfigRedrawHook(40, 0);
}

// $PXKRG,041,,7FFF80000000000000...  the user almanac, as 040
void DecodeUserBeaconAlmanac(const char*, char* fields[], int, int, int port) {
    if (port != CurrentPort) return;
    UnpackAlmanacs(Field(fields, 2), UserAlmanac);
}

// ---- 050 differential output ---------------------------------------------------------------

// $PXKRG,050,1,2,8,0,0,1,0,101,300,600,5,0,0  output, RTCM version, word format,
// data rate, raw output, CR LF, count all, station id, type 3 and type 7 intervals
// (seconds), 671 interval, 671 port, smoothing rate
void DecodeDiffOutput(const char*, char* fields[], int, int flags, int port) {
    if (port == CurrentPort && TopWindowLayout == TOP_REFERENCE)
        WriteCellText(3, 57, SLOT_DATA, FitField(Field(fields, 8), 4, FIT_NUMERIC));
    if (!Captured(port, flags)) return;
    DiffOutput.Output = ScanByte(Field(fields, 1));
    int16_t version = ScanInt(Field(fields, 2));
    DiffOutput.RtcmVersion = version == NOVAL_INT ? UNSET : (int8_t)(2 - version);
    char word = Field(fields, 3)[0];
    DiffOutput.WordFormat = word == '6' ? 0 : word == '8' ? 1 : UNSET;
    DiffOutput.MaxDataRate = ScanInt(Field(fields, 4));
    DiffOutput.RawOutput = ScanByte(Field(fields, 5));
    DiffOutput.EndsWithCrLf = ScanByte(Field(fields, 6));
    DiffOutput.CountAll = ScanByte(Field(fields, 7));
    DiffOutput.StationId = ScanInt(Field(fields, 8));
    DiffOutput.Type3Minutes = SecondsToMinutes(Field(fields, 9));
    DiffOutput.Type7Minutes = SecondsToMinutes(Field(fields, 10));
    DiffOutput.Interval671 = ScanInt(Field(fields, 11));
    DiffOutput.Port671 = ScanByte(Field(fields, 12));
    DiffOutput.SmoothingRate = ScanInt(Field(fields, 13));
}

// ---- 053 differential input -------------------------------------------------------------------

// $PXKRG,053,2,60,0,0,8,0,0  differential navigation, age limit, raw output,
// echoed, word format, station selection, smoothing
void DecodeDiffInput(const char*, char* fields[], int, int flags, int port) {
    if (!Captured(port, flags)) return;
    DiffInput.DiffNav = ScanByte(Field(fields, 1));
    DiffInput.AgeLimit = ScanInt(Field(fields, 2));
    DiffInput.RawOutput = ScanByte(Field(fields, 3));
    DiffInput.Echoed = ScanByte(Field(fields, 4));
    char word = Field(fields, 5)[0];
    if (word == '6') DiffInput.WordFormat = 0;
    else if (word == '8') DiffInput.WordFormat = 1;
    DiffInput.StationSelect = ScanInt(Field(fields, 6));
    DiffInput.Smoothing = ScanByte(Field(fields, 7));
}

// ---- 060, 061 beacon modulator ------------------------------------------------------------------

enum { MODULATOR_BYTES = 16 };

// Four ASCII digits as a number (a byte that is no digit counts as 0).
static int DigitsValue(const uint8_t* b) {
    int v = 0;
    for (int i = 0; i < 4; i++) v = v * 10 + (b[i] >= '0' && b[i] <= '9' ? b[i] - '0' : 0);
    return v;
}

// $PXKRG,060,1,33303030333130353634...  present, the modulator's setup as 16 hex bytes
void DecodeModulatorSettings(const char*, char* fields[], int, int, int port) {
    if (port != CurrentPort) return;
    // The low byte of the number: "255" is a modulator present but not 0 or 1
    // (the form shows it as unknown), and its silence is reported all the same.
    int present = ScanInt(Field(fields, 1));
    int presentByte = present == NOVAL_INT ? -1 : (present & 0xFF);
    Modulator.Present = presentByte < 0 ? UNSET : (int8_t)presentByte;
    const char* hex = Field(fields, 2);
    if (!hex[0]) {
        // The box waits by running the cycle, which may deliver the next 060:
        // one box at a time, or a unit repeating it would pile boxes up until
        // the save stack overflows.
        static int noResponseShown;
        if (presentByte > 0 && !noResponseShown) {
            noResponseShown = 1;
            OneKeyBox("RV-30M failed to respond");
            noResponseShown = 0;
        }
        return;
    }
    uint8_t b[MODULATOR_BYTES];
    HexToBytes(hex, b, MODULATOR_BYTES);
    Modulator.Frequency1 = (float)(DigitsValue(b) * 0.1);
    Modulator.Frequency2 = (float)(DigitsValue(b + 4) * 0.1);
    Modulator.BitRate = b[8] == 25 ? 0 : b[8] == 50 ? 1 : b[8] == 100 ? 2 : b[8] == 200 ? 3 : UNSET;
    Modulator.Enable1 = (int8_t)(b[9] & 1);
    Modulator.Enable2 = (int8_t)((b[9] >> 1) & 1);
    Modulator.Edac = (int8_t)b[10];
    static const int8_t FillOf[4] = {1, 0, 3, 2};
    Modulator.Fill = b[11] < 4 ? FillOf[b[11]] : UNSET;
    Modulator.Version = b[12];
}

constexpr double MODULATOR_ERROR_QUIET_S = 10.0;

// $PXKRG,061,1  error code of the beacon modulator, for either port
void DecodeModulatorError(const char*, char* fields[], int, int, int) {
    ModulatorErrorRec* e = &ModulatorErrorState;
    if (e->BoxOpen || timenow - e->LastReport < MODULATOR_ERROR_QUIET_S) return;
    e->BoxOpen = 1;
    char code = Field(fields, 1)[0];
    char unknown[] = "Unrecognized RV-30M error code = x";
    if (code == '1') OneKeyBox("RV-30M reports data underrun");
    else if (code == '2') OneKeyBox("RV-30M reports EEROM failure - configuration corrupt");
    else if (code == '3') OneKeyBox("RV-30M reports EPROM failure - bad checksum");
    else {
        unknown[sizeof unknown - 2] = code ? code : ' ';
        OneKeyBox(unknown);
    }
    e->BoxOpen = 0;
    e->LastReport = timenow;
}

// ---- 070, 071 unit ports -------------------------------------------------------------------------

// $PXKRG,070,9600,N,8,9600,N,8,4800,N,8,4800,N,8  per unit port: bit rate, parity, data bits
void DecodePortConfig(const char*, char* fields[], int, int, int port) {
    if (port != CurrentPort) return;
    for (int i = 0; i < UNIT_PORTS; i++) {
        int32_t rate = ScanLong(Field(fields, 3 * i + 1));
        int8_t index = UNSET;
        for (int k = 0; k < 8; k++)
            if (Field(fields, 3 * i + 1)[0] && UnitBaudRates[k] == rate) index = (int8_t)k;
        PortParams[i][PORT_BAUD] = index;
        PortParams[i][PORT_PARITY] = FirstLetterIndex(Field(fields, 3 * i + 2), "NOEMS");
        PortParams[i][PORT_DATA_BITS] = FirstLetterIndex(Field(fields, 3 * i + 3), "87");
    }
}

// $PXKRG,071,1,2,0,3,4,0,0,0  unit port (1..4, 0 none) of each of eight roles
void DecodePortAssignment(const char*, char* fields[], int, int, int port) {
    if (port != CurrentPort) return;
    for (int k = 1; k <= PORT_ROLES; k++) {
        int v = ScanByte(Field(fields, k));
        PortRoles[k - 1] = v == 0 ? 4 : (v >= 1 && v <= 4) ? (int8_t)(v - 1) : UNSET;
    }
}

// ---- 074, 524, 527 raw data output ------------------------------------------------------------------

enum { RAW_NAV = 0, RAW_MEASUREMENTS = 1, RAW_PARTIAL_DEBUG = 6 };

// $PXKRG,074,0,1,0,0,0,0,3,0,0,0  ten selections; the seventh is the partial debug bit set
void DecodeRawOutput(const char*, char* fields[], int, int flags, int port) {
    if (!Captured(port, flags)) return;
    for (int k = 1; k <= RAW_MEMBERS; k++) RawOutput.Members[k - 1] = ScanByte(Field(fields, k));
    if (RawOutput.Members[RAW_PARTIAL_DEBUG] != -1)
        RawOutput.DebugBits = (uint16_t)(int16_t)RawOutput.Members[RAW_PARTIAL_DEBUG];
    RawOutput.RawChoice = RawOutput.Members[RAW_MEASUREMENTS];
}

// $PXKRG,524,+,-,-,-,-,-,1,0,1,1,0  ten flags (+ - or a digit), raw measurement format
void DecodeOldRawOutput(const char*, char* fields[], int, int flags, int port) {
    if (!Captured(port, flags)) return;
    for (int k = 1; k <= RAW_MEMBERS; k++) {
        char c = Field(fields, k)[0];
        RawOutput.Members[k - 1] = c == '+' ? 1 : (c == '-' || c == '0') ? 0 : c == '1' ? 1 : c == '2' ? 2 : UNSET;
    }
    int bits = 0;
    for (int k = RAW_PARTIAL_DEBUG; k < RAW_MEMBERS; k++) {
        if (RawOutput.Members[k] == UNSET) { bits = -1; break; }
        bits = bits * 2 + RawOutput.Members[k];
    }
    RawOutput.DebugBits = (uint16_t)bits;
    if (Field(fields, 11)[0]) RawOutput.RawFormat = (int8_t)ScanInt(Field(fields, 11));
    int8_t raw = RawOutput.Members[RAW_MEASUREMENTS];
    if (raw == 1) raw = RawOutput.RawFormat == UNSET ? UNSET : (int8_t)(RawOutput.RawFormat + 1);
    RawOutput.RawChoice = raw;
}

// $PXKRG,527,,,,1  -, -, -, raw measurement format
void DecodeRawFormat(const char*, char* fields[], int, int, int port) {
    if (port != CurrentPort) return;
    RawOutput.RawFormat = ScanByte(Field(fields, 4));
    if (RawOutput.Members[RAW_MEASUREMENTS] == 1 && RawOutput.RawFormat != UNSET)
        RawOutput.RawChoice = (int8_t)(RawOutput.RawFormat + 1);
}

// ---- 502 satellite health texts -------------------------------------------------------------------------

// Copies up to 32 characters without terminator; the rest stays as it was.
static void CopyHealthText(char* table, const char* text) {
    for (int i = 0; i < SATELLITES && text[i]; i++) table[i] = text[i];
}

// $PXKRG,502,HHHH...,HHHH...  almanac health, ephemeris health, one character per satellite
void DecodeSatHealthTexts(const char*, char* fields[], int, int, int port) {
    if (port != CurrentPort) return;
    CopyHealthText(HealthAlmanacTexts, Field(fields, 1));
    CopyHealthText(HealthEphemerisTexts, Field(fields, 2));
}

// ---- 523 navigation and time recovery configuration -------------------------------------------------------

// $PXKRG,523,D,U,V,100,0,0,0  mode, time reference, time mark, maximum time error,
// time mark offset, output word, single PRN
void DecodeNavConfig(const char*, char* fields[], int, int flags, int port) {
    int8_t dynamics = FirstLetterIndex(Field(fields, 1), "DSKN");
    UnitState[port].Dynamics = dynamics == UNSET ? 4 : dynamics;
    const char* wordText = Field(fields, 6);
    int d = ScanInt(wordText);
    if (wordText[0]) {
        ResultsOnControlPort[port] = (d & 3) == 1;
        PredictedOnControlPort[port] = (d & 0x0C) == 4 || (d & 0x30) == 0x10;
    }
    if (!Captured(port, flags)) return;
    if (dynamics != UNSET) TimeRecovery.Mode = dynamics;
    char ref = Field(fields, 2)[0], mark = Field(fields, 3)[0];
    if (ref == 'G') TimeRecovery.TimeReference = 1;
    else if (ref == 'U') TimeRecovery.TimeReference = 0;
    if (mark == 'A') TimeRecovery.TimeMark = 0;
    else if (mark == 'V') TimeRecovery.TimeMark = 1;
    TimeRecovery.MaxTimeError = ScanLong(Field(fields, 4));
    TimeRecovery.TimeMarkOffset = ScanLong(Field(fields, 5));
    TimeRecovery.SinglePrn = ScanInt(Field(fields, 7));
    if (!wordText[0]) return;
    TimeRecovery.ResultsOutput = (int8_t)(d & 3);
    int e = (d >> 2) & 3;
    if (e) {
        TimeRecovery.PredictedOutput = (int8_t)e;
        TimeRecovery.RecordType = 0;
    } else {
        TimeRecovery.PredictedOutput = (int8_t)((d >> 4) & 3);
        TimeRecovery.RecordType = 1;
    }
}

// ---- 532 warm start ----------------------------------------------------------------------------------------

// $PXKRG,532,30,0,0,0  warm start time limit (minutes), three further members
void DecodeWarmStart(const char*, char* fields[], int, int, int port) {
    if (port != CurrentPort) return;
    WarmStart.Limit = ScanInt(Field(fields, 1));
    WarmStart.Second = ScanInt(Field(fields, 2));
    WarmStart.Third = ScanLong(Field(fields, 3));
    WarmStart.Fourth = ScanByte(Field(fields, 4));
}

// ---- registration ---------------------------------------------------------------------------------------------

void ConfigDecodersInit() {
    HealthOverridesDecoder = DecodeHealthOverrides;
    CorrectionCountersDecoder = DecodeCorrectionCounters;
    SpecialMessageDecoder = DecodeSpecialMessage;
    HeardStationDecoder = DecodeHeardStation;
    SelfSurveyDecoder = DecodeSelfSurvey;
    NmeaFormatDecoder = DecodeNmeaFormat;
    SatSelectionDecoder = DecodeSatSelection;
    BeaconAlmanacDecoder = DecodeBeaconAlmanac;
    UserBeaconAlmanacDecoder = DecodeUserBeaconAlmanac;
    DiffOutputDecoder = DecodeDiffOutput;
    DiffInputDecoder = DecodeDiffInput;
    ModulatorSettingsDecoder = DecodeModulatorSettings;
    ModulatorErrorDecoder = DecodeModulatorError;
    PortConfigDecoder = DecodePortConfig;
    PortAssignmentDecoder = DecodePortAssignment;
    RawOutputDecoder = DecodeRawOutput;
    SatHealthTextsDecoder = DecodeSatHealthTexts;
    NavConfigDecoder = DecodeNavConfig;
    OldRawOutputDecoder = DecodeOldRawOutput;
    RawFormatDecoder = DecodeRawFormat;
    WarmStartDecoder = DecodeWarmStart;
}
