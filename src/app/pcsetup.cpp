// The PC setup screens and the About box. Both setup screens are forms over
// int8_t copies of the settings' port, rate, display and debug words (the
// station name is edited in place); when the form loop reports a field, the
// copy goes into the settings, the field's reaction runs at once (ports set
// up again, title bar or whole screen redrawn) and the settings are marked
// for saving.
// Owns the three forms, their choice texts and the copies they edit.
#include "app/pcsetup.h"

#include <cstdio>
#include <cstring>

#include "app/menu.h"
#include "app/mode.h"
#include "app/nmeaoutputs.h"
#include "app/settings.h"
#include "app/startup.h"
#include "protocol/Request.h"
#include "receiver/ident.h"
#include "receiver/state.h"
#include "serial/uart.h"
#include "tui/fields.h"
#include "tui/form.h"
#include "tui/keys.h"
#include "tui/screen.h"

// PC-side fields exist whatever unit is addressed.
enum { PC_FIELD_UNITS = 0xFF };
// Data Port index meaning "no separate data port".
enum { DATA_ON_CDU_PORT = 2 };
// Choices offered without the debug functions: CDU Port COM1 and COM2; Data
// Port COM1, COM2 and CDU Port. With them, or when the setting already holds
// a later choice (so that it can be shown and left), all five of each.
enum { CDU_PORTS_PLAIN = 2, CDU_PORTS_ALL = PORT_CHOICES, DATA_PORTS_PLAIN = 3, DATA_PORTS_ALL = PORT_CHOICES };
enum { MODEL_TEXT = 32 };   // product, option and "  Reference Station"

static const char* const CduPortNames[PORT_CHOICES] = {"COM1", "COM2", "None", "COM3(5)", "COM4(2)"};
static const char* const DataPortNames[PORT_CHOICES] = {"COM1", "COM2", "CDU Port", "COM3(5)", "COM4(2)"};
static const char* const BaudNames[BAUD_CHOICES] = {"300", "1200", "2400", "4800", "9600", "19200"};
static const char* const DisplayNames[] = {"Monochrome", "Color"};
static const char* const NoYes[] = {"No", "Yes"};
static const char* const AssignNames[] = {"COM1 = Navigator / COM2 = Reference",
                                          "COM1 = Reference / COM2 = Navigator"};

// Product Type override: ORDER: ProductNames and ProductTypes row by row.
static const char* const ProductNames[] = {"None", "2600", "7412", "7512Nav", "7512Ref", "7612", "All"};
static const uint16_t ProductTypes[] = {0, UT_2600, UT_7412, UT_7512NAV, UT_7512REF, UT_2612, UT_ALL};
enum { PRODUCT_CHOICES = sizeof ProductTypes / sizeof ProductTypes[0] };
static_assert(sizeof ProductNames / sizeof ProductNames[0] == PRODUCT_CHOICES, "one name per product type");

// The copies the setup forms edit.
static int8_t CduPortChoice, CduBaudChoice, DataPortChoice, DataBaudChoice;
static int8_t DisplayChoice, DebugChoice, ProductChoice;

// ---- PC Setup (CDU program) ------------------------------------------------

enum { C_CDU_PORT, C_CDU_BAUD, C_DATA_PORT, C_DATA_BAUD, C_STATION, C_DISPLAY, C_DEBUG, C_PRODUCT,
       C_COUNT };   // ORDER: rows of CduForm
static FldDesc CduForm[] = {
//   value              label                     row col wid prec             choices        type       flags                 lRow lCol units
    {&CduPortChoice,    "CDU Port",                 9, 24,  0, CDU_PORTS_PLAIN,  CduPortNames,  FT_CHOICE, FF_LOCAL,              9,  4, PC_FIELD_UNITS},
    {&CduBaudChoice,    "CDU Port Baud Rate",       9, 59,  0, BAUD_CHOICES,     BaudNames,     FT_CHOICE, FF_LOCAL,              9, 37, PC_FIELD_UNITS},
    {&DataPortChoice,   "Data Port",               12, 24,  0, DATA_PORTS_PLAIN, DataPortNames, FT_CHOICE, FF_LOCAL,             12,  4, PC_FIELD_UNITS},
    {&DataBaudChoice,   "Data Port Baud Rate",     12, 59,  0, BAUD_CHOICES,     BaudNames,     FT_CHOICE, FF_LOCAL,             12, 37, PC_FIELD_UNITS},
    {Settings.StationName, "Station Name",         15, 24, 39, 0,                nullptr,       FT_TEXT,   FF_LOCAL,             15,  4, PC_FIELD_UNITS},
    {&DisplayChoice,    "Display Type",            18, 34,  0, 2,                DisplayNames,  FT_CHOICE, FF_LOCAL,             18,  4, PC_FIELD_UNITS},
    {&DebugChoice,      "Enable DEBUG Functions",  21, 38,  0, 2,                NoYes,         FT_CHOICE, FF_LOCAL,             21,  4, PC_FIELD_UNITS},
    {&ProductChoice,    "Product Type",            21, 70,  0, PRODUCT_CHOICES,  ProductNames,  FT_CHOICE, FF_LOCAL | FF_DEBUG,  21, 55, PC_FIELD_UNITS},
    {},
};
static const char* const CduHelps[] = {
    "PC COM port connected to unit's control port",
    "Bit rate (bits per second) for CDU port",
    "PC COM port connected to unit's data port",
    "Bit rate (bits per second) for Data port",
    "Enter station name",
    "Select color or monochrome (Black and White) for PC display",
    "Enable QUENDRAL CDU debug mode (F9 data window, etc)",
    "Temporarily override product type",
};
static_assert(FormSize(CduForm) == C_COUNT && HelpSize(CduHelps) == C_COUNT, "one help per field");

// ---- PC CDU Setup (IM program) -----------------------------------------------

enum { I_ASSIGN, I_NAV_BAUD, I_REF_BAUD, I_STATION, I_DISPLAY, I_DEBUG, I_COUNT };   // ORDER: rows of ImForm
static FldDesc ImForm[] = {
//   value              label                     row col wid prec          choices       type       flags     lRow lCol units
    {&CduPortChoice,    "COM port assignments",     9, 36,  0, 2,            AssignNames,  FT_CHOICE, FF_LOCAL,  9,  4, PC_FIELD_UNITS},
    {&CduBaudChoice,    "Navigator",               12, 33,  0, BAUD_CHOICES, BaudNames,    FT_CHOICE, FF_LOCAL, 12, 20, PC_FIELD_UNITS},
    {&DataBaudChoice,   "Reference Station",       12, 65,  0, BAUD_CHOICES, BaudNames,    FT_CHOICE, FF_LOCAL, 12, 45, PC_FIELD_UNITS},
    {Settings.StationName, "Station Name",         15, 33, 39, 0,            nullptr,      FT_TEXT,   FF_LOCAL, 15,  4, PC_FIELD_UNITS},
    {&DisplayChoice,    "Display type",            18, 42,  0, 2,            DisplayNames, FT_CHOICE, FF_LOCAL, 18,  4, PC_FIELD_UNITS},
    {&DebugChoice,      "Enable DEBUG functions",  21, 42,  0, 2,            NoYes,        FT_CHOICE, FF_LOCAL, 21,  4, PC_FIELD_UNITS},
    {},
};
static const char* const ImHelps[] = {
    "PC COM ports used for communication with Navigator and Reference Station",
    "Bit rate (bits per second) for Navigator port",
    "Bit rate (bits per second) for Reference Station port",
    "Station Name",
    "Select color or monochrome (Black and White) for PC display",
    "Enable QUENDRAL CDU debug mode (F9 data window, etc)",
};
static_assert(FormSize(ImForm) == I_COUNT && HelpSize(ImHelps) == I_COUNT, "one help per field");

// ---- About -----------------------------------------------------------------------

static char VersionShown[] = "3.11  ";
static char ReleaseShown[40];
static char ModelShown[2][MODEL_TEXT];
enum { PTY_TEXT = 57 };    // the NMEA pseudo-terminals' names, to column 77
static char PtyShown[PTY_TEXT + 1];

enum { A_VERSION, A_RELEASE, A_MODEL0, A_SOFTWARE0, A_BASEBAND0, A_MODEL1, A_SOFTWARE1, A_BASEBAND1,
       A_NMEA_PTY, A_COUNT };   // ORDER: rows of AboutForm
enum { SHOWN = FF_READONLY | FF_NOFRAME };
static FldDesc AboutForm[] = {
//   value                   label       row col wid             prec choices  type     flags  lRow lCol units
    {VersionShown,           "Version",   10, 20, 6,              0, nullptr,  FT_TEXT, SHOWN, 10, 10, PC_FIELD_UNITS},
    {ReleaseShown,           "Release",   12, 20, 21,             0, nullptr,  FT_TEXT, SHOWN, 12, 10, PC_FIELD_UNITS},
    {ModelShown[0],          "RV",        14, 12, MODEL_TEXT - 5, 0, nullptr,  FT_TEXT, SHOWN, 14,  8, PC_FIELD_UNITS},
    {UnitIdent[0].Software,  "Software",  14, 50, 5,              0, nullptr,  FT_TEXT, SHOWN, 14, 40, PC_FIELD_UNITS},
    {UnitIdent[0].Baseband,  "Baseband",  14, 70, 5,              0, nullptr,  FT_TEXT, SHOWN, 14, 60, PC_FIELD_UNITS},
    {ModelShown[1],          "RV",        16, 12, MODEL_TEXT - 5, 0, nullptr,  FT_TEXT, SHOWN, 16,  8, PC_FIELD_UNITS},
    {UnitIdent[1].Software,  "Software",  16, 50, 5,              0, nullptr,  FT_TEXT, SHOWN, 16, 40, PC_FIELD_UNITS},
    {UnitIdent[1].Baseband,  "Baseband",  16, 70, 5,              0, nullptr,  FT_TEXT, SHOWN, 16, 60, PC_FIELD_UNITS},
    {PtyShown,               "NMEA pty",  18, 20, PTY_TEXT,       0, nullptr,  FT_TEXT, SHOWN, 18, 10, PC_FIELD_UNITS},
    {},
};
static const char* const AboutHelps[] = {"", "", "", "", "", "", "", "", ""};
static_assert(FormSize(AboutForm) == A_COUNT && HelpSize(AboutHelps) == A_COUNT, "one help per field");

// ---- shared steps ------------------------------------------------------------------

static void LoadChoices() {
    CduPortChoice = (int8_t)Settings.CduPort;
    DataPortChoice = (int8_t)Settings.DataPort;
    CduBaudChoice = (int8_t)Settings.CduBaud;
    DataBaudChoice = (int8_t)Settings.DataBaud;
    DisplayChoice = (int8_t)Settings.DisplayType;
    DebugChoice = (int8_t)Settings.EnableDebug;
}

// A new display type: the colour scheme, the top window and the whole screen.
static void ApplyDisplayType() {
    Settings.DisplayType = (uint8_t)DisplayChoice;
    SelectColourScheme();
    SetDisplayMode(TopWindowLayout);
}

// The debug word; turning it off also stops both sentence monitors.
static void ApplyDebug() {
    Settings.EnableDebug = (uint8_t)DebugChoice;
    if (!Settings.EnableDebug) {
        SendFlag = 0;
        RecvFlag = 0;
    }
}

// Runs react for every field the form loop left marked changed, then marks
// the settings for saving and brings the derived run-time flags (the debug
// word the forms read, the ports in use) up to date at once. Gives 1 when a
// reaction asks for the form to be drawn again.
static int ActOnChanged(FldDesc* form, int count, int (*react)(int field)) {
    int redraw = 0, changed = 0;
    for (int i = 0; i < count; i++) {
        if (!(form[i].flags & FF_CHANGED)) continue;
        redraw |= react(i);
        form[i].flags &= (uint8_t)~FF_CHANGED;
        changed = 1;
    }
    if (changed) {
        SettingsDirty = 1;
        ApplySettings();
    }
    return redraw;
}

// ---- CDU variant reactions ------------------------------------------------------------

// CDU Port or its rate: a Data Port on the new CDU port's COM port gives way.
static void ReinitCduPort() {
    if (Settings.DataPort == Settings.CduPort) {
        RestorePortByIndex(1);
        Settings.DataPort = DATA_ON_CDU_PORT;
    }
    SETPORT(0);
    RequestIdentification(CurrentPort);
}

static int ReactCdu(int field) {
    switch (field) {
    case C_CDU_PORT:
        Settings.CduPort = CduPortChoice;
        ReinitCduPort();
        return 0;
    case C_CDU_BAUD:
        Settings.CduBaud = CduBaudChoice;
        ReinitCduPort();
        return 0;
    case C_DATA_PORT:
        Settings.DataPort = DataPortChoice;
        if (Settings.DataPort == Settings.CduPort) {
            Beep();
            RestorePortByIndex(1);
            Settings.DataPort = DATA_ON_CDU_PORT;
        }
        SETPORT(1);
        return 0;
    case C_DATA_BAUD:
        Settings.DataBaud = DataBaudChoice;
        if (Settings.DataPort == DATA_ON_CDU_PORT) Beep();   // no data port to set
        else SETPORT(1);
        return 0;
    case C_STATION:
        DrawTitleBarHook();
        return 0;
    case C_DISPLAY:
        ApplyDisplayType();
        return 1;
    case C_DEBUG:
        ApplyDebug();
        return 1;   // debug-only fields appear or disappear
    case C_PRODUCT:
        if (ProductChoice >= 0 && ProductChoice < PRODUCT_CHOICES)
            UnitState[CurrentPort & 1].UnitType = ProductTypes[ProductChoice];
        return 0;
    }
    return 0;
}

// The port choices on offer; gives 1 when a count changed (the field widths
// follow the offered texts, so the form is drawn again).
static int SetCduChoiceCounts() {
    int all = DebugEnabled != 0;
    uint8_t cdu = (uint8_t)((all || Settings.CduPort >= CDU_PORTS_PLAIN) ? (int)CDU_PORTS_ALL : (int)CDU_PORTS_PLAIN);
    uint8_t data = (uint8_t)((all || Settings.DataPort >= DATA_PORTS_PLAIN) ? (int)DATA_PORTS_ALL : (int)DATA_PORTS_PLAIN);
    int changed = CduForm[C_CDU_PORT].prec != cdu || CduForm[C_DATA_PORT].prec != data;
    CduForm[C_CDU_PORT].prec = cdu;
    CduForm[C_DATA_PORT].prec = data;
    return changed;
}

// With the debug functions on, Product Type shows the addressed unit's type
// (kept as it is when no entry has that type).
static void SyncProductChoice() {
    if (!DebugEnabled) return;
    uint16_t type = UnitState[CurrentPort & 1].UnitType;
    for (int i = 0; i < PRODUCT_CHOICES; i++)
        if (ProductTypes[i] == type) {
            ProductChoice = (int8_t)i;
            return;
        }
}

static void DrawCduSetup() {
    ScreenFrame(" PC Setup ");
    FormDraw(CduForm);
}

int PcSetup(int16_t) {
    CurrentScreen = SCR_FORM;
    CurField = 0;
    LoadChoices();
    SetCduChoiceCounts();
    SyncProductChoice();
    DrawCduSetup();
    for (;;) {
        if (FormLoop(CduForm, CduHelps) < 0) break;
        int redraw = ActOnChanged(CduForm, C_COUNT, ReactCdu);
        LoadChoices();
        redraw |= SetCduChoiceCounts();
        SyncProductChoice();
        if (redraw) DrawCduSetup();
        else FormRefresh(CduForm);
    }
    return 1;
}

// ---- IM variant --------------------------------------------------------------------------

static int ReactIm(int field) {
    switch (field) {
    case I_ASSIGN:
    case I_NAV_BAUD:
    case I_REF_BAUD:
        Settings.CduPort = CduPortChoice;
        Settings.CduBaud = CduBaudChoice;
        Settings.DataBaud = DataBaudChoice;
        RestorePortByIndex(0);
        RestorePortByIndex(1);
        Settings.DataPort = (int16_t)(1 - Settings.CduPort);
        SetupPorts();
        RequestIdentification(0);
        RequestIdentification(1);
        return 0;
    case I_STATION:
        DrawTitleBarHook();
        return 0;
    case I_DISPLAY:
        ApplyDisplayType();
        return 1;
    case I_DEBUG:
        ApplyDebug();
        return 0;
    }
    return 0;
}

static void DrawImSetup() {
    ScreenFrame(" PC CDU Setup ");
    FormDraw(ImForm);
    SetColour(ColourScheme[SLOT_LABEL]);
    WriteLabel(12, 4, "Baud Rates :");
}

int PcCduSetup(int16_t) {
    CurrentScreen = SCR_FORM;
    CurField = 0;
    LoadChoices();
    DrawImSetup();
    for (;;) {
        if (FormLoop(ImForm, ImHelps) < 0) break;
        int redraw = ActOnChanged(ImForm, I_COUNT, ReactIm);
        LoadChoices();
        if (redraw) DrawImSetup();
        else FormRefresh(ImForm);
    }
    return 1;
}

// ---- About ----------------------------------------------------------------------------------

void FormatReleaseText(char* out, int size, const char* stamp) {
    // "Mmm dd yyyy hh:mm:ss" with the day blank-padded
    if (strlen(stamp) != 20 || stamp[3] != ' ' || stamp[11] != ' ') {
        StrCopyN(out, stamp, size);
        return;
    }
    snprintf(out, size, "%.4s%c%.6s %s", stamp, stamp[4] == ' ' ? '0' : stamp[4], stamp + 5, stamp + 11);
}

// "2612A  Navigator": the port's product and option and the role it last reported.
static void BuildModelText(int port) {
    char* out = ModelShown[port];
    out[0] = 0;
    StrAppendN(out, UnitIdent[port].Product, MODEL_TEXT);
    StrAppendN(out, UnitIdent[port].Option, MODEL_TEXT);
    StrAppendN(out, LastOperatingMode[port] == 1 ? "  Reference Station" : "  Navigator", MODEL_TEXT);
}

int AboutBox(int16_t) {
    CurrentScreen = SCR_FORM;
    CurField = 0;
    ScreenFrame(" About ");
    FormatReleaseText(ReleaseShown, sizeof ReleaseShown, ReleaseText);
    BuildModelText(0);
    if (ImMode) BuildModelText(1);
    for (int i = A_MODEL1; i <= A_BASEBAND1; i++) {
        if (ImMode) AboutForm[i].flags &= (uint8_t)~FF_HIDDEN;
        else AboutForm[i].flags |= FF_HIDDEN;
    }
    StrCopyN(PtyShown, NmeaOutputsPtyNames(), sizeof PtyShown);
    if (PtyShown[0]) AboutForm[A_NMEA_PTY].flags &= (uint8_t)~FF_HIDDEN;
    else AboutForm[A_NMEA_PTY].flags |= FF_HIDDEN;
    FormDraw(AboutForm);
    SetColour(ColourScheme[SLOT_ABOUT_TITLE]);
    CentreText(8, 40, ImMode ? "QUENDRAL GPS Integrity Monitor (IM) Program"
                             : "QUENDRAL GPS Control and Display Unit (CDU) Program");
    while (FormLoop(AboutForm, AboutHelps) >= 0) {}
    return 1;
}

// ---- wiring -----------------------------------------------------------------------------------

static void PcSetupForProgram() {
    if (ImMode) PcCduSetup(0);
    else PcSetup(0);
}

void PcSetupInit() {
    MenuActions[ACT_PC_SETUP] = PcSetup;
    MenuActions[ACT_PC_CDU_SETUP] = PcCduSetup;
    MenuActions[ACT_ABOUT] = AboutBox;
    PcSetupHook = PcSetupForProgram;
}
