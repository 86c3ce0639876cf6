// The differential screens: Differential Input (how a Navigator uses received
// corrections, with the heard reference station and the correction counters
// live), Differential Output (a Reference Station's correction output) and
// Reference Station Control (the navigation limits that matter when a unit
// generates corrections).
#pragma once
#include <cstdint>

#include "tui/fields.h"

// ORDER: rows of DiffInputForm.
enum {
    DI_DIFF_NAV, DI_AGE_LIMIT, DI_SMOOTHING, DI_STATION_SELECT, DI_LAT, DI_LON, DI_HEIGHT,
    DI_STATION_ID, DI_HEALTH, DI_DECODED, DI_PARITY, DI_COUNT
};
// ORDER: rows of DiffOutputForm.
enum {
    DO_OUTPUT, DO_SMOOTHING_RATE, DO_RTCM_VERSION, DO_TYPE3, DO_TYPE7, DO_STATION_ID,
    DO_MAX_RATE, DO_COUNT_ALL, DO_671_INTERVAL, DO_671_PORT, DO_CRLF, DO_COUNT
};
// ORDER: rows of RefControlForm.
enum { RC_ELEV_MASK, RC_WARM_START, RC_COUNT };

// Each runs its screen until the operator leaves it or a fetch fails; gives 0.
// The forms, for the tests and the live redraws.
extern FldDesc DiffInputForm[];
extern FldDesc DiffOutputForm[];
extern FldDesc RefControlForm[];

int DifferentialInput(int16_t unused);
int DifferentialOutput(int16_t unused);
int ReferenceStationControl(int16_t unused);
