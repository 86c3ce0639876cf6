// Start-up registration of the integrity monitor: the statistics look at
// every port 0 sentence, the warnings run in the background cycle, the
// statistics are reset at the end of start-up, and the three screens sit on
// the main menu. Nothing of it in the CDU program.
#include "monitor/monitor.h"

#include "app/cycle.h"
#include "app/menu.h"
#include "app/mode.h"
#include "app/startup.h"
#include "protocol/dispatch.h"

void MonitorInit() {
    if (!ImMode) return;
    ImSentenceSeam = ImSentenceHook;
    UserWarningHook = GenerateUserWarning;
    ImStatisticsResetHook = ResetImStatistics;
    MenuActions[ACT_TRUTH] = TruthPositionForm;
    MenuActions[ACT_STATISTICS] = winlogim;
    MenuActions[ACT_WARNING] = UserWarningForm;
    SimulationDefaultsHook = ImSimulationDefaults;
    ResetUserWarning();
}
