// Start-up registration of the integrity monitor: the statistics look at
// every port 0 sentence, the warnings run in the background cycle, the
// statistics are reset at the end of start-up, and the three screens sit on
// the main menu; the first settings of a run with simulated units. Nothing of
// it in the CDU program.
#include "monitor/monitor.h"

#include "app/cycle.h"
#include "app/menu.h"
#include "app/mode.h"
#include "app/settings.h"
#include "app/startup.h"
#include "plot/geodesy.h"
#include "protocol/dispatch.h"
#include "tui/screen.h"

// The simulated units' base position (59.9 N, 10.7 E, 100 m above the
// ellipsoid, the height the simulated Navigator reports by default).
constexpr double SIM_BASE_LAT = 59.9 / DEGREES_PER_RADIAN, SIM_BASE_LON = 10.7 / DEGREES_PER_RADIAN;
constexpr double SIM_BASE_HEIGHT = 100.0;

void ImSimulationDefaults() {
    Settings.TruthLat = SIM_BASE_LAT;
    Settings.TruthLon = SIM_BASE_LON;
    Settings.TruthHeight = SIM_BASE_HEIGHT;
    Settings.AutoWarnings = 1;
    ApplySettings();
}

void MonitorInit() {
    if (!ImMode) return;
    ImSentenceSeam = ImSentenceHook;
    UserWarningHook = GenerateUserWarning;
    ImStatisticsResetHook = ResetImStatistics;
    MenuActions[ACT_TRUTH] = TruthPositionForm;
    MenuActions[ACT_STATISTICS] = winlogim;
    MenuActions[ACT_WARNING] = UserWarningForm;
    AddUncoverRoutine(StatisticsUncovered);
    SimulationDefaultsHook = ImSimulationDefaults;
    ResetUserWarning();
}
