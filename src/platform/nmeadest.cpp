// The NMEA output's sockets and pseudo-terminals. Every descriptor is
// non-blocking; new clients are taken and gone ones noticed when an epoch is
// sent, so that the idle program does nothing here.
#include "platform/nmeadest.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

// Turns destination texts into open listeners, datagram sockets and pseudo-terminals, and writes
// an epoch's sentences to those that serve a port. NmeaDestParse fills an NmeaDestGiven,
// NmeaDestOpen copies it into the next row of Dests, and NmeaDestSend walks the first DestCount
// rows and picks the sender by Kind. Rows are added at the end and given up together by
// NmeaDestCloseAll, so an index stays good until then. The table and the hook are shared without a
// lock, so calls have to come from one thread at a time.
static void NoNote(int, const char*) {}
// Holds a function from the start, so SendTcp calls it without a null test; a replacement has to
// be a function too, not null.
void (*NmeaDestNoteHook)(int port, const char* line) = NoNote;

struct NmeaClientRec {
    int  Fd;                 // -1: the row is free
    char Name[64];           // address:port of the peer
};

struct NmeaDestRec {
    NmeaDestGiven Given;
    int  Fd;                 // listener, datagram socket or pseudo-terminal master
    int  SlaveFd;            // pty: held open so that readers may come and go
    char PtyName[64];
    int  LinkMade;
    NmeaClientRec Clients[NMEA_CLIENTS_MAX];
    // NmeaDestOpen leaves the client rows zeroed, and Fd 0 does not read as free, so loops over
    // Clients have to stop at ClientHigh. It grows only when no freed row is left, and does not
    // fall when a client goes.
    int  ClientHigh;         // rows in use or freed, high-water count
};
static NmeaDestRec Dests[NMEA_DEST_MAX];
static int DestCount;

// ---- parsing -----------------------------------------------------------------

static int Reason(char* reason, int size, const char* text) {
    snprintf(reason, size, "%s", text);
    return 0;
}

// Returns 0 for a refusal, which is free for that because port 0 is refused too. The limit of five
// characters keeps atoi in range: the largest text it sees is 99999, which the last test turns
// away, while 00080 passes as 80.
static int PortNumber(const char* text) {
    if (!*text || strlen(text) > 5) return 0;
    for (const char* c = text; *c; c++)
        if (*c < '0' || *c > '9') return 0;
    int v = atoi(text);
    return v >= 1 && v <= 65535 ? v : 0;
}

static int HostText(const char* text) {
    if (!*text) return 0;
    for (const char* c = text; *c; c++)
        if (!(*c == '.' || *c == '-' || *c == ':' || *c == '_' || (*c >= '0' && *c <= '9') ||
              (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z')))
            return 0;
    return 1;
}

// "HOST:PORT" or "[V6]:PORT"; host may be left out when defaultHost is given.
static int HostAndPort(const char* text, const char* defaultHost, NmeaDestGiven* given, char* reason, int size) {
    // The last colon is the one before the port, since an IPv6 address has colons of its own. For
    // [::1]:10110 it leaves [::1], 5 characters, and the bracket step below cuts that to ::1 with
    // n = 3.
    const char* colon = strrchr(text, ':');
    const char* port = colon ? colon + 1 : text;
    if (!colon && !defaultHost) return Reason(reason, size, "HOST:PORT expected");
    if (!PortNumber(port)) return Reason(reason, size, "the port must be a number from 1 to 65535");
    snprintf(given->Service, sizeof given->Service, "%s", port);
    if (!colon) {
        snprintf(given->Host, sizeof given->Host, "%s", defaultHost);
        return 1;
    }
    size_t n = (size_t)(colon - text);
    if (n >= 2 && text[0] == '[' && text[n - 1] == ']') text++, n -= 2;
    if (n == 0 || n >= sizeof given->Host) return Reason(reason, size, "a host name or address is missing");
    memcpy(given->Host, text, n);
    given->Host[n] = 0;
    if (!HostText(given->Host)) return Reason(reason, size, "not a host name or address");
    return 1;
}

int NmeaDestParse(const char* text, NmeaDestGiven* given, char* reason, int size) {
    memset(given, 0, sizeof *given);
    if (strlen(text) >= NMEA_DEST_TEXT) return Reason(reason, size, "too long");
    // Copied before the port prefix is skipped, so Text keeps the whole of what was given. The
    // length test above makes sure that it fits, and that Link, of the same size, fits as well.
    snprintf(given->Text, sizeof given->Text, "%s", text);
    if (strncmp(text, "port0:", 6) == 0) text += 6;
    else if (strncmp(text, "port1:", 6) == 0) text += 6, given->Port = 1;
    if (strncmp(text, "tcp:", 4) == 0) {
        given->Kind = NMEA_DEST_TCP;
        return HostAndPort(text + 4, "127.0.0.1", given, reason, size);
    }
    if (strncmp(text, "udp:", 4) == 0) {
        given->Kind = NMEA_DEST_UDP;
        return HostAndPort(text + 4, 0, given, reason, size);
    }
    if (strcmp(text, "pty") == 0 || strncmp(text, "pty:", 4) == 0) {
        given->Kind = NMEA_DEST_PTY;
        if (text[3] == ':' && !text[4]) return Reason(reason, size, "the link name is missing");
        if (text[3] == ':') snprintf(given->Link, sizeof given->Link, "%s", text + 4);
        return 1;
    }
    return Reason(reason, size, "not tcp:[HOST:]PORT, udp:HOST:PORT or pty[:LINK]");
}

// ---- opening -------------------------------------------------------------------

static int SystemReason(char* reason, int size, const char* what) {
    // errno has to be that of the call that failed, so callers come here before they make another
    // system call.
    snprintf(reason, size, "%s: %s", what, strerror(errno));
    return 0;
}

// The first address of host and service for the socket type, or 0 with the reason.
static struct addrinfo* Resolve(const NmeaDestGiven* given, int type, int passive, char* reason, int size) {
    struct addrinfo hints, *found = 0;
    // Zeroed hints leave the family open: the answer may be IPv4 or IPv6, and the callers create
    // their socket with its ai_family. They also free the list.
    memset(&hints, 0, sizeof hints);
    hints.ai_socktype = type;
    hints.ai_flags = AI_NUMERICSERV | (passive ? AI_PASSIVE : 0);
    int r = getaddrinfo(given->Host, given->Service, &hints, &found);
    if (r != 0) {
        snprintf(reason, size, "%s: %s", given->Host, r == EAI_SYSTEM ? strerror(errno) : gai_strerror(r));
        return 0;
    }
    return found;
}

static int OpenTcp(NmeaDestRec* d, char* reason, int size) {
    struct addrinfo* a = Resolve(&d->Given, SOCK_STREAM, 1, reason, size);
    if (!a) return 0;
    int fd = socket(a->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // A later step runs only while ok is 1, and SystemReason returns 0 to clear it. The first
    // failure's reason is thus kept, and the clean-up below is reached either way.
    int ok = fd >= 0;
    if (!ok) SystemReason(reason, size, "socket");
    int one = 1;
    // Lets a restarted program bind while connections of its last run are still in TIME_WAIT; it
    // has to be set before bind.
    if (ok) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (ok && bind(fd, a->ai_addr, a->ai_addrlen) != 0) ok = SystemReason(reason, size, "bind");
    if (ok && listen(fd, NMEA_CLIENTS_MAX) != 0) ok = SystemReason(reason, size, "listen");
    freeaddrinfo(a);
    if (!ok && fd >= 0) close(fd);
    d->Fd = ok ? fd : -1;
    return ok;
}

static int OpenUdp(NmeaDestRec* d, char* reason, int size) {
    struct addrinfo* a = Resolve(&d->Given, SOCK_DGRAM, 0, reason, size);
    if (!a) return 0;
    int fd = socket(a->ai_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int ok = fd >= 0;
    if (!ok) SystemReason(reason, size, "socket");
    int one = 1;
    // Chart plotters listen on the network's broadcast address.
    if (ok) setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    // Fixes the receiver, so that SendUdp can use send with no address. The broadcast permission
    // has to be set first, as connecting to a broadcast address is refused without it.
    if (ok && connect(fd, a->ai_addr, a->ai_addrlen) != 0) ok = SystemReason(reason, size, "connect");
    freeaddrinfo(a);
    if (!ok && fd >= 0) close(fd);
    d->Fd = ok ? fd : -1;
    return ok;
}

// LINK -> the pseudo-terminal; an old link is replaced, anything else is left alone.
static int MakeLink(NmeaDestRec* d, char* reason, int size) {
    const char* link = d->Given.Link;
    struct stat st;
    // lstat looks at the link itself, where stat would follow it: a link left by an earlier run
    // may point at a pseudo-terminal that is gone, and still has to be found here.
    if (lstat(link, &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            snprintf(reason, size, "%s: exists and is not a symbolic link", link);
            return 0;
        }
        if (unlink(link) != 0) return SystemReason(reason, size, link);
    }
    if (symlink(d->PtyName, link) != 0) return SystemReason(reason, size, link);
    d->LinkMade = 1;
    return 1;
}

static int OpenPty(NmeaDestRec* d, char* reason, int size) {
    int fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return SystemReason(reason, size, "posix_openpt");
    int ok = grantpt(fd) == 0 && unlockpt(fd) == 0 && ptsname_r(fd, d->PtyName, sizeof d->PtyName) == 0;
    if (!ok) SystemReason(reason, size, "pseudo-terminal");
    if (ok) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    int slave = ok ? open(d->PtyName, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
    if (ok && slave < 0) ok = SystemReason(reason, size, d->PtyName);
    if (ok) {
        // Raw: no echo back to us, no line editing, the sentences as they are.
        struct termios t;
        if (tcgetattr(slave, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(slave, TCSANOW, &t);
        }
    }
    // Last of the steps that can fail, so that a failed opening leaves no new link to a terminal
    // being closed.
    if (ok && d->Given.Link[0]) ok = MakeLink(d, reason, size);
    if (!ok) {
        if (slave >= 0) close(slave);
        close(fd);
        return 0;
    }
    d->Fd = fd;
    d->SlaveFd = slave;
    return 1;
}

int NmeaDestOpen(const NmeaDestGiven* given, char* reason, int size) {
    if (DestCount >= NMEA_DEST_MAX) return Reason(reason, size, "too many NMEA outputs");
    NmeaDestRec* d = &Dests[DestCount];
    memset(d, 0, sizeof *d);
    d->Given = *given;
    // Zero would be a real descriptor, so -1 marks what is not open; NmeaDestSend and
    // NmeaDestCloseAll test for it.
    d->Fd = d->SlaveFd = -1;
    int ok = given->Kind == NMEA_DEST_TCP ? OpenTcp(d, reason, size)
           : given->Kind == NMEA_DEST_UDP ? OpenUdp(d, reason, size)
           : given->Kind == NMEA_DEST_PTY ? OpenPty(d, reason, size)
           : Reason(reason, size, "unknown kind");
    if (ok) DestCount++;
    return ok;
}

// ---- sending --------------------------------------------------------------------

static void CloseClient(NmeaClientRec* c) {
    close(c->Fd);
    c->Fd = -1;
}

static void PeerName(int fd, char* out, int size) {
    struct sockaddr_storage a;
    socklen_t n = sizeof a;
    char host[INET6_ADDRSTRLEN] = "?";
    int port = 0;
    if (getpeername(fd, (struct sockaddr*)&a, &n) == 0) {
        if (a.ss_family == AF_INET) {
            struct sockaddr_in* v4 = (struct sockaddr_in*)&a;
            inet_ntop(AF_INET, &v4->sin_addr, host, sizeof host);
            port = ntohs(v4->sin_port);
        } else if (a.ss_family == AF_INET6) {
            struct sockaddr_in6* v6 = (struct sockaddr_in6*)&a;
            inet_ntop(AF_INET6, &v6->sin6_addr, host, sizeof host);
            port = ntohs(v6->sin6_port);
        }
    }
    snprintf(out, size, "%s:%d", host, port);
}

// Takes every client waiting on the listener.
static void AcceptClients(NmeaDestRec* d) {
    for (;;) {
        int fd = accept4(d->Fd, 0, 0, SOCK_NONBLOCK | SOCK_CLOEXEC);
        // EAGAIN, the usual end, means that no client is waiting. Other errors end the round as
        // well, and the next epoch tries again.
        if (fd < 0) return;
        NmeaClientRec* c = 0;
        for (int i = 0; i < d->ClientHigh && !c; i++)
            if (d->Clients[i].Fd < 0) c = &d->Clients[i];
        if (!c && d->ClientHigh < NMEA_CLIENTS_MAX) c = &d->Clients[d->ClientHigh++];
        if (!c) {
            // A client too many is accepted before it is closed, so that it does not stay in the
            // listener's queue.
            close(fd);
            continue;
        }
        // The kernel doubles the value asked for: this is the client's 64 KB.
        int buffer = NMEA_CLIENT_BUFFER / 2, one = 1;
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        c->Fd = fd;
        PeerName(fd, c->Name, sizeof c->Name);
    }
}

// 0 once the client has closed its side (what it sends is thrown away).
static int ClientOpen(NmeaClientRec* c) {
    char scrap[512];
    for (;;) {
        // Input has to be read off, since the end of the stream shows only after the bytes in
        // front of it. An interrupted read counts as open, and the next epoch looks again; a reset
        // connection counts as closed.
        ssize_t n = recv(c->Fd, scrap, sizeof scrap, MSG_DONTWAIT);
        if (n > 0) continue;
        if (n == 0) return 0;
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    }
}

static void SendTcp(NmeaDestRec* d, const char* text, int length) {
    AcceptClients(d);
    for (int i = 0; i < d->ClientHigh; i++) {
        NmeaClientRec* c = &d->Clients[i];
        if (c->Fd < 0) continue;
        if (!ClientOpen(c)) {
            CloseClient(c);
            continue;
        }
        // MSG_NOSIGNAL turns a broken connection into the error EPIPE instead of SIGPIPE, which by
        // default ends the program. That error closes the client below without a note.
        ssize_t n = send(c->Fd, text, (size_t)length, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n == length) continue;
        if (n >= 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
            // A part of a sentence would corrupt the stream: the client goes.
            char line[400];
            snprintf(line, sizeof line, "NMEA output tcp:%s:%s: client %s dropped, %d KB waiting unread",
                     d->Given.Host, d->Given.Service, c->Name, NMEA_CLIENT_BUFFER / 1024);
            NmeaDestNoteHook(d->Given.Port, line);
        }
        CloseClient(c);
    }
}

// One datagram per sentence; a listener that is not there loses nothing of ours.
static void SendUdp(NmeaDestRec* d, const char* text, int length) {
    const char* end = text + length;
    while (text < end) {
        const char* nl = (const char*)memchr(text, '\n', (size_t)(end - text));
        // The newline stays with its sentence, and text without a final one goes out as a last
        // datagram. Sentences of 40 and 30 bytes, newlines included, give two datagrams, the
        // second starting at byte 40.
        const char* next = nl ? nl + 1 : end;
        send(d->Fd, text, (size_t)(next - text), MSG_DONTWAIT | MSG_NOSIGNAL);
        text = next;
    }
}

// A reader takes each epoch as it comes: more than an epoch waiting unread
// means that nobody reads, and what waits is thrown away, so that a reader
// who opens the pseudo-terminal later starts with fresh sentences.
enum { PTY_UNREAD_MAX = 1024 };

static void SendPty(NmeaDestRec* d, const char* text, int length) {
    int unread = 0;
    // Counted and flushed on the slave's side, since what is written to the master is the slave's
    // input. 1024 unread bytes still stay; 1025 are thrown away before the new epoch is written.
    if (ioctl(d->SlaveFd, TIOCINQ, &unread) == 0 && unread > PTY_UNREAD_MAX) tcflush(d->SlaveFd, TCIFLUSH);
    ssize_t n = write(d->Fd, text, (size_t)length);
    if (n == length) return;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return;
    // Reached when the terminal took only a part or nothing: emptying its input makes room, and
    // the rest is tried once. There is no loop, so a full terminal can not hold up the other
    // destinations.
    tcflush(d->SlaveFd, TCIFLUSH);
    // A refused write gives -1, which would move the start to before text and add a byte to the
    // length.
    if (n < 0) n = 0;
    ssize_t more = write(d->Fd, text + n, (size_t)(length - n));
    (void)more;
}

void NmeaDestSend(int port, const char* text, int length) {
    for (int i = 0; i < DestCount; i++) {
        NmeaDestRec* d = &Dests[i];
        if (d->Given.Port != port || d->Fd < 0) continue;
        if (d->Given.Kind == NMEA_DEST_TCP) SendTcp(d, text, length);
        else if (d->Given.Kind == NMEA_DEST_UDP) SendUdp(d, text, length);
        else SendPty(d, text, length);
    }
}

const char* NmeaDestPtyName(int index) {
    // index counts destinations of all kinds: with a TCP output opened first and a pseudo-terminal
    // second, the name is at 1. The pointer leads into the table, whose rows are used again after
    // NmeaDestCloseAll.
    if (index < 0 || index >= DestCount || Dests[index].Given.Kind != NMEA_DEST_PTY) return "";
    return Dests[index].PtyName;
}

int NmeaDestServes(int port) {
    for (int i = 0; i < DestCount; i++)
        if (Dests[i].Given.Port == port) return 1;
    return 0;
}

void NmeaDestPtyNames(char* out, int size) {
    int used = 0;
    out[0] = 0;
    for (int i = 0; i < DestCount && used < size; i++) {
        if (Dests[i].Given.Kind != NMEA_DEST_PTY) continue;
        // snprintf returns the length it wanted, not what fitted, so used can pass size; the loop
        // test then stops before size - used is zero or less. Two names of 10 characters bring
        // used to 10 and then 22.
        int n = snprintf(out + used, (size_t)(size - used), "%s%s", used ? ", " : "", Dests[i].PtyName);
        if (n < 0) break;
        used += n;
    }
}

int NmeaDestClientCount() {
    int n = 0;
    for (int i = 0; i < DestCount; i++)
        for (int k = 0; k < Dests[i].ClientHigh; k++)
            if (Dests[i].Clients[k].Fd >= 0) n++;
    return n;
}

void NmeaDestCloseAll() {
    for (int i = 0; i < DestCount; i++) {
        NmeaDestRec* d = &Dests[i];
        for (int k = 0; k < d->ClientHigh; k++)
            if (d->Clients[k].Fd >= 0) CloseClient(&d->Clients[k]);
        // Only a link that still points at our pseudo-terminal is ours to remove.
        char target[sizeof d->PtyName];
        // readlink writes no ending zero, hence the byte held back for it. When no link was made n
        // is -1 and the name is not touched.
        ssize_t n = d->LinkMade ? readlink(d->Given.Link, target, sizeof target - 1) : -1;
        if (n > 0) {
            target[n] = 0;
            if (strcmp(target, d->PtyName) == 0) unlink(d->Given.Link);
        }
        if (d->SlaveFd >= 0) close(d->SlaveFd);
        if (d->Fd >= 0) close(d->Fd);
        d->Fd = d->SlaveFd = -1;
    }
    // With no rows left a second call does nothing, and NmeaDestOpen can fill the table anew.
    DestCount = 0;
}
