// Leaving the program in order, the restart of display, ports and
// communication, and the command shell.
#pragma once
#include <cstdint>

[[noreturn]] void ExitProgram();
int ExitCommand(int16_t);
int RestartCommand(int16_t);
int DosShell(int16_t);
int AnyLoggingActive();
// Back from a shell or a suspend: drops what arrived meanwhile and restarts
// the silence watch, so that the time away does not count as silence.
void AfterShell();

// The log channels' close and stop, set by the logging part; until then a
// stop only turns the channel's Logging setting off.
extern void (*LogCloseHook)(int channel);
extern void (*LogStopHook)(int channel, const char* message);
// Around the command shell (and a stop with Ctrl-Z): the logs are brought up
// to date and flushed to disk before the shell, and the lines cut short are
// dropped after either.
extern void (*LogSuspendHook)();
extern void (*LogResumeHook)();
// Run by the orderly exit while the display is still set up (the plot's
// snapshot); a no-op until the plot sets it.
extern void (*PlotExitHook)();
