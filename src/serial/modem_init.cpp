// Start-up registration of this subsystem's routines.
#include "serial/modem.h"

void ModemInit() {}
