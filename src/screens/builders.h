// The settings sentence builders: each reads one group of settings, formats
// it as the comma-separated body of one sentence and sends it to the
// addressed unit with SendAndWait. A value that is unset, out of range or too
// wide goes out as an empty field, which the unit takes as "leave unchanged",
// so every builder sends its sentence's full field list. Each gives 1 when the
// unit acknowledged, 0 otherwise (refused, no answer, or the operator gave up).
// Owns the values that only the screens edit (operating mode, RTCM message,
// NMEA list command).
#pragma once
#include <cstdint>

#include "tui/fields.h"   // BeaconAlmanacEntry

enum { BODY_LIMIT = 256 };              // longest body a sentence may carry
enum { BODY_ROOM = 1024 };              // a builder's buffer: room to find an overlong body
constexpr double BUILDER_WAIT_S = 15.0;
constexpr double PORT_ASSIGNMENT_WAIT_S = 30.0;

// Values edited on the screens and not reported by the unit.
enum { RTCM_MESSAGE_MAX = 74 };
extern int8_t OperatingModeChoice;           // 0 Navigator, 1 Reference Station
extern char   RtcmMessageText[RTCM_MESSAGE_MAX + 1];
struct NmeaCommandRec {
    int8_t  Port;                            // 0 Equipment (026), 1 Control (007)
    char    Id[4];                           // three letters
    int16_t Interval;                        // seconds
};
extern NmeaCommandRec NmeaCommand;
enum { NMEA_PORT_EQUIPMENT = 0, NMEA_PORT_CONTROL = 1 };
enum { NMEA_ADD = 1, NMEA_DELETE = 2, NMEA_CLEAR = 3 };

// ---- body formatting, shared with the tests -------------------------------------
// Each Build... writes the body its Send... sends into out (BODY_ROOM
// characters) and gives its length, or -1 when nothing is to be sent.
int BuildNavParameters(char* out);
int BuildTimeRecovery(char* out);
int BuildWarmStartLimit(char* out);
int BuildDiffInput(char* out);
int BuildSatSelection(char* out);
int BuildDiffOutput(char* out);
int BuildPortConfig(char* out);
int BuildPortAssignment(char* out);
int BuildRawDataSelect(char* out);
int BuildRawDataSelectExt(char* out);
int BuildRawFormat(char* out);
int BuildNmeaListCommand(char* out, int action);
int BuildNmeaFormat(char* out);
int BuildHeightReference(char* out);
int BuildInitPosition(char* out);
int BuildInitDateTime(char* out);
int BuildSatHealth(char* out, int prn, int state);
int BuildBeaconRxPresent(char* out);
int BuildBeaconRxOptions(char* out);
int BuildBeaconRxTuning(char* out);
int BuildOperatingMode(char* out);
int BuildSelfSurveyCommand(char* out, int start);
int BuildBeaconAlmanac(char* out);
int BuildModulatorSetup(char* out);
int BuildModulatorPresent(char* out);
// A local time offset in hours as seconds of the whole minutes that sentence
// 001 sends for it (rounded; 24 h or more is 23 h); 0 when unset.
int32_t LocalOffsetSeconds(float hours);
// 9 bytes of one beacon almanac entry as 18 upper-case hexadecimal digits (and a NUL).
void PackBeaconAlmanac(const BeaconAlmanacEntry* entry, char* hex);

// ---- the builders -----------------------------------------------------------------
int16_t SendHeightReference();          // 000
int16_t SendInitPosition();             // 000
int16_t SendInitDateTime();             // 000; 0 without a time and a date
int16_t SendNavParameters();            // 001; stores back the rounded local offset
int16_t SendSatHealth(int prn, int state);   // 002; state 0 natural, 1 include, 2 exclude
int16_t SendNmeaListCommand(int action);     // 007 or 026 by NmeaCommand.Port
int16_t SendNmeaFormat();               // 007
int16_t SendResetCommand(const char* body);  // 018; queued, not awaited
int16_t SendTimeRecovery();             // 023; sets the control-port output flags
int16_t SendRawDataSelect();            // 024, older-format units
int16_t SendRawDataSelectExt();         // 074, other units
int16_t SendRawFormat();                // 027, older-format units
int16_t SendAlmanacNow();               // 027 or 074
int16_t SendEphemerisNow();             // 027 or 074
int16_t SendWarmStartLimit();           // 032
int16_t SendBeaconRxPresent();          // 034
int16_t SendBeaconRxOptions();          // 034
int16_t SendBeaconRxTuning();           // 034
int16_t SendOperatingMode();            // 035; sets the unit type after the acknowledgement
int16_t SendSelfSurveyCommand(int start);    // 036; 1 start, 0 stop
int16_t SendUseSurveyPosition();        // 036
int16_t SendSatSelection();             // 039
int16_t SendBeaconAlmanac();            // 041
int16_t SendDiffOutput();               // 050
int16_t SendRtcmMessage();              // 051
int16_t SendDiffInput();                // 053
int16_t SendModulatorSetup();           // 060
int16_t SendModulatorPresent();         // 060
int16_t SendModulatorReset();           // 062
int16_t SendPortConfig(int wait);       // 070; wait 0 sends without awaiting the answer
int16_t SendPortAssignment();           // 071

// The ephemeris request of the protocol (SendEphemerisHook): queued, not awaited.
void QueueEphemerisNow(int port);
// 1 when the addressed unit takes the older sentence forms (no type reported, or a 2600).
int OlderFormatUnit();
