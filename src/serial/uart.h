// The serial port driver: one port record and one 40000-byte receive ring per
// port. A receive thread per open device plays the interrupt handler: it only
// stores bytes into the ring (XON/XOFF are acted on and never stored) and
// counts line errors; when the ring has no room it stops reading, so that
// unread bytes are never overwritten. Transmission is done by the main
// thread. A device that cannot be opened leaves the port as "None" (Base 0);
// one that goes away, and a TCP bridge that is down at set-up, are tried
// again by SerialService every 2 s.
// Owns PortDefinitions, the two SerialPort records and the two ReceiveRings.
#pragma once
#include <atomic>
#include <cstdint>

enum { RING_SIZE = 40000 };            // about 20 s at 19200 baud
enum { COM_ERROR_WRAP = 100000 };      // ComErrorCount shows 0 again after this many
enum { PORT_CHOICES = 5, BAUD_CHOICES = 6 };
enum { XON = 0x11, XOFF = 0x13 };
enum { LINK_REASON_MAX = 128 };        // the system's text of a link failure

struct SerialPort {
    char     Name[8];        // "COM1", "COM2", "None", "COM3-5", "COM4-2"
    uint16_t Base;           // 0: the port does not exist and every call does nothing
    int16_t  Irq;
    int32_t  ComErrorCount;  // characters received with a line error
    std::atomic<uint8_t> XoffHeld;   // 1 after XOFF, 0 after XON
    uint8_t  FifoPresent;
    uint8_t  Initialised;    // 1 between Setcom and RestorePort
    int      Device;         // platform device handle, -1 when closed
    int      BaudIndex;      // the rate it was set up with (for the reopen)
    int      Index;          // 0 or 1: which port record this is
    int      Choice;         // the PortDefinitions index it was set up from
    uint8_t  DeviceLost;     // 1 while an open device went away, or a TCP bridge was down at
                             // set-up; tried again every 2 s
    double   ReopenAt;       // timenow of the next reopen attempt
    uint32_t LineErrorsSeen; // the device's error count already added to ComErrorCount
    int      Connecting;     // a TCP bridge's connect under way in the background, -1 none
    double   ConnectSince;   // timenow when it started
    uint8_t  Gone;           // 1 for a pseudo-terminal that went away: it does not come back
    char     LinkReason[LINK_REASON_MAX];   // why the last open failed or the device went away
};

// What the link status shows of each port, counted from its set-up (a
// device that went away and came back goes on counting). The receive side
// is counted where bytes enter the ring, by the receive thread or the pump.
struct LinkCounters {
    std::atomic<uint64_t> BytesIn;     // bytes stored in the ring (XON and XOFF not counted)
    std::atomic<uint64_t> LinesIn;     // line feeds among them: sentences received
    std::atomic<uint64_t> BytesLost;   // overruns: bytes lost before the ring or for lack of room
    uint64_t BytesOut, LinesOut;       // sent by TransmitText; LinesOut counts line feeds
    uint64_t ChecksumErrors;           // received sentences whose checksum did not hold
    uint64_t LinesSeen;                // LinesIn at the last service pass
    double   LastLineAt;               // timenow of the pass that saw the last line; < 0: none yet
};
extern LinkCounters Links[2];

struct ReceiveRing {
    unsigned char Data[RING_SIZE];
    std::atomic<uint32_t> WriteIndex;    // advanced by the receive thread (release)
    // Read indices, owned by the main thread and stored (release) only after
    // the bytes before them were read; the receive thread loads them (acquire)
    // to know its room, and never stores past the reader furthest behind.
    std::atomic<uint32_t> ReadA;         // sentence assembly
    std::atomic<uint32_t> ReadB;         // raw-data logger
    std::atomic<uint8_t> OverflowA;
    std::atomic<uint8_t> OverflowB;
    // Where a device that went away cut the line short (main thread only):
    // sentence assembly ends its half line there, as at a line feed, while
    // the logs and the data views see only the bytes that were received.
    uint8_t  CutPending;
    uint32_t CutAt;
};

// Unread bytes of a reader whose index is read.
inline uint32_t RingUnread(uint32_t write, uint32_t read) {
    return write >= read ? write - read : write + RING_SIZE - read;
}

// The writer's room with its write index at write: a reader holds at most
// RING_SIZE - 1 unread bytes, so that a full ring never looks empty to it.
// Acquire loads: a reader has finished with the bytes before it publishes
// its index past them.
inline uint32_t RingRoomAt(const ReceiveRing* r, uint32_t write) {
    uint32_t a = RingUnread(write, r->ReadA.load(std::memory_order_acquire));
    uint32_t b = RingUnread(write, r->ReadB.load(std::memory_order_acquire));
    return RING_SIZE - 1 - (a > b ? a : b);
}

struct PortDefinition { const char* Name; uint16_t Base; int16_t Irq; int32_t InitialErrors; };
extern const PortDefinition PortDefinitions[PORT_CHOICES];
extern const int BaudRates[BAUD_CHOICES];      // 300 .. 19200
extern SerialPort   Ports[2];
extern ReceiveRing* Rings[2];                  // allocated once at start-up by RingsAllocate

// Allocates both rings, zeroed; later calls do nothing.
void RingsAllocate();
// The writer's room: how many more bytes it may store before it would reach
// the reader that is furthest behind (a reader holds at most RING_SIZE - 1
// unread bytes). A writer that has no room waits; it never overwrites unread bytes.
inline uint32_t RingRoom(int port) {
    if (port < 0 || port > 1 || !Rings[port]) return 0;
    const ReceiveRing* r = Rings[port];
    return RingRoomAt(r, r->WriteIndex.load(std::memory_order_relaxed));
}
// Stores received bytes in order as the interrupt handler does, as many as
// there is room for; XON and XOFF act and are never stored (they take no
// room). Gives how many of count were taken; the rest waits with the caller.
// A null bytes reports count bytes lost before they reached the ring (a
// device's overrun): both readers' overflow flags are set.
int RingStoreBytes(int port, const unsigned char* bytes, int count);
// One received byte; on a full ring the byte is lost (the unread ones are
// kept) and the overflow flag of each full reader is set.
void RingStoreByte(int port, unsigned char ch);
// Store one replayed byte: every byte is stored, no overflow check (the
// replay feed itself never feeds more than RingRoom).
void RingFeedByte(int port, unsigned char ch);
// A byte for a reader of its own that does not hold the writer back (the data
// views, the live pane, the modem link's scanners): such a reader may be
// overtaken, and then sees newer bytes, never a torn one (the receive thread
// stores every byte atomically).
inline unsigned char RingPeek(const ReceiveRing* r, uint32_t i) {
    return __atomic_load_n(&r->Data[i], __ATOMIC_RELAXED);
}
// Throws away everything received on the port so far (after the DOS shell):
// what its device held back while the ring was full, the unread bytes of
// both readers and both overflow flags.
void RingDiscardReceived(int port);
// Takes and clears the overflow flag of reader 0 (A) or 1 (B) at once, so
// that a loss flagged while a report is showing waits for the next report.
inline int RingTakeOverflow(int port, int reader) {
    if (port < 0 || port > 1 || !Rings[port]) return 0;
    std::atomic<uint8_t>& flag = reader == 0 ? Rings[port]->OverflowA : Rings[port]->OverflowB;
    // A plain load first: the exchange, a locked instruction, only when a flag is set.
    if (!flag.load(std::memory_order_relaxed)) return 0;
    return flag.exchange(0);
}
// Bytes waiting for reader A or B; reading them is the caller's, using ReadA/ReadB.
inline uint32_t RingWriteIndex(int port) {     // acquire load
    if (port < 0 || port > 1 || !Rings[port]) return 0;
    return Rings[port]->WriteIndex.load(std::memory_order_acquire);
}
// Adds line errors to ComErrorCount, which shows 0 again at COM_ERROR_WRAP.
void ComErrorAdd(SerialPort* port, int32_t count);

// Sets port 0 or 1 up from the settings (port choice and baud index).
void SETPORT(int port);
void SetupPorts();
void RestorePortByIndex(int index);
void Setcom(SerialPort* port, int baudIndex, int handler);
void RestorePort(SerialPort* port);
int16_t TransmitText(SerialPort* port, const char* text);
// 1 when a text given to TransmitText can reach the unit's line: no replay
// runs and the port's device is open (not gone away, not failed to open).
// A port of choice None has no device to lose and counts as open.
int  PortLineOpen(const SerialPort* port);
// Why a text given to TransmitText cannot reach the line: "replaying" or
// "port not open" (also a port of choice None, which has no line); 0 when
// it can.
const char* PortLineClosedReason(const SerialPort* port);
int  CarrierDetect(SerialPort* port);
int  TransmitterEmpty(SerialPort* port);
int  WaitTransmitterEmpty(SerialPort* port, double seconds);
void RaiseDTR(SerialPort* port);
void dropDTR(SerialPort* port);
// Holds the line in the break state for about two character times.
void SendBreak(SerialPort* port);
// Start and exit audit: ReportSerialVectors writes to standard output, once,
// each port whose saved line settings could not be put back at restore.
void RecordSerialVectors();
void ReportSerialVectors();
// Background upkeep: reopens a device that went away (every 2 s) and steps
// in-process simulated units. Called from every background cycle.
void SerialService();
// The program time by which SerialService must run again for the simulated
// units (their next output, or at once when they have input); very large
// when no port has one. Ports on a device wake the idle wait themselves.
double SerialNextDue(double now);
// Which device each PC port choice uses ("COM1".."COM4-2" -> /dev/ttyS0 ..
// /dev/ttyS3): a tty path, "tcp:HOST:PORT" or "sim:PRODUCT[,OPTION...]".
// SetPortDevice gives 0 for "None", a bad choice or a name that is too long.
// PortDevice gives "" for "None".
enum { PORT_DEVICE_MAX = 4096 };
int  SetPortDevice(int choice, const char* device);
const char* PortDevice(int choice);
// --simulate: the device that port 0 or 1 uses when its port choice has no
// device given by SetPortDevice (a "sim:" unit); "" for none. 0 for a bad
// port or a name that is too long.
int  SetSimulatedDevice(int port, const char* device);
// The default devices again, none given and none simulated.
void ResetPortDevices();
// The open-failure box ("Can not open COM1 (/dev/ttyS0)." over the reason);
// ErrorBox2 unless a test replaces it.
extern int (*SerialOpenErrorBox)(const char* text1, const char* text2);
// The notice while a TCP bridge connects at set-up ("Connecting COM1 to
// tcp:HOST:PORT ..."): shown (1) before the connect, taken down (0) after.
extern void (*SerialConnectingBox)(const char* text, int shown);
// The device that port 0 or 1 opens (its choice's, or the simulated one); "" for none.
const char* PortDeviceName(int port);
// The option that names the device of port 0 or 1's choice ("--com1" .. "--com4"; "" for None).
const char* PortDeviceOption(int port);
// One line at row 25 when a link goes or comes back ("COM1: tcp:HOST:PORT
// closed, reconnecting"); ShowStatusLine unless a test replaces it.
extern void (*SerialLinkNotice)(const char* text);
// The simulated unit behind a port (a "sim:" device), or 0 (tests).
struct SimUnit;
SimUnit* SerialSimUnit(int port);
