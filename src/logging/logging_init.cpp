// Start-up registration of this subsystem's routines.
#include "logging/logging.h"

void LoggingInit() {}
