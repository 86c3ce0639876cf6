// Serial devices: ttys, raw TCP bridges and devices of registered kinds
// (simulated units) behind one small handle. A receive thread per tty or TCP
// device plays the UART's receive interrupt; served devices are pumped from
// the main thread, with the program clock, so that tests with a hand-set
// clock stay deterministic.
// Owns Devices (SERDEV_MAX entries; a handle is an index into it) and Kinds.
#include "platform/serialdev.h"
#include "platform/clock.h"
#include "platform/idle.h"
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <pthread.h>
#include <algorithm>
#include <atomic>

enum { RECEIVE_CHUNK = 4096 };      // a pseudo-terminal hands over up to 4 KB at a time
enum { ROOM_RETRY_MS = 100 };        // a full ring is looked at again this often, signal or not
enum { LINE_WAKE_DELAY_MS = 5 };     // bytes without a line end wake the main thread after this
enum { XOFF_HOLD_MS = 1000 };
enum { DISCARD_WAIT_MS = 200 };      // a discard waits this long for the receive thread        // the tty's output queue is released this long after an XOFF
enum { HOST_MAX = 256 };
static const double SERVED_PUMP_S = 0.010;
enum { SERVED_DUE_ASK_MS = 2 };      // a served device's next output is asked at least this often

struct SerDev {
    int InUse;
    int Kind;
    int Fd;
    int FarFd;                       // served: the device's end of the socket pair
    int StopFd;                      // eventfd that ends the receive thread
    int RoomFd;                      // eventfd: the ring has room again
    std::atomic<int> WaitingForRoom; // the receive thread holds bytes the ring could not take
    std::atomic<int> DiscardAsked;   // the receive thread is to throw away what it holds
    int ServedSent;                  // served: the program sent bytes that the device has not taken
    int ServedHeld;                  // served: output waits in the socket pair for room in the ring
    double ServedDueAt;              // served: its next output of its own, as last asked
    int64_t ServedDueAskedMs;        // served: the pass clock (wall) when it was asked
    const SerDevKindOps* Served;     // the kind of a served device
    int InMemory;                    // served: its line is in MemoryLines, not a socket pair
    void* Handle;                    // what its Open gave
    double PumpedAt;                 // served: the clock of the last pump
    pthread_t Thread;                // a plain handle: nothing to tear down at exit
    int ThreadRunning;
    SerDevStoreFn Store;
    int Port;
    std::atomic<int> Lost;
    std::atomic<int> LostError;      // errno of the failure that lost it; 0: end of file or hang-up
    int IsPty;                       // a pseudo-terminal slave
    struct addrinfo* Addresses;      // TCP connect under way: the bridge's addresses
    struct addrinfo* Trying;         // ... and the one being tried; 0 once connected
    char Bridge[HOST_MAX + 24];      // "TCP bridge HOST port PORT", for its failures
    std::atomic<uint32_t> LineErrors;
    int HasIcount;
    uint32_t IcountBase;
    uint32_t OverrunBase;            // lost characters already reported
    int HasTermios;
    struct termios Saved;
    int HasModem;
    int SavedModem;
};

static SerDev Devices[SERDEV_MAX];
uint64_t SerDevOpenings;

// A served device's line in memory (SerDevServeInMemory): the bytes waiting
// each way, as the socket pair's buffers hold them. Allocated once, before
// any device opens, and never again: the device table refers to them by slot.
enum { MEMORY_LINE_SIZE = 64 * 1024 };
struct MemoryQueue { int Count; char Bytes[MEMORY_LINE_SIZE]; };
struct MemoryLine { MemoryQueue ToDevice, ToProgram; };
static MemoryLine* MemoryLines;   // SERDEV_MAX of them, once asked for
static int ServeInMemory;         // served devices opened now get a line in memory
static const SerDevKindOps* Kinds[SERDEV_KINDS_MAX];
static int KindCount;

static int DefaultOpen(const char* path, int flags) { return open(path, flags); }
int (*SerDevOpenCall)(const char* path, int flags) = DefaultOpen;

static SerDev* Dev(int dev) {
    if (dev < 0 || dev >= SERDEV_MAX || !Devices[dev].InUse) return 0;
    return &Devices[dev];
}

static void SetError(char* err, int errSize, const char* text) {
    if (err && errSize > 0) snprintf(err, errSize, "%s", text);
}

void (*SerDevWaitHook)(int ms) = nullptr;

void SerDevNap(int ms) {
    if (SerDevWaitHook) {
        SerDevWaitHook(ms);
        return;
    }
    struct timespec ts = {ms / 1000, (long)(ms % 1000) * 1000000L};
    nanosleep(&ts, 0);
}

int64_t SerDevWallMs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

static speed_t SpeedOf(int baud) {
    switch (baud) {
    case 300: return B300;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 19200: return B19200;
    default: return B9600;
    }
}

// Overrun, parity and framing errors so far, from the kernel's counters; lost
// counts the overruns alone (characters that never arrived).
static int ReadIcount(int fd, uint32_t* total, uint32_t* lost) {
    struct serial_icounter_struct ic;
    memset(&ic, 0, sizeof ic);
    if (ioctl(fd, TIOCGICOUNT, &ic) != 0) return 0;
    *lost = (uint32_t)ic.overrun + (uint32_t)ic.buf_overrun;
    *total = *lost + (uint32_t)ic.parity + (uint32_t)ic.frame;
    return 1;
}

static int FreeSlot() {
    for (int i = 0; i < SERDEV_MAX; i++)
        if (!Devices[i].InUse) return i;
    return -1;
}

static void ResetSlot(SerDev* d) {
    d->InUse = 0;
    d->Kind = 0;
    d->Fd = d->FarFd = d->StopFd = d->RoomFd = -1;
    d->WaitingForRoom.store(0);
    d->DiscardAsked.store(0);
    d->ServedSent = 0;
    d->ServedHeld = 0;
    d->ServedDueAt = -1e300;
    d->ServedDueAskedMs = 0;
    d->Served = 0;
    d->InMemory = 0;
    d->Handle = 0;
    d->ThreadRunning = 0;
    d->Store = 0;
    d->Port = 0;
    d->Lost.store(0);
    d->LostError.store(0);
    d->IsPty = 0;
    d->Addresses = d->Trying = 0;
    d->LineErrors.store(0);
    d->HasIcount = 0;
    d->IcountBase = 0;
    d->OverrunBase = 0;
    d->HasTermios = 0;
    d->HasModem = 0;
    d->SavedModem = 0;
}

// Text for an open that failed with err.
static void OpenErrorText(int e, char* err, int errSize) {
    if (e == EACCES || e == EPERM)
        snprintf(err, errSize, "%s - the user may need to be in the dialout group", strerror(e));
    else if (e == EBUSY || e == EWOULDBLOCK)
        SetError(err, errSize, "The device is in use by another program.");
    else
        SetError(err, errSize, strerror(e));
}

// Pseudo-terminal slaves: the UNIX98 majors, and the old BSD one.
static int IsPtySlaveDevice(const struct stat* st) {
    if (!S_ISCHR(st->st_mode)) return 0;
    unsigned m = major(st->st_rdev);
    return (m >= 136 && m <= 143) || m == 3;
}

// Whether a tty that went away may be opened again: only once its name is
// back, and never a pseudo-terminal, which does not come back once its far
// end closed (the same name later belongs to another program's terminal).
static int ReopenableTty(const char* path, char* err, int errSize) {
    struct stat st;
    if (stat(path, &st) != 0) {
        OpenErrorText(errno, err, errSize);
        return 0;
    }
    if (IsPtySlaveDevice(&st)) {
        SetError(err, errSize, "A pseudo-terminal that went away is not opened again.");
        return 0;
    }
    return 1;
}

// Whether process pid holds the tty that st describes open: 1 when one of its
// files is that tty, 0 when its files show the same device number only on
// another file system (a pseudo-terminal of another devpts instance, as in a
// container: the number alone does not tell instances apart), -1 when none
// of its files that can be looked at has that device number.
static int HoldsTerminal(const char* pid, const struct stat* st) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%.20s/fd", pid);
    DIR* dir = opendir(path);
    if (!dir) return -1;
    int held = -1;
    while (struct dirent* e = readdir(dir)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        char file[96];
        struct stat fs;
        snprintf(file, sizeof file, "/proc/%.20s/fd/%.20s", pid, e->d_name);
        if (stat(file, &fs) != 0 || !S_ISCHR(fs.st_mode) || fs.st_rdev != st->st_rdev) continue;
        if (fs.st_dev == st->st_dev) { held = 1; break; }
        held = 0;
    }
    closedir(dir);
    return held;
}

// The session whose controlling terminal is the tty that st describes, from
// the processes' records (the kernel tells TIOCGSID only to the session
// itself); 0 when there is none. The records give the terminal's device
// number only: for a pseudo-terminal the session's own files must show it
// on the same devpts instance, unless none of them can tell.
static int SessionOfTerminal(const struct stat* st) {
    unsigned ma = major(st->st_rdev), mi = minor(st->st_rdev);
    long want = (long)((mi & 0xff) | (ma << 8) | ((mi & ~0xffu) << 12));
    int pty = IsPtySlaveDevice(st);
    DIR* dir = opendir("/proc");
    if (!dir) return 0;
    int found = 0;
    while (struct dirent* e = readdir(dir)) {
        if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
        char path[64], line[512];
        snprintf(path, sizeof path, "/proc/%.20s/stat", e->d_name);
        int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        ssize_t n = read(fd, line, sizeof line - 1);
        close(fd);
        if (n <= 0) continue;
        line[n] = 0;
        const char* tail = strrchr(line, ')');   // the command name may hold blanks
        long session = 0, tty = 0;
        if (!tail || sscanf(tail + 1, " %*c %*d %*d %ld %ld", &session, &tty) != 2 || tty != want || session <= 0)
            continue;
        if (pty && HoldsTerminal(e->d_name, st) == 0) continue;   // another instance's terminal
        found = (int)session;
        break;
    }
    closedir(dir);
    return found;
}

// 0 when fd is a line that this program may set up; else 1 with the reason.
// A tty that is the controlling terminal of a session is a shell's or a
// login's terminal, and a reopen never takes a pseudo-terminal.
static int ForeignLine(int fd, int reopen, char* err, int errSize) {
    pid_t sid = 0;
    struct stat st;
    int known = fstat(fd, &st) == 0 && S_ISCHR(st.st_mode);
    if (ioctl(fd, TIOCGSID, &sid) != 0) sid = known ? SessionOfTerminal(&st) : 0;
    if (sid > 0) {
        snprintf(err, errSize, "In use as the terminal of a session (process %d).", (int)sid);
        return 1;
    }
    if (reopen && known && IsPtySlaveDevice(&st)) {
        SetError(err, errSize, "A pseudo-terminal that went away is not opened again.");
        return 1;
    }
    return 0;
}

static int OpenTty(SerDev* d, const char* path, int baud, int reopen, char* err, int errSize) {
    int fd = SerDevOpenCall(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) { OpenErrorText(errno, err, errSize); return 0; }
    if (ForeignLine(fd, reopen, err, errSize)) {
        close(fd);
        return 0;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        OpenErrorText(EWOULDBLOCK, err, errSize);
        close(fd);
        return 0;
    }
    if (tcgetattr(fd, &d->Saved) != 0) {
        snprintf(err, errSize, "Not a serial device (%s)", strerror(errno));
        close(fd);
        return 0;
    }
    d->HasTermios = 1;
    struct stat st;
    d->IsPty = fstat(fd, &st) == 0 && IsPtySlaveDevice(&st);
    ioctl(fd, TIOCEXCL);
    int lines = 0;
    if (ioctl(fd, TIOCMGET, &lines) == 0) { d->HasModem = 1; d->SavedModem = lines; }

    struct termios t = d->Saved;
    cfmakeraw(&t);
    t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | ISTRIP);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, SpeedOf(baud));
    cfsetospeed(&t, SpeedOf(baud));
    if (tcsetattr(fd, TCSANOW, &t) != 0) {
        snprintf(err, errSize, "Can not set the line (%s)", strerror(errno));
        ioctl(fd, TIOCNXCL);
        close(fd);
        return 0;
    }
    tcflush(fd, TCIOFLUSH);
    int dtr = TIOCM_DTR, rts = TIOCM_RTS;
    ioctl(fd, TIOCMBIS, &dtr);
    ioctl(fd, TIOCMBIC, &rts);
    d->HasIcount = ReadIcount(fd, &d->IcountBase, &d->OverrunBase);
    d->Fd = fd;
    d->Kind = SERDEV_KIND_TTY;
    return 1;
}

// "HOST:PORT" or "[HOST]:PORT" into its parts.
static int SplitHostPort(const char* address, char* host, int hostSize, const char** port) {
    const char* colon;
    if (address[0] == '[') {
        const char* close = strchr(address, ']');
        if (!close || close[1] != ':') return 0;
        if (close - address - 1 >= hostSize) return 0;
        memcpy(host, address + 1, close - address - 1);
        host[close - address - 1] = 0;
        colon = close + 1;
    } else {
        colon = strrchr(address, ':');
        if (!colon || colon - address >= hostSize) return 0;
        memcpy(host, address, colon - address);
        host[colon - address] = 0;
    }
    *port = colon + 1;
    return host[0] && (*port)[0];
}

// Connects fd to addr within ms milliseconds; 0 or an errno value.
static int ConnectWithin(int fd, const struct sockaddr* addr, socklen_t len, int ms) {
    if (connect(fd, addr, len) == 0) return 0;
    if (errno != EINPROGRESS) return errno;
    struct pollfd p = {fd, POLLOUT, 0};
    int r;
    do r = poll(&p, 1, ms); while (r < 0 && errno == EINTR);
    if (r == 0) return ETIMEDOUT;
    if (r < 0) return errno;
    int e = 0;
    socklen_t el = sizeof e;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &e, &el) != 0) return errno;
    return e;
}

// The options of a connected bridge.
static void TcpConnected(SerDev* d) {
    int one = 1;
    setsockopt(d->Fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setsockopt(d->Fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
}

static int OpenTcp(SerDev* d, const char* address, int connectMs, char* err, int errSize) {
    char host[HOST_MAX];
    const char* port;
    if (!SplitHostPort(address, host, sizeof host, &port)) {
        SetError(err, errSize, "Expected tcp:HOST:PORT for a TCP serial bridge.");
        return 0;
    }
    struct addrinfo hints, *list = 0;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    int g = getaddrinfo(host, port, &hints, &list);
    if (g != 0) {
        snprintf(err, errSize, "TCP bridge %s port %s: %s", host, port, gai_strerror(g));
        return 0;
    }
    int last = ECONNREFUSED;
    int fd = -1;
    for (struct addrinfo* a = list; a; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) { last = errno; continue; }
        last = ConnectWithin(fd, a->ai_addr, a->ai_addrlen, connectMs);
        if (last == 0) break;
        close(fd);
        fd = -1;
    }
    freeaddrinfo(list);
    if (fd < 0) {
        snprintf(err, errSize, "TCP bridge %s port %s: %s", host, port, strerror(last));
        return 0;
    }
    d->Fd = fd;
    d->Kind = SERDEV_KIND_TCP;
    TcpConnected(d);
    return 1;
}

// ---- a TCP connect that goes on in the background ---------------------------------

// Starts connects from d->Trying on, until one is under way or has worked;
// gives 1 then, 0 when every address failed (reason in err).
static int ConnectFrom(SerDev* d, int last, char* err, int errSize) {
    for (; d->Trying; d->Trying = d->Trying->ai_next) {
        struct addrinfo* a = d->Trying;
        int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) { last = errno; continue; }
        if (connect(fd, a->ai_addr, a->ai_addrlen) == 0 || errno == EINPROGRESS) {
            d->Fd = fd;
            return 1;
        }
        last = errno;
        close(fd);
    }
    SetError(err, errSize, strerror(last));
    return 0;
}

int SerDevConnectStart(const char* path, char* err, int errSize) {
    SetError(err, errSize, "");
    char host[HOST_MAX];
    const char* port;
    if (strncmp(path, "tcp:", 4) != 0 || !SplitHostPort(path + 4, host, sizeof host, &port)) {
        SetError(err, errSize, "Expected tcp:HOST:PORT for a TCP serial bridge.");
        return -1;
    }
    int slot = FreeSlot();
    if (slot < 0) { SetError(err, errSize, "Too many serial devices open."); return -1; }
    SerDev* d = &Devices[slot];
    ResetSlot(d);
    struct addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    int g = getaddrinfo(host, port, &hints, &d->Addresses);
    if (g != 0) {
        snprintf(err, errSize, "TCP bridge %s port %s: %s", host, port, gai_strerror(g));
        d->Addresses = 0;
        return -1;
    }
    d->Trying = d->Addresses;
    snprintf(d->Bridge, sizeof d->Bridge, "TCP bridge %s port %s", host, port);
    char reason[128];
    if (!ConnectFrom(d, ECONNREFUSED, reason, sizeof reason)) {
        snprintf(err, errSize, "TCP bridge %s port %s: %s", host, port, reason);
        freeaddrinfo(d->Addresses);
        ResetSlot(d);
        return -1;
    }
    d->Kind = SERDEV_KIND_TCP;
    d->InUse = 1;
    return slot;
}

int SerDevConnectDone(int dev, char* err, int errSize) {
    SerDev* d = Dev(dev);
    if (!d || d->Kind != SERDEV_KIND_TCP) { SetError(err, errSize, "no connect under way"); return -1; }
    if (!d->Trying) return 1;
    struct pollfd p = {d->Fd, POLLOUT, 0};
    if (poll(&p, 1, 0) == 0) return 0;
    int e = 0;
    socklen_t el = sizeof e;
    if (getsockopt(d->Fd, SOL_SOCKET, SO_ERROR, &e, &el) != 0) e = errno;
    if (e == 0) {
        d->Trying = 0;
        freeaddrinfo(d->Addresses);
        d->Addresses = 0;
        TcpConnected(d);
        return 1;
    }
    close(d->Fd);
    d->Fd = -1;
    d->Trying = d->Trying->ai_next;   // the bridge's next address, if it has one
    char reason[128];
    if (ConnectFrom(d, e, reason, sizeof reason)) return 0;
    if (err && errSize > 0) snprintf(err, errSize, "%s: %s", d->Bridge, reason);
    return -1;
}

// ---- registered device kinds ---------------------------------------------------

int SerDevRegisterKind(const SerDevKindOps* kind) {
    if (!kind || !kind->Prefix || !kind->Prefix[0] || KindCount >= SERDEV_KINDS_MAX) return 0;
    for (int i = 0; i < KindCount; i++)
        if (strcmp(Kinds[i]->Prefix, kind->Prefix) == 0) return Kinds[i] == kind;
    Kinds[KindCount++] = kind;
    return 1;
}

// The registered kind whose prefix begins name, or 0.
static const SerDevKindOps* KindOf(const char* name) {
    for (int i = 0; i < KindCount; i++)
        if (strncmp(name, Kinds[i]->Prefix, strlen(Kinds[i]->Prefix)) == 0) return Kinds[i];
    return 0;
}

void SerDevServeInMemory(int on) {
    if (on && !MemoryLines) MemoryLines = new MemoryLine[SERDEV_MAX];
    ServeInMemory = on;
}

static MemoryLine* MemoryLineOf(const SerDev* d) { return d->InMemory ? &MemoryLines[d - Devices] : 0; }

// The two ends of a served device's line, as send and recv on a non-blocking
// socket pair have them: far is the device's end. A line in memory gives -1
// with EAGAIN when it is full (send) or empty (recv).
static ssize_t LineSend(SerDev* d, int far, const char* buf, size_t count) {
    MemoryLine* line = MemoryLineOf(d);
    if (!line) return send(far ? d->FarFd : d->Fd, buf, count, MSG_NOSIGNAL);
    MemoryQueue* q = far ? &line->ToProgram : &line->ToDevice;
    size_t n = std::min(count, (size_t)(MEMORY_LINE_SIZE - q->Count));
    if (count > 0 && n == 0) {
        errno = EAGAIN;
        return -1;
    }
    memcpy(q->Bytes + q->Count, buf, n);
    q->Count += (int)n;
    return (ssize_t)n;
}

static ssize_t LineRecv(SerDev* d, int far, char* buf, size_t count, int peek) {
    MemoryLine* line = MemoryLineOf(d);
    if (!line) return recv(far ? d->FarFd : d->Fd, buf, count, peek ? MSG_PEEK : 0);
    MemoryQueue* q = far ? &line->ToDevice : &line->ToProgram;
    if (q->Count == 0) {
        errno = EAGAIN;
        return -1;
    }
    size_t n = std::min(count, (size_t)q->Count);
    memcpy(buf, q->Bytes, n);
    if (!peek) {
        memmove(q->Bytes, q->Bytes + n, q->Count - n);
        q->Count -= (int)n;
    }
    return (ssize_t)n;
}

// A served device talks through a socket pair (or a line in memory): the
// program writes and reads its end like any other device (with the same flow
// control), and SerDevPump moves the bytes between the far end and the kind's
// routines.
static int OpenServed(SerDev* d, const SerDevKindOps* kind, const char* address, int baud, char* err,
                      int errSize) {
    int sv[2] = {-1, -1};
    d->InMemory = ServeInMemory;
    if (MemoryLine* line = MemoryLineOf(d)) {
        line->ToDevice.Count = line->ToProgram.Count = 0;
    } else if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, sv) != 0) {
        SetError(err, errSize, strerror(errno));
        return 0;
    }
    void* handle = kind->Open(address, err, errSize);
    if (!handle) {
        if (sv[0] >= 0) close(sv[0]);
        if (sv[1] >= 0) close(sv[1]);
        return 0;
    }
    if (kind->SetRate) kind->SetRate(handle, baud);
    d->Served = kind;
    d->Handle = handle;
    d->Fd = sv[0];
    d->FarFd = sv[1];
    d->Kind = SERDEV_KIND_SERVED;
    return 1;
}

// ---- open ----------------------------------------------------------------------------

int SerDevCheckName(const char* name, char* err, int errSize) {
    SetError(err, errSize, "");
    if (!name || !name[0]) { SetError(err, errSize, "no device given"); return 0; }
    if (const SerDevKindOps* kind = KindOf(name)) return kind->Check(name + strlen(kind->Prefix), err, errSize);
    if (strncmp(name, "tcp:", 4) == 0) {
        char host[HOST_MAX];
        const char* port;
        char* end;
        long number = 0;
        if (SplitHostPort(name + 4, host, sizeof host, &port)) number = strtol(port, &end, 10);
        if (number < 1 || number > 65535 || *end) {
            SetError(err, errSize, "expected tcp:HOST:PORT with a port number 1..65535");
            return 0;
        }
        return 1;
    }
    if (strncmp(name, "sim:", 4) == 0) {
        SetError(err, errSize, "this program has no simulated devices");
        return 0;
    }
    return 1;
}

// Opens path into slot d; reopen refuses what may now be another program's line.
static int OpenInto(SerDev* d, const char* path, int baud, int connectMs, int reopen, char* err, int errSize) {
    if (const SerDevKindOps* kind = KindOf(path)) return OpenServed(d, kind, path + strlen(kind->Prefix), baud, err, errSize);
    if (strncmp(path, "tcp:", 4) == 0) return OpenTcp(d, path + 4, connectMs, err, errSize);
    if (reopen && !ReopenableTty(path, err, errSize)) return 0;
    return OpenTty(d, path, baud, reopen, err, errSize);
}

static int OpenSlot(const char* path, int baud, int connectMs, int reopen, char* err, int errSize) {
    SetError(err, errSize, "");
    int slot = FreeSlot();
    if (slot < 0) { SetError(err, errSize, "Too many serial devices open."); return -1; }
    SerDev* d = &Devices[slot];
    ResetSlot(d);
    if (!OpenInto(d, path, baud, connectMs, reopen, err, errSize)) { ResetSlot(d); return -1; }
    d->InUse = 1;
    SerDevOpenings++;
    return slot;
}

int SerDevOpen(const char* path, int baud, int connectMs, char* err, int errSize) {
    return OpenSlot(path, baud, connectMs, 0, err, errSize);
}

int SerDevReopen(const char* path, int baud, int connectMs, char* err, int errSize) {
    return OpenSlot(path, baud, connectMs, 1, err, errSize);
}

static void MarkLost(SerDev* d, int error) {
    d->LostError.store(error, std::memory_order_relaxed);
    d->Lost.store(1, std::memory_order_release);
    PlatIdleWake();
}

struct SerDev;
static int DrainNear(SerDev* d, SerDevStoreFn store, int port);

// State of one receive thread between its waits.
struct ReceiveState {
    unsigned char Buf[RECEIVE_CHUNK];
    int Start, Pending;        // read bytes the ring has not taken yet
    int64_t HoldUntil;         // wall ms at which an XOFF's output hold ends; -1 none
    int64_t AnnounceBy;        // wall ms by which stored bytes wake the main thread; -1 none
};

// Flow control acts at once, ahead of data that may still wait for room: XON
// and XOFF go to the store routine (which acts on them) and leave the
// buffer. XOFF also holds a tty's output queue, for at most XOFF_HOLD_MS.
static int TakeFlowControl(SerDev* d, ReceiveState* st, int n) {
    int kept = 0;
    for (int i = 0; i < n; i++) {
        unsigned char ch = st->Buf[i];
        if (ch != 0x11 && ch != 0x13) {
            st->Buf[kept++] = ch;
            continue;
        }
        if (d->Kind == SERDEV_KIND_TTY) {
            tcflow(d->Fd, ch == 0x13 ? TCOOFF : TCOON);
            st->HoldUntil = ch == 0x13 ? SerDevWallMs() + XOFF_HOLD_MS : -1;
        }
        d->Store(d->Port, &ch, 1);
    }
    return kept;
}

// Hands waiting bytes to the ring; a line end among them wakes the main
// thread at once, other bytes after LINE_WAKE_DELAY_MS.
static void StorePending(SerDev* d, ReceiveState* st) {
    if (st->Pending <= 0) return;
    int taken = d->Store(d->Port, st->Buf + st->Start, st->Pending);
    if (taken <= 0) return;
    int lineEnd = memchr(st->Buf + st->Start, '\n', taken) || memchr(st->Buf + st->Start, '\r', taken);
    st->Start += taken;
    st->Pending -= taken;
    if (lineEnd || st->Pending > 0) {
        PlatIdleWake();
        st->AnnounceBy = -1;
    } else if (st->AnnounceBy < 0) {
        st->AnnounceBy = SerDevWallMs() + LINE_WAKE_DELAY_MS;
    }
}

// How long the thread may sleep: until the XOFF hold ends, the stored bytes
// must be announced, or (while the ring is full) the next look at its room.
static int ReceiveTimeout(const ReceiveState* st) {
    int64_t now = SerDevWallMs(), until = -1;
    if (st->HoldUntil >= 0) until = st->HoldUntil;
    if (st->AnnounceBy >= 0 && (until < 0 || st->AnnounceBy < until)) until = st->AnnounceBy;
    if (st->Pending > 0 && (until < 0 || now + ROOM_RETRY_MS < until)) until = now + ROOM_RETRY_MS;
    if (until < 0) return -1;
    return until <= now ? 0 : (int)(until - now);
}

// Ends what is due: the XOFF hold, the announcement of stored bytes.
static void ReceiveTimers(SerDev* d, ReceiveState* st) {
    int64_t now = SerDevWallMs();
    if (st->HoldUntil >= 0 && now >= st->HoldUntil) {
        tcflow(d->Fd, TCOON);
        st->HoldUntil = -1;
    }
    if (st->AnnounceBy >= 0 && now >= st->AnnounceBy) {
        PlatIdleWake();
        st->AnnounceBy = -1;
    }
}

// Line errors for ComErrorCount; overruns are lost bytes, reported to the ring.
static void ReadLineErrors(SerDev* d) {
    uint32_t total, lost;
    if (!d->HasIcount || !ReadIcount(d->Fd, &total, &lost)) return;
    d->LineErrors.store(total - d->IcountBase);
    if (lost != d->OverrunBase) {
        d->Store(d->Port, 0, (int)(lost - d->OverrunBase));
        d->OverrunBase = lost;
    }
}

// Throws away what the thread holds and what the device holds back, and
// takes the overrun count as it is now: none of it was lost, it was discarded.
static void DiscardHeld(SerDev* d, ReceiveState* st) {
    st->Start = st->Pending = 0;
    st->AnnounceBy = -1;
    if (d->Kind == SERDEV_KIND_TTY) {
        tcflush(d->Fd, TCIFLUSH);
    } else {
        unsigned char sink[RECEIVE_CHUNK];
        while (read(d->Fd, sink, sizeof sink) > 0) {}
    }
    uint32_t total, lost;
    if (d->HasIcount && ReadIcount(d->Fd, &total, &lost)) d->OverrunBase = lost;
    d->WaitingForRoom.store(0);
    d->DiscardAsked.store(0);
}

// The receive interrupt's stand-in: reads what arrived while the ring has
// room for it, hands it to the store routine and wakes the idle wait; with
// the ring full it reads nothing until the main thread frees room, so that
// the sender is held back instead of unread bytes being overwritten. A read
// error or end of file ends it. It sleeps until something happens: no
// wake-up of its own while nothing arrives.
static void* ReceiveLoop(void* arg) {
    SerDev* d = (SerDev*)arg;
    ReceiveState st;
    st.Start = st.Pending = 0;
    st.HoldUntil = st.AnnounceBy = -1;
    for (;;) {
        if (d->DiscardAsked.load()) DiscardHeld(d, &st);
        StorePending(d, &st);
        if (st.Pending == 0 && d->WaitingForRoom.load()) d->WaitingForRoom.store(0);   // room came by the retry
        if (st.Pending > 0) {
            // Say so before the last look, so that a reader freeing room
            // either sees the flag or left the room this look finds.
            d->WaitingForRoom.store(1);
            std::atomic_thread_fence(std::memory_order_seq_cst);
            StorePending(d, &st);
            if (st.Pending == 0) d->WaitingForRoom.store(0);
        }
        int full = st.Pending > 0;
        // A full ring leaves the device out of the wait altogether, so that
        // neither its data nor its hang-up can keep the thread awake.
        struct pollfd fds[3] = {{d->StopFd, POLLIN, 0}, {full ? -1 : d->Fd, POLLIN, 0}, {d->RoomFd, POLLIN, 0}};
        int r = poll(fds, 3, ReceiveTimeout(&st));
        if (r < 0) {
            if (errno == EINTR) continue;
            MarkLost(d, errno);
            return 0;
        }
        if (fds[0].revents) return 0;
        if (fds[2].revents) {
            uint64_t v;
            ssize_t g = read(d->RoomFd, &v, sizeof v);
            (void)g;
        }
        ReceiveTimers(d, &st);
        if (full || !fds[1].revents) continue;
        ssize_t n = read(d->Fd, st.Buf, sizeof st.Buf);
        if (n > 0) {
            st.Start = 0;
            st.Pending = TakeFlowControl(d, &st, (int)n);
            ReadLineErrors(d);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR) && !(fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)))
            continue;
        MarkLost(d, n < 0 && errno != EAGAIN && errno != EINTR ? errno : 0);
        return 0;
    }
}

void SerDevRoomFreed(int dev) {
    SerDev* d = Dev(dev);
    if (!d || !d->WaitingForRoom.load() || !d->WaitingForRoom.exchange(0)) return;
    uint64_t one = 1;
    ssize_t w = write(d->RoomFd, &one, sizeof one);
    (void)w;
}

void SerDevDiscardInput(int dev) {
    SerDev* d = Dev(dev);
    if (!d) return;
    if (d->Kind == SERDEV_KIND_SERVED) {
        DrainNear(d, 0, 0);
        d->ServedHeld = 0;
        return;
    }
    if (!d->ThreadRunning) {
        if (d->Kind == SERDEV_KIND_TTY) tcflush(d->Fd, TCIFLUSH);
        return;
    }
    d->DiscardAsked.store(1);
    uint64_t one = 1;
    ssize_t w = write(d->RoomFd, &one, sizeof one);
    (void)w;
    for (int waited = 0; d->DiscardAsked.load() && waited < DISCARD_WAIT_MS; waited++) SerDevNap(1);
}

int SerDevWaitingForRoom(int dev) {
    SerDev* d = Dev(dev);
    return d ? d->WaitingForRoom.load() : 0;
}

int SerDevStartReceive(int dev, SerDevStoreFn store, int port) {
    SerDev* d = Dev(dev);
    if (!d || d->Kind == SERDEV_KIND_SERVED || d->ThreadRunning || !store) return 0;
    d->StopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    d->RoomFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (d->StopFd < 0 || d->RoomFd < 0) {
        if (d->StopFd >= 0) close(d->StopFd);
        if (d->RoomFd >= 0) close(d->RoomFd);
        d->StopFd = d->RoomFd = -1;
        return 0;
    }
    d->Store = store;
    d->Port = port;
    // The thread takes no asynchronous signals: Ctrl-C, resize and the rest
    // stay with the main thread, whose handlers expect them.
    sigset_t all, old;
    sigfillset(&all);
    sigdelset(&all, SIGSEGV);
    sigdelset(&all, SIGBUS);
    sigdelset(&all, SIGFPE);
    sigdelset(&all, SIGILL);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    int started = pthread_create(&d->Thread, 0, ReceiveLoop, d) == 0;
    pthread_sigmask(SIG_SETMASK, &old, 0);
    if (!started) {
        close(d->StopFd);
        close(d->RoomFd);
        d->StopFd = d->RoomFd = -1;
        return 0;
    }
    d->ThreadRunning = 1;
    return 1;
}

static int SameLine(const struct termios* a, const struct termios* b) {
    return a->c_iflag == b->c_iflag && a->c_oflag == b->c_oflag && a->c_cflag == b->c_cflag &&
           a->c_lflag == b->c_lflag && cfgetispeed(a) == cfgetispeed(b) && cfgetospeed(a) == cfgetospeed(b) &&
           memcmp(a->c_cc, b->c_cc, sizeof a->c_cc) == 0;
}

// Puts back the line settings and modem lines found at the open.
static int RestoreTty(SerDev* d, char* err, int errSize) {
    int ok = 1;
    if (d->HasTermios) {
        struct termios now;
        if (tcsetattr(d->Fd, TCSANOW, &d->Saved) != 0) {
            SetError(err, errSize, strerror(errno));
            ok = 0;
        } else if (tcgetattr(d->Fd, &now) != 0 || !SameLine(&now, &d->Saved)) {
            SetError(err, errSize, "the device did not take them");
            ok = 0;
        }
    }
    if (d->HasModem) {
        int up = d->SavedModem & (TIOCM_DTR | TIOCM_RTS);
        int down = ~d->SavedModem & (TIOCM_DTR | TIOCM_RTS);
        ioctl(d->Fd, TIOCMBIS, &up);
        ioctl(d->Fd, TIOCMBIC, &down);
    }
    ioctl(d->Fd, TIOCNXCL);
    return ok;
}

int SerDevClose(int dev, char* err, int errSize) {
    SetError(err, errSize, "");
    SerDev* d = Dev(dev);
    if (!d) return 1;
    if (d->ThreadRunning) {
        uint64_t one = 1;
        ssize_t w = write(d->StopFd, &one, sizeof one);
        (void)w;
        pthread_join(d->Thread, 0);
        d->ThreadRunning = 0;
    }
    int ok = 1;
    if (d->Kind == SERDEV_KIND_TTY) {
        tcflow(d->Fd, TCOON);   // never leave the line held for the next user
        ok = RestoreTty(d, err, errSize);
    }
    if (d->Served && (d->FarFd >= 0 || MemoryLineOf(d))) {
        // What the program wrote has left the PC: the device takes it before the line closes.
        char buf[RECEIVE_CHUNK];
        ssize_t n;
        while ((n = LineRecv(d, 1, buf, sizeof buf, 0)) > 0) d->Served->Input(d->Handle, d->PumpedAt, buf, (int)n);
    }
    // What the device sent and the program did not take goes with the line.
    if (MemoryLine* line = MemoryLineOf(d)) line->ToDevice.Count = line->ToProgram.Count = 0;
    if (d->Fd >= 0) close(d->Fd);
    if (d->Addresses) freeaddrinfo(d->Addresses);
    if (d->FarFd >= 0) close(d->FarFd);
    if (d->StopFd >= 0) close(d->StopFd);
    if (d->RoomFd >= 0) close(d->RoomFd);
    if (d->Served) d->Served->Close(d->Handle);
    ResetSlot(d);
    SerDevOpenings++;
    return ok;
}

void SerDevHoldOutput(int dev, int hold) {
    SerDev* d = Dev(dev);
    if (d && d->Kind == SERDEV_KIND_TTY) tcflow(d->Fd, hold ? TCOOFF : TCOON);
}

int SerDevWrite(int dev, const char* buf, int count) {
    SerDev* d = Dev(dev);
    if (!d || d->Lost.load(std::memory_order_acquire)) return -1;
    if (count <= 0) return 0;
    ssize_t n = d->Kind == SERDEV_KIND_TTY      ? write(d->Fd, buf, count)
                : d->Kind == SERDEV_KIND_SERVED ? LineSend(d, 0, buf, count)
                                                : send(d->Fd, buf, count, MSG_NOSIGNAL);
    if (n > 0 && d->Kind == SERDEV_KIND_SERVED) d->ServedSent = 1;   // it answers at the next pump
    if (n >= 0) return (int)n;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    MarkLost(d, errno);
    return -1;
}

void SerDevWaitWritable(int dev, int ms) {
    SerDev* d = Dev(dev);
    if (!d) return;
    if (d->Kind == SERDEV_KIND_SERVED && MemoryLineOf(d)) {
        if (MemoryLineOf(d)->ToDevice.Count < MEMORY_LINE_SIZE) return;
        SerDevNap(ms);   // nothing takes the bytes before the next pump
        return;
    }
    struct pollfd p = {d->Fd, POLLOUT, 0};
    if (SerDevWaitHook) {
        if (poll(&p, 1, 0) == 0) SerDevWaitHook(ms);
        return;
    }
    poll(&p, 1, ms);
}

int SerDevOutputEmpty(int dev) {
    SerDev* d = Dev(dev);
    if (!d || d->Kind == SERDEV_KIND_SERVED) return 1;
    int queued = 0;
    if (ioctl(d->Fd, TIOCOUTQ, &queued) == 0 && queued > 0) return 0;
    unsigned int lsr = 0;
    if (d->Kind == SERDEV_KIND_TTY && ioctl(d->Fd, TIOCSERGETLSR, &lsr) == 0) return (lsr & TIOCSER_TEMT) ? 1 : 0;
    return 1;
}

int SerDevCarrier(int dev) {
    SerDev* d = Dev(dev);
    if (!d) return 0;
    if (d->Kind == SERDEV_KIND_TCP) return d->Lost.load() ? 0 : 1;
    if (d->Kind == SERDEV_KIND_SERVED) return d->Served->Carrier ? d->Served->Carrier(d->Handle) : 1;
    // A line that does not exist (a pseudo-terminal has no modem lines) is
    // no modem: its carrier counts as present, as on a TCP bridge.
    int lines = 0;
    if (ioctl(d->Fd, TIOCMGET, &lines) != 0) return 1;
    return (lines & TIOCM_CAR) ? 1 : 0;
}

void SerDevSetDTR(int dev, int on) {
    SerDev* d = Dev(dev);
    if (!d) return;
    if (d->Kind == SERDEV_KIND_SERVED) {
        if (d->Served->SetDTR) d->Served->SetDTR(d->Handle, on);
        return;
    }
    if (d->Kind != SERDEV_KIND_TTY) return;
    int bit = TIOCM_DTR;
    ioctl(d->Fd, on ? TIOCMBIS : TIOCMBIC, &bit);
}

void SerDevSetBreak(int dev, int on) {
    SerDev* d = Dev(dev);
    if (!d || d->Kind != SERDEV_KIND_TTY) return;
    ioctl(d->Fd, on ? TIOCSBRK : TIOCCBRK);
}

int SerDevLost(int dev) {
    SerDev* d = Dev(dev);
    return d ? d->Lost.load(std::memory_order_acquire) : 0;
}

void SerDevLostReason(int dev, char* err, int errSize) {
    SerDev* d = Dev(dev);
    int e = d ? d->LostError.load(std::memory_order_relaxed) : 0;
    if (e) SetError(err, errSize, strerror(e));
    else if (d && d->Kind == SERDEV_KIND_TCP) SetError(err, errSize, "closed by the bridge");
    else SetError(err, errSize, "hung up");
}

int SerDevIsPseudoTerminal(int dev) {
    SerDev* d = Dev(dev);
    return d ? d->IsPty : 0;
}

uint32_t SerDevLineErrors(int dev) {
    SerDev* d = Dev(dev);
    return d ? d->LineErrors.load(std::memory_order_relaxed) : 0;
}

int SerDevKind(int dev) {
    SerDev* d = Dev(dev);
    return d ? d->Kind : 0;
}

void* SerDevKindHandle(int dev, const char* prefix) {
    SerDev* d = Dev(dev);
    if (!d || !d->Served || !prefix || strcmp(d->Served->Prefix, prefix) != 0) return 0;
    return d->Handle;
}

// Takes what arrived on the program's end of a served device's socket pair,
// as much as the ring has room for; the rest stays in the socket. Gives 1
// when everything there was taken.
static int DrainNear(SerDev* d, SerDevStoreFn store, int port) {
    unsigned char buf[RECEIVE_CHUNK];
    for (;;) {
        ssize_t n = LineRecv(d, 0, (char*)buf, sizeof buf, store != 0);
        if (n <= 0) return 1;
        if (!store) continue;
        int taken = store(port, buf, (int)n);
        if (taken > 0) {
            ssize_t g = LineRecv(d, 0, (char*)buf, taken, 0);
            (void)g;
        }
        if (taken < n) return 0;
    }
}

// Program time of a served device's next output of its own; a kind that
// cannot tell is pumped in every pass, and an idle program wakes for it
// every SERVED_PUMP_S.
static double ServedDue(const SerDev* d) {
    return d->Served->NextDue ? d->Served->NextDue(d->Handle) : -1e300;
}

// Gives the device's output to the ring; what finds no room (and all that
// follows it) waits in the socket pair, in order, for the next pump.
static void StoreServed(SerDev* d, const char* buf, int count, SerDevStoreFn store, int port) {
    int off = 0;
    if (!d->ServedHeld) off = store ? store(port, (const unsigned char*)buf, count) : count;
    while (off < count) {
        ssize_t s = LineSend(d, 1, buf + off, count - off);
        if (s > 0) {
            off += (int)s;
            d->ServedHeld = 1;
            continue;
        }
        if (s < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
        // Full: make room by taking what is there. With the ring full as
        // well, the unit's output has nowhere to go: lost, and reported.
        if (!DrainNear(d, store, port)) {
            store(port, 0, count - off);
            break;
        }
    }
    if (d->ServedHeld) d->ServedHeld = !DrainNear(d, store, port);
}

// A served device costs nothing between its outputs: it is stepped only when
// the program sent it something, when its output waits for room, or when its
// own next output is due, as a real line's receive thread wakes only when
// bytes come.
// The device's own next output, asked again after every pump and at least
// every SERVED_DUE_ASK_MS of wall time (what a test does to a unit between
// pumps shows by then): asking may cost the kind some work, a pass nothing.
static double CachedDue(SerDev* d) {
    int64_t wall = PlatPassWallMs();
    if (wall - d->ServedDueAskedMs >= SERVED_DUE_ASK_MS || wall < d->ServedDueAskedMs) {
        d->ServedDueAt = ServedDue(d);
        d->ServedDueAskedMs = wall;
    }
    return d->ServedDueAt;
}

void SerDevPump(int dev, double now, SerDevStoreFn store, int port) {
    SerDev* d = Dev(dev);
    if (!d || d->Kind != SERDEV_KIND_SERVED) return;
    if (!d->ServedSent && !d->ServedHeld && now < CachedDue(d)) return;
    d->ServedDueAskedMs = PlatPassWallMs() - SERVED_DUE_ASK_MS;   // asked again at the next pass
    d->PumpedAt = now;
    char buf[RECEIVE_CHUNK];
    if (d->ServedSent) {
        d->ServedSent = 0;
        ssize_t n;
        while ((n = LineRecv(d, 1, buf, sizeof buf, 0)) > 0) d->Served->Input(d->Handle, now, buf, (int)n);
    }
    if (d->ServedHeld) d->ServedHeld = !DrainNear(d, store, port);
    for (;;) {
        int count = d->Served->Output(d->Handle, now, buf, sizeof buf);
        if (count > 0) StoreServed(d, buf, count, store, port);
        // What the unit sent is in the ring now, as a receive thread would
        // have stored it: the idle wait after this pass ends at once, so a
        // reader of the ring other than the sentence receiver (a terminal)
        // sees it without waiting for the next thing due.
        if (count > 0) PlatIdleWake();
        if (count < (int)sizeof buf) break;
    }
}

double SerDevNextDue(int dev, double now) {
    SerDev* d = Dev(dev);
    if (!d || d->Kind != SERDEV_KIND_SERVED) return 1e300;
    if (d->ServedSent || d->ServedHeld) return now;
    return d->Served->NextDue ? ServedDue(d) : now + SERVED_PUMP_S;
}
