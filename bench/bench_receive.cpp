// The receive path of the whole program under the three loads that matter:
//  - BM_PacedStreamIdle: a unit on a pseudo-terminal sending about 6
//    sentences a second (9600-baud pacing); the program waits for a key.
//    Reports the share of a core and the wake-ups per second over all the
//    program's threads (the receive thread's and the main thread's), and per
//    sentence.
//  - BM_ReplayFullSpeed: a recorded file replayed with --replay-rate=max
//    through assembly, dispatch and every decoder; MB/s.
//  - BM_PtyFloodNoLoss: a pseudo-terminal fed as fast as it takes bytes;
//    sentences dispatched, lost and out of order, and MB/s.
// The far end of the pseudo-terminal is a child process, so that its own
// time and wake-ups stay out of the figures. The console is headless (the
// terminal costs are bench_console's); bench/compare runs the real program
// in a terminal beside the peer programs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <string>
#include <vector>
#include "app/cycle.h"
#include "app/mode.h"
#include "app/settings.h"
#include "app/shutdown.h"
#include "app/startup.h"
#include "app/menu.h"
#include "logging/logging.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/idle.h"
#include "protocol/dispatch.h"
#include "protocol/framing.h"
#include "protocol/Request.h"
#include "receiver/nav.h"
#include "receiver/state.h"
#include "serial/uart.h"
#include "tui/keys.h"

int16_t ImMode = 0;

struct PtyPair { int Master; char SlavePath[128]; };

static int PtyOpen(PtyPair* pty) {
    pty->Master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (pty->Master < 0) return 0;
    if (grantpt(pty->Master) != 0 || unlockpt(pty->Master) != 0 ||
        ptsname_r(pty->Master, pty->SlavePath, sizeof pty->SlavePath) != 0) {
        close(pty->Master);
        return 0;
    }
    return 1;
}

static void PtyCloseMaster(PtyPair* pty) {
    if (pty->Master >= 0) close(pty->Master);
    pty->Master = -1;
}

static long long WallUs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

// What a Navigator sends in a second or so: position, status, dilutions,
// channel status, date, and a standard NMEA line for the data log.
static std::string UnitSecond(long n) {
    char text[SENTENCE_SIZE], body[128];
    std::string s;
    snprintf(body, sizeof body, "%06ld,5130.1234,N,00007.5678,W,45.6,123.4,0.3,5,,,0", 120000 + n % 40000);
    s.append(text, makePXK(text, 23, body, SENTENCE_SIZE));
    s.append(text, makePXK(text, 0, "NAV,9,7", SENTENCE_SIZE));
    s.append(text, makePXK(text, 22, ",01.2,01.5,02.1", SENTENCE_SIZE));
    snprintf(body, sizeof body, "%ld,12,123,45,44,-12.3,0.01,4,33,DGPS,0.4,12", 1 + n % 12);
    s.append(text, makePXK(text, 100, body, SENTENCE_SIZE));
    s.append(text, makePXK(text, 533, "22,12,26", SENTENCE_SIZE));
    s += "$GPGGA,123456,5130.1234,N,00007.5678,W,2,07,1.2,45.6,M,47.0,M,3,0000*5A\r\n";
    return s;
}
static const int SENTENCES_PER_SECOND = 6;

static void Prepare() {
    static int started;
    if (started) return;
    started = 1;
    PlatClockStart();
    ConStart(CON_BACKEND_HEADLESS);
    SettingsDefaults(&Settings);
    ReceiverInit();
    RingsAllocate();
}

// Port 0 on the slave of pty; the clock real, no unit tables, no silence message.
static void OpenPort(PtyPair* pty) {
    SettingsDefaults(&Settings);
    Settings.CduPort = 0;
    Settings.CduBaud = 4;
    Settings.DataPort = 2;
    ApplySettings();
    SetPortDevice(0, pty->SlavePath);
    memset(ReplaySource, 0, sizeof ReplaySource);
    ReplayActive = 0;
    ClearUnitTables(0);
    ClearUnitTables(1);
    SetupPorts();
    PlatClockManual(0);
    UpdateClock();
    for (int p = 0; p < 2; p++) {
        UnitState[p].CommLost = 1;
        uint32_t w = RingWriteIndex(p);
        Rings[p]->ReadA = w;
        Rings[p]->ReadB = w;
        RingTakeOverflow(p, 0);
        RingTakeOverflow(p, 1);
        ResetSentenceAssembly(p);
    }
}

static void ClosePort(PtyPair* pty, pid_t child) {
    if (child > 0) {
        kill(child, SIGTERM);
        waitpid(child, 0, 0);
    }
    RestorePortByIndex(0);
    PtyCloseMaster(pty);
}

// The far end: writes text through fd, each chunk when its time comes
// (gapUs apart; 0: as fast as the pseudo-terminal takes it), then waits.
static pid_t Feeder(int fd, const std::vector<std::string>& chunks, long gapUs) {
    pid_t child = fork();
    if (child != 0) return child;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);   // held back by blocking
    long long next = WallUs();
    for (const std::string& c : chunks) {
        if (gapUs) {
            long long now = WallUs();
            if (next > now) usleep((useconds_t)(next - now));
            next += gapUs;
        }
        size_t off = 0;
        while (off < c.size()) {
            ssize_t n = write(fd, c.data() + off, c.size() - off);
            if (n > 0) {
                off += (size_t)n;
                continue;
            }
            struct pollfd p = {fd, POLLOUT, 0};
            poll(&p, 1, 100);
        }
    }
    pause();
    _exit(0);
}

static double CpuSeconds(const struct rusage& ru) {
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
}

static void BM_PacedStreamIdle(benchmark::State& state) {
    Prepare();
    const double seconds = 10.0;
    std::vector<std::string> chunks;
    for (long n = 0; n < (long)(seconds + 3); n++) {
        // One second of output, sentence by sentence, evenly spaced.
        std::string second = UnitSecond(n);
        size_t from = 0;
        for (size_t at; (at = second.find('\n', from)) != std::string::npos; from = at + 1)
            chunks.push_back(second.substr(from, at + 1 - from));
    }
    double cpu = 0, wakeups = 0, wall = 0, sentences = 0;
    for (auto _ : state) {
        PtyPair pty = {-1, ""};
        if (!PtyOpen(&pty)) { state.SkipWithError("no pseudo-terminal"); return; }
        OpenPort(&pty);
        SentenceDecoder saved = ReceiverStatusDecoder;
        long statusSeen = 0;
        static long* seen;
        seen = &statusSeen;
        ReceiverStatusDecoder = [](const char*, char**, int, int, int) { (*seen)++; };
        pid_t child = Feeder(pty.Master, chunks, 1000000 / SENTENCES_PER_SECOND);
        WaitKeyFor(1.0f);                       // settle
        long startSeen = statusSeen;
        struct rusage r0, r1;
        getrusage(RUSAGE_SELF, &r0);
        long long t0 = WallUs();
        WaitKeyFor((float)seconds);
        long long t1 = WallUs();
        getrusage(RUSAGE_SELF, &r1);
        cpu += CpuSeconds(r1) - CpuSeconds(r0);
        wakeups += (double)(r1.ru_nvcsw - r0.ru_nvcsw);   // sleeps ended; preemption is not a wake-up
        wall += (t1 - t0) * 1e-6;
        sentences += (double)(statusSeen - startSeen) * SENTENCES_PER_SECOND;   // one 000 per unit second
        ReceiverStatusDecoder = saved;
        ClosePort(&pty, child);
    }
    state.counters["cpu_percent"] = 100.0 * cpu / wall;
    state.counters["wakeups_per_s"] = wakeups / wall;
    state.counters["sentences_per_s"] = sentences / wall;
    state.counters["wakeups_per_sentence"] = sentences > 0 ? wakeups / sentences : 0;
    PlatClockManual(1);
}
BENCHMARK(BM_PacedStreamIdle)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

static std::string ReplayPath() {
    static std::string path;
    if (!path.empty()) return path;
    char dir[] = "/tmp/cdu-bench-XXXXXX";
    path = std::string(mkdtemp(dir)) + "/replay.log";
    FILE* f = fopen(path.c_str(), "wb");
    long bytes = 0;
    for (long n = 0; bytes < 8L << 20; n++) {
        std::string s = UnitSecond(n);
        fwrite(s.data(), 1, s.size(), f);
        bytes += (long)s.size();
    }
    fclose(f);
    return path;
}

static void BM_ReplayFullSpeed(benchmark::State& state) {
    Prepare();
    std::string path = ReplayPath();
    SettingsDefaults(&Settings);
    Settings.CduPort = 2;
    Settings.DataPort = 2;
    ApplySettings();
    SetupPorts();
    PlatClockManual(1);
    char* names[] = {(char*)path.c_str()};
    memset(ReplaySource, 0, sizeof ReplaySource);
    OpenReplayFiles(1, names);
    ResetSentenceAssembly(0);
    ReplayRate = 0;
    for (int p = 0; p < 2; p++) UnitState[p].CommLost = 1;
    double bytes = 0;
    for (auto _ : state) {
        uint32_t last = RingWriteIndex(0);
        for (int i = 0; i < 100000; i++) {
            BackgroundCycle();
            uint32_t w = RingWriteIndex(0);
            bytes += (double)((w + RING_SIZE - last) % RING_SIZE);
            last = w;
        }
    }
    state.counters["MB_per_s"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsRate);
    state.SetBytesProcessed((int64_t)bytes);
    memset(ReplaySource, 0, sizeof ReplaySource);
    ReplayActive = 0;
    ReplayRate = 2000;
}
BENCHMARK(BM_ReplayFullSpeed)->Unit(benchmark::kMillisecond)->UseRealTime();

static long Dispatched, OutOfOrder;
static void CountInOrder(const char*, char* fields[], int count, int, int) {
    if (count > 1 && atol(fields[2]) != Dispatched) OutOfOrder++;
    Dispatched++;
}

static void BM_PtyFloodNoLoss(benchmark::State& state) {
    Prepare();
    const long count = 400000;                       // about 24 MB
    std::vector<std::string> chunks;
    std::string chunk;
    char text[SENTENCE_SIZE], body[96];
    for (long n = 0; n < count; n++) {
        snprintf(body, sizeof body, "%ld,5130.1234,N,00007.5678,W,45.6,123.4", n);
        chunk.append(text, makePXK(text, 0, body, SENTENCE_SIZE));
        if (chunk.size() > 60000) chunks.push_back(chunk), chunk.clear();
    }
    chunks.push_back(chunk);
    double bytes = 0, lost = 0, disorder = 0, flagged = 0, seconds = 0;
    for (long i = 0; i < (long)chunks.size(); i++) bytes += (double)chunks[i].size();
    for (auto _ : state) {
        PtyPair pty = {-1, ""};
        if (!PtyOpen(&pty)) { state.SkipWithError("no pseudo-terminal"); return; }
        OpenPort(&pty);
        SentenceDecoder saved = ReceiverStatusDecoder;
        ReceiverStatusDecoder = CountInOrder;
        Dispatched = OutOfOrder = 0;
        long long t0 = WallUs();
        pid_t child = Feeder(pty.Master, chunks, 0);
        // Done when every sentence came, or when nothing came for 2 s.
        long long quietSince = WallUs();
        long before = 0;
        while (Dispatched < count && WallUs() - quietSince < 2000000) {
            BackgroundCycle();
            if (Dispatched != before) before = Dispatched, quietSince = WallUs();
        }
        seconds += (WallUs() - t0) * 1e-6;
        lost += (double)(count - Dispatched);
        disorder += (double)OutOfOrder;
        flagged += RingTakeOverflow(0, 0) + RingTakeOverflow(0, 1);
        ReceiverStatusDecoder = saved;
        ClosePort(&pty, child);
    }
    state.counters["MB_per_s"] = bytes / 1e6 / (seconds / (double)state.iterations());
    state.counters["sentences_lost"] = lost;
    state.counters["out_of_order"] = disorder;
    state.counters["overflow_flags"] = flagged;
    PlatClockManual(1);
}
BENCHMARK(BM_PtyFloodNoLoss)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the far end for bench/compare -------------------------------------------------

// A Navigator's navigation output for a full-speed replay: position, status,
// dilutions and oscillator offset, one set per unit second.
static std::string NavSecond(long n) {
    char text[SENTENCE_SIZE], body[128];
    std::string s;
    snprintf(body, sizeof body, "%06ld,%02ld%02ld.%04ld,N,%03ld%02ld.%04ld,W,%ld.%ld,%ld.%ld,%ld.%ld,5,,,0",
             120000 + n % 40000, 51 + n % 3, 30 + n % 29, n % 9973, n % 7, n % 60, (n * 7) % 9973, 40 + n % 20,
             n % 10, n % 360, n % 10, n % 5, n % 10);
    s.append(text, makePXK(text, 23, body, SENTENCE_SIZE));
    s.append(text, makePXK(text, 0, "NAV,9,7", SENTENCE_SIZE));
    snprintf(body, sizeof body, ",01.%ld,01.%ld,02.%ld", n % 10, (n + 3) % 10, (n + 7) % 10);
    s.append(text, makePXK(text, 22, body, SENTENCE_SIZE));
    snprintf(body, sizeof body, "%+.3f", (double)(n % 2000 - 1000) / 1000.0);
    s.append(text, makePXK(text, 52, body, SENTENCE_SIZE));
    return s;
}

// A standard NMEA line with its checksum.
static std::string Nmea(const char* body) {
    unsigned sum = 0;
    for (const char* c = body; *c; c++) sum ^= (unsigned char)*c;
    char text[128];
    snprintf(text, sizeof text, "$%s*%02X\r\n", body, sum);
    return text;
}

// A GPS receiver's standard NMEA output for one second (the peer decoder's input).
static std::string NmeaSecond(long n) {
    char body[128];
    std::string s;
    long hh = n / 3600 % 24, mm = n / 60 % 60, ss = n % 60;
    snprintf(body, sizeof body, "GPGGA,%02ld%02ld%02ld.00,5130.%04ld,N,00007.%04ld,W,2,09,1.0,%ld.%ld,M,47.0,M,3,0000",
             hh, mm, ss, n % 9973, (n * 7) % 9973, 40 + n % 20, n % 10);
    s += Nmea(body);
    snprintf(body, sizeof body, "GPRMC,%02ld%02ld%02ld.00,A,5130.%04ld,N,00007.%04ld,W,0.%ld,%ld.%ld,261222,,,D",
             hh, mm, ss, n % 9973, (n * 7) % 9973, n % 10, n % 360, n % 10);
    s += Nmea(body);
    s += Nmea("GPGSA,A,3,02,05,07,09,13,16,20,27,30,,,,1.9,1.0,1.6");
    s += Nmea("GPGSV,3,1,10,02,45,123,44,05,30,045,40,07,60,270,47,09,15,310,35");
    s += Nmea("GPGSV,3,2,10,13,20,200,38,16,70,100,48,20,10,020,30,27,35,150,42");
    s += Nmea("GPGSV,3,3,10,30,50,330,45,31,05,080,25");
    snprintf(body, sizeof body, "GPVTG,%ld.%ld,T,,M,0.%ld,N,0.%ld,K,D", n % 360, n % 10, n % 10, n % 10);
    s += Nmea(body);
    return s;
}

// A settings file for a replay in the real program: the CDU port on COM1
// (given a device with --com1), no data port, and, when dir is given, both
// logging channels on, writing into dir (the data lines of the control port
// go to the data log).
static int WriteReplaySettings(const char* path, const char* dir) {
    SettingsBlock s;
    SettingsDefaults(&s);
    s.CduPort = 0;
    s.DataPort = 2;
    for (int c = 0; c < 2 && dir; c++) {
        s.Log[c].Logging = 1;
        s.Log[c].MaxSize = 0.0f;
        snprintf(s.Log[c].File, sizeof s.Log[c].File, "%s/%s", dir, c == 0 ? "RVCDU.000" : "DATALOG.000");
    }
    unsigned char bytes[SETTINGS_SIZE];
    SettingsToBytes(&s, bytes);
    FILE* f = fopen(path, "wb");
    if (!f) return 1;
    fwrite(bytes, 1, sizeof bytes, f);
    return fclose(f) == 0 ? 0 : 1;
}

// Writes MB megabytes of what second(n) gives, n = 0, 1, ...
static int WriteSeconds(const char* path, long mb, std::string (*second)(long)) {
    FILE* f = fopen(path, "wb");
    if (!f) return 1;
    long want = mb << 20, bytes = 0;
    for (long n = 0; bytes < want; n++) {
        std::string s = second(n);
        fwrite(s.data(), 1, s.size(), f);
        bytes += (long)s.size();
    }
    return fclose(f) == 0 ? 0 : 1;
}

// bench_receive --feed SECONDS: opens a pseudo-terminal, prints its slave's
// name and a newline, then sends the paced stream (6 sentences a second)
// for SECONDS. bench_receive --replay-file PATH MB: writes a replay file of
// the paced stream's sentences; --nav-file PATH MB one of navigation output
// (023, 000, 022, 052); --nmea-file PATH MB standard NMEA output;
// --settings-file PATH [LOGDIR] a settings file for a replay (with both
// logging channels on when LOGDIR is given).
static int FeedMain(int argc, char** argv) {
    if (argc >= 4 && strcmp(argv[1], "--replay-file") == 0) return WriteSeconds(argv[2], atol(argv[3]), UnitSecond);
    if (argc >= 4 && strcmp(argv[1], "--nav-file") == 0) return WriteSeconds(argv[2], atol(argv[3]), NavSecond);
    if (argc >= 4 && strcmp(argv[1], "--nmea-file") == 0) return WriteSeconds(argv[2], atol(argv[3]), NmeaSecond);
    if (strcmp(argv[1], "--settings-file") == 0) return WriteReplaySettings(argv[2], argc >= 4 ? argv[3] : nullptr);
    PtyPair pty = {-1, ""};
    if (!PtyOpen(&pty)) return 1;
    // Hold the slave open so that the line stays up between the readers.
    int hold = open(pty.SlavePath, O_RDWR | O_NOCTTY | O_CLOEXEC);
    printf("%s\n", pty.SlavePath);
    fflush(stdout);
    double seconds = atof(argv[2]);
    long long end = WallUs() + (long long)(seconds * 1e6), next = WallUs();
    for (long n = 0; WallUs() < end; n++) {
        std::string second = UnitSecond(n);
        size_t from = 0;
        for (size_t at; (at = second.find('\n', from)) != std::string::npos; from = at + 1) {
            long long now = WallUs();
            if (next > now) usleep((useconds_t)(next - now));
            next += 1000000 / SENTENCES_PER_SECOND;
            ssize_t w = write(pty.Master, second.data() + from, at + 1 - from);
            (void)w;
            char sink[4096];
            while (read(pty.Master, sink, sizeof sink) > 0) {}   // what the reader sends back
        }
    }
    if (hold >= 0) close(hold);
    return 0;
}

// bench_receive --screen-hashes REPLAY SETTINGS PASSES EVERY: the whole
// program from start-up on a headless console (the Navigator's device a
// simulated unit, as in bench/compare) replays REPLAY at full speed, and
// prints a hash of every cell of the screen (character and attribute) each
// EVERY background cycles, then the log files are closed and it stops after
// PASSES cycles. Two builds whose lists are the same drew the same screens
// at the same cycles; their log files (SETTINGS names them) can be compared
// byte for byte.
static long HashPasses, HashEvery, HashCount;
static void (*ProgramTopWindowRefresh)();
static void HashScreenAfterRefresh() {
    ProgramTopWindowRefresh();
    if (++HashCount % HashEvery == 0) {
        uint64_t h = 1469598103934665603ull;   // FNV-1a over the cells
        for (int r = 1; r <= CON_ROWS; r++)
            for (int c = 1; c <= CON_COLS; c++) {
                uint16_t cell = ConCellAt(r, c);
                h = (h ^ (cell & 0xFF)) * 1099511628211ull;
                h = (h ^ (cell >> 8)) * 1099511628211ull;
            }
        printf("%ld %016llx\n", HashCount, (unsigned long long)h);
    }
    if (HashCount >= HashPasses) {
        for (int c = 0; c < LOG_CHANNELS; c++) LogCloseHook(c);
        fflush(stdout);
        _exit(0);
    }
}

// The program's hooks are set before its first file read (the settings or
// the replay file): the hashing wrapper goes in there.
static ssize_t (*ProgramRead)(int, void*, size_t);
static ssize_t ReadAndWatch(int fd, void* buf, size_t count) {
    if (!ProgramTopWindowRefresh) {
        ProgramTopWindowRefresh = TopWindowRefreshHook;
        TopWindowRefreshHook = HashScreenAfterRefresh;
    }
    return ProgramRead(fd, buf, count);
}

static int ScreenHashMain(char** argv) {
    HashPasses = atol(argv[4]);
    HashEvery = atol(argv[5]);
    if (HashPasses <= 0 || HashEvery <= 0) return 2;
    SetPortDevice(0, "sim:2612");
    ReplayRate = 0;
    PlatClockStart();
    RingsAllocate();
    ConStart(CON_BACKEND_HEADLESS);
    char* replay[] = {argv[2]};
    ProgramRead = PlatSys.Read;
    PlatSys.Read = ReadAndWatch;
    StartUp("cdu", argv[3], 1, replay);   // waits in the box that no unit answered
    MainMenu();
    return 1;
}

int main(int argc, char** argv) {
    if (argc >= 6 && strcmp(argv[1], "--screen-hashes") == 0) return ScreenHashMain(argv);
    if (argc >= 3 && strncmp(argv[1], "--", 2) == 0 &&
        (strcmp(argv[1], "--feed") == 0 || strstr(argv[1], "-file") != nullptr))
        return FeedMain(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
