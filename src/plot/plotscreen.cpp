// The plot screen: the graphics frame with the side panel texts, the axes
// with their tick marks and scale labels, the integrity monitor's error-limit
// circle and the track replayed from the bitmap; the Nav Plot command's key
// loop; the redraw when the screen is uncovered; and the PNG of the frame.
// The panel values are written by the decoders and INPLOT as sentences come.
#include "plot/plot.h"
#include "plot/plot_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/cycle.h"
#include "app/settings.h"
#include "app/startup.h"
#include "platform/console.h"
#include "platform/png.h"
#include "receiver/state.h"
#include "tui/keys.h"
#include "tui/screen.h"

static short PlotBackColour;   // the colour of the plot area's empty pixels

short PlotCursorColour() {
    short colour = (short)(ColourScheme[SLOT_PLOT_CURSOR].Text & 15);
    if (colour != PlotBackColour) return colour;
    short data = (short)(ColourScheme[SLOT_DATA].Text & 15);
    return data == 7 ? 15 : 7;
}

// ---- the frame -------------------------------------------------------------------

struct PlotText { int8_t Row, Col; const char* Text; };

// The side panel labels; rows and columns as on the screen.
static const PlotText PanelLabels[] = {
    {1, 2, "Time"}, {2, 2, "Mode"}, {4, 2, "Lat"}, {5, 2, "Lon"}, {6, 9, "Ht"},
    {7, 2, "Range           m"}, {8, 2, "Bearing        \xF8"}, {9, 2, "COG/SOG      \xF8"},
    {10, 2, "SAT  STAT ELV C/N0"}, {24, 2, "VDOP      HDOP"}, {25, 2, "Visible     Used"},
    {2, 7, "Disconnect"},
};
static const PlotText BeaconLabel = {23, 1, "F       SNR    SS   "};

// What a terminal without braille shows in the plot area instead of dots.
static const char* const NoBrailleNotice[] = {
    "This terminal can not show the plot:",
    "it is drawn in Unicode braille characters.",
    "Start the program in a UTF-8 locale to see it.",
};
enum { NOTICE_ROW = 5 };

static void PutText(int row, int col, const char* text) {
    ConSetCursor(row, col);
    ConWrite(text);
}

// The scale value without blanks, as the axis labels show it.
static int ScaleText(char* out, int size) {
    char text[24];
    snprintf(text, sizeof text, "%li", (long)Settings.Scale);
    int n = 0;
    for (const char* p = text; *p && n < size - 1; p++)
        if (*p != ' ') out[n++] = *p;
    out[n] = 0;
    return n;
}

// Text geometry of the screen: AxisRow, AxisColumn and PlotColumn.
struct PlotTextGeometry { int AxisRow, AxisColumn, PlotColumn, LastRow, Columns; };

static PlotTextGeometry TextGeometry() {
    const PlotGeometryRec& g = PlotGeometry;
    PlotTextGeometry t;
    t.AxisRow = g.TextRows / 2 + 1;
    t.AxisColumn = (g.PanelWidth + g.HalfWidth) / g.CharWidth + 1;
    t.PlotColumn = g.PanelWidth / g.CharWidth + 1;
    t.LastRow = g.TextRows;
    t.Columns = g.TextColumns;
    return t;
}

static void DrawAxisLabels(const PlotTextGeometry& t) {
    SetColour(ColourScheme[SLOT_TITLE]);
    PutText(t.LastRow, t.PlotColumn + 1, "<Esc> = Exit  <Del> = Reset");
    SetColour(ColourScheme[SLOT_LABEL]);
    PutText(t.AxisRow, t.PlotColumn + 1, "W");
    PutText(t.AxisRow, t.Columns - 1, "E");
    PutText(t.LastRow, t.AxisColumn - 1, "S");
    PutText(1, t.AxisColumn - 1, "N");
    char scale[24];
    int n = ScaleText(scale, sizeof scale);
    PutText(t.AxisRow - 1, t.PlotColumn + 1, scale);
    PutText(t.AxisRow - 1, t.Columns - n, scale);
    PutText(1, t.AxisColumn + 1, scale);
    PutText(t.LastRow, t.AxisColumn + 1, scale);
    PutText(t.LastRow, 64, "Scale = Meter");
}

static void DrawPanelLabels() {
    SetColour(ColourScheme[SLOT_LABEL]);
    for (const PlotText& l : PanelLabels) PutText(l.Row, l.Col, l.Text);
    if (UnitState[CurrentPort & 1].BeaconPresent) PutText(BeaconLabel.Row, BeaconLabel.Col, BeaconLabel.Text);
}

static void DrawNoBrailleNotice(const PlotTextGeometry& t) {
    SetColour(ColourScheme[SLOT_HINT]);
    int centre = (t.PlotColumn + t.Columns) / 2;
    for (int i = 0; i < 3; i++) CentreText(NOTICE_ROW + i, centre, NoBrailleNotice[i]);
}

// Tick marks on the X axis cross it, 3 pixels to each side: a braille dot
// of the terminal is 4 or 5 pixels high, and a tick on one side only could
// lie wholly within the axis' own dot row and not show.
enum { TICK_LENGTH = 3 };

static void DrawAxes() {
    const PlotGeometryRec& g = PlotGeometry;
    GfxViewOrigin(g.HalfWidth + g.PanelWidth + 1, g.HalfHeight);
    GfxMoveTo(-g.XRadius, 0);
    GfxLineTo(g.XRadius, 0);
    GfxMoveTo(0, -g.YRadius);
    GfxLineTo(0, g.YRadius);
    for (int k = -4; k <= 4; k++) {
        if (k == 0) continue;
        int x = k * g.XRadius / 4, y = k * g.YRadius / 4;
        GfxMoveTo(x, TICK_LENGTH);
        GfxLineTo(x, -TICK_LENGTH);
        GfxMoveTo(0, y);
        GfxLineTo(TICK_LENGTH, y);
    }
}

// The horizontal error threshold as a circle, when it lies inside the plot.
static void DrawErrorLimit() {
    double threshold = Settings.HorizontalThreshold;
    if (!ImMode || !(threshold > 0.0) || !((double)Settings.Scale > threshold)) return;
    const PlotGeometryRec& g = PlotGeometry;
    int rx = (int)((double)g.ScaleX * threshold), ry = (int)((double)g.ScaleY * threshold);
    GfxEllipse(0, -rx, -ry, rx, ry);
}

// Every set bit of the bitmap as a pixel in the current colour.
static void ReplayBitmap() {
    const PlotGeometryRec& g = PlotGeometry;
    int rows = 2 * g.HalfHeight + 1, columns = 2 * g.HalfWidth + 1;
    for (int r = 0; r < rows; r++) {
        const uint8_t* row = PlotBitmap + (size_t)r * g.BytesPerRow;
        for (int b = 0; b < g.BytesPerRow; b++) {
            uint8_t bits = row[b];
            if (!bits) continue;
            for (int i = 0; i < 8; i++) {
                int c = b * 8 + i;
                if ((bits & (0x80 >> i)) && c < columns) GfxPixel(c - g.HalfWidth, r - g.HalfHeight);
            }
        }
    }
}

// Draws the frame from the bitmap; the display is in graphics mode.
static void DrawPlotFrame() {
    const PlotGeometryRec& g = PlotGeometry;
    CurrentScreen = SCR_PLOT;
    FullWindow();
    SetColour(ColourScheme[SLOT_BACKGROUND]);
    ConClearWindow();
    PlotBackColour = GfxGetPixel(g.PanelWidth + 2, 1);
    PlotTextGeometry t = TextGeometry();
    DrawAxisLabels(t);
    DrawPanelLabels();
    if (!ConGraphicsShown()) DrawNoBrailleNotice(t);
    if (Settings.DisplayType == 1 && g.NumColours > 2)
        GfxRectangle(0, g.PanelWidth + 1, 0, PlotVideoConfig.PixelWidth - 1, PlotVideoConfig.PixelHeight - 1);
    DrawAxes();
    DrawErrorLimit();
    SetColour(ColourScheme[SLOT_DATA]);
    ReplayBitmap();
    PlotCursor.Shown = 0;
}

int ShowPlot() {
    if (!PlotCentreValid(Settings.TruthLat, Settings.TruthLon) || !PlotScaleValid(Settings.Scale)) {
        ErrorBox("Plot origin and scale have not been defined");
        return 0;
    }
    if (!GraphicsAvailable || PlotVideoConfig.PixelWidth <= 0 || PlotVideoConfig.PixelHeight <= 0) {
        ErrorBox("Graphics mode not available");
        return 0;
    }
    if (!PlotEnabled && !SetUpPlot()) return 0;
    SetDisplayMode(TOP_PLOT_PANEL);
    if (!ConGraphicsMode()) {
        SetDisplayMode(TOP_NAVIGATOR);
        ErrorBox("Graphics mode not available");
        return 0;
    }
    DrawPlotFrame();
    KeyTopic = KEYS_PLOT;
    return 1;
}

// ---- the PNG of the frame ------------------------------------------------------------

enum { PNG_NAME_MAX = 4096, PNG_MESSAGE_MAX = 200 };
static char PngFile[PNG_NAME_MAX];

void PlotSetPngFile(const char* name) { snprintf(PngFile, sizeof PngFile, "%s", name ? name : ""); }

// "Can not write NAME: REASON" in at most size - 1 characters; a name too
// long for it keeps its end, after "...".
static void FailureText(char* out, int size, const char* reason) {
    const char* name = PngFile;
    int room = size - 1 - (int)strlen("Can not write : ") - (int)strlen(reason);
    int length = (int)strlen(name);
    if (room < 4) room = 4;
    if (length > room) {
        snprintf(out, size, "Can not write ...%s: %s", name + length - (room - 3), reason);
        return;
    }
    snprintf(out, size, "Can not write %s: %s", name, reason);
}

int WritePlotPng(char* message, int size) {
    if (!PngFile[0]) return 1;
    uint8_t palette[16][3];
    GfxPaletteRgb(palette);
    // The frame is needed only while it is written: it is no program-wide record.
    std::unique_ptr<uint8_t[]> frame(new uint8_t[GFX_HEIGHT * GFX_WIDTH]);
    GfxFrameImage(frame.get());
    char reason[PNG_MESSAGE_MAX];
    if (PlatWritePng(PngFile, frame.get(), GFX_WIDTH, GFX_HEIGHT, palette, 16, reason, sizeof reason)) return 1;
    if (message) FailureText(message, size, reason);
    return 0;
}

// Leaving the plot screen: the frame goes to the PNG file; a failure is told
// in one line over the plot and changes nothing else.
static void LeavePlot() {
    char message[BOX_LINE_WIDTH + 1];
    if (!WritePlotPng(message, sizeof message)) ErrorBox(message);
}

// At exit the file gets the plot as it stands: the screen itself when the
// plot is shown, else the plot drawn afresh from the bitmap (the terminal is
// not updated again before it is given back). A failure is reported on
// standard error once the terminal is restored.
static char ExitMessage[PNG_MESSAGE_MAX];
static void PrintExitMessage() { fprintf(stderr, "%s\n", ExitMessage); }

void PlotAtExit() {
    if (!PngFile[0]) return;
    int shown = TopWindowLayout == TOP_PLOT_PANEL && ConGraphicsMode();
    if (!shown) {
        if (!PlotEnabled || !GraphicsAvailable) return;
        SetDisplayMode(TOP_PLOT_PANEL);
        if (!ConGraphicsMode()) return;
        DrawPlotFrame();
    }
    if (!WritePlotPng(ExitMessage, sizeof ExitMessage)) atexit(PrintExitMessage);
}

// ---- the command -----------------------------------------------------------------------

// The uncovered plot screen (after a popup or the F2 channel screen, which
// may have switched to text mode) is drawn again whole.
void PlotRedraw() { ShowPlot(); }

int PlotCommand(int16_t) {
    if (!ShowPlot()) return 0;
    for (;;) {
        KeyWaitCycle();
        if (!KeyReady()) continue;
        int key = GetKey();
        if (key == KEY_DEL) {
            SetUpPlot();
            ShowPlot();
        } else if (key == KEY_ESC) {
            LeavePlot();
            return 0;
        } else {
            Beep();
        }
    }
}
