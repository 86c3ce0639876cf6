// Serial devices: ttys, raw TCP bridges and devices of registered kinds
// (simulated units) behind one small handle. A receive thread per tty or TCP
// device plays the UART's receive interrupt; served devices are pumped from
// the main thread, with the program clock, so that tests with a hand-set
// clock stay deterministic.
// Owns Devices (SERDEV_MAX entries; a handle is an index into it) and Kinds.
#include "platform/serialdev.h"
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
#include <atomic>

enum { RECEIVE_POLL_MS = 500 };      // the receive thread looks at its stop signal this often
enum { RECEIVE_CHUNK = 512 };
enum { HOST_MAX = 256 };

struct SerDev {
    int InUse;
    int Kind;
    int Fd;
    int FarFd;                       // served: the device's end of the socket pair
    int StopFd;                      // eventfd that ends the receive thread
    const SerDevKindOps* Served;     // the kind of a served device
    void* Handle;                    // what its Open gave
    double PumpedAt;                 // served: the clock of the last pump
    pthread_t Thread;                // a plain handle: nothing to tear down at exit
    int ThreadRunning;
    SerDevStoreFn Store;
    int Port;
    std::atomic<int> Lost;
    std::atomic<uint32_t> LineErrors;
    int HasIcount;
    uint32_t IcountBase;
    int HasTermios;
    struct termios Saved;
    int HasModem;
    int SavedModem;
};

static SerDev Devices[SERDEV_MAX];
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

void SerDevNap(int ms) {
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

// Overrun, parity and framing errors so far, from the kernel's counters.
static int ReadIcount(int fd, uint32_t* total) {
    struct serial_icounter_struct ic;
    memset(&ic, 0, sizeof ic);
    if (ioctl(fd, TIOCGICOUNT, &ic) != 0) return 0;
    *total = (uint32_t)ic.overrun + (uint32_t)ic.buf_overrun + (uint32_t)ic.parity + (uint32_t)ic.frame;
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
    d->Fd = d->FarFd = d->StopFd = -1;
    d->Served = 0;
    d->Handle = 0;
    d->ThreadRunning = 0;
    d->Store = 0;
    d->Port = 0;
    d->Lost.store(0);
    d->LineErrors.store(0);
    d->HasIcount = 0;
    d->IcountBase = 0;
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

// The session whose controlling terminal is the tty with device number rdev,
// from the processes' records (the kernel tells TIOCGSID only to the session
// itself); 0 when there is none.
static int SessionOfTerminal(dev_t rdev) {
    unsigned ma = major(rdev), mi = minor(rdev);
    long want = (long)((mi & 0xff) | (ma << 8) | ((mi & ~0xffu) << 12));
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
        if (tail && sscanf(tail + 1, " %*c %*d %*d %ld %ld", &session, &tty) == 2 && tty == want && session > 0) {
            found = (int)session;
            break;
        }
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
    if (ioctl(fd, TIOCGSID, &sid) != 0) sid = known ? SessionOfTerminal(st.st_rdev) : 0;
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
    d->HasIcount = ReadIcount(fd, &d->IcountBase);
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
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
    d->Fd = fd;
    d->Kind = SERDEV_KIND_TCP;
    return 1;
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

// A served device talks through a socket pair: the program writes and reads
// its end like any other device (with the same flow control), and SerDevPump
// moves the bytes between the far end and the kind's routines.
static int OpenServed(SerDev* d, const SerDevKindOps* kind, const char* address, int baud, char* err,
                      int errSize) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, sv) != 0) {
        SetError(err, errSize, strerror(errno));
        return 0;
    }
    void* handle = kind->Open(address, err, errSize);
    if (!handle) {
        close(sv[0]);
        close(sv[1]);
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
    return slot;
}

int SerDevOpen(const char* path, int baud, int connectMs, char* err, int errSize) {
    return OpenSlot(path, baud, connectMs, 0, err, errSize);
}

int SerDevReopen(const char* path, int baud, int connectMs, char* err, int errSize) {
    return OpenSlot(path, baud, connectMs, 1, err, errSize);
}

static void MarkLost(SerDev* d) {
    d->Lost.store(1, std::memory_order_release);
    PlatIdleWake();
}

// The receive interrupt's stand-in: read what arrived, hand each byte to the
// store routine, wake the idle wait; a read error or end of file ends it.
static void* ReceiveLoop(void* arg) {
    SerDev* d = (SerDev*)arg;
    unsigned char buf[RECEIVE_CHUNK];
    for (;;) {
        struct pollfd fds[2] = {{d->Fd, POLLIN, 0}, {d->StopFd, POLLIN, 0}};
        int r = poll(fds, 2, RECEIVE_POLL_MS);
        if (r < 0) {
            if (errno == EINTR) continue;
            MarkLost(d);
            return 0;
        }
        if (fds[1].revents) return 0;
        if (r == 0) continue;
        ssize_t n = read(d->Fd, buf, sizeof buf);
        if (n > 0) {
            for (ssize_t i = 0; i < n; i++) {
                // XOFF also holds what already waits in the kernel's output
                // queue, so that a unit's XOFF takes effect within a sentence.
                if (d->Kind == SERDEV_KIND_TTY && (buf[i] == 0x13 || buf[i] == 0x11))
                    tcflow(d->Fd, buf[i] == 0x13 ? TCOOFF : TCOON);
                d->Store(d->Port, buf[i]);
            }
            uint32_t total;
            if (d->HasIcount && ReadIcount(d->Fd, &total)) d->LineErrors.store(total - d->IcountBase);
            PlatIdleWake();
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR) && !(fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)))
            continue;
        MarkLost(d);
        return 0;
    }
}

int SerDevStartReceive(int dev, SerDevStoreFn store, int port) {
    SerDev* d = Dev(dev);
    if (!d || d->Kind == SERDEV_KIND_SERVED || d->ThreadRunning || !store) return 0;
    d->StopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (d->StopFd < 0) return 0;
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
        d->StopFd = -1;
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
    if (d->Served && d->FarFd >= 0) {
        // What the program wrote has left the PC: the device takes it before the line closes.
        char buf[RECEIVE_CHUNK];
        ssize_t n;
        while ((n = recv(d->FarFd, buf, sizeof buf, 0)) > 0) d->Served->Input(d->Handle, d->PumpedAt, buf, (int)n);
    }
    if (d->Fd >= 0) close(d->Fd);
    if (d->FarFd >= 0) close(d->FarFd);
    if (d->StopFd >= 0) close(d->StopFd);
    if (d->Served) d->Served->Close(d->Handle);
    ResetSlot(d);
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
    ssize_t n = d->Kind == SERDEV_KIND_TTY ? write(d->Fd, buf, count) : send(d->Fd, buf, count, MSG_NOSIGNAL);
    if (n >= 0) return (int)n;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    MarkLost(d);
    return -1;
}

void SerDevWaitWritable(int dev, int ms) {
    SerDev* d = Dev(dev);
    if (!d) return;
    struct pollfd p = {d->Fd, POLLOUT, 0};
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

// Takes what arrived on the program's end of a served device's socket pair.
static void DrainNear(SerDev* d, SerDevStoreFn store, int port) {
    unsigned char buf[RECEIVE_CHUNK];
    ssize_t n;
    while ((n = recv(d->Fd, buf, sizeof buf, 0)) > 0)
        if (store)
            for (ssize_t i = 0; i < n; i++) store(port, buf[i]);
}

void SerDevPump(int dev, double now, SerDevStoreFn store, int port) {
    SerDev* d = Dev(dev);
    if (!d || d->Kind != SERDEV_KIND_SERVED) return;
    d->PumpedAt = now;
    char buf[RECEIVE_CHUNK];
    ssize_t n;
    while ((n = recv(d->FarFd, buf, sizeof buf, 0)) > 0) d->Served->Input(d->Handle, now, buf, (int)n);
    for (;;) {
        int count = d->Served->Output(d->Handle, now, buf, sizeof buf);
        int off = 0;
        while (off < count) {
            ssize_t s = send(d->FarFd, buf + off, count - off, MSG_NOSIGNAL);
            if (s > 0) { off += (int)s; continue; }
            if (s < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
            DrainNear(d, store, port);      // full: make room by taking what is there
        }
        DrainNear(d, store, port);
        if (count < (int)sizeof buf) break;
    }
}
