// A pseudo-terminal for tests and benchmarks of the terminal back end: the
// program side (slave) is given to the console, the test reads what was
// drawn from the master side and types keys into it.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <string>

struct PtyTerm {
    int master = -1;
    int slave = -1;
};

inline void PtyResize(PtyTerm* p, int rows, int cols) {
    struct winsize ws = {};
    ws.ws_row = (unsigned short)rows;
    ws.ws_col = (unsigned short)cols;
    ioctl(p->master, TIOCSWINSZ, &ws);
}

// Opens a pseudo-terminal of the given size; 1 on success.
inline int PtyOpen(PtyTerm* p, int rows, int cols) {
    p->master = posix_openpt(O_RDWR | O_NOCTTY);
    if (p->master < 0) return 0;
    if (grantpt(p->master) != 0 || unlockpt(p->master) != 0) return 0;
    const char* name = ptsname(p->master);
    if (!name) return 0;
    p->slave = open(name, O_RDWR | O_NOCTTY);
    if (p->slave < 0) return 0;
    PtyResize(p, rows, cols);
    return 1;
}

inline void PtyClose(PtyTerm* p) {
    if (p->slave >= 0) close(p->slave);
    if (p->master >= 0) close(p->master);
    p->master = p->slave = -1;
}

// Everything the program side wrote: waits up to firstMs for the first byte,
// then reads until the output has been quiet for 20 ms.
inline std::string PtyRead(PtyTerm* p, int firstMs = 200) {
    std::string out;
    int wait = firstMs;
    for (;;) {
        struct pollfd pfd = {p->master, POLLIN, 0};
        if (poll(&pfd, 1, wait) <= 0) break;
        char buf[4096];
        ssize_t n = read(p->master, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, (size_t)n);
        wait = 20;
    }
    return out;
}

inline void PtyType(PtyTerm* p, const std::string& keys) {
    ssize_t n = write(p->master, keys.data(), keys.size());
    (void)n;
}

// Waits until typed keys reached the program side; 1 when input waits.
inline int PtyInputReady(int fd, int ms = 500) {
    struct pollfd pfd = {fd, POLLIN, 0};
    return poll(&pfd, 1, ms) > 0;
}
