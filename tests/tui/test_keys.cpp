// Keys, hot keys, waits and message boxes, with the test key queue and a
// wait cycle that only lets the manual clock run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "app/cycle.h"
#include "app/fatal.h"
#include "app/settings.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/journal.h"
#include "platform/keyboard.h"
#include "tui/keys.h"
#include "tui/screen.h"

// Exercises the key poll, the hot keys, timed waits and message boxes without a terminal or real
// time. KeysTest puts ClockCycle in KeyWaitCycle, so a waiting routine moves the manual clock on
// by CYCLE_MS per pass and timenow follows it; keys queued for a later moment arrive when the
// clock gets there. A box that a test opens with VWINBOX or MsgBox stays until ScrPut, while the
// error boxes close themselves. FitPathLine and UnattendedBoxLine work on plain buffers and need
// no fixture.
enum { CYCLE_MS = 100 };

static std::string TextAt(int row, int col, int count) {
    char buf[CON_ROWS * CON_COLS + 1];
    int n = ConTextAt(row, col, buf, count);
    return std::string(buf, n);
}

static int Cycles;
// timenow is worked out after the clock has moved; computed before, it would lag one cycle behind.
// WaitKeyFor measures its limit by it, so a wait runs out only because this moves on.
static void ClockCycle() {
    Cycles++;
    PlatClockAdvance(CYCLE_MS);
    timenow = (double)PlatMillis() * 0.001;
}

// Pushed-back keys are kept apart from the platform queue, so clearing the queue is not enough:
// GetKey is called until the stack is empty too.
static void DrainKeys() {
    PlatKeyQueueClear();
    while (GetKey() != 0) {}
}

class KeysTest : public testing::Test {
protected:
    void SetUp() override {
        KeyWaitCycle = ClockCycle;
        Cycles = 0;
        DrainKeys();
        FatalNoWait = 1;
        FatalCount = 0;
        BeepCount = 0;
        DebugEnabled = 0;
        SendFlag = RecvFlag = 0;
        CurrentScreen = 6;
        NextBoxRow = 0;
        GraphicsActive = 0;
        TopWindowLayout = 0;
        // The display type is set before the scheme is chosen, and BoxGeometry expects exact
        // colour bytes.
        Settings.DisplayType = 1;
        SelectColourScheme();
        FullWindow();
        ConClearWindow();
        timenow = (double)PlatMillis() * 0.001;
    }
    void TearDown() override {
        while (SaveStackDepth() > 0) ScrPut();
        DrainKeys();
        KeyWaitCycle = BackgroundCycle;
        ChannelStatusPopup = CduDataViewPopup = RawDataViewPopup = ModemTerminalPopup = nullptr;
        DebugEnabled = 0;
        SendFlag = RecvFlag = 0;
        FatalNoWait = 0;
    }
};

// ---- push-back stack -------------------------------------------------------

TEST_F(KeysTest, PushedBackKeysComeFirstLastInFirstOut) {
    // C is queued first but read last: the push-back stack is served before the queue.
    PlatKeyQueuePush('C');
    UNGETCH2('A');
    UNGETCH2('B');
    EXPECT_EQ(GetKey(), 'B');
    EXPECT_EQ(GetKey(), 'A');
    EXPECT_EQ(GetKey(), 'C');
    EXPECT_EQ(GetKey(), 0);
}

TEST_F(KeysTest, FourthPushBackIsRefusedAndLost) {
    // The stack holds three keys. The fourth is reported and dropped, and the three before it stay
    // in order.
    UNGETCH2(1);
    UNGETCH2(2);
    UNGETCH2(3);
    UNGETCH2(4);
    EXPECT_EQ(FatalCount, 1);
    EXPECT_STREQ(FatalLast, "Internal error in UNGETCH2 - buffer full");
    EXPECT_EQ(GetKey(), 3);
    EXPECT_EQ(GetKey(), 2);
    EXPECT_EQ(GetKey(), 1);
    EXPECT_EQ(GetKey(), 0);
}

// ---- hot keys ----------------------------------------------------------------

static int PopupRuns;
static void CountingPopup() { PopupRuns++; }

struct HotKeyCase {
    const char* label;
    int debug, screen, sendBefore, key;
    int popupSet;            // the hot key's routine is set
    int ready, beeps, send, recv, popups;
    int next;                // the key waiting afterwards (0: none)
    const char* shown;       // text at row 25, column 60
};
// When F9 turns the flag off in screen 7, an Esc is left as the next key, although KeyReady gives
// 0. In screen 6, or when the flag goes on, nothing is left behind. F8 runs its popup in screens
// 14 and 16 but beeps in screen 6, even though a routine is set.
static const HotKeyCase HotKeyCases[] = {
    {"ordinary key",            0, 6, 0, 'x',     0, 1, 0, 0, 0, 0, 'x', nullptr},
    {"F9 without debug beeps",  0, 6, 0, KEY_F9,  0, 0, 1, 0, 0, 0, 0, nullptr},
    {"F9 with debug toggles",   1, 6, 0, KEY_F9,  0, 0, 0, 1, 0, 0, 0, "Send Flag 1"},
    {"F10 with debug toggles",  1, 6, 0, KEY_F10, 0, 0, 0, 0, 1, 0, 0, "Recv Flag 1"},
    {"F9 off closes monitor",   1, 7, 1, KEY_F9,  0, 0, 0, 0, 0, 0, KEY_ESC, "Send Flag 0"},
    {"F9 off elsewhere",        1, 6, 1, KEY_F9,  0, 0, 0, 0, 0, 0, 0, "Send Flag 0"},
    {"F8 outside modem screens", 0, 6, 0, KEY_F8, 1, 0, 1, 0, 0, 0, 0, nullptr},
    {"F8 in modem control",     0, 14, 0, KEY_F8, 1, 0, 0, 0, 0, 1, 0, nullptr},
    {"F8 in raw text sender",   0, 16, 0, KEY_F8, 1, 0, 0, 0, 0, 1, 0, nullptr},
    {"F2 opens channel status", 0, 6, 0, KEY_F2,  1, 0, 0, 0, 0, 1, 0, nullptr},
    {"F6 without a view beeps", 0, 6, 0, KEY_F6,  0, 0, 1, 0, 0, 0, 0, nullptr},
};

TEST_F(KeysTest, KeyReadyServesHotKeys) {
    for (const HotKeyCase& c : HotKeyCases) {
        SCOPED_TRACE(c.label);
        DebugEnabled = c.debug;
        CurrentScreen = (int16_t)c.screen;
        SendFlag = c.sendBefore;
        RecvFlag = 0;
        BeepCount = 0;
        PopupRuns = 0;
        void (*routine)() = c.popupSet ? CountingPopup : nullptr;
        ChannelStatusPopup = RawDataViewPopup = ModemTerminalPopup = routine;
        FullWindow();
        ConClearWindow();
        // A small window away from row 25, so that the flag message has to be written outside it
        // and the window kept.
        ConSetWindow(10, 10, 12, 40);
        PlatKeyQueuePush(c.key);
        EXPECT_EQ(KeyReady(), c.ready);
        EXPECT_EQ(BeepCount, c.beeps);
        EXPECT_EQ(SendFlag, c.send);
        EXPECT_EQ(RecvFlag, c.recv);
        EXPECT_EQ(PopupRuns, c.popups);
        EXPECT_EQ(GetKey(), c.next);
        EXPECT_EQ(GetKey(), 0);
        if (c.shown) EXPECT_EQ(TextAt(25, 60, (int)strlen(c.shown)), c.shown);
        else EXPECT_EQ(TextAt(25, 60, 9), "         ");
        int top, left, bottom, right;
        ConGetWindow(&top, &left, &bottom, &right);
        EXPECT_EQ(top * 100 + left, 1010);   // the screen's text window is kept
        EXPECT_EQ(SaveStackDepth(), 0);
    }
}

// Ctrl-L repaints the terminal (the key poll does it) and nothing more: no
// form feed to a printer, no beep when there is none.
TEST_F(KeysTest, CtrlLWritesNothingToAPrinter) {
    char path[] = "/tmp/cdu-printer-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    // One path can be written and the other cannot be opened, so both a stray form feed and a beep
    // about a failed printer would show. The cast gives both elements the same type, which the
    // loop needs to deduce the list.
    for (const char* device : {(const char*)path, "/nonexistent/cdu/lp0"}) {
        setenv("CDU_PRINTER", device, 1);
        PlatKeyQueuePush(KEY_CTRL_L);
        EXPECT_EQ(KeyReady(), 0) << device;
        EXPECT_EQ(BeepCount, 0) << device;
        EXPECT_EQ(GetKey(), 0) << device;
    }
    struct stat st;
    ASSERT_EQ(stat(path, &st), 0);
    EXPECT_EQ(st.st_size, 0);
    unlink(path);
    unsetenv("CDU_PRINTER");
}

// F5 inside the F5 view: the view ends (Esc) and opens again in the same
// saved screen.
static int ViewRuns;
static void DataView() {
    ViewRuns++;
    FullWindow();
    ConSetCursor(1, 1);
    ConWrite("VIEW");
    // The first run asks for itself with F5 and the second ends with Esc. WaitKey must also give
    // Esc to the first run, or its loop below would not end.
    PlatKeyQueuePush(ViewRuns == 1 ? KEY_F5 : KEY_ESC);
    while (WaitKey() != KEY_ESC) {}
}

TEST_F(KeysTest, HotKeyInsideItsOwnPopupReopensIt) {
    CduDataViewPopup = DataView;
    ViewRuns = 0;
    FullWindow();
    ConSetCursor(1, 1);
    ConWrite("menu");
    CurrentScreen = 3;
    PlatKeyQueuePush(KEY_F5);
    EXPECT_EQ(KeyReady(), 0);
    EXPECT_EQ(ViewRuns, 2);
    EXPECT_EQ(TextAt(1, 1, 4), "menu");
    EXPECT_EQ(CurrentScreen, 3);
    EXPECT_EQ(SaveStackDepth(), 0);
    EXPECT_EQ(GetKey(), 0);
    EXPECT_EQ(BeepCount, 0);
}

// ---- waits --------------------------------------------------------------------

struct WaitCase { const char* label; float seconds; int keyAtMs; int want; double minS, maxS; };
// The clock moves in steps of 100 ms, so a wait may end up to one step late; 0.15 s allows for
// that. A limit of 0.0 means none: the key after 60 s is still waited for.
static const WaitCase WaitCases[] = {
    {"times out after two seconds", 2.0f, -1, 0, 2.0, 2.0 + 0.15},
    {"key before the limit",        2.0f, 1500, 'k', 1.5, 1.5 + 0.15},
    {"no limit with 0.0",           0.0f, 60000, 'k', 60.0, 60.0 + 0.15},
};

TEST_F(KeysTest, WaitKeyForLimitsByTheProgramClock) {
    for (const WaitCase& c : WaitCases) {
        SCOPED_TRACE(c.label);
        timenow = (double)PlatMillis() * 0.001;
        double start = timenow;
        if (c.keyAtMs >= 0) PlatKeyQueuePushAt('k', PlatMillis() + c.keyAtMs);
        EXPECT_EQ(WaitKeyFor(c.seconds), c.want);
        EXPECT_GE(timenow - start, c.minS - 1e-9);
        EXPECT_LE(timenow - start, c.maxS);
    }
}

// ---- message boxes ---------------------------------------------------------------

struct BoxCase {
    const char* label;
    int nextBoxRow, n, width;
    int top, bottom, left, right;
};
// The bottom row is top + n + 1. Five lines from 18 end in 24, but six would need row 25, so that
// box starts again at 8. With 10 characters the text starts at 41 - 5 = 36, and the frame runs
// from 34 to 36 + 10 + 1 = 47. At 76 characters it runs from 1 to 80.
static const BoxCase BoxCases[] = {
    {"one line, no box open",   0, 1, 10, 8, 10, 34, 47},
    {"fits below a box",        12, 2, 10, 12, 15, 34, 47},
    {"five lines at 18 fit",    18, 5, 4, 18, 24, 37, 44},
    {"six lines at 18 restart", 18, 6, 4, 8, 15, 37, 44},
    {"seven lines at 20",       20, 7, 4, 8, 16, 37, 44},
    {"above row 8 restarts",    5, 1, 1, 8, 10, 39, 43},
    {"odd width",               0, 1, 11, 8, 10, 34, 48},
    {"line cut to 76",          0, 1, 80, 8, 10, 1, 80},
};

TEST_F(KeysTest, BoxGeometry) {
    for (const BoxCase& c : BoxCases) {
        SCOPED_TRACE(c.label);
        char lines[BOX_LINES_MAX][BOX_LINE_WIDTH + 1];
        std::string line(c.width > BOX_LINE_WIDTH ? BOX_LINE_WIDTH : c.width, 'w');
        for (int i = 0; i < c.n; i++) strcpy(lines[i], i == 0 ? line.c_str() : "x");
        // This fills the last byte too, so the line has no end mark. VWINBOX has to write one, and
        // strlen gives 76 only after that.
        if (c.width > BOX_LINE_WIDTH) memset(lines[0], 'w', sizeof lines[0]);   // not terminated
        NextBoxRow = (int16_t)c.nextBoxRow;
        CurrentScreen = 3;
        EXPECT_EQ(VWINBOX(c.n, lines), c.top);
        EXPECT_EQ(NextBoxRow, c.bottom);
        EXPECT_EQ(CurrentScreen, 6);
        EXPECT_EQ(strlen(lines[0]), line.size());
        EXPECT_EQ(ConCellAt(c.top, c.left) & 0xFF, 0xC9);
        EXPECT_EQ(ConCellAt(c.bottom, c.right) & 0xFF, 0xBC);
        int textCol = 41 - (int)line.size() / 2;
        EXPECT_EQ(TextAt(c.top + 1, textCol, (int)line.size()), line);
        EXPECT_EQ(ConCellAt(c.top + 1, textCol) >> 8, 0x4F);        // slot 15: 15 on 4
        EXPECT_EQ(ConCellAt(c.top + 1, c.left + 1) >> 8, 0x48);     // slot 14: 8 on 4
        ScrPut();
        EXPECT_EQ(NextBoxRow, c.nextBoxRow);
        EXPECT_EQ(CurrentScreen, 3);
    }
}

// One line takes rows 8 to 10, so the second box starts on 10 and has its text in 11. Each ScrPut
// removes the newest box and brings back the row that applied before it.
TEST_F(KeysTest, BoxesCascadeAndGiveTheirRowsBack) {
    EXPECT_EQ(MsgBox(1, "first"), 8);
    EXPECT_EQ(MsgBox(1, "second"), 10);
    EXPECT_EQ(TextAt(11, 38, 6), "second");
    ScrPut();
    EXPECT_EQ(NextBoxRow, 10);
    EXPECT_EQ(TextAt(9, 39, 5), "first");
    ScrPut();
    EXPECT_EQ(NextBoxRow, 0);
}

// The returned 8 does not mean that a box is open: nothing was saved, so there is no screen to put
// back.
TEST_F(KeysTest, TooManyBoxLinesDrawNothing) {
    EXPECT_EQ(MsgBox(8, "1", "2", "3", "4", "5", "6", "7", "8"), 8);
    EXPECT_EQ(FatalCount, 1);
    EXPECT_STREQ(FatalLast, "Too many lines in VWINBOX");
    EXPECT_EQ(SaveStackDepth(), 0);
}

// The error box drops keys typed before it and closes on a fresh one.
static std::string BoxRows[2];
// The box is on the screen only while the error box waits, so its rows are copied in the first
// cycle. Cycles must be zero when the box opens, or nothing is captured.
static void CaptureCycle() {
    if (Cycles == 0) {
        BoxRows[0] = TextAt(10, 30, 20);
        BoxRows[1] = TextAt(11, 30, 20);
    }
    ClockCycle();
}

TEST_F(KeysTest, ErrorBoxesDiscardOldKeysAndCloseOnANewOne) {
    struct Case { const char* label; int lines; const char* row10; const char* row11; };
    static const Case Cases[] = {
        {"one line",  1, "       Disk full    ", "Hit any key to conti"},
        {"two lines", 2, "       Disk full    ", "      /var/log/x    "},
    };
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.label);
        KeyWaitCycle = CaptureCycle;
        Cycles = 0;
        BeepCount = 0;
        // The a is already waiting when the box opens and is thrown away; the b comes 300 ms
        // later, during the wait, and is returned.
        PlatKeyQueuePush('a');
        PlatKeyQueuePushAt('b', PlatMillis() + 300);
        int key = c.lines == 1 ? ErrorBox("Disk full") : ErrorBox2("Disk full", "/var/log/x");
        EXPECT_EQ(key, 'b');
        EXPECT_EQ(BeepCount, 2);
        EXPECT_EQ(BoxRows[0], c.row10);
        EXPECT_EQ(BoxRows[1], c.row11);
        EXPECT_EQ(SaveStackDepth(), 0);
        EXPECT_EQ(GetKey(), 0);
    }
}

// A path too long for a box line loses its beginning; the reason after it
// is never cut.
TEST(FitPathLine, ShortensThePathKeepingItsEndAndTheReason) {
    std::string longDir = "/nonexistent/" + std::string(60, 'd') + "/.config/cdu/cdu.DEF";
    std::string longReason(70, 'r');
    struct Case { const char* label; std::string path; const char* after; std::string want; };
    // A line holds 76 characters. In the second case the fixed parts take 14 and 36, which leaves
    // 26 for the path: three dots and its last 23 characters. In the third the reason has 70
    // characters but only 62 places are left after the first 14, so the path is dropped and 62
    // characters of the reason are shown.
    const Case cases[] = {
        {"fits as it is", "/tmp/cdu.DEF", " to disc.: Disk full", "Can not write /tmp/cdu.DEF to disc.: Disk full"},
        {"path shortened", longDir, " to disc.: No such file or directory",
         "Can not write ...ddd/.config/cdu/cdu.DEF to disc.: No such file or directory"},
        {"no room for the path", "/x/y", longReason.c_str(), "Can not write " + std::string(62, 'r')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        char out[BOX_LINE_WIDTH + 1];
        FitPathLine(out, "Can not write ", c.path.c_str(), c.after);
        EXPECT_EQ(std::string(out), c.want);
        EXPECT_LE(strlen(out), (size_t)BOX_LINE_WIDTH);
    }
}

// ---- unattended boxes ---------------------------------------------------------

// The line and answer of a box in a program without an operator: key prompts
// are left out, a question keeps its line and names the answer that keeps data.
TEST(UnattendedBoxLine, LinePriorityAndAnswer) {
    struct Case { const char* label; const char* lines[6]; int priority; int key; const char* want; };
    // A title such as ERROR or Warning is joined with a colon, other lines with a blank, and empty
    // lines are left out. The key is the answer given: n for the exit question, A for the existing
    // file, Esc where a key only closes the box, and 0 where none is asked for. The overflow box
    // has no title but still counts as an error.
    static const Case Cases[] = {
        {"error box", {"ERROR", "Can not open COM1 (/dev/ttyS0).", "No such file or directory", "Hit any key to continue"},
         PLAT_LINE_ERROR, KEY_ESC, "ERROR: Can not open COM1 (/dev/ttyS0). No such file or directory"},
        {"exit question", {"Warning", "Data logging is currently active.", "Do you wish to exit ? (y/n)"},
         PLAT_LINE_WARNING, 'n', "Warning: Data logging is currently active. Do you wish to exit ? (y/n) [answered: No]"},
        {"existing log file", {"File LOG.TXT already exists.", "", "Do you want to :", "O - Overwrite it ?    ",
                               "A - Append to it ?    ", "<Esc> - Cancel logging to it ?"},
         PLAT_LINE_INFO, 'A', "File LOG.TXT already exists. [answered: Append to it]"},
        {"communication lost", {"ERROR", "Control Port communication lost.", "<Esc> to continue"},
         PLAT_LINE_ERROR, KEY_ESC, "ERROR: Control Port communication lost."},
        {"notice, no key", {"Attempting to establish communications with unit."},
         PLAT_LINE_INFO, 0, "Attempting to establish communications with unit."},
        {"overflow", {"PC communications buffer overflow :", "Port 0", "Hit any key to continue."},
         PLAT_LINE_ERROR, KEY_ESC, "PC communications buffer overflow : Port 0"},
    };
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.label);
        char lines[BOX_LINES_MAX][BOX_LINE_WIDTH + 1];
        // The limit of six matters for the log file case, which fills all six places and has no
        // null after them.
        int n = 0;
        while (n < 6 && c.lines[n]) snprintf(lines[n], sizeof lines[n], "%s", c.lines[n]), n++;
        char out[PLAT_LINE_MAX];
        // Starts at -1, so that an answer of 0 must come from the call.
        int key = -1;
        EXPECT_EQ(UnattendedBoxLine(n, lines, out, sizeof out, &key), c.priority);
        EXPECT_EQ(key, c.key);
        EXPECT_STREQ(out, c.want);
    }
}

static std::string ReportedLines;
// Appends, so that a box reported twice would give two lines.
static void KeepLine(int priority, const char* text) {
    ReportedLines += "<" + std::to_string(priority) + ">" + text + "\n";
}

// Without an operator an error box is reported once and closes by itself
// after one cycle of its wait, though it first discards the waiting keys.
TEST_F(KeysTest, UnattendedErrorBoxIsReportedAndAnswered) {
    Unattended = 1;
    void (*previous)(int, const char*) = BoxLineHook;
    BoxLineHook = KeepLine;
    ReportedLines.clear();
    // No key is queued, so only the unattended answer can end this wait.
    int key = ErrorBox2("Can not write X to disc.", "No space left on device");
    // TearDown does not restore Unattended or the hook, so both are put back here.
    Unattended = 0;
    BoxLineHook = previous;
    EXPECT_EQ(key, KEY_ESC);
    EXPECT_EQ(Cycles, 1);
    EXPECT_EQ(SaveStackDepth(), 0);
    EXPECT_EQ(ReportedLines, "<3>ERROR: Can not write X to disc. No space left on device\n");
}
