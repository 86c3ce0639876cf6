// Start-up registration of this subsystem's routines.
#include "plot/plot.h"

void PlotInit() {}
