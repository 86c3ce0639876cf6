// The NMEA output's destinations: what a destination text means, TCP clients
// that come, go and stop reading, a port in use, datagrams and the
// pseudo-terminal with its link.
#include <gtest/gtest.h>
#include "serialpeer.h"
#include "platform/nmeadest.h"
#include "tempdir.h"
#include <arpa/inet.h>
#include <chrono>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// Runs NMEA output destinations against real sockets and pseudo-terminals on the local machine. A
// destination text is parsed into a record, the record is opened, and sentences sent for a port
// number reach the outputs opened for that port. The helpers do the parsing and opening and play
// the far end, while the fixture collects the notes the module reports and closes the outputs
// after each test. The open outputs and the note hook belong to the process, so tests that open
// something use the fixture.
struct ParseCase {
    const char* label;
    const char* text;
    // Here port is the unit, 0 or 1, from the portN: prefix, and 0 without a prefix. The network
    // port stays text in service, so "port1:tcp:10111" gives port 1 and service "10111".
    int ok, kind, port;
    const char* host;
    const char* service;
    const char* link;     // or, when ok is 0, a part of the reason
};
static const ParseCase ParseCases[] = {
    {"tcp, port only",          "tcp:10110",              1, NMEA_DEST_TCP, 0, "127.0.0.1", "10110", ""},
    {"tcp, every address",      "tcp:0.0.0.0:10110",      1, NMEA_DEST_TCP, 0, "0.0.0.0", "10110", ""},
    {"tcp, IPv6 in brackets",   "tcp:[::1]:2000",         1, NMEA_DEST_TCP, 0, "::1", "2000", ""},
    {"tcp, port 1's unit",      "port1:tcp:10111",        1, NMEA_DEST_TCP, 1, "127.0.0.1", "10111", ""},
    {"udp broadcast",           "udp:192.168.1.255:10110", 1, NMEA_DEST_UDP, 0, "192.168.1.255", "10110", ""},
    {"udp by name, port 0",     "port0:udp:localhost:9",  1, NMEA_DEST_UDP, 0, "localhost", "9", ""},
    {"pty",                     "pty",                    1, NMEA_DEST_PTY, 0, "", "", ""},
    {"pty with a link",         "port1:pty:/tmp/gps0",    1, NMEA_DEST_PTY, 1, "", "", "/tmp/gps0"},
    {"udp needs a host",        "udp:10110",              0, 0, 0, "", "", "HOST:PORT"},
    {"port 0",                  "tcp:0",                  0, 0, 0, "", "", "1 to 65535"},
    {"port too large",          "tcp:65536",              0, 0, 0, "", "", "1 to 65535"},
    {"port not a number",       "tcp:localhost:x",        0, 0, 0, "", "", "1 to 65535"},
    {"empty host",              "udp::10110",             0, 0, 0, "", "", "missing"},
    {"host with a blank",       "tcp:a b:10",             0, 0, 0, "", "", "not a host"},
    {"pty link empty",          "pty:",                   0, 0, 0, "", "", "link name"},
    {"unknown kind",            "serial:/dev/ttyS0",      0, 0, 0, "", "", "tcp:[HOST:]PORT"},
    {"port 2",                  "port2:tcp:10110",        0, 0, 0, "", "", "tcp:[HOST:]PORT"},
    {"nothing",                 "",                       0, 0, 0, "", "", "tcp:[HOST:]PORT"},
};

TEST(NmeaDest, Parse) {
    for (const ParseCase& c : ParseCases) {
        NmeaDestGiven given;
        char reason[160] = "";
        int ok = NmeaDestParse(c.text, &given, reason, sizeof reason);
        EXPECT_EQ(ok, c.ok) << c.label << ": " << reason;
        // A refused text has just its reason checked, against the part held in link; the parsed
        // fields are not looked at.
        if (!c.ok) {
            EXPECT_NE(strstr(reason, c.link), nullptr) << c.label << ": " << reason;
            continue;
        }
        EXPECT_EQ(given.Kind, c.kind) << c.label;
        EXPECT_EQ(given.Port, c.port) << c.label;
        EXPECT_STREQ(given.Host, c.host) << c.label;
        EXPECT_STREQ(given.Service, c.service) << c.label;
        EXPECT_STREQ(given.Link, c.link) << c.label;
        EXPECT_STREQ(given.Text, c.text) << c.label;
    }
}


// Plays a TCP client on the loopback address; the caller owns and closes the descriptor. A
// receiveBuffer of 0 keeps the system's size. The function returns a value, so it checks with
// EXPECT, as ASSERT needs a void function.
int Connect(int port, int receiveBuffer = 0) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    // The size has to be set before connect, because the TCP window is agreed while the connection
    // is made.
    if (receiveBuffer) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(fd, (sockaddr*)&a, sizeof a), 0) << strerror(errno);
    return fd;
}

// Everything waiting on fd now (waits at most ms for the first byte).
std::string Drain(int fd, int ms = 200) {
    std::string got;
    pollfd p{fd, POLLIN, 0};
    // The first byte may take ms to come; after that a pause of 20 ms counts as the end. A test
    // that expects nothing more therefore still waits the full ms.
    while (poll(&p, 1, got.empty() ? ms : 20) > 0) {
        char buf[65536];
        ssize_t n = read(fd, buf, sizeof buf);
        // 0 means the other side closed and a negative count is an error; both end the reading and
        // keep what has come so far.
        if (n <= 0) break;
        got.append(buf, (size_t)n);
    }
    return got;
}

// For texts that must parse. A refusal marks the test as failed but still returns the record.
NmeaDestGiven Given(const std::string& text) {
    NmeaDestGiven given;
    char reason[160];
    EXPECT_EQ(NmeaDestParse(text.c_str(), &given, reason, sizeof reason), 1) << reason;
    return given;
}

// A failed ASSERT leaves just this function, so the calling test runs on after the failure is
// recorded.
void Open(const std::string& text) {
    NmeaDestGiven given = Given(text);
    char reason[320];
    ASSERT_EQ(NmeaDestOpen(&given, reason, sizeof reason), 1) << text << ": " << reason;
}

// Two complete sentences of 72 and 38 bytes, each with its CR LF. The datagram test relies on
// there being exactly two.
const std::string Epoch =
    "$GPGGA,101523.00,5954.0000,N,01042.0000,E,1,07,1.5,100.23,M,0.0,M,,*61\r\n"
    "$GPZDA,101523.00,15,06,2024,01,00*65\r\n";

// Filled by the hook that SetUp installs, one entry per note: the port number, a blank and the
// text.
std::vector<std::string> Notes;

class NmeaDestTest : public ::testing::Test {
protected:
    void SetUp() override {
        Notes.clear();
        // The lambda can do without a capture because Notes is at namespace scope.
        NmeaDestNoteHook = [](int port, const char* line) { Notes.push_back(std::to_string(port) + " " + line); };
    }
    void TearDown() override {
        // Closing comes before the hook is replaced, so a note made while closing still goes to
        // Notes. The empty hook then keeps later tests from writing there.
        NmeaDestCloseAll();
        NmeaDestNoteHook = [](int, const char*) {};
    }
};

TEST_F(NmeaDestTest, TcpClientsComeAndGoAndOnlyTheirPortsUnitReachesThem) {
    int port = TcpUnusedPort();
    Open("tcp:" + std::to_string(port));
    EXPECT_TRUE(NmeaDestServes(0));
    EXPECT_FALSE(NmeaDestServes(1));
    int a = Connect(port), b = Connect(port);
    // Nothing but the send runs between connecting and reading, so the send itself has to take in
    // the clients that are waiting.
    NmeaDestSend(0, Epoch.data(), (int)Epoch.size());
    NmeaDestSend(1, "$GPXXX*00\r\n", 11);   // port 1's unit has no output here
    EXPECT_EQ(Drain(a), Epoch);
    EXPECT_EQ(Drain(b), Epoch);
    EXPECT_EQ(NmeaDestClientCount(), 2);
    close(a);
    NmeaDestSend(0, Epoch.data(), (int)Epoch.size());
    int c = Connect(port);
    NmeaDestSend(0, Epoch.data(), (int)Epoch.size());
    // b was not read in between and holds both sends. c connected after the first of them and gets
    // the second alone.
    EXPECT_EQ(Drain(b), Epoch + Epoch);
    EXPECT_EQ(Drain(c), Epoch);
    // These are b and c. The closed client a is no longer counted, and its leaving by itself makes
    // no note.
    EXPECT_EQ(NmeaDestClientCount(), 2);
    EXPECT_TRUE(Notes.empty());
    close(b);
    close(c);
}

TEST_F(NmeaDestTest, AClientThatNeverReadsIsDroppedOnceAndSlowsNobody) {
    int port = TcpUnusedPort();
    Open("tcp:127.0.0.1:" + std::to_string(port));
    // The small receive buffer makes the idle client's side fill up early, so unread data piles up
    // at the sender.
    int idle = Connect(port, 4096), reader = Connect(port);
    std::string big;
    while (big.size() < 4000) big += Epoch;
    std::string got;
    double slowest = 0;
    // Epoch has 110 bytes, so big takes 37 copies, 4070 bytes, and 200 rounds send 814000 bytes.
    for (int i = 0; i < 200; i++) {   // 800 KB, far beyond every buffer on the way
        auto t0 = std::chrono::steady_clock::now();
        NmeaDestSend(0, big.data(), (int)big.size());
        // Times the send alone, without the reading that follows, and keeps the worst round. A
        // send that waited for the idle client would show here.
        slowest = std::max(slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        // The reader is emptied in each round; left alone, it would fall behind like the idle
        // client.
        got += Drain(reader, 50);
    }
    got += Drain(reader);
    EXPECT_EQ(got.size(), 200 * big.size());
    EXPECT_LT(slowest, 0.05);
    // The sends go on after the client is dropped, so a single note shows that the drop is
    // reported once.
    ASSERT_EQ(Notes.size(), 1u);
    EXPECT_NE(Notes[0].find("0 NMEA output tcp:127.0.0.1:" + std::to_string(port) + ": client 127.0.0.1:"),
              std::string::npos) << Notes[0];
    EXPECT_NE(Notes[0].find("dropped, 64 KB waiting unread"), std::string::npos) << Notes[0];
    EXPECT_EQ(NmeaDestClientCount(), 1);
    close(idle);
    close(reader);
}

TEST_F(NmeaDestTest, APortInUseGivesTheSystemsReason) {
    int port = TcpUnusedPort();
    Open("tcp:" + std::to_string(port));
    // Parsing the same text again succeeds, since a port in use shows up when the destination is
    // opened.
    NmeaDestGiven again = Given("tcp:" + std::to_string(port));
    char reason[320];
    EXPECT_EQ(NmeaDestOpen(&again, reason, sizeof reason), 0);
    EXPECT_STREQ(reason, "bind: Address already in use");
    // The .invalid ending is reserved and never names a real host, so the lookup has to fail.
    NmeaDestGiven unknown = Given("udp:no-such-host.invalid:10110");
    EXPECT_EQ(NmeaDestOpen(&unknown, reason, sizeof reason), 0);
    // Compares the 22 characters of host name, colon and blank. The resolver's own wording after
    // them differs between systems.
    EXPECT_EQ(strncmp(reason, "no-such-host.invalid: ", 22), 0) << reason;
}

TEST_F(NmeaDestTest, UdpSendsOneDatagramPerSentence) {
    int port = UdpUnusedPort();
    int in = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The receiver must be bound before the send, as a datagram to a port without a socket is
    // lost.
    ASSERT_EQ(bind(in, (sockaddr*)&a, sizeof a), 0);
    Open("port1:udp:127.0.0.1:" + std::to_string(port));
    NmeaDestSend(1, Epoch.data(), (int)Epoch.size());
    std::vector<std::string> got;
    for (int i = 0; i < 2; i++) {
        char buf[512];
        pollfd p{in, POLLIN, 0};
        // One recv returns one datagram. If none comes within a second, an empty string is stored
        // and the comparison below fails instead of the test hanging.
        ssize_t n = poll(&p, 1, 1000) > 0 ? recv(in, buf, sizeof buf, 0) : 0;
        got.emplace_back(buf, n > 0 ? (size_t)n : 0);
    }
    // The cut is just after the first line feed: bytes 0 to 71 are the first sentence and the
    // other 38 the second.
    EXPECT_EQ(got[0], Epoch.substr(0, Epoch.find('\n') + 1));
    EXPECT_EQ(got[1], Epoch.substr(Epoch.find('\n') + 1));
    close(in);
}

TEST_F(NmeaDestTest, PseudoTerminalWithItsLink) {
    std::string dir = TestTempDir("nmeapty");
    std::string link = dir + "/gps0";
    symlink("/nonexistent/old", link.c_str());   // a link left by an earlier run is replaced
    Open("pty:" + link);
    char names[160];
    NmeaDestPtyNames(names, sizeof names);
    ASSERT_EQ(strncmp(names, "/dev/pts/", 9), 0) << names;
    // With a single pseudo-terminal open, the list of names is the same text as the name for port
    // 0.
    EXPECT_STREQ(NmeaDestPtyName(0), names);
    char target[160] = "";
    // readlink writes no end mark, so the buffer starts zeroed and its last byte is held back.
    ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, names);

    // Nobody reads for a long while: nothing blocks, and a reader who comes
    // later starts with the latest sentences, not with old ones.
    std::string old = "$GPOLD*00\r\n";
    for (int i = 0; i < 20000; i++) NmeaDestSend(0, old.data(), (int)old.size());
    // O_NOCTTY keeps the terminal from becoming the test's controlling terminal, and O_NONBLOCK
    // keeps a read without data from hanging.
    int fd = open(link.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    NmeaDestSend(0, Epoch.data(), (int)Epoch.size());
    std::string got = Drain(fd);
    // Kept, the old ones would all come (220 KB); thrown away, at most what
    // the kernel had not yet moved into the terminal's input is left: its
    // buffers between the two sides (64 KB) and the input itself (4 KB). How
    // much of that is still in between depends on how busy the machine is.
    EXPECT_LT(got.size(), 69632u);
    // Some old sentences may still come first, so the comparison takes the last 110 bytes.
    EXPECT_EQ(got.substr(got.size() - Epoch.size()), Epoch);
    close(fd);

    // Closed here so the link can be checked afterwards. TearDown closes again, so a second call
    // with nothing open has to work.
    NmeaDestCloseAll();
    struct stat st;
    // lstat looks at the link itself. stat would follow it and also fail for a link whose terminal
    // is gone.
    EXPECT_NE(lstat(link.c_str(), &st), 0) << "the link stays after the output closed";
}

TEST_F(NmeaDestTest, APtyLinkNeverReplacesAFile) {
    std::string file = TestTempDir("nmeapty") + "/notalink";
    FILE* f = fopen(file.c_str(), "w");
    fputs("keep", f);
    fclose(f);
    NmeaDestGiven given = Given("pty:" + file);
    char reason[320];
    EXPECT_EQ(NmeaDestOpen(&given, reason, sizeof reason), 0);
    EXPECT_NE(strstr(reason, "exists and is not a symbolic link"), nullptr) << reason;
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // Still the 4 bytes of "keep", so the refused open neither replaced nor emptied the file.
    EXPECT_EQ(st.st_size, 4);
}

}  // namespace
