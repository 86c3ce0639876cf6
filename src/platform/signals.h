// Signals: Ctrl-C, SIGTERM and SIGHUP ask for the orderly exit (a flag that
// the next key poll or background cycle acts on); Ctrl-Z suspends with the
// terminal restored; a crash signal restores the terminal before dying.
#pragma once

void PlatInstallSignals();
int  PlatExitRequested();
void PlatRequestExit();          // the same flag, set from program code (a Ctrl-C key)
void PlatClearExitRequest();
// SIGFPE: the handler receives the system's sub-code (0x81..0x86); it is
// installed by the fatal-error code, which owns the page it shows.
typedef void (*PlatFpeHandler)(int subCode);
int  PlatInstallFpeHandler(PlatFpeHandler handler);   // 1 on success
// Turn on trapping of floating-point division by zero and overflow.
void PlatEnableFpTraps();
// Ctrl-Z or SIGTSTP asked for a suspend; the key poll acts on it.
int  PlatTakeSuspendRequest();
