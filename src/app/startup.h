// Program entry: the command line, the start-up sequence and the main menu.
#pragma once
#include "platform/console.h"

extern VideoConfig PlotVideoConfig;     // recorded when the graphics mode could be set
extern int         GraphicsAvailable;
extern const char* const ReleaseText;   // build date and time

// The steps of the start-up in their order, up to the main menu. Replay file
// names follow the options on the command line.
void StartUp(const char* argv0, const char* settingsFile, int replayCount, char** replayFiles);
// Seams for services of later parts of the program.
extern void (*LogOpenHook)(int channel);
extern void (*PlotBufferSetupHook)();
extern void (*PcSetupHook)();
extern void (*ImStatisticsResetHook)();
// A run with --simulate: on a first run (no settings file) the hook puts in
// settings that suit the simulated units.
extern int SimulatedRun;
extern void (*SimulationDefaultsHook)();

int ProgramMain(int argc, char** argv);
