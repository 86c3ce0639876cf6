// Log channels and their files: received bytes through a real ring and the
// raw-data logger compared byte for byte with the file, numbered rotation at
// the size limit, the extension rules, the start-up and "already exists"
// cases, the stop messages for every kind of file failure (through the
// platform's file-call table), the commit count, the sent-sentence log, the
// shell's suspend and the overflow report of both programs.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "app/cycle.h"
#include "app/settings.h"
#include "logging/logging.h"
#include "platform/files.h"
#include "proto_harness.h"
#include "protocol/Request.h"
#include "receiver/state.h"
#include "receiver/topwindow.h"
#include "serial/uart.h"
#include "tui/keys.h"
#include "tui/screen.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

int FileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Write faults: the log file of FaultChannel may take only Budget more bytes.
// Other files (the settings the cycle writes) are left alone.
int FaultChannel = -1;
long Budget;
ssize_t BudgetWrite(int fd, const void* buf, size_t count) {
    if (FaultChannel < 0 || fd != LogChannel[FaultChannel].Handle) return write(fd, buf, count);
    if (Budget <= 0) { errno = ENOSPC; return -1; }
    size_t n = count < (size_t)Budget ? count : (size_t)Budget;
    ssize_t w = write(fd, buf, n);
    if (w > 0) Budget -= w;
    return w;
}
// Flushes to disk, counted; SyncedBytes is the length of the file that the
// last successful flush covered (flushes may run in a thread of their own).
// A slow disk: flushes outside the test's own thread take SlowSyncMs more.
std::atomic<int> Syncs, SyncsInPlace;
std::atomic<int64_t> SyncedBytes;
int SlowSyncMs;
std::thread::id TestThread;
int CountSync(int fd) {
    struct stat st;
    int64_t covered = fstat(fd, &st) == 0 ? (int64_t)st.st_size : 0;
    int inPlace = std::this_thread::get_id() == TestThread;
    if (!inPlace && SlowSyncMs) usleep(SlowSyncMs * 1000);
    int r = fdatasync(fd);
    if (r == 0 && covered > SyncedBytes.load()) SyncedBytes.store(covered);
    Syncs++;
    SyncsInPlace += inPlace;
    return r;
}
// The flushes of one file fail (whatever handle they come through); others are made.
ino_t FailInode;
int FailSync(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_ino != FailInode) return fdatasync(fd);
    errno = EIO;
    return -1;
}
int OpenError;
int FailOpen(const char* path, int flags, int mode) {
    if (!strstr(path, "/LOG.000")) return open(path, flags, mode);
    errno = OpenError;
    return -1;
}

struct LogTest : ProtocolTest {
    std::string dir;
    void SetUp() override {
        ProtocolTest::SetUp();
        char tmpl[] = "/tmp/cdu-log-XXXXXX";
        dir = mkdtemp(tmpl);
        BuildSettingsFileName("x", (dir + "/CDU.DEF").c_str());
        LoggingInit();
        PlatSysReset();
        for (int c = 0; c < LOG_CHANNELS; c++) {
            LogClose(c);
            LogChannel[c].Size = LogChannel[c].SinceCommit = 0;
        }
        LogResetLines();
        TopWindowLayout = TOP_NAVIGATOR;
        CurrentScreen = SCR_MAIN_MENU;
        SettingsDirty = 0;
        FaultChannel = -1;
        Syncs = SyncsInPlace = 0;
        SyncedBytes = 0;
        SlowSyncMs = 0;
        TestThread = std::this_thread::get_id();
        BeepCount = 0;
    }
    void TearDown() override {
        for (int c = 0; c < LOG_CHANNELS; c++) LogClose(c);
        PlatSysReset();
        TopWindowLayout = TOP_NAVIGATOR;
        std::string cmd = "rm -rf " + dir;
        ASSERT_EQ(system(cmd.c_str()), 0);
        ProtocolTest::TearDown();
    }
    std::string Path(const char* name) { return dir + "/" + name; }
    // Points the channel at a file in the test folder with logging on.
    void Use(int channel, const char* name, float maxSize = 0.0f) {
        snprintf(Settings.Log[channel].File, sizeof Settings.Log[channel].File, "%s", Path(name).c_str());
        Settings.Log[channel].Logging = 1;
        Settings.Log[channel].MaxSize = maxSize;
    }
    // Every line the ring holds, through the logger one call at a time.
    void DrainPort(int port) {
        for (int i = 0; i < 100000 && (Rings[port]->ReadB != RingWriteIndex(port)); i++) LogReceived(port);
    }
    // The screen as the stop message showed it; the message is closed by Esc.
    std::string BoxShown() {
        for (const PressedKey& k : Keys)
            if (k.done) return k.screen;
        return "";
    }
};

// ---- received bytes, byte for byte ------------------------------------------------------

std::string MixedStream() {
    std::string s;
    s += std::string(600, 'A') + "\r\n";                      // a long line: pieces of 256
    s += "$PXKRG,023,1,2,3*00\r\n";
    s += "bare line feed\n";
    s += "carriage return alone\rthen more\n";
    for (int i = 0; i < 256; i++)                              // every byte but XON and XOFF
        if (i != XON && i != XOFF) s += (char)i;
    s += "\n";
    s += std::string(300, '\0') + "\n";                        // zero bytes stay zero bytes
    std::string block = s;
    while (s.size() < 150000) s += block;                     // several turns of the ring
    return s + "last\n";
}

TEST_F(LogTest, ReceivedBytesReachTheFileByteForByte) {
    ImMode = 0;
    Settings.DataOnControlPort = 0;
    Use(1, "DATALOG.000");
    ASSERT_EQ(LogOpen(1, 0, 1), 1);
    std::string stream = MixedStream();
    for (size_t at = 0; at < stream.size(); at += 30000) {
        FeedRing(1, stream.substr(at, 30000));
        DrainPort(1);
    }
    LogClose(1);
    std::string got = ReadFile(Path("DATALOG.000"));
    ASSERT_EQ(got.size(), stream.size());
    EXPECT_TRUE(got == stream) << "the file differs from what was received";
}

TEST_F(LogTest, OneLineEachCallAndLongLinesInPiecesOf256) {
    ImMode = 0;
    Use(1, "DATALOG.000");
    ASSERT_EQ(LogOpen(1, 0, 1), 1);
    FeedRing(1, std::string(600, 'x') + "\nshort\n");
    const int64_t want[] = {256, 512, 601, 607, 607};
    for (int64_t size : want) {
        LogReceived(1);
        EXPECT_EQ(LogChannel[1].Size, size);
    }
    FeedRing(1, "partial");
    LogReceived(1);
    EXPECT_EQ(LogChannel[1].Size, 607) << "a line without its line feed waits";
    FeedRing(1, " line\n");
    LogReceived(1);
    EXPECT_EQ(LogChannel[1].Size, 620);
}

// While nothing logs the port, one call passes over every whole line unread
// and keeps the line at the end as taking it a line at a time would (less
// its 256-byte pieces): once logging starts the file holds exactly what a
// logger that never stopped would have written from that line on.
TEST_F(LogTest, WhileNothingLogsThePortOneCallPassesOverWhatIsUnread) {
    struct Case {
        const char* label;
        uint32_t start;                    // the ring's indices at the start
        std::vector<std::string> before;   // fed while not logging, one call after each
        int lose;                          // a byte lost on the full ring before the call
        std::string after, want;
    };
    const std::string lines = [] { std::string s; for (int i = 0; i < 7999; i++) s += "line\n"; return s; }();
    const Case cases[] = {
        {"a line split as logging starts",    0,     {"one\ntwo\nth"},          0, "ree\nfour\n", "three\nfour\n"},
        {"a line feed last",                  0,     {"one\n"},                 0, "two\n",       "two\n"},
        {"a partial line grows",              0,     {"ab", "cd"},              0, "e\n",         "abcde\n"},
        {"a long line: its pieces of 256",    0,     {std::string(300, 'x')},   0, "yy\n",        std::string(44, 'x') + "yy\n"},
        {"a partial line grows past 256",     0,     {"ab", std::string(300, 'c')}, 0, "\n",      std::string(46, 'c') + "\n"},
        {"the last line feed after the end",  39995, {"one\ntwo\nthr"},         0, "ee\n",        "three\n"},
        {"the partial line across the end",   39990, {"abcdefgh\n0123456789"},  0, "\n",          "0123456789\n"},
        {"a long line across the end",        39900, {std::string(600, 'z')},   0, "\n",          std::string(88, 'z') + "\n"},
        {"a ring overflow",                   0,     {lines + "line"},          1, "\nnext\n",    "line\nnext\n"},
    };
    ImMode = 0;
    ReceiveRing* r = Rings[1];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Settings.Log[1].Logging = 0;
        r->WriteIndex.store(c.start);
        r->ReadA = r->ReadB = c.start;
        LogResetLines();
        for (const std::string& piece : c.before) {
            FeedRing(1, piece);
            r->ReadA = RingWriteIndex(1);   // only the logger holds the ring back
            if (c.lose) {
                RingStoreByte(1, 'X');
                EXPECT_EQ(RingTakeOverflow(1, 1), 1) << "the ring was full";
            }
            LogReceived(1);
            uint32_t unread = (RingWriteIndex(1) + RING_SIZE - r->ReadB.load()) % RING_SIZE;
            std::string left;
            for (uint32_t i = 0; i < unread; i++) left += (char)r->Data[(r->ReadB.load() + i) % RING_SIZE];
            EXPECT_LT(unread, (uint32_t)LOG_LINE_SIZE) << "one call passes over every whole line and piece";
            EXPECT_EQ(left.find('\n'), std::string::npos) << "one call passes over every whole line";
        }
        Use(1, "DATALOG.000");
        unlink(Path("DATALOG.000").c_str());
        ASSERT_EQ(LogOpen(1, 0, 1), 1);
        FeedRing(1, c.after);
        DrainPort(1);
        LogClose(1);
        EXPECT_EQ(ReadFile(Path("DATALOG.000")), c.want);
    }
}

// Port 0 with the data on the control port: control sentences to channel 0,
// the rest to channel 1; in the Integrity Monitor port 1 splits into 2 and 3.
TEST_F(LogTest, LinesGoToTheChannelOfTheirKind) {
    struct Case { int im, port, control, data; };
    const Case cases[] = {{0, 0, 0, 1}, {1, 1, 2, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.im ? "integrity monitor, port 1" : "CDU program, port 0");
        ImMode = (int16_t)c.im;
        Settings.DataOnControlPort = 1;
        Use(c.control, c.im ? "REFCDU.000" : "RVCDU.000");
        Use(c.data, c.im ? "REFDATA.000" : "DATALOG.000");
        ASSERT_EQ(LogOpen(c.control, 0, 1), 1);
        ASSERT_EQ(LogOpen(c.data, 0, 1), 1);
        std::string control = Pxk(23, "1,2") + Pxk(101, "0");
        std::string data = "$GPGGA,1,2,3\r\n" + std::string("binary\x01\x02\n");
        FeedRing(c.port, Pxk(23, "1,2") + "$GPGGA,1,2,3\r\n" + Pxk(101, "0") + "binary\x01\x02\n");
        DrainPort(c.port);
        LogClose(c.control);
        LogClose(c.data);
        EXPECT_EQ(ReadFile(Settings.Log[c.control].File), control);
        EXPECT_EQ(ReadFile(Settings.Log[c.data].File), data);
    }
}

// ---- rotation ---------------------------------------------------------------------------

TEST_F(LogTest, RotationKeepsEveryFileWithinTheLimit) {
    Use(0, "RVCDU.000", 0.1f);
    ASSERT_EQ(LogOpen(0, 0, 1), 1);
    std::vector<std::string> lines;
    std::string all;
    for (int i = 0; all.size() < 350000; i++) {
        std::string line = std::to_string(i) + std::string(40 + (i * 37) % 90, 'q') + "\r\n";
        lines.push_back(line);
        all += line;
        ASSERT_EQ(LogWrite(0, line.data(), (int)line.size()), 1);
    }
    LogClose(0);
    const char* names[] = {"RVCDU.000", "RVCDU.001", "RVCDU.002", "RVCDU.003"};
    std::string joined;
    size_t next = 0;
    for (const char* name : names) {
        std::string f = ReadFile(Path(name));
        SCOPED_TRACE(name);
        EXPECT_LE(f.size(), 104857u);
        EXPECT_GT(f.size(), 0u);
        // Whole lines only, and the line after each full file would have passed the limit.
        size_t used = 0;
        while (next < lines.size() && used + lines[next].size() <= f.size()) used += lines[next++].size();
        EXPECT_EQ(used, f.size());
        if (name != names[3]) {
            ASSERT_GT(f.size() + lines[next].size(), 104857u);
        }
        joined += f;
    }
    EXPECT_FALSE(FileExists(Path("RVCDU.004")));
    EXPECT_TRUE(joined == all);
    EXPECT_EQ(std::string(Settings.Log[0].File), Path("RVCDU.003"));
    EXPECT_EQ(SettingsDirty, 1);
}

TEST_F(LogTest, MaxSizeZeroNeverStartsANewFile) {
    Use(0, "RVCDU.000", 0.0f);
    ASSERT_EQ(LogOpen(0, 0, 1), 1);
    std::string line(1000, 'z');
    for (int i = 0; i < 300; i++) LogWrite(0, line.data(), (int)line.size());
    LogClose(0);
    EXPECT_EQ(ReadFile(Path("RVCDU.000")).size(), 300000u);
    EXPECT_FALSE(FileExists(Path("RVCDU.001")));
}

// ---- extensions ----------------------------------------------------------------------------

TEST_F(LogTest, FindExtWritesThreeDigitsAndCountsUp) {
    struct Case { const char* label; const char* name; int advance; int result; const char* want; };
    const Case cases[] = {
        {"one digit",          "LOG.5",       0, 1, "LOG.005"},
        {"one digit, advance", "LOG.5",       1, 1, "LOG.006"},
        {"three digits",       "LOG.041",     1, 1, "LOG.042"},
        {"text extension",     "LOG.TXT",     0, 0, "LOG.TXT"},
        {"no extension",       "LOG",         0, 0, "LOG"},
        {"bare dot",           "LOG.",        0, 0, "LOG."},
        {"dot in a directory", "d.5/LOG",     0, 0, "d.5/LOG"},
        {"1000 is no number",  "LOG.1000",    0, 0, "LOG.1000"},
        {"mixed",              "LOG.5A",      0, 0, "LOG.5A"},
        {"long file name cut", "/tmp/abcdefghijklmnopqrstuvwxyz012345.5", 0, 1,
                               "/tmp/abcdefghijklmnopqrstuvwxyz01234.005"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Keys.clear();
        strcpy(Settings.Log[0].File, c.name);
        Settings.Log[0].Logging = 1;
        if (!c.result && c.advance) PressKeyAt(0, KEY_ESC);
        EXPECT_EQ(FindExt(0, c.advance), c.result);
        EXPECT_STREQ(Settings.Log[0].File, c.want);
        EXPECT_LE(strlen(Settings.Log[0].File), 40u);
    }
}

// The stops of the file-number rules: each shows its reason and turns the channel off.
TEST_F(LogTest, NumberRulesStopTheChannelWithTheirReason) {
    struct Case { const char* label; const char* name; const char* text; };
    const Case cases[] = {
        {"size limit on a text extension", "LOG.TXT", "Output file full"},
        {"size limit at .999",             "LOG.999", "File version overflow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Keys.clear();
        Use(0, c.name, 0.1f);
        ASSERT_EQ(LogOpen(0, 0, 1), 1);
        std::string line(1000, 'n');
        PressKeyAt(0, KEY_ESC);
        int i = 0;
        while (LogWrite(0, line.data(), (int)line.size()) == 1) ASSERT_LT(++i, 200);
        EXPECT_EQ(i, 104);
        EXPECT_EQ(Settings.Log[0].Logging, 0);
        EXPECT_EQ(LogChannel[0].Handle, -1);
        std::string box = BoxShown();
        EXPECT_TRUE(ScreenHas(box, (std::string("Can not write ") + Path(c.name) + " to disc.").c_str())) << box;
        EXPECT_TRUE(ScreenHas(box, c.text)) << box;
        EXPECT_EQ(ReadFile(Path(c.name)).size(), 104000u);
        EXPECT_EQ(SaveStackDepth(), 0);
        unlink(Path(c.name).c_str());
    }
}

// ---- opening --------------------------------------------------------------------------------

TEST_F(LogTest, StartUpContinuesAfterTheFilesThatExist) {
    WriteFile(Path("RVCDU.000"), "day one\n");
    Use(0, "RVCDU.000");
    ASSERT_EQ(LogOpen(0, 0, 1), 1);
    LogWrite(0, "day two\n", 8);
    LogClose(0);
    EXPECT_EQ(std::string(Settings.Log[0].File), Path("RVCDU.001"));
    EXPECT_EQ(ReadFile(Path("RVCDU.000")), "day one\n");
    EXPECT_EQ(ReadFile(Path("RVCDU.001")), "day two\n");
    EXPECT_EQ(SettingsDirty, 1);

    // Settings reset to .000 while .000 and .001 remain: neither is written over.
    Use(0, "RVCDU.000");
    ASSERT_EQ(LogOpen(0, 0, 0), 1);
    LogWrite(0, "day three\n", 10);
    LogClose(0);
    EXPECT_EQ(std::string(Settings.Log[0].File), Path("RVCDU.002"));
    EXPECT_EQ(ReadFile(Path("RVCDU.001")), "day two\n");
    EXPECT_EQ(ReadFile(Path("RVCDU.002")), "day three\n");
    EXPECT_EQ(SaveStackDepth(), 0);
}

TEST_F(LogTest, StartUpAppendsToANameWithoutNumber) {
    WriteFile(Path("MYLOG.DAT"), "kept\n");
    Use(1, "MYLOG.DAT");
    ASSERT_EQ(LogOpen(1, 0, 1), 1);
    EXPECT_EQ(LogChannel[1].Size, 5);
    LogWrite(1, "added\n", 6);
    LogClose(1);
    EXPECT_EQ(ReadFile(Path("MYLOG.DAT")), "kept\nadded\n");
    EXPECT_EQ(std::string(Settings.Log[1].File), Path("MYLOG.DAT"));
}

TEST_F(LogTest, ALoggingValueNeitherNoNorYesCountsAsNo) {
    Use(0, "RVCDU.000");
    Settings.Log[0].Logging = 7;
    EXPECT_EQ(LogOpen(0, 0, 1), 0);
    EXPECT_EQ(Settings.Log[0].Logging, 0);
    EXPECT_EQ(SettingsDirty, 1);
    EXPECT_FALSE(FileExists(Path("RVCDU.000")));
    EXPECT_EQ(LogWrite(0, "line\n", 5), 0);
}

TEST_F(LogTest, AlreadyExistsQuestion) {
    struct Case { const char* label; int key; int logging; const char* want; };
    const Case cases[] = {
        {"O overwrites",        'o',     1, "new\n"},
        {"A appends",           'A',     1, "old\nnew\n"},
        {"Esc cancels",         KEY_ESC, 0, "old\n"},
        {"other keys beep",     'x',     1, "new\n"},   // then O
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Keys.clear();
        BeepCount = 0;
        WriteFile(Path("MY.LOG"), "old\n");
        Use(0, "MY.LOG");
        PressKeyAt(0, c.key);
        if (c.key == 'x') PressKeyAt(0, 'O');
        EXPECT_EQ(LogOpen(0, 0, 0), c.logging);
        EXPECT_EQ(Settings.Log[0].Logging, c.logging);
        LogWrite(0, "new\n", 4);
        LogClose(0);
        EXPECT_EQ(ReadFile(Path("MY.LOG")), c.want);
        std::string box = Keys[0].screen;
        const char* lines[] = {"already exists.", "Do you want to :", "O - Overwrite it ?",
                               "A - Append to it ?", "<Esc> - Cancel logging to it ?"};
        for (const char* line : lines) EXPECT_TRUE(ScreenHas(box, line)) << line << "\n" << box;
        EXPECT_TRUE(ScreenHas(box, ("File " + Path("MY.LOG") + " already exists.").c_str()));
        EXPECT_FALSE(ScreenHas(ScreenText(), "ERROR")) << "a cancel shows nothing more";
        EXPECT_EQ(BeepCount, c.key == 'x' ? 1 : 0);
        EXPECT_EQ(SaveStackDepth(), 0);
    }
}

// ---- failures -----------------------------------------------------------------------------------

TEST_F(LogTest, FilesThatCanNotBeOpenedStopTheChannel) {
    mkdir(Path("ADIR.000").c_str(), 0700);
    mkdir(Path("ADIR.001").c_str(), 0700);
    mkdir(Path("DIR").c_str(), 0700);
    struct Case { const char* label; const char* name; int injected; const char* text; };
    const Case cases[] = {
        {"no such directory",     "none/LOG.000", 0,      "No such file or directory"},
        {"a directory in place",  "DIR",          0,      "Is a directory"},
        {"no permission",         "LOG.000",      EACCES, "Permission denied"},
        {"a full disk at create", "LOG.000",      ENOSPC, "No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Keys.clear();
        Use(0, c.name);
        if (c.injected) {
            OpenError = c.injected;
            PlatSys.Open = FailOpen;
        }
        PressKeyAt(0, KEY_ESC);
        EXPECT_EQ(LogOpen(0, 0, 1), 0);
        PlatSysReset();
        EXPECT_EQ(Settings.Log[0].Logging, 0);
        EXPECT_EQ(LogChannel[0].Handle, -1);
        std::string box = BoxShown();
        EXPECT_TRUE(ScreenHas(box, ("Can not write " + Path(c.name) + " to disc.").c_str())) << box;
        EXPECT_TRUE(ScreenHas(box, c.text)) << box;
        EXPECT_EQ(SaveStackDepth(), 0);
    }
    // Numbered directories in the way are passed over like files.
    Keys.clear();
    Use(0, "ADIR.000");
    EXPECT_EQ(LogOpen(0, 0, 1), 1);
    EXPECT_EQ(std::string(Settings.Log[0].File), Path("ADIR.002"));
}

// A full disk in the middle of a line: the file keeps every whole line that
// reached it and ends on a line end, never in the middle of a sentence.
TEST_F(LogTest, DiskFullInTheMiddleOfALineKeepsWhatWasWritten) {
    ImMode = 0;
    Use(1, "DATALOG.000");
    ASSERT_EQ(LogOpen(1, 0, 1), 1);
    FaultChannel = 1;
    Budget = 150037;   // runs out inside a line
    PlatSys.Write = BudgetWrite;
    std::string stream;
    for (int i = 0; stream.size() < 200000; i++) stream += "$GPGGA," + std::to_string(i) + ",somewhat longer data\r\n";
    PressKeyAt(0, KEY_ESC);
    for (size_t at = 0; at < stream.size(); at += 20000) {
        FeedRing(1, stream.substr(at, 20000));
        DrainPort(1);
    }
    PlatSysReset();
    EXPECT_EQ(Settings.Log[1].Logging, 0);
    std::string box = BoxShown();
    EXPECT_TRUE(ScreenHas(box, ("Can not write " + Path("DATALOG.000") + " to disc.").c_str())) << box;
    EXPECT_TRUE(ScreenHas(box, "No space left on device")) << box;
    std::string got = ReadFile(Path("DATALOG.000"));
    EXPECT_EQ(got.size(), stream.rfind('\n', 150037 - 1) + 1) << "every whole line that reached the disk";
    EXPECT_TRUE(got == stream.substr(0, got.size())) << "the file holds what was received, as far as it went";
    EXPECT_EQ(SaveStackDepth(), 0);
}

TEST_F(LogTest, APipeNobodyReadsStopsTheChannelInsteadOfHanging) {
    ASSERT_EQ(mkfifo(Path("PIPE").c_str(), 0600), 0);
    Use(0, "PIPE");
    ASSERT_EQ(LogOpen(0, 0, 1), 1);
    PressKeyAt(0, KEY_ESC);
    std::string line(100, 'x');
    line += "\n";
    int taken = 0;
    for (int i = 0; i < 20000 && Settings.Log[0].Logging; i++) taken += LogWrite(0, line.data(), (int)line.size());
    LogFlushAll();
    EXPECT_EQ(Settings.Log[0].Logging, 0);
    EXPECT_LT(taken, 20000);
    EXPECT_TRUE(ScreenHas(BoxShown(), "Resource temporarily unavailable")) << BoxShown();
    EXPECT_EQ(SaveStackDepth(), 0);
}

TEST_F(LogTest, AFileRemovedWhileLoggingStopsTheChannel) {
    Use(0, "RVCDU.000");
    ASSERT_EQ(LogOpen(0, 0, 1), 1);
    LogWrite(0, "first\n", 6);
    LogFlushAll();
    unlink(Path("RVCDU.000").c_str());
    LogWrite(0, "second\n", 7);
    PressKeyAt(0, KEY_ESC);
    LogFlushAll();
    EXPECT_EQ(Settings.Log[0].Logging, 0);
    EXPECT_TRUE(ScreenHas(BoxShown(), "No such file or directory")) << BoxShown();
    EXPECT_FALSE(FileExists(Path("RVCDU.000")));
}

TEST_F(LogTest, ANameTooLongForTheSettingsFieldStops) {
    // The directory alone leaves no room for a file name and its extension.
    strcpy(Settings.Log[0].File, "/tmp/abcdefghijklmnopqrstuvwxyz01234/X.5");
    Settings.Log[0].Logging = 1;
    PressKeyAt(0, KEY_ESC);
    EXPECT_EQ(FindExt(0, 0), 0);
    EXPECT_EQ(Settings.Log[0].Logging, 0);
    EXPECT_TRUE(ScreenHas(BoxShown(), "File name too long")) << BoxShown();
}

TEST_F(LogTest, OnThePlotAStopWritesDiskFullInsteadOfABox) {
    Use(0, "RVCDU.000");
    ASSERT_EQ(LogOpen(0, 0, 1), 1);
    TopWindowLayout = TOP_PLOT_PANEL;
    FaultChannel = 0;
    Budget = 0;
    PlatSys.Write = BudgetWrite;
    LogWrite(0, "line\n", 5);
    LogFlushAll();
    EXPECT_EQ(Settings.Log[0].Logging, 0);
    EXPECT_EQ(ScreenText().substr(20, 9), "Disk Full");
    EXPECT_EQ(SaveStackDepth(), 0);
}

// ---- commits ------------------------------------------------------------------------------------

// A flush to disk starts in the background after 50,000 bytes, once the one
// before it has ended: never more than 100,000 bytes are not yet on disk,
// however slow the disk, and not every line is flushed. On a disk slower than
// the program the commits are made in place for a while after a wait.
TEST_F(LogTest, CommitsKeepAtMost100000BytesOffTheDiskNotEveryLine) {
    struct Case { const char* label; int slowMs, minInPlace, maxInPlace; };
    const Case cases[] = {
        {"the disk as it is",                   0,  0, 9},
        {"a disk slower than the program",      20, 4, 9},
    };
    std::string line(79, 'c');
    line += '\n';
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Use(0, "RVCDU.000");
        unlink(Path("RVCDU.000").c_str());
        ASSERT_EQ(LogOpen(0, 0, 1), 1);
        Syncs = SyncsInPlace = 0;
        SyncedBytes = 0;
        SlowSyncMs = c.slowMs;
        PlatSys.Fdatasync = CountSync;
        int64_t worst = 0;
        for (int i = 0; i < 12500; i++) {                                     // 1,000,000 bytes
            ASSERT_EQ(LogWrite(0, line.data(), (int)line.size()), 1);
            int64_t unsynced = LogChannel[0].Size - SyncedBytes.load();
            if (unsynced > worst) worst = unsynced;
        }
        EXPECT_LE(worst, LOG_COMMIT_BYTES) << "bytes not yet on disk";
        EXPECT_GT(worst, LOG_COMMIT_BYTES / 2);
        LogClose(0);
        PlatSysReset();
        EXPECT_GE(Syncs, 10 + 1) << "one at least every 100,000 bytes, and the close's";
        EXPECT_LE(Syncs, 19 + 1) << "one at most every 50,080 bytes, and the close's";
        EXPECT_GE(SyncsInPlace, c.minInPlace + 1);
        EXPECT_LE(SyncsInPlace, c.maxInPlace + 1);
        EXPECT_EQ(SyncedBytes, 1000000);
        EXPECT_EQ(ReadFile(Path("RVCDU.000")).size(), 1000000u);
    }
}

// A flush that fails in the background stops the channel at the next commit
// with the system's text, before 100,000 more bytes are taken.
TEST_F(LogTest, ACommitThatFailsStopsTheChannel) {
    Use(0, "RVCDU.000");
    ASSERT_EQ(LogOpen(0, 0, 1), 1);
    struct stat st;
    ASSERT_EQ(stat(Path("RVCDU.000").c_str(), &st), 0);
    FailInode = st.st_ino;
    PlatSys.Fdatasync = FailSync;
    PressKeyAt(0, KEY_ESC);
    std::string line(79, 'c');
    line += '\n';
    int64_t taken = 0;
    for (int i = 0; i < 12500 && LogWrite(0, line.data(), (int)line.size()); i++) taken += (int64_t)line.size();
    PlatSysReset();
    EXPECT_EQ(Settings.Log[0].Logging, 0);
    EXPECT_LE(taken, LOG_COMMIT_BYTES + 2 * (int64_t)line.size());
    std::string box = BoxShown();
    EXPECT_TRUE(ScreenHas(box, ("Can not write " + Path("RVCDU.000") + " to disc.").c_str())) << box;
    EXPECT_TRUE(ScreenHas(box, "Input/output error")) << box;
    EXPECT_EQ(SaveStackDepth(), 0);
}

// ---- sent sentences, the shell, the exit -------------------------------------------------------------

TEST_F(LogTest, SentSentencesAreLoggedWithTheirDollarMadeGreaterThan) {
    Use(0, "RVCDU.000");
    ASSERT_EQ(LogOpen(0, 0, 1), 1);
    SendPXK(0, 7, "023,,1");
    TransmitScheduler();
    FeedRing(0, Pxk(101, "0,007"));
    DrainPort(0);
    LogClose(0);
    std::string sent = Pxk(7, "023,,1");
    sent[0] = '>';
    EXPECT_EQ(ReadFile(Path("RVCDU.000")), sent + Pxk(101, "0,007"));
}

TEST_F(LogTest, BeforeTheShellEveryReceivedLineIsInTheFile) {
    ImMode = 0;
    Use(1, "DATALOG.000");
    ASSERT_EQ(LogOpen(1, 0, 1), 1);
    PlatSys.Fdatasync = CountSync;
    FeedRing(1, "one\ntwo\nthree\nhalf");
    LogSuspend();
    EXPECT_EQ(ReadFile(Path("DATALOG.000")), "one\ntwo\nthree\n");
    EXPECT_GE(Syncs, 1);
    Rings[1]->ReadB = RingWriteIndex(1);   // the shell's discard
    LogResume();
    FeedRing(1, "after\n");
    DrainPort(1);
    LogClose(1);
    EXPECT_EQ(ReadFile(Path("DATALOG.000")), "one\ntwo\nthree\nafter\n");
}

TEST_F(LogTest, AStopWithoutTextShowsNothing) {
    Use(0, "RVCDU.000");
    ASSERT_EQ(LogOpen(0, 0, 1), 1);
    TopWindowLayout = TOP_PLOT_PANEL;
    WriteCellText(1, 21, SLOT_BACKGROUND, "         ");
    LogStop(0, "");
    EXPECT_EQ(Settings.Log[0].Logging, 0);
    EXPECT_EQ(SettingsDirty, 1);
    EXPECT_NE(ScreenText().substr(20, 9), "Disk Full");
    EXPECT_EQ(SaveStackDepth(), 0);
}

// ---- overflow report --------------------------------------------------------------------------------------

TEST_F(LogTest, OverflowReportNamesTheBuffersOfEachProgram) {
    struct Case { int im, a0, b0, b1; const char* text; };
    const Case cases[] = {
        {0, 1, 0, 0, " CDU, "},
        {0, 0, 1, 1, " CDU datalog,  Raw data log, "},
        {0, 1, 1, 1, " CDU,  CDU datalog,  Raw data log, "},
        {1, 1, 0, 0, " NAVCDU, "},
        {1, 1, 1, 1, " NAVCDU,  NAV datalog,  REF datalog, "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Keys.clear();
        ImMode = (int16_t)c.im;
        Rings[0]->OverflowA = (uint8_t)c.a0;
        Rings[0]->OverflowB = (uint8_t)c.b0;
        Rings[1]->OverflowB = (uint8_t)c.b1;
        PressKeyAt(0, ' ');
        LogOverflowReport();
        std::string box = BoxShown();
        EXPECT_TRUE(ScreenHas(box, "PC communications buffer overflow :")) << box;
        EXPECT_TRUE(ScreenHas(box, c.text)) << box;
        EXPECT_TRUE(ScreenHas(box, "Hit any key to continue.")) << box;
        EXPECT_EQ(Rings[0]->OverflowA.load() + Rings[0]->OverflowB.load() + Rings[1]->OverflowB.load(), 0);
        EXPECT_EQ(SaveStackDepth(), 0);
    }
    Keys.clear();
    LogOverflowReport();   // nothing lost: no box
    EXPECT_EQ(SaveStackDepth(), 0);
}

// A loss flagged while the report is on screen is not cleared with it: it
// comes in the next report, so that every loss is told once.
int LossesInjected;
void LoseBytesOnce() {
    if (LossesInjected++ == 0) RingStoreBytes(1, nullptr, 7);   // a device overrun meanwhile
}

TEST_F(LogTest, ALossDuringTheOverflowReportIsReportedNextTime) {
    ImMode = 0;
    Rings[0]->OverflowA = 1;
    LossesInjected = 0;
    void (*saved)() = TopWindowRefreshHook;
    TopWindowRefreshHook = LoseBytesOnce;
    Keys.clear();
    PressKeyAt(0.5, ' ');
    LogOverflowReport();
    TopWindowRefreshHook = saved;
    EXPECT_TRUE(ScreenHas(BoxShown(), " CDU, "));
    EXPECT_EQ(LossesInjected > 0, true);
    EXPECT_EQ(Rings[1]->OverflowB.load(), 1) << "kept for the next report";
    Keys.clear();
    PressKeyAt(timenow + 0.5, ' ');
    LogOverflowReport();
    EXPECT_TRUE(ScreenHas(BoxShown(), " Raw data log, ")) << BoxShown();
    EXPECT_EQ(Rings[1]->OverflowB.load(), 0);
    EXPECT_EQ(SaveStackDepth(), 0);
}

}  // namespace
