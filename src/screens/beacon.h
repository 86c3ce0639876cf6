// The beacon screens: the RV-30M modulator of a Reference Station, the
// RV-30R receiver of a Navigator, the user beacon almanac that the operator
// types in and sends, and the almanac the unit received over the air.
#pragma once
#include <cstdint>

#include "tui/fields.h"

// ORDER: rows of ModulatorForm.
enum {
    MOD_PRESENT, MOD_ENABLE1, MOD_ENABLE2, MOD_BIT_RATE, MOD_FREQUENCY1, MOD_FREQUENCY2, MOD_EDAC,
    MOD_FILL, MOD_RESET, MOD_VERSION, MOD_COUNT
};
// ORDER: rows of BeaconRxSetupForm.
enum {
    RX_PRESENT, RX_AUTO_SELECT, RX_FREQUENCY, RX_BIT_RATE, RX_EDAC, RX_VERSION, RX_RECEIVED,
    RX_CORRECTED, RX_DECODED, RX_PARITY, RX_COUNT
};
// ORDER: members of one almanac record, each a column of the almanac tables.
enum {
    ALM_LAT, ALM_LON, ALM_RANGE, ALM_FREQUENCY, ALM_HEALTH, ALM_STATION, ALM_BIT_RATE,
    ALM_MODULATION, ALM_FRAMING, ALM_EDAC, ALM_MEMBERS
};
enum { ALMANAC_FIRST_ROW = 10 };

// Each runs its screen until the operator leaves it or a fetch fails; gives 0.
// The forms, for the tests and the live redraws.
extern FldDesc ModulatorForm[];
extern FldDesc BeaconRxSetupForm[];

int ModulatorSetup(int16_t unused);
int BeaconRxSetup(int16_t unused);
int BeaconAlmanacEntryScreen(int16_t unused);
int BeaconAlmanacDisplay(int16_t unused);
// The RV-30R screen's receiver status cells (the beacon status decoder's
// seam): redrawn when a status arrives, blanked when it went silent.
void BeaconRxStatusCells(int clear);
