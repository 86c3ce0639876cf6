// The operating mode of the program image: 0 for the CDU program, 1 for the
// Integrity Monitor program. Each program's entry file defines it.
#pragma once
#include <cstdint>

extern int16_t ImMode;
