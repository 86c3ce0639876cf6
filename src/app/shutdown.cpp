// The orderly exit (from the menu, Ctrl-C, SIGTERM or the fatal error page),
// the restart command and the command shell.
#include "app/shutdown.h"
#include "app/cycle.h"
#include "app/fatal.h"
#include "app/menu.h"
#include "app/settings.h"
#include "platform/console.h"
#include "platform/shell.h"
#include "platform/files.h"
#include "platform/journal.h"
#include "platform/signals.h"
#include "protocol/Request.h"
#include "receiver/state.h"
#include "serial/uart.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void CloseNothing(int) {}
static void StopSetting(int channel, const char*) {
    Settings.Log[channel].Logging = 0;
    SettingsDirty = 1;
}
void (*LogCloseHook)(int) = CloseNothing;
void (*LogStopHook)(int, const char*) = StopSetting;
static void NothingAtExit() {}
void (*PlotExitHook)() = NothingAtExit;
static void NoLogStep() {}
void (*LogSuspendHook)() = NoLogStep;
void (*LogResumeHook)() = NoLogStep;

// An unattended program's exit report: each line as its other lines are
// written (with the journal's priority), without the name it starts with.
static void ReportSettingsAsLines() {
    char* text = nullptr;
    size_t length = 0;
    FILE* out = open_memstream(&text, &length);
    if (!out) return;
    ReportSettingsAtExit(out);
    fclose(out);
    for (char* line = text; line && *line;) {
        char* end = strchr(line, '\n');
        if (end) *end = 0;
        const char* colon = strstr(line, ": ");
        PlatWriteLine(PLAT_LINE_WARNING, colon ? colon + 2 : line);
        line = end ? end + 1 : line + strlen(line);
    }
    free(text);
}

// The screen is back to the shell's: what the operator must still learn.
[[noreturn]] static void EndProcess() {
    ReportSerialVectors();
    fflush(stdout);
    if (Unattended) ReportSettingsAsLines();
    else ReportSettingsAtExit(stderr);
    exit(0);
}

void ExitProgram() {
    // The request that started the exit is taken now, so that the waits
    // inside it (the settings error box) wait for the operator. A second
    // request while they wait only finishes the exit.
    static int exiting;
    PlatClearExitRequest();
    if (exiting) {
        RestorePortByIndex(0);
        RestorePortByIndex(1);
        ConStop();
        EndProcess();
    }
    exiting = 1;
    for (int c = 0; c < LOG_CHANNELS; c++) LogCloseHook(c);
    if (SettingsDirty) {
        SettingsDirty = 0;
        ApplySettings();
        WriteSettings();
    }
    PlotExitHook();
    RestorePortByIndex(0);
    RestorePortByIndex(1);
    ConCursorVisible(1);
    ConSetVideoMode(VIDEO_DEFAULT_TEXT);
    ConStop();
    EndProcess();
}

int AnyLoggingActive() {
    for (int c = 0; c < LOG_CHANNELS; c++)
        if (Settings.Log[c].Logging == 1) return 1;
    return 0;
}

// A yes/no box: 1 for "y", 0 for Esc or "n"; other keys beep.
static int AskYesNo(const char* line1, const char* line2) {
    MsgBox(3, "Warning", line1, line2);
    Beep();
    for (;;) {
        int key = WaitKey();
        if (key == 'y' || key == 'Y') { ScrPut(); return 1; }
        if (key == KEY_ESC || key == 'n' || key == 'N') { ScrPut(); return 0; }
        Beep();
    }
}

int ExitCommand(int16_t) {
    if (AnyLoggingActive()) {
        if (!AskYesNo("Data logging is currently active.", "Do you wish to exit ? (y/n)")) return 0;
        for (int c = 0; c < LOG_CHANNELS; c++) LogStopHook(c, "");
    }
    ExitProgram();
}

int RestartCommand(int16_t) {
    SelectColourScheme();
    SetDisplayMode(MenuWantedLayout());
    SetupPorts();
    EstablishComm(CurrentPort);
    return 0;
}

// The shell: $COMSPEC, else $SHELL, else /bin/sh.
static const char* ShellProgram() {
    const char* p = getenv("COMSPEC");
    if (p && *p) return p;
    p = getenv("SHELL");
    if (p && *p) return p;
    return "/bin/sh";
}

void AfterShell() {
    // Also what the devices held back while the rings were full.
    for (int p = 0; p < 2; p++) RingDiscardReceived(p);
    UpdateClock();
    UnitState[0].PositionDeadline = timenow + 16.0;
    UnitState[1].PositionDeadline = timenow + 16.0;
    LogResumeHook();
}

int DosShell(int16_t) {
    if (AnyLoggingActive() &&
        !AskYesNo("Data logging will be suspended while in DOS shell.", "Do you wish to continue ? (y/n)"))
        return 0;
    LogSuspendHook();
    ConCursorVisible(1);
    FullWindow();
    ConSetTextColour(7);
    ConSetBackground(0);
    ConClearWindow();
    ConSetCursor(1, 1);
    ConWrite("Type EXIT to return to CDU.\r\n");
    ConFlush(1);
    setenv("PROMPT", "Shell $p$g", 1);
    const char* program = ShellProgram();
    ConSuspend();
    ConClearSuspended();
    printf("Type EXIT to return to CDU.\n");
    fflush(stdout);
    int ran = PlatRunProgram(program);
    int err = errno;
    ConResume();
    AfterShell();
    if (!ran) {
        char reason[160], text[BOX_LINE_WIDTH + 1];
        snprintf(reason, sizeof reason, ": %s", PlatErrorText(err));
        FitPathLine(text, "", program, reason);   // a long path is shortened, never the reason
        ErrorBox(text);
    }
    SetDisplayMode(TopWindowLayout);
    return 0;
}
