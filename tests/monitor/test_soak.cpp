// A long unattended run of the IM program on the test clock: the simulated
// Navigator and Reference Station, every log channel and the data file on
// with a size limit, the automatic warnings, a hang-up (log reopen) and a
// status report every simulated day. Checks at every simulated hour that
// memory and open files stay flat and that every file left behind holds
// whole lines only; at the end that every minute has its record, in order,
// that the week's statistics are those of the logged positions since the
// Saturday to Sunday midnight, that the station was warned and that no
// communication was ever reported lost. The suite runs 20 simulated minutes
// across that midnight (0.1 MB files, a hang-up every 7 minutes);
// CDU_SOAK_HOURS=192 runs the eight days (1 MB files, a hang-up a day).
#include <gtest/gtest.h>
#include "program_harness.h"
#include "app/cycle.h"
#include "app/mode.h"
#include "app/service.h"
#include "app/settings.h"
#include "app/startup.h"
#include "logging/logging.h"
#include "monitor/monitor.h"
#include "platform/clock.h"
#include "receiver/state.h"
#include "serial/uart.h"
#include "simdevice.h"
#include "simunit.h"
#include "siminternal.h"
#include "tui/keys.h"
#include "tempdir.h"
#include <dirent.h>
#include <sys/syscall.h>
#include <malloc.h>
#include <fcntl.h>
#include <math.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <string>

namespace {

// ORDER: the log channels 0 .. 4 and their file stems.
const char* const Stems[LOG_CHANNELS] = {"RV", "DATA", "REF", "REFDATA", "IMDATA"};
enum { SOAK_FILE_MAX = 2 * 1048576 };   // a file is at most its 1.0 MB limit (and a line)

// Fixed buffers, so that the check itself does not make the memory grow.
char FileBuf[SOAK_FILE_MAX];

int BoxLines, LostLines, StatusLines;
void CountLine(int, const char* text) {
    BoxLines++;
    if (strcasestr(text, "communication lost")) LostLines++;
    if (strncmp(text, "port ", 5) == 0) StatusLines++;
}

// Both measures read the system's files without allocating, so that a
// freed block kept by the sanitizer's allocator never counts as growth.
long ResidentKb() {
    char text[128] = "";
    int fd = open("/proc/self/statm", O_RDONLY);
    ssize_t n = fd >= 0 ? read(fd, text, sizeof text - 1) : -1;
    if (fd >= 0) close(fd);
    long pages = 0, resident = 0;
    if (n <= 0 || sscanf(text, "%ld %ld", &pages, &resident) != 2) return 0;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

int OpenFiles() {
    static char entries[16384];
    int fd = open("/proc/self/fd", O_RDONLY | O_DIRECTORY);
    if (fd < 0) return -1;
    int n = 0;
    for (;;) {
        long got = syscall(SYS_getdents64, fd, entries, sizeof entries);
        if (got <= 0) break;
        for (long at = 0; at < got; at += *(unsigned short*)(entries + at + 16)) n++;   // d_reclen
    }
    close(fd);
    return n - 3;   // not ".", ".." and the one that reads the folder
}

// What the checks gathered from the files, in the order they were written.
struct SoakTally {
    long Files[LOG_CHANNELS];
    long long Bytes[LOG_CHANNELS];
    long Records, RecordOrderFaults, Warnings;
    int  LastRecordMinute;            // minutes since the start day's midnight, -1 before the first
    int  RecordDay;                   // midnights the records passed
    int  LastTime;                    // seconds of day of the last position, -1 before the first
    int  Day;                         // days since the start day
    // The week as the logged positions give it: samples after the Saturday to Sunday midnight.
    long   WeekCount;
    double WeekSum, WeekSquares;
};
SoakTally Tally;
int StartWeekday;                     // 0 Sunday .. 6 Saturday of the first simulated day

// Seconds of the day of "hhmmss.ss".
int DaySeconds(const char* t) { return (t[0] - '0') * 36000 + (t[1] - '0') * 3600 + (t[2] - '0') * 600 + (t[3] - '0') * 60 + (t[4] - '0') * 10 + (t[5] - '0'); }

// "ddmm.mmmm" as radians.
double LatRadians(const char* text) {
    double v = atof(text);
    double deg = floor(v / 100.0);
    return (deg + (v - deg * 100.0) / 60.0) * M_PI / 180.0;
}

void TakePositionLine(const char* line) {
    const char* time = line + 11;
    int t = DaySeconds(time);
    if (Tally.LastTime >= 0 && t < Tally.LastTime) {   // midnight
        Tally.Day++;
        if ((StartWeekday + Tally.Day) % 7 == 0) Tally.WeekCount = 0, Tally.WeekSum = Tally.WeekSquares = 0;
    }
    Tally.LastTime = t;
    const char* lat = strchr(time, ',') + 1;
    double north = (LatRadians(lat) - Settings.TruthLat) * 6378137.0;
    if (t == 0 && (StartWeekday + Tally.Day) % 7 == 0) return;   // the midnight sample closes the old week
    Tally.WeekCount++;
    Tally.WeekSum += north;
    Tally.WeekSquares += north * north;
}

void TakeRecord(const char* r) {
    Tally.Records++;
    int minute = atoi(r + 41) * 60 + atoi(r + 44) + Tally.RecordDay * 1440;
    if (Tally.LastRecordMinute >= 0 && minute <= Tally.LastRecordMinute) {   // midnight
        Tally.RecordDay++;
        minute += 1440;
    }
    if (Tally.LastRecordMinute >= 0 && minute != Tally.LastRecordMinute + 1) Tally.RecordOrderFaults++;
    Tally.LastRecordMinute = minute;
}

// Checks one file of a channel (whole lines, or whole records for the data
// file, within the size limit) and adds what it holds to the tally.
void CheckFile(int channel, const char* path) {
    int fd = open(path, O_RDONLY);
    ASSERT_GE(fd, 0) << path;
    ssize_t n = read(fd, FileBuf, sizeof FileBuf - 1);
    close(fd);
    ASSERT_GE(n, 0);
    ASSERT_LT(n, (ssize_t)SOAK_FILE_MAX - 1) << path << " beyond its limit";
    FileBuf[n] = 0;
    Tally.Files[channel]++;
    Tally.Bytes[channel] += n;
    if (n == 0) return;
    ASSERT_EQ(FileBuf[n - 1], '\n') << path << " ends in the middle of a line";
    if (channel == IM_LOG_CHANNEL) {
        ASSERT_EQ(n % IM_RECORD_SIZE, 0) << path;
        for (ssize_t at = 0; at < n; at += IM_RECORD_SIZE) TakeRecord(FileBuf + at);
        return;
    }
    for (char* line = FileBuf; *line; ) {
        char* end = strchr(line, '\n');
        ASSERT_TRUE(end) << path;
        ASSERT_TRUE(line[0] == '$' || line[0] == '>') << path << ": " << std::string(line, end - line);
        if (channel == 0 && strncmp(line, "$PXKRG,023,", 11) == 0) TakePositionLine(line);
        if (channel == 2 && strncmp(line, ">PXKRG,051,", 11) == 0) Tally.Warnings++;
        line = end + 1;
    }
}

class Soak : public ::testing::Test {
protected:
    void SetUp() override {
        savedMode = ImMode;
        ImMode = 1;
        const char* env = getenv("CDU_SOAK_HOURS");
        hours = env && *env ? atof(env) : 1.0 / 3.0;
        long_ = hours >= 24;
        dir = TestTempDir("soak");
        ASSERT_NE(dir, "");
        settings = dir + "/S.DEF";
        SettingsDefaults(&Settings);
        ImSimulationDefaults();
        for (int c = 0; c < LOG_CHANNELS; c++) {
            snprintf(Settings.Log[c].File, sizeof Settings.Log[c].File, "%s/%s.000", dir.c_str(), Stems[c]);
            Settings.Log[c].Logging = 1;
            Settings.Log[c].MaxSize = long_ ? 1.0f : 0.1f;   // the short run rotates too
        }
        BuildSettingsFileName("x", settings.c_str());
        ASSERT_EQ(WriteSettings(), 1);
        ASSERT_TRUE(SetPortDevice(0, "sim:2612,im"));
        ASSERT_TRUE(SetPortDevice(1, "sim:7412"));
        FreshProgramState();
        savedWriter = ImRecordWriter;
        ImRecordWriter = [](int channel, const char* data, int length) { return LogWrite(channel, data, length); };
        ServiceStart("cdu-im");
        savedLineHook = BoxLineHook;
        BoxLineHook = CountLine;
        BoxLines = LostLines = StatusLines = 0;
        memset(&Tally, 0, sizeof Tally);
        Tally.LastRecordMinute = Tally.LastTime = -1;
        StartUp("cdu-im", settings.c_str(), 0, nullptr);
    }
    void TearDown() override {
        for (int c = 0; c < LOG_CHANNELS; c++) LogClose(c);
        RestorePortByIndex(0);
        RestorePortByIndex(1);
        SimDevicesForget();
        Unattended = 0;
        BoxLineHook = savedLineHook;
        LogReopenHook = StatusReportHook = [] {};
        SimulationDefaultsHook = [] {};
        ImMode = savedMode;
        ImRecordWriter = savedWriter;
    }
    // Every file of the channel below the one in use: checked, then removed,
    // as a log rotation would take them away.
    void TakeClosedFiles(int all) {
        for (int c = 0; c < LOG_CHANNELS; c++) {
            const char* dot = strrchr(Settings.Log[c].File, '.');
            int current = atoi(dot + 1);
            for (int k = nextFile[c]; k < current + (all ? 1 : 0); k++) {
                char path[64];
                snprintf(path, sizeof path, "%s/%s.%03d", dir.c_str(), Stems[c], k);
                CheckFile(c, path);
                unlink(path);
            }
            nextFile[c] = current + (all ? 1 : 0);
        }
    }
    std::string dir, settings;
    double hours = 0;
    int long_ = 0;
    int nextFile[LOG_CHANNELS] = {};
    int16_t savedMode;
    void (*savedLineHook)(int, const char*);
    int (*savedWriter)(int, const char*, int);
};

TEST_F(Soak, DaysUnattendedStayFlatAndLoseNothing) {
    SimUnit* nav = SerialSimUnit(0);
    SimUnit* station = SerialSimUnit(1);
    ASSERT_TRUE(nav && station);
    // Saturday 15 June 2024, 23:50 when the run starts (the first midnight restarts the week).
    StartWeekday = 6;
    double startUtc = SimCalendarToUtc(15, 6, 2024, 23, 50, 0);
    nav->UtcAtZero = startUtc - nav->Now;
    station->UtcAtZero = startUtc - station->Now;
    timespec wall0, wall1;
    clock_gettime(CLOCK_MONOTONIC, &wall0);
    WaitKeyFor(60.0f);                     // settled: every file open, the first records on their way
    memset(FileBuf, 1, sizeof FileBuf);    // the checks' own buffer is resident from here on
    long kb0 = ResidentKb(), kbMax = kb0, kbDay1 = 0;
    int fds0 = OpenFiles();
    int steps = (int)ceil(hours * 60.0) - 1;
    int reopenEvery = long_ ? 1440 : 7;    // minutes between hang-ups and status reports
    for (int step = 1; step <= steps; step++) {
        WaitKeyFor(60.0f);                 // one simulated minute
        if (step % reopenEvery == 0) {     // log rotation by hang-up, a status report
            raise(SIGHUP);
            raise(SIGUSR1);
        }
        if (step % 60 != 0 && step != steps) continue;
        TakeClosedFiles(0);
        if (HasFatalFailure()) return;
        long kb = ResidentKb();
        if (kb > kbMax) kbMax = kb;
        if (step == 1440) kbDay1 = kb;
        if (step % 1440 == 0)
            printf("soak: day %d: resident %ld kB, heap in use %zu bytes, %d files open\n", step / 1440, kb,
                   mallinfo2().uordblks, OpenFiles());
        EXPECT_EQ(OpenFiles(), fds0) << "after " << step << " minutes";
    }
    LogFlushAll();
    TakeClosedFiles(1);
    if (HasFatalFailure()) return;
    clock_gettime(CLOCK_MONOTONIC, &wall1);
    double wall = (wall1.tv_sec - wall0.tv_sec) + (wall1.tv_nsec - wall0.tv_nsec) * 1e-9;
    long minutes = steps + 1;
    const ErrorCell& week = ErrorStats[IM_NORTH][IM_WEEK];
    double mean = Tally.WeekSum / Tally.WeekCount;
    double sigma = sqrt((Tally.WeekSquares - Tally.WeekSum * mean) / (Tally.WeekCount - 1));
    printf("soak: %.2f simulated hours in %.1f s wall; resident %ld kB at start, %ld after a day, %ld at the end,\n"
           "      %ld at most, heap in use %zu bytes; %d files open;\n"
           "      records %ld; week samples %ld (program %d), north mean %.4f (%.4f) sigma %.4f (%.4f);\n"
           "      files per channel %ld %ld %ld %ld %ld, bytes %lld %lld %lld %lld %lld; warnings sent %ld;\n"
           "      status lines %d, other lines %d, communication lost %d\n",
           hours, wall, kb0, kbDay1, ResidentKb(), kbMax, mallinfo2().uordblks, fds0, Tally.Records, Tally.WeekCount, week.Count, mean, week.Mean, sigma,
           sqrt(week.Variance), Tally.Files[0], Tally.Files[1], Tally.Files[2], Tally.Files[3], Tally.Files[4],
           Tally.Bytes[0], Tally.Bytes[1], Tally.Bytes[2], Tally.Bytes[3], Tally.Bytes[4], Tally.Warnings,
           StatusLines, BoxLines - StatusLines, LostLines);
    // The simulated station keeps its last 512 received lines (128 kB, filled
    // by the warnings at 12 kB a day); the program allocates nothing.
    EXPECT_LE(kbMax - kb0, 2048) << "resident memory grew";
    EXPECT_EQ(LostLines, 0);
    EXPECT_EQ(UnitState[0].CommLost + UnitState[1].CommLost, 0);
    EXPECT_EQ(Tally.RecordOrderFaults, 0) << "a minute without its record";
    EXPECT_GE(Tally.Records, minutes - 2);
    EXPECT_LE(Tally.Records, minutes + 1) << "the boundaries at both ends";
    EXPECT_EQ(week.Count, Tally.WeekCount);
    EXPECT_NEAR(week.Mean, mean, 1e-6);
    EXPECT_NEAR(sqrt(week.Variance), sigma, 1e-6);
    EXPECT_GE(Tally.Warnings, 1);
    EXPECT_EQ(std::string(SimUnitUserMessage(station)).rfind("Integrity Monitor navigating O.K.", 0), 0u);
    EXPECT_EQ(StatusLines, 2 * (steps / reopenEvery));
    for (int c = 0; c < LOG_CHANNELS; c++) EXPECT_GE(Tally.Files[c], 2) << Stems[c] << " rotated";
}

}  // namespace
