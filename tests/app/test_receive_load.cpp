// The receive path under load: a pseudo-terminal fed far faster than the
// program dispatches. The receive thread stops reading while the ring is
// full, so that the pseudo-terminal holds the sender back: every sentence is
// dispatched, once, in the order sent, and nothing is reported lost.
#include <gtest/gtest.h>
#include "app/cycle.h"
#include "app/settings.h"
#include "platform/clock.h"
#include "protocol/dispatch.h"
#include "protocol/framing.h"
#include "protocol/Request.h"
#include "receiver/state.h"
#include "serial/uart.h"
#include "serialpeer.h"
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

long long WallMs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

std::vector<long> Dispatched;
void CountSentence(const char*, char* fields[], int count, int, int port) {
    if (port == 0 && count > 1) Dispatched.push_back(atol(fields[2]));
}

// "$PXKRG,000,<n>,<padding>*hh\r\n" for n = 0, 1, ...
std::string Sentences(long count, int padding) {
    std::string all, pad(padding, 'x');
    char body[64], line[128];
    for (long n = 0; n < count; n++) {
        snprintf(body, sizeof body, "%ld,%s", n, pad.c_str());
        makePXK(line, 0, body, sizeof line);
        all += line;
    }
    return all;
}

// Writes everything as fast as the pseudo-terminal takes it.
void Feed(int fd, const std::string& bytes, std::atomic<long>* written) {
    size_t off = 0;
    long long until = WallMs() + 60000;
    while (off < bytes.size() && WallMs() < until) {
        struct pollfd p = {fd, POLLOUT, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        ssize_t n = write(fd, bytes.data() + off, bytes.size() - off);
        if (n > 0) off += (size_t)n, written->store((long)off);
    }
}

struct ReceiveLoadTest : testing::Test {
    void SetUp() override {
        ASSERT_TRUE(PtyOpen(&Pty));
        SettingsDefaults(&Settings);
        Settings.CduPort = 0;
        Settings.CduBaud = 5;
        Settings.DataPort = 2;
        ApplySettings();
        ASSERT_TRUE(SetPortDevice(0, Pty.SlavePath));
        memset(ReplaySource, 0, sizeof ReplaySource);
        ReplayActive = 0;
        RingsAllocate();
        ClearUnitTables(0);
        ClearUnitTables(1);
        SetupPorts();
        ASSERT_EQ(Ports[0].Initialised, 1);
        PeerDrain(Pty.Master, 20);
        for (int p = 0; p < 2; p++) {
            uint32_t w = RingWriteIndex(p);
            Rings[p]->ReadA = w;
            Rings[p]->ReadB = w;
            RingTakeOverflow(p, 0);
            RingTakeOverflow(p, 1);
            ResetSentenceAssembly(p);
        }
        PlatClockManual(0);   // the real waits: the receive thread wakes the idle program
        UpdateClock();
        UnitState[0].PositionDeadline = UnitState[1].PositionDeadline = timenow + 1e6;
        saved = ReceiverStatusDecoder;
        ReceiverStatusDecoder = CountSentence;
        Dispatched.clear();
    }
    void TearDown() override {
        ReceiverStatusDecoder = saved;
        RestorePortByIndex(0);
        SetPortDevice(0, "/dev/ttyS0");
        PtyCloseMaster(&Pty);
        PlatClockManual(1);
        UpdateClock();
    }
    PtyPair Pty = {-1, ""};
    SentenceDecoder saved = nullptr;
};

TEST_F(ReceiveLoadTest, PtyFedFasterThanDispatchLosesNothingAndKeepsOrder) {
    const long count = 40000;
    std::string bytes = Sentences(count, 20);          // about 1.7 MB: 40 rings full
    std::atomic<long> written{0};
    std::thread feeder(Feed, Pty.Master, std::cref(bytes), &written);

    // The program is busy elsewhere: the ring fills and the sender is held back.
    long before = -1;
    for (long long until = WallMs() + 5000; WallMs() < until;) {
        usleep(50000);
        long now = written.load();
        if (now == before && RingRoom(0) == 0) break;
        before = now;
    }
    EXPECT_EQ(RingRoom(0), 0u) << "the ring should be full";
    EXPECT_LT(written.load(), (long)bytes.size()) << "the sender should be held back";

    for (long long until = WallMs() + 30000; (long)Dispatched.size() < count && WallMs() < until;)
        BackgroundCycle();
    feeder.join();
    ASSERT_EQ((long)Dispatched.size(), count);
    long outOfOrder = 0;
    for (long n = 0; n < count; n++)
        if (Dispatched[n] != n) outOfOrder++;
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_EQ(RingTakeOverflow(0, 0), 0) << "nothing was lost";
    EXPECT_EQ(RingTakeOverflow(0, 1), 0) << "nothing was lost";
}

}  // namespace
