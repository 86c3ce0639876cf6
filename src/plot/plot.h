// The navigation plot: the one-bit-per-pixel track bitmap around the plot
// centre, the plot screen (graphics frame with a text side panel, axes,
// ticks, the integrity monitor's error-limit circle and the moving cursor),
// its key loop, and the Plot Scale and Way Point & Plot Setup forms.
// Owns PlotBitmap, PlotGeometry, PlotEnabled, RangeFromCentre (and its centre) and the cursor.
#pragma once
#include <cstdint>

// The bitmap must stay below this size; a geometry that needs more is refused.
enum { PLOT_BITMAP_SIZE = 30000 };
// The smallest scale the forms accept (metres from the centre to the last tick).
enum { PLOT_SCALE_MIN = 5 };

// The geometry SetUpPlot derives from the graphics mode's video configuration.
struct PlotGeometryRec {
    int   PanelWidth;     // pixels of the text side panel on the left
    int   HalfWidth;      // pixels from the centre to the left and right edges
    int   HalfHeight;     // pixels from the centre to the top and bottom edges
    int   CharWidth, CharHeight;
    int   XRadius, YRadius;   // pixels from the centre to the last tick mark
    float ScaleX, ScaleY;     // pixels per metre
    int   BytesPerRow;
    int   BitmapSize;
    int   TextColumns, TextRows, NumColours;
};

extern uint8_t         PlotBitmap[PLOT_BITMAP_SIZE];
extern PlotGeometryRec PlotGeometry;
extern int             PlotEnabled;       // points are stored only while set
extern double          RangeFromCentre;   // metres from the plot centre to the last port-0 position
// The centre RangeFromCentre was measured from (SETTING_UNSET before the first position).
extern double          RangeCentreLat, RangeCentreLon;
// 1 when RangeFromCentre was measured from the present centre, a place, and
// the plot is enabled (so measures each position): only then does the
// distance say anything.
int  RangeFromCentreKnown();

// Checks the centre and scale, computes the geometry and erases the track;
// 1 on success, 0 (plot disabled) when the centre or scale is unset or out
// of range or there is no graphics mode.
int  SetUpPlot();
// Enters one port-0 position (radians) with the decoder's flags: updates
// RangeFromCentre, stores the point when it falls inside the plot and, while
// the plot is on the screen, moves the cursor and shows range and bearing.
void INPLOT(double latitude, double longitude, int flags);
// Draws the whole plot screen from the bitmap; 1 when drawn, 0 after the
// message that says why it cannot be.
int  ShowPlot();
// The Nav Plot menu command: the plot screen and its keys (Del, Esc).
int  PlotCommand(int16_t);
int  PlotScaleForm(int16_t);
int  WayPointPlotForm(int16_t);

// 1 when the plot centre (latitude, longitude in radians) and the scale
// (metres) are usable values.
int  PlotCentreValid(double latitude, double longitude);
int  PlotScaleValid(int32_t scale);

// The file that gets the graphics frame as a PNG whenever the plot screen is
// left and at exit (none when empty). WritePlotPng gives 1 on success; on
// failure it fills message (one line) when given.
void PlotSetPngFile(const char* name);
int  WritePlotPng(char* message, int size);

// Puts this subsystem's routines into the program's seams (decoders, menu
// actions, background-cycle hooks). Run once at start-up, after the receiver
// data's own registration and before the settings are read.
void PlotInit();
