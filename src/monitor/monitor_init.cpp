// Start-up registration of this subsystem's routines.
#include "monitor/monitor.h"

void MonitorInit() {}
