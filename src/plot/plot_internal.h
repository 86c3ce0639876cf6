// Inside the navigation plot: what the track, the plot screen and the forms
// share, and what the tests of this folder look at.
#pragma once
#include <cstdint>

#include "platform/console.h"
#include "plot/plot.h"

// The side panel cells that INPLOT writes.
enum { PLOT_RANGE_ROW = 7, PLOT_RANGE_COL = 9, PLOT_BEARING_ROW = 8, PLOT_BEARING_COL = 12 };

enum { PLOT_CURSOR_ARMS = 8 };
struct PlotCursorRec {
    int16_t LastX, LastY;              // pixel offsets of the cursor's centre from the plot centre
    int     Shown;
    short   Saved[PLOT_CURSOR_ARMS];   // the pixels under the arms, in ArmOffsets order
};
extern PlotCursorRec PlotCursor;

int   ComputePlotGeometry(const VideoConfig& v, int32_t scale, PlotGeometryRec* g);
// The colour of the cursor cross: the plot cursor slot, unless that is the
// colour of the plot's background (as in the monochrome scheme), where a
// cross would not be seen.
short PlotCursorColour();
