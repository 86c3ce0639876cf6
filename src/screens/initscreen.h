// The Initialization screen: the unit's starting position, height and time,
// its operating mode, and three actions: upload an almanac file, a power-on
// reset and a reset to factory defaults. Also the almanac upload itself.
#pragma once
#include <cstdint>

#include "tui/fields.h"

// ORDER: rows of InitForm.
enum {
    IN_LAT, IN_LON, IN_HEIGHT, IN_HT_REFERENCE, IN_DATE, IN_TIME, IN_TIME_MODE, IN_OFFSET,
    IN_ALMANAC_FILE, IN_DOWNLOAD, IN_RESET, IN_FACTORY, IN_OPERATING_MODE, IN_COUNT
};
enum { ALMANAC_LINE_MAX = 259 };   // longest piece of a line sent at a time, line end included

// Runs the screen until the operator leaves it or a fetch fails; gives 0.
// The forms, for the tests and the live redraws.
extern FldDesc InitForm[];

int Initialization(int16_t unused);
// Sends the almanac file name to the addressed unit line by line, showing
// progress at (row, col); Esc at a pause stops it. Gives 1 when the whole
// file was sent.
int AlmanacUpload(const char* name, int row, int col);
// Each asks first; gives 1 when the reset was commanded, 0 when declined.
int PowerOnReset();
int FactoryReset();
