// The modem link's two forms: PC Modem Control (the dial settings, the dial
// and hang-up actions and the live "Modem Status" field that the link step
// writes) and the raw text sender, which sends one line of text to the
// addressed unit's port and logs it as sent by the PC. All their fields are
// the PC's own settings; no sentence is sent for them.
// Owns the two forms, the Dial mode copy and the status text shown.
#include "serial/modem.h"

#include <cstdio>
#include <cstring>

#include "app/fatal.h"
#include "app/settings.h"
#include "platform/console.h"
#include "protocol/Request.h"
#include "receiver/state.h"
#include "serial/uart.h"
#include "tui/fields.h"
#include "tui/form.h"
#include "tui/keys.h"
#include "tui/screen.h"

// PC-side fields exist whatever unit is addressed.
enum { PC_FIELD_UNITS = 0xFF };
enum { SCREEN_MODEM = 14, SCREEN_RAW_SENDER = 16 };
enum { F8_HINT_ROW = 22, F8_HINT_COL = 16 };
enum { SENDER_TEXT_MAX = 74 };

static const char F8_HINT[] = "<F8> = Modem Direct Control Window";
static const char* const DialModeNames[] = {"Modem Not Present", "Manual Dial", "Automatic Dial"};

static int8_t DialModeChoice;
static char   StatusShown[MODEM_STATUS_WIDTH + 1];

// ---- PC Modem Control ---------------------------------------------------------

enum { M_DIAL, M_HANG_UP, M_DIAL_MODE, M_DIAL_STRING, M_TIMEOUT, M_RETRIES, M_PASSWORD1, M_PASSWORD2, M_STATUS,
       M_COUNT };   // ORDER: rows of ModemForm
static FldDesc ModemForm[] = {
//   value                 label            row col wid prec choices        type       flags        lRow lCol units
    {nullptr,              "Dial Modem",      8,  9,  0, 0, nullptr,       FT_BUTTON, 0,            0,  0, PC_FIELD_UNITS},
    {nullptr,              "Hang up Modem",   8, 34,  0, 0, nullptr,       FT_BUTTON, 0,            0,  0, PC_FIELD_UNITS},
    {&DialModeChoice,      "Dial mode",      11, 17, 17, 3, DialModeNames, FT_CHOICE, FF_LOCAL,    11,  4, PC_FIELD_UNITS},
    {Settings.DialString,  "Dial string",    14, 17, 40, 0, nullptr,       FT_TEXT,   FF_LOCAL,    14,  4, PC_FIELD_UNITS},
    {&Settings.DialTimeout, "Dial timeout",  17, 19,  3, 0, nullptr,       FT_INT,    FF_LOCAL,    17,  4, PC_FIELD_UNITS},
    {&Settings.MaxRetries, "Max retries",    20, 19,  2, 0, nullptr,       FT_INT,    FF_LOCAL,    20,  4, PC_FIELD_UNITS},
    {Settings.Password1,   "Password 1",     17, 64, 12, 0, nullptr,       FT_TEXT,   FF_LOCAL,    17, 51, PC_FIELD_UNITS},
    {Settings.Password2,   "Password 2",     20, 64, 12, 0, nullptr,       FT_TEXT,   FF_LOCAL,    20, 51, PC_FIELD_UNITS},
    {StatusShown,          "Modem Status",   11, 56, MODEM_STATUS_WIDTH, 0, nullptr, FT_TEXT, FF_READONLY, 9, 56, PC_FIELD_UNITS},
    {},
};
static const char* const ModemHelps[] = {
    "Start manual dial sequence",
    "Reset modem",
    "Select modem communication to Reference Station",
    "Specify character sequence used to cause modem to dial",
    "Total time allowed for connection (seconds)",
    "Maximum dial retries allowed",
    "Specify first level password",
    "Specify second level password",
    "",
};
static_assert(FormSize(ModemForm) == M_COUNT && HelpSize(ModemHelps) == M_COUNT, "one help per field");

// Writes a text at (row, col) in the key-help colour.
static void WriteHint(int row, int col, const char* text) {
    SetColour(ColourScheme[SLOT_HINT]);
    FullWindow();
    ConSetCursor(row, col);
    ConWrite(text);
}

void ModemStatusShow(const char* text) {
    if (CurrentScreen != SCREEN_MODEM) return;
    snprintf(StatusShown, sizeof StatusShown, "%s", text);
    // The link step runs inside every wait, also while a field is being
    // edited: the text window, cursor and colours are left as they were.
    int top, left, bottom, right, row, col;
    ConGetWindow(&top, &left, &bottom, &right);
    ConGetCursor(&row, &col);
    short textColour = ConGetTextColour();
    long back = ConGetBackground();
    FullWindow();
    ShowField(&ModemForm[M_STATUS], nullptr, STYLE_NORMAL);
    SetColour(ColourPair{textColour, (int32_t)back});
    ConSetWindow(top, left, bottom, right);
    ConSetCursor(row, col);
}

static void DrawModemControl() {
    ScreenFrame(" PC Modem Control ");
    FormDraw(ModemForm);
    WriteHint(F8_HINT_ROW, F8_HINT_COL, F8_HINT);
    SetColour(ColourScheme[SLOT_LABEL]);
    ShowUnit(&ModemForm[M_TIMEOUT], "sec");
    ModemLink.LastShown = -1;               // the status field is written at the next step
}

static void ClampNotNegative(int16_t* value) {
    if (*value < 0) *value = 0;
}

// The reaction to a field that the form loop reports.
static void ReactModemField(int field) {
    switch (field) {
    case M_DIAL:
        ModemLink.State = LINK_CALL;
        CurField = M_DIAL;
        return;
    case M_HANG_UP:
        ModemLink.State = LINK_HANG_UP;
        CurField = M_DIAL;
        return;
    case M_DIAL_MODE:
        if (DialModeChoice < 0 || DialModeChoice > DIAL_MODE_AUTOMATIC) DialModeChoice = DIAL_MODE_NONE;
        Settings.ModemMode[1] = DialModeChoice;
        if (Settings.ModemMode[1] == DIAL_MODE_NONE && ModemLink.State != LINK_IDLE) ModemLink.State = LINK_HANG_UP;
        SettingsDirty = 1;
        return;
    case M_DIAL_STRING:
        SettingsDirty = 1;
        return;
    case M_TIMEOUT:
        ClampNotNegative(&Settings.DialTimeout);
        SettingsDirty = 1;
        return;
    case M_RETRIES:
        ClampNotNegative(&Settings.MaxRetries);
        SettingsDirty = 1;
        return;
    case M_PASSWORD1:
        TrimRight(Settings.Password1);
        SettingsDirty = 1;
        return;
    case M_PASSWORD2:
        TrimRight(Settings.Password2);
        SettingsDirty = 1;
        return;
    default:
        FatalError("Bad field # in windial");
    }
}

int PcModemControl(int autoStart) {
    CurrentScreen = SCREEN_MODEM;
    CurField = M_DIAL;
    if (autoStart && Settings.ModemMode[1] == DIAL_MODE_AUTOMATIC) ModemLink.State = LINK_CALL;
    DialModeChoice = (int8_t)Settings.ModemMode[1];
    StatusShown[0] = 0;
    DrawModemControl();
    for (;;) {
        int r = FormLoop(ModemForm, ModemHelps);
        if (r < 0) break;
        ReactModemField(r);
        if (r >= 0 && r < M_COUNT) ModemForm[r].flags &= (uint8_t)~FF_CHANGED;
        DialModeChoice = (int8_t)Settings.ModemMode[1];
        FormRefresh(ModemForm);
    }
    return 1;
}

// ---- raw text sender ------------------------------------------------------------

enum { S_TEXT, S_COUNT };   // ORDER: rows of SenderForm
static FldDesc SenderForm[] = {
//   value                        label                   row col wid              prec choices  type     flags lRow lCol units
    {Settings.ModemControlString, "Modem Control String",  13,  4, SENDER_TEXT_MAX, 0, nullptr,  FT_TEXT, 0,    11,  5, PC_FIELD_UNITS},
    {},
};
static const char* const SenderHelps[] = {
    "Send ASCII string to PC CDU port. \"Enter\" sends string",
};
static_assert(FormSize(SenderForm) == S_COUNT && HelpSize(SenderHelps) == S_COUNT, "one help per field");
static_assert(sizeof Settings.ModemControlString > SENDER_TEXT_MAX, "the sender edits the setting in place");

// Sends the text with CR LF to the addressed unit's port, shows it in the
// sentence monitor when asked, and logs it with "$" made ">" (sent by the PC)
// when it could go out (not during a replay, nor while the device is closed).
static void SendControlString() {
    int port = CurrentPort == 1 ? 1 : 0;
    char line[SENDER_TEXT_MAX + 3];
    snprintf(line, sizeof line, "%s\r\n", Settings.ModemControlString);
    int sent = PortLineOpen(&Ports[port]);
    if (sent) TransmitText(&Ports[port], line);
    if (SendFlag) SentenceMonitor(line, port, 0);
    if (!sent) return;
    if (line[0] == '$') line[0] = '>';
    SentLogHook(port == 1 ? 2 : 0, line, (int)strlen(line));
}

int ModemControlSender(int16_t) {
    CurrentScreen = SCREEN_RAW_SENDER;
    CurField = S_TEXT;
    ScreenFrame(" PC Modem Control ");
    FormDraw(SenderForm);
    WriteHint(F8_HINT_ROW, F8_HINT_COL, F8_HINT);
    char before[sizeof Settings.ModemControlString];
    memcpy(before, Settings.ModemControlString, sizeof before);
    for (;;) {
        int r = FormLoop(SenderForm, SenderHelps);
        if (r < 0) break;
        if (r != S_TEXT) {
            FatalError("Bad field # in windial");
            continue;
        }
        SenderForm[S_TEXT].flags &= (uint8_t)~FF_CHANGED;
        if (memcmp(before, Settings.ModemControlString, sizeof before) != 0) {
            SettingsDirty = 1;
            memcpy(before, Settings.ModemControlString, sizeof before);
        }
        SendControlString();
        FormRefresh(SenderForm);
    }
    return 1;
}
