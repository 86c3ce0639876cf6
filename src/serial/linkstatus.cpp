// The link status (F3): for each PC port in use, five lines of what the
// driver knows of its link, drawn in a box over the screen and drawn again
// twice a second while the box is open, so that counters and ages stay
// current. The screen beneath comes back when the popup ends.
// Owns nothing beyond the box's lines while it is open.
#include "serial/linkstatus.h"

#include <cstdio>
#include <cstring>

#include "app/cycle.h"
#include "app/mode.h"
#include "app/settings.h"
#include "platform/console.h"
#include "serial/uart.h"
#include "tui/keys.h"
#include "tui/screen.h"

enum { LINK_WIDTH = 72 };              // a line of the box, inside its frame and margins
enum { LINK_LINES_MAX = 14 };          // two ports of five lines, a blank between, the hint
enum { LINK_TOP = 7 };
enum { SCREEN_LINK_STATUS = 19 };      // CurrentScreen while the box is open
enum { GRAPHICS_LAYOUT = 2, LAYOUT_COVERED = 3 };
enum { CHOICE_NONE = 2 };
static const double REDRAW_S = 0.5;
static const double AGE_TENTHS_S = 10.0;   // younger ages are shown to a tenth of a second

typedef char LinkLine[LINK_WIDTH + 1];

static int PortChoice(int p) { return p == 0 ? Settings.CduPort : Settings.DataPort; }
static int InUse(int p) { return PortChoice(p) != CHOICE_NONE || ReplaySource[p].Active; }

static const char* Role(int p) {
    if (p == 0) return ImMode ? "Navigator" : "control port";
    return ImMode ? "Reference Station" : "data port";
}

// The device, shortened at its start when the line has no room for it.
static void DeviceLine(LinkLine out, int p) {
    const SerialPort* port = &Ports[p];
    char before[32], after[24], line[LINK_WIDTH * 2];
    snprintf(before, sizeof before, "%-6.7s %-18s ", port->Name, Role(p));
    snprintf(after, sizeof after, "  %d 8N1", BaudRates[port->BaudIndex]);
    const char* device = ReplaySource[p].Active ? ReplaySource[p].Path : PortDeviceName(p);
    int room = LINK_WIDTH - (int)strlen(before) - (int)strlen(after);
    int length = (int)strlen(device);
    if (length <= room) snprintf(line, sizeof line, "%s%-*s%s", before, room, device, after);
    else snprintf(line, sizeof line, "%s...%s%s", before, device + length - (room - 3), after);
    snprintf(out, LINK_WIDTH + 1, "%.*s", LINK_WIDTH, line);
}

// Open or closed, and for a link that is down what happens and why.
static void StateLine(LinkLine out, int p) {
    const SerialPort* port = &Ports[p];
    const char* device = PortDeviceName(p);
    int tcp = strncmp(device, "tcp:", 4) == 0, sim = strncmp(device, "sim:", 4) == 0;
    const char* reason = port->LinkReason[0] ? port->LinkReason : "no reason given";
    if (ReplaySource[p].Active)
        snprintf(out, LINK_WIDTH + 1, "       replaying a file (nothing is sent)");
    else if (port->Base == 0 || !port->Initialised)
        snprintf(out, LINK_WIDTH + 1, "       closed: %s", reason);
    else if (port->DeviceLost && port->Gone)
        snprintf(out, LINK_WIDTH + 1, "       gone for good (restart with %s=DEVICE)", PortDeviceOption(p));
    else if (port->DeviceLost)
        snprintf(out, LINK_WIDTH + 1, "       %s: %s", tcp ? "reconnecting" : "reopening every 2 s", reason);
    else
        snprintf(out, LINK_WIDTH + 1, "       %s", tcp ? "connected" : sim ? "open (simulated unit)" : "open");
}

static void AgeText(char* out, int size, int p) {
    double at = Links[p].LastLineAt;
    if (at < 0) snprintf(out, size, "none yet");
    else if (timenow - at < AGE_TENTHS_S) snprintf(out, size, "%.1f s ago", timenow - at);
    else snprintf(out, size, "%.0f s ago", timenow - at);
}

// The five lines of port p.
static int PortLines(LinkLine* lines, int p) {
    const LinkCounters* l = &Links[p];
    const SerialPort* port = &Ports[p];
    char age[24];
    AgeText(age, sizeof age, p);
    DeviceLine(lines[0], p);
    StateLine(lines[1], p);
    char text[LINK_WIDTH * 2];
    snprintf(text, sizeof text, "       received %10llu bytes %8llu sentences  last %s",
             (unsigned long long)l->BytesIn.load(), (unsigned long long)l->LinesIn.load(), age);
    snprintf(lines[2], LINK_WIDTH + 1, "%.*s", LINK_WIDTH, text);
    snprintf(lines[3], LINK_WIDTH + 1, "       sent     %10llu bytes %8llu sentences",
             (unsigned long long)l->BytesOut, (unsigned long long)l->LinesOut);
    int open = port->Base != 0 && port->Initialised && !port->DeviceLost;
    snprintf(lines[4], LINK_WIDTH + 1, "       checksum errors %llu   overruns %llu   XOFF %s   carrier %s",
             (unsigned long long)l->ChecksumErrors, (unsigned long long)l->BytesLost.load(),
             port->XoffHeld.load() ? "held" : "no", !open ? "-" : CarrierDetect(&Ports[p]) ? "yes" : "no");
    return 5;
}

// Every line of the box; gives their count.
static int LinkLines(LinkLine* lines) {
    int n = 0;
    for (int p = 0; p < 2; p++) {
        if (!InUse(p)) continue;
        if (n > 0) lines[n++][0] = 0;
        n += PortLines(lines + n, p);
    }
    if (n == 0) snprintf(lines[n++], LINK_WIDTH + 1, "No PC port is in use (PC Setup chooses them).");
    lines[n++][0] = 0;
    snprintf(lines[n++], LINK_WIDTH + 1, "<Esc> closes this box.");
    return n;
}

void LinkStatusText(char* out, int size) {
    LinkLine lines[LINK_LINES_MAX];
    int n = LinkLines(lines), used = 0;
    if (size > 0) out[0] = 0;
    for (int i = 0; i < n; i++) {
        int w = snprintf(out + used, size - used, "%s\n", lines[i]);
        if (w < 0 || w >= size - used) break;
        used += w;
    }
}

// Writes the lines into the box, each over the whole width so that a
// shorter value leaves nothing of a longer one behind.
static void DrawLines(int top, int left) {
    LinkLine lines[LINK_LINES_MAX];
    int n = LinkLines(lines);
    SetColour(ColourScheme[SLOT_BOX_TEXT]);
    for (int i = 0; i < n; i++) {
        char padded[LINK_WIDTH];
        size_t length = strnlen(lines[i], LINK_WIDTH);
        memset(padded, ' ', sizeof padded);
        memcpy(padded, lines[i], length);
        ConSetCursor(top + 1 + i, left + 2);
        ConWriteN(padded, LINK_WIDTH);
    }
}

void LinkStatus() {
    LinkLine lines[LINK_LINES_MAX];
    int n = LinkLines(lines);
    int top = LINK_TOP, bottom = LINK_TOP + n + 1;
    int left = 40 - (LINK_WIDTH + 4) / 2, right = left + LINK_WIDTH + 3;
    CurrentScreen = SCREEN_LINK_STATUS;
    KeyTopic = KEYS_LINK_STATUS;
    // The top status window stays on the screen and live above the box; over
    // the plot nothing draws until the plot is drawn again.
    if (TopWindowLayout == GRAPHICS_LAYOUT) TopWindowLayout = LAYOUT_COVERED;
    else KeepTopWindowRows();
    int wrap = ConWrap(0);
    SetColour(ColourScheme[SLOT_BOX]);
    ConSetWindow(top, left, bottom, right);
    ConClearWindow();
    FullWindow();
    BoxDouble(top, left, bottom, right);
    CentreText(top, 40, " Link Status ");
    double next = 0;
    for (;;) {
        if (timenow >= next) {
            DrawLines(top, left);
            next = timenow + REDRAW_S;
        }
        CycleWakeBy(next);
        BackgroundCycle();
        if (!KeyReady()) continue;
        if (GetKey() == KEY_ESC) break;
        Beep();
    }
    ConWrap(wrap);
}
