// The standard NMEA outputs of a run: opened before the screen starts, so
// that a destination that can not be opened (a TCP port in use) ends the
// start-up with the system's reason; each pseudo-terminal is named on
// standard error; every epoch of the sentence builder goes to them. Any
// front end calls NmeaOutputsStart once, after the command line was read.
#pragma once

struct CommandLine;

// Opens every NMEA output of line. 1, or 0 after the error line on errOut
// (nothing stays open then).
int NmeaOutputsStart(const CommandLine* line, const char* program, void* errOut);
// The pseudo-terminals' names, joined with ", " ("" when there is none).
const char* NmeaOutputsPtyNames();
