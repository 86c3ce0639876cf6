// Far ends of serial devices for tests: pseudo-terminal pairs and loopback TCP.
#include "serialpeer.h"
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

// Gives tests the outside end of a terminal or network connection, and a process that can own a
// terminal. A test opens an end, passes its path or port to the program, then exchanges bytes
// through the Peer functions. The caller owns the descriptors and process ids it gets and must
// close or end them. PeerRead takes its deadline from the monotonic clock, so a change of the
// system time cannot stretch it.
static long long WallMs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

int PtyOpen(PtyPair* pty) {
    pty->Master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (pty->Master < 0) return 0;
    if (grantpt(pty->Master) != 0 || unlockpt(pty->Master) != 0 ||
        ptsname_r(pty->Master, pty->SlavePath, sizeof pty->SlavePath) != 0) {
        close(pty->Master);
        pty->Master = -1;
        return 0;
    }
    return 1;
}

void PtyCloseMaster(PtyPair* pty) {
    if (pty->Master >= 0) close(pty->Master);
    pty->Master = -1;
}

int PeerReadable(int fd, int ms) {
    struct pollfd p = {fd, POLLIN, 0};
    // poll also returns for a hang-up or error alone, which does not count as readable here.
    return poll(&p, 1, ms) > 0 && (p.revents & POLLIN);
}

int PeerRead(int fd, char* buf, int cap, int want, int ms) {
    long long end = WallMs() + ms;
    int got = 0;
    while (got < want && got < cap) {
        // The limit covers the whole call: with ms at 100 and bytes after 60, the next wait is 40
        // at most.
        long long left = end - WallMs();
        if (left <= 0 || !PeerReadable(fd, (int)left)) break;
        // Asks for all the free room, so more than want can come back: with want 4, cap 64 and 10
        // bytes waiting, it gives 10.
        ssize_t n = read(fd, buf + got, cap - got);
        if (n > 0) got += (int)n;
        else if (n == 0 || (errno != EAGAIN && errno != EINTR)) break;
    }
    return got;
}

void PeerDrain(int fd, int ms) {
    char buf[4096];
    // The wait starts afresh after each read, so ms is the silence that ends the drain, not its
    // total length.
    while (PeerReadable(fd, ms))
        if (read(fd, buf, sizeof buf) <= 0) break;
}

int PeerWrite(int fd, const char* bytes, int count) {
    return (int)write(fd, bytes, count);
}

int TcpListen(int* port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    struct sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((uint16_t)*port);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    socklen_t len = sizeof a;
    if (bind(fd, (struct sockaddr*)&a, sizeof a) != 0 || listen(fd, 4) != 0 ||
        getsockname(fd, (struct sockaddr*)&a, &len) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(a.sin_port);
    return fd;
}

int TcpFillQueue(int listener, int port) {
    // A second listen call cuts the queue from 4 to 0; Linux still lets one connection in with 0,
    // and the filler takes that place.
    if (listen(listener, 0) != 0) return -1;
    int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((uint16_t)port);
    if (filler >= 0 && connect(filler, (struct sockaddr*)&a, sizeof a) == 0) return filler;
    if (filler >= 0) close(filler);
    return -1;
}

int TcpAccept(int listener, int ms) {
    if (!PeerReadable(listener, ms)) return -1;
    return accept4(listener, 0, 0, SOCK_CLOEXEC | SOCK_NONBLOCK);
}

int TcpUnusedPort() {
    int port = 0;
    int fd = TcpListen(&port);
    if (fd >= 0) close(fd);   // nobody listens there any more
    return port;
}

int UdpUnusedPort() {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    int port = 0;
    if (bind(fd, (sockaddr*)&a, sizeof a) == 0 && getsockname(fd, (sockaddr*)&a, &n) == 0) port = ntohs(a.sin_port);
    close(fd);
    return port;
}

void PeerClose(int fd) {
    if (fd >= 0) close(fd);
}

int SessionOnTerminal(const char* path) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    pid_t pid = fork();
    if (pid < 0) {
        close(ready[0]);
        close(ready[1]);
        return -1;
    }
    if (pid == 0) {
        // Only calls that are safe after fork in a threaded program.
        close(ready[0]);
        char ok = 0;
        if (setsid() >= 0) {
            int fd = open(path, O_RDWR | O_NOCTTY);
            if (fd >= 0 && ioctl(fd, TIOCSCTTY, 0) == 0) ok = 1;
        }
        if (write(ready[1], &ok, 1) != 1) _exit(1);
        for (;;) pause();
    }
    // With the parent's write end closed, a child that dies early gives end of file at once
    // instead of the full 5-second wait.
    close(ready[1]);
    char ok = 0;
    struct pollfd p = {ready[0], POLLIN, 0};
    int got = poll(&p, 1, 5000) > 0 && read(ready[0], &ok, 1) == 1;
    close(ready[0]);
    if (!got || !ok) {
        SessionEnd(pid);
        return -1;
    }
    return pid;
}

void SessionEnd(int pid) {
    // kill treats 0 as the caller's own process group and -1 as nearly every process, so these
    // must not reach it.
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, 0, 0);
}
