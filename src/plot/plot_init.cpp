// Start-up registration of the navigation plot: the position hook of the 023
// decoder, the redraw of an uncovered plot screen, the buffer set-up of the
// start-up sequence, the snapshot at exit and the three menu commands.
#include "plot/plot.h"

#include "app/menu.h"
#include "app/shutdown.h"
#include "app/startup.h"
#include "receiver/nav.h"
#include "tui/screen.h"

void PlotRedraw();
void PlotAtExit();

// The buffer is a fixed array; setting it up is the first SetUpPlot, which
// stays disabled while the centre or the scale is not defined.
static void PlotBufferSetup() { SetUpPlot(); }

void PlotInit() {
    PlotPointHook = INPLOT;
    PlotRedrawHook = PlotRedraw;
    PlotBufferSetupHook = PlotBufferSetup;
    PlotExitHook = PlotAtExit;
    MenuActions[ACT_WAY_POINT] = WayPointPlotForm;
    MenuActions[ACT_PLOT_SCALE] = PlotScaleForm;
    MenuActions[ACT_NAV_PLOT] = PlotCommand;
}
