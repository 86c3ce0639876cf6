// The navigation plot: track bitmap, plot screen and its set-up forms.
#pragma once

// Puts this subsystem's routines into the program's seams (decoders, menu
// actions, background-cycle hooks). Run once at start-up, after the receiver
// data's own registration and before the settings are read.
void PlotInit();
