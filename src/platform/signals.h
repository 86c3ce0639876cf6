// Signals: Ctrl-C, SIGTERM and SIGHUP ask for the orderly exit (a flag that
// the next key poll or background cycle acts on); Ctrl-Z suspends with the
// terminal restored; a crash signal restores the terminal before dying. An
// unattended program takes SIGHUP and SIGUSR1 as requests of its own.
#pragma once

void PlatInstallSignals();
int  PlatExitRequested();
void PlatRequestExit();          // the same flag, set from program code (a Ctrl-C key)
void PlatClearExitRequest();
// SIGFPE: the handler receives the system's sub-code (0x81..0x86); it is
// installed by the fatal-error code, which owns the page it shows.
// When the handler returns from a floating-point trap, the trapped exception
// is masked and the instruction runs again untrapped. An integer division
// cannot be resumed: its handler must end the program.
enum {
    FPE_SUB_INVALID = 0x81, FPE_SUB_DENORMAL = 0x82, FPE_SUB_ZERODIVIDE = 0x83,
    FPE_SUB_OVERFLOW = 0x84, FPE_SUB_UNDERFLOW = 0x85, FPE_SUB_INEXACT = 0x86,
    FPE_SUB_INTDIV = 0x70, FPE_SUB_INTOVERFLOW = 0x71
    // any other SIGFPE passes the system's own code
};
typedef void (*PlatFpeHandler)(int subCode);
int  PlatInstallFpeHandler(PlatFpeHandler handler);   // 1 on success
// Turn on trapping of floating-point division by zero and overflow.
void PlatEnableFpTraps();
// After a reported trap: trap division by zero and overflow again (from the
// next background cycle on, so that the trapped instruction itself ran on).
void PlatRearmFpTraps();
// Ctrl-Z or SIGTSTP asked for a suspend; the key poll acts on it.
int  PlatTakeSuspendRequest();
// An unattended program (a service): SIGHUP asks for the log files to be
// opened again instead of the exit, SIGUSR1 for a status report. Called
// after PlatInstallSignals. The take routines give 1 once per request.
void PlatServiceSignals();
int  PlatTakeReopenRequest();
int  PlatTakeStatusRequest();
