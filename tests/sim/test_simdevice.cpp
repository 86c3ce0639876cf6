// The sim: device kind: registered with the platform's device table from the
// simulator's side, checked without opening, and a unit that outlives the
// closing and opening of its PC port, as a real unit on its cable does.
#include <gtest/gtest.h>
#include "app/cycle.h"
#include "app/fatal.h"
#include "app/settings.h"
#include "tui/keys.h"
#include "platform/clock.h"
#include "platform/serialdev.h"
#include "serial/uart.h"
#include "simdevice.h"
#include "simunit.h"
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>
#include <algorithm>
#include <chrono>
#include "platform/idle.h"

namespace {

// body framed with its checksum and line end.
std::string Framed(const char* body) {
    unsigned sum = 0;
    for (const char* s = body + 1; *s; s++) sum ^= (unsigned char)*s;
    char tail[8];
    snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return std::string(body) + tail;
}

int Boxes;
int CountBox(const char*, const char*) { return ++Boxes, 27; }

struct SimDeviceTest : testing::Test {
    void SetUp() override {
        FatalNoWait = 1;
        ReplayActive = 0;
        Boxes = 0;
        SerialOpenErrorBox = CountBox;
        PlatClockSet(0);
        UpdateClock();
        RingsAllocate();
        SettingsDefaults(&Settings);
        SimDevicesForget();
    }
    void TearDown() override {
        RestorePortByIndex(0);
        RestorePortByIndex(1);
        ResetPortDevices();
        SimDevicesForget();
        SerialOpenErrorBox = ErrorBox2;
    }
    static void RunFor(int ms) {
        for (int t = 0; t < ms; t += 100) {
            PlatClockAdvance(100);
            UpdateClock();
            SerialService();
        }
    }
};

TEST_F(SimDeviceTest, NamesAreCheckedWithoutOpening) {
    struct Case { const char* name; int ok; const char* reason; };
    static const Case Cases[] = {
        {"sim:2612",              1, ""},
        {"sim:7512ref,modem",     1, ""},
        {"sim:9999",              0, "unknown product"},
        {"sim:2612,fast",         0, "unknown option"},
        {"simdata:2612,beacon",   1, ""},
        {"simdata:9999",          0, "unknown product"},
        {"tcp:127.0.0.1:4001",    1, ""},
        {"tcp:[::1]:4001",        1, ""},
        {"tcp:127.0.0.1",         0, "tcp:HOST:PORT"},
        {"tcp:127.0.0.1:99999",   0, "tcp:HOST:PORT"},
        {"tcp:127.0.0.1:40x",     0, "tcp:HOST:PORT"},
        {"/dev/ttyUSB0",          1, ""},
        {"",                      0, "no device"},
    };
    for (const Case& c : Cases) {
        char err[160];
        EXPECT_EQ(SerDevCheckName(c.name, err, sizeof err), c.ok) << c.name;
        EXPECT_NE(strstr(err, c.reason), nullptr) << c.name << ": " << err;
    }
}

// Restart and a baud change close the PC port and open it again: the unit
// keeps what it was told and keeps running; what it sent meanwhile is lost.
TEST_F(SimDeviceTest, UnitOutlivesTheReopeningOfItsPort) {
    ASSERT_TRUE(SetPortDevice(0, "sim:2612"));
    Settings.CduPort = 0;
    Settings.DataPort = 2;
    SETPORT(0);
    SimUnit* unit = SerialSimUnit(0);
    ASSERT_NE(unit, nullptr);
    TransmitText(&Ports[0], Framed("$CDGPQ,035").c_str());
    TransmitText(&Ports[0], Framed("$PXKRG,007,000,,1,,1,,,").c_str());   // sentence 000 every second
    RunFor(3000);
    int heard = SimUnitReceivedCount(unit);
    ASSERT_GE(heard, 1);

    struct Step { const char* label; int baud; };
    static const Step Steps[] = {{"restart", 4}, {"baud change", 5}};
    for (const Step& s : Steps) {
        SCOPED_TRACE(s.label);
        RestorePortByIndex(0);
        RunFor(5000);                    // the unit talks on while nobody listens
        Settings.CduBaud = (int16_t)s.baud;
        uint32_t before = RingWriteIndex(0);
        SETPORT(0);
        EXPECT_EQ(SerialSimUnit(0), unit);
        EXPECT_GE(SimUnitReceivedCount(unit), heard);
        SerialService();
        EXPECT_EQ(RingWriteIndex(0), before) << "what it sent while the port was closed came through";
        RunFor(2000);
        EXPECT_NE(RingWriteIndex(0), before) << "the unit no longer talks";
    }
    EXPECT_EQ(Boxes, 0);
}

// The bytes the port's ring took from index from on.
std::string RingText(int port, uint32_t from) {
    std::string text;
    for (uint32_t i = from; i != RingWriteIndex(port); i = i + 1 == RING_SIZE ? 0 : i + 1)
        text += (char)Rings[port]->Data[i];
    return text;
}

// "simdata:" opens the data port of the unit of that name: what leaves its
// other ports (its navigation results, switched on from the factory, and the
// equipment port's NMEA list) comes there and not on its control port, which
// alone hears the PC.
TEST_F(SimDeviceTest, TheDataPortIsTheSameUnitsOtherPort) {
    ASSERT_TRUE(SetPortDevice(0, "sim:2612"));
    ASSERT_TRUE(SetPortDevice(1, "simdata:2612"));
    Settings.CduPort = 0;
    Settings.DataPort = 1;
    SetupPorts();
    ASSERT_NE(SerialSimUnit(0), nullptr);
    EXPECT_EQ(SerialSimUnit(1), nullptr) << "a data port is no unit of its own";
    uint32_t control = RingWriteIndex(0), data = RingWriteIndex(1);
    TransmitText(&Ports[0], Framed("$PXKRG,026,GGA,,1,1,,").c_str());
    TransmitText(&Ports[1], Framed("$CDGPQ,035").c_str());    // the data port does not listen
    RunFor(3000);
    std::string onData = RingText(1, data), onControl = RingText(0, control);
    EXPECT_NE(onData.find("$PXKRG,808,"), std::string::npos) << onData;
    EXPECT_NE(onData.find("$GPGGA,"), std::string::npos) << onData;
    EXPECT_EQ(onData.find("$PXKRG,035,"), std::string::npos) << onData;
    EXPECT_NE(onControl.find("$PXKRG,101,026,0"), std::string::npos) << onControl;
    EXPECT_EQ(onControl.find("$PXKRG,808,"), std::string::npos) << onControl;
    EXPECT_EQ(onControl.find("$GPGGA,"), std::string::npos) << onControl;
}

// Two port choices with the same name are two units; each port finds its own
// again after a restart of both.
TEST_F(SimDeviceTest, SameNameOnTwoPortsIsTwoUnits) {
    ASSERT_TRUE(SetPortDevice(0, "sim:2612"));
    ASSERT_TRUE(SetPortDevice(1, "sim:2612"));
    Settings.CduPort = 0;
    Settings.DataPort = 1;
    SetupPorts();
    SimUnit* first = SerialSimUnit(0);
    SimUnit* second = SerialSimUnit(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    RestorePortByIndex(0);
    RestorePortByIndex(1);
    SetupPorts();
    EXPECT_EQ(SerialSimUnit(0), first);
    EXPECT_EQ(SerialSimUnit(1), second);
}

// What a unit sends ends the idle wait that follows, as bytes stored by a
// receive thread do: a terminal on the ring shows a modem's echo at once.
TEST_F(SimDeviceTest, WhatTheUnitSendsEndsTheIdleWait) {
    ASSERT_TRUE(SetPortDevice(1, "sim:7512ref,modem"));
    Settings.CduPort = 2;
    Settings.DataPort = 1;
    SETPORT(1);
    int manual = PlatClockIsManual();
    PlatClockManual(0);                  // the wait watches its wake-ups
    auto waitMs = [](int maxMs) {
        auto start = std::chrono::steady_clock::now();
        PlatIdleWait(maxMs);
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    };
    PlatIdleWait(1);                     // wake-ups left from opening
    SerialService();
    PlatIdleWait(1);
    EXPECT_GE(waitMs(150), 100) << "nothing sent: the wait runs its time";
    uint32_t before = RingWriteIndex(1);
    TransmitText(&Ports[1], "AT\r");
    SerialService();
    EXPECT_NE(RingWriteIndex(1), before) << "the modem answered";
    EXPECT_LT(waitMs(2000), 1000);
    PlatClockManual(manual);
}

// A device kind that counts its steps and sends a line at its due time.
int Steps, Inputs;
double CountDue;
int CountCheck(const char*, char*, int) { return 1; }
void* CountOpen(const char*, char*, int) { return &Steps; }
void CountClose(void*) {}
void CountInput(void*, double, const char*, int) { Inputs++; }
int CountOutput(void*, double now, char* out, int cap) {
    Steps++;
    if (now < CountDue) return 0;
    CountDue += 1.0;
    memcpy(out, "x\r\n", 3);
    return 3;
}
double CountNextDue(void*) { return CountDue; }
const SerDevKindOps CountKind = {"count:", CountCheck, CountOpen, CountClose, CountInput, CountOutput,
                                 nullptr, nullptr, CountNextDue, nullptr};

// A served device is stepped only when it is due or was sent something, as
// a real line's receive thread wakes only when bytes come: passes between
// its outputs cost it nothing.
TEST_F(SimDeviceTest, AServedDeviceIsSteppedOnlyWhenItHasSomething) {
    ASSERT_TRUE(SerDevRegisterKind(&CountKind));
    ASSERT_TRUE(SetPortDevice(0, "count:a"));
    Settings.CduPort = 0;
    Settings.DataPort = 2;
    CountDue = 0.5;
    SETPORT(0);
    SerialService();   // takes the carriage return of the set-up
    struct Case { const char* label; int sendFirst; int advanceMs; int wantSteps, wantInputs, wantBytes; };
    const Case cases[] = {
        {"passes before its time", 0, 100, 0, 0, 0},
        {"its time comes", 0, 500, 1, 0, 3},
        {"passes after it sent", 0, 100, 0, 0, 0},
        {"the program sends it something", 1, 0, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Steps = Inputs = 0;
        if (c.sendFirst) {
            EXPECT_EQ(TransmitText(&Ports[0], "Q\r\n"), 3);
        }
        uint32_t before = RingWriteIndex(0);
        PlatClockAdvance(c.advanceMs);
        UpdateClock();
        for (int i = 0; i < 10; i++) SerialService();
        EXPECT_EQ(Steps, c.wantSteps);
        EXPECT_EQ(Inputs, c.wantInputs);
        EXPECT_EQ((int)(RingWriteIndex(0) - before), c.wantBytes);
    }
}

// A device kind that keeps what the program sent and sends one block bigger
// than the ring, once.
std::string HeardBytes, BlockBytes;
int BlockSent;
void* BlockOpen(const char*, char*, int) { return &BlockSent; }
void BlockInput(void*, double, const char* bytes, int count) { HeardBytes.append(bytes, count); }
int BlockOutput(void*, double, char* out, int cap) {
    int n = (int)std::min<size_t>(BlockBytes.size() - BlockSent, (size_t)cap);
    memcpy(out, BlockBytes.data() + BlockSent, n);
    BlockSent += n;
    return n;
}
const SerDevKindOps BlockKind = {"block:", CountCheck, BlockOpen, CountClose, BlockInput, BlockOutput,
                                 nullptr, nullptr, nullptr, nullptr};

// Over a socket pair or a line in memory, a served device hears what the
// program sends in order, and its output that finds the ring full waits, in
// order, until the readers made room.
TEST_F(SimDeviceTest, AServedLineKeepsTheOrderBothWays) {
    ASSERT_TRUE(SerDevRegisterKind(&BlockKind));
    BlockBytes.clear();
    for (int i = 0; BlockBytes.size() < RING_SIZE * 3 / 2; i++) BlockBytes += "$LINE," + std::to_string(i) + "\r\n";
    for (int inMemory = 0; inMemory < 2; inMemory++) {
        SCOPED_TRACE(inMemory ? "a line in memory" : "a socket pair");
        SerDevServeInMemory(inMemory);
        HeardBytes.clear();
        BlockSent = 0;
        ASSERT_TRUE(SetPortDevice(0, "block:a"));
        Settings.CduPort = 0;
        Settings.DataPort = 2;
        SETPORT(0);
        std::string sent;
        for (int i = 0; i < 40; i++) {
            std::string line = "$CDGPQ," + std::to_string(i) + "\r\n";
            EXPECT_EQ(TransmitText(&Ports[0], line.c_str()), (int)line.size());
            sent += line;
        }
        std::string received;
        ReceiveRing* r = Rings[0];
        uint32_t from = RingWriteIndex(0);
        for (int pass = 0; pass < 20 && received.size() < BlockBytes.size(); pass++) {
            SerialService();
            uint32_t to = RingWriteIndex(0);
            for (uint32_t k = from; k != to; k = (k + 1) % RING_SIZE) received += (char)r->Data[k];
            r->ReadA = r->ReadB = from = to;   // the readers take it all
        }
        EXPECT_NE(HeardBytes.find(sent), std::string::npos);
        EXPECT_EQ(received, BlockBytes);
        RestorePortByIndex(0);
    }
    SerDevServeInMemory(0);
}

TEST_F(SimDeviceTest, ForgettingGivesFreshUnits) {
    ASSERT_TRUE(SetPortDevice(0, "sim:2612"));
    Settings.CduPort = 0;
    Settings.DataPort = 2;
    SETPORT(0);
    TransmitText(&Ports[0], Framed("$CDGPQ,035").c_str());
    SerialService();
    ASSERT_GE(SimUnitReceivedCount(SerialSimUnit(0)), 1);
    SimDevicesForget();                  // an open unit stays
    EXPECT_GE(SimUnitReceivedCount(SerialSimUnit(0)), 1);
    RestorePortByIndex(0);
    SimDevicesForget();
    SETPORT(0);
    ASSERT_NE(SerialSimUnit(0), nullptr);
    EXPECT_EQ(SimUnitReceivedCount(SerialSimUnit(0)), 0);
}

// A whole-program fuzz run keeps the units that its kept state refers to:
// the keep hook sees the unit being destroyed, and a kept unit is not freed.
std::vector<SimUnit*> KeptUnits;
int KeepEvery(SimUnit* u) { return KeptUnits.push_back(u), 1; }

TEST_F(SimDeviceTest, AKeptUnitOutlivesItsDestruction) {
    ASSERT_TRUE(SetPortDevice(0, "sim:2612"));
    Settings.CduPort = 0;
    Settings.DataPort = 2;
    SETPORT(0);
    TransmitText(&Ports[0], Framed("$CDGPQ,035").c_str());
    SerialService();
    SimUnit* unit = SerialSimUnit(0);
    ASSERT_NE(unit, nullptr);
    RestorePortByIndex(0);
    KeptUnits.clear();
    SimUnitKeepHook = KeepEvery;
    SimDevicesForget();
    SimUnitKeepHook = nullptr;
    ASSERT_EQ(KeptUnits, std::vector<SimUnit*>{unit});
    EXPECT_GE(SimUnitReceivedCount(unit), 1) << "the kept unit is whole";
    SimUnitDestroy(unit);
}

}  // namespace
