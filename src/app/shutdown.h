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
// Around the command shell: the logs are brought up to date and flushed to
// disk before it, and the lines cut short by it are dropped after it.
extern void (*LogSuspendHook)();
extern void (*LogResumeHook)();
