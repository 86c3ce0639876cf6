// The decoders of the units' settings and status reports, and the settings
// groups they fill: the program-wide variables that the settings screens
// reset, fetch, edit and send back. Besides the groups, the per-port output
// flags of the control port (in the receiver state), the three RTCM special
// messages, the beacon almanacs and the beacon modulator's error box.
// Owns every group below; each has a reset to its no-value markers.
#pragma once
#include <cstdint>

#include "tui/fields.h"   // NOVAL_* markers, BeaconAlmanacEntry

// ---- settings groups, each reset together ------------------------------------

// Satellite selection record (039); only the constellation selection is edited.
struct SatSelectionRec {
    int16_t First;
    int8_t  Second, Constellation, Fourth;   // constellation: Best DOPs, 4 High/2 Best, 6 Highest
    int16_t Fifth;
    int8_t  Sixth, Seventh, Eighth;
};
// Differential input (053).
struct DiffInputRec {
    int8_t  DiffNav;          // Never, Always, Auto
    int16_t AgeLimit;         // seconds
    int8_t  RawOutput;        // received corrections: Off, Hex, Real, Both
    int8_t  Echoed;           // field 4, echoed
    int8_t  WordFormat;       // 0 "6", 1 "8", echoed
    int16_t StationSelect;    // reference station id selection
    int8_t  Smoothing;        // 0..2
};
// Time recovery and navigation mode (523).
struct TimeRecoveryRec {
    int8_t  Mode;             // Dynamic, Static, Position Known, Off
    int8_t  TimeReference;    // 0 UTC, 1 GPS
    int8_t  TimeMark;         // 0 Always, 1 When Valid
    int32_t MaxTimeError;     // nanoseconds
    int32_t TimeMarkOffset;   // nanoseconds
    int16_t SinglePrn;
    int8_t  ResultsOutput;    // Disabled, Control Port, Equipment Port, Raw Data Port
    int8_t  PredictedOutput;  // Disabled, Control Port, Equipment Port
    int8_t  RecordType;       // 0 record 121, 1 record 123
};
// Warm start (532).
struct WarmStartRec {
    int16_t Limit;            // minutes
    int16_t Second;
    int32_t Third;
    int8_t  Fourth;
};
// Differential output (050).
struct DiffOutputRec {
    int8_t  Output;           // Disable, RTCM, "$PXKRG,671"
    int8_t  RtcmVersion;      // choice "2", "1"
    int8_t  WordFormat;       // 0 "6", 1 "8", echoed
    int16_t MaxDataRate;
    int8_t  RawOutput;        // generated corrections: Off, Hex, Real, Both
    int8_t  EndsWithCrLf;
    int8_t  CountAll;         // choice "Yes", "No"
    int16_t StationId;
    int16_t Type3Minutes, Type7Minutes;
    int16_t Interval671;
    int8_t  Port671;          // Control, RTCM, Equipment
    int16_t SmoothingRate;
};
// Heard reference station (033).
struct HeardStationRec {
    double  Latitude, Longitude, Height;
    int16_t StationId, Health;
};
// Self-survey block (036).
struct SelfSurveyRec {
    double  Latitude, Longitude, Height;
    int32_t Samples;
    double  Hours;
    int8_t  Status;           // Stopped, Startup, Running
};
// NMEA format (037).
struct NmeaFormatRec {
    int8_t Precision;         // choice "2", "3", "4" minute decimals
    int8_t Version;           // choice "1", "2"
};
// Beacon modulator (060).
struct ModulatorRec {
    int8_t  Present;
    float   Frequency1, Frequency2;   // kHz
    int8_t  BitRate;          // 25, 50, 100, 200 bits/s
    int8_t  Enable1, Enable2, Edac;
    int8_t  Fill;             // Mark, Space, Park, Alternate
    int16_t Version;
};
// Unit port parameters (070): per unit port, bit rate, parity, data bits.
enum { UNIT_PORTS = 4, PORT_ROLES = 8, RAW_MEMBERS = 10, BEACON_ALMANACS = 10 };
enum { PORT_BAUD = 0, PORT_PARITY = 1, PORT_DATA_BITS = 2 };
extern const long UnitBaudRates[8];          // ORDER: the bit rate choice indices
// Raw data output selection (074, 524, 527).
struct RawOutputRec {
    int8_t   Members[RAW_MEMBERS];   // navigation results, raw measurements, almanac/ephemeris,
                                     // constellation, time recovery, full debug, partial debug, 3 more
    int8_t   RawFormat;              // Ascii, Compressed, Both (-1 unset)
    int8_t   RawChoice;              // shown: Off, Ascii, Compressed, Both
    uint16_t DebugBits;              // 0xFFFF unset
};
// Satellite health overrides (006): per satellite 1..32, Natural, +, -.
enum { SATELLITES = 32 };
// RTCM special messages (027), slots "A", "B", "C".
struct SpecialMessageRec {
    int16_t Valid;
    int16_t Date;
    int32_t Time;
    char    Text1[71];
    char    Text2[21];
};
struct ModulatorErrorRec {
    int16_t BoxOpen;
    double  LastReport;
};
struct CorrectionCountersRec {
    int32_t Decoded, ParityErrors;
};

extern SatSelectionRec   SatSelection;
extern DiffInputRec      DiffInput;
extern TimeRecoveryRec   TimeRecovery;
extern WarmStartRec      WarmStart;
extern DiffOutputRec     DiffOutput;
extern HeardStationRec   HeardStation;
extern SelfSurveyRec     SelfSurvey;
extern NmeaFormatRec     NmeaFormat;
extern ModulatorRec      Modulator;
extern int8_t            PortParams[UNIT_PORTS][3];
extern int8_t            PortRoles[PORT_ROLES];   // 0..3 unit port 1..4, 4 None
extern RawOutputRec      RawOutput;
extern int8_t            HealthOverrides[SATELLITES];
extern char              HealthAlmanacTexts[SATELLITES];    // 502 field 1, no terminator
extern char              HealthEphemerisTexts[SATELLITES];  // 502 field 2, no terminator
extern BeaconAlmanacEntry ReceivedAlmanac[BEACON_ALMANACS];
extern int16_t           ReceivedAlmanacCount;
extern BeaconAlmanacEntry UserAlmanac[BEACON_ALMANACS];
extern SpecialMessageRec SpecialMessages[3];
extern ModulatorErrorRec ModulatorErrorState;
extern CorrectionCountersRec CorrectionCounters;

void ResetSatSelection();
void ResetDiffInput();
void ResetTimeRecovery();
void ResetWarmStart();
void ResetDiffOutput();
void ResetHeardStation();
void ResetSelfSurvey();
void ResetNmeaFormat();
void ResetModulator();
void ResetPortParams();
void ResetPortRoles();
void ResetRawOutput();
void ResetHealthOverrides();
void ResetBeaconAlmanacs();
// Every group above to its markers, and the special messages and error box cleared.
void ConfigStateInit();

// CurrentScreen numbers of screens that these decoders redraw.
enum {
    SCR_DIFF_INPUT = 8, SCR_BEACON_ALMANAC = 10, SCR_RTCM_MESSAGES = 15, SCR_SELF_SURVEY = 17
};
// Redraws the values of the open screen after a report changed them; called
// with the sentence number (015, 027 with the slot in which, 036, 040) only
// while CurrentScreen names the screen that shows them. A no-op until the
// screen's part sets it.
extern void (*ConfigRedrawHook)(int id, int which);

// ---- decoders ---------------------------------------------------------------

void DecodeHealthOverrides(const char* line, char* fields[], int count, int flags, int port);     // 006
void DecodeCorrectionCounters(const char* line, char* fields[], int count, int flags, int port);  // 015
void DecodeSpecialMessage(const char* line, char* fields[], int count, int flags, int port);      // 027
void DecodeHeardStation(const char* line, char* fields[], int count, int flags, int port);        // 033
void DecodeSelfSurvey(const char* line, char* fields[], int count, int flags, int port);          // 036
void DecodeNmeaFormat(const char* line, char* fields[], int count, int flags, int port);          // 037
void DecodeSatSelection(const char* line, char* fields[], int count, int flags, int port);        // 039
void DecodeBeaconAlmanac(const char* line, char* fields[], int count, int flags, int port);       // 040
void DecodeUserBeaconAlmanac(const char* line, char* fields[], int count, int flags, int port);   // 041
void DecodeDiffOutput(const char* line, char* fields[], int count, int flags, int port);          // 050
void DecodeDiffInput(const char* line, char* fields[], int count, int flags, int port);           // 053
void DecodeModulatorSettings(const char* line, char* fields[], int count, int flags, int port);   // 060
void DecodeModulatorError(const char* line, char* fields[], int count, int flags, int port);      // 061
void DecodePortConfig(const char* line, char* fields[], int count, int flags, int port);          // 070
void DecodePortAssignment(const char* line, char* fields[], int count, int flags, int port);      // 071
void DecodeRawOutput(const char* line, char* fields[], int count, int flags, int port);           // 074
void DecodeSatHealthTexts(const char* line, char* fields[], int count, int flags, int port);      // 502
void DecodeNavConfig(const char* line, char* fields[], int count, int flags, int port);           // 523
void DecodeOldRawOutput(const char* line, char* fields[], int count, int flags, int port);        // 524
void DecodeRawFormat(const char* line, char* fields[], int count, int flags, int port);           // 527
void DecodeWarmStart(const char* line, char* fields[], int count, int flags, int port);           // 532

// Puts these decoders into the dispatcher's slots.
void ConfigDecodersInit();
