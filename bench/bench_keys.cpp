// Key-to-screen in a real terminal: runs a program on a pseudo-terminal of
// 80 x 25 (as a terminal emulator would), presses keys one at a time and
// times each from the key's bytes written to the moment the help line of the
// field or item it moved to has been written. Two screens: the form that a
// first start opens (PC Setup: Tab and Shift-Tab between its first two
// fields), then, after Esc, the main menu (Down and Up between its first two
// items), then the Navigation Control screen of the simulated unit (Tab and
// Shift-Tab). Every key counts, the first ones of a screen too. The program
// is given a simulated unit and its data port (--com1=sim:2612
// --com2=simdata:2612) and a settings file that does not exist yet. The terminal type should be one
// without insert, delete or repeat of characters (bench/compare makes one),
// so that a help line is written as its text.
// Usage: bench_keys KEYS PROGRAM [ARGS...]; prints one line per screen with
// the median, 99th percentile and largest figure in milliseconds.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

// An update has ended after QUIET_MS without output; the unit's updates come
// at most UPDATE_GAP_MS apart.
enum { QUIET_MS = 40, UPDATE_GAP_MS = 1200, KEY_LIMIT_MS = 2000, SETTLE_MS = 3000, START_LIMIT_MS = 15000 };

static long long NowUs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

// Reads what the program writes until it has been silent for quietMs, until
// nothing came within firstMs, or until totalMs have passed; gives the time
// of the last byte (0: none came).
static long long ReadUpdate(int fd, int quietMs, int firstMs, int totalMs) {
    long long start = NowUs(), last = 0;
    for (;;) {
        long long now = NowUs();
        long long until = last ? last + quietMs * 1000LL : start + firstMs * 1000LL;
        if (until > start + totalMs * 1000LL) until = start + totalMs * 1000LL;
        if (now >= until) return last;
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, (int)((until - now + 999) / 1000)) <= 0) continue;
        char buf[65536];
        if (read(fd, buf, sizeof buf) <= 0) return last;
        last = NowUs();
    }
}

static double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t i = (size_t)(p * (v.size() - 1) + 0.5);
    return v[i];
}

// What the last ReadUntil read.
static std::string Seen;

// Reads until the program has written text (the help line of the field or
// menu item the key moved to); gives the time of the read that completed it,
// 0 when it did not come within limitMs.
static long long ReadUntil(int fd, const char* text, int limitMs = KEY_LIMIT_MS) {
    std::string& seen = Seen;
    seen.clear();
    long long start = NowUs();
    while (NowUs() - start < limitMs * 1000LL) {
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char buf[65536];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return 0;
        seen.append(buf, n);
        if (seen.find(text) != std::string::npos) return NowUs();
    }
    return 0;
}

// Presses a, b, a, ... count times, each until its help text shows; gives
// the latencies (ms). The unit's screen updates come once a second: each key
// is pressed just after one, so that no update of its own delays the key's.
static std::vector<double> Press(int fd, const char* a, const char* helpA, const char* b, const char* helpB,
                                 int count) {
    std::vector<double> ms;
    for (int i = 0; i < count; i++) {
        ReadUpdate(fd, QUIET_MS, UPDATE_GAP_MS, UPDATE_GAP_MS);   // the next update, and its end
        long long t0 = NowUs();
        if (write(fd, (i & 1) ? b : a, strlen((i & 1) ? b : a)) < 0) break;
        long long shown = ReadUntil(fd, (i & 1) ? helpB : helpA);
        ms.push_back(shown ? (shown - t0) / 1000.0 : (double)KEY_LIMIT_MS);
    }
    return ms;
}

static void Report(const char* screen, const std::vector<double>& ms) {
    printf("%-22s keys %3zu   p50 %6.2f ms   p99 %6.2f ms   max %6.2f ms\n", screen, ms.size(), Percentile(ms, 0.5),
           Percentile(ms, 0.99), ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()));
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: bench_keys KEYS PROGRAM [ARGS...]\n");
        return 2;
    }
    int count = atoi(argv[1]);
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return 1;
    struct winsize ws = {25, 80, 0, 0};
    ioctl(master, TIOCSWINSZ, &ws);
    char slave[128];
    if (ptsname_r(master, slave, sizeof slave) != 0) return 1;
    pid_t child = fork();
    if (child == 0) {
        setsid();
        int s = open(slave, O_RDWR);
        ioctl(s, TIOCSCTTY, 0);
        dup2(s, 0), dup2(s, 1), dup2(s, 2);
        if (s > 2) close(s);
        if (!getenv("TERM")) setenv("TERM", "xterm-256color", 1);
        setenv("LANG", "C.UTF-8", 1);
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    // The first screen: PC Setup on a first start, with its first field's help.
    // A port that can not be opened shows its box before it, and the first
    // key would only close the box: every port in use needs a device.
    if (!ReadUntil(master, "PC COM p", START_LIMIT_MS)) {
        const char* box =
            Seen.find("Hit any key") != std::string::npos ? " (a box covers it: give every port a device)" : "";
        fprintf(stderr, "bench_keys: the program did not open PC Setup%s\n", box);
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
        return 1;
    }
    ReadUpdate(master, 300, 300, SETTLE_MS);
    // Tab and Shift-Tab between its first two fields (the start of each help
    // line: no letter of it is where the other had one).
    std::vector<double> form = Press(master, "\t", "Bit rate", "\033[Z", "PC COM p", count);
    // Esc leaves the form; the start-up goes on to the main menu.
    if (write(master, "\033", 1) < 0) return 1;
    ReadUntil(master, "Set ", START_LIMIT_MS);
    ReadUpdate(master, 300, 300, SETTLE_MS);
    // Down and Up between the menu's first two items (the arrows as a
    // terminal in keypad mode sends them).
    std::vector<double> menu = Press(master, "\033OB", "Cont", "\033OA", "Set ", count);
    // Down twice to Navigation Control, Enter: a receiver settings screen,
    // once the unit has sent its settings; Tab and Shift-Tab between its
    // first two fields.
    const char* toNavigation = "\033OB\033OB\r";
    if (write(master, toNavigation, strlen(toNavigation)) < 0) return 1;
    ReadUntil(master, "Dyna", START_LIMIT_MS);
    ReadUpdate(master, 300, 300, SETTLE_MS);
    std::vector<double> receiver = Press(master, "\t", "Sele", "\033[Z", "Dyna", count);
    Report("form (PC Setup)", form);
    Report("main menu", menu);
    Report("Navigation Control", receiver);
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    double worst = std::max({Percentile(form, 0.99), Percentile(menu, 0.99), Percentile(receiver, 0.99)});
    printf("key-to-screen p99 %.2f ms: %s the goal of 20 ms on every screen\n", worst, worst <= 20 ? "meets" : "misses");
    return 0;
}
