// The receiver port screens: the bit rates of the addressed unit's four
// ports (moving the PC's own port along when the link's port changes), and
// which of them carries which traffic.
#pragma once
#include <cstdint>

#include "tui/fields.h"

int ReceiverPortConfig(int16_t unused);
int ReceiverPortAssign(int16_t unused);

// Forms, for the tests. Port Configuration: three fields per unit port p,
// bit rate 3p, parity 3p + 1, data bits 3p + 2.
enum { PC_FIELDS = 12 };
enum { PA_CONTROL, PA_RAW_DATA, PA_DIFF_OUT, PA_DIFF_IN, PA_EQUIPMENT, PA_COUNT };   // ORDER: rows of PortAssignForm
extern FldDesc PortConfigForm[];
extern FldDesc PortAssignForm[];
