// The settings record and its 636-byte file, the run-time flags derived from
// it, and the settings file name.
#include "app/settings.h"
#include "app/fatal.h"
#include "platform/files.h"
#include "tui/keys.h"
#include <errno.h>
#include <float.h>
#include <stddef.h>
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

const double SETTING_UNSET = -DBL_MAX;

SettingsBlock Settings;
uint8_t SettingsDirty;
uint8_t PortInUse[2];
int     DebugEnabled;
double  TruthCosLat = 1.0;
char    SettingsFileName[SETTINGS_PATH_MAX];
int     LogDrive[LOG_CHANNELS];
ReplaySourceRec ReplaySource[2];
int16_t ReplayActive;

static const char* const DefaultLogFiles[LOG_CHANNELS] = {
    "RVCDU.000", "DATALOG.000", "REFCDU.000", "REFDATA.000", "IMDATA.000"};

static void CopyText(char* dst, int size, const char* src) {
    memset(dst, 0, size);
    strncpy(dst, src, size - 1);
}

void SettingsDefaults(SettingsBlock* b) {
    memset(b, 0, sizeof *b);
    for (int c = 0; c < LOG_CHANNELS; c++) {
        b->Log[c].MaxSize = 0.0f;
        b->Log[c].Logging = 0;
        CopyText(b->Log[c].File, sizeof b->Log[c].File, DefaultLogFiles[c]);
        b->Log[c].Reserved = 3;
    }
    b->DisplayType = 0;
    b->CduPort = 0;
    b->DataPort = 1;
    b->CduBaud = 4;
    b->DataBaud = 4;
    b->DataOnControlPort = 1;
    b->AutoWarnings = 0;
    b->WarningDelay = 60;
    b->RepeatInterval = 30;
    b->TruthHeight = 0.0;
    b->HorizontalThreshold = 15.0;
    b->VerticalThreshold = 15.0;
    CopyText(b->DialString, sizeof b->DialString, "ATDT5550100");
    b->DialTimeout = 60;
    b->MaxRetries = 2;
    CopyText(b->ModemControlString, sizeof b->ModemControlString, "$PXKRG,");
    CopyText(b->AlmanacFile[0], sizeof b->AlmanacFile[0], "ALM.ALM");
    CopyText(b->AlmanacFile[1], sizeof b->AlmanacFile[1], "ALM.ALM");
    b->EnableDebug = 0;
    b->WayPointLat = SETTING_UNSET;
    b->WayPointLon = SETTING_UNSET;
    b->WayPointDisplay = 1;
    b->TruthLat = SETTING_UNSET;
    b->TruthLon = SETTING_UNSET;
    b->Scale = 30;
    memcpy(b->VersionText, "3.11  ", 6);
}

// Byte-level mapping of the record to the file: little-endian at fixed offsets.
static void PutBytes(unsigned char* out, int off, const void* src, int n) { memcpy(out + off, src, n); }
static void GetBytes(const unsigned char* in, int off, void* dst, int n) { memcpy(dst, in + off, n); }
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the settings file is little-endian");

// ORDER: one row per field of the file, in offset order; SettingsFieldTable
// drives both directions so that they cannot drift apart.
struct SettingsField { int Offset; int Size; size_t Member; };
#define SF(off, size, member) {off, size, offsetof(SettingsBlock, member)}
static const SettingsField SettingsFieldTable[] = {
    SF(240, 1, DisplayType),          SF(241, 1, Reserved241),
    SF(242, 2, CduPort),              SF(244, 2, DataPort),
    SF(246, 2, CduBaud),              SF(248, 2, DataBaud),
    SF(250, 2, DataOnControlPort),    SF(252, 2, AutoWarnings),
    SF(254, 2, WarningDelay),         SF(256, 2, RepeatInterval),
    SF(258, 8, TruthHeight),          SF(266, 8, HorizontalThreshold),
    SF(274, 8, VerticalThreshold),    SF(282, 75, DialString),
    SF(357, 13, Password1),           SF(370, 14, Password2),
    SF(384, 4, ModemMode),            SF(388, 2, DialTimeout),
    SF(390, 2, MaxRetries),           SF(392, 75, ModemControlString),
    SF(467, 80, AlmanacFile),         SF(547, 1, EnableDebug),
    SF(548, 8, WayPointLat),          SF(556, 8, WayPointLon),
    SF(564, 1, WayPointDisplay),      SF(565, 1, Reserved565),
    SF(566, 8, TruthLat),             SF(574, 8, TruthLon),
    SF(582, 4, Scale),                SF(586, 10, VersionText),
    SF(596, 40, StationName),
};
#undef SF

static void LogToBytes(const LogFileSettings* l, unsigned char* out, int base) {
    PutBytes(out, base + 0, &l->MaxSize, 4);
    PutBytes(out, base + 4, &l->Logging, 1);
    PutBytes(out, base + 5, l->File, 41);
    PutBytes(out, base + 46, &l->Reserved, 2);
}

static void LogFromBytes(LogFileSettings* l, const unsigned char* in, int base) {
    GetBytes(in, base + 0, &l->MaxSize, 4);
    GetBytes(in, base + 4, &l->Logging, 1);
    GetBytes(in, base + 5, l->File, 41);
    GetBytes(in, base + 46, &l->Reserved, 2);
}

void SettingsToBytes(const SettingsBlock* b, unsigned char out[SETTINGS_SIZE]) {
    memset(out, 0, SETTINGS_SIZE);
    for (int c = 0; c < LOG_CHANNELS; c++) LogToBytes(&b->Log[c], out, c * 48);
    for (const SettingsField& f : SettingsFieldTable)
        PutBytes(out, f.Offset, (const char*)b + f.Member, f.Size);
}

// Texts from a file are ended inside their field, so that a file of any
// content can be used safely.
static void TerminateTexts(SettingsBlock* b) {
    for (int c = 0; c < LOG_CHANNELS; c++) b->Log[c].File[sizeof b->Log[c].File - 1] = 0;
    b->DialString[sizeof b->DialString - 1] = 0;
    b->Password1[sizeof b->Password1 - 1] = 0;
    b->Password2[sizeof b->Password2 - 1] = 0;
    b->ModemControlString[sizeof b->ModemControlString - 1] = 0;
    b->AlmanacFile[0][39] = 0;
    b->AlmanacFile[1][39] = 0;
    b->VersionText[sizeof b->VersionText - 1] = 0;
    b->StationName[sizeof b->StationName - 1] = 0;
}

void SettingsFromBytes(SettingsBlock* b, const unsigned char in[SETTINGS_SIZE]) {
    for (int c = 0; c < LOG_CHANNELS; c++) LogFromBytes(&b->Log[c], in, c * 48);
    for (const SettingsField& f : SettingsFieldTable)
        GetBytes(in, f.Offset, (char*)b + f.Member, f.Size);
    TerminateTexts(b);
}

// ---- reading: what start-up found at the file ----------------------------

// A settings file that exists but cannot be read is never written over: the
// program runs on the defaults, says once why, and saves nothing. A damaged
// file (of another size) is kept beside as NAME.bad before the defaults
// replace it. What the exit must tell is kept here.
static char ReadFaultName[SETTINGS_PATH_MAX];   // empty when the file could be used or was missing
static char ReadFaultReason[128];
static int  ReadFaultShown;
static char KeptBadName[SETTINGS_PATH_MAX + 8];  // the NAME.bad kept this run; empty for none
static int64_t KeptBadSize;
static int  ChangesLost;                         // changed settings that a refused or failed write lost
static char WriteFault[SETTINGS_PATH_MAX + 240]; // the last failed write's message; empty after a success

// A settings file name that does not fit SETTINGS_PATH_MAX (a program deep
// in a folder near the system's path limit) is not cut into another file's
// name: the file then counts as unreadable and is never written.
static int NameTooLong;

static void SetName(const char* a, const char* b) {
    size_t la = strlen(a), lb = strlen(b);
    if (la + lb >= sizeof SettingsFileName) {
        NameTooLong = 1;
        la = la < sizeof SettingsFileName - 1 ? la : sizeof SettingsFileName - 1;
        lb = sizeof SettingsFileName - 1 - la < lb ? sizeof SettingsFileName - 1 - la : lb;
    }
    memcpy(SettingsFileName, a, la);
    memcpy(SettingsFileName + la, b, lb);
    SettingsFileName[la + lb] = 0;
}

// Nothing is known of the new file until it is read.
static void ForgetFileState() {
    ReadFaultName[0] = 0;
    KeptBadName[0] = 0;
    ChangesLost = 0;
    WriteFault[0] = 0;
}

// Whether the program runs from the folder it was built in: the build passes
// that folder in, it still holds CMake's cache file, and the program's own
// (resolved) folder is it or lies below it. An installed copy never does,
// however writable its folder (a package installed as root), nor does a copy
// of the build folder taken elsewhere.
static int RunFromBuildTree(const char* dir) {
#ifdef CDU_BUILD_DIR
    char build[PATH_MAX];
    if (!realpath(CDU_BUILD_DIR, build)) return 0;
    size_t n = strlen(build);
    if (strncmp(dir, build, n) != 0 || (dir[n] != 0 && dir[n] != '/')) return 0;
    char cache[PATH_MAX + 16];
    snprintf(cache, sizeof cache, "%s/CMakeCache.txt", build);
    return access(cache, F_OK) == 0;
#else
    (void)dir;
    return 0;
#endif
}

// The settings file: the program's own path with its extension replaced by
// ".DEF" for a program run from its build tree (when that folder is
// writable); otherwise in the user's configuration folder; "CDU.DEF" in the
// current folder for an empty argument 0.
void BuildSettingsFileName(const char* argv0, const char* explicitFile) {
    NameTooLong = 0;
    ForgetFileState();
    if (explicitFile && *explicitFile) {
        SetName(explicitFile, "");
        return;
    }
    if (!argv0 || !*argv0) {
        SetName("CDU.DEF", "");
        return;
    }
    char exe[SETTINGS_PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) {
        if (!realpath(argv0, exe)) snprintf(exe, sizeof exe, "%s", argv0);
    } else {
        exe[n] = 0;
    }
    BuildSettingsFileNameFor(exe);
}

void BuildSettingsFileNameFor(const char* program) {
    NameTooLong = 0;
    ForgetFileState();
    char exe[SETTINGS_PATH_MAX];
    snprintf(exe, sizeof exe, "%s", program);
    char* slash = strrchr(exe, '/');
    char* base = slash ? slash + 1 : exe;
    char* dot = strrchr(base, '.');
    if (dot && dot != base) *dot = 0;
    char name[SETTINGS_PATH_MAX + 8];
    snprintf(name, sizeof name, "/%s.DEF", base);   // exe is at most SETTINGS_PATH_MAX - 1 long
    char dir[SETTINGS_PATH_MAX];
    if (slash) {
        size_t len = (size_t)(slash - exe);
        memcpy(dir, exe, len);
        dir[len] = 0;
    } else {
        strcpy(dir, ".");
    }
    if (RunFromBuildTree(*dir ? dir : "/") && access(*dir ? dir : "/", W_OK) == 0) {
        SetName(dir, name);
        return;
    }
    const char* xdg = getenv("XDG_CONFIG_HOME");
    const char* home = getenv("HOME");
    char conf[SETTINGS_PATH_MAX];
    int fits;
    if (xdg && *xdg) fits = snprintf(conf, sizeof conf, "%s", xdg) < (int)sizeof conf;
    else fits = snprintf(conf, sizeof conf, "%s/.config", home && *home ? home : ".") < (int)sizeof conf;
    char cduDir[SETTINGS_PATH_MAX];
    if (!fits || snprintf(cduDir, sizeof cduDir, "%s/cdu", conf) >= (int)sizeof cduDir) {
        SetName(conf, name);
        NameTooLong = 1;
        return;
    }
    mkdir(conf, 0700);
    mkdir(cduDir, 0700);
    SetName(cduDir, name);
}

static void SetReadFault(const char* reason) {
    snprintf(ReadFaultName, sizeof ReadFaultName, "%s", SettingsFileName);
    snprintf(ReadFaultReason, sizeof ReadFaultReason, "%s", reason);
    ReadFaultShown = 0;
}

// Moves the damaged file (the link's target, when it is one) to NAME.bad.
static void KeepDamagedFile(int64_t size) {
    char real[SETTINGS_PATH_MAX];
    char bad[sizeof KeptBadName];
    if (!PlatResolveLinks(SettingsFileName, real, sizeof real)) {
        SetReadFault(PlatErrorText(errno));
        return;
    }
    if (snprintf(bad, sizeof bad, "%s.bad", real) >= (int)sizeof bad) {
        SetReadFault(PlatErrorText(ENAMETOOLONG));
        return;
    }
    if (PlatSys.Rename(real, bad) != 0) {
        char reason[sizeof ReadFaultReason];
        snprintf(reason, sizeof reason, "of another size; can not keep it as .bad: %s", PlatErrorText(errno));
        SetReadFault(reason);
        return;
    }
    snprintf(KeptBadName, sizeof KeptBadName, "%s", bad);
    KeptBadSize = size;
}

int16_t ReadSettings() {
    int16_t ok = 0;
    ForgetFileState();
    int64_t size = 0;
    unsigned char bytes[SETTINGS_SIZE + 1];
    int kind = NameTooLong ? -1 : PlatFileKind(SettingsFileName, &size);
    if (NameTooLong) SetReadFault(PlatErrorText(ENAMETOOLONG));
    else if (kind < 0) SetReadFault(PlatErrorText(errno));
    else if (kind == PLAT_FOLDER) SetReadFault(PlatErrorText(EISDIR));
    else if (kind == PLAT_OTHER_FILE) SetReadFault("not a regular file");
    else if (kind == PLAT_REGULAR_FILE) {
        int n = PlatReadWholeFile(SettingsFileName, bytes, sizeof bytes);
        if (n < 0) {
            SetReadFault(PlatErrorText(errno));
        } else if (n == SETTINGS_SIZE) {
            SettingsFromBytes(&Settings, bytes);
            ok = 1;
        } else {
            KeepDamagedFile(n < SETTINGS_SIZE ? n : size);
        }
    }
    ApplySettings();
    return ok;
}

int InspectSettingsFile(unsigned char bytes[SETTINGS_SIZE], char* why, int size) {
    int64_t length = 0;
    unsigned char buf[SETTINGS_SIZE + 1];
    const char* reason = nullptr;
    int kind = NameTooLong ? -1 : PlatFileKind(SettingsFileName, &length);
    if (NameTooLong) reason = PlatErrorText(ENAMETOOLONG);
    else if (kind < 0) reason = PlatErrorText(errno);
    else if (kind == PLAT_NO_FILE) return SETTINGS_FILE_MISSING;
    else if (kind == PLAT_FOLDER) reason = PlatErrorText(EISDIR);
    else if (kind == PLAT_OTHER_FILE) reason = "not a regular file";
    if (reason) {
        snprintf(why, size, "can not read the settings file %s: %s", SettingsFileName, reason);
        return SETTINGS_FILE_FAULT;
    }
    int n = PlatReadWholeFile(SettingsFileName, buf, sizeof buf);
    if (n < 0) {
        snprintf(why, size, "can not read the settings file %s: %s", SettingsFileName, PlatErrorText(errno));
        return SETTINGS_FILE_FAULT;
    }
    if (n != SETTINGS_SIZE) {
        snprintf(why, size, "the settings file %s is damaged: %lld bytes, not %d (remove it to start from the defaults)",
                 SettingsFileName, (long long)(n < SETTINGS_SIZE ? n : length), SETTINGS_SIZE);
        return SETTINGS_FILE_FAULT;
    }
    memcpy(bytes, buf, SETTINGS_SIZE);
    return SETTINGS_FILE_READ;
}

void ReportSettingsReadFault() {
    if (!ReadFaultName[0] || ReadFaultShown) return;
    ReadFaultShown = 1;
    char line[BOX_LINE_WIDTH + 1];
    FitPathLine(line, "Can not read ", ReadFaultName, ".");
    ErrorBox2(line, ReadFaultReason);
}

void ReportSettingsAtExit(FILE* out) {
    const char* program = ImMode ? "cdu-im" : "cdu";
    if (KeptBadName[0])
        fprintf(out, "%s: the settings file had %lld bytes, not %d: it is kept as %s and the defaults were used\n",
                program, (long long)KeptBadSize, SETTINGS_SIZE, KeptBadName);
    if (!ChangesLost) return;
    if (ReadFaultName[0])
        fprintf(out, "%s: settings not saved: %s could not be read (%s), so it was not written over\n", program,
                ReadFaultName, ReadFaultReason);
    else if (WriteFault[0])
        fprintf(out, "%s: settings not saved: %s\n", program, WriteFault);
}

static void RecomputeTruthCos() {
    if (Settings.TruthLat != SETTING_UNSET && isfinite(Settings.TruthLat))
        TruthCosLat = cos(Settings.TruthLat);
}

int WriteSettings() {
    if (ReadFaultName[0]) {   // the operator was told at start-up; nothing is written over
        ChangesLost = 1;
        return 0;
    }
    unsigned char bytes[SETTINGS_SIZE];
    SettingsToBytes(&Settings, bytes);
    if (!PlatWriteFileAtomic(SettingsFileName, bytes, SETTINGS_SIZE, 0600)) {
        int err = errno;
        char reason[200];
        snprintf(reason, sizeof reason, " to disc.: %s", PlatErrorText(err));
        snprintf(WriteFault, sizeof WriteFault, "Can not write %s%s", SettingsFileName, reason);
        ChangesLost = 1;
        char line[BOX_LINE_WIDTH + 1];
        FitPathLine(line, "Can not write ", SettingsFileName, reason);
        ErrorBox(line);
        return 0;
    }
    WriteFault[0] = 0;
    ChangesLost = 0;
    RecomputeTruthCos();
    return 1;
}

// Indices that select table rows are brought back into range, so that a
// damaged file can never make a later table look-up go out of bounds.
static void ClampIndex(int16_t* value, int count, int16_t fallback) {
    if (*value < 0 || *value >= count) *value = fallback;
}

void ApplySettings() {
    if (ImMode) {
        ClampIndex(&Settings.CduPort, 2, 0);
        Settings.DataPort = (int16_t)(1 - Settings.CduPort);
    } else {
        ClampIndex(&Settings.CduPort, 5, 0);
        ClampIndex(&Settings.DataPort, 5, 1);
    }
    ClampIndex(&Settings.CduBaud, 6, 4);
    ClampIndex(&Settings.DataBaud, 6, 4);
    ClampIndex(&Settings.ModemMode[1], 3, 0);
    Settings.ModemMode[0] = 0;
    PortInUse[0] = (Settings.CduPort != 2) || ReplaySource[0].Active;
    PortInUse[1] = (Settings.DataPort != 2) || ReplaySource[1].Active;
    DebugEnabled = Settings.EnableDebug ? 1 : 0;
    Settings.DataOnControlPort = (Settings.DataPort == 2 || ImMode == 1) ? 1 : 0;
    if (ImMode) {
        if (Settings.TruthLat == SETTING_UNSET) {
            Settings.TruthLat = 0.0;
            Settings.TruthLon = 0.0;
        }
        RecomputeTruthCos();
        Settings.WayPointLat = Settings.TruthLat;
        Settings.WayPointLon = Settings.TruthLon;
        Settings.WayPointDisplay = 1;
    }
}
