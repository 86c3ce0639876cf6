// Start-up registration of this subsystem's routines.
#include "screens/screens.h"

void ScreensInit() {}
