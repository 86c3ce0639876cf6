// The output screens: the unit's standard NMEA sentence lists and format
// (NMEA Message Control), and what its raw data port puts out (Receiver Raw
// Data Control), in the sentence forms of older-format units and of the others.
#pragma once
#include <cstdint>

#include "tui/fields.h"

int NmeaMessageControl(int16_t unused);
int RawDataControl(int16_t unused);

enum { NM_PORT, NM_ID, NM_INTERVAL, NM_ADD, NM_DELETE, NM_CLEAR, NM_VERSION, NM_PRECISION,
       NM_COUNT };   // ORDER: rows of NmeaForm
enum { RD_NAV, RD_NAV_2600, RD_RAW, RD_ALMANAC, RD_CONSTELLATION, RD_TIME_RECOVERY, RD_DIFF_OUT, RD_DIFF_IN,
       RD_BEACON, RD_SEND_ALMANAC, RD_SEND_EPHEMERIS, RD_FULL_DEBUG, RD_PARTIAL_2600, RD_PARTIAL_BITS,
       RD_COUNT };   // ORDER: rows of RawDataForm
extern FldDesc NmeaForm[];
extern FldDesc RawDataForm[];

// 1 when the three characters name a message: upper-case letters, or digits
// too while the debug functions are on; else shows the error box and gives 0.
int ValidMessageId(const char* id);
