// The track of the Navigator: every port-0 position goes into a bitmap of one
// bit per plot pixel around the plot centre, whether the plot is shown or
// not, so that the plot screen can be redrawn from it at any time. While the
// plot is shown each new position also moves a nine-pixel cross-hair cursor
// whose arm pixels are saved and given back, so the track under it survives.
// Owns PlotBitmap (at most 29999 bytes used), PlotGeometry, PlotEnabled,
// RangeFromCentre and the cursor.
#include "plot/plot.h"
#include "plot/plot_internal.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/fatal.h"
#include "app/settings.h"
#include "app/startup.h"
#include "plot/geodesy.h"
#include "platform/console.h"
#include "protocol/dispatch.h"
#include "receiver/state.h"
#include "receiver/topwindow.h"
#include "tui/fields.h"
#include "tui/screen.h"

uint8_t PlotBitmap[PLOT_BITMAP_SIZE];
PlotGeometryRec PlotGeometry;
int PlotEnabled = 0;
double RangeFromCentre = 0.0;
double RangeCentreLat = SETTING_UNSET, RangeCentreLon = SETTING_UNSET;
PlotCursorRec PlotCursor;

static const double HALF_PI = 1.5707963267948966;
static const double FULL_PI = 3.141592653589793;

int PlotCentreValid(double latitude, double longitude) {
    return std::isfinite(latitude) && std::isfinite(longitude) && latitude != SETTING_UNSET &&
           longitude != SETTING_UNSET && std::fabs(latitude) <= HALF_PI && std::fabs(longitude) <= FULL_PI;
}

// The unset marker, zero and negative scales (a damaged settings file) and
// scales below the forms' minimum are all refused: each would put the whole
// world inside a few pixels or divide by zero.
int PlotScaleValid(int32_t scale) { return scale != NOVAL_LONG && scale >= PLOT_SCALE_MIN; }

// ---- geometry ------------------------------------------------------------------

// The geometry of a video configuration and a scale; 0 when the
// configuration has no pixels or text cells.
int ComputePlotGeometry(const VideoConfig& v, int32_t scale, PlotGeometryRec* g) {
    if (v.PixelWidth <= 0 || v.PixelHeight <= 0 || v.TextColumns <= 0 || v.TextRows <= 0 || scale <= 0) return 0;
    g->PanelWidth = v.PixelWidth / 4;
    g->HalfWidth = (v.PixelWidth - g->PanelWidth) / 2;
    g->HalfHeight = (v.PixelHeight - 1) / 2;
    g->CharWidth = v.PixelWidth / v.TextColumns;
    g->CharHeight = v.PixelHeight / v.TextRows;
    g->XRadius = g->HalfWidth - 2 * g->CharWidth;
    g->YRadius = g->HalfHeight - g->CharHeight;
    g->ScaleX = (float)g->XRadius / (float)scale;
    g->ScaleY = (float)g->YRadius / (float)scale;
    g->BytesPerRow = g->HalfWidth / 4 + 1;
    g->BitmapSize = g->BytesPerRow * (2 * g->HalfHeight + 1);
    g->TextColumns = v.TextColumns;
    g->TextRows = v.TextRows;
    g->NumColours = v.NumColours;
    return 1;
}

int SetUpPlot() {
    PlotEnabled = 0;
    if (!PlotCentreValid(Settings.TruthLat, Settings.TruthLon) || !PlotScaleValid(Settings.Scale)) return 0;
    PlotGeometryRec g;
    if (!ComputePlotGeometry(PlotVideoConfig, Settings.Scale, &g)) return 0;
    if (g.BitmapSize >= PLOT_BITMAP_SIZE) {
        FatalError("Internal Plot buffer overflow (resolution too high)");
        return 0;
    }
    PlotGeometry = g;
    PlotEnabled = 1;
    PlotCursor.Shown = 0;
    memset(PlotBitmap, 0, (size_t)g.BitmapSize);
    return 1;
}

// ---- INPLOT --------------------------------------------------------------------

// The arms of the cross, in the order they are given back.
static const int8_t ArmOffsets[PLOT_CURSOR_ARMS][2] = {
    {0, -2}, {0, -1}, {0, 1}, {0, 2}, {-2, 0}, {-1, 0}, {1, 0}, {2, 0},
};

// The range series falls short of the true distance by up to the cube of
// the flattening (4e-8 of it, under 1e-5 pixel anywhere on the plot). Offsets
// are moved away from zero by this much before they are truncated, so that
// a point exactly on a pixel boundary (15 m east at scale 30: x = 112)
// lands on the pixel that the exact distance gives.
constexpr double PIXEL_SNAP = 1e-4;

// Pixel offsets from the centre, truncated towards zero; 0 when the point
// lies outside the plot (tested before the conversion, so that no distance
// can overflow an int).
static int PlotOffset(double east, double north, int* x, int* y) {
    const PlotGeometryRec& g = PlotGeometry;
    double px = (double)g.ScaleX * east, py = -((double)g.ScaleY * north);
    px += std::copysign(PIXEL_SNAP, px);
    py += std::copysign(PIXEL_SNAP, py);
    if (!(std::fabs(px) < g.HalfWidth + 1.0) || !(std::fabs(py) < g.HalfHeight + 1.0)) return 0;
    *x = (int)px;
    *y = (int)py;
    return 1;
}

// Sets the bit of pixel (x, y) relative to the centre; 0 (and the plot
// disabled) when its byte would lie past the end of the bitmap.
static int StorePoint(int x, int y) {
    const PlotGeometryRec& g = PlotGeometry;
    long index = (long)(g.HalfWidth + x) / 8 + (long)(g.HalfHeight + y) * g.BytesPerRow;
    if (index < 0 || index >= PLOT_BITMAP_SIZE || index >= g.BitmapSize) {
        FatalError("Plot point offset too large in INPLOT.");
        PlotEnabled = 0;
        return 0;
    }
    PlotBitmap[index] |= (uint8_t)(0x80 >> ((g.HalfWidth + x) % 8));
    return 1;
}

static void ShowRangeAndBearing(double alpha12) {
    char text[48];
    FormatRange(text, RangeFromCentre);
    WriteCellText(PLOT_RANGE_ROW, PLOT_RANGE_COL, SLOT_DATA, text);
    snprintf(text, sizeof text, "%05.1f", alpha12 * DEGREES_PER_RADIAN);
    WriteCellText(PLOT_BEARING_ROW, PLOT_BEARING_COL, SLOT_DATA, text);
}

// The old centre becomes a track point; the arms get their saved pixels back.
static void HideCursor() {
    PlotCursorRec* c = &PlotCursor;
    GfxSetColour(ColourScheme[SLOT_DATA].Text);
    GfxPixel(c->LastX, c->LastY);
    for (int i = 0; i < PLOT_CURSOR_ARMS; i++) {
        GfxSetColour(c->Saved[i]);
        GfxPixel(c->LastX + ArmOffsets[i][0], c->LastY + ArmOffsets[i][1]);
    }
    c->Shown = 0;
}

static void DrawCursor(int x, int y) {
    PlotCursorRec* c = &PlotCursor;
    GfxSetColour(PlotCursorColour());
    for (int i = 0; i < PLOT_CURSOR_ARMS; i++) {
        int ax = x + ArmOffsets[i][0], ay = y + ArmOffsets[i][1];
        c->Saved[i] = GfxGetPixel(ax, ay);
        GfxPixel(ax, ay);
    }
    GfxPixel(x, y);
    c->LastX = (int16_t)x;
    c->LastY = (int16_t)y;
    c->Shown = 1;
}

// The distance is measured only while the plot is enabled (a usable centre
// and scale); a disabled plot keeps the last value, which then says nothing.
int RangeFromCentreKnown() {
    return PlotEnabled && PlotCentreValid(Settings.TruthLat, Settings.TruthLon) &&
           RangeCentreLat == Settings.TruthLat && RangeCentreLon == Settings.TruthLon;
}

void INPLOT(double latitude, double longitude, int flags) {
    if (!PlotEnabled) return;
    double range, alpha12, alpha21;
    GeodesicInverse(latitude, longitude, Settings.TruthLat, Settings.TruthLon, GEO_SEMI_MAJOR_AXIS,
                    GEO_FLATTENING, &range, &alpha12, &alpha21);
    RangeFromCentre = range;
    RangeCentreLat = Settings.TruthLat;
    RangeCentreLon = Settings.TruthLon;
    double east = -(std::sin(alpha12) * range), north = -(std::cos(alpha12) * range);
    int x = 0, y = 0;
    int inside = PlotOffset(east, north, &x, &y);
    if (inside && !StorePoint(x, y)) return;
    if (ShownLayout() != TOP_PLOT_PANEL || !ConGraphicsMode()) return;
    PlotCursorRec* c = &PlotCursor;
    if (c->Shown && inside && c->LastX == x && c->LastY == y) return;
    if (!(flags & DISPATCH_BACKLOG)) ShowRangeAndBearing(alpha12);
    short colour = GfxGetColour();
    if (c->Shown) HideCursor();
    if (inside) DrawCursor(x, y);
    GfxSetColour(colour);
}
