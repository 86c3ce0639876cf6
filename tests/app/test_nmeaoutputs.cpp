// The NMEA outputs in the whole program: a simulated Navigator's epochs
// reach a TCP client while another client never reads (it is dropped with
// one line in the control log, and neither the program nor the reader
// waits for it); a replayed session is sent as it replays; a TCP port in use
// ends the start-up with status 1 and the system's reason.
#include <gtest/gtest.h>
#include "serialpeer.h"
#include "program_harness.h"
#include "app/cycle.h"
#include "app/nmeaoutputs.h"
#include "app/settings.h"
#include "app/startup.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/nmeadest.h"
#include "platform/options.h"
#include "protocol/framing.h"
#include "protocol/Request.h"
#include "receiver/nmeaout.h"
#include "receiver/state.h"
#include "serial/uart.h"
#include "simdevice.h"
#include "tempdir.h"
#include "tui/keys.h"
#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <string>
#include <vector>

namespace {


int Connect(int port, int receiveBuffer) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(fd, (sockaddr*)&a, sizeof a), 0);
    return fd;
}

int Count(const std::string& text, const char* what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

std::string TopWindow() {
    char buf[CON_ROWS * (CON_COLS + 1) + 1];
    ConDumpText(buf, sizeof buf);
    return std::string(buf).substr(0, 5 * (CON_COLS + 1));
}

int Epochs;
void CountAndSend(int port, const char* text, int length) {
    Epochs++;
    NmeaDestSend(port, text, length);
}

std::vector<std::string> LoggedNotes;
void RecordLog(int channel, const char* text, int length) {
    if (length > 0 && text[0] == '#') LoggedNotes.push_back(std::to_string(channel) + std::string(text, length));
}

std::string StartSettings() {
    std::string settings = TestTempDir("nmeaout") + "/CDU.DEF";
    SettingsDefaults(&Settings);
    Settings.DataPort = 2;   // one unit, one port
    BuildSettingsFileName("x", settings.c_str());
    EXPECT_EQ(WriteSettings(), 1);
    return settings;
}

TEST(NmeaOutputs, AClientThatNeverReadsSlowsNeitherTheProgramNorTheOthers) {
    std::string settings = StartSettings();
    ASSERT_TRUE(SetPortDevice(0, "sim:2612,beacon"));
    FreshProgramState();
    int port = TcpUnusedPort();
    CommandLine line{};
    char reason[160];
    std::string dest = "tcp:127.0.0.1:" + std::to_string(port);
    ASSERT_EQ(NmeaDestParse(dest.c_str(), &line.NmeaOut[0], reason, sizeof reason), 1);
    line.NmeaOutCount = 1;
    ASSERT_EQ(NmeaOutputsStart(&line, "cdu", stderr), 1);
    EXPECT_EQ(NmeaWanted[0], 1);
    EXPECT_EQ(NmeaWanted[1], 0);
    NmeaSendHook = CountAndSend;
    Epochs = 0;

    int idle = Connect(port, 4096), reader = Connect(port, 1 << 20);
    std::string got;
    std::mutex gotLock;
    std::atomic<int> stop{0};
    std::thread readerThread([&] {
        char buf[65536];
        while (!stop) {
            pollfd p{reader, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            ssize_t n = read(reader, buf, sizeof buf);
            if (n <= 0) break;
            std::lock_guard<std::mutex> hold(gotLock);
            got.append(buf, (size_t)n);
        }
    });

    StartUp("cdu", settings.c_str(), 0, nullptr);
    void (*savedLog)(int, const char*, int) = SentLogHook;
    SentLogHook = RecordLog;   // the start-up put the log's own in
    LoggedNotes.clear();
    std::string before = TopWindow();
    // Ten minutes of the unit, far more than the idle client's buffers take.
    // The program runs them much faster than the unit would send them, so
    // after each ten seconds the reader is given time to take what was sent,
    // as a reader of a real unit would have: a reader that keeps up stays.
    auto readerHas = [&] {
        std::lock_guard<std::mutex> hold(gotLock);
        return Count(got, "$GPGGA,");
    };
    for (int step = 0; step < 60; step++) {
        WaitKeyFor(10.0f);
        for (int waited = 0; readerHas() < Epochs && waited < 5000; waited++) usleep(1000);
    }
    std::string after = TopWindow();
    usleep(200000);
    stop = 1;
    readerThread.join();

    EXPECT_NE(after, before) << "the top window stopped";
    EXPECT_GT(Epochs, 500);
    EXPECT_EQ(Count(got, "$GPGGA,"), Epochs) << "the reader lost epochs";
    EXPECT_EQ(Count(got, "\r\n"), Count(got, "$GP")) << "a sentence was cut";
    EXPECT_EQ(NmeaDestClientCount(), 1);
    ASSERT_EQ(LoggedNotes.size(), 1u);
    EXPECT_EQ(LoggedNotes[0].rfind("0# NMEA output " + dest + ": client 127.0.0.1:", 0), 0u) << LoggedNotes[0];
    // The last epoch is the time the top window shows (the unit works in UTC).
    size_t last = got.rfind("$GPGGA,");
    ASSERT_NE(last, std::string::npos);
    std::string hhmmss = got.substr(last + 7, 6);
    std::string shown = hhmmss.substr(0, 2) + ":" + hhmmss.substr(2, 2) + ":" + hhmmss.substr(4, 2);
    EXPECT_NE(after.find("UTC    " + shown), std::string::npos) << shown << "\n" << after;

    SentLogHook = savedLog;
    close(idle);
    close(reader);
    NmeaDestCloseAll();
    NmeaWanted[0] = 0;
    NmeaSendHook = [](int, const char*, int) {};
    RestorePortByIndex(0);
    SimDevicesForget();
}

std::string Sentence(int id, const char* body) {
    char out[SENTENCE_SIZE];
    int n = makePXK(out, (int16_t)id, body, SENTENCE_SIZE);
    return std::string(out, n);
}

std::vector<std::string> Replayed;

TEST(NmeaOutputs, AReplayedSessionIsSentAsItReplays) {
    std::string settings = StartSettings();
    std::string path = TestTempDir("nmeaout") + "/session.log";
    std::string session = Sentence(35, "4.20,2.10,2612,000,0,2241") + Sentence(4, "0,0,,2.000,1.000,5,10,10,L,120") +
                          Sentence(533, "31,12,23");
    for (const char* t : {"005958.00", "005959.00", "010000.00", "010001.00"}) {
        std::string body = std::string(t) + ",3352.1234,S,07330.5678,W,12.5,359.9,10.00,5,,,1";
        session += Sentence(23, body.c_str());
    }
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(session.data(), 1, session.size(), f);
    fclose(f);
    FreshProgramState();
    NmeaWanted[0] = 1;
    Replayed.clear();
    NmeaSendHook = [](int, const char* text, int length) { Replayed.emplace_back(text, length); };
    char* names[] = {(char*)path.c_str()};
    PlatKeyQueuePushAt(KEY_ESC, PlatMillis() + 30000);   // closes any box the start-up would leave open
    StartUp("cdu", settings.c_str(), 1, names);
    WaitKeyFor(5.0f);
    NmeaWanted[0] = 0;
    NmeaSendHook = [](int, const char*, int) {};
    ASSERT_GE(Replayed.size(), 4u);
    // Local time two hours ahead: 01:00:00 local is 23:00:00 UTC on the day before.
    EXPECT_EQ(Replayed[2].substr(0, Replayed[2].find('*')), "$GPGGA,230000.00,3352.1234,S,07330.5678,W,2,,,12.5,M,,,,");
    EXPECT_NE(Replayed[2].find("$GPZDA,230000.00,31,12,2023,02,00*"), std::string::npos) << Replayed[2];
    memset(ReplaySource, 0, sizeof ReplaySource);
    ReplayActive = 0;
    PlatKeyQueueClear();
    RestorePortByIndex(0);
}

TEST(NmeaOutputs, APortInUseEndsTheStartWithStatusOne) {
    int port = TcpUnusedPort();
    int taken = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(taken, (sockaddr*)&a, sizeof a), 0);
    ASSERT_EQ(listen(taken, 1), 0);
    std::string dir = TestTempDir("nmeaout");
    std::string dest = "tcp:127.0.0.1:" + std::to_string(port);
    std::string cmd = std::string(CDU_BINARY_DIR) + "/cdu --headless --simulate --settings=" + dir +
                      "/CDU.DEF --nmea-out=pty --nmea-out=" + dest + " </dev/null >/dev/null 2>" + dir + "/err";
    int status = system(cmd.c_str());
    close(taken);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::string err = FileText(dir + "/err");
    EXPECT_EQ(err.rfind("cdu: NMEA output pty on /dev/pts/", 0), 0u) << err;
    EXPECT_NE(err.find("\ncdu: can not open NMEA output " + dest + ": bind: Address already in use\n"),
              std::string::npos) << err;
}

}  // namespace
