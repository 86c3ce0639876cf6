// The simulated unit's record and the routines its files share: framing
// (simproto.cpp), navigation (simnav.cpp), the report sentences it sends
// (simreports.cpp), the commands it takes (simcommands.cpp) and the unit's
// life: input, output list and pacing (simunit.cpp).
// Everything lives in one SimUnit record per unit; no globals.
#pragma once
#include <cstdint>

enum { SIM_LINE_MAX = 255 };          // a received line reaching this length is dropped
enum { SIM_FIELDS_MAX = 40 };         // fields split from one received sentence
enum { SIM_OUT_SIZE = 65536 };        // bytes the unit can hold before it drops sentences
enum { SIM_RECORD_LINES = 512 };      // received lines kept for tests (the latest ones)
enum { SIM_LIST_MAX = 24 };           // entries of the unit's output list
enum { SIM_STORED_MAX = 20 };         // settings reports the unit keeps as text
enum { SIM_BODY_SIZE = 256 };         // one sentence body
enum { SIM_NMEA_SIZE = 1024 };        // one standard NMEA output: GSV is a group of sentences
enum { SIM_CATCH_UP_EPOCHS = 60 };    // missed output epochs sent after a long step
enum { SIM_SATS = 12 };               // satellites of the simulated sky
enum { SIM_DATA_SIZE = 16384 };       // bytes of the data port the unit holds before it drops records
constexpr double SIM_RAW_INTERVAL = 1.0;   // seconds between raw data epochs

// Unit-type bits, as the program's product codes give them.
enum {
    SIM_T2600 = 0x01, SIM_T2612 = 0x02, SIM_T7512NAV = 0x04,
    SIM_T7412 = 0x10, SIM_T7512REF = 0x20,
    SIM_NAVS = 0x07, SIM_REFS = 0x30, SIM_ALL = 0x37,
};

// Reason codes of acknowledgement sentence 101.
enum {
    ACK_OK = 0, ACK_BAD_CHECKSUM = 1, ACK_ILLEGAL_VALUE = 2, ACK_UNRECOGNISED_ID = 3,
    ACK_WRONG_FIELD_COUNT = 4, ACK_FIELD_MISSING = 5, ACK_NOT_SUPPORTED = 6,
    ACK_NEED_KNOWN_POSITION = 7,
};

struct SimProduct {
    const char* Name;          // as in the unit model: "2612", "7512nav"
    const char* Code;          // product code of sentence 035
    uint16_t    TypeBit;       // unit-type bit while it works in its first mode
    int8_t      OperatingMode; // 1 Reference Station
    const char* Software;      // versions of sentences 030 and 035
    const char* Baseband;
    int         ProductNumber;
    int         Channels;      // receiver channels reported by sentence 100
};

// One entry of the unit's output list: a proprietary sentence number, or a
// standard NMEA sentence by its three letters (Nmea[0] != 0).
struct SimListEntry {
    int8_t  Equipment;         // 1: an entry of the equipment port's list (026)
    int16_t Id;
    char    Nmea[4];
    int     Interval;          // seconds
    double  Due;               // unit time of the next output
};

// A settings report that the unit keeps as text; commands merge into it.
struct SimStored {
    int16_t Id;
    char    Body[SIM_BODY_SIZE];
};

struct SimLineBuffer {
    char text[SIM_LINE_MAX + 1];
    int  length;
    int  collecting;           // a "$" started the line
};

struct SimNavFix {
    double LatDeg, LonDeg;     // degrees, north and east positive
    double Height;             // metres above the ellipsoid
    double CourseDeg;          // course over ground
    double SpeedKnots;
};

struct SimSat {
    int    Prn;                // 0: the channel searches
    int    Azimuth, Elevation; // degrees
    int    Snr;                // dB-Hz
    int    Used;               // in the navigation solution
    double Correction, Rate;   // metres, metres per second
    int    Iode;
    double Residual;
};

// The simulated Hayes modem in front of a unit (option "modem"): command
// mode with AT commands, a dial that connects after a delay (or answers BUSY
// or NO CARRIER, or nothing), the remote end's password prompts and then the
// unit itself. See simmodem.cpp.
enum { SIM_MODEM_LINE_MAX = 80, SIM_MODEM_PASSWORD_MAX = 16 };
enum {
    SIM_MODEM_COMMAND = 0,     // offline, taking AT commands
    SIM_MODEM_DIALLING = 1,    // the result comes at ResultAt
    SIM_MODEM_PROMPT1 = 2,     // connected: "PASSWORD>" due at PromptAt, then its answer
    SIM_MODEM_PROMPT2 = 3,     // "DB>" and its answer
    SIM_MODEM_ONLINE = 4,      // the unit's own data flow
    SIM_MODEM_ONLINE_COMMAND = 5,   // after "+++": commands, the call kept
};
enum { SIM_DIAL_CONNECT = 0, SIM_DIAL_BUSY = 1, SIM_DIAL_NO_CARRIER = 2, SIM_DIAL_NO_ANSWER = 3 };

struct SimModem {
    int    Phase;              // SIM_MODEM_
    int    Carrier;
    int    Dtr;
    int    Echo;               // E1 (the default) echoes command characters
    int    EchoProfile;        // what ATZ and AT&F restore (option "noecho": 0)
    int    DialResult;         // SIM_DIAL_, from the options
    int    Garbage;            // option "garbage": noise before every answer
    double ConnectDelay;       // seconds from ATD to the result
    double ResultAt;           // unit time of the dial result
    double PromptAt;           // unit time of the next prompt (0: none due)
    double EscapeAt;           // unit time at which "+++" was completed (0: none)
    int    PlusCount;
    char   Password1[SIM_MODEM_PASSWORD_MAX + 1];   // "" : no prompt
    char   Password2[SIM_MODEM_PASSWORD_MAX + 1];
    char   Line[SIM_MODEM_LINE_MAX + 1];
    int    LineLength;
    int    Calls;              // dial commands taken (tests)
};

// The RV-30M beacon modulator of a station with option "beacon": its setup as
// taken from the command string of 060, and its occasional error reports
// (sentence 061, see simbeacon.cpp).
struct SimModulator {
    int    Present;            // the unit's setting (060 field 1)
    int    Frequency1, Frequency2;   // tenths of kHz
    int    Enable1, Enable2;
    int    RateIndex;          // 25, 50, 100, 200 bits/s
    int    Fill;               // Mark, Space, Park, Alternate
    int    Edac;
    int    Resets;             // 062 taken
    double ErrorInterval;      // seconds between error reports (option "moderr")
    double ErrorDue;           // unit time of the next error epoch
    int    Errors;             // error reports sent
};

// An RTCM special message (type 16) the unit broadcast or received, as its
// 027 report gives it; slot 0 is "A", the most recent.
enum { SIM_RTCM_SLOTS = 3, SIM_RTCM_TEXT = 90 };
struct SimRtcmMessage {
    int    Valid;
    double Gps;                // when it was taken: seconds since 6 January 1980, the unit's clock
    char   Text[SIM_RTCM_TEXT + 1];
};

struct SimUnit {
    const SimProduct* Product;
    uint16_t TypeBit;          // the 7512 changes it with its operating mode
    int8_t   OperatingMode;
    int      BeaconAttached;   // option "beacon"
    int      Modem;            // option "modem": the unit sits behind SimModem
    SimModem ModemLine;
    int      Silent;
    long     HostRate;         // the PC's rate on the link (0: not told)

    // Integrity monitor runs (option "im", see simim.cpp): positions scatter
    // around the base with a known spread, with or without corrections.
    int      ImScatter;
    double   ImOffsetNorth;    // metres added to every position (option "far": beyond the threshold)
    int      ImNoDifferential; // option "nodgps": navigates without corrections
    char     UserMessage[SIM_BODY_SIZE];   // the last 051 a Reference Station took

    // Clock: unit time is the nowSeconds of SimUnitStep.
    int      Started;
    double   Now;              // unit time of the last step
    double   StartTime;
    double   UtcAtZero;        // seconds since 6 January 1980 00:00 UTC at unit time 0
    double   ResetUntil;       // rebooting until this unit time (0: running)

    // Navigation.
    double   BaseLat, BaseLon, BaseHeight;  // degrees, metres (ellipsoid)
    int      KnownPosition;    // a position was given or the unit works as a station
    int      SurveyRunning;
    double   SurveyStart;
    long     SurveySamples;
    long     SurveySeconds;    // of a survey that was stopped
    char     HealthOverride[33];  // per satellite 1..32: 'N' natural, '+', '-'

    // Resets, the modulator, RTCM messages and almanac upload.
    double   ResetSeconds;     // silence of a reset (option "reset=SECONDS")
    SimModulator Mod;
    SimRtcmMessage Rtcm[SIM_RTCM_SLOTS];
    double   RtcmDue;          // unit time of the next message a Navigator hears
    int      RtcmHeard;        // messages a Navigator heard
    long     AlmanacLines;     // almanac lines taken
    int      TextLength;       // characters of the line being received, whatever it is
    char     TextFirst;        // its first character

    // Output list and settings.
    SimListEntry List[SIM_LIST_MAX];
    int      ListCount;
    SimStored Stored[SIM_STORED_MAX];
    int      StoredCount;

    // Input assembly and the record of received lines.
    SimLineBuffer In;
    char     Record[SIM_RECORD_LINES][SIM_LINE_MAX + 1];
    int      RecordFirst, RecordCount;

    // Output bytes not yet taken by SimUnitStep (a ring).
    char     Out[SIM_OUT_SIZE];
    int      OutHead, OutCount;
    int      OutDropped;       // sentences dropped because the buffer was full
    int      LastTakenWasLineEnd;

    // The unit's data port: what leaves it on its other ports (raw data
    // records, the equipment port's NMEA), not yet taken by SimUnitStepData.
    double   RawDue;           // unit time of the next raw data epoch
    char     DataOut[SIM_DATA_SIZE];
    int      DataHead, DataCount;
};

// simproto.cpp: framing and fields.
int  SimChecksum(const char* text, int from, int to);
// "$" + address + "," + body + "*hh\r\n" into out; gives the length or 0.
int  SimFrame(char* out, int cap, const char* address, const char* body);
// "$PXKRG,%03d[,body]*hh\r\n"; gives the length or 0.
int  SimFrameSentence(char* out, int cap, int id, const char* body);
// Feeds one byte; gives 1 with the completed line (NUL-terminated) in line.
int  SimLineFeed(SimLineBuffer* buffer, char byte, char* line, int cap);
// Checks "*hh" (upper-case hex) at the end of a line of length characters:
// 1 correct (bodyEnd = index of "*"), 0 wrong, -1 no checksum.
int  SimCheckLine(const char* line, int length, int* bodyEnd);
// Splits text in place at commas; gives the field count (at least 1).
int  SimSplitFields(char* text, char* fields[], int maximum);
// Field k (0-based) of a comma-separated body into out; empty when absent.
void SimGetField(const char* body, int k, char* out, int cap);
// Replaces field k (0-based) of body, adding empty fields as needed; 0 when it would not fit.
int  SimSetField(char* body, int cap, int k, const char* text);
int  SimFieldCount(const char* body);

// simnav.cpp: the simulated sky and motion, as functions of unit time.
void SimNavPosition(const SimUnit* unit, double t, SimNavFix* fix);
int  SimNavChannel(const SimUnit* unit, double t, int channel, SimSat* sat);  // channel 1..Channels
void SimNavCounts(const SimUnit* unit, double t, int* visible, int* used);
void SimNavDops(const SimUnit* unit, double t, double* edop, double* ndop, double* vdop);
double SimNavOscillator(const SimUnit* unit, double t);
double SimNavGeoid();        // geoid height above the ellipsoid at the base, metres
// Calendar of the unit's clock: utc seconds since 6 January 1980.
void SimUtcToCalendar(double utc, int* day, int* month, int* year, int* hh, int* mm, double* ss);
double SimCalendarToUtc(int day, int month, int year, int hh, int mm, int ss);

// simreports.cpp: the sentences the unit sends.
// 1 when the unit sends sentence id (0..999) at all.
int  SimReportSupported(const SimUnit* unit, int id);
// Appends the report's sentence(s) to out (bodies framed); gives bytes written.
int  SimBuildReport(SimUnit* unit, int id, double t, char* out, int cap);
// Standard NMEA sentence by its three letters; 0 when unknown.
int  SimNmeaKnown(const char* letters);
int  SimBuildNmea(SimUnit* unit, const char* letters, double t, char* out, int cap);
void SimInitStored(SimUnit* unit);
// "ddmm.mmmm,N" (degDigits 2) or "dddmm.mmmm,E" (3) with decimals of minutes.
void SimFormatLatLon(char* out, int cap, double deg, int degDigits, int decimals, char pos, char neg);
SimStored* SimFindStored(const SimUnit* unit, int id);

// simim.cpp: integrity monitor runs.
constexpr double SIM_IM_SPREAD_H = 2.0;      // standard deviation north and east, metres
constexpr double SIM_IM_SPREAD_V = 3.0;      // standard deviation up, metres
constexpr double SIM_IM_FAR_NORTH = 30.0;    // offset of option "far", metres
// Fills fix for a unit with ImScatter set.
void SimImPosition(const SimUnit* unit, double t, SimNavFix* fix);
// The navigation mode a scattering unit reports instead of mode.
int  SimImNavMode(const SimUnit* unit, int mode);
// A Reference Station keeps the user message of 051 (fields 1..count).
void SimTakeUserMessage(SimUnit* unit, char* const fields[], int count);
int  SimBuildUserMessage(SimUnit* unit, char* out, int cap);

// simbeacon.cpp: the beacon modulator. One option ("moderr", "moderr=S");
// 0 when it is not a modulator option.
int  SimModulatorOption(SimUnit* unit, const char* option);
void SimModulatorInit(SimUnit* unit);
// 060 fields 1 and 2 (either may be empty): the reason code, ACK_OK when taken.
int  SimModulatorCommand(SimUnit* unit, const char* present, const char* setup);
void SimModulatorReset(SimUnit* unit);
int  SimBuildModulator(SimUnit* unit, char* out, int cap);
// Events besides the output list, at epochs of unit time (modulator errors,
// RTCM messages a Navigator hears): SimEventsInit at the first step, then
// SimEventsDue gives the next epoch and SimEventsRun runs those due at Now.
void   SimEventsInit(SimUnit* unit, double now);
void   SimEventsSkip(SimUnit* unit, double oldest);
double SimEventsDue(const SimUnit* unit);
void   SimEventsRun(SimUnit* unit);

// simsurvey.cpp: the self-survey (036).
int  SimSurveyCommand(SimUnit* unit, const char* start, const char* use);
int  SimBuildSurvey(SimUnit* unit, double t, char* out, int cap);

// simrtcm.cpp: RTCM special messages (027 reports).
void SimRtcmTake(SimUnit* unit, const char* text, double t);
void SimRtcmEvent(SimUnit* unit);   // a Navigator hears its station's next message
int  SimBuildRtcm(SimUnit* unit, double t, char* out, int cap);

// simraw.cpp: the raw data port's records, as the raw data selection (074,
// or 524 and 527 on a 2600) switches them on: navigation results (808, or
// 809 extended), raw measurements (810 a line per satellite in use, or a
// compressed binary record), time recovery results (830).
int  SimRawOutputOn(const SimUnit* unit);
void SimRawEpoch(SimUnit* unit);
// Bytes out of the unit's data port (dropped when it holds too many).
void SimQueueData(SimUnit* unit, const char* bytes, int count);

// simcommands.cpp: one "$PXKRG" command; queues its 101.
void SimHandleCommand(SimUnit* unit, char* line, int length);

// simmodem.cpp: the Hayes modem in front of the unit.
// One option of the model ("busy", "pw1=TEXT", ...); 0 when it is not a modem option.
int  SimModemOption(SimUnit* unit, const char* option);
void SimModemInit(SimUnit* unit);
// Bytes from the program while the unit has a modem.
void SimModemInput(SimUnit* unit, const char* bytes, int count);
// Advances the modem to unit time now (dial results, prompts, "+++").
void SimModemStep(SimUnit* unit, double now);
// Unit time of the modem's next event of its own (a dial result, a prompt,
// the guard time after "+++"); a very large value when none is due.
double SimModemNextDue(const SimUnit* unit);

// simline.cpp: the line at two rates. What a UART at rate to receives of
// count characters sent back to back at rate from (at most five per
// character, and at most cap); gives the count.
enum { SIM_GARBLE_GROWTH = 5 };
int  SimGarble(const char* bytes, int count, long from, long to, char* out, int cap);

// simunit.cpp: shared services of the unit.
// The unit's own input, line by line (behind the modem once it is online).
void SimUnitFeed(SimUnit* unit, const char* bytes, int count);
void SimRecordLine(SimUnit* unit, const char* line);
// Bytes onto the line, whatever the modem's state (a silent unit sends nothing).
void SimQueueLine(SimUnit* unit, const char* bytes, int count);
// The unit's own bytes: dropped while a modem in front of it is not online.
void SimQueue(SimUnit* unit, const char* bytes, int count);
void SimQueueSentence(SimUnit* unit, int id, const char* body);
void SimQueueReport(SimUnit* unit, int id);
// equipment 1: the equipment port's list (026), else the control port's (007).
int  SimListAdd(SimUnit* unit, int id, const char* nmea, int interval, int equipment = 0);  // 0 when full
void SimListRemove(SimUnit* unit, int id, const char* nmea, int equipment = 0);
void SimListClear(SimUnit* unit);                      // both lists
void SimListClearPort(SimUnit* unit, int equipment);

// simsettings.cpp: the unit's own ports as its settings report them.
// The unit port (1..4) of a role (1 control .. 5 equipment), 0 when none.
int  SimRolePort(const SimUnit* unit, int role);
// 1 while the unit and the PC use different rates on the link (both known).
int  SimLinkOutOfStep(const SimUnit* unit);
// Equipment port entries reach the link only when it is the same port.
int  SimEquipmentOnLink(const SimUnit* unit);
void SimStartReset(SimUnit* unit, double seconds, int factory);
void SimSetOperatingMode(SimUnit* unit, int mode);
double SimUtcNow(const SimUnit* unit, double t);
