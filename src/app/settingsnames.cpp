// The settings by name: one row per setting of the settings file, with the
// form field it is edited in (type, width, decimals, choices as the form has
// them) and the reaction of its screen that also applies here. Values are
// shown with the forms' own conversions and checked by them: a text no
// longer than the field, a number the field's editor takes, one of the
// choices the form offers, then the screen's own rule (the plot scale's
// minimum, a log file name made absolute, no negative dial timeout).
// Owns SettingNames.
#include "app/settingsnames.h"

#include <cctype>
#include <cstring>

#include "app/cycle.h"
#include "app/mode.h"
#include "app/settings.h"
#include "logging/logging.h"
#include "platform/journal.h"
#include "plot/plot.h"
#include "serial/modem.h"
#include "serial/uart.h"
#include "tui/fields.h"
#include "tui/keys.h"

const char* const MASKED_VALUE_TEXT = "********";

enum { IN_CDU = 1, IN_IM = 2, IN_BOTH = 3 };
// How the setting is stored: the field's own variable, or a choice index
// in a 16-bit or 8-bit word of the settings.
enum { STORE_FIELD, STORE_CHOICE16, STORE_CHOICE8 };
// The screen's reaction that also applies to a value set by name.
enum { RULE_NONE, RULE_LOG_FILE, RULE_LOG_SIZE, RULE_NOT_NEGATIVE, RULE_TRIM, RULE_SCALE, RULE_CDU_PORT,
       RULE_DATA_PORT, RULE_MASKED };

static const char* const NoYes[] = {"No", "Yes"};
static const char* const DisplayNames[] = {"Monochrome", "Color"};
static const char* const CduPortNames[] = {"COM1", "COM2", "None", "COM3(5)", "COM4(2)"};
static const char* const DataPortNames[] = {"COM1", "COM2", "CDU Port", "COM3(5)", "COM4(2)"};
static const char* const BaudNames[] = {"300", "1200", "2400", "4800", "9600", "19200"};
static const char* const AssignNames[] = {"COM1 = Navigator / COM2 = Reference",
                                          "COM1 = Reference / COM2 = Navigator"};
static const char* const DialModeNames[] = {"Modem Not Present", "Manual Dial", "Automatic Dial"};
static const char* const DisableEnable[] = {"Disable", "Enable"};
enum { PORTS_PLAIN = 2 };   // CDU Port choices offered without the debug functions

struct SettingName {
    const char* Group;      // the screen that edits it
    const char* Name;       // stable: documented in cdu(1)
    uint8_t     Programs;   // IN_CDU, IN_IM or both
    uint8_t     Store;
    void*       Value;
    uint8_t     Type;       // FldType of the form field
    uint8_t     Width;      // characters the field's editor takes
    uint8_t     Prec;       // decimals; the choice count of a choice
    const char* const* Choices;
    uint8_t     Rule;
    int8_t      Channel;    // the log channel of a log file setting
};

#define LOGS(group, name, programs, ch)                                                                        \
    {group, name ".file", programs, STORE_FIELD, Settings.Log[ch].File, FT_TEXT, 40, 0, nullptr, RULE_LOG_FILE, ch}, \
    {group, name ".logging", programs, STORE_CHOICE8, &Settings.Log[ch].Logging, FT_CHOICE, 0, 2, NoYes, RULE_NONE, ch}, \
    {group, name ".max-size", programs, STORE_FIELD, &Settings.Log[ch].MaxSize, FT_FLOAT, 3, 1, nullptr, RULE_LOG_SIZE, ch}

// ORDER: grouped as the screens are, each group's rows in its form's order.
static const SettingName SettingNames[] = {
    {"PC Setup", "pc.cdu-port",        IN_CDU,  STORE_CHOICE16, &Settings.CduPort,  FT_CHOICE, 0, 5, CduPortNames,  RULE_CDU_PORT, 0},
    {"PC Setup", "pc.cdu-baud",        IN_CDU,  STORE_CHOICE16, &Settings.CduBaud,  FT_CHOICE, 0, 6, BaudNames,     RULE_NONE, 0},
    {"PC Setup", "pc.data-port",       IN_CDU,  STORE_CHOICE16, &Settings.DataPort, FT_CHOICE, 0, 5, DataPortNames, RULE_DATA_PORT, 0},
    {"PC Setup", "pc.data-baud",       IN_CDU,  STORE_CHOICE16, &Settings.DataBaud, FT_CHOICE, 0, 6, BaudNames,     RULE_NONE, 0},
    {"PC Setup", "pc.com-ports",       IN_IM,   STORE_CHOICE16, &Settings.CduPort,  FT_CHOICE, 0, 2, AssignNames,   RULE_NONE, 0},
    {"PC Setup", "pc.navigator-baud",  IN_IM,   STORE_CHOICE16, &Settings.CduBaud,  FT_CHOICE, 0, 6, BaudNames,     RULE_NONE, 0},
    {"PC Setup", "pc.reference-baud",  IN_IM,   STORE_CHOICE16, &Settings.DataBaud, FT_CHOICE, 0, 6, BaudNames,     RULE_NONE, 0},
    {"PC Setup", "pc.station-name",    IN_BOTH, STORE_FIELD, Settings.StationName,  FT_TEXT,  39, 0, nullptr,       RULE_NONE, 0},
    {"PC Setup", "pc.display-type",    IN_BOTH, STORE_CHOICE8, &Settings.DisplayType, FT_CHOICE, 0, 2, DisplayNames, RULE_NONE, 0},
    {"PC Setup", "pc.debug",           IN_BOTH, STORE_CHOICE8, &Settings.EnableDebug, FT_CHOICE, 0, 2, NoYes,       RULE_NONE, 0},
    LOGS("Logging", "log.cdu",      IN_BOTH, 0),
    LOGS("Logging", "log.data",     IN_BOTH, 1),
    LOGS("Logging", "log.ref-cdu",  IN_IM,   2),
    LOGS("Logging", "log.ref-data", IN_IM,   3),
    {"Modem", "modem.dial-mode",      IN_BOTH, STORE_CHOICE16, &Settings.ModemMode[1], FT_CHOICE, 0, 3, DialModeNames, RULE_NONE, 0},
    {"Modem", "modem.dial-string",    IN_BOTH, STORE_FIELD, Settings.DialString,   FT_TEXT, 40, 0, nullptr, RULE_NONE, 0},
    {"Modem", "modem.dial-timeout",   IN_BOTH, STORE_FIELD, &Settings.DialTimeout, FT_INT,   3, 0, nullptr, RULE_NOT_NEGATIVE, 0},
    {"Modem", "modem.max-retries",    IN_BOTH, STORE_FIELD, &Settings.MaxRetries,  FT_INT,   2, 0, nullptr, RULE_NOT_NEGATIVE, 0},
    {"Modem", "modem.password1",      IN_BOTH, STORE_FIELD, Settings.Password1,    FT_TEXT, 12, 0, nullptr, RULE_MASKED, 0},
    {"Modem", "modem.password2",      IN_BOTH, STORE_FIELD, Settings.Password2,    FT_TEXT, 12, 0, nullptr, RULE_MASKED, 0},
    {"Modem", "modem.control-string", IN_BOTH, STORE_FIELD, Settings.ModemControlString, FT_TEXT, 74, 0, nullptr, RULE_NONE, 0},
    {"Plot", "plot.scale",                IN_BOTH, STORE_FIELD, &Settings.Scale, FT_LONG, 4, 0, nullptr, RULE_SCALE, 0},
    {"Plot", "plot.horizontal-threshold", IN_BOTH, STORE_FIELD, &Settings.HorizontalThreshold, FT_DOUBLE, 4, 1, nullptr, RULE_NONE, 0},
    {"Integrity Monitor", "im.truth-latitude",   IN_IM, STORE_FIELD, &Settings.TruthLat,    FT_LAT, 13, 5, nullptr, RULE_NONE, 0},
    {"Integrity Monitor", "im.truth-longitude",  IN_IM, STORE_FIELD, &Settings.TruthLon,    FT_LON, 14, 5, nullptr, RULE_NONE, 0},
    {"Integrity Monitor", "im.truth-height",     IN_IM, STORE_FIELD, &Settings.TruthHeight, FT_DOUBLE, 6, 2, nullptr, RULE_NONE, 0},
    {"Integrity Monitor", "im.vertical-threshold", IN_IM, STORE_FIELD, &Settings.VerticalThreshold, FT_DOUBLE, 4, 1, nullptr, RULE_NONE, 0},
    LOGS("Integrity Monitor", "im.log", IN_IM, 4),
    {"Integrity Monitor", "im.warnings",         IN_IM, STORE_CHOICE16, &Settings.AutoWarnings, FT_CHOICE, 0, 2, NoYes, RULE_NONE, 0},
    {"Integrity Monitor", "im.warning-delay",    IN_IM, STORE_FIELD, &Settings.WarningDelay,   FT_INT, 3, 0, nullptr, RULE_NONE, 0},
    {"Integrity Monitor", "im.repeat-interval",  IN_IM, STORE_FIELD, &Settings.RepeatInterval, FT_INT, 3, 0, nullptr, RULE_NONE, 0},
    {"Way Point", "waypoint.latitude",          IN_CDU, STORE_FIELD, &Settings.WayPointLat, FT_LAT, 13, 5, nullptr, RULE_NONE, 0},
    {"Way Point", "waypoint.longitude",         IN_CDU, STORE_FIELD, &Settings.WayPointLon, FT_LON, 14, 5, nullptr, RULE_NONE, 0},
    {"Way Point", "waypoint.display",           IN_CDU, STORE_CHOICE8, &Settings.WayPointDisplay, FT_CHOICE, 0, 2, DisableEnable, RULE_NONE, 0},
    {"Way Point", "waypoint.centre-latitude",   IN_CDU, STORE_FIELD, &Settings.TruthLat,    FT_LAT, 13, 5, nullptr, RULE_NONE, 0},
    {"Way Point", "waypoint.centre-longitude",  IN_CDU, STORE_FIELD, &Settings.TruthLon,    FT_LON, 14, 5, nullptr, RULE_NONE, 0},
    {"Initialization", "init.almanac-file",           IN_CDU, STORE_FIELD, Settings.AlmanacFile[0], FT_TEXT, 30, 0, nullptr, RULE_NONE, 0},
    {"Initialization", "init.navigator-almanac-file", IN_IM,  STORE_FIELD, Settings.AlmanacFile[0], FT_TEXT, 30, 0, nullptr, RULE_NONE, 0},
    {"Initialization", "init.reference-almanac-file", IN_IM,  STORE_FIELD, Settings.AlmanacFile[1], FT_TEXT, 30, 0, nullptr, RULE_NONE, 0},
};
#undef LOGS

static int InThisProgram(const SettingName* r) { return r->Programs & (ImMode ? IN_IM : IN_CDU); }

static FldDesc FieldOf(const SettingName* r, void* value) {
    FldDesc f = {};
    f.value = value ? value : r->Value;
    f.label = r->Name;
    f.width = r->Width;
    f.prec = r->Prec;
    f.type = r->Type;
    return f;
}

static int ChoiceOf(const SettingName* r) {
    return r->Store == STORE_CHOICE16 ? *(const int16_t*)r->Value : *(const uint8_t*)r->Value;
}

// The value as its form shows it, without the blanks that fill the field.
static void ValueText(const SettingName* r, const void* value, char* out) {
    out[0] = 0;
    if (r->Type == FT_CHOICE) {
        int c = ChoiceOf(r);
        if (c >= 0 && c < r->Prec) StrCopyN(out, r->Choices[c], FIELD_BUF);
        return;
    }
    FldDesc f = FieldOf(r, (void*)value);
    Fld2C(out, &f, nullptr, 0);
    if (r->Type != FT_TEXT) {
        TrimRight(out);
        int lead = 0;
        while (out[lead] == ' ') lead++;
        memmove(out, out + lead, strlen(out + lead) + 1);
    }
    for (char* p = out; *p; p++)
        if ((unsigned char)*p < ' ') *p = '?';   // a damaged file's bytes stay on their line
}

void ShowSettings(FILE* out) {
    const char* group = nullptr;
    for (const SettingName& r : SettingNames) {
        if (!InThisProgram(&r)) continue;
        if (!group || strcmp(group, r.Group) != 0) {
            fprintf(out, "%s# %s\n", group ? "\n" : "", r.Group);
            group = r.Group;
        }
        char text[FIELD_BUF];
        ValueText(&r, nullptr, text);
        if (r.Rule == RULE_MASKED && text[0]) StrCopyN(text, MASKED_VALUE_TEXT, sizeof text);
        fprintf(out, "%s =%s%s\n", r.Name, text[0] ? " " : "", text);
    }
}

// ---- --set -------------------------------------------------------------------------

static int Refuse(char* message, int size, const SettingName* r, const char* value, const char* why) {
    snprintf(message, size, "%s=%s: %s", r->Name, value, why);
    return 0;
}

static int EqualNoCase(const char* a, const char* b) {
    for (; *a && *b; a++, b++)
        if (tolower((unsigned char)*a) != tolower((unsigned char)*b)) return 0;
    return *a == *b;
}

// The choices the form offers: the CDU Port's later COM ports only with the
// debug functions on or when the setting already holds one of them.
static int OfferedChoices(const SettingName* r) {
    if (r->Rule == RULE_CDU_PORT && !Settings.EnableDebug && ChoiceOf(r) < PORTS_PLAIN) return PORTS_PLAIN;
    return r->Prec;
}

static int SetChoice(const SettingName* r, const char* value, char* message, int size) {
    if (IsBlank(value)) return 1;   // what a damaged file's choice shows as: kept
    int offered = OfferedChoices(r), found = -1;
    for (int i = 0; i < r->Prec; i++)
        if (EqualNoCase(value, r->Choices[i])) found = i;
    if (found < 0 || found >= offered) {
        char why[FIELD_BUF * 4] = "the choices are";
        for (int i = 0; i < offered; i++) {
            StrAppendN(why, i ? ", " : " ", sizeof why);
            StrAppendN(why, r->Choices[i], sizeof why);
        }
        if (found >= offered) StrAppendN(why, " (the others with pc.debug = Yes)", sizeof why);
        return Refuse(message, size, r, value, why);
    }
    if (r->Rule == RULE_DATA_PORT && found != 2 && found == Settings.CduPort)
        return Refuse(message, size, r, value, "is the CDU Port's own COM port (choose CDU Port)");
    if (r->Store == STORE_CHOICE16) *(int16_t*)r->Value = (int16_t)found;
    else *(uint8_t*)r->Value = (uint8_t)found;
    return 1;
}

// A log file name as its screen takes it: blanks removed, made absolute when
// that fits, a numeric extension written with three digits; no name, no logging.
static int SetLogFile(const SettingName* r, const char* value, char* message, int size) {
    LogFileSettings* s = &Settings.Log[r->Channel];
    if (strcmp(value, s->File) == 0) return 1;   // as the screen: a name left as it was is not set up again
    char name[sizeof s->File];
    StrCopyN(name, value, sizeof name);
    SqueezeBlanks(name);
    if (!*name) {
        s->File[0] = 0;
        s->Logging = 0;
        return 1;
    }
    if (!NormaliseFileName(name, (int)sizeof s->File - 1)) return Refuse(message, size, r, value, "the name does not fit the 40 characters of the field");
    StrCopyN(s->File, name, sizeof s->File);
    FindExt(r->Channel, 0);
    return 1;
}

static int SetText(const SettingName* r, const char* value, char* message, int size) {
    if (r->Rule == RULE_MASKED && *value && strspn(value, "*") == strlen(value)) return 1;   // the mask: kept
    char why[64];
    if ((int)strlen(value) > r->Width) {
        snprintf(why, sizeof why, "longer than the %d characters of the field", r->Width);
        return Refuse(message, size, r, value, why);
    }
    if (r->Rule == RULE_LOG_FILE) return SetLogFile(r, value, message, size);
    FldDesc f = FieldOf(r, nullptr);
    C2Fld(nullptr, &f, value);
    if (r->Rule == RULE_MASKED) TrimRight((char*)r->Value);
    return 1;
}

// A number or an angle: the editor takes at most the field's width; a blank
// entry changes nothing; a value that shows as the present one keeps it, so
// that what --show-settings printed changes nothing when set again.
static int SetNumber(const SettingName* r, const char* value, char* message, int size) {
    char why[64];
    if ((int)strlen(value) > r->Width) {
        snprintf(why, sizeof why, "longer than the %d characters of the field", r->Width);
        return Refuse(message, size, r, value, why);
    }
    if (IsBlank(value)) return 1;
    const char* end;
    double number;
    if (r->Type != FT_LAT && r->Type != FT_LON && (ReadRealText(value, &end, &number), end == value))
        return Refuse(message, size, r, value, "not a number");
    union { double d; float f; int32_t l; int16_t i; } scratch = {};
    FldDesc f = FieldOf(r, &scratch);
    if (!C2Fld(&scratch, &f, value)) return Refuse(message, size, r, value, "the field does not take this value");
    char now[FIELD_BUF], then[FIELD_BUF];
    ValueText(r, nullptr, now);
    ValueText(r, &scratch, then);
    if (strcmp(now, then) == 0) return 1;
    if (r->Rule == RULE_SCALE && scratch.l < PLOT_SCALE_MIN) return Refuse(message, size, r, value, "Minimum plot scale is 5 meters");
    if (r->Rule == RULE_NOT_NEGATIVE && scratch.i < 0) scratch.i = 0;
    if (r->Rule == RULE_LOG_SIZE && !(scratch.f >= 0.1f)) scratch.f = 0.0f;
    switch (r->Type) {
    case FT_INT:   *(int16_t*)r->Value = scratch.i; break;
    case FT_LONG:  *(int32_t*)r->Value = scratch.l; break;
    case FT_FLOAT: *(float*)r->Value = scratch.f; break;
    default:       *(double*)r->Value = scratch.d; break;
    }
    return 1;
}

int SetSettingByName(const char* assignment, char* message, int size) {
    const char* eq = strchr(assignment, '=');
    if (!eq) {
        snprintf(message, size, "%s: expected NAME=VALUE", assignment);
        return 0;
    }
    char name[64];
    int n = (int)(eq - assignment);
    while (n > 0 && assignment[n - 1] == ' ') n--;
    int spaced = n < (int)(eq - assignment);
    const char* start = assignment;
    while (*start == ' ' && start < eq) start++, n--;
    snprintf(name, sizeof name, "%.*s", n < 0 ? 0 : n, start);
    const char* value = eq + 1;
    if (spaced && *value == ' ') value++;   // "NAME = VALUE", as --show-settings prints it
    for (const SettingName& r : SettingNames) {
        if (!InThisProgram(&r) || strcmp(r.Name, name) != 0) continue;
        if (r.Type == FT_CHOICE) return SetChoice(&r, value, message, size);
        if (r.Type == FT_TEXT) return SetText(&r, value, message, size);
        return SetNumber(&r, value, message, size);
    }
    snprintf(message, size, "%s: no such setting (--show-settings lists them)", name);
    return 0;
}

// ---- the command -------------------------------------------------------------------

// Boxes that the checks open (a file name that does not fit) wait for an
// answer that comes after a cycle; nothing else runs here.
static void NoCycle() {}

int SettingsCommand(const char* argv0, const char* settingsFile, int show, int count, char** assignments) {
    Unattended = 1;
    KeyWaitCycle = NoCycle;
    SettingsDefaults(&Settings);
    BuildSettingsFileName(argv0, settingsFile);
    unsigned char bytes[SETTINGS_SIZE];
    char why[SETTINGS_PATH_MAX + 160];
    int state = InspectSettingsFile(bytes, why, sizeof why);
    if (state == SETTINGS_FILE_FAULT) {
        PlatWriteLine(PLAT_LINE_ERROR, count > 0 ? (StrAppendN(why, "; nothing was changed", sizeof why), why) : why);
        return 1;
    }
    if (state == SETTINGS_FILE_READ) SettingsFromBytes(&Settings, bytes);
    ApplySettings();
    unsigned char before[SETTINGS_SIZE], after[SETTINGS_SIZE];
    SettingsToBytes(&Settings, before);
    for (int i = 0; i < count; i++) {
        char message[512];
        if (!SetSettingByName(assignments[i], message, sizeof message)) {
            PlatWriteLine(PLAT_LINE_ERROR, message);
            if (state == SETTINGS_FILE_READ) PlatWriteLine(PLAT_LINE_INFO, "the settings file was not changed");
            return 2;
        }
    }
    SettingsToBytes(&Settings, after);
    if (count > 0 && (state == SETTINGS_FILE_MISSING || memcmp(before, after, SETTINGS_SIZE) != 0)) {
        ApplySettings();
        if (!WriteSettings()) return 1;   // its box said why
    }
    if (show) ShowSettings(stdout);
    return 0;
}
