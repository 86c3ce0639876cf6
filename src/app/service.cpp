// The unattended run: its signal requests (log files reopened, status lines),
// the start-up checks that end it with one line, and the status report.
#include "app/service.h"

#include <cstring>

#include "app/cycle.h"
#include "app/mode.h"
#include "app/settings.h"
#include "logging/logging.h"
#include "monitor/monitor.h"
#include "platform/journal.h"
#include "platform/signals.h"
#include "receiver/state.h"
#include "serial/uart.h"
#include "tui/fields.h"
#include "tui/keys.h"

// Sets the flag and the line name first, then points the two hooks at the code that does the work:
// LogReopenAll for the log files, ServiceStatusReport for the status lines.
void ServiceStart(const char* program) {
    Unattended = 1;
    PlatLineProgram(program);
    LogReopenHook = LogReopenAll;
    StatusReportHook = ServiceStatusReport;
}

// Uses InspectSettingsFile because it changes nothing: a file of another size stays where it is,
// whereas ReadSettings would move it to NAME.bad. The bytes read are dropped; only the verdict
// counts.
int ServiceSettingsUsable() {
    unsigned char bytes[SETTINGS_SIZE];
    char why[SETTINGS_PATH_MAX + 160];
    if (InspectSettingsFile(bytes, why, sizeof why) != SETTINGS_FILE_FAULT) return 1;
    PlatWriteLine(PLAT_LINE_ERROR, why);
    return 0;
}

// A port fed by a replay file counts as in use but needs no device, so it can not fail this check.
int ServicePortsOpen() {
    for (int p = 0; p < 2; p++)
        if (PortInUse[p] && !ReplaySource[p].Active && !Ports[p].Initialised) return 0;
    return 1;
}

// ---- status ------------------------------------------------------------------------

static const char* const PortRoles[2][2] = {{"Navigator", "data port"}, {"Navigator", "Reference Station"}};
// Log channels by port, ended by -1; the CDU program's data log follows
// where the data come from.
static const char* const ChannelNames[LOG_CHANNELS] = {"control", "data", "control", "data", "IM data"};

// Adds to the text already in out, which must be NUL-terminated. What does not fit is cut: with
// size 100 and 99 characters present, nothing is added.
static void Append(char* out, int size, const char* format, const char* a = "", const char* b = "") {
    int n = (int)strlen(out);
    if (n < size - 1) snprintf(out + n, size - n, format, a, b);
}

static void AppendChannel(char* out, int size, int ch) {
    const LogFileSettings* s = &Settings.Log[ch];
    char text[160];
    if (!s->Logging || LogChannel[ch].Handle < 0)
        snprintf(text, sizeof text, "; %s log off", ChannelNames[ch]);
    else
        snprintf(text, sizeof text, "; %s log %s %lld bytes", ChannelNames[ch], s->File,
                 (long long)LogChannel[ch].Size);
    // The text goes in as an argument, not as the format, so a percent sign in a log file name is
    // printed as it stands.
    Append(out, size, "%s", text);
}

// In IM mode ch / 2 gives the port: channels 0 and 1 belong to port 0, 2 and 3 to port 1. Channel
// 4 would give 2, which is no port, so it is assigned to port 0 by hand.
static int ChannelOfPort(int ch, int port) {
    if (ImMode) return ch == 4 ? port == 0 : (ch / 2) == port;
    if (ch == 0) return port == 0;
    if (ch == 1) return Settings.DataOnControlPort ? port == 0 : port == 1;
    return 0;
}

static void AppendPosition(char* out, int size) {
    // One missing coordinate is enough to leave out the whole part, navigation mode and satellite
    // count included.
    if (NavFix.Latitude == NOVAL_DOUBLE || NavFix.Longitude == NOVAL_DOUBLE) {
        Append(out, size, "; no position");
        return;
    }
    char lat[16], lon[16], text[96];
    LatText(lat, NavFix.Latitude, 3);
    LonText(lon, NavFix.Longitude, 3);
    snprintf(text, sizeof text, "; position %s %s, nav mode %d, %d satellites", lat, lon, NavFix.NavMode,
             NavFix.SatsUsed);
    Append(out, size, "%s", text);
}

static void AppendMonitor(char* out, int size) {
    char text[200];
    snprintf(text, sizeof text, "; samples minute %d hour %d day %d week %d",
             (int)ErrorStats[IM_NORTH][IM_MINUTE].Count, (int)ErrorStats[IM_NORTH][IM_HOUR].Count,
             (int)ErrorStats[IM_NORTH][IM_DAY].Count, (int)ErrorStats[IM_NORTH][IM_WEEK].Count);
    Append(out, size, "%s", text);
    // A negative value means nothing was sent and must be caught before it indexes the text table.
    if (LastSentCondition < 0) Append(out, size, "; no warning sent");
    else Append(out, size, "; last warning sent: %s", WarningConditionTexts[LastSentCondition]);
}

void ServiceStatusLine(int port, char* out, int size) {
    // Append finds its place with strlen, so out has to start as an empty string.
    out[0] = 0;
    // The first test that holds names the state, so the communication flag is consulted only for a
    // port whose device is open and present.
    const SerialPort* sp = &Ports[port];
    // The CDU program's data port carries no positions: no silence to tell.
    const char* state = !sp->Initialised ? "no device"
                        : sp->DeviceLost  ? "device gone, reopening"
                        : !ImMode && port == 1     ? "device open"
                        : UnitState[port].CommLost ? "communication lost"
                                                   : "communication ok";
    char head[96];
    snprintf(head, sizeof head, "port %d (%s, %s): %s", port, PortRoles[ImMode ? 1 : 0][port], sp->Name, state);
    Append(out, size, "%s", head);
    if (port == 0) AppendPosition(out, size);
    for (int ch = 0; ch < LOG_CHANNELS; ch++)
        if (ChannelOfPort(ch, port)) AppendChannel(out, size, ch);
    if (ImMode && port == 0) AppendMonitor(out, size);
}

void ServiceStatusReport() {
    for (int p = 0; p < 2; p++) {
        if (!PortInUse[p]) continue;
        char line[PLAT_LINE_MAX - 80];
        ServiceStatusLine(p, line, sizeof line);
        BoxLineHook(PLAT_LINE_INFO, line);
    }
}
