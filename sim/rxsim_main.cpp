// rxsim: a simulated receiver unit on a pseudo-terminal or a TCP port.
// Serves one SimUnit with the wall clock: what the program writes to the
// line goes to the unit, what the unit sends goes back. On a pseudo-terminal
// the rate the program set on its side is the PC's rate, so that a wrong
// rate garbles the line as it would a real one. --record writes both
// directions to a file, line by line with time stamps. SIGINT and SIGTERM
// end it; SIGUSR1 turns the unit's silence on and off (for tests of the
// program's communication watchdog); SIGUSR2 drops the telephone line of a
// unit behind a simulated modem.
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <string>
#include "simunit.h"

static volatile sig_atomic_t StopRequested = 0;
static volatile sig_atomic_t SilenceToggles = 0;
static volatile sig_atomic_t LineDrops = 0;

static void OnStop(int) { StopRequested = 1; }
static void OnToggle(int) { SilenceToggles = SilenceToggles + 1; }
static void OnLineDrop(int) { LineDrops = LineDrops + 1; }

#ifndef CDU_VERSION
#define CDU_VERSION "3.11"
#endif

// Every line within 80 columns.
static const char USAGE[] =
    "Usage: rxsim [OPTIONS]\n"
    "A simulated GPS receiver unit for cdu and cdu-im. rxsim opens a new\n"
    "pseudo-terminal, prints its name on standard output (\"rxsim: 2612 on\n"
    "/dev/pts/7\") and serves the unit on it until it is stopped; give that name\n"
    "to the program: cdu --com1=/dev/pts/7.\n"
    "\n"
    "Options:\n"
    "  --product=MODEL    PRODUCT[,OPTION...] (default 2612). PRODUCT: 2600, 2612,\n"
    "                     7612, 7412, 7512nav or 7512ref. OPTION: beacon, utc,\n"
    "                     local, modem, and im, far, nodgps for integrity\n"
    "                     monitor runs; reset=SECONDS (how long a reset keeps\n"
    "                     the unit silent, 5 s), baud=RATE (the unit's rate,\n"
    "                     9600), moderr or moderr=SECONDS\n"
    "                     (beacon modulator errors every 15 s or as given,\n"
    "                     instead of every few minutes)\n"
    "  --modem[=OPTIONS]  the unit sits behind a Hayes modem; OPTIONS, separated\n"
    "                     by commas: busy, nocarrier, noanswer, garbage, noecho,\n"
    "                     delay=SECONDS, pw1=TEXT, pw2=TEXT (the remote\n"
    "                     PASSWORD> and DB> prompts)\n"
    "  --tcp=PORT         listen on 127.0.0.1:PORT instead of a pseudo-terminal\n"
    "                     (for cdu --com1=tcp:127.0.0.1:PORT)\n"
    "  --echo             print the lines the unit receives on standard output\n"
    "  --record=FILE      write what passes on the line both ways to FILE, a\n"
    "                     line each: seconds since the start, \"pc\" or \"unit\"\n"
    "                     (who sent it) and the text, other bytes as \\xHH\n"
    "  -h, --help         show this text and exit\n"
    "  -V, --version      show the version and exit\n"
    "\n"
    "SIGUSR1 turns the unit silent and back; SIGUSR2 drops the modem's line;\n"
    "Ctrl-C (SIGINT) or SIGTERM end rxsim.\n"
    "Exit status: 0 when stopped, 1 when the line can not be opened, 2 for a bad\n"
    "argument.\n";

struct Options {
    const char* Product = "2612";
    const char* Modem = 0;       // options of --modem ("" for none)
    int         TcpPort = 0;
    int         Echo = 0;
    const char* Record = 0;      // file of --record
};

// 1 when the arguments were understood; 2 for --help, 3 for --version.
static int ParseOptions(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (!strncmp(a, "--product=", 10)) o->Product = a + 10;
        else if (!strcmp(a, "--modem")) o->Modem = "";
        else if (!strncmp(a, "--modem=", 8)) o->Modem = a + 8;
        else if (!strncmp(a, "--tcp=", 6)) {
            char* end;
            long port = strtol(a + 6, &end, 10);
            if (*end || port < 1 || port > 65535) {
                fprintf(stderr, "rxsim: bad port in '%s'\n", a);
                return 0;
            }
            o->TcpPort = (int)port;
        } else if (!strcmp(a, "--echo")) o->Echo = 1;
        else if (!strncmp(a, "--record=", 9) && a[9]) o->Record = a + 9;
        else if (!strcmp(a, "--help") || !strcmp(a, "-h")) return 2;
        else if (!strcmp(a, "--version") || !strcmp(a, "-V")) return 3;
        else {
            fprintf(stderr, "rxsim: unknown argument '%s'\n", a);
            return 0;
        }
    }
    return 1;
}

static double WallSeconds() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// ORDER: the rates of the unit and of the PC's ports, with their speed codes.
struct RateCode { long Rate; speed_t Code; };
static const RateCode RateCodes[] = {
    {150, B150}, {300, B300}, {600, B600}, {1200, B1200}, {2400, B2400}, {4800, B4800},
    {9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
};

static long RateOfCode(speed_t code) {
    for (const RateCode& r : RateCodes)
        if (r.Code == code) return r.Rate;
    return 0;
}

static speed_t CodeOfRate(long rate) {
    for (const RateCode& r : RateCodes)
        if (r.Rate == rate) return r.Code;
    return B9600;
}

// The rate the program set on its side of the pseudo-terminal, which the
// master side reads; 0 when it cannot be read.
static long PtyRate(int master) {
    struct termios t;
    if (tcgetattr(master, &t) != 0) return 0;
    return RateOfCode(cfgetospeed(&t));
}

// The master side of a raw pseudo-terminal at the unit's rate (until the
// program sets its own); the slave stays open here too, so that the line
// survives the program closing and opening it again.
static int OpenPty(char* path, int size, int* slaveFd, long rate) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) < 0 || unlockpt(master) < 0) return -1;
    const char* name = ptsname(master);
    if (!name) return -1;
    snprintf(path, size, "%s", name);
    int slave = open(name, O_RDWR | O_NOCTTY);
    if (slave < 0) return -1;
    struct termios t;
    if (tcgetattr(slave, &t) == 0) {
        cfmakeraw(&t);
        cfsetspeed(&t, CodeOfRate(rate));
        tcsetattr(slave, TCSANOW, &t);
    }
    *slaveFd = slave;
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    return master;
}

static int ListenTcp(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    struct sockaddr_in addr;
    memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_port = htons((uint16_t)port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, (struct sockaddr*)&addr, sizeof addr) < 0 || listen(fd, 1) < 0) {
        close(fd);
        return -1;
    }
    return fd;
}

static void EchoReceived(SimUnit* unit) {
    int n = SimUnitReceivedCount(unit);
    for (int i = 0; i < n; i++) printf("%s\n", SimUnitReceivedLine(unit, i));
    SimUnitClearReceived(unit);
}

// The record of --record: per direction the line being collected; a line
// ends at its line feed (or when it is long), carriage returns and line
// feeds are left out, other bytes below a space or above "~" written \xHH.
enum { RECORD_LINE_MAX = 512 };
struct Recorder {
    FILE* File = 0;
    double Start = 0;
    std::string Line[2];       // 0 the PC's, 1 the unit's
};
static const char* const RecordSenders[2] = {"pc  ", "unit"};

static void RecordFlush(Recorder* r, int from, double now) {
    fprintf(r->File, "%10.3f %s %s\n", now - r->Start, RecordSenders[from], r->Line[from].c_str());
    fflush(r->File);
    r->Line[from].clear();
}

static void RecordBytes(Recorder* r, int from, const char* bytes, int count, double now) {
    if (!r->File) return;
    for (int i = 0; i < count; i++) {
        unsigned char c = (unsigned char)bytes[i];
        if (c == '\n') {
            RecordFlush(r, from, now);
            continue;
        }
        if (c == '\r') continue;
        char text[8];
        if (c < ' ' || c > '~' || c == '\\') snprintf(text, sizeof text, "\\x%02X", c);
        else snprintf(text, sizeof text, "%c", c);
        r->Line[from] += text;
        if (r->Line[from].size() >= RECORD_LINE_MAX) RecordFlush(r, from, now);
    }
}

// Bytes of the unit not yet written to the line.
struct Pending {
    char Bytes[8192];
    int  Count = 0;
};

// Steps the unit, writes what it sends to fd (or discards it when there is
// no client) and gives 0 when the line is gone.
static int Serve(SimUnit* unit, double start, int fd, Pending* p, Recorder* record) {
    int room = (int)sizeof p->Bytes - p->Count;
    if (room > 0) p->Count += SimUnitStep(unit, WallSeconds() - start, p->Bytes + p->Count, room);
    if (fd < 0) {
        p->Count = 0;
        return 1;
    }
    while (p->Count > 0) {
        ssize_t n = write(fd, p->Bytes, p->Count);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) break;
        if (n <= 0) return 0;
        RecordBytes(record, 1, p->Bytes, (int)n, WallSeconds());
        memmove(p->Bytes, p->Bytes + n, p->Count - n);
        p->Count -= (int)n;
    }
    return 1;
}

// Reads what the program sent; gives 0 when the line is gone.
static int Take(SimUnit* unit, int fd, int echo, Recorder* record) {
    char buf[1024];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 1;
    if (n <= 0) return 0;
    RecordBytes(record, 0, buf, (int)n, WallSeconds());
    SimUnitInput(unit, buf, (int)n);
    if (echo) EchoReceived(unit);
    return 1;
}

static void ApplySilenceToggles(SimUnit* unit, int* seen, int* silent) {
    while (*seen != SilenceToggles) {
        (*seen)++;
        *silent = !*silent;
        SimUnitSetSilent(unit, *silent);
        fprintf(stderr, "rxsim: unit %s\n", *silent ? "silent" : "talking");
    }
}

int main(int argc, char** argv) {
    Options o;
    int parsed = ParseOptions(argc, argv, &o);
    if (parsed == 2) {
        fputs(USAGE, stdout);
        return 0;
    }
    if (parsed == 3) {
        printf("rxsim %s\n", CDU_VERSION);
        return 0;
    }
    if (!parsed) {
        fputs(USAGE, stderr);
        return 2;
    }
    char err[240];
    char model[256];
    if (o.Modem) snprintf(model, sizeof model, "%s,modem%s%s", o.Product, o.Modem[0] ? "," : "", o.Modem);
    else snprintf(model, sizeof model, "%s", o.Product);
    SimUnit* unit = SimUnitCreate(model, err, sizeof err);
    if (!unit) {
        fprintf(stderr, "rxsim: %s\n", err);
        fputs(USAGE, stderr);
        return 2;
    }
    setvbuf(stdout, 0, _IOLBF, 0);
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnStop;
    sigaction(SIGINT, &sa, 0);
    sigaction(SIGTERM, &sa, 0);
    sa.sa_handler = OnToggle;
    sigaction(SIGUSR1, &sa, 0);
    sa.sa_handler = OnLineDrop;
    sigaction(SIGUSR2, &sa, 0);
    signal(SIGPIPE, SIG_IGN);

    Recorder record;
    if (o.Record) {
        record.File = fopen(o.Record, "w");
        if (!record.File) {
            fprintf(stderr, "rxsim: cannot write %s: %s\n", o.Record, strerror(errno));
            return 1;
        }
    }
    int listenFd = -1, lineFd = -1, slaveFd = -1;
    if (o.TcpPort) {
        listenFd = ListenTcp(o.TcpPort);
        if (listenFd < 0) {
            fprintf(stderr, "rxsim: cannot listen on 127.0.0.1:%d: %s\n", o.TcpPort, strerror(errno));
            return 1;
        }
        printf("rxsim: %s on tcp:127.0.0.1:%d\n", model, o.TcpPort);
    } else {
        char path[128];
        lineFd = OpenPty(path, sizeof path, &slaveFd, SimUnitLinkRate(unit));
        if (lineFd < 0) {
            fprintf(stderr, "rxsim: cannot open a pseudo-terminal: %s\n", strerror(errno));
            return 1;
        }
        printf("rxsim: %s on %s\n", model, path);
    }

    double start = WallSeconds();
    record.Start = start;
    Pending pending;
    long pcRate = 0;
    int toggles = 0, silent = 0, drops = 0;
    while (!StopRequested) {
        ApplySilenceToggles(unit, &toggles, &silent);
        while (drops != LineDrops) {
            drops++;
            SimUnitDropLine(unit);
            fprintf(stderr, "rxsim: line dropped\n");
        }
        struct pollfd pfd[1];
        int watched = lineFd >= 0 ? lineFd : listenFd;
        pfd[0].fd = watched;
        pfd[0].events = POLLIN;
        if (poll(pfd, 1, 20) < 0 && errno != EINTR) break;
        if (lineFd < 0 && listenFd >= 0 && (pfd[0].revents & POLLIN)) {
            lineFd = accept4(listenFd, 0, 0, SOCK_CLOEXEC | SOCK_NONBLOCK);
            pending.Count = 0;
            continue;
        }
        if (slaveFd >= 0) {
            long rate = PtyRate(lineFd);
            if (rate && rate != pcRate) SimUnitSetHostRate(unit, pcRate = rate);
        }
        int alive = 1;
        if (lineFd >= 0 && (pfd[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            // A pseudo-terminal reports a hang-up while the program has the
            // line closed; that is not the end of the line.
            if (pfd[0].revents & POLLIN) alive = Take(unit, lineFd, o.Echo, &record);
            else if (slaveFd >= 0) usleep(20000);
        }
        if (alive) alive = Serve(unit, start, lineFd, &pending, &record);
        if (!alive && listenFd >= 0) {
            close(lineFd);
            lineFd = -1;
        } else if (!alive) {
            break;
        }
    }
    for (int from = 0; from < 2; from++)
        if (record.File && !record.Line[from].empty()) RecordFlush(&record, from, WallSeconds());
    if (record.File) fclose(record.File);
    if (lineFd >= 0) close(lineFd);
    if (slaveFd >= 0) close(slaveFd);
    if (listenFd >= 0) close(listenFd);
    SimUnitDestroy(unit);
    return 0;
}
