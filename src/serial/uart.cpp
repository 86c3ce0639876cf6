// The serial port driver: sets each port up from the settings on the device
// behind its PC port choice, fills the receive rings (through the device's
// receive thread, or the simulated unit's pump), and sends text polled,
// honouring XON/XOFF from the unit. A port with Base 0 does nothing.
// Tells at once, on row 25, when a link goes or comes back.
// Owns PortDefinitions, Ports, Rings, Links, the device names of the port
// choices and the list of ports whose line settings could not be put back.
#include "serial/uart.h"
#include "app/cycle.h"
#include "app/fatal.h"
#include "app/mode.h"
#include "app/settings.h"
#include "platform/serialdev.h"
#include "platform/console.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include <cerrno>
#include <cstdio>
#include <cstring>

// ORDER: the settings' port indices (CDU port 0..3, data port 0..4).
const PortDefinition PortDefinitions[PORT_CHOICES] = {
    {"COM1",   0x3F8, 4, 0},
    {"COM2",   0x2F8, 3, 1},
    {"None",   0,     0, 0},
    {"COM3-5", 0x3E8, 5, 2},
    {"COM4-2", 0x2E8, 2, 3},
};
const int BaudRates[BAUD_CHOICES] = {300, 1200, 2400, 4800, 9600, 19200};

SerialPort   Ports[2];
ReceiveRing* Rings[2];
LinkCounters Links[2];
void (*SerialLinkNotice)(const char* text) = ShowStatusLine;
int (*SerialOpenErrorBox)(const char* text1, const char* text2) = ErrorBox2;

// The box stays up during the connect, drawn on the terminal at once, since
// the program shows nothing else until the connect ends.
static void ConnectingBox(const char* text, int shown) {
    if (!shown) {
        ScrPut();
        return;
    }
    MsgBox(2, text, "Please wait.");
    ConFlush(1);
}
void (*SerialConnectingBox)(const char* text, int shown) = ConnectingBox;

enum { CHOICE_NONE = 2 };
enum { DEFAULT_BAUD_INDEX = 4 };            // 9600, the settings' default
enum { WALL_SLACK_MS = 2000 };              // bound of a wait while the program clock stands still
enum { REASON_MAX = LINK_REASON_MAX };
enum { RING_RESUME_ROOM = 4096 };           // a receive thread held back by a full ring reads on from here
static const double REOPEN_INTERVAL_S = 2.0;
static const double CONNECT_POLL_S = 0.02;          // a background connect is looked at this often
static const double TRANSMIT_TIMEOUT_S = 1.0;   // holding register, and XOFF without XON
static const double DROP_DTR_TIMEOUT_S = 1.0;
static const double BREAK_TIMEOUT_S = 5.0;

// ORDER: PortDefinitions.
static const char* const DefaultDevicePaths[PORT_CHOICES] = {
    "/dev/ttyS0", "/dev/ttyS1", "", "/dev/ttyS2", "/dev/ttyS3",
};
static char DevicePaths[PORT_CHOICES][PORT_DEVICE_MAX] = {
    "/dev/ttyS0", "/dev/ttyS1", "", "/dev/ttyS2", "/dev/ttyS3",
};
static uint8_t DeviceGiven[PORT_CHOICES];
// Per port record: the device used for a port choice that has none given ("" none).
static char SimulatedDevices[2][PORT_DEVICE_MAX];

struct RestoreFailure {
    uint8_t Failed;
    char    Reason[REASON_MAX];
};
static RestoreFailure RestoreFailures[PORT_CHOICES];
static int FailuresReported;

// ---- rings ---------------------------------------------------------------

void RingsAllocate() {
    for (int p = 0; p < 2; p++)
        if (!Rings[p]) Rings[p] = new ReceiveRing();
}


// Bytes that never reached the ring: both readers miss them.
static void MarkLost(ReceiveRing* r) {
    r->OverflowA.store(1);
    r->OverflowB.store(1);
}

int RingStoreBytes(int port, const unsigned char* bytes, int count) {
    if (port < 0 || port > 1 || !Rings[port] || count <= 0) return 0;
    ReceiveRing* r = Rings[port];
    if (!bytes) {
        MarkLost(r);
        return count;
    }
    uint32_t w = r->WriteIndex.load(std::memory_order_relaxed);
    uint32_t room = RingRoomAt(r, w);
    int taken = 0;
    for (; taken < count; taken++) {
        unsigned char ch = bytes[taken];
        if (ch == XON) { Ports[port].XoffHeld.store(0); continue; }
        if (ch == XOFF) { Ports[port].XoffHeld.store(1); continue; }
        if (room == 0) break;
        __atomic_store_n(&r->Data[w], ch, __ATOMIC_RELAXED);   // see RingPeek
        if (++w >= RING_SIZE) w = 0;
        room--;
    }
    r->WriteIndex.store(w, std::memory_order_release);
    return taken;
}

void RingStoreByte(int port, unsigned char ch) {
    if (port < 0 || port > 1 || !Rings[port]) return;
    if (RingStoreBytes(port, &ch, 1) == 1) return;
    // No room: the byte is lost, never the unread ones; the full readers are told.
    ReceiveRing* r = Rings[port];
    uint32_t w = r->WriteIndex.load(std::memory_order_relaxed);
    if (RingUnread(w, r->ReadA.load()) == RING_SIZE - 1) r->OverflowA.store(1);
    if (RingUnread(w, r->ReadB.load()) == RING_SIZE - 1) r->OverflowB.store(1);
}

void RingFeedByte(int port, unsigned char ch) {
    if (port < 0 || port > 1 || !Rings[port]) return;
    ReceiveRing* r = Rings[port];
    uint32_t w = r->WriteIndex.load(std::memory_order_relaxed);
    r->Data[w] = ch;
    r->WriteIndex.store(w + 1 >= RING_SIZE ? 0 : w + 1, std::memory_order_release);
}

// What a device hands to the ring, counted for the link status: the bytes
// stored and the line feeds among them (XON and XOFF act and are not data),
// and the bytes it lost. Bytes the program puts in the ring itself (a
// replay, the line feed that ends a half line at a loss) are not received.
static int StoreReceived(int port, const unsigned char* bytes, int count) {
    int taken = RingStoreBytes(port, bytes, count);
    if (port < 0 || port > 1 || taken <= 0) return taken;
    LinkCounters* l = &Links[port];
    if (!bytes) {
        l->BytesLost.fetch_add((uint64_t)taken, std::memory_order_relaxed);
        return taken;
    }
    uint64_t data = 0, lines = 0;
    for (int i = 0; i < taken; i++) {
        data += bytes[i] != XON && bytes[i] != XOFF;
        lines += bytes[i] == '\n';
    }
    l->BytesIn.fetch_add(data, std::memory_order_relaxed);
    if (lines) l->LinesIn.fetch_add(lines, std::memory_order_relaxed);
    return taken;
}

static int OpenDevice(SerialPort* port);

void RingDiscardReceived(int port) {
    if (port < 0 || port > 1 || !Rings[port]) return;
    int dev = OpenDevice(&Ports[port]);
    if (dev >= 0) SerDevDiscardInput(dev);
    ReceiveRing* r = Rings[port];
    uint32_t w = RingWriteIndex(port);
    r->ReadA = w;
    r->ReadB = w;
    r->OverflowA.store(0);
    r->OverflowB.store(0);
    r->CutPending = 0;
}

void ComErrorAdd(SerialPort* port, int32_t count) {
    if (count <= 0) return;
    int32_t c = port->ComErrorCount + count % COM_ERROR_WRAP;
    while (c >= COM_ERROR_WRAP) c -= COM_ERROR_WRAP;
    port->ComErrorCount = c;
}

// ---- devices of the port choices -------------------------------------------

int SetPortDevice(int choice, const char* device) {
    if (choice < 0 || choice >= PORT_CHOICES || choice == CHOICE_NONE || !device) return 0;
    if (strlen(device) >= PORT_DEVICE_MAX) return 0;
    strcpy(DevicePaths[choice], device);
    DeviceGiven[choice] = 1;
    return 1;
}

void ResetPortDevices() {
    for (int c = 0; c < PORT_CHOICES; c++) {
        strcpy(DevicePaths[c], DefaultDevicePaths[c]);
        DeviceGiven[c] = 0;
    }
    SimulatedDevices[0][0] = SimulatedDevices[1][0] = 0;
}

int SetSimulatedDevice(int port, const char* device) {
    if (port < 0 || port > 1 || !device || strlen(device) >= PORT_DEVICE_MAX) return 0;
    strcpy(SimulatedDevices[port], device);
    return 1;
}

// The device a port record opens: its choice's, unless the choice has none
// given and the port has a simulated one.
static const char* DeviceOfPort(const SerialPort* port) {
    int choice = port->Choice;
    if (choice >= 0 && choice < PORT_CHOICES && !DeviceGiven[choice] && SimulatedDevices[port->Index][0])
        return SimulatedDevices[port->Index];
    return PortDevice(choice);
}

const char* PortDevice(int choice) {
    if (choice < 0 || choice >= PORT_CHOICES) return "";
    return DevicePaths[choice];
}

const char* PortDeviceName(int port) {
    if (port < 0 || port > 1) return "";
    return DeviceOfPort(&Ports[port]);
}

// ORDER: PortDefinitions.
static const char* const DeviceOptions[PORT_CHOICES] = {"--com1", "--com2", "", "--com3", "--com4"};

const char* PortDeviceOption(int port) {
    if (port < 0 || port > 1 || Ports[port].Choice < 0 || Ports[port].Choice >= PORT_CHOICES) return "";
    return DeviceOptions[Ports[port].Choice];
}

static int IsTcpBridge(const char* path) { return strncmp(path, "tcp:", 4) == 0; }

// "COM1: " + the device + after, the device shortened at its start to fit a line.
static void TellLink(const SerialPort* port, const char* after) {
    char before[16], line[BOX_LINE_WIDTH + 1];
    snprintf(before, sizeof before, "%s: ", port->Name);
    FitPathLine(line, before, DeviceOfPort(port), after);
    SerialLinkNotice(line);
}

SimUnit* SerialSimUnit(int port) {
    if (port < 0 || port > 1 || !Ports[port].Initialised || Ports[port].Base == 0) return 0;
    return (SimUnit*)SerDevKindHandle(Ports[port].Device, "sim:");
}

// The open device of a port, or -1 (None, not set up, or gone away).
static int OpenDevice(SerialPort* port) {
    if (port->Base == 0 || !port->Initialised || port->DeviceLost) return -1;
    return port->Device;
}

// A wait that started at note (program clock) and wallStart (wall clock) has
// passed limit seconds: on the program clock, or well beyond it on the wall
// clock, so that no wait hangs while the program clock stands still.
static int WaitOver(double note, double limit, int64_t wallStart) {
    UpdateClock();
    if (timenow - note > limit) return 1;
    return SerDevWallMs() - wallStart > (int64_t)(limit * 1000) + WALL_SLACK_MS;
}

// ---- set-up and restore ------------------------------------------------------

// Copies a definition over a port record, as at every set-up.
static void CopyDefinition(SerialPort* port, int choice, int index) {
    if (choice < 0 || choice >= PORT_CHOICES) choice = CHOICE_NONE;
    const PortDefinition* d = &PortDefinitions[choice];
    memset(port->Name, 0, sizeof port->Name);
    strncpy(port->Name, d->Name, sizeof port->Name - 1);
    port->Base = d->Base;
    port->Irq = d->Irq;
    port->ComErrorCount = d->InitialErrors;
    port->XoffHeld.store(0);
    port->FifoPresent = 0;
    port->Initialised = 0;
    port->Device = -1;
    port->BaudIndex = DEFAULT_BAUD_INDEX;
    port->Index = index;
    port->Choice = choice;
    port->DeviceLost = 0;
    port->ReopenAt = 0;
    port->LineErrorsSeen = 0;
    port->Gone = 0;
    port->Connecting = -1;
    port->LinkReason[0] = 0;
    LinkCounters* l = &Links[index & 1];
    l->BytesIn.store(0);
    l->LinesIn.store(0);
    l->BytesLost.store(0);
    l->BytesOut = l->LinesOut = l->ChecksumErrors = l->LinesSeen = 0;
    l->LastLineAt = -1;
}

// Takes an opened device into use: receive, then the carriage return that
// every set-up sends.
static void AttachDevice(SerialPort* port, int dev) {
    port->Device = dev;
    port->DeviceLost = 0;
    port->LineErrorsSeen = 0;
    port->XoffHeld.store(0);
    // A replayed file is the ring's only writer: nothing received is stored.
    if (!ReplaySource[port->Index].Active && SerDevKind(dev) != SERDEV_KIND_SERVED)
        SerDevStartReceive(dev, StoreReceived, port->Index);
    SerDevSetDTR(dev, 1);
    SerDevWrite(dev, "\r", 1);
}

// Closes the port's device; a failed restore of an open device is kept for
// the exit report.
static void CloseDevice(SerialPort* port, int report) {
    if (port->Connecting >= 0) {   // a bridge's connect under way is given up
        SerDevClose(port->Connecting, 0, 0);
        port->Connecting = -1;
    }
    if (port->Device < 0) return;
    char reason[REASON_MAX];
    int lost = SerDevLost(port->Device);
    int ok = SerDevClose(port->Device, reason, sizeof reason);
    if (!ok && report && !lost && port->Choice >= 0 && port->Choice < PORT_CHOICES) {
        RestoreFailure* f = &RestoreFailures[port->Choice];
        f->Failed = 1;
        snprintf(f->Reason, sizeof f->Reason, "%s", reason);
    }
    port->Device = -1;
}

void Setcom(SerialPort* port, int baudIndex, int handler) {
    if (port->Initialised) {
        FatalError("Port already initialized in Setcom");
        // Going on: the device is set up afresh rather than opened twice.
        CloseDevice(port, 1);
        port->Initialised = 0;
    }
    if (port->Base == 0) return;
    RingsAllocate();
    if (baudIndex < 0 || baudIndex >= BAUD_CHOICES) baudIndex = DEFAULT_BAUD_INDEX;
    port->BaudIndex = baudIndex;
    port->Index = (handler == 0 || handler == 1) ? handler : (port == &Ports[1] ? 1 : 0);
    const char* path = DeviceOfPort(port);
    char reason[REASON_MAX];
    char notice[BOX_LINE_WIDTH + 1];
    int slow = strncmp(path, "tcp:", 4) == 0;   // a connect may take seconds
    if (slow) {
        char before[32];
        snprintf(before, sizeof before, "Connecting %s to ", port->Name);
        FitPathLine(notice, before, path, " ...");
        SerialConnectingBox(notice, 1);
    }
    int dev = SerDevOpen(path, BaudRates[baudIndex], SERDEV_CONNECT_MS, reason, sizeof reason);
    if (slow) SerialConnectingBox(notice, 0);
    if (dev < 0) {
        char text1[PORT_DEVICE_MAX + 32], text2[BOX_LINE_WIDTH + 1];
        snprintf(text1, sizeof text1, "Can not open %s (%s).", port->Name, path);
        snprintf(port->LinkReason, sizeof port->LinkReason, "%s", reason);
        // A bridge that is down now may come up: it is tried again as one
        // that went away would be. Any other device behaves as "None" until
        // it is set up again.
        char check[REASON_MAX];
        int retry = slow && SerDevCheckName(path, check, sizeof check);
        snprintf(text2, sizeof text2, "%.*s%s", retry ? BOX_LINE_WIDTH - 21 : BOX_LINE_WIDTH, reason,
                 retry ? "; retrying every 2 s." : "");
        SerialOpenErrorBox(text1, text2);
        if (!retry) {
            port->Base = 0;
            return;
        }
        UpdateClock();
        port->DeviceLost = 1;
        port->ReopenAt = timenow + REOPEN_INTERVAL_S;
        port->FifoPresent = 1;
        port->Initialised = 1;
        return;
    }
    port->XoffHeld.store(0);
    AttachDevice(port, dev);
    port->FifoPresent = 1;
    port->Initialised = 1;
}

void RestorePort(SerialPort* port) {
    if (port->Base == 0 || !port->Initialised) return;
    CloseDevice(port, 1);
    port->DeviceLost = 0;
    port->Initialised = 0;
}

void SETPORT(int port) {
    if (port != 0 && port != 1) {
        FatalErrorF("Illegal port #%i in SETPORT", port);
        return;
    }
    SerialPort* p = &Ports[port];
    RestorePort(p);
    CopyDefinition(p, port == 0 ? Settings.CduPort : Settings.DataPort, port);
    Setcom(p, port == 0 ? Settings.CduBaud : Settings.DataBaud, port);
}

void SetupPorts() {
    SETPORT(0);
    SETPORT(1);
    Settings.DataOnControlPort = (Settings.DataPort == CHOICE_NONE || ImMode == 1) ? 1 : 0;
}

void RestorePortByIndex(int index) {
    if (index == 0 || index == 1) RestorePort(&Ports[index]);
}

// ---- transmission and modem lines ----------------------------------------------

// The bytes and line ends that left for the link status.
static int16_t CountSent(const SerialPort* port, const char* text, int sent) {
    LinkCounters* l = &Links[port->Index & 1];
    l->BytesOut += (uint64_t)sent;
    for (int i = 0; i < sent; i++) l->LinesOut += text[i] == '\n';
    return (int16_t)sent;
}

int16_t TransmitText(SerialPort* port, const char* text) {
    if (port->Base == 0 || ReplayActive) return 0;
    int dev = OpenDevice(port);
    if (dev < 0) return 0;
    size_t length = strlen(text);
    int len = length > INT16_MAX ? INT16_MAX : (int)length;
    int sent = 0;
    while (sent < len) {
        UpdateClock();
        double note = timenow;
        int64_t wallStart = SerDevWallMs();
        while (port->XoffHeld.load()) {
            if (WaitOver(note, TRANSMIT_TIMEOUT_S, wallStart)) {
                port->XoffHeld.store(0);       // no XON within a second: go on as if it came
                SerDevHoldOutput(dev, 0);
            } else {
                SerDevNap(1);
            }
        }
        for (;;) {
            int n = SerDevWrite(dev, text + sent, len - sent);
            if (n > 0) { sent += n; break; }
            if (n < 0) return CountSent(port, text, sent);   // gone away; SerialService reopens it
            if (WaitOver(note, TRANSMIT_TIMEOUT_S, wallStart)) return CountSent(port, text, sent);
            SerDevWaitWritable(dev, 10);
        }
    }
    return CountSent(port, text, sent);
}

int PortLineOpen(const SerialPort* port) {
    if (ReplayActive) return 0;
    return port->Base == 0 || (port->Initialised && !port->DeviceLost && port->Device >= 0);
}

const char* PortLineClosedReason(const SerialPort* port) {
    if (ReplayActive) return "replaying";
    if (port->Base == 0 || !PortLineOpen(port)) return "port not open";
    return 0;
}

int CarrierDetect(SerialPort* port) {
    int dev = OpenDevice(port);
    return dev < 0 ? 0 : SerDevCarrier(dev);
}

int TransmitterEmpty(SerialPort* port) {
    int dev = OpenDevice(port);
    return dev < 0 ? 1 : SerDevOutputEmpty(dev);
}

int WaitTransmitterEmpty(SerialPort* port, double seconds) {
    UpdateClock();
    double start = timenow;
    int64_t wallStart = SerDevWallMs();
    while (!TransmitterEmpty(port) && !WaitOver(start, seconds, wallStart)) SerDevNap(1);
    return TransmitterEmpty(port);
}

void RaiseDTR(SerialPort* port) {
    int dev = OpenDevice(port);
    if (dev >= 0) SerDevSetDTR(dev, 1);
}

void dropDTR(SerialPort* port) {
    if (port->Base == 0) return;
    UpdateClock();
    double note = timenow;
    int64_t wallStart = SerDevWallMs();
    while (!TransmitterEmpty(port)) {
        if (WaitOver(note, DROP_DTR_TIMEOUT_S, wallStart)) {
            FatalError("UART timenow in \"dropDTR\"");
            break;
        }
        SerDevNap(1);
    }
    int dev = OpenDevice(port);
    if (dev >= 0) SerDevSetDTR(dev, 0);
}

void SendBreak(SerialPort* port) {
    int dev = OpenDevice(port);
    if (dev < 0) return;
    UpdateClock();
    double note = timenow;
    int64_t wallStart = SerDevWallMs();
    while (!TransmitterEmpty(port)) {
        if (WaitOver(note, BREAK_TIMEOUT_S, wallStart)) return;
        SerDevNap(1);
    }
    SerDevSetBreak(dev, 1);
    SerDevNap(20000 / BaudRates[port->BaudIndex] + 1);   // two characters of 10 bits
    SerDevSetBreak(dev, 0);
}

// ---- exit audit -------------------------------------------------------------------

void RecordSerialVectors() {
    memset(RestoreFailures, 0, sizeof RestoreFailures);
    FailuresReported = 0;
}

void ReportSerialVectors() {
    if (FailuresReported) return;
    FailuresReported = 1;
    for (int c = 0; c < PORT_CHOICES; c++) {
        if (!RestoreFailures[c].Failed) continue;
        printf("%s (%s): the saved line settings could not be put back (%s).\n", PortDefinitions[c].Name,
               DevicePaths[c], RestoreFailures[c].Reason);
    }
    fflush(stdout);
}

// ---- background upkeep ---------------------------------------------------------------

// A TCP bridge tried again: its connect goes on in the background, looked
// at every CONNECT_POLL_S, for as long as a connect at set-up may take.
// Gives the device once connected, else -1 (the reason in reason when the
// try has ended).
static int Reconnect(SerialPort* port, const char* path, char* reason, int size) {
    reason[0] = 0;
    if (port->Connecting < 0) {
        port->Connecting = SerDevConnectStart(path, reason, size);
        port->ConnectSince = timenow;
        if (port->Connecting < 0) return -1;
    }
    int done = SerDevConnectDone(port->Connecting, reason, size);
    if (done == 0 && timenow - port->ConnectSince < (double)SERDEV_CONNECT_MS * 0.001) {
        port->ReopenAt = timenow + CONNECT_POLL_S;
        return -1;
    }
    int dev = port->Connecting;
    port->Connecting = -1;
    if (done == 1) return dev;
    if (done == 0) snprintf(reason, size, "%s: %s", path, strerror(ETIMEDOUT));
    SerDevClose(dev, 0, 0);
    return -1;
}

// Tries to open a device that went away again, with the settings it had;
// says so when it is back.
static void Reopen(SerialPort* port) {
    char reason[REASON_MAX];
    const char* path = DeviceOfPort(port);
    int dev = IsTcpBridge(path) ? Reconnect(port, path, reason, sizeof reason)
                                : SerDevReopen(path, BaudRates[port->BaudIndex], 0, reason, sizeof reason);
    if (dev < 0) {
        if (port->Connecting >= 0) return;   // looked at again at ReopenAt
        if (!port->Gone) snprintf(port->LinkReason, sizeof port->LinkReason, "%s", reason);
        port->ReopenAt = timenow + REOPEN_INTERVAL_S;
        return;
    }
    AttachDevice(port, dev);
    port->LinkReason[0] = 0;
    TellLink(port, IsTcpBridge(path) ? " connected" : " open again");
}

// The device of an open port went away: closed, and tried again every 2 s.
// The operator is told at once; a pseudo-terminal does not come back, and
// the line says which option names its successor.
static void DeviceWentAway(SerialPort* port) {
    int dev = port->Device;
    SerDevLostReason(dev, port->LinkReason, sizeof port->LinkReason);
    port->Gone = SerDevIsPseudoTerminal(dev) ? 1 : 0;
    CloseDevice(port, 0);
    port->DeviceLost = 1;
    port->ReopenAt = timenow + REOPEN_INTERVAL_S;
    char after[64];
    if (port->Gone)
        snprintf(after, sizeof after, " has gone for good; restart with %s=DEVICE", PortDeviceOption(port->Index));
    else if (IsTcpBridge(DeviceOfPort(port)))
        snprintf(after, sizeof after, " closed, reconnecting");
    else
        snprintf(after, sizeof after, " has gone, reopening every 2 s");
    TellLink(port, after);
}

void SerialService() {
    for (int p = 0; p < 2; p++) {
        SerialPort* port = &Ports[p];
        if (port->Base == 0 || !port->Initialised) continue;
        if (port->DeviceLost) {
            if (timenow >= port->ReopenAt) Reopen(port);
            continue;
        }
        int dev = port->Device;
        if (dev < 0) continue;
        LinkCounters* l = &Links[p];
        uint64_t lines = l->LinesIn.load(std::memory_order_relaxed);
        if (lines != l->LinesSeen) {
            l->LinesSeen = lines;
            l->LastLineAt = timenow;
        }
        if (SerDevLost(dev)) {
            DeviceWentAway(port);
            // The loss ends a sentence it cut short, as a line feed would, so
            // that the half line cannot swallow the first sentence after the
            // reopen. The receive thread has stopped: the write index is final.
            if (Rings[p]) {
                Rings[p]->CutAt = RingWriteIndex(p);
                Rings[p]->CutPending = 1;
            }
            continue;
        }
        uint32_t errors = SerDevLineErrors(dev);
        if (errors != port->LineErrorsSeen) {
            ComErrorAdd(port, (int32_t)((errors - port->LineErrorsSeen) % COM_ERROR_WRAP));
            port->LineErrorsSeen = errors;
        }
        // A port that replays a file sends its device nothing and takes nothing
        // from it: a simulated unit there is left alone, rather than run on the
        // replay's clock only for its output to be thrown away.
        if (SerDevKind(dev) == SERDEV_KIND_SERVED) {
            if (!ReplaySource[p].Active) SerDevPump(dev, timenow, StoreReceived, p);
        } else if (SerDevWaitingForRoom(dev) && RingRoom(p) >= RING_RESUME_ROOM) SerDevRoomFreed(dev);
    }
}

double SerialNextDue(double now) {
    double due = 1e300;
    for (int p = 0; p < 2; p++) {
        int dev = OpenDevice(&Ports[p]);
        if (dev < 0 || SerDevKind(dev) != SERDEV_KIND_SERVED) continue;
        double d = SerDevNextDue(dev, now);
        if (d < due) due = d;
    }
    // A device that went away is tried again at its time.
    for (int p = 0; p < 2; p++)
        if (Ports[p].Base && Ports[p].Initialised && Ports[p].DeviceLost && Ports[p].ReopenAt < due)
            due = Ports[p].ReopenAt;
    return due;
}
