// The NMEA output read by the real gpsd: the built cdu runs in a terminal
// (tmux, 80 x 25) on its simulated Navigator with --nmea-out=tcp:..., gpsd
// (unprivileged ports on the loopback, its own control socket) reads that
// port, and what gpspipe -w reports agrees with the screen: the TPV of the
// epoch that the top window shows (position, height, track, speed, UTC
// time; mode 3 and status 2, a DGPS fix) and the SKY satellites with the
// channel rows of the main menu. Skipped when gpsd, gpspipe or tmux is not
// installed.
#include <gtest/gtest.h>
#include "serialpeer.h"
#include "tempdir.h"
#include <arpa/inet.h>
#include <math.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {


int Installed(const char* program) {
    std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
    return system(cmd.c_str()) == 0;
}

std::string Shell(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// The number after "key": in a JSON line; NAN when it is not there.
double NumberOf(const std::string& json, const char* key) {
    std::string k = std::string("\"") + key + "\":";
    size_t at = json.find(k);
    return at == std::string::npos ? NAN : atof(json.c_str() + at + k.size());
}

std::string TextOf(const std::string& json, const char* key) {
    std::string k = std::string("\"") + key + "\":\"";
    size_t at = json.find(k);
    if (at == std::string::npos) return "";
    size_t end = json.find('"', at + k.size());
    return json.substr(at + k.size(), end - at - k.size());
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// "N 59 54.00040" (or "E 010 42.00370") in degrees, south and west negative.
double Angle(const std::string& text) {
    char hemisphere = 0;
    int degrees = 0;
    double minutes = 0;
    if (sscanf(text.c_str(), " %c %d %lf", &hemisphere, &degrees, &minutes) != 3) return NAN;
    double v = degrees + minutes / 60.0;
    return hemisphere == 'S' || hemisphere == 'W' ? -v : v;
}

// What the screen shows, cut from the terminal's 25 lines (columns 1-based).
struct Shown {
    double lat, lon, height, course, knots;
    std::string time, date;                 // "10:00:13", "06/15/2024"
    std::map<int, std::vector<std::string>> channels;   // PRN -> elevation, SNR, status
};

std::string Cut(const std::string& line, int col, int width) {
    if ((int)line.size() < col - 1) return "";
    return line.substr(col - 1, width);
}

// The column of the screen line after the label (the terminal shows UTF-8
// box characters, so positions are found by their labels).
std::string After(const std::string& line, const char* label, int width) {
    size_t at = line.find(label);
    return at == std::string::npos ? "" : line.substr(at + strlen(label), width);
}

Shown Read(const std::vector<std::string>& screen) {
    Shown s{};
    s.lat = Angle(After(screen[1], "Lat ", 14));
    s.lon = Angle(After(screen[2], "Lon ", 15));
    s.height = atof(After(screen[3], "Ht ", 10).c_str());
    s.course = atof(After(screen[1], "COG ", 6).c_str());
    s.knots = atof(After(screen[2], "SOG ", 6).c_str());
    std::string t = After(screen[3], "UTC", 12);
    size_t colon = t.find(':');
    if (colon != std::string::npos && colon >= 2) s.time = t.substr(colon - 2, 8);
    size_t slash = screen[4].find('/');
    if (slash != std::string::npos && slash >= 2) s.date = screen[4].substr(slash - 2, 10);
    return s;
}

class GpsdTest : public ::testing::Test {
protected:
    std::string dir, sock, bin;
    pid_t gpsd = -1;
    void SetUp() override {
        if (!Installed("gpsd") || !Installed("gpspipe") || !Installed("tmux"))
            GTEST_SKIP() << "gpsd, gpspipe (Debian's gpsd and gpsd-clients) or tmux is not installed";
        dir = TestTempDir("gpsd");
        sock = "cdu-gpsd-" + std::to_string(getpid());
        bin = CDU_BINARY_DIR;
    }
    void TearDown() override {
        if (gpsd > 0) {
            kill(gpsd, SIGTERM);
            waitpid(gpsd, nullptr, 0);
        }
        if (!sock.empty()) Shell("tmux -L " + sock + " kill-server 2>/dev/null");
    }
    std::string Screen() { return Shell("tmux -L " + sock + " capture-pane -p -t cdu"); }
    int WaitFor(const char* text, int seconds) {
        for (int i = 0; i < seconds * 10; i++) {
            if (Screen().find(text) != std::string::npos) return 1;
            usleep(100000);
        }
        return 0;
    }
};

TEST_F(GpsdTest, GpsdReadsTheOutputAndAgreesWithTheScreen) {
    int nmeaPort = TcpUnusedPort(), gpsdPort = TcpUnusedPort();
    std::string cdu = "env TERM=xterm-256color LANG=C.UTF-8 " + bin + "/cdu --settings=" + dir +
                      "/CDU.DEF --simulate --nmea-out=tcp:127.0.0.1:" + std::to_string(nmeaPort) + " 2>" + dir +
                      "/cdu.err";
    Shell("tmux -L " + sock + " -f /dev/null new-session -d -s cdu -x 80 -y 25 '" + cdu + "'");
    if (WaitFor("PC Setup", 20) && Screen().find("CONTROL") == std::string::npos)
        Shell("tmux -L " + sock + " send-keys -t cdu Escape");
    ASSERT_TRUE(WaitFor("CONTROL", 30)) << Screen() << FileText(dir + "/cdu.err");

    gpsd = fork();
    if (gpsd == 0) {
        std::string control = dir + "/gpsd.sock", port = std::to_string(gpsdPort);
        std::string source = "tcp://127.0.0.1:" + std::to_string(nmeaPort);
        freopen((dir + "/gpsd.log").c_str(), "w", stderr);
        execlp("gpsd", "gpsd", "-N", "-n", "-F", control.c_str(), "-S", port.c_str(), source.c_str(), (char*)0);
        _exit(127);
    }
    ASSERT_GT(gpsd, 0);
    // gpspipe reports for 12 s while the screen is read every half second.
    std::string pipeFile = dir + "/gpspipe.out";
    std::string pipe = "timeout 25 gpspipe -w -x 12 127.0.0.1:" + std::to_string(gpsdPort) + " >" + pipeFile +
                       " 2>&1 &";
    usleep(500000);
    ASSERT_EQ(system(pipe.c_str()), 0);
    std::vector<std::vector<std::string>> screens;
    for (int i = 0; i < 26; i++) {
        usleep(500000);
        screens.push_back(Lines(Screen()));
    }
    sleep(1);
    std::string report = FileText(pipeFile);
    std::vector<std::string> tpv, sky;
    for (const std::string& l : Lines(report)) {
        if (l.find("\"class\":\"TPV\"") != std::string::npos && l.find("\"lat\":") != std::string::npos) tpv.push_back(l);
        if (l.find("\"class\":\"SKY\"") != std::string::npos && l.find("\"satellites\"") != std::string::npos)
            sky.push_back(l);
    }
    ASSERT_GE(tpv.size(), 5u) << report << FileText(dir + "/gpsd.log");
    ASSERT_GE(sky.size(), 1u) << report;

    // Every screen whose epoch gpsd reported agrees with that TPV.
    int compared = 0;
    for (const std::vector<std::string>& screen : screens) {
        ASSERT_GE(screen.size(), 24u);
        Shown s = Read(screen);
        if (s.time.size() != 8 || s.date.size() != 10) continue;
        std::string when = s.date.substr(6, 4) + "-" + s.date.substr(0, 2) + "-" + s.date.substr(3, 2) + "T" + s.time;
        for (const std::string& t : tpv) {
            if (TextOf(t, "time").rfind(when, 0) != 0) continue;
            SCOPED_TRACE(t + "\n" + screen[1] + "\n" + screen[2] + "\n" + screen[3]);
            EXPECT_EQ(NumberOf(t, "mode"), 3);
            EXPECT_EQ(NumberOf(t, "status"), 2) << "a DGPS fix";
            EXPECT_NEAR(NumberOf(t, "lat"), s.lat, 2e-6);
            EXPECT_NEAR(NumberOf(t, "lon"), s.lon, 2e-6);
            EXPECT_NEAR(NumberOf(t, "altHAE"), s.height, 0.006);
            EXPECT_NEAR(NumberOf(t, "track"), s.course, 0.06);
            EXPECT_NEAR(NumberOf(t, "speed"), s.knots * 1852.0 / 3600.0, 0.003);
            compared++;
        }
    }
    EXPECT_GE(compared, 3) << "too few epochs both on the screen and from gpsd\n" << report;

    // The last SKY against the channel rows of the main menu (rows 9..24:
    // PRN at column 53, elevation 58, SNR 64, status 74 of the 80 cells).
    std::string lastSky = sky.back();
    std::vector<std::string> screen = Lines(Screen());
    int satellites = 0;
    for (int row = 9; row <= 24 && row <= (int)screen.size(); row++) {
        // Columns count cells: the frame's box characters are 3 bytes each in UTF-8.
        std::string line = screen[row - 1];
        std::string cells;
        for (size_t i = 0; i < line.size(); i++)
            if (((unsigned char)line[i] & 0xC0) != 0x80) cells += ((unsigned char)line[i] & 0x80) ? '#' : line[i];
        int prn = atoi(Cut(cells, 53, 2).c_str());
        if (prn <= 0) continue;
        satellites++;
        std::string key = "{\"PRN\":" + std::to_string(prn) + ",";
        size_t at = lastSky.find(key);
        ASSERT_NE(at, std::string::npos) << "PRN " << prn << " not in " << lastSky;
        std::string sat = lastSky.substr(at, lastSky.find('}', at) - at);
        EXPECT_EQ(NumberOf(sat, "el"), atoi(Cut(cells, 58, 2).c_str())) << sat << "\n" << cells;
        EXPECT_NEAR(NumberOf(sat, "ss"), atoi(Cut(cells, 64, 2).c_str()), 1.0) << sat << "\n" << cells;
        EXPECT_EQ(sat.find("\"used\":true") != std::string::npos, Cut(cells, 74, 3) == "NAV") << sat << "\n" << cells;
    }
    EXPECT_GE(satellites, 4) << Screen();
    size_t inSky = 0;
    for (size_t at = lastSky.find("{\"PRN\":"); at != std::string::npos; at = lastSky.find("{\"PRN\":", at + 1)) inSky++;
    EXPECT_EQ(inSky, (size_t)satellites) << lastSky;
}

}  // namespace
