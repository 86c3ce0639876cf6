// The receiver state that the protocol and the identification decoders keep
// per port: the unit's model, its silence watchdog and the per-port flags
// that the raw-data log filter reads. Also the shared field scanners.
// Owns UnitState (one per port), CurrentPort and the control-port output flags.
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

// Puts the receiver state back to its start values for the program's mode:
// CommLost 1, Dynamics 4, UnitType 0x37 on port 0 of the CDU program, 0x07 and
// 0x30 on the Navigator and Reference Station ports of the IM program.
void ReceiverStateInit();

// Field scanners shared by the decoders.
#include "receiver/scan.h"
