// The idle wait: repaint, then sleep in poll() on the terminal input and a
// wake-up pipe that the receive threads and signal handlers write to.
#include "platform/idle.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <atomic>
#include <cstdint>

enum { KEY_WAITING_SLEEP_MS = 5 };   // the sleep while a key waits to be read

static int WakePipe[2] = {-1, -1};
static std::atomic<int> WakePending{0};

static void EnsurePipe() {
    if (WakePipe[0] >= 0) return;
    if (pipe2(WakePipe, O_NONBLOCK | O_CLOEXEC) != 0) WakePipe[0] = WakePipe[1] = -1;
}

void PlatIdleWake() {
    // One byte in the pipe is enough to end a sleep; avoid filling it.
    if (WakePending.exchange(1)) return;
    if (WakePipe[1] >= 0) {
        char b = 1;
        ssize_t r = write(WakePipe[1], &b, 1);
        (void)r;
    }
}

uint64_t PlatIdleWaits;
void (*PlatIdleProbe)() = nullptr;

void PlatIdleWait(int maxMs) {
    PlatIdleWaits++;
    if (PlatIdleProbe) PlatIdleProbe();
    ConFlush(1);
    // A queued test key is read when its time comes, not after the sleep.
    long long keyDue = PlatKeyQueueDueIn();
    if (keyDue >= 0 && keyDue < maxMs) maxMs = (int)keyDue;
    if (maxMs < 1) maxMs = 1;
    // Terminal input that may be waiting is read into the look-ahead (Ctrl-C
    // and a hang-up act at once, even in a wait that reads no keys); a key
    // that waits is read by the next key poll, so the sleep then watches the
    // wake-up pipe alone and cannot spin.
    int keyWaiting = PlatKeyInputMaybe() && PlatKeyWaiting();
    // Keys typed ahead (a paste, a burst) are each read after one pass: a
    // short sleep keeps a wait that reads no keys from spinning, without
    // making every waiting key sit out a whole idle sleep.
    if (keyWaiting && maxMs > KEY_WAITING_SLEEP_MS) maxMs = KEY_WAITING_SLEEP_MS;
    // With the test clock, idle time passes on the clock instead of the wall.
    if (PlatClockIsManual()) { PlatClockAdvance(maxMs); return; }
    EnsurePipe();
    struct pollfd fds[2];
    int n = 0, keyAt = -1, pipeAt = -1;
    if (WakePipe[0] >= 0) { fds[n].fd = WakePipe[0]; fds[n].events = POLLIN; pipeAt = n++; }
    int keyFd = keyWaiting ? -1 : PlatKeyFd();
    if (keyFd >= 0) { fds[n].fd = keyFd; fds[n].events = POLLIN; keyAt = n++; }
    int r = poll(fds, n, maxMs);
    // Clear the pending mark before draining: a wake that comes after this
    // leaves a byte for the next sleep instead of being lost.
    WakePending.store(0);
    if (r > 0 && pipeAt >= 0 && fds[pipeAt].revents) {
        char buf[64];
        while (read(WakePipe[0], buf, sizeof buf) > 0) {}
    }
    if (keyAt < 0) return;
    if (r > 0 && fds[keyAt].revents) PlatKeyInputArrived();
    else PlatKeyInputChecked();
}

// Created early so that threads started before the first wait can wake it.
static struct IdleInit { IdleInit() { EnsurePipe(); } } IdleInitOnce;
