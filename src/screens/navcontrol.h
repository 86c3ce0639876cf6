// The Navigation Control screen: the addressed unit's navigation mode,
// altitude constraint, elevation mask, warm start limit, acceleration and DOP
// limits, differential navigation and, on a 2600, the satellite selection.
#pragma once
#include <cstdint>

#include "tui/fields.h"

// The menu action; gives 0 when the operator leaves or the fetch failed.
int NavigationControl(int16_t unused);

// The form and its field indices, for the tests.
enum { NC_MODE, NC_ALTITUDE, NC_ELEV_MASK, NC_WARM_START, NC_HORIZ_ACCEL, NC_DIFF_NAV, NC_VDOP,
       NC_VERT_ACCEL, NC_HDOP, NC_CONSTELLATION, NC_COUNT };   // ORDER: rows of NavControlForm
extern FldDesc NavControlForm[];
