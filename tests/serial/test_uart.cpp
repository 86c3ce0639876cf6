// The serial driver: the receive rings, ports set to "None", a port on a real
// pseudo-terminal pair and on loopback TCP bridges, open failures, XON/XOFF,
// the line error count. The program clock is the manual test clock.
#include <gtest/gtest.h>
#include "app/cycle.h"
#include "app/fatal.h"
#include "app/settings.h"
#include "platform/clock.h"
#include "platform/serialdev.h"
#include "serial/uart.h"
#include "serialpeer.h"
#include "simunit.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

static int  BoxCount;
static std::string BoxText1, BoxText2;

static int RecordBox(const char* text1, const char* text2) {
    BoxCount++;
    BoxText1 = text1;
    BoxText2 = text2;
    return 27;
}

static void ResetRing(int p, uint32_t write, uint32_t readA, uint32_t readB) {
    Rings[p]->WriteIndex.store(write);
    Rings[p]->ReadA = readA;
    Rings[p]->ReadB = readB;
    Rings[p]->OverflowA.store(0);
    Rings[p]->OverflowB.store(0);
}

// Polls the background upkeep until cond holds or ms of wall time passed.
template <class Cond> static bool ServiceUntil(Cond cond, int ms) {
    for (int waited = 0; waited < ms; waited += 2) {
        SerialService();
        if (cond()) return true;
        usleep(2000);
    }
    return cond();
}

static std::string RingText(int p, uint32_t from, uint32_t to) {
    std::string s;
    for (uint32_t i = from; i != to; i = (i + 1) % RING_SIZE) s += (char)Rings[p]->Data[i];
    return s;
}

class SerialTest : public ::testing::Test {
protected:
    void SetUp() override {
        FatalNoWait = 1;
        FatalCount = 0;
        FatalLast[0] = 0;
        ReplayActive = 0;
        BoxCount = 0;
        SerialOpenErrorBox = RecordBox;
        PlatClockSet(0);
        UpdateClock();
        RingsAllocate();
        ResetRing(0, 0, 0, 0);
        ResetRing(1, 0, 0, 0);
        Settings.CduPort = 2;
        Settings.DataPort = 2;
        Settings.CduBaud = 4;
        Settings.DataBaud = 4;
    }
    void TearDown() override {
        RestorePortByIndex(0);
        RestorePortByIndex(1);
        ReplayActive = 0;
        SerDevOpenCall = SavedOpen;
        SetPortDevice(0, "/dev/ttyS0");
        SetPortDevice(1, "/dev/ttyS1");
        SerialOpenErrorBox = ErrorBox2;
        PlatClockSet(0);
        UpdateClock();
    }
    // Port 0 on the slave of a fresh pseudo-terminal pair at baud index 5.
    void OpenPtyPort() {
        ASSERT_TRUE(PtyOpen(&Pty));
        SetPortDevice(0, Pty.SlavePath);
        Settings.CduPort = 0;
        Settings.CduBaud = 5;
        SETPORT(0);
        ASSERT_EQ(BoxCount, 0) << BoxText1 << " / " << BoxText2;
        ASSERT_EQ(Ports[0].Initialised, 1);
    }
    PtyPair Pty = {-1, ""};
    int (*SavedOpen)(const char*, int) = SerDevOpenCall;

public:
    ~SerialTest() override { PtyCloseMaster(&Pty); }
};

// ---- rings -------------------------------------------------------------------

// A reader holds at most 39999 unread bytes; a byte that finds no room is
// lost (never an unread one) and the full readers' flags are set.
struct RingCase {
    const char* label;
    uint32_t write, readA, readB;
    int bytes;
    uint32_t wantWrite;
    int wantOverflowA, wantOverflowB;
    int wantFirstStored;
};
static const RingCase RingCases[] = {
    {"no reader reached",           0,     0, 0,  1,     1,     0, 0, 1},
    {"reader A full",               4,     5, 10, 1,     4,     1, 0, 0},
    {"both full at the wrap",       39999, 0, 0,  1,     39999, 1, 1, 0},
    {"wrap, then reader B full",    39999, 7, 1,  2,     0,     0, 1, 1},
    {"a whole lap keeps 39999",     0,     0, 0,  40000, 39999, 1, 1, 1},
    {"end of the ring, no reader",  39990, 0, 0,  9,     39999, 0, 0, 1},
};

// Why a text cannot reach the unit's line, in the words of the upload's box.
TEST_F(SerialTest, ALineThatCannotBeReachedSaysWhy) {
    struct Case { const char* label; int replay, base, initialised, lost, device; const char* want; };
    const Case cases[] = {
        {"open", 0, 0x3F8, 1, 0, 5, nullptr},
        {"replaying", 1, 0x3F8, 1, 0, 5, "replaying"},
        {"port choice None", 0, 0, 1, 0, -1, "port not open"},
        {"not set up", 0, 0x3F8, 0, 0, -1, "port not open"},
        {"device gone away", 0, 0x3F8, 1, 1, 5, "port not open"},
        {"device never opened", 0, 0x3F8, 1, 0, -1, "port not open"},
    };
    int savedReplay = ReplayActive;
    for (const Case& c : cases) {
        static SerialPort port;
        port.Base = (uint16_t)c.base;
        port.Initialised = c.initialised;
        port.DeviceLost = c.lost;
        port.Device = c.device;
        ReplayActive = c.replay;
        const char* why = PortLineClosedReason(&port);
        EXPECT_STREQ(why ? why : "(open)", c.want ? c.want : "(open)") << c.label;
    }
    ReplayActive = savedReplay;
}

TEST_F(SerialTest, RingStoreNeverOverwritesUnreadBytes) {
    for (const RingCase& c : RingCases) {
        ResetRing(0, c.write, c.readA, c.readB);
        Rings[0]->Data[c.write] = 0;
        for (int i = 0; i < c.bytes; i++) RingStoreByte(0, (unsigned char)('a' + i % 26));
        EXPECT_EQ(RingWriteIndex(0), c.wantWrite) << c.label;
        EXPECT_EQ(Rings[0]->OverflowA.load(), c.wantOverflowA) << c.label;
        EXPECT_EQ(Rings[0]->OverflowB.load(), c.wantOverflowB) << c.label;
        EXPECT_EQ(Rings[0]->Data[c.write] == 'a', c.wantFirstStored == 1) << c.label;
        EXPECT_EQ(Rings[1]->WriteIndex.load(), 0u) << c.label << ": the other ring is untouched";
    }
}

// The receive thread's store: as many as there is room for, flow control
// always; a report of bytes lost before the ring flags both readers once.
TEST_F(SerialTest, RingStoreBytesTakesWhatFitsAndReportsLossOnce) {
    ResetRing(0, 100, 104, 50);                    // room for 3 bytes (reader A)
    const unsigned char in[] = {'a', XOFF, 'b', 'c', 'd', XON, 'e'};
    EXPECT_EQ(RingStoreBytes(0, in, 7), 4);        // a, XOFF, b, c
    EXPECT_EQ(RingWriteIndex(0), 103u);
    EXPECT_EQ(RingRoom(0), 0u);
    EXPECT_EQ(Ports[0].XoffHeld.load(), 1);
    EXPECT_EQ(RingStoreBytes(0, in + 5, 1), 1) << "XON takes no room";
    EXPECT_EQ(Ports[0].XoffHeld.load(), 0);
    EXPECT_EQ(Rings[0]->OverflowA.load() | Rings[0]->OverflowB.load(), 0) << "nothing was lost";
    Rings[0]->ReadA.store(103);
    EXPECT_EQ(RingRoom(0), RING_SIZE - 1 - 53u) << "reader B is now furthest behind";

    EXPECT_EQ(RingStoreBytes(0, nullptr, 17), 17);
    EXPECT_EQ(RingWriteIndex(0), 103u);
    EXPECT_EQ(RingTakeOverflow(0, 0), 1);
    EXPECT_EQ(RingTakeOverflow(0, 1), 1);
    EXPECT_EQ(RingTakeOverflow(0, 0), 0) << "reported once";
    EXPECT_EQ(RingTakeOverflow(0, 1), 0) << "reported once";
}

TEST_F(SerialTest, RingKeepsBytesAcrossTheWrap) {
    ResetRing(1, 39998, 39998, 39998);
    for (const char* s = "xyz"; *s; s++) RingStoreByte(1, (unsigned char)*s);
    EXPECT_EQ(RingWriteIndex(1), 1u);
    EXPECT_EQ(RingText(1, 39998, 1), "xyz");
}

TEST_F(SerialTest, XonXoffActButAreNeverStored) {
    struct Step { unsigned char ch; int wantHeld; uint32_t wantWrite; };
    static const Step Steps[] = {{'A', 0, 1}, {XOFF, 1, 1}, {'B', 1, 2}, {XOFF, 1, 2}, {XON, 0, 2}, {'C', 0, 3}};
    for (const Step& s : Steps) {
        RingStoreByte(0, s.ch);
        EXPECT_EQ(Ports[0].XoffHeld.load(), s.wantHeld) << "after " << (int)s.ch;
        EXPECT_EQ(RingWriteIndex(0), s.wantWrite) << "after " << (int)s.ch;
    }
    EXPECT_EQ(RingText(0, 0, 3), "ABC");
}

TEST_F(SerialTest, ReplayFeedStoresEveryByteWithoutOverflowCheck) {
    ResetRing(0, 4, 5, 5);
    RingFeedByte(0, XOFF);
    EXPECT_EQ(RingWriteIndex(0), 5u);
    EXPECT_EQ(Rings[0]->Data[4], XOFF);
    EXPECT_EQ(Rings[0]->OverflowA.load(), 0);
    EXPECT_EQ(Ports[0].XoffHeld.load(), 0);
}

// ---- line error count ----------------------------------------------------------

TEST_F(SerialTest, ComErrorCountShowsZeroAgainAfter100000) {
    struct Case { int32_t start, add, want; };
    static const Case Cases[] = {
        {99999, 1, 0}, {0, 100000, 0}, {99990, 25, 15}, {5, 0, 5}, {0, 250001, 50001}, {7, -3, 7},
    };
    for (const Case& c : Cases) {
        Ports[1].ComErrorCount = c.start;
        ComErrorAdd(&Ports[1], c.add);
        EXPECT_EQ(Ports[1].ComErrorCount, c.want) << c.start << " + " << c.add;
    }
}

// ---- set-up from the settings ------------------------------------------------------

TEST_F(SerialTest, PortNoneDoesNothing) {
    SETPORT(0);
    SerialPort* p = &Ports[0];
    EXPECT_EQ(p->Base, 0);
    EXPECT_STREQ(p->Name, "None");
    EXPECT_EQ(p->Initialised, 0);
    EXPECT_EQ(TransmitText(p, "$PXKRG,000*hh\r\n"), 0);
    EXPECT_EQ(TransmitterEmpty(p), 1);
    EXPECT_EQ(CarrierDetect(p), 0);
    EXPECT_EQ(WaitTransmitterEmpty(p, 1.0), 1);
    RaiseDTR(p);
    dropDTR(p);
    SendBreak(p);
    RestorePort(p);
    EXPECT_EQ(SerialSimUnit(0), nullptr);
    EXPECT_EQ(BoxCount, 0);
    EXPECT_EQ(FatalCount, 0);
    EXPECT_STREQ(PortDevice(2), "");
    EXPECT_EQ(SetPortDevice(2, "/dev/ttyS9"), 0);
}

TEST_F(SerialTest, SetportRejectsAnIllegalPort) {
    SETPORT(2);
    EXPECT_EQ(FatalCount, 1);
    EXPECT_STREQ(FatalLast, "Illegal port #2 in SETPORT");
}

TEST_F(SerialTest, SetupPortsDerivesDataOnControlPort) {
    struct Case { int16_t imMode, dataPort, want; };
    static const Case Cases[] = {{0, 2, 1}, {0, 1, 0}, {0, 4, 0}, {1, 0, 1}, {1, 1, 1}};
    int16_t savedMode = ImMode;
    SetPortDevice(0, "/nonexistent/serial0");
    SetPortDevice(1, "/nonexistent/serial1");
    SetPortDevice(4, "/nonexistent/serial4");
    for (const Case& c : Cases) {
        ImMode = c.imMode;
        Settings.DataPort = c.dataPort;
        Settings.DataOnControlPort = -1;
        SetupPorts();
        EXPECT_EQ(Settings.DataOnControlPort, c.want) << "mode " << c.imMode << " data port " << c.dataPort;
    }
    ImMode = savedMode;
    SetPortDevice(4, "/dev/ttyS3");
}

// ---- open failures ---------------------------------------------------------------------

static int DenyOpen(const char*, int) {
    errno = EACCES;
    return -1;
}

enum { DEV_FIXED, DEV_DENIED, DEV_LOCKED_PTY };
struct OpenFailCase {
    const char* label;
    int kind;
    const char* device;    // for DEV_FIXED and DEV_DENIED
    const char* wantReason;
};
static const OpenFailCase OpenFailCases[] = {
    {"missing path",      DEV_FIXED,       "/nonexistent/ttyUSB9", "No such file or directory"},
    {"permission denied", DEV_DENIED,      "/dev/ttyS0",           "dialout group"},
    {"not a tty",         DEV_FIXED,       "/dev/null",            "Not a serial device"},
    {"in use",            DEV_LOCKED_PTY,  "",                     "in use"},
    {"bad TCP address",   DEV_FIXED,       "tcp:localhost",        "tcp:HOST:PORT"},
};

TEST_F(SerialTest, OpenFailureTellsOnceAndThePortBehavesAsNone) {
    for (const OpenFailCase& c : OpenFailCases) {
        PtyPair pty = {-1, ""};
        int lockFd = -1;
        char device[PEER_PATH_MAX + 32];
        snprintf(device, sizeof device, "%s", c.device);
        if (c.kind == DEV_DENIED) SerDevOpenCall = DenyOpen;
        if (c.kind == DEV_LOCKED_PTY) {
            ASSERT_TRUE(PtyOpen(&pty));
            snprintf(device, sizeof device, "%s", pty.SlavePath);
            lockFd = open(pty.SlavePath, O_RDWR | O_NOCTTY | O_NONBLOCK);
            ASSERT_EQ(flock(lockFd, LOCK_EX | LOCK_NB), 0);
        }
        SetPortDevice(0, device);
        Settings.CduPort = 0;
        BoxCount = 0;
        SETPORT(0);
        SerDevOpenCall = SavedOpen;

        EXPECT_EQ(BoxCount, 1) << c.label;
        EXPECT_EQ(BoxText1, std::string("Can not open COM1 (") + device + ").") << c.label;
        EXPECT_NE(BoxText2.find(c.wantReason), std::string::npos) << c.label << ": " << BoxText2;
        EXPECT_EQ(Ports[0].Base, 0) << c.label;
        EXPECT_EQ(TransmitText(&Ports[0], "abc"), 0) << c.label;
        EXPECT_EQ(CarrierDetect(&Ports[0]), 0) << c.label;
        EXPECT_EQ(TransmitterEmpty(&Ports[0]), 1) << c.label;
        for (int i = 0; i < 3; i++) SerialService();
        PlatClockAdvance(5000);
        UpdateClock();
        SerialService();
        EXPECT_EQ(BoxCount, 1) << c.label << ": told once only";
        if (lockFd >= 0) close(lockFd);
        PtyCloseMaster(&pty);
    }
}

// ---- a port on a pseudo-terminal ---------------------------------------------------------

TEST_F(SerialTest, PtyPortSendsReturnAtSetUpAndCarriesBytesBothWays) {
    OpenPtyPort();
    char buf[64];
    ASSERT_EQ(PeerRead(Pty.Master, buf, sizeof buf, 1, 2000), 1);
    EXPECT_EQ(buf[0], '\r');

    const char* sentence = "$PXKRG,000*3E\r\n";
    EXPECT_EQ(TransmitText(&Ports[0], sentence), (int16_t)strlen(sentence));
    int n = PeerRead(Pty.Master, buf, sizeof buf, (int)strlen(sentence), 2000);
    EXPECT_EQ(std::string(buf, n), sentence);

    PeerWrite(Pty.Master, "he\x13ll\x11o", 7);
    ASSERT_TRUE(ServiceUntil([] { return RingWriteIndex(0) == 5; }, 2000));
    EXPECT_EQ(RingText(0, 0, 5), "hello");
    EXPECT_EQ(Ports[0].XoffHeld.load(), 0);
    EXPECT_EQ(TransmitterEmpty(&Ports[0]), 1);
    EXPECT_EQ(CarrierDetect(&Ports[0]), 1) << "a pseudo-terminal has no modem lines: its carrier counts as present";
}

TEST_F(SerialTest, PtyPortIsRawAndRestoreBringsTheSavedLineBack) {
    ASSERT_TRUE(PtyOpen(&Pty));
    int own = open(Pty.SlavePath, O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(own, 0);
    struct termios before;
    ASSERT_EQ(tcgetattr(own, &before), 0);
    before.c_lflag |= ICANON | ECHO;
    before.c_iflag |= IXON | ICRNL;
    cfsetispeed(&before, B4800);
    cfsetospeed(&before, B4800);
    ASSERT_EQ(tcsetattr(own, TCSANOW, &before), 0);
    ASSERT_EQ(tcgetattr(own, &before), 0);

    SetPortDevice(0, Pty.SlavePath);
    Settings.CduPort = 0;
    Settings.CduBaud = 1;
    SETPORT(0);
    ASSERT_EQ(Ports[0].Initialised, 1);
    struct termios during;
    ASSERT_EQ(tcgetattr(own, &during), 0);
    EXPECT_EQ(cfgetospeed(&during), (speed_t)B1200);
    EXPECT_EQ(during.c_cflag & (CSIZE | PARENB | CSTOPB | CLOCAL), (tcflag_t)(CS8 | CLOCAL));
    EXPECT_EQ(during.c_iflag & (IXON | IXOFF | ICRNL), 0u);
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);

    RestorePortByIndex(0);
    EXPECT_EQ(Ports[0].Initialised, 0);
    struct termios after;
    ASSERT_EQ(tcgetattr(own, &after), 0);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(cfgetospeed(&after), (speed_t)B4800);
    close(own);
}

// XOFF holds the text until XON, or until more than one second of program
// time has passed.
TEST_F(SerialTest, XoffHoldsTransmissionUntilXonOrOneSecond) {
    struct Case { const char* label; int releaseByXon; };
    static const Case Cases[] = {{"released by XON", 1}, {"released after 1 s", 0}};
    OpenPtyPort();
    PeerDrain(Pty.Master, 50);
    for (const Case& c : Cases) {
        PlatClockSet(10000);
        PeerWrite(Pty.Master, "\x13", 1);
        ASSERT_TRUE(ServiceUntil([] { return Ports[0].XoffHeld.load() == 1; }, 2000)) << c.label;
        int heldEarly = 0, heldAtLimit = 1;
        std::thread helper([&] {
            usleep(30000);
            heldEarly = !PeerReadable(Pty.Master, 0);
            if (c.releaseByXon) {
                PeerWrite(Pty.Master, "\x11", 1);
                return;
            }
            PlatClockAdvance(1000);               // exactly 1 s: still held
            usleep(30000);
            heldAtLimit = !PeerReadable(Pty.Master, 0);
            PlatClockAdvance(100);
        });
        EXPECT_EQ(TransmitText(&Ports[0], "ABC"), 3) << c.label;
        helper.join();
        char buf[8];
        int n = PeerRead(Pty.Master, buf, sizeof buf, 3, 2000);
        EXPECT_EQ(std::string(buf, n), "ABC") << c.label;
        EXPECT_TRUE(heldEarly) << c.label;
        EXPECT_TRUE(heldAtLimit) << c.label;
        EXPECT_EQ(Ports[0].XoffHeld.load(), 0) << c.label;
        EXPECT_EQ(PlatMillis(), c.releaseByXon ? 10000 : 11100) << c.label;
    }
    EXPECT_EQ(RingWriteIndex(0), 0u) << "XON and XOFF are never stored";
}

// An XOFF holds the tty's output (on a pseudo-terminal the device then
// takes nothing), and the hold ends one second later even when no XON and no
// further text comes.
TEST_F(SerialTest, XoffHoldOnTheOutputEndsAfterOneSecondWhateverElse) {
    OpenPtyPort();
    PeerDrain(Pty.Master, 50);
    int own = open(Pty.SlavePath, O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(own, 0);
    PeerWrite(Pty.Master, "\x13", 1);
    ASSERT_TRUE(ServiceUntil([] { return Ports[0].XoffHeld.load() == 1; }, 2000));
    usleep(500000);
    EXPECT_LT(write(own, "Q", 1), 1) << "held half a second after the XOFF";
    int released = 0;
    for (int waited = 0; waited < 1500 && !released; waited += 10) {
        released = write(own, "Q", 1) == 1;
        if (!released) usleep(10000);
    }
    EXPECT_TRUE(released) << "released about 1 s after the XOFF";
    char buf[4];
    EXPECT_EQ(PeerRead(Pty.Master, buf, sizeof buf, 1, 1000), 1);
    close(own);
}

// After the DOS shell everything received meanwhile is thrown away: the
// ring's unread bytes, and also what the device held back while the ring was
// full, so that none of it arrives later as if it were new.
TEST_F(SerialTest, DiscardThrowsAwayWhatTheDeviceHeldBackToo) {
    OpenPtyPort();
    PeerDrain(Pty.Master, 50);
    std::string old(50000, 'o');
    size_t sent = 0;
    for (int waited = 0; sent < old.size() && waited < 2000; waited += 5) {
        int n = PeerWrite(Pty.Master, old.data() + sent, (int)(old.size() - sent));
        if (n > 0) sent += (size_t)n;
        else usleep(5000);
    }
    ASSERT_TRUE(ServiceUntil([] { return RingRoom(0) == 0 && SerDevWaitingForRoom(Ports[0].Device); }, 2000))
        << "the ring should be full and the thread holding bytes back";
    RingDiscardReceived(0);
    EXPECT_EQ(Rings[0]->ReadA.load(), RingWriteIndex(0));
    EXPECT_EQ(Rings[0]->ReadB.load(), RingWriteIndex(0));
    uint32_t from = RingWriteIndex(0);
    PeerWrite(Pty.Master, "$NEW\r\n", 6);
    ASSERT_TRUE(ServiceUntil([from] { return RingWriteIndex(0) == (from + 6) % RING_SIZE; }, 2000))
        << RingText(0, from, RingWriteIndex(0)).substr(0, 40);
    EXPECT_EQ(RingText(0, from, RingWriteIndex(0)), "$NEW\r\n");
    EXPECT_EQ(RingTakeOverflow(0, 0) + RingTakeOverflow(0, 1), 0) << "discarded, not lost";
}

TEST_F(SerialTest, WriteThatCannotProceedGivesUpAfterOneSecond) {
    OpenPtyPort();
    int own = open(Pty.SlavePath, O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(own, 0);
    char fill[4096];
    memset(fill, 'f', sizeof fill);
    // The kernel moves written bytes on to the master's buffer in the
    // background: fill until a pause frees no more room.
    for (int round = 0, more = 1; more && round < 100; round++) {
        more = 0;
        for (int chunk = (int)sizeof fill; chunk >= 1; chunk /= 2)
            while (write(own, fill, chunk) > 0) more = 1;
        ASSERT_EQ(errno, EAGAIN) << "the pseudo-terminal should fill up";
        usleep(20000);
    }
    std::atomic<int> returned{0};
    int waitingAtLimit = 0;
    std::thread helper([&] {
        usleep(30000);
        PlatClockAdvance(1000);                   // exactly 1 s: still trying
        usleep(30000);
        waitingAtLimit = !returned.load();
        PlatClockAdvance(100);
    });
    EXPECT_EQ(TransmitText(&Ports[0], "XYZ"), 0);
    returned.store(1);
    helper.join();
    EXPECT_TRUE(waitingAtLimit);
    close(own);
}

TEST_F(SerialTest, SetcomTwiceReportsAndSetsThePortUpAfresh) {
    OpenPtyPort();
    PeerDrain(Pty.Master, 50);
    Setcom(&Ports[0], 5, 0);
    EXPECT_EQ(FatalCount, 1);
    EXPECT_STREQ(FatalLast, "Port already initialized in Setcom");
    EXPECT_EQ(BoxCount, 0) << BoxText2;
    EXPECT_EQ(Ports[0].Initialised, 1);
    char buf[4];
    ASSERT_EQ(PeerRead(Pty.Master, buf, sizeof buf, 1, 2000), 1);
    EXPECT_EQ(buf[0], '\r');
    PeerWrite(Pty.Master, "$", 1);
    EXPECT_TRUE(ServiceUntil([] { return RingWriteIndex(0) == 1; }, 2000));
}

TEST_F(SerialTest, ReplayingPortNeitherStoresNorSends) {
    ReplayActive = 1;
    ReplaySource[0].Active = 1;   // port 0 replays a file: its ring has one writer
    OpenPtyPort();
    PeerDrain(Pty.Master, 50);
    PeerWrite(Pty.Master, "$PXKRG", 6);
    ServiceUntil([] { return false; }, 60);
    EXPECT_EQ(RingWriteIndex(0), 0u);
    EXPECT_EQ(TransmitText(&Ports[0], "abc"), 0);
    EXPECT_FALSE(PeerReadable(Pty.Master, 20));
    ReplaySource[0].Active = 0;
}

// A replay of port 0 leaves port 1 its own device: only the replaying
// port's ring refuses received bytes.
TEST_F(SerialTest, ReplayOfPortZeroLeavesALiveDataPort) {
    ReplayActive = 1;
    ReplaySource[0].Active = 1;
    ASSERT_TRUE(PtyOpen(&Pty));
    SetPortDevice(1, Pty.SlavePath);
    Settings.DataPort = 1;
    Settings.DataBaud = 5;
    SETPORT(1);
    ASSERT_EQ(Ports[1].Initialised, 1);
    PeerDrain(Pty.Master, 50);
    uint32_t before = RingWriteIndex(1);
    PeerWrite(Pty.Master, "$GPGGA", 6);
    EXPECT_TRUE(ServiceUntil([before] { return RingWriteIndex(1) == before + 6; }, 2000));
    RestorePort(&Ports[1]);
    ReplaySource[0].Active = 0;
}

TEST_F(SerialTest, PtyGoneAwayIsClosedAndRetriedQuietly) {
    OpenPtyPort();
    PtyCloseMaster(&Pty);
    ASSERT_TRUE(ServiceUntil([] { return Ports[0].DeviceLost == 1; }, 2000));
    EXPECT_EQ(TransmitText(&Ports[0], "abc"), 0);
    EXPECT_EQ(TransmitterEmpty(&Ports[0]), 1);
    EXPECT_EQ(CarrierDetect(&Ports[0]), 0);
    double firstRetry = Ports[0].ReopenAt;
    PlatClockAdvance(2100);
    UpdateClock();
    SerialService();
    EXPECT_EQ(Ports[0].DeviceLost, 1);
    EXPECT_GT(Ports[0].ReopenAt, firstRetry + 1.9);
    EXPECT_EQ(BoxCount, 0);
}

// The name of a pseudo-terminal that went away soon belongs to another
// program's terminal (a new shell window): it is never opened again, even
// when a new pseudo-terminal got the same name.
static std::string OpenedPath;
static int OpensOfPath;
static int CountingOpen(const char* path, int flags) {
    if (OpenedPath == path) OpensOfPath++;
    return open(path, flags);
}

TEST_F(SerialTest, PtyGoneAwayIsNeverOpenedAgain) {
    OpenPtyPort();
    std::string path = Pty.SlavePath;
    PtyCloseMaster(&Pty);
    ASSERT_TRUE(ServiceUntil([] { return Ports[0].DeviceLost == 1; }, 2000));
    PtyPair next = {-1, ""};
    ASSERT_TRUE(PtyOpen(&next));   // usually given the same name again
    int own = open(next.SlavePath, O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(own, 0);
    struct termios before, after;
    ASSERT_EQ(tcgetattr(own, &before), 0);
    OpenedPath = path;
    OpensOfPath = 0;
    SerDevOpenCall = CountingOpen;
    for (int i = 0; i < 3; i++) {
        PlatClockAdvance(2100);
        UpdateClock();
        SerialService();
    }
    EXPECT_EQ(OpensOfPath, 0);
    EXPECT_EQ(Ports[0].DeviceLost, 1);
    EXPECT_FALSE(PeerReadable(next.Master, 50)) << "something was written into " << next.SlavePath;
    ASSERT_EQ(tcgetattr(own, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
    EXPECT_EQ(BoxCount, 0);
    close(own);
    PtyCloseMaster(&next);
}

// A tty that is a session's controlling terminal (a shell's window, a login
// line) is refused at set-up and at a reopen, and is left untouched.
TEST_F(SerialTest, ASessionsTerminalIsNeverSetUp) {
    ASSERT_TRUE(PtyOpen(&Pty));
    int session = SessionOnTerminal(Pty.SlavePath);
    ASSERT_GT(session, 0);
    int own = open(Pty.SlavePath, O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(own, 0);
    struct termios before, after;
    ASSERT_EQ(tcgetattr(own, &before), 0);

    SetPortDevice(0, Pty.SlavePath);
    Settings.CduPort = 0;
    SETPORT(0);
    EXPECT_EQ(BoxCount, 1);
    EXPECT_EQ(BoxText1, std::string("Can not open COM1 (") + Pty.SlavePath + ").");
    EXPECT_NE(BoxText2.find("terminal of a session"), std::string::npos) << BoxText2;
    EXPECT_EQ(Ports[0].Base, 0);

    char err[128];
    EXPECT_EQ(SerDevReopen(Pty.SlavePath, 9600, 10, err, sizeof err), -1);
    EXPECT_EQ(SerDevOpen(Pty.SlavePath, 9600, 10, err, sizeof err), -1);
    EXPECT_NE(strstr(err, "terminal of a session"), nullptr) << err;
    EXPECT_FALSE(PeerReadable(Pty.Master, 50)) << "something was written to the session's terminal";
    ASSERT_EQ(tcgetattr(own, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
    close(own);
    SessionEnd(session);
}

// What a child process in a mount namespace of its own finds when it opens
// the pseudo-terminal with the given number of a private devpts instance.
enum { INSTANCE_PTY_SET_UP = 0, INSTANCE_PTY_REFUSED = 1, SESSION_TERMINAL_TAKEN = 2, NO_PRIVATE_INSTANCE = 3 };

static int OpenPtyOfPrivateInstance(int number, const char* sessionTerminal, int reasonFd) {
    if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return NO_PRIVATE_INSTANCE;
    char dir[] = "/tmp/cdu-devpts-XXXXXX";
    if (!mkdtemp(dir)) return NO_PRIVATE_INSTANCE;
    if (mount("devpts", dir, "devpts", 0, "newinstance,ptmxmode=0666") != 0) {
        rmdir(dir);
        return NO_PRIVATE_INSTANCE;
    }
    char ptmx[64], slave[64];
    snprintf(ptmx, sizeof ptmx, "%s/ptmx", dir);
    snprintf(slave, sizeof slave, "%s/%d", dir, number);
    // The instance numbers from 0: its masters stay open until the number comes.
    int got = -1;
    for (int i = 0; i <= number && got < 0; i++) {
        int master = open(ptmx, O_RDWR | O_NOCTTY);
        int unlock = 0, n = -1;
        if (master < 0) break;
        ioctl(master, TIOCSPTLCK, &unlock);
        if (ioctl(master, TIOCGPTN, &n) == 0 && n == number) got = n;
    }
    int result = NO_PRIVATE_INSTANCE;
    char err[256];
    if (got >= 0) {
        int dev = SerDevOpen(slave, 9600, 10, err, sizeof err);
        result = dev >= 0 ? INSTANCE_PTY_SET_UP : INSTANCE_PTY_REFUSED;
        if (dev >= 0) SerDevClose(dev, 0, 0);
        else if (write(reasonFd, err, strlen(err)) < 0) result = INSTANCE_PTY_REFUSED;
        if (result == INSTANCE_PTY_SET_UP && SerDevOpen(sessionTerminal, 9600, 10, err, sizeof err) >= 0)
            result = SESSION_TERMINAL_TAKEN;
    }
    umount2(dir, MNT_DETACH);
    rmdir(dir);
    return result;
}

// A pseudo-terminal of another devpts instance (a container's /dev/pts)
// whose number is that of a session's terminal is another device: it is set
// up, while the session's terminal itself is still refused. Needs a mount
// namespace of its own (root); skipped where there is none.
TEST_F(SerialTest, APtyOfAnotherDevptsInstanceIsNotASessionsTerminal) {
    ASSERT_TRUE(PtyOpen(&Pty));
    int session = SessionOnTerminal(Pty.SlavePath);
    ASSERT_GT(session, 0);
    int number = atoi(strrchr(Pty.SlavePath, '/') + 1);
    int reason[2];
    ASSERT_EQ(pipe(reason), 0);
    pid_t child = fork();
    if (child == 0) _exit(OpenPtyOfPrivateInstance(number, Pty.SlavePath, reason[1]));
    close(reason[1]);
    int status = 0;
    waitpid(child, &status, 0);
    char text[256] = {};
    ssize_t n = read(reason[0], text, sizeof text - 1);
    (void)n;
    close(reason[0]);
    SessionEnd(session);
    int result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (result == NO_PRIVATE_INSTANCE) GTEST_SKIP() << "no private devpts instance can be mounted here";
    EXPECT_EQ(result, INSTANCE_PTY_SET_UP) << text;
}

// --simulate: a port whose choice has no device given uses the simulated
// device of its port record; a device given for the choice wins.
TEST_F(SerialTest, SimulatedDeviceStandsInWhereNoDeviceIsGiven) {
    ResetPortDevices();
    ASSERT_TRUE(SetSimulatedDevice(0, "sim:2612"));
    ASSERT_TRUE(SetSimulatedDevice(1, "sim:7412"));
    Settings.CduPort = 3;    // COM3-5: no device given
    Settings.DataPort = 4;   // COM4-2: no device given
    SetupPorts();
    EXPECT_EQ(BoxCount, 0) << BoxText1 << " / " << BoxText2;
    EXPECT_NE(SerialSimUnit(0), nullptr);
    EXPECT_NE(SerialSimUnit(1), nullptr);
    RestorePortByIndex(0);
    RestorePortByIndex(1);

    ASSERT_TRUE(PtyOpen(&Pty));
    ASSERT_TRUE(SetPortDevice(3, Pty.SlavePath));
    SETPORT(0);
    EXPECT_EQ(BoxCount, 0) << BoxText1 << " / " << BoxText2;
    EXPECT_EQ(Ports[0].Initialised, 1);
    EXPECT_EQ(SerialSimUnit(0), nullptr) << "the given device wins";
    RestorePortByIndex(0);
    ResetPortDevices();
}

// ---- a port on a TCP bridge ---------------------------------------------------------------

TEST_F(SerialTest, TcpBridgeCarriesBytesAndIsReopenedAfterItCloses) {
    int port = 0;
    int listener = TcpListen(&port);
    ASSERT_GE(listener, 0);
    char device[64];
    snprintf(device, sizeof device, "tcp:127.0.0.1:%d", port);
    SetPortDevice(1, device);
    Settings.DataPort = 1;
    SETPORT(1);
    ASSERT_EQ(BoxCount, 0) << BoxText2;
    int peer = TcpAccept(listener, 2000);
    ASSERT_GE(peer, 0);
    char buf[8];
    ASSERT_EQ(PeerRead(peer, buf, sizeof buf, 1, 2000), 1);
    EXPECT_EQ(buf[0], '\r');
    EXPECT_EQ(CarrierDetect(&Ports[1]), 1);
    PeerWrite(peer, "ok", 2);
    EXPECT_TRUE(ServiceUntil([] { return RingWriteIndex(1) == 2; }, 2000));

    PeerClose(peer);
    ASSERT_TRUE(ServiceUntil([] { return Ports[1].DeviceLost == 1; }, 2000));
    EXPECT_EQ(CarrierDetect(&Ports[1]), 0);
    PlatClockAdvance(1900);
    UpdateClock();
    SerialService();
    EXPECT_EQ(Ports[1].DeviceLost, 1) << "not before 2 s";
    PlatClockAdvance(200);
    UpdateClock();
    SerialService();
    EXPECT_EQ(Ports[1].DeviceLost, 0);
    peer = TcpAccept(listener, 2000);
    ASSERT_GE(peer, 0);
    ASSERT_EQ(PeerRead(peer, buf, sizeof buf, 1, 2000), 1);
    EXPECT_EQ(buf[0], '\r');
    EXPECT_EQ(TransmitText(&Ports[1], "go"), 2);
    EXPECT_EQ(PeerRead(peer, buf, sizeof buf, 2, 2000), 2);
    EXPECT_EQ(BoxCount, 0);
    RestorePortByIndex(1);
    PeerClose(peer);
    PeerClose(listener);
}

// A bridge that answers late (here: its queue is full, so the first try of
// the connect goes unanswered) is connected in the background: no pass of
// the cycle waits for it, and it is connected as soon as it answers, not
// given up after a few milliseconds.
TEST_F(SerialTest, ABridgeThatAnswersLateIsReconnectedWithoutWaiting) {
    int port = 0;
    int listener = TcpListen(&port);
    ASSERT_GE(listener, 0);
    std::string device = "tcp:127.0.0.1:" + std::to_string(port);
    SetPortDevice(1, device.c_str());
    Settings.DataPort = 1;
    SETPORT(1);
    int peer = TcpAccept(listener, 2000);
    ASSERT_GE(peer, 0);
    int filler = TcpFillQueue(listener, port);
    ASSERT_GE(filler, 0);
    PeerClose(peer);
    ASSERT_TRUE(ServiceUntil([] { return Ports[1].DeviceLost == 1; }, 2000));
    PlatClockAdvance(2100);
    UpdateClock();
    SerialService();
    EXPECT_EQ(Ports[1].DeviceLost, 1) << "not answered yet";
    int waiting = TcpAccept(listener, 1000);   // room in the queue: the connect's next try gets in
    ASSERT_GE(waiting, 0);
    // Program time runs no faster than wall time here, and stays short of the
    // next try after a failure (2 s): only the connect under way can succeed.
    for (int ms = 0; ms < 1900 && Ports[1].DeviceLost; ms += 10) {
        usleep(10000);
        PlatClockAdvance(10);
        UpdateClock();
        SerialService();
    }
    EXPECT_EQ(Ports[1].DeviceLost, 0);
    int again = TcpAccept(listener, 2000);
    EXPECT_GE(again, 0);
    RestorePortByIndex(1);
    for (int fd : {waiting, again, filler, listener}) if (fd >= 0) PeerClose(fd);
}

// What a link that goes or comes back says on row 25.
static std::vector<std::string> LinkNotices;
static void RecordLinkNotice(const char* text) { LinkNotices.push_back(text); }

// A bridge that is down at set-up is told once, with its reason, and tried
// again every 2 s like one that went away later; when it comes up the port
// is connected and sends as any other.
TEST_F(SerialTest, ATcpBridgeDownAtSetUpConnectsWhenItComesUp) {
    SerialLinkNotice = RecordLinkNotice;
    LinkNotices.clear();
    int port = TcpUnusedPort();
    char device[64];
    snprintf(device, sizeof device, "tcp:127.0.0.1:%d", port);
    SetPortDevice(0, device);
    Settings.CduPort = 0;
    SETPORT(0);
    EXPECT_EQ(BoxCount, 1);
    EXPECT_EQ(BoxText1, std::string("Can not open COM1 (") + device + ").");
    EXPECT_NE(BoxText2.find("Connection refused; retrying every 2 s."), std::string::npos) << BoxText2;
    EXPECT_EQ(Ports[0].Initialised, 1);
    EXPECT_EQ(Ports[0].DeviceLost, 1);
    EXPECT_EQ(TransmitText(&Ports[0], "abc"), 0);

    int listener = TcpListen(&port);
    ASSERT_GE(listener, 0);
    PlatClockAdvance(1900);
    UpdateClock();
    SerialService();
    EXPECT_EQ(Ports[0].DeviceLost, 1) << "not before 2 s";
    PlatClockAdvance(200);
    UpdateClock();
    SerialService();
    EXPECT_EQ(Ports[0].DeviceLost, 0);
    int peer = TcpAccept(listener, 2000);
    ASSERT_GE(peer, 0);
    char buf[8];
    ASSERT_EQ(PeerRead(peer, buf, sizeof buf, 1, 2000), 1);
    EXPECT_EQ(buf[0], '\r');
    EXPECT_EQ(TransmitText(&Ports[0], "go"), 2);
    EXPECT_EQ(BoxCount, 1) << "told once";
    EXPECT_EQ(LinkNotices, std::vector<std::string>{std::string("COM1: ") + device + " connected"});
    RestorePortByIndex(0);
    PeerClose(peer);
    PeerClose(listener);
    SerialLinkNotice = ShowStatusLine;
}

// A link that goes is told at once on row 25 (not only by the silence box
// 16 s later): a bridge is reconnected, a pseudo-terminal does not come back.
TEST_F(SerialTest, ALinkThatGoesIsToldAtOnce) {
    SerialLinkNotice = RecordLinkNotice;
    struct Case { const char* label; int tcp; const char* want; };
    const Case cases[] = {
        {"bridge closed", 1, " closed, reconnecting"},
        {"pseudo-terminal gone", 0, " has gone for good; restart with --com1=DEVICE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        LinkNotices.clear();
        int listener = -1, peer = -1, port = 0;
        std::string device;
        if (c.tcp) {
            listener = TcpListen(&port);
            ASSERT_GE(listener, 0);
            device = "tcp:127.0.0.1:" + std::to_string(port);
            SetPortDevice(0, device.c_str());
            Settings.CduPort = 0;
            SETPORT(0);
            peer = TcpAccept(listener, 2000);
            ASSERT_GE(peer, 0);
            PeerClose(peer);
        } else {
            OpenPtyPort();
            device = Pty.SlavePath;
            PtyCloseMaster(&Pty);
        }
        ASSERT_TRUE(ServiceUntil([] { return Ports[0].DeviceLost == 1; }, 2000));
        EXPECT_EQ(LinkNotices, std::vector<std::string>{"COM1: " + device + c.want});
        SerialService();
        EXPECT_EQ(LinkNotices.size(), 1u) << "once";
        RestorePortByIndex(0);
        if (listener >= 0) PeerClose(listener);
    }
    SerialLinkNotice = ShowStatusLine;
}

// A TCP connect may take seconds: a notice says so while it runs, and is
// taken down after it, whether it worked or not. Other devices show none.
static std::vector<std::string> Notices;
static void RecordNotice(const char* text, int shown) { Notices.push_back((shown ? "+" : "-") + std::string(text)); }

TEST_F(SerialTest, TcpConnectShowsANoticeWhileItRuns) {
    void (*saved)(const char*, int) = SerialConnectingBox;
    SerialConnectingBox = RecordNotice;
    int port = 0;
    int listener = TcpListen(&port);
    ASSERT_GE(listener, 0);
    char device[64];
    snprintf(device, sizeof device, "tcp:127.0.0.1:%d", port);
    std::string refused = "tcp:127.0.0.1:" + std::to_string(TcpUnusedPort());
    struct Case { const char* label; std::string device; int notices; };
    const Case cases[] = {{"connects", device, 2}, {"refused", refused, 2}, {"simulated", "sim:2612", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Notices.clear();
        SetPortDevice(1, c.device.c_str());
        Settings.DataPort = 1;
        SETPORT(1);
        ASSERT_EQ(Notices.size(), (size_t)c.notices);
        if (c.notices) {
            EXPECT_EQ(Notices[0], "+Connecting COM2 to " + c.device + " ...");
            EXPECT_EQ(Notices[1][0], '-');
        }
        RestorePortByIndex(1);
    }
    SerialConnectingBox = saved;
    PeerClose(listener);
}

// ---- a simulated unit ------------------------------------------------------------------

static std::string Framed(const char* body) {
    unsigned sum = 0;
    for (const char* s = body + 1; *s; s++) sum ^= (unsigned char)*s;
    char tail[8];
    snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return std::string(body) + tail;
}

TEST_F(SerialTest, SimulatedUnitAnswersWithinTheServiceStep) {
    SetPortDevice(0, "sim:2612");
    Settings.CduPort = 0;
    SETPORT(0);
    ASSERT_EQ(BoxCount, 0) << BoxText2;
    SimUnit* unit = SerialSimUnit(0);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(SerialSimUnit(1), nullptr);
    std::string query = Framed("$CDGPQ,000");
    EXPECT_EQ(TransmitText(&Ports[0], query.c_str()), (int16_t)query.size());
    SerialService();
    ASSERT_GE(SimUnitReceivedCount(unit), 1);
    EXPECT_EQ(std::string(SimUnitReceivedLine(unit, SimUnitReceivedCount(unit) - 1)) + "\r\n", query);
    std::string got = RingText(0, 0, RingWriteIndex(0));
    EXPECT_NE(got.find("$PXKRG,000,"), std::string::npos) << got;
    EXPECT_EQ(CarrierDetect(&Ports[0]), 1);
    RestorePortByIndex(0);
    EXPECT_EQ(SerialSimUnit(0), nullptr);
}

// A simulated unit on a port that replays a file is not run: the replay's
// clock races ahead, and everything the unit sent would be thrown away.
TEST_F(SerialTest, ASimulatedUnitOnAReplayingPortIsLeftAlone) {
    SetPortDevice(0, "sim:2612");
    Settings.CduPort = 0;
    SETPORT(0);
    SimUnit* unit = SerialSimUnit(0);
    ASSERT_NE(unit, nullptr);
    ReplaySource[0].Active = 1;
    double due = SimUnitNextDue(unit);
    timenow += 1000.0;
    SerialService();
    EXPECT_EQ(SimUnitNextDue(unit), due);
    EXPECT_EQ(RingWriteIndex(0), 0u);
    ReplaySource[0].Active = 0;
    SerialService();
    EXPECT_NE(SimUnitNextDue(unit), due) << "stepped once the port is live";
    RestorePortByIndex(0);
}

TEST_F(SerialTest, UnknownSimulatedProductIsAnOpenFailure) {
    SetPortDevice(1, "sim:9999");
    Settings.DataPort = 1;
    SETPORT(1);
    EXPECT_EQ(BoxCount, 1);
    EXPECT_EQ(BoxText1, "Can not open COM2 (sim:9999).");
    EXPECT_NE(BoxText2.find("unknown product"), std::string::npos) << BoxText2;
    EXPECT_EQ(Ports[1].Base, 0);
}
