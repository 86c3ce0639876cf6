// The integrity monitor screens: the truth position form, the statistics
// screen (which also sets up the data file, log channel 4) and the automatic
// user warning form. Each edits the settings in place (choices through int8_t
// copies), reacts to every field the operator accepted and marks the settings
// for saving.
// Owns the three forms, their copies and the seam to the plot.
#include "monitor/monitor.h"

#include <string.h>

#include "app/cycle.h"
#include "app/fatal.h"
#include "app/settings.h"
#include "logging/logging.h"
#include "plot/plot.h"
#include "receiver/state.h"
#include "receiver/topwindow.h"
#include "tui/fields.h"
#include "tui/form.h"
#include "tui/screen.h"

enum { IM_FIELD_UNITS = 0xFF };   // PC-side fields exist whatever unit is addressed
static const char* const NoYes[] = {"No", "Yes"};

// The plot's set-up after the truth position (its centre) moved; the track is erased.
static void SetUpPlotAgain() { SetUpPlot(); }
void (*TruthMovedHook)() = SetUpPlotAgain;

// Reacts to every field the form loop left marked, clears its mark and marks
// the settings for saving; gives the number of fields acted on.
static int ActOnChanged(FldDesc* form, int count, void (*react)(int field)) {
    int acted = 0;
    for (int i = 0; i < count; i++) {
        if (!(form[i].flags & FF_CHANGED)) continue;
        react(i);
        form[i].flags &= (uint8_t)~FF_CHANGED;
        SettingsDirty = 1;
        acted++;
    }
    return acted;
}

// ---- Truth Position ---------------------------------------------------------

enum { T_LAT, T_LON, T_HEIGHT, T_HORIZONTAL, T_VERTICAL, T_COUNT };   // ORDER: rows of TruthForm
static FldDesc TruthForm[] = {
//   value                         label                          row col wid prec choices  type       flags     lRow lCol units
    {&Settings.TruthLat,            "Latitude",                     9, 40, 0, 5,   nullptr, FT_LAT,    FF_LOCAL,  9, 29, IM_FIELD_UNITS},
    {&Settings.TruthLon,            "Longitude",                   12, 40, 0, 5,   nullptr, FT_LON,    FF_LOCAL, 12, 28, IM_FIELD_UNITS},
    {&Settings.TruthHeight,         "Altitude/Height",             15, 40, 6, 2,   nullptr, FT_DOUBLE, FF_LOCAL, 15, 22, IM_FIELD_UNITS},
    {&Settings.HorizontalThreshold, "Horizontal Error Threshold",  18, 40, 4, 1,   nullptr, FT_DOUBLE, FF_LOCAL, 18, 11, IM_FIELD_UNITS},
    {&Settings.VerticalThreshold,   "Vertical Error Threshold",    21, 40, 4, 1,   nullptr, FT_DOUBLE, FF_LOCAL, 21, 13, IM_FIELD_UNITS},
    {},
};
static const char* const TruthHelps[] = {
    "Navigator's antenna position, WGS-84 ellipsoid/datum",
    "Navigator's antenna position, WGS-84 ellipsoid/datum",
    "Antenna height or altitude, depending on Navigator's output mode",
    "Navigation radial error threshold",
    "Navigation vertical error threshold",
};
static_assert(FormSize(TruthForm) == T_COUNT && HelpSize(TruthHelps) == T_COUNT, "one help per field");

static void ReactTruth(int field) {
    if (field == T_LAT || field == T_LON) {
        Settings.WayPointLat = Settings.TruthLat;
        Settings.WayPointLon = Settings.TruthLon;
        TruthMovedHook();
    }
    ResetImStatistics();
}

int TruthPositionForm(int16_t) {
    CurrentScreen = SCR_FORM;
    CurField = 0;
    ScreenFrame(" Truth Position ");
    FormDraw(TruthForm);
    ShowUnit(&TruthForm[T_HEIGHT], "meters");
    ShowUnit(&TruthForm[T_HORIZONTAL], "meters");
    ShowUnit(&TruthForm[T_VERTICAL], "meters");
    for (;;) {
        if (FormLoop(TruthForm, TruthHelps) < 0) break;
        if (ActOnChanged(TruthForm, T_COUNT, ReactTruth)) {
            ApplySettings();     // the cosine of the truth latitude at once
            BackgroundCycle();
        }
        FormRefresh(TruthForm);
    }
    return 1;
}

// ---- Integrity Monitor Statistics Logging and Viewing ----------------------------

static char FileBefore[sizeof Settings.Log[0].File];

enum { S_FILE, S_LOGGING, S_MAX_SIZE, S_RESET, S_COUNT };   // ORDER: rows of StatisticsForm
static FldDesc StatisticsForm[] = {
//   value                                  label                row col wid prec choices type        flags     lRow lCol units
    {Settings.Log[IM_LOG_CHANNEL].File,     "File",                8, 10, 40, 0,  nullptr, FT_TEXT,   FF_LOCAL,  8,  3, IM_FIELD_UNITS},
    {&Settings.Log[IM_LOG_CHANNEL].Logging, "Logging",             8, 63,  0, 2,  NoYes,   FT_CHOICE, FF_LOCAL,  8, 53, IM_FIELD_UNITS},
    {&Settings.Log[IM_LOG_CHANNEL].MaxSize, "Max \nSize",          8, 75,  3, 1,  nullptr, FT_FLOAT,  FF_LOCAL,  8, 69, IM_FIELD_UNITS},
    {nullptr,                               "Reset Statistics",   11, 50,  0, 0,  nullptr, FT_BUTTON, 0,         0,  0, IM_FIELD_UNITS},
    {},
};
static const char* const StatisticsHelps[] = {
    "Enter the base file name and directory for recording data",
    "Record data into specified file ",
    "Maximum file size recorded before automatic name switch. 0.0 = no switch",
    "Press Enter to clear present statistics accumulation",
};
static_assert(FormSize(StatisticsForm) == S_COUNT && HelpSize(StatisticsHelps) == S_COUNT, "one help per field");

// The log channels' set-up redraws the name in the first field.
static_assert(S_FILE == 0 && S_LOGGING == 1, "File and Logging lead the form, as in the logging screens");

// Static texts of the statistics screen, in the label colour.
struct StaticText { int8_t Row, Col; const char* Text; };
static const StaticText StatisticsTexts[] = {
    {10, 7,  "\xC4\xC4\xC4\xC4\xC4 North  :        \xC4\xC4\xC4\xC4\xC4"},
    {11, 7,  "Mean   Sigma  %Out  Max Error"},
    {17, 7,  "\xC4\xC4\xC4\xC4\xC4 East  :        \xC4\xC4\xC4\xC4\xC4\xC4"},
    {18, 7,  "Mean   Sigma  %Out  Max Error"},
    {17, 44, "\xC4\xC4\xC4\xC4\xC4\xC4 Up  :        \xC4\xC4\xC4\xC4\xC4\xC4\xC4"},
    {18, 44, "Mean   Sigma  %Out  Max Error"},
    {12, 37, "Minute"}, {13, 37, "Hour"}, {14, 37, "Day"}, {15, 37, "Week"},
    {19, 73, "Minute"}, {20, 73, "Hour"}, {21, 73, "Day"}, {22, 73, "Week"},
    {14, 50, "UTC Last Reset"},
};

static void DrawStatisticsScreen() {
    ScreenFrame(" Integrity Monitor Statistics Logging and Viewing ");
    FormDraw(StatisticsForm);
    for (const StaticText& t : StatisticsTexts) WriteCellText(t.Row, t.Col, SLOT_LABEL, t.Text);
    ShowImStatistics();
}

static void ReactStatistics(int field) {
    LogFileSettings* log = &Settings.Log[IM_LOG_CHANNEL];
    switch (field) {
    case S_FILE:
        if (strcmp(FileBefore, log->File) != 0) LogChannelSetup(IM_LOG_CHANNEL, StatisticsForm);
        break;
    case S_LOGGING:
        LogChannelSetup(IM_LOG_CHANNEL, StatisticsForm);
        break;
    case S_MAX_SIZE:
        if (!(log->MaxSize >= 0.1f)) log->MaxSize = 0.0f;
        break;
    case S_RESET:
        ResetImStatistics();
        ShowImStatistics();
        break;
    default:
        FatalError("Bad field # in \"winlogim\"");
    }
}

// Uncover routine: the minute's statistics and the data file's Logging flag
// may have changed while a popup covered the screen.
void StatisticsUncovered(const UncoverRec&) {
    if (CurrentScreen != SCR_IM_STATISTICS) return;
    ShowImStatistics();
    if (!(StatisticsForm[S_LOGGING].flags & FF_CHANGED)) ShowField(&StatisticsForm[S_LOGGING], nullptr, STYLE_NORMAL);
}

int winlogim(int16_t) {
    LogFileSettings* log = &Settings.Log[IM_LOG_CHANNEL];
    CurrentScreen = SCR_IM_STATISTICS;
    CurField = log->Logging ? S_LOGGING : S_FILE;
    DrawStatisticsScreen();
    CurField = log->Logging ? S_LOGGING : S_FILE;
    for (;;) {
        memcpy(FileBefore, log->File, sizeof FileBefore);
        if (FormLoop(StatisticsForm, StatisticsHelps) < 0) break;
        ActOnChanged(StatisticsForm, S_COUNT, ReactStatistics);
        FormRefresh(StatisticsForm);
    }
    return 1;
}

// ---- Automatic User Warning Generation ------------------------------------------

static int8_t WarningsChoice;

enum { W_ENABLED, W_HORIZONTAL, W_DELAY, W_REPEAT, W_COUNT };   // ORDER: rows of WarningForm
static FldDesc WarningForm[] = {
//   value                         label                              row col wid prec choices type       flags     lRow lCol units
    {&WarningsChoice,               "Generate Automatic User Warnings", 10, 40, 0, 2,  NoYes,   FT_CHOICE, FF_LOCAL, 10,  5, IM_FIELD_UNITS},
    {&Settings.HorizontalThreshold, "Horizontal Error Threshold",       13, 40, 4, 1,  nullptr, FT_DOUBLE, FF_LOCAL, 13, 11, IM_FIELD_UNITS},
    {&Settings.WarningDelay,        "Warning Delay",                    16, 40, 3, 0,  nullptr, FT_INT,    FF_LOCAL, 16, 23, IM_FIELD_UNITS},
    {&Settings.RepeatInterval,      "Repeat Interval",                  19, 40, 3, 0,  nullptr, FT_INT,    FF_LOCAL, 19, 21, IM_FIELD_UNITS},
    {},
};
static const char* const WarningHelps[] = {
    "Enable automatic generation of user warnings (RTCM Type 16)",
    "Horizontal distance from Truth Position for \"Nav out of limits\" warning",
    "Time delay before generating new warning",
    "Repeat interval for existing condition.  0 to disable",
};
static_assert(FormSize(WarningForm) == W_COUNT && HelpSize(WarningHelps) == W_COUNT, "one help per field");

static void ReactWarning(int field) {
    if (field == W_ENABLED) Settings.AutoWarnings = (int16_t)(WarningsChoice == 1);
    if (field == W_HORIZONTAL) ResetImStatistics();
}

int UserWarningForm(int16_t) {
    CurrentScreen = SCR_FORM;
    CurField = 0;
    WarningsChoice = (int8_t)(Settings.AutoWarnings ? 1 : 0);
    ScreenFrame(" Automatic User Warning Generation ");
    FormDraw(WarningForm);
    ShowUnit(&WarningForm[W_HORIZONTAL], "meter");
    ShowUnit(&WarningForm[W_DELAY], "sec");
    ShowUnit(&WarningForm[W_REPEAT], "min");
    for (;;) {
        if (FormLoop(WarningForm, WarningHelps) < 0) break;
        if (ActOnChanged(WarningForm, W_COUNT, ReactWarning)) BackgroundCycle();
        FormRefresh(WarningForm);
    }
    return 1;
}
