// The background cycle: the silence watchdog and its answers, who gets a
// message, the replay clock, and the replay files named on the command line.
#include <gtest/gtest.h>
#include "app/cycle.h"
#include "app/menu.h"
#include "app/settings.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/idle.h"
#include "platform/keyboard.h"
#include "protocol/dispatch.h"
#include "ptyterm.h"
#include "protocol/Request.h"
#include "protocol/framing.h"
#include "receiver/ident.h"
#include "receiver/state.h"
#include "serial/uart.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "tempdir.h"
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>
#include <algorithm>
#include <string>

namespace {

// Each row of the dump takes CON_COLS characters and a newline, with one byte more for the
// terminator. Row r, counted from 0, therefore starts at r * (CON_COLS + 1), which is how the menu
// test cuts out its heading row.
std::string Screen() {
    char buf[CON_ROWS * (CON_COLS + 1) + 1];
    ConDumpText(buf, sizeof buf);
    return buf;
}

// Seen on screen from inside the cycles while a wait runs.
std::string SeenMessage;
// Runs as UserWarningHook while a message waits for its key. The box is already gone when the
// cycle returns, so the tests look at this copy instead of the live screen. A screen without the
// message leaves the copy alone, and a later match replaces it.
void WatchScreen() {
    std::string s = Screen();
    if (s.find("communication lost") != std::string::npos || s.find("Communication lost") != std::string::npos)
        SeenMessage = s;
}

// The settings, port tables, clock and key queue are globals shared by every test in the program,
// so SetUp puts them in a known state and TearDown gives back the mode and takes out the hook.
struct CycleTest : testing::Test {
    void SetUp() override {
        savedMode = ImMode;
        SettingsDefaults(&Settings);
        Settings.CduPort = 2;   // no devices: the watchdog alone is under test
        Settings.DataPort = 2;
        memset(ReplaySource, 0, sizeof ReplaySource);
        ReplayActive = 0;
        ApplySettings();
        RingsAllocate();
        SetupPorts();
        ClearUnitTables(0);
        ClearUnitTables(1);
        IdentState[0] = IdentState[1] = 0;
        CurrentPort = 0;
        ComLostGuard = 0;
        UpdateClock();
        for (int p = 0; p < 2; p++) {
            UnitState[p].CommLost = 0;
            // A deadline 1000 s ahead keeps both ports from falling silent by themselves; Silence
            // moves just the one under test into the past.
            UnitState[p].PositionDeadline = timenow + 1000;
        }
        SeenMessage.clear();
        UserWarningHook = WatchScreen;
        PlatKeyQueueClear();
    }
    void TearDown() override {
        // An empty function instead of a null pointer, so the hook can still be called after the
        // test.
        UserWarningHook = [] {};
        ImMode = savedMode;
        PlatKeyQueueClear();
    }
    // Lets port's deadline pass and runs cycles for seconds, keys arriving meanwhile.
    void Silence(int port, double seconds) {
        // One millisecond in the past is enough for the next cycle to find the port overdue. The
        // loop measures program time, so it ends only because the cycles themselves move timenow
        // on.
        UnitState[port].PositionDeadline = timenow - 0.001;
        double end = timenow + seconds;
        while (timenow < end) BackgroundCycle();
    }
    int16_t savedMode;
};

TEST_F(CycleTest, SilenceIsReportedOnceAndEscAsksForIdentificationAgain) {
    PlatKeyQueuePushAt('x', PlatMillis() + 500);        // other keys beep
    PlatKeyQueuePushAt(KEY_ESC, PlatMillis() + 1000);
    int beeps = BeepCount;
    Silence(0, 3.0);
    EXPECT_NE(SeenMessage.find("Control Port communication lost."), std::string::npos);
    EXPECT_NE(SeenMessage.find("<Esc> to continue"), std::string::npos);
    EXPECT_EQ(UnitState[0].CommLost, 1);
    // These two show that Esc started a new identification; after the up arrow IdentState stays 0.
    EXPECT_EQ(IdentState[0], 1);
    EXPECT_EQ(Request[0].Entries[0].Id, 35);
    EXPECT_GE(BeepCount - beeps, 2);
    // Depth 0 means the message box has put back what it covered and left no entry on the save
    // stack.
    EXPECT_EQ(SaveStackDepth(), 0);
    SeenMessage.clear();
    // The deadline is made to pass a second time, but CommLost is still 1 from the first report.
    // The copy had to be cleared before this, or the old message would pass for a new one.
    Silence(0, 3.0);   // still silent: no second message
    EXPECT_EQ(SeenMessage, "");
}

// Esc asks for the identification again, which blanks it: the menu's
// heading follows, as the title bar does, instead of naming the old unit.
TEST_F(CycleTest, EscOnTheMenuLeavesTheHeadingAsTheIdentificationStands) {
    strcpy(UnitIdent[0].Product, "2612");
    strcpy(UnitIdent[0].Option, "000");
    UnitIdent[0].Identified = 1;
    MenuState = MENU_CDU;
    BuildMenu();
    DrawMenu();
    // Row index 5 holds the heading, where product "2612" and option "000" stand joined as
    // 2612000. Checking it before the silence proves that the later absence is a change.
    EXPECT_NE(Screen().substr(5 * (CON_COLS + 1), CON_COLS).find("2612000"), std::string::npos);
    PlatKeyQueuePushAt(KEY_ESC, PlatMillis() + 500);
    Silence(0, 2.0);
    std::string heading = Screen().substr(5 * (CON_COLS + 1), CON_COLS);
    EXPECT_EQ(heading.find("2612"), std::string::npos) << heading;
    EXPECT_NE(heading.find("xxxx"), std::string::npos) << heading;
    BlankUnitIdent(0);
}

TEST_F(CycleTest, UpArrowOnlyClosesTheMessage) {
    PlatKeyQueuePushAt(KEY_UP, PlatMillis() + 500);
    Silence(0, 2.0);
    EXPECT_FALSE(SeenMessage.empty());
    EXPECT_EQ(IdentState[0], 0);
    EXPECT_EQ(SaveStackDepth(), 0);
}

TEST_F(CycleTest, WhoIsToldAboutASilentPort) {
    // A null want means that nobody is told. In the third case port 1 is both addressed and
    // silent, yet its dial mode of 2 suppresses the box that the second case, with mode 0, does
    // show.
    struct { const char* label; int im; int current; int16_t dialMode; int port; const char* want; } cases[] = {
        {"IM, Navigator addressed, Reference silent", 1, 0, 0, 1, nullptr},
        {"IM, Reference addressed and silent",        1, 1, 0, 1, "Control Port communication lost."},
        {"IM, Reference by modem",                    1, 1, 2, 1, nullptr},
        {"IM, Navigator silent, Reference addressed", 1, 1, 0, 0, "Communication lost with Navigator"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        ImMode = (int16_t)c.im;
        CurrentPort = (int16_t)c.current;
        Settings.ModemMode[1] = c.dialMode;
        // A port already marked lost is not reported again, and three of the cases use port 1, so
        // the mark is taken off before each.
        UnitState[c.port].CommLost = 0;
        SeenMessage.clear();
        if (c.want) PlatKeyQueuePushAt(KEY_UP, PlatMillis() + 300);   // a key nobody reads would stop the clock
        Silence(c.port, 1.0);
        // The port is marked lost in every case, also where no message appears: the table decides
        // who is told, not whether the silence is noticed.
        EXPECT_EQ(UnitState[c.port].CommLost, 1);
        if (c.want) EXPECT_NE(SeenMessage.find(c.want), std::string::npos);
        else EXPECT_EQ(SeenMessage, "");
        PlatKeyQueueClear();
    }
    CurrentPort = 0;
}

// Writes lines of 64 bytes, the newline included; 0 gives an empty file. The blank in the file
// name is there for the checks on how names are displayed.
std::string ReplayFile(int bytes) {
    std::string path = TestTempDir("replay") + "/nav log.txt";
    FILE* f = fopen(path.c_str(), "wb");
    for (int i = 0; i < bytes; i++) fputc(i % 64 == 63 ? '\n' : 'a', f);
    fclose(f);
    return path;
}

TEST_F(CycleTest, ReplayTimeStepsOncePer2000BytesFed) {
    std::string path = ReplayFile(50000);
    char* names[] = {(char*)path.c_str()};
    OpenReplayFiles(1, names);
    ASSERT_EQ(ReplaySource[0].Active, 1);
    EXPECT_EQ(ReplayActive, 1);
    EXPECT_EQ(strchr(ReplaySource[0].Name, ' '), nullptr);   // blanks removed for display
    long savedRate = ReplayRate;
    ReplayRate = 0;
    timenow = 0.0;
    ReplaySource[0].Fed = 0;
    uint32_t before = RingWriteIndex(0);
    TimedWait(5.0f);
    // The write index wraps at RING_SIZE, and adding the size first keeps the unsigned difference
    // from going below zero: from RING_SIZE - 100 to 50 gives 150. This holds only while less than
    // one full ring is fed.
    uint32_t fed = (RingWriteIndex(0) + RING_SIZE - before) % RING_SIZE;
    // The replay clock moves in whole seconds and the wait ends once it is past 5, hence 6.0. That
    // takes more than the 10000 bytes of five steps and about 12000 for six.
    EXPECT_EQ(timenow, 6.0);
    EXPECT_GE(fed, 10001u);
    EXPECT_LE(fed, 12000u + 2 * REPLAY_FEED_BYTES);   // the cycle that steps the clock still feeds
    ReplayRate = savedRate;
    memset(ReplaySource, 0, sizeof ReplaySource);
    ReplayActive = 0;
}

TEST_F(CycleTest, AReplayFileThatCannotBeOpenedStopsTheList) {
    std::string good = ReplayFile(100);
    char missing[] = "/nonexistent/first.log";
    char* names[] = {missing, (char*)good.c_str()};
    PlatKeyQueuePushAt(' ', PlatMillis() + 100);   // answers the error box
    OpenReplayFiles(2, names);
    EXPECT_EQ(ReplaySource[0].Active, 0);
    EXPECT_EQ(ReplaySource[1].Active, 0);
    EXPECT_EQ(ReplayActive, 0);
    // The same good file is accepted twice, one source for each name, so the refusal above came
    // from the missing name ahead of it.
    char* both[] = {(char*)good.c_str(), (char*)good.c_str()};
    OpenReplayFiles(2, both);
    EXPECT_EQ(ReplaySource[0].Active, 1);
    EXPECT_EQ(ReplaySource[1].Active, 1);
    memset(ReplaySource, 0, sizeof ReplaySource);
    ReplayActive = 0;
}

// ---- idle -------------------------------------------------------------------

// With nothing connected and nothing due, a waiting program runs one pass a
// second (the next second is due) and none in between; a deadline or a key
// of its own wakes it exactly then.
TEST_F(CycleTest, IdleProgramMakesNoPassesWhileNothingIsDue) {
    for (int p = 0; p < 2; p++) UnitState[p].CommLost = 1;   // silence already reported
    struct Case { const char* label; float wait; long long keyAtMs; uint64_t maxPasses; long long wantEndMs; };
    // A wait ends when the clock has passed its length, hence 60001 and 2501 ms, while a key ends
    // it at its own moment, 1500 ms. One pass a second makes 60 for the minute, and the limit of
    // 62 leaves room for the passes at either end. A keyAtMs of -1 means no key comes.
    const Case cases[] = {
        {"a minute waiting for a key",   60.0f, -1,   62, 60001},
        {"a timed wait of 2.5 s",        2.5f,  -1,   5,  2501},
        {"a key 1.5 s into a long wait", 60.0f, 1500, 3,  1500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PlatKeyQueueClear();
        // Starting every case at the same clock reading makes the number of second boundaries in
        // the wait, and so the pass count, repeatable.
        PlatClockSet(10000);
        UpdateClock();
        if (c.keyAtMs >= 0) PlatKeyQueuePushAt('k', PlatMillis() + c.keyAtMs);
        uint64_t passes = CyclePasses;
        int64_t start = PlatMillis();
        if (c.keyAtMs >= 0 || c.wait > 10) EXPECT_EQ(WaitKeyFor(c.wait), c.keyAtMs >= 0 ? 'k' : 0);
        else TimedWait(c.wait);
        EXPECT_LE(CyclePasses - passes, c.maxPasses);
        EXPECT_GE(PlatMillis() - start, c.wantEndMs);
        EXPECT_LE(PlatMillis() - start, c.wantEndMs + 2) << "the wait ends when it is due";
    }
}

// A full-speed replay keeps the program busy without an idle wait; the
// terminal is still repainted at its frame rate meanwhile.
long long WallMs() {
    struct timespec ts;
    // Real time, because the program's own clock can be set by the tests and would say nothing
    // about how often the terminal is repainted.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}
long Shown;
// Takes the place of the status decoder during the replay test. Writing a new number at the same
// spot for each sentence changes the screen, so that there is something to repaint.
void ShowSequence(const char*, char* fields[], int count, int, int) {
    char text[16];
    snprintf(text, sizeof text, "<%07ld>", count > 1 ? atol(fields[2]) : -1);
    ConSetCursor(2, 2);
    ConWrite(text);
    Shown++;
}

TEST_F(CycleTest, ScreenIsRepaintedDuringAFullSpeedReplay) {
    std::string path = TestTempDir("replay") + "/fast.log";
    FILE* f = fopen(path.c_str(), "wb");
    char line[64], body[16];
    for (long n = 0; n < 20000; n++) {
        snprintf(body, sizeof body, "%07ld", n);
        makePXK(line, 0, body, sizeof line);
        fputs(line, f);
    }
    fclose(f);
    PtyTerm pty;
    ASSERT_TRUE(PtyOpen(&pty, 25, 80));
    // Without O_NONBLOCK the read loop below would hang as soon as the terminal's output was
    // drained.
    fcntl(pty.master, F_SETFL, fcntl(pty.master, F_GETFL) | O_NONBLOCK);
    ASSERT_EQ(ConStartOnTerminal(pty.slave, pty.slave, "xterm-256color"), 1);
    // Takes away what starting the console wrote, so that it does not count as the first frame.
    PtyRead(&pty);
    SentenceDecoder saved = ReceiverStatusDecoder;
    ReceiverStatusDecoder = ShowSequence;
    char* names[] = {(char*)path.c_str()};
    OpenReplayFiles(1, names);
    ASSERT_EQ(ReplaySource[0].Active, 1);
    long savedRate = ReplayRate;
    ReplayRate = 0;
    uint64_t idles = PlatIdleWaits;
    int frames = 0;
    Shown = 0;
    long long start = WallMs();
    // Ends at five frames or after 3 s of real time, so a screen that is never repainted fails the
    // test instead of hanging it. All output found after 100 passes counts as one frame, however
    // many repaints it holds.
    while (frames < 5 && WallMs() < start + 3000) {
        for (int i = 0; i < 100; i++) BackgroundCycle();
        char buf[4096];
        int drawn = 0;
        while (read(pty.master, buf, sizeof buf) > 0) drawn = 1;
        frames += drawn;
    }
    long long elapsed = WallMs() - start;
    EXPECT_EQ(PlatIdleWaits, idles) << "a full-speed replay never waits";
    EXPECT_GT(Shown, 100) << "the replay went on";
    EXPECT_GE(frames, 5) << "repainted while the replay ran";
    // The limit follows the time really spent: 80 ms allows 80 / 16 + 2 = 7 frames.
    EXPECT_LE(frames, elapsed / 16 + 2) << "at most at the frame rate";
    ReceiverStatusDecoder = saved;
    ReplayRate = savedRate;
    memset(ReplaySource, 0, sizeof ReplaySource);
    ReplayActive = 0;
    // The console lets go of the terminal before the pty is closed, and goes back to the headless
    // backend that Screen() needs in later tests.
    ConStop();
    ConStart(CON_BACKEND_HEADLESS);
    PtyClose(&pty);
}

std::string ReadBox;
void WatchReadBox() {
    std::string s = Screen();
    if (s.find("Can not read") != std::string::npos) ReadBox = s;
}

// An empty file is told as an unreadable one, with the system's text.
TEST_F(CycleTest, AnEmptyReplayFileCanNotBeRead) {
    std::string path = ReplayFile(0);
    char* names[] = {(char*)path.c_str(), (char*)path.c_str()};
    ReadBox.clear();
    UserWarningHook = WatchReadBox;
    // One key is enough for two names, since the first failure ends the list and no second box
    // opens.
    PlatKeyQueuePushAt(' ', PlatMillis() + 100);
    OpenReplayFiles(2, names);
    EXPECT_EQ(ReplayActive, 0);
    std::string shown = path;
    shown.erase(std::remove(shown.begin(), shown.end(), ' '), shown.end());
    EXPECT_NE(ReadBox.find("Can not read " + shown + "."), std::string::npos) << ReadBox;
    EXPECT_NE(ReadBox.find("No data available"), std::string::npos) << ReadBox;
}

// A log file name field holds 40 characters.
TEST(NormaliseFileName, TakesNamesThatFillTheFortyCharacterField) {
    // 5 + 31 + 4 characters make exactly 40, the longest name accepted; one more is refused with a
    // box that waits for the key queued below.
    std::string forty = "/tmp/" + std::string(31, 'f') + ".000", longer = forty + "1";
    ASSERT_EQ(forty.size(), 40u);
    char name[200];
    strcpy(name, forty.c_str());
    EXPECT_EQ(NormaliseFileName(name, 40), 1);
    EXPECT_EQ(std::string(name), forty);
    strcpy(name, longer.c_str());
    PlatKeyQueuePushAt(' ', PlatMillis() + 100);
    EXPECT_EQ(NormaliseFileName(name, 40), 0);
}

// A name is made absolute only when the result fits the field it was typed
// in; one that does not fit even as typed is refused.
TEST(NormaliseFileName, MakesANameAbsoluteOnlyWhenItFitsTheField) {
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    ASSERT_EQ(chdir("/tmp"), 0);
    struct Case { const char* label; std::string name; int limit, ok; std::string want; };
    // In /tmp the prefix adds 5 characters. With a limit of 30, a name of 25 becomes absolute and
    // fills the field, while 26 would need 31 and stays as typed. Only the length as typed can
    // cause a refusal, as with 31.
    const Case cases[] = {
        {"fits absolute", "alm.txt", 30, 1, "/tmp/alm.txt"},
        {"absolute fills the field", std::string(25, 'a'), 30, 1, "/tmp/" + std::string(25, 'a')},
        {"absolute one too long: kept as typed", std::string(26, 'a'), 30, 1, std::string(26, 'a')},
        {"the field's width as typed", std::string(30, 'a'), 30, 1, std::string(30, 'a')},
        {"longer than the field", std::string(31, 'a'), 30, 0, ""},
        {"a log name field", std::string(35, 'a'), 40, 1, "/tmp/" + std::string(35, 'a')},
    };
    for (const Case& c : cases) {
        char name[200];
        strcpy(name, c.name.c_str());
        if (!c.ok) PlatKeyQueuePushAt(' ', PlatMillis() + 100);   // the box about the limit
        EXPECT_EQ(NormaliseFileName(name, c.limit), c.ok) << c.label;
        if (c.ok) {
            EXPECT_EQ(std::string(name), c.want) << c.label;
        }
    }
    // The working directory belongs to the whole process, and the next test reads it.
    ASSERT_EQ(chdir(cwd), 0);
}

TEST(NormaliseFileName, RemovesBlanksKeepsCaseAndMakesShortNamesAbsolute) {
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    char name[200];
    strcpy(name, " Log File.000 ");
    // "LogFile.000" and its slash need 12 characters, so this part runs only where the working
    // directory has at most 27; in a longer one the name would not be made absolute.
    if (strlen(cwd) + 1 + strlen("LogFile.000") < 40) {
        EXPECT_EQ(NormaliseFileName(name, 40), 1);
        EXPECT_EQ(std::string(name), std::string(cwd) + "/LogFile.000");
    }
    strcpy(name, "/tmp/A b.LOG");
    EXPECT_EQ(NormaliseFileName(name, 40), 1);
    EXPECT_STREQ(name, "/tmp/Ab.LOG");
    // Nothing is left once the blanks are removed, so the name is refused; no key is queued for
    // this case.
    strcpy(name, "   ");
    EXPECT_EQ(NormaliseFileName(name, 40), 0);
    // Already absolute and 49 characters long, so there is no shorter form to fall back on.
    strcpy(name, "/a/very/long/directory/name/that/does/not/fit.log");
    PlatKeyQueuePushAt(' ', PlatMillis() + 100);
    EXPECT_EQ(NormaliseFileName(name, 40), 0);
}

}  // namespace
