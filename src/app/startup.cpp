// Start-up in its fixed order, then the main menu, which never returns.
#include "app/startup.h"
#include "app/cycle.h"
#include "app/fatal.h"
#include "app/menu.h"
#include "app/nmeaoutputs.h"
#include "app/settings.h"
#include "app/shutdown.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/journal.h"
#include "platform/options.h"
#include "platform/signals.h"
#include "protocol/Request.h"
#include "receiver/ident.h"
#include "receiver/state.h"
#include "receiver/nav.h"
#include "app/pcsetup.h"
#include "app/service.h"
#include "app/settingsnames.h"
#include "logging/logging.h"
#include "monitor/monitor.h"
#include "plot/plot.h"
#include "screens/screens.h"
#include "serial/linkstatus.h"
#include "tui/keys.h"
#include "serial/modem.h"
#include "serial/uart.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#ifndef CDU_VERSION
#define CDU_VERSION "3.11"
#endif

VideoConfig PlotVideoConfig;
int GraphicsAvailable;
const char* const ReleaseText = __DATE__ " " __TIME__;

static void NothingChannel(int) {}
static void Nothing() {}
void (*LogOpenHook)(int) = NothingChannel;
void (*PlotBufferSetupHook)() = Nothing;
void (*PcSetupHook)() = Nothing;
void (*ImStatisticsResetHook)() = Nothing;
int SimulatedRun;
void (*SimulationDefaultsHook)() = Nothing;

// Tries the graphics mode once and records its configuration for the plot.
static void ProbeDisplay() {
    if (ConSetVideoMode(VIDEO_MAX_RESOLUTION)) {
        ConGetVideoConfig(&PlotVideoConfig);
        GraphicsAvailable = 1;
    }
    ConSetVideoMode(VIDEO_DEFAULT_TEXT);
}

void StartUp(const char* argv0, const char* settingsFile, int replayCount, char** replayFiles) {
    SettingsDefaults(&Settings);
    ReceiverInit();
    DrawTitleBarHook = DrawUnitName;
    PcSetupInit();
    ScreensInit();
    LoggingInit();
    ModemInit();
    LinkStatusPopup = LinkStatus;
    PlotInit();
    MonitorInit();
    ProbeDisplay();
    SelectColourScheme();
    FullWindow();
    SetColour(ColourScheme[SLOT_BACKGROUND]);
    ConClearWindow();
    BuildSettingsFileName(argv0, settingsFile);
    if (replayCount > 0) OpenReplayFiles(replayCount, replayFiles);
    RecordSerialVectors();
    OrderlyExitHook = ExitProgram;
    PlatResumeHook = AfterShell;
    InstallTrapHandlers();
    if (Unattended) PlatServiceSignals();
    UpdateClock();
    int settingsRead = ReadSettings();
    for (int c = 0; c < LOG_CHANNELS; c++) LogDrive[c] = 0;   // no drive letters here
    LogOpenHook(0);
    LogOpenHook(1);
    if (ImMode) {
        LogOpenHook(2);
        LogOpenHook(3);
        LogOpenHook(4);
    }
    PlotBufferSetupHook();
    SelectColourScheme();
    if (ImMode) {
        MenuState = 3;
        UnitState[0].UnitType = 0x07;
        UnitState[1].UnitType = 0x30;
    } else {
        MenuState = 0;
        UnitState[0].UnitType = 0x37;
    }
    SetDisplayMode(1);
    SetupPorts();
    if (Unattended && !ServicePortsOpen()) {   // the box's line said which and why
        RestorePortByIndex(0);
        RestorePortByIndex(1);
        exit(1);
    }
    if (!settingsRead) {
        ReportSettingsReadFault();
        if (SimulatedRun) SimulationDefaultsHook();
        SettingsDirty = 1;
        if (!Unattended) PcSetupHook();   // unattended: the defaults, written as usual
    }
    if (ImMode && !UnitIdent[1].Identified && PortInUse[1]) RequestIdentification(1);
    if (!UnitIdent[0].Identified && PortInUse[0]) EstablishComm(0);
    ImStatisticsResetHook();
}

// Which PC port choices the --comN options name, in PortDefinitions order.
static const int ChoiceOfOption[4] = {0, 1, 3, 4};

int ProgramMain(int argc, char** argv) {
    const char* program = (argc > 0 && argv[0] && *argv[0]) ? argv[0] : "cdu";
    const char* slash = strrchr(program, '/');
    if (slash) program = slash + 1;
    CommandLine line;
    char version[64];
    snprintf(version, sizeof version, "%s (built %s)", CDU_VERSION, ReleaseText);
    UsageForIm = ImMode;
    int parsed = ParseCommandLine(argc, argv, &line, program, version, stdout, stderr);
    if (parsed == OPT_EXIT) return 0;
    if (parsed == OPT_ERROR) return 2;
    if (line.ShowSettings || line.SetCount > 0) {
        PlatLineProgram(program);
        return SettingsCommand(argc > 0 ? argv[0] : "", line.SettingsFile, line.ShowSettings, line.SetCount,
                               line.Set);
    }
    if (!line.Headless && (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))) {
        fprintf(stderr, "%s: needs a terminal on standard input and output\n", program);
        return 1;
    }
    for (int c = 0; c < 4; c++)
        if (line.ComGiven[c]) SetPortDevice(ChoiceOfOption[c], line.ComDevice[c]);
    // Every port whose choice has no device given gets a simulated unit: the
    // Navigator, and the Reference Station in the IM program (in the CDU
    // program, the Navigator's own data port). The CDU's
    // Navigator has a beacon receiver and the IM's station a beacon
    // modulator, so that their beacon screens have a device to work with.
    if (line.Simulate) {
        SimulatedRun = 1;
        // The IM program's Navigator scatters around its base position, with corrections.
        SetSimulatedDevice(0, ImMode ? "sim:2612,im" : "sim:2612,beacon");
        SetSimulatedDevice(1, ImMode ? "sim:7412,beacon" : "simdata:2612,beacon");
    }
    ReplayRate = line.ReplayRate;
    PlotSetPngFile(line.PlotPng);
    if (!NmeaOutputsStart(&line, program, stderr)) return 1;
    PlatClockStart();
    RingsAllocate();
    if (line.Headless) {
        ServiceStart(program);
        ConStart(CON_BACKEND_HEADLESS);
        BuildSettingsFileName(argc > 0 ? argv[0] : "", line.SettingsFile);
        if (!ServiceSettingsUsable()) return 1;
    } else if (!ConStart(CON_BACKEND_TERMINAL)) {
        fprintf(stderr, "%s: can not use this terminal: %s\n", program, ConStartError());
        return 1;
    }
    StartUp(argc > 0 ? argv[0] : "", line.SettingsFile, line.ReplayCount, line.ReplayFiles);
    MainMenu();
    return 0;
}
