// The two logging screens, " PC CDU Data Logging " (the control log) and
// " PC Raw Data Logging " (the data log), for the unit of the CurrentPort:
// a form over the channel's settings with a live pane of the received lines
// below it, and the channel set-up that applies a typed file name.
// Owns the two forms, the COM error count they show, the live pane's source
// and the status target of the background cycle.
#include "logging/logging.h"
#include "logging/loginternal.h"

#include <cstring>

#include "app/cycle.h"
#include "app/settings.h"
#include "platform/console.h"
#include "protocol/Request.h"
#include "receiver/state.h"
#include "receiver/topwindow.h"
#include "serial/uart.h"
#include "tui/fields.h"
#include "tui/form.h"
#include "tui/screen.h"

// PC-side fields exist whatever unit is addressed.
enum { LOG_FIELD_UNITS = 0xFF };
enum { SHOWN = FF_READONLY | FF_NOFRAME };
enum { SCREEN_CDU_LOG_0 = 4, SCREEN_RAW_LOG_0 = 5, SCREEN_CDU_LOG_1 = 11, SCREEN_RAW_LOG_1 = 12 };

static const char* const NoYes[] = {"No", "Yes"};
static int32_t ShownComErrors;

FldDesc* OpenLoggingForm;

enum { L_FILE, L_LOGGING, L_MAX_SIZE, L_FREE, L_ERRORS, L_EPHEMERIS, L_COUNT };   // ORDER: rows of RawForm
enum { L_CDU_COUNT = L_EPHEMERIS };                                              // CduForm ends before the button
// The value pointers of the first four rows are set to the channel's settings when a screen opens.
// Free Space takes six columns, so that the megabytes of a disk of today fit (81000.0 shows as 81000).
static FldDesc CduForm[] = {
//   value            label          row col wid prec choices type       flags     lRow lCol units
    {nullptr,         "File",          8,  9, 40, 0,  nullptr, FT_TEXT,   FF_LOCAL,  8,  3, LOG_FIELD_UNITS},
    {nullptr,         "Logging",      11, 13,  0, 2,  NoYes,   FT_CHOICE, FF_LOCAL, 11,  3, LOG_FIELD_UNITS},
    {nullptr,         "Max Size",      8, 69,  3, 1,  nullptr, FT_FLOAT,  FF_LOCAL,  8, 59, LOG_FIELD_UNITS},
    {nullptr,         "Free Space",   10, 74,  6, 1,  nullptr, FT_FLOAT,  SHOWN,    10, 63, LOG_FIELD_UNITS},
    {&ShownComErrors, "COM Errors",   11, 74,  5, 0,  nullptr, FT_LONG,   SHOWN,    11, 63, LOG_FIELD_UNITS},
    {},
};
static FldDesc RawForm[] = {
//   value            label                 row col wid prec choices type       flags     lRow lCol units
    {nullptr,         "File",                 8,  9, 40, 0,  nullptr, FT_TEXT,   FF_LOCAL,  8,  3, LOG_FIELD_UNITS},
    {nullptr,         "Logging",             11, 13,  0, 2,  NoYes,   FT_CHOICE, FF_LOCAL, 11,  3, LOG_FIELD_UNITS},
    {nullptr,         "Max Size",             8, 69,  3, 1,  nullptr, FT_FLOAT,  FF_LOCAL,  8, 59, LOG_FIELD_UNITS},
    {nullptr,         "Free Space",          10, 74,  6, 1,  nullptr, FT_FLOAT,  SHOWN,    10, 63, LOG_FIELD_UNITS},
    {&ShownComErrors, "COM Errors",          11, 74,  5, 0,  nullptr, FT_LONG,   SHOWN,    11, 63, LOG_FIELD_UNITS},
    {nullptr,         "Send Ephemeris Now",  11, 38,  0, 0,  nullptr, FT_BUTTON, 0,         0,  0, LOG_FIELD_UNITS},
    {},
};
static const char* const CduHelps[] = {
    "Path name for data file  e.g. C:\\SUB\\DATALOG.000",
    "Enables logging of CDU data sentences to specified file",
    "Maximum size of each data file. 0.0 == No limit.",
    "",
    "",
};
static const char* const RawHelps[] = {
    "Path name for data file  e.g. C:\\SUB\\DATALOG.000",
    "Enables logging of data sentences to specified file",
    "Maximum size of each data file. 0.0 == No limit.",
    "",
    "",
    "Request Ephemeris data on Data port now",
};
static_assert(FormSize(CduForm) == L_CDU_COUNT && HelpSize(CduHelps) == L_CDU_COUNT, "one help per field");
static_assert(FormSize(RawForm) == L_COUNT && HelpSize(RawHelps) == L_COUNT, "one help per field");

// ---- what a screen shows, by CurrentScreen ------------------------------------------------

struct LoggingView {
    int Screen, Channel;
    const char* Hint;
    FldDesc* Form;
    const char* const* Helps;
};
// ORDER: by kind (CDU, raw) and CurrentPort.
static const LoggingView LoggingViews[2][2] = {
    {{SCREEN_CDU_LOG_0, 0, "<F5>-View Full window", CduForm, CduHelps},
     {SCREEN_CDU_LOG_1, 2, "<F5>-View Full window", CduForm, CduHelps}},
    {{SCREEN_RAW_LOG_0, 1, "<F6>-View Full window", RawForm, RawHelps},
     {SCREEN_RAW_LOG_1, 3, "<F6>-View Full window", RawForm, RawHelps}},
};

// The live pane's source port and line selection.
static int PaneSource, PaneFilter, PaneWant;

static void SelectPane(int screen) {
    int onControl = Settings.DataOnControlPort != 0;
    switch (screen) {
    case SCREEN_CDU_LOG_0: PaneSource = 0; PaneFilter = onControl; PaneWant = 1; break;
    case SCREEN_CDU_LOG_1: PaneSource = 1; PaneFilter = 1; PaneWant = 1; break;
    case SCREEN_RAW_LOG_0: PaneSource = onControl ? 0 : 1; PaneFilter = onControl; PaneWant = 0; break;
    default:               PaneSource = 1; PaneFilter = 1; PaneWant = 0; break;
    }
}

// The port whose COM errors the screen shows.
static int ErrorPort(int screen) {
    if (screen == SCREEN_CDU_LOG_0) return 0;
    if (screen == SCREEN_RAW_LOG_0) return Settings.DataOnControlPort ? 0 : 1;
    return 1;
}

// Background cycles come only as often as there is work, about once per
// line received, so a pane that fell behind (while a view or a box covered
// the screen) would never catch up at one line a cycle: it takes every line
// that waits, up to a bound.
enum { PANE_LINES_PER_CYCLE = 64 };
static void LivePaneStep() {
    const ReceiveRing* ring = Rings[PaneSource];
    if (!ring) return;
    for (int i = 0; i < PANE_LINES_PER_CYCLE; i++) {
        uint32_t write = RingWriteIndex(PaneSource) % RING_SIZE;
        uint16_t before = LivePane.ReadIndex;
        ShowLiveLine(ring, write, PaneFilter, PaneWant);
        if (LivePane.ReadIndex == write || LivePane.ReadIndex == before) break;
    }
}

// ---- the status target of the background cycle -----------------------------------------------

static int StatusChannel, StatusPort, StatusScreen;
static FldDesc* StatusForm;

void LogStatusTarget(int channel, int port, FldDesc* form) {
    StatusChannel = channel;
    StatusPort = port;
    StatusForm = form;
    StatusScreen = CurrentScreen;
}

// Runs LogStatus while the screen that asked for it is on top.
static void StatusStep() {
    if (StatusForm && CurrentScreen == StatusScreen) LogStatus(StatusChannel, StatusPort, StatusForm);
}

// Uncover routine: the channel may have stopped (a full disk, a failed
// write) and the free space and error count moved on while a popup covered
// the screen. A field the operator has changed keeps what he typed.
static void LoggingUncovered(const UncoverRec&) {
    if (!OpenLoggingForm || CurrentScreen != StatusScreen) return;
    static const int Live[] = {L_LOGGING, L_FREE, L_ERRORS};
    for (int field : Live)
        if (!(OpenLoggingForm[field].flags & FF_CHANGED)) RedrawField(&OpenLoggingForm[field]);
}

// ---- channel set-up ----------------------------------------------------------------------------

void LogChannelSetup(int channel, FldDesc* form) {
    if (channel < 0 || channel >= LOG_CHANNELS) return;
    LogFileSettings* s = &Settings.Log[channel];
    SqueezeBlanks(s->File);
    if (!*s->File) s->Logging = 0;
    else if (!NormaliseFileName(s->File, (int)sizeof s->File - 1)) s->Logging = 0;   // the box said why; the name stays as typed
    else FindExt(channel, 0);
    LogDrive[channel] = 0;   // no drive letters: free space is asked of the file's file system
    if (form) ShowField(&form[L_FILE], nullptr, STYLE_NORMAL);
    LogOpen(channel, 0, 0);
}

// ---- the screen loop -------------------------------------------------------------------------------

static void BindForm(FldDesc* form, int channel) {
    form[L_FILE].value = Settings.Log[channel].File;
    form[L_LOGGING].value = &Settings.Log[channel].Logging;
    form[L_MAX_SIZE].value = &Settings.Log[channel].MaxSize;
    form[L_FREE].value = &LogChannel[channel].FreeMB;
}

static void DrawLoggingScreen(const LoggingView* v) {
    ScreenFrame(v->Screen == SCREEN_CDU_LOG_0 || v->Screen == SCREEN_CDU_LOG_1 ? " PC CDU Data Logging "
                                                                              : " PC Raw Data Logging ");
    FormDraw(v->Form);
    if (Settings.Log[v->Channel].Logging) CurField = L_LOGGING;
    SetColour(ColourScheme[SLOT_DATA]);
    ConSetCursor(8, 74);
    ConWrite("Mbyte");
    SetColour(ColourScheme[SLOT_VALUE_FRAME]);
    BoxSingle(13, 2, 23, 79);
    SetColour(ColourScheme[SLOT_HINT]);
    CentreText(13, 40, v->Hint);
}

// Reacts to the field the form loop reported; the kind's other channel
// shares the Max Size rule.
static void ActOnField(const LoggingView* v, int raw, int field, const char* fileBefore) {
    int channel = v->Channel;
    switch (field) {
    case L_FILE:
        if (strcmp(fileBefore, Settings.Log[channel].File) != 0) LogChannelSetup(channel, v->Form);
        break;
    case L_LOGGING:
        LogChannelSetup(channel, v->Form);
        break;
    case L_MAX_SIZE:
        for (int c = raw; c < 4; c += 2)
            if (!(Settings.Log[c].MaxSize >= 0.1f)) Settings.Log[c].MaxSize = 0.0f;
        break;
    case L_EPHEMERIS:
        RequestEphemeris(CurrentPort & 1);
        break;
    }
}

static int LoggingScreen(int raw) {
    const LoggingView* v = &LoggingViews[raw][CurrentPort & 1];
    FldDesc* form = v->Form;
    CurrentScreen = (int16_t)v->Screen;
    BindForm(form, v->Channel);
    SelectPane(v->Screen);
    int errorPort = ErrorPort(v->Screen);
    ShownComErrors = Ports[errorPort].ComErrorCount;
    LogChannel[v->Channel].FreeMB = (float)(FreeSpace(Settings.Log[v->Channel].File) / MEGABYTE);
    ResetLivePane(RingWriteIndex(PaneSource));
    int wrap = ConWrap(1);
    CurField = 0;
    OpenLoggingForm = form;
    LogStatusTarget(v->Channel, errorPort, form);
    int first = 1;
    for (;;) {
        if (first) DrawLoggingScreen(v);
        else FormRefresh(form);
        first = 0;
        char before[sizeof Settings.Log[0].File];
        StrCopyN(before, Settings.Log[v->Channel].File, sizeof before);
        int r = FormLoop(form, v->Helps);
        if (r < 0) break;
        ActOnField(v, raw, r, before);
        form[r].flags &= (uint8_t)~FF_CHANGED;
        ShowField(&form[L_FREE], nullptr, STYLE_NORMAL);
        SettingsDirty = 1;
    }
    ConWrap(wrap);
    OpenLoggingForm = nullptr;
    LogStatusTarget(0, 0, nullptr);
    return 0;
}

int CduLoggingScreen(int16_t) { return LoggingScreen(0); }
int RawLoggingScreen(int16_t) { return LoggingScreen(1); }

// Wiring of the screens' background work (called by LoggingInit).
void LoggingScreensInit() {
    LivePaneHook = LivePaneStep;
    LogStatusHook = StatusStep;
    AddUncoverRoutine(LoggingUncovered);
}
