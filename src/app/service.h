// Running unattended (--headless): no screen and no operator. Message boxes
// become lines on standard error and questions take the answer that keeps
// data (tui/keys); SIGHUP opens every log file again on its next number and
// SIGUSR1 writes one status line per port; a start that can not work (the
// settings file unusable, a port's device that does not open) ends with
// exit status 1 and one line.
#pragma once
#include <cstdio>

// Turns the unattended run on: the program name of the lines, the signals
// and their requests. Run before the start-up.
void ServiceStart(const char* program);
// Before the start-up reads them: 1 when the settings can be used (a
// missing file means the defaults); 0 after the line that says why.
int  ServiceSettingsUsable();
// After the ports were set up: 1 when every port in use has its device.
int  ServicePortsOpen();
// The status lines: one per port in use.
void ServiceStatusReport();
// One port's status line into out (tests).
void ServiceStatusLine(int port, char* out, int size);
