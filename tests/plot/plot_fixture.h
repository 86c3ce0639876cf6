// The common set-up of the plot tests: the headless console in the 640 x 480
// graphics mode's configuration, a plot centre and the default scale, the
// plot's routines registered, and positions given as metres from the centre.
#pragma once
#include <gtest/gtest.h>
#include <string>

#include "app/settings.h"

// A position east and north of (lat0, lon0) by the given metres, on the
// ellipsoid's local radii (exact to well under a millimetre over a plot).
void OffsetPosition(double lat0, double lon0, double east, double north, double* lat, double* lon);
// Counts the pixels of colour within the screen rectangle x0..x1, y0..y1.
int  CountPixels(int colour, int x0, int y0, int x1, int y1);
std::string PlotScreenText(int row, int col, int count);

class PlotTest : public testing::Test {
protected:
    int16_t savedMode;
    SettingsBlock savedSettings;
    void SetUp() override;
    void TearDown() override;
    // Enters the position east and north of the plot centre, with flags.
    void Point(double east, double north, int flags = 0);
    // The screen position of a plot pixel offset from the centre.
    static int ScreenX(int x);
    static int ScreenY(int y);
};

// Keys that end whatever waits, queued far in the future, so that a fault
// fails the test instead of hanging it.
void QueueRescueKeys();
