// Receiver Port Configuration and Receiver Port Assignment. One sentence 070
// carries every rate change; when the changed port is the one the PC talks
// through, the PC's port follows the unit to the new rate and communication
// is established again. One sentence 071 carries every role change.
#include "screens/ports.h"
#include "app/settings.h"
#include "platform/console.h"
#include "protocol/Request.h"
#include "receiver/config.h"
#include "receiver/state.h"
#include "screens/builders.h"
#include "screens/runner.h"
#include "serial/uart.h"
#include "tui/form.h"
#include "tui/keys.h"
#include "tui/screen.h"

enum { SHOWN = FF_READONLY | FF_NOFRAME };
constexpr double TRANSMIT_DRAIN_S = 1.0;   // the 070 leaves before the PC's port changes rate

// ---- Receiver Port Configuration ------------------------------------------------

static const char* const RateNames[] = {"9600", "19200", "150", "300", "600", "1200", "2400", "4800"};
static const char* const ParityNames[] = {"None ", "Odd  ", "Even ", "Mark ", "Space"};
static const char* const DataBitNames[] = {"8", "7"};

#define PORT_FIELDS(p)                                                                                   \
    {&PortParams[p][PORT_BAUD],      "Baud Rate", 12, 8 + 19 * (p),  5, 8, RateNames,    FT_CHOICE, 0,     \
     10, 6 + 19 * (p), UT_ALL},                                                                           \
    {&PortParams[p][PORT_PARITY],    "Parity",    16, 8 + 19 * (p),  5, 5, ParityNames,  FT_CHOICE, SHOWN, \
     14, 7 + 19 * (p), UT_ALL},                                                                           \
    {&PortParams[p][PORT_DATA_BITS], "Data Bits", 20, 10 + 19 * (p), 1, 2, DataBitNames, FT_CHOICE, SHOWN, \
     18, 6 + 19 * (p), UT_ALL}

// ORDER: per unit port, bit rate, parity, data bits.
FldDesc PortConfigForm[] = {PORT_FIELDS(0), PORT_FIELDS(1), PORT_FIELDS(2), PORT_FIELDS(3), {}};
#define PORT_HELPS                                                                      \
    "Port bit rate in bits/second", "Parity bit definition",                            \
        "Number of data bits per character, excluding parity bit"
static const char* const PortConfigHelps[] = {PORT_HELPS, PORT_HELPS, PORT_HELPS, PORT_HELPS};
static_assert(FormSize(PortConfigForm) == PC_FIELDS && HelpSize(PortConfigHelps) == PC_FIELDS, "one help per field");

static void (*const PortConfigResets[])() = {ResetPortParams, ResetPortRoles, 0};
static const char* const PortConfigFetch[] = {"070", "071", 0};

// Port 1 of a 2600 (or of a unit not yet identified) keeps its rate.
static void PreparePortConfig() {
    FldDesc* f = &PortConfigForm[0];
    if (OlderFormatUnit()) f->flags |= SHOWN;
    else f->flags &= (uint8_t)~SHOWN;
}

static void PortHeadings() {
    static const char* const Headings[UNIT_PORTS] = {"Port 1", "Port 2", "Port 3", "Port 4"};
    SetColour(ColourScheme[SLOT_LABEL]);
    for (int p = 0; p < UNIT_PORTS; p++) {
        ConSetCursor(8, 7 + 19 * p);
        ConWrite(Headings[p]);
    }
}

static void ClearChanged(FldDesc* form) {
    for (int i = 0; form[i].label && form[i].label[0]; i++) form[i].flags &= (uint8_t)~FF_CHANGED;
}

// The PC's index of a unit rate, -1 when the PC cannot take it.
static int PcRateIndex(long rate) {
    for (int i = 0; i < BAUD_CHOICES; i++)
        if (BaudRates[i] == rate) return i;
    return -1;
}

// The link's own port changes rate: the unit answers at the new rate, so the
// sentence is not awaited; the PC's port follows once it has left.
static void MoveLink(int pcIndex) {
    int port = CurrentPort & 1;
    SendPortConfig(0);
    WaitTransmitterEmpty(&Ports[port], TRANSMIT_DRAIN_S);
    if (port == 0) Settings.CduBaud = (int16_t)pcIndex;
    else Settings.DataBaud = (int16_t)pcIndex;
    SettingsDirty = 1;
    SETPORT(port);
    EstablishComm(port);
}

// Gives 1: the screen always reloads after a change of the link's rate.
static int ChangeLinkRate(int rateIndex) {
    long rate = rateIndex >= 0 && rateIndex < 8 ? UnitBaudRates[rateIndex] : 0;
    if (UnitState[CurrentPort & 1].UnitType == UT_2600 && rate != 4800 && rate != 9600) {
        ErrorBox("Baud rate not supported by RV2600");
        return 1;
    }
    int pcIndex = PcRateIndex(rate);
    if (pcIndex < 0) {
        ErrorBox("Baud rate not supported by CDU");
        return 1;
    }
    MoveLink(pcIndex);
    return 1;
}

static int ActPortConfig(int) {
    int k = PortRoles[0];   // the unit's control port, as it reported it
    int reload;
    if (k >= 0 && k < UNIT_PORTS && (PortConfigForm[3 * k].flags & FF_CHANGED))
        reload = ChangeLinkRate(PortParams[k][PORT_BAUD]);
    else
        reload = !SendPortConfig(1);
    ClearChanged(PortConfigForm);
    return reload;
}

static const SettingsScreen PortConfigScreen = {
    " Receiver Port Configuration ", PortConfigForm, PortConfigHelps, PortConfigResets, PortConfigFetch,
    0, PreparePortConfig, 0, PortHeadings, ActPortConfig, 1,
};

int ReceiverPortConfig(int16_t) { return RunSettingsScreen(&PortConfigScreen); }

// ---- Receiver Port Assignment ---------------------------------------------------------

enum { ROLE_CHOICES = 5, ROLE_PORTS_ONLY = 4 };
enum { DIFF_OUT_UNITS = UT_7512NAV | UT_7412 | UT_7512REF, DIFF_IN_UNITS = UT_2600 | UT_2612 | UT_7512NAV | UT_7512REF,
       ALL_BUT_2600 = UT_ALL & ~UT_2600 };
static const char* const RoleNames[ROLE_CHOICES] = {"1", "2", "3", "4", "None"};

FldDesc PortAssignForm[] = {
//   value                            label                            row col wid prec           choices    type       flags        lRow lCol units
    {&PortRoles[PA_CONTROL],          "Control port",                   9, 26, 0, 2,             RoleNames, FT_CHOICE, FF_READONLY,  9, 33, UT_ALL},
    {&PortRoles[PA_RAW_DATA],         "Raw Data port",                 12, 26, 0, ROLE_CHOICES,  RoleNames, FT_CHOICE, 0,           12, 33, UT_ALL},
    {&PortRoles[PA_DIFF_OUT],         "RTCM Differential Output Port", 15, 26, 0, ROLE_CHOICES,  RoleNames, FT_CHOICE, 0,           15, 33, DIFF_OUT_UNITS},
    {&PortRoles[PA_DIFF_IN],          "RTCM Differential Input Port",  18, 26, 0, ROLE_CHOICES,  RoleNames, FT_CHOICE, 0,           18, 33, DIFF_IN_UNITS},
    {&PortRoles[PA_EQUIPMENT],        "Equipment (NMEA) Port",         21, 26, 0, ROLE_CHOICES,  RoleNames, FT_CHOICE, 0,           21, 33, ALL_BUT_2600},
    {},
};
static const char* const PortAssignHelps[] = {
    "Port used for control of the unit. (CDU Port)",
    "Port used for output of raw and processed data for logging and display",
    "Port used for output of RTCM-102 Differential data (RV-30M connection)",
    "Port used for input of RTCM-102 Differential data (RV-30R connection)",
    "Port used for interface to external NMEA-0183 equipment",
};
static_assert(FormSize(PortAssignForm) == PA_COUNT && HelpSize(PortAssignHelps) == PA_COUNT, "one help per field");

static void (*const PortAssignResets[])() = {ResetPortRoles, 0};
static const char* const PortAssignFetch[] = {"071", 0};

// Older units take no "None" for their raw data and equipment ports and keep
// their differential input port.
static void PreparePortAssign() {
    int older = OlderFormatUnit();
    uint8_t choices = older ? ROLE_PORTS_ONLY : ROLE_CHOICES;
    PortAssignForm[PA_RAW_DATA].prec = choices;
    PortAssignForm[PA_EQUIPMENT].prec = choices;
    if (older) PortAssignForm[PA_DIFF_IN].flags |= FF_READONLY;
    else PortAssignForm[PA_DIFF_IN].flags &= (uint8_t)~FF_READONLY;
}

enum : uint64_t { ALL_ROLES = FieldBit(PA_COUNT) - 1 };
static const SendRule PortAssignRules[] = {
    {RULE_OTHER, SendPortAssignment, ALL_ROLES},
    {RULE_END,   0,                  0},
};

static const SettingsScreen PortAssignScreen = {
    " Receiver Port Assignment ", PortAssignForm, PortAssignHelps, PortAssignResets, PortAssignFetch,
    PortAssignRules, PreparePortAssign, 0, 0, 0, 1,
};

int ReceiverPortAssign(int16_t) { return RunSettingsScreen(&PortAssignScreen); }
