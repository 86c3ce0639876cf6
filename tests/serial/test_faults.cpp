// Faults of the devices behind the ports, injected from outside: a device
// that goes away in the middle of a sentence, and a serial bridge whose far
// end stops reading. The program clock is the manual test clock.
#include <gtest/gtest.h>
#include "app/cycle.h"
#include "app/fatal.h"
#include "app/settings.h"
#include "platform/clock.h"
#include "platform/serialdev.h"
#include "protocol/dispatch.h"
#include "protocol/framing.h"
#include "serial/uart.h"
#include "proto_harness.h"
#include "serialpeer.h"
#include "tui/keys.h"
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> Versions;   // the lines the 030 decoder was given
void RecordVersions(const char* line, char*[], int, int, int) { Versions.push_back(line); }
int NoBox(const char*, const char*) { return KEY_ESC; }

template <class Cond> bool ServiceUntil(Cond cond, int ms) {
    for (int waited = 0; waited < ms; waited += 2) {
        SerialService();
        if (cond()) return true;
        usleep(2000);
    }
    return cond();
}

class DeviceFaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        FatalNoWait = 1;
        FatalCount = 0;
        ReplayActive = 0;
        SerialOpenErrorBox = NoBox;
        PlatClockSet(0);
        UpdateClock();
        RingsAllocate();
        for (int p = 0; p < 2; p++) {
            Rings[p]->WriteIndex.store(0);
            Rings[p]->ReadA = Rings[p]->ReadB = 0;
            ResetSentenceAssembly(p);
        }
        Settings.CduPort = Settings.DataPort = 2;
        Settings.CduBaud = Settings.DataBaud = 4;
        savedDecoder = SoftwareVersionsDecoder;
        SoftwareVersionsDecoder = RecordVersions;
        Versions.clear();
    }
    void TearDown() override {
        RestorePortByIndex(0);
        RestorePortByIndex(1);
        SoftwareVersionsDecoder = savedDecoder;
        SetPortDevice(0, "/dev/ttyS0");
        SetPortDevice(1, "/dev/ttyS1");
        SerialOpenErrorBox = ErrorBox2;
        EXPECT_EQ(FatalCount, 0) << FatalLast;
    }
    SentenceDecoder savedDecoder = nullptr;
};

// The first sentence after the device is back is not lost to the half
// sentence that the loss cut short, whether the half was assembled before
// the loss or after; the logs and the data views, which read the ring, see
// only the bytes that came (no line feed that was never received).
TEST_F(DeviceFaultTest, ADeviceThatVanishesMidSentenceCostsOnlyThatSentence) {
    for (int assembledFirst = 1; assembledFirst >= 0; assembledFirst--) {
        SCOPED_TRACE(assembledFirst ? "half assembled before the loss" : "half assembled after the loss");
        SetUp();
        PtyPair pty = {-1, ""};
        ASSERT_TRUE(PtyOpen(&pty));
        SetPortDevice(0, pty.SlavePath);
        Settings.CduPort = 0;
        SETPORT(0);
        ASSERT_EQ(Ports[0].Initialised, 1);
        const std::string half = "$PXKRG,030,1.2";
        PeerWrite(pty.Master, half.c_str(), (int)half.size());
        ASSERT_TRUE(ServiceUntil([&] { return RingWriteIndex(0) >= half.size(); }, 2000));
        if (assembledFirst) { EXPECT_EQ(AssembleSentences(0), 0); }
        PtyCloseMaster(&pty);
        ASSERT_TRUE(ServiceUntil([] { return Ports[0].DeviceLost == 1; }, 2000));
        // The unit on an adapter that comes back sends its next sentence whole.
        std::string next = Pxk(30, "4.20,2.10");
        for (char c : next) RingStoreByte(0, (unsigned char)c);
        for (int i = 0; i < 4; i++) AssembleSentences(0);
        ASSERT_EQ(Versions.size(), 1u);
        EXPECT_EQ(Versions[0] + "\r\n", next);
        EXPECT_EQ(std::string((const char*)Rings[0]->Data, RingWriteIndex(0)), half + next);
        RestorePortByIndex(0);
    }
}

// A bridge whose far end takes nothing more: every send gives up within its
// time limit, the port stays connected, and sending works again once the far
// end reads.
TEST_F(DeviceFaultTest, ABridgeThatStallsNeverHangsTheProgram) {
    int port = 0;
    int listener = TcpListen(&port);
    ASSERT_GE(listener, 0);
    int small = 4096;
    setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    char device[64];
    snprintf(device, sizeof device, "tcp:127.0.0.1:%d", port);
    SetPortDevice(1, device);
    Settings.DataPort = 1;
    SETPORT(1);
    int peer = TcpAccept(listener, 2000);
    ASSERT_GE(peer, 0);
    PeerDrain(peer, 50);
    std::string sentence = Pxk(7, "023,,1,,1,,,");
    // The program's clock runs on meanwhile, 20 times as fast as the wall's.
    std::atomic<int> clockRuns{1};
    std::thread clock([&] {
        while (clockRuns.load()) {
            PlatClockAdvance(100);
            usleep(5000);
        }
    });
    int64_t start = SerDevWallMs();
    int sent = 0, refused = 0;
    while (!refused && SerDevWallMs() - start < 20000) {
        if (TransmitText(&Ports[1], sentence.c_str()) == (int)sentence.size()) sent++;
        else refused = 1;
    }
    int64_t took = SerDevWallMs() - start;
    clockRuns.store(0);
    clock.join();
    EXPECT_EQ(refused, 1) << "the stalled bridge never filled";
    EXPECT_GT(sent, 0);
    EXPECT_LT(took, 2500) << "a send waited beyond its second";
    EXPECT_EQ(Ports[1].DeviceLost, 0) << "a stall is no disconnection";
    PeerDrain(peer, 300);
    std::string later = Pxk(30, "ok");
    EXPECT_EQ(TransmitText(&Ports[1], later.c_str()), (int)later.size());
    char buf[64];
    int n = PeerRead(peer, buf, sizeof buf, (int)later.size(), 2000);
    std::string got(buf, n > 0 ? n : 0);
    EXPECT_NE(got.find("$PXKRG,030,ok"), std::string::npos) << got;
    RestorePortByIndex(1);
    PeerClose(peer);
    PeerClose(listener);
}

}  // namespace
