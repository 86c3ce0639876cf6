// The Initialization screen, the two resets and the almanac upload. The
// resets are sent without awaiting an acknowledgement, since the unit
// restarts; its silence meanwhile is expected, so the communication watchdog
// is held off until the unit can answer again. The upload sends the file
// unchanged, pausing at every fourth line so that the operator can stop it.
#include "screens/initscreen.h"
#include "app/cycle.h"
#include "app/settings.h"
#include "platform/console.h"
#include "platform/files.h"
#include "protocol/Request.h"
#include "receiver/ident.h"
#include "receiver/state.h"
#include "screens/builders.h"
#include "screens/runner.h"
#include "serial/uart.h"
#include "tui/form.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctype.h>

enum { SEVENTY_FIVE_TWELVE = UT_7512NAV | UT_7512REF };
enum { FACTORY_BAUD_OLDER = 3, FACTORY_BAUD = 4 };   // BaudRates indices: 4800 and 9600
constexpr double POWER_ON_QUIET_S = 30.0;   // a unit restarts within this
constexpr double FACTORY_QUIET_S = 15.0, FACTORY_WAIT_S = 8.0, FACTORY_REESTABLISH_S = 20.0;
constexpr float UPLOAD_PAUSE_S = 1.0f;

static const char* const HtReferenceNames[] = {"Ellipsoid", "MSL"};
static const char* const TimeModeNames[] = {"UTC", "Local"};
static const char* const OperatingModeNames[] = {"Navigator", "Reference Station"};

FldDesc InitForm[] = {
//   value                           label                        row col wid prec choices             type       flags     lRow lCol units
    {&PositionForm.Latitude,         "Latitude",                    9,  6, 13, 5, nullptr,            FT_LAT,    0,          7,  7, UT_ALL},
    {&PositionForm.Longitude,        "Longitude",                   9, 26, 14, 5, nullptr,            FT_LON,    0,          7, 28, UT_ALL},
    {&PositionForm.Height,           "Height",                      9, 63,  8, 2, nullptr,            FT_DOUBLE, 0,          7, 64, UT_ALL},
    {&NavParamsForm.HtReference,     "Ht Reference",                9, 47,  9, 2, HtReferenceNames,   FT_CHOICE, 0,          7, 46, UT_ALL},
    {&PositionForm.Date,             "Date",                       13,  6, 10, 0, nullptr,            FT_DATE,   0,         11,  7, UT_ALL},
    {&PositionForm.Time,             "Time",                       13, 29,  8, 0, nullptr,            FT_TIME,   0,         11, 30, UT_ALL},
    {&NavParamsForm.TimeMode,        "Time Mode",                  13, 49,  5, 2, TimeModeNames,      FT_CHOICE, 0,         11, 46, UT_ALL},
    {&NavParamsForm.LocalTimeOffset, "Local Time Offset",          13, 65,  5, 1, nullptr,            FT_FLOAT,  0,         11, 62, UT_ALL},
    {Settings.AlmanacFile[0],        "Almanac File",               21,  5, 30, 0, nullptr,            FT_TEXT,   FF_LOCAL,  19, 12, UT_ALL},
    {nullptr,                        "Download Almanac",           21, 50,  0, 0, nullptr,            FT_BUTTON, 0,          0,  0, UT_ALL},
    {nullptr,                        "Reset Unit",                 17, 33,  0, 0, nullptr,            FT_BUTTON, 0,          0,  0, UT_ALL},
    {nullptr,                        "Reset to Factory Defaults",  17, 50,  0, 0, nullptr,            FT_BUTTON, 0,          0,  0, UT_ALL},
    {&OperatingModeChoice,           "Operating Mode",             17,  5,  0, 2, OperatingModeNames, FT_CHOICE, 0,         15,  7, SEVENTY_FIVE_TWELVE},
    {},
};
static const char* const InitHelps[] = {
    "Antenna center Latitude (WGS-84) e.g. N 33 50.5280",
    "Antenna center Longitude (WGS-84) e.g. W 118 20.2060",
    "Antenna center height (meters)",
    "Height entry/display mode. MSL = Mean Sea Level from WGS-84 Geoid (10\xF8 grid)",
    "Current Date (month/day/year format  e.g. 01/28/1992)",
    "Current Time (hour:minute:second format  e.g. 23:30:00)",
    "Time/Date entry/display mode",
    "Offset (hours) used for local time entry and display",
    "PC file name with ASCII Almanac data",
    "Send Almanac File to unit",
    "Press Enter to command a Power-On Reset",
    "Press Enter to reset unit to Factory Defaults",
    "Select Unit Operation Mode.",
};
static_assert(FormSize(InitForm) == IN_COUNT && HelpSize(InitHelps) == IN_COUNT, "one help per field");

static int Port() { return CurrentPort & 1; }

// ---- resets -------------------------------------------------------------------------

// Holds off the silence report while a restarting unit cannot answer.
static void ExpectSilence(double seconds) {
    double until = timenow + seconds;
    if (UnitState[Port()].PositionDeadline < until) UnitState[Port()].PositionDeadline = until;
}

static int AskYes(const char* l1, const char* l2, const char* l3, const char* l4) {
    MsgBox(4, l1, l2, l3, l4);
    Beep();
    int key = WaitKey();
    ScrPut();
    return key == 'Y' || key == 'y';
}

int PowerOnReset() {
    if (!AskYes("This command will reset the unit to Power-On Defaults,",
                "disrupting operation for a minimum of 10-30 seconds.", "Enter 'Y' to execute Reset,",
                "  any other key to abort."))
        return 0;
    MsgBox(1, "Power-On Reset in progress");
    SendResetCommand("W");
    ExpectSilence(POWER_ON_QUIET_S);
    TimedWait(2);
    ScrPut();
    return 1;
}

int FactoryReset() {
    if (!AskYes("This function will reset the unit to Factory Defaults,",
                "and disrupt normal operation for at least 5-10 minutes.", "Enter 'Y' to execute Cold Start,",
                "  any other key to abort."))
        return 0;
    int p = Port();
    MsgBox(1, "Reset to Factory Defaults in progress");
    SendResetCommand("C");
    ExpectSilence(FACTORY_QUIET_S);
    TimedWait((float)FACTORY_WAIT_S);
    int baud = OlderFormatUnit() ? FACTORY_BAUD_OLDER : FACTORY_BAUD;
    if (p == 0) Settings.CduBaud = (int16_t)baud;
    else Settings.DataBaud = (int16_t)baud;
    SettingsDirty = 1;
    char line[64];
    snprintf(line, sizeof line, "Re-establishing communication at %d baud", BaudRates[baud]);
    MsgBox(1, line);
    SETPORT(p);
    ExpectSilence(FACTORY_REESTABLISH_S);
    EstablishComm(p);
    ScrPut();
    ScrPut();
    return 1;
}

// ---- almanac upload -------------------------------------------------------------------

struct LineReader {
    int  Fd;
    char Buf[4096];
    int  Pos, Len;
    int  Eof, Error;
};

// 1 when bytes remain, 0 at the end of the file, -1 on a read error (Error set).
static int MoreBytes(LineReader* r) {
    if (r->Pos < r->Len) return 1;
    if (r->Eof) return 0;
    ssize_t n = PlatReadSome(r->Fd, r->Buf, sizeof r->Buf);
    if (n < 0) {
        r->Error = errno;
        return -1;
    }
    if (n == 0) {
        r->Eof = 1;
        return 0;
    }
    r->Pos = 0;
    r->Len = (int)n;
    return 1;
}

// The next line (its line end kept), at most max characters of it; gives its
// length, 0 at the end, -1 on a read error.
static int NextLine(LineReader* r, char* out, int max) {
    int n = 0;
    while (n < max) {
        int more = MoreBytes(r);
        if (more < 0) return -1;
        if (more == 0) break;
        char c = r->Buf[r->Pos++];
        out[n++] = c;
        if (c == '\n') break;
    }
    out[n] = 0;
    return n;
}

static void UploadProgress(int row, int col, const char* text) {
    SetColour(ColourScheme[SLOT_HINT]);
    ConSetCursor(row, col);
    ConWrite(text);
}

static void ShowLineCount(int row, int col, int count) {
    char text[32];
    if (count > 999) snprintf(text, sizeof text, "Sending line 999");
    else snprintf(text, sizeof text, "Sending line %3d", count);
    UploadProgress(row, col, text);
}

static void FileErrorBox(const char* what, const char* name, int err) {
    char line[BOX_LINE_WIDTH + 1];
    FitPathLine(line, what, name, "");
    ErrorBox2(line, PlatErrorText(err));
}

// Opens the almanac file for reading, or shows why not (what names the
// step) and gives -1. A pipe or a device is refused before it is opened:
// opening or reading one can wait for ever.
static int OpenAlmanacFile(const char* what, const char* name) {
    int64_t size;
    if (PlatFileKind(name, &size) == PLAT_OTHER_FILE) {
        char line[BOX_LINE_WIDTH + 1];
        FitPathLine(line, what, name, "");
        ErrorBox2(line, "Not a regular file");
        return -1;
    }
    int fd = PlatOpenRead(name);
    if (fd < 0) FileErrorBox(what, name, errno);
    return fd;
}

int AlmanacUpload(const char* name, int row, int col) {
    if (!name[0]) {
        ErrorBox("No Almanac file defined");
        return 0;
    }
    LineReader r = {};
    r.Fd = OpenAlmanacFile("Could not open ", name);
    if (r.Fd < 0) return 0;
    int count = 0, done = 0;
    char line[ALMANAC_LINE_MAX + 1];
    for (;;) {
        int more = MoreBytes(&r);
        if (more == 0) {
            done = 1;
            break;
        }
        if (more > 0) {
            count++;
            if (count % 4 == 1) {
                ShowLineCount(row, col, count);
                int key = WaitKeyFor(UPLOAD_PAUSE_S);
                if (key == KEY_ESC) break;
                if (key) Beep();
            }
        }
        int n = more < 0 ? -1 : NextLine(&r, line, ALMANAC_LINE_MAX);
        if (n < 0) {
            FileErrorBox("Could not read ", name, r.Error);
            break;
        }
        // A line the port did not take whole ends the upload (the unit
        // would get a broken almanac otherwise), and the box says why.
        SerialPort* port = &Ports[Port()];
        if (TransmitText(port, line) != n) {
            const char* why = PortLineClosedReason(port);
            char text[64];
            snprintf(text, sizeof text, "Download aborted: %s", why ? why : "the port did not take a whole line");
            ErrorBox(text);
            break;
        }
    }
    PlatSys.Close(r.Fd);
    UploadProgress(row, col, done ? "Done sending    " : "Download aborted");
    return done;
}

// ---- the screen ------------------------------------------------------------------------

static void (*const InitResets[])() = {ResetPositionForm, ResetNavParamsForm, 0};
static const char* const InitFetch[] = {"001", "004", "023", "035", "533", 0};

// After the fetch: a refused or unanswered change of the operating mode
// asks for the identification again, which blanks the mode until the 035
// of the fetch has come, and the unit type may have changed with it.
static int InitFromFetched() {
    int p = Port();
    OperatingModeChoice = UnitIdent[p].OperatingMode == 0 || UnitIdent[p].OperatingMode == 1
                              ? UnitIdent[p].OperatingMode : NOVAL_CHOICE;
    uint16_t type = UnitState[p].UnitType;
    if (type & ~UT_2600) InitForm[IN_HT_REFERENCE].flags &= (uint8_t)~FF_READONLY;
    else InitForm[IN_HT_REFERENCE].flags |= FF_READONLY;
    InitForm[IN_ALMANAC_FILE].value = Settings.AlmanacFile[p];
    return 1;
}

static void InitDecorate() {
    ShowUnit(&InitForm[IN_HEIGHT], "meters");
    ShowUnit(&InitForm[IN_OFFSET], "hours");
    ShowFormKeys();
}

// A committed file name is made a full path and checked for reading; it is
// kept even when it cannot be opened, so that the operator can mend it.
static void TakeAlmanacFileName() {
    char* name = Settings.AlmanacFile[Port()];
    // Absolute only when that fits the field: a longer name would be cut by
    // the field's next edit.
    char full[sizeof Settings.AlmanacFile[0] + 1];
    StrCopyN(full, name, sizeof full);
    if (NormaliseFileName(full, InitForm[IN_ALMANAC_FILE].width))
        StrCopyN(name, full, sizeof Settings.AlmanacFile[0]);
    else
        SqueezeBlanks(name);
    if (!name[0]) return;
    int fd = OpenAlmanacFile("Cannot open ", name);
    if (fd < 0) return;
    PlatSys.Close(fd);
    SettingsDirty = 1;
}

// The almanac goes with the unit's date and time as they are now, not as the
// screen read them when it opened (that would set the unit's clock back).
static void SendUnitTimeNow() {
    int16_t date;
    int32_t time;
    if (UnitClockNow(&date, &time)) {
        PositionForm.Date = date;
        PositionForm.Time = time;
    }
    SendInitDateTime();
}

static int Changed(int field) { return InitForm[field].flags & FF_CHANGED; }
static void Clear(int field) { InitForm[field].flags &= (uint8_t)~FF_CHANGED; }

// Sends every changed group in field order; gives 1 when the screen must be
// loaded again.
static int InitAct(int field) {
    int p = Port();
    if (field == IN_ALMANAC_FILE) {
        TakeAlmanacFileName();
        Clear(IN_ALMANAC_FILE);
        return 0;
    }
    int reload = 0;
    for (int i = 0; i < IN_COUNT; i++) {
        if (!Changed(i)) continue;
        switch (i) {
        case IN_LAT: case IN_LON: case IN_HEIGHT:
            if (!SendInitPosition()) reload = 1;
            for (int k = IN_LAT; k <= IN_HT_REFERENCE; k++) Clear(k);
            if (NavParamsForm.HtReference >= 0) UnitState[p].HeightReference = NavParamsForm.HtReference;
            break;
        case IN_HT_REFERENCE:
            SendHeightReference();
            if (NavParamsForm.HtReference >= 0) UnitState[p].HeightReference = NavParamsForm.HtReference;
            reload = 1;
            break;
        case IN_DATE: case IN_TIME:
            if (PositionForm.Date == NOVAL_DATE || PositionForm.Time == NOVAL_TIME) {
                // Back to the form at once with this and every later change
                // still marked: a reload would drop them.
                ErrorBox("Both time and date must be defined.");
                return 0;
            }
            if (!SendInitDateTime()) reload = 1;
            Clear(IN_DATE);
            Clear(IN_TIME);
            break;
        case IN_TIME_MODE:
            if (!SendNavParameters()) reload = 1;
            if (NavParamsForm.TimeMode >= 0) UnitState[p].TimeMode = NavParamsForm.TimeMode;
            break;
        case IN_OFFSET: {
            int ok = SendNavParameters();
            if (!ok) reload = 1;
            else if (!reload && NavParamsForm.LocalTimeOffset != NOVAL_FLOAT)
                UnitState[p].LocalOffset = LocalOffsetSeconds(NavParamsForm.LocalTimeOffset);
            break;
        }
        case IN_DOWNLOAD:
            SendUnitTimeNow();
            AlmanacUpload(Settings.AlmanacFile[p], 21, 50);
            reload = 1;
            break;
        case IN_RESET:
            if (PowerOnReset()) reload = 1;
            break;
        case IN_FACTORY:
            if (FactoryReset()) reload = 1;
            break;
        case IN_OPERATING_MODE:
            if (OperatingModeChoice >= 0) {
                LastOperatingMode[p] = OperatingModeChoice;
                UnitIdent[p].OperatingMode = OperatingModeChoice;
                if (!SendOperatingMode()) reload = 1;
                RequestIdentification(p);
            }
            break;
        }
        Clear(i);
    }
    return reload;
}

static const SettingsScreen InitScreen = {
    " Initialization ", InitForm, InitHelps, InitResets, InitFetch, 0, 0, InitFromFetched, InitDecorate, InitAct, 0,
};

int Initialization(int16_t) { return RunSettingsScreen(&InitScreen); }
