// The two set-up forms of the plot: "Plot Scale" (the scale, the horizontal
// error threshold and Reset Plot) and "Way Point & Plot Setup" (the way point
// of the Navigator window's range and bearing, the plot centre, the scale and
// Reset Plot). Each accepted field takes effect at once and marks the
// settings for saving.
// Owns the two forms and the copies they edit (scale and Display choice).
#include "plot/plot.h"

#include "app/cycle.h"
#include "app/settings.h"
#include "app/startup.h"
#include "receiver/state.h"
#include "tui/fields.h"
#include "tui/form.h"
#include "tui/keys.h"
#include "tui/screen.h"

// The plot's settings exist whatever unit is addressed.
enum { PLOT_FIELD_UNITS = 0xFF };

static int32_t ScaleEntry;        // the scale as the forms edit it
static int8_t  DisplayChoice;     // the way point Display setting
static const char* const DisableEnable[] = {"Disable", "Enable"};

// ---- Plot Scale ---------------------------------------------------------------

enum { S_SCALE, S_THRESHOLD, S_RESET, S_COUNT };   // ORDER: rows of ScaleForm
static FldDesc ScaleForm[] = {
//   value                          label                         row col wid prec choices type       flags     lRow lCol units
    {&ScaleEntry,                   "Nav Plot Scale",              11, 40,  4, 0,   nullptr, FT_LONG,   FF_LOCAL, 11, 23, PLOT_FIELD_UNITS},
    {&Settings.HorizontalThreshold, "Horizontal Error Threshold",  14, 40,  4, 1,   nullptr, FT_DOUBLE, FF_LOCAL, 14, 11, PLOT_FIELD_UNITS},
    {nullptr,                       "Reset Plot",                  17, 40,  0, 0,   nullptr, FT_BUTTON, 0,         0,  0, PLOT_FIELD_UNITS},
    {},
};
static const char* const ScaleHelps[] = {
    "Maximum displacement shown on Nav Plot",
    "Horizontal error threshold",
    "Press Enter to clear stored plot information",
};
static_assert(FormSize(ScaleForm) == S_COUNT && HelpSize(ScaleHelps) == S_COUNT, "one help per field");

// ---- Way Point & Plot Setup -------------------------------------------------------

enum { W_WAY_LAT, W_WAY_LON, W_DISPLAY, W_CENTRE_LAT, W_CENTRE_LON, W_SCALE, W_RESET,
       W_COUNT };   // ORDER: rows of WayPointForm
static FldDesc WayPointForm[] = {
//   value                  label        row col wid prec choices        type       flags     lRow lCol units
    {&Settings.WayPointLat, "Latitude",   12, 18, 13, 5,   nullptr,       FT_LAT,    FF_LOCAL, 12,  6, PLOT_FIELD_UNITS},
    {&Settings.WayPointLon, "Longitude",  15, 18, 14, 5,   nullptr,       FT_LON,    FF_LOCAL, 15,  6, PLOT_FIELD_UNITS},
    {&DisplayChoice,        "Display",    18, 18,  7, 2,   DisableEnable, FT_CHOICE, FF_LOCAL, 18,  8, PLOT_FIELD_UNITS},
    {&Settings.TruthLat,    "Latitude",   12, 57, 13, 5,   nullptr,       FT_LAT,    FF_LOCAL, 12, 45, PLOT_FIELD_UNITS},
    {&Settings.TruthLon,    "Longitude",  15, 57, 14, 5,   nullptr,       FT_LON,    FF_LOCAL, 15, 45, PLOT_FIELD_UNITS},
    {&ScaleEntry,           "Scale",      18, 57, 10, 0,   nullptr,       FT_LONG,   FF_LOCAL, 18, 49, PLOT_FIELD_UNITS},
    {nullptr,               "Reset Plot", 21, 57,  0, 0,   nullptr,       FT_BUTTON, 0,         0,  0, PLOT_FIELD_UNITS},
    {},
};
static const char* const WayPointHelps[] = {
    "Waypoint Latitude",
    "Waypoint Longitude",
    "Displays Range and Bearing in top window",
    "Latitude for center of Nav Plot",
    "Longitude for center of Nav Plot",
    "Maximum displacement shown on Nav Plot",
    "Press Enter to clear stored plot information",
};
static_assert(FormSize(WayPointForm) == W_COUNT && HelpSize(WayPointHelps) == W_COUNT, "one help per field");

// ---- shared steps ----------------------------------------------------------------------

static void LoadCopies() {
    ScaleEntry = Settings.Scale;
    DisplayChoice = Settings.WayPointDisplay <= 1 ? (int8_t)Settings.WayPointDisplay : NOVAL_CHOICE;
}

// Runs react for every field the form loop left marked changed.
static void ActOnChanged(FldDesc* form, int count, void (*react)(int field)) {
    for (int i = 0; i < count; i++) {
        if (!(form[i].flags & FF_CHANGED)) continue;
        form[i].flags &= (uint8_t)~FF_CHANGED;
        react(i);
    }
}

// A scale the forms accept takes effect at once (and erases the track).
static void TakeScale(int32_t scale) {
    Settings.Scale = scale;
    SettingsDirty = 1;
    SetUpPlot();
}

// Runs a form until the operator leaves it; the frame is drawn by draw.
static void RunForm(FldDesc* form, const char* const* helps, int count, void (*draw)(), void (*react)(int)) {
    CurrentScreen = SCR_FORM;
    CurField = 0;
    LoadCopies();
    draw();
    for (;;) {
        if (FormLoop(form, helps) < 0) break;
        ActOnChanged(form, count, react);
        LoadCopies();
        FormRefresh(form);
    }
}

// ---- Plot Scale reactions -----------------------------------------------------------------

static void ReactScale(int field) {
    switch (field) {
    case S_SCALE:
        if (ScaleEntry >= PLOT_SCALE_MIN && ScaleEntry != NOVAL_LONG) TakeScale(ScaleEntry);
        else ErrorBox("Minimum plot scale is 5 meters");   // the previous scale stays
        break;
    case S_THRESHOLD:
        SettingsDirty = 1;
        ImStatisticsResetHook();
        break;
    case S_RESET:
        SetUpPlot();
        break;
    }
}

static void DrawScaleForm() {
    ScreenFrame(" Plot Scale ");
    FormDraw(ScaleForm);
    SetColour(ColourScheme[SLOT_LABEL]);
    ShowUnit(&ScaleForm[S_SCALE], "meters");
    ShowUnit(&ScaleForm[S_THRESHOLD], "meters");
}

int PlotScaleForm(int16_t) {
    RunForm(ScaleForm, ScaleHelps, S_COUNT, DrawScaleForm, ReactScale);
    return 0;
}

// ---- Way Point & Plot Setup reactions -------------------------------------------------------

static void ReactWayPoint(int field) {
    switch (field) {
    case W_WAY_LAT:
    case W_WAY_LON:
        SettingsDirty = 1;
        break;
    case W_DISPLAY:
        if (DisplayChoice == 0 || DisplayChoice == 1) Settings.WayPointDisplay = (uint8_t)DisplayChoice;
        SettingsDirty = 1;
        TopWindowRedrawHook();
        break;
    case W_CENTRE_LAT:
    case W_CENTRE_LON:
        SettingsDirty = 1;
        SetUpPlot();
        break;
    case W_SCALE:
        if (ScaleEntry >= PLOT_SCALE_MIN && ScaleEntry != NOVAL_LONG) {
            TakeScale(ScaleEntry);
        } else {
            ErrorBox("Minimum plot scale is 5.0 meters");
            TakeScale(PLOT_SCALE_MIN);
        }
        break;
    case W_RESET:
        SetUpPlot();
        break;
    }
}

static void DrawWayPointForm() {
    ScreenFrame(" Way Point & Plot Setup ");
    FormDraw(WayPointForm);
    SetColour(ColourScheme[SLOT_LABEL]);
    WriteLabel(8, 17, "Way Point");
    HLine(9, 17, 25);
    WriteLabel(8, 54, "Nav Plot");
    HLine(9, 54, 61);
}

int WayPointPlotForm(int16_t) {
    RunForm(WayPointForm, WayPointHelps, W_COUNT, DrawWayPointForm, ReactWayPoint);
    return 0;
}
