// Internal program errors: one page that replaces the screen, names the
// broken limit and waits for the operator. Also the floating-point trap and
// the Ctrl-C and crash handlers installed at start-up.
#pragma once

// Shows the error page with message and waits for a key; gives the key.
// Ctrl-C on the page ends the program through the orderly exit.
int  FatalError(const char* message);
int  FatalErrorF(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Installs the exit, suspend and crash signals and the floating-point trap
// (division by zero and overflow).
void InstallTrapHandlers();
// The orderly exit that Ctrl-C on the error page runs; the shutdown code sets
// it. It must not return (when it does, the program ends with status 1).
extern void (*OrderlyExitHook)();
// The message of a floating-point sub-code (0x81..0x86, anything else).
void FpeMessage(int subCode, char* out, int size);
// Tests: count and last text of FatalError calls; when set, FatalError records
// and returns at once instead of waiting.
extern int  FatalCount;
extern char FatalLast[256];
extern int  FatalNoWait;
// Fuzz targets: called with the message before the page is shown (an internal
// error reached from outside input is a finding).
extern void (*FatalReportHook)(const char* message);
