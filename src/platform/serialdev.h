// Serial devices behind the PC port choices: a tty (a PC port, a USB adapter,
// a pseudo-terminal), a raw TCP serial bridge ("tcp:HOST:PORT") or a device
// served inside the program by a registered device kind (the simulator's
// "sim:PRODUCT[,OPTION...]"). The serial driver sees only a small handle;
// every wait here has a time limit.
// Owns the device table (SERDEV_MAX entries), the table of registered device
// kinds (SERDEV_KINDS_MAX) and the receive threads.
#pragma once
#include <cstdint>

enum { SERDEV_MAX = 4 };             // two ports, each with at most one device, and room for a reopen
// SERDEV_KIND_SERVED: a device of a registered kind, pumped from the main thread.
enum { SERDEV_KIND_TTY = 1, SERDEV_KIND_TCP = 2, SERDEV_KIND_SERVED = 3 };
enum { SERDEV_CONNECT_MS = 3000 };   // time limit of a TCP connect at set-up
enum { SERDEV_KINDS_MAX = 4 };       // registered device kinds

// A device kind served inside the program, named by its prefix ("sim:").
// Every call comes from the main thread and returns at once; address is the
// device name after the prefix. Carrier and SetDTR may be null (always
// carrier; DTR ignored).
struct SerDevKindOps {
    const char* Prefix;
    // 1 when address names a device of this kind, else 0 with the reason in err.
    int   (*Check)(const char* address, char* err, int errSize);
    // An opaque handle of the opened device, or 0 with the reason in err.
    void* (*Open)(const char* address, char* err, int errSize);
    void  (*Close)(void* handle);
    // Bytes the program sent, taken at now (seconds of the program clock).
    void  (*Input)(void* handle, double now, const char* bytes, int count);
    // Copies at most cap bytes that the device sends by now into out; gives
    // the count. Called again while it gives cap.
    int   (*Output)(void* handle, double now, char* out, int cap);
    int   (*Carrier)(void* handle);
    void  (*SetDTR)(void* handle, int on);
    // Program time of the next output that the device has without input, so
    // that the device is stepped only then (and when the program sent it
    // something) and an idle program sleeps until then; may be null (stepped
    // in every pass, and every 10 ms while the program is idle).
    double (*NextDue)(void* handle);
    // The bit rate the program opened the device at; may be null.
    void  (*SetRate)(void* handle, int baud);
};
// Adds a device kind (the table keeps the pointer); gives 0 when the table
// is full or the prefix is taken.
int  SerDevRegisterKind(const SerDevKindOps* kind);
// 1 when name is a device name that SerDevOpen can try: a registered kind
// whose check accepts it, "tcp:HOST:PORT" with a port number, or a path.
// Else 0 with the reason in err. Opens nothing.
int  SerDevCheckName(const char* name, char* err, int errSize);

// Takes received bytes for the port's ring, in order, as many as it has room
// for, and gives how many it took (XON and XOFF are acted on and always
// taken). A null bytes reports count bytes lost before they were read (a
// device's overrun). Called from the receive thread, or from SerDevPump.
typedef int (*SerDevStoreFn)(int port, const unsigned char* bytes, int count);

// Opens path at baud (raw 8 data bits, no parity, 1 stop bit, no flow control
// in the kernel, DTR up and RTS down) with exclusive access. Gives the handle,
// or -1 with the reason in err ("in use", the system's error text, ...).
// connectMs limits the connect of a TCP bridge.
// A tty that is the controlling terminal of a session (a shell's or a
// login's terminal) is refused.
int  SerDevOpen(const char* path, int baud, int connectMs, char* err, int errSize);
// SerDevOpen for a device that went away while open: a pseudo-terminal is
// never opened again, since its name now belongs to another program's terminal.
int  SerDevReopen(const char* path, int baud, int connectMs, char* err, int errSize);
// A TCP bridge connected in the background, so that trying a bridge again
// never stalls the program (a bridge across a network answers in more than
// a few milliseconds): SerDevConnectStart starts the connect and gives the
// handle (-1 with the reason when it failed at once); SerDevConnectDone
// gives 1 once it is connected (the handle is then a TCP device like one
// that SerDevOpen gave), 0 while it goes on, -1 when it failed (the reason
// in err; close the handle). Nothing here waits.
int  SerDevConnectStart(const char* path, char* err, int errSize);
int  SerDevConnectDone(int dev, char* err, int errSize);
// Starts the receive thread of a tty or TCP device: bytes read go to
// store(port, ...). When the ring has no room, the thread stops reading (the
// kernel, the pseudo-terminal or TCP then holds the sender back) until
// SerDevRoomFreed. The idle wait is woken when a line end arrived, or a few
// milliseconds after bytes without one. XOFF also holds a tty's output
// queue, until XON or one second after the XOFF. A read error or end of file
// (adapter pulled out, bridge closed) ends the thread and marks the device
// lost. Served devices have no thread: SerDevPump feeds them.
// Gives 1 when the thread runs.
int  SerDevStartReceive(int dev, SerDevStoreFn store, int port);
// The ring of dev's port has room again: a receive thread that waits for
// room reads on. Cheap when the thread is not waiting (one atomic load).
void SerDevRoomFreed(int dev);
// Throws away what dev holds back for the ring: the receive thread's bytes
// that found no room, the device's input queue, a served device's unread
// output. Waits (briefly) until the receive thread has done so.
void SerDevDiscardInput(int dev);
// 1 while the receive thread holds bytes that the ring had no room for.
int  SerDevWaitingForRoom(int dev);
// Stops the thread, puts back the line settings and modem lines found at the
// open, gives up exclusive access and closes. Gives 1 when the saved settings
// were put back (or there were none to put back), else 0 with the reason in err.
int  SerDevClose(int dev, char* err, int errSize);
// Bytes accepted for sending (possibly fewer than count), 0 when the device
// cannot take more now, -1 when the device failed (it is then marked lost).
int  SerDevWrite(int dev, const char* buf, int count);
// Sleeps until the device can take more output, at most ms milliseconds.
void SerDevWaitWritable(int dev, int ms);
// 1 when nothing waits to be sent (the shift register too, where the device
// tells); 1 when the device cannot tell.
int  SerDevOutputEmpty(int dev);
// Data carrier detect: the modem line of a tty (1 when it has no modem
// lines, as a pseudo-terminal), 1 on a connected TCP bridge, what its kind
// says for a served device.
int  SerDevCarrier(int dev);
void SerDevSetDTR(int dev, int on);
// Holds (1) or releases (0) what waits in a tty's output queue; the receive
// thread holds it on XOFF and releases it on XON. Nothing on other kinds.
void SerDevHoldOutput(int dev, int hold);
void SerDevSetBreak(int dev, int on);
// 1 once the device went away (read error or end of file).
int  SerDevLost(int dev);
// Why it went away: the system's error text, or "closed by the bridge" (a
// TCP bridge's end of file), or "hung up".
void SerDevLostReason(int dev, char* err, int errSize);
// 1 for a pseudo-terminal slave: once its far end has closed it does not
// come back (SerDevReopen refuses it).
int  SerDevIsPseudoTerminal(int dev);
// Characters received with an overrun, parity or framing error since the
// open, from the kernel's counters where the device has them (else 0).
uint32_t SerDevLineErrors(int dev);
int  SerDevKind(int dev);
// The handle that the kind named by prefix gave at the open of dev, or 0
// when dev is not a device of that kind.
void* SerDevKindHandle(int dev, const char* prefix);
// Program time (seconds) by which SerDevPump must run again: now when the
// program sent the served device something or its output waits for room,
// else what the kind's NextDue says. A very large value for ttys and TCP.
double SerDevNextDue(int dev, double now);
// Moves what the program sent into the served device behind dev, advances it
// to now and gives every byte it sends by then to store(port, ...); what the
// ring has no room for waits in the device. A null store drops them.
// Returns at once, without a system call, unless the program sent the
// device something, its output waits for room, or its next output is due
// (SerDevNextDue): between its outputs a served device costs nothing.
// Nothing for ttys and TCP bridges.
void SerDevPump(int dev, double now, SerDevStoreFn store, int port);
// A short sleep for the driver's waits (milliseconds).
void SerDevNap(int ms);
// Whole-program fuzz runs on the test clock: when set, the driver's short
// waits (SerDevNap, and SerDevWaitWritable on a device that cannot take more)
// call it instead of sleeping, so that their time passes on that clock.
extern void (*SerDevWaitHook)(int ms);
// Opens and closes of devices so far: a whole-program fuzz run that kept the
// program's state tells from it whether its devices are still those it kept.
extern uint64_t SerDevOpenings;
// Whole-program fuzz runs: the served devices opened from now on talk through
// lines in memory instead of socket pairs (on 0: socket pairs again), with
// the same order and flow control, so that a pass that moves bytes makes no
// system call.
void SerDevServeInMemory(int on);
// Wall-clock milliseconds (monotonic), independent of the program clock, so
// that a wait is bounded even while the program clock stands still.
int64_t SerDevWallMs();

// Tests: the open call of tty paths, to inject errors that root never sees.
extern int (*SerDevOpenCall)(const char* path, int flags);
