// The receiver state: what the decoders of the units' sentences fill and the
// windows, the plot and the integrity monitor read. Per port the unit's model,
// settings that change how values are shown and its silence watchdog; for port
// 0 the navigation fix; for the addressed unit the displayed time, the beacon
// receiver status and the channel rows; the copies that forms edit; the
// texts of the status codes and navigation modes. Also the shared scanners.
// Owns UnitState (one per port), CurrentPort, NavFix, DisplayTime,
// BeaconStatus, ChannelRows (channels 1..16), the captured form copies and the
// text tables.
#pragma once
#include <cstdint>

// The no-value marker of a 16-bit integer field.
enum { NOVAL_INT = -32767 };
// The no-value marker of a 32-bit integer field (0x80000001).
enum : int32_t { NOVAL_LONG = -2147483647 };

// UnitType bits: the unit's model.
enum {
    UT_2600 = 0x01,        // the oldest Navigator model
    UT_2612 = 0x02,        // product codes 2612 and 7612
    UT_7512NAV = 0x04,
    UT_7412 = 0x10,        // Reference Station
    UT_7512REF = 0x20,
    UT_ALL = 0x37,
    UT_ANY_NAV = 0x07,
    UT_ANY_REF = 0x30
};

// TopWindowLayout values.
enum {
    TOP_REFERENCE = 0, TOP_NAVIGATOR = 1, TOP_PLOT_PANEL = 2, TOP_DATA_VIEW = 4, TOP_MODEM = 5
};
// CurrentScreen values that the decoders and status windows draw into.
enum {
    SCR_CHANNELS_REF = 0, SCR_CHANNELS_NAV = 1, SCR_PLOT = 2, SCR_MAIN_MENU = 3,
    SCR_FORM = 6, SCR_BEACON_RX = 9
};

// Seconds of silence after the last position sentence before a unit counts
// as lost; also how long beacon values stay on screen after the last 014.
constexpr double POSITION_SILENCE_S = 16.0;
constexpr double BEACON_SILENCE_S = 16.0;

struct UnitStateRec {
    int16_t  HeightReference;    // 0 ellipsoid, 1 mean sea level
    int16_t  TimeMode;           // 0 UTC, 1 local time
    int32_t  LocalOffset;        // seconds added to UTC for local time
    int16_t  TimeSettingsKnown;
    double   PositionDeadline;   // timenow 16 s after the last position sentence
    int16_t  CommLost;           // 1 once PositionDeadline passed; cleared by a position
    uint8_t  BeaconPresent;      // a beacon receiver is attached to the unit
    int16_t  Dynamics;           // index into the dynamics texts, 4 (blank) at start
    uint16_t UnitType;           // UT_* bits; 0 when no model was identified
};

extern UnitStateRec UnitState[2];
extern int16_t CurrentPort;                 // the unit that the top window, screens and forms address
extern uint8_t ResultsOnControlPort[2];     // the unit sends sentence 830 on its control port
extern uint8_t PredictedOnControlPort[2];   // the unit sends sentences 121 and 123 there

// The navigation fix of the unit on port 0. Latitude and Longitude are
// radians, or the unset double (the most negative finite double) after a
// position sentence without a usable position; Pdop likewise after a
// dilution sentence without all three values.
struct NavFixRec {
    double  Latitude, Longitude;
    int16_t NavMode;             // navigation mode of the last position sentence
    double  Pdop;                // sqrt(HDOP^2 + VDOP^2)
    int16_t SatsUsed;
};
extern NavFixRec NavFix;

// The time of day of the addressed unit's last position sentence (seconds,
// 90000, the unset time, when it had none).
extern int32_t DisplayTime;

// The layout whose cells the decoders write: TopWindowLayout, except that
// the plot's side panel takes no writes while a popup covers the plot screen
// (CurrentScreen is no longer the plot's): they would land on the popup. The
// plot is drawn again whole when the popup closes, and the next reports fill
// the panel.
int ShownLayout();

// The addressed unit's clock as its reports last gave it: the date of its
// last sentence 533 and the time of day of its last position sentence, with
// the program time at which that sentence arrived; in the convention the
// screens show (the local day and time when the unit keeps local time).
struct UnitClockRec {
    int16_t Date;     // days, NOVAL_DATE when unknown
    int32_t Time;     // seconds of the day, NOVAL_TIME when unknown
    double  At;       // timenow of the position sentence
};
extern UnitClockRec UnitClock;
// The unit's date and time now: the last reports advanced by the program
// clock. Gives 0 (and changes nothing) while either is unknown.
int  UnitClockNow(int16_t* date, int32_t* time);
// A position sentence's time of day (NOVAL_TIME: none) and a 533's date.
void UnitClockTime(int32_t time);
void UnitClockDate(int16_t date);

// The addressed unit's beacon receiver status; the blanking deadline covers
// the status of either port.
struct BeaconStatusRec {
    int16_t Version;             // beacon receiver firmware version
    int32_t Received;            // EDAC code words received
    int32_t Corrected;           // EDAC code words corrected
    double  BlankDeadline;       // timenow 16 s after the last 014
    int16_t Blanked;             // the periodic refresh has blanked the beacon cells
};
extern BeaconStatusRec BeaconStatus;

// One channel of the channel status display as fixed-width texts (each
// NUL-terminated), the display cache of the channel screens, the plot panel
// and the main menu.
enum { CHANNEL_COUNT = 16 };
struct ChannelRow {
    char Prn[3];
    char Azimuth[4];
    char Elevation[3];
    char Snr[3];
    char Correction[7];
    char CorrectionRate[7];
    char CorrectionAge[6];
    char Iode[3];
    char Status[7];
    char Residual[7];
    char Latency[5];
};
// Indexed by channel number 1..16; row 0 is not used.
extern ChannelRow ChannelRows[CHANNEL_COUNT + 1];

// ---- captured copies: the values forms edit, filled when a form waits ----

// Navigation parameters (sentence 004).
struct NavParamsCopy {
    int8_t  ConstrainAltitude;   // choice
    int8_t  HtReference;         // choice: 0 ellipsoid, 1 mean sea level
    float   HorizAccel, VertAccel;
    int16_t SatElevMask, HdopLimit, VdopLimit;
    int8_t  TimeMode;            // choice: 0 UTC, 1 local
    float   LocalTimeOffset;     // hours
};
extern NavParamsCopy NavParamsForm;

// Time, position and date of the initialization form (sentences 023, 533).
struct PositionCopy {
    int32_t Time;                // seconds of the day
    double  Latitude, Longitude; // radians
    double  Height;              // metres
    int16_t Date;                // GpsDayNumber
};
extern PositionCopy PositionForm;

// Beacon receiver settings (sentence 034).
struct BeaconRxCopy {
    int8_t Present, Logging, AutoSelect;   // choices
    double Frequency;                      // kHz
    int8_t BitRate, Edac;                  // choices
};
extern BeaconRxCopy BeaconRxForm;

// Each resets its group to the no-value markers (before a form fetches it).
void ResetNavParamsForm();
void ResetPositionForm();
void ResetBeaconRxForm();

// ---- texts ----

enum { STATUS_CODES = 8, NAV_MODES = 12, DYNAMICS = 5, NAV_FAILURES = 8 };
enum { NAV_FAIL_FIRST = 51 };       // NavFailTexts[0] is mode 51
struct StatusText { const char* Code; const char* Text; };
extern const StatusText StatusTexts[STATUS_CODES];       // receiver status codes (000)
extern const char* const NavModeTexts[NAV_MODES];        // modes 0..11 (023)
extern const char* const DynamicsTexts[DYNAMICS];        // by UnitState Dynamics
extern const char* const NavFailTexts[NAV_FAILURES];     // modes 51..58
// A status code not in StatusTexts, in the Reference Station (16) and
// Navigator (15) windows.
extern const char* const UnknownStatusRef;
extern const char* const UnknownStatusNav;

// The status text of a code, or 0 when the code is not in StatusTexts.
const char* StatusTextOf(const char* code);

// Puts the receiver state back to its start values for the program's mode:
// CommLost 1, Dynamics 4, UnitType 0x37 on port 0 of the CDU program, 0x07 and
// 0x30 on the Navigator and Reference Station ports of the IM program; the fix,
// times, beacon status and channel rows zeroed, the form copies unset.
void ReceiverStateInit();

// Field scanners shared by the decoders.
#include "receiver/scan.h"
