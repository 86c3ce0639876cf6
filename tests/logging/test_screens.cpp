// The logging screens and the full-screen data views, driven by keys on the
// headless console with the test clock: a typed file name opened, an empty
// name switching logging off, the Max Size rule, the COM error source, the
// live pane's line selection, F5 and back, and the views' partial lines,
// pause, channel state and long lines.
#include <gtest/gtest.h>

#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/cycle.h"
#include "app/settings.h"
#include "logging/logging.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "receiver_harness.h"
#include "receiver/state.h"
#include "receiver/topwindow.h"
#include "serial/uart.h"
#include "tui/keys.h"
#include "tui/screen.h"

namespace {

// The screens and views are blocking calls, so a test schedules everything beforehand: keys with
// PressKeyAt, and bytes, snapshots, watches and actions in the global lists. While a screen waits,
// the program calls UserWarningHook, where ViewProbe carries out whatever has come due on the test
// clock. After the call returns, the test examines the snapshots and Keys[i].screen, the screen as
// it stood when key i was pressed and before it took effect. SetUp clears the lists and puts the
// probe in front of the harness's own hook; TearDown takes it out again.
const int ESC = KEY_ESC, ENTER = KEY_ENTER, DEL = KEY_DEL, DOWN = KEY_DOWN, SP = ' ';

// Bytes that arrive on a port once timenow reaches At, and screens taken at times.
struct Arrival { double At; int Port; std::string Bytes; int Done; };
// These lists are globals because the hook is a plain function pointer and carries no reference to
// the fixture.
std::vector<Arrival> Arrivals;
struct Snapshot { double At; std::string Screen; int Done; };
std::vector<Snapshot> Snapshots;
// Run is a plain function pointer, so a lambda given here cannot capture the test's local
// variables.
struct Action { double At; void (*Run)(); int Done; };
// The time a text first showed on the screen (-1: not yet).
struct Watch { std::string Text; double SeenAt; };
std::vector<Watch> Watches;
std::vector<Action> Actions;
// The hook that ReceiverTest installed. ViewProbe must call it on every turn, since it replaces
// that hook for the length of the test.
void (*OperatorStep)();

// One turn of the schedule. An entry is handled on the first turn at or after its time, so At is
// the earliest moment, not an exact one. Bytes fed in this turn have not been drawn when its
// snapshots are taken, which is why the tests leave a gap between an arrival and the snapshot that
// should show it.
void ViewProbe() {
    OperatorStep();
    for (Arrival& a : Arrivals)
        if (!a.Done && timenow >= a.At) { FeedRing(a.Port, a.Bytes); a.Done = 1; }
    for (Snapshot& s : Snapshots)
        if (!s.Done && timenow >= s.At) { s.Screen = ScreenText(); s.Done = 1; }
    for (Watch& w : Watches)
        if (w.SeenAt < 0 && ScreenHas(ScreenText(), w.Text.c_str())) w.SeenAt = timenow;
    // Done is set before Run because an action may block: ErrorBox waits for a key, and that wait
    // calls ViewProbe again. Otherwise the inner turn would start the same action a second time.
    // Later actions still run from inside that wait.
    for (Action& a : Actions)
        if (!a.Done && timenow >= a.At) { a.Done = 1; a.Run(); }
}

struct ScreenTest : ReceiverTest {
    std::string dir;
    void SetUp() override {
        ReceiverTest::SetUp();
        char tmpl[] = "/tmp/cdu-logscr-XXXXXX";
        dir = mkdtemp(tmpl);
        BuildSettingsFileName("x", (dir + "/CDU.DEF").c_str());
        LoggingInit();
        PlatSysReset();
        for (int c = 0; c < LOG_CHANNELS; c++) LogClose(c);
        LogResetLines();
        Arrivals.clear();
        Snapshots.clear();
        Actions.clear();
        Watches.clear();
        // Taken after ReceiverTest::SetUp, so that it is the harness's hook that is kept and
        // chained.
        OperatorStep = UserWarningHook;
        UserWarningHook = ViewProbe;
        // The views' status line shows these names, and the tests compare against them.
        strcpy(Ports[0].Name, "COM1");
        strcpy(Ports[1].Name, "COM2");
        Ports[0].ComErrorCount = Ports[1].ComErrorCount = 0;
        CurrentPort = 0;
        TopWindowLayout = TOP_NAVIGATOR;
        CurrentScreen = SCR_MAIN_MENU;
    }
    void TearDown() override {
        // The harness gets its own hook back before its TearDown runs, and the log files are
        // closed before their folder is removed.
        UserWarningHook = OperatorStep;
        for (int c = 0; c < LOG_CHANNELS; c++) LogClose(c);
        std::string cmd = "rm -rf " + dir;
        ASSERT_EQ(system(cmd.c_str()), 0);
        ReceiverTest::TearDown();
    }
    std::string Path(const char* name) { return dir + "/" + name; }
    // Keys pressed one after another from the start, then Esc until the screen has gone.
    void Press(const std::vector<int>& keys) {
        // With timenow at 0, two keys fall at 0.2 and 0.3 and the four Escs at 30.3, 60.3, 90.3
        // and 120.3. The spare Escs end a screen that is still open when the keys run out, so that
        // a failing test returns instead of waiting for ever.
        double at = timenow + 0.1;
        for (int k : keys) PressKeyAt(at += 0.1, k);
        for (int i = 0; i < 4; i++) PressKeyAt(at += 30.0, ESC);
    }
    void TypeFileName(std::vector<int>& keys, const std::string& name) {
        // Forty Dels empty the field of any earlier name before the new one is typed. An empty
        // name therefore leaves the field blank when Enter comes.
        for (int i = 0; i < 40; i++) keys.push_back(DEL);
        // The cast keeps a byte above 127 from turning into a negative key code.
        for (char ch : name) keys.push_back((unsigned char)ch);
        keys.push_back(ENTER);
    }
};

// ---- logging screens ------------------------------------------------------------------

TEST_F(ScreenTest, ATypedFileNameIsSqueezedNumberedAndOpened) {
    std::vector<int> keys;
    // Both blanks, the leading one and the one inside the name, must go, and the extension 5 must
    // be filled up to 005.
    TypeFileName(keys, " " + dir + "/my log.5");
    keys.push_back(DOWN);      // to Logging
    keys.push_back(SP);        // No -> Yes
    keys.push_back(ENTER);
    keys.push_back(ESC);
    Press(keys);
    EXPECT_EQ(CduLoggingScreen(0), 0);
    EXPECT_EQ(std::string(Settings.Log[0].File), Path("mylog.005"));
    EXPECT_EQ(Settings.Log[0].Logging, 1);
    EXPECT_EQ(access(Path("mylog.005").c_str(), F_OK), 0);
    EXPECT_GE(LogChannel[0].Handle, 0);
    // Taken at the first Del, so this is the screen as it opened, before any edit.
    std::string shown = Keys[0].screen;
    EXPECT_TRUE(ScreenHas(shown, " PC CDU Data Logging ")) << shown;
    EXPECT_TRUE(ScreenHas(shown, "Mbyte")) << shown;
    EXPECT_TRUE(ScreenHas(shown, "<F5>-View Full window")) << shown;
    EXPECT_TRUE(ScreenHas(shown, "Free Space")) << shown;
    // Zero means that every screen area saved under a window has been taken off the stack again.
    EXPECT_EQ(SaveStackDepth(), 0);
}

TEST_F(ScreenTest, ClearingTheFileNameSwitchesLoggingOff) {
    Settings.DataOnControlPort = 0;
    snprintf(Settings.Log[1].File, sizeof Settings.Log[1].File, "%s", Path("DATALOG.000").c_str());
    Settings.Log[1].Logging = 1;
    ASSERT_EQ(LogOpen(1, 0, 1), 1);
    std::vector<int> keys = {KEY_UP};   // the screen opens on Logging while it is on
    TypeFileName(keys, "");
    keys.push_back(ESC);
    Press(keys);
    EXPECT_EQ(RawLoggingScreen(0), 0);
    // Both must change: the setting, so that logging is not resumed from it, and the open channel,
    // whose closed state is handle -1.
    EXPECT_EQ(Settings.Log[1].Logging, 0);
    EXPECT_EQ(LogChannel[1].Handle, -1);
    EXPECT_TRUE(ScreenHas(Keys[0].screen, " PC Raw Data Logging "));
    EXPECT_TRUE(ScreenHas(Keys[0].screen, "<F6>-View Full window"));
    EXPECT_EQ(SaveStackDepth(), 0);
}

TEST_F(ScreenTest, ANameTooLongForTheFieldIsRefused) {
    snprintf(Settings.Log[0].File, sizeof Settings.Log[0].File, "%s", Path("RVCDU.000").c_str());
    Settings.Log[0].Logging = 1;
    ASSERT_EQ(LogOpen(0, 0, 1), 1);
    std::vector<int> keys = {KEY_UP};
    // 40 characters as typed, 42 once .5 has become .005.
    std::string name = "/" + std::string(35, 'd') + "/L.5";   // no room for ".005"
    TypeFileName(keys, name);
    keys.push_back(ESC);   // closes the box
    keys.push_back(ESC);
    Press(keys);
    CduLoggingScreen(0);
    // A refused name does not leave the earlier file running: the channel that was open before is
    // closed and its setting is off.
    EXPECT_EQ(Settings.Log[0].Logging, 0);
    EXPECT_EQ(LogChannel[0].Handle, -1);
    // Refused by the name normalisation or by the numbering, with the system's reason.
    std::string box;
    // Keeps the last pressed-key screen that shows an error. If no box appeared, box stays empty
    // and the next check fails.
    for (const PressedKey& k : Keys)
        if (ScreenHas(k.screen, "ERROR")) box = k.screen;
    EXPECT_TRUE(ScreenHas(box, "File name too long")) << box;
    EXPECT_EQ(SaveStackDepth(), 0);
}

TEST_F(ScreenTest, MaxSizeBelowATenthMeansNoLimit) {
    struct Case { const char* typed; float want; };
    // 0.1 itself is the smallest limit that is kept; .05 lies below it and becomes 0, which stands
    // for no limit.
    const Case cases[] = {{".05", 0.0f}, {"0.1", 0.1f}, {"2.5", 2.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Also drops the spare Escs that the previous case scheduled but did not need; they would
        // otherwise close this case's screen at the wrong time.
        Keys.clear();
        // Nothing is typed for channel 2, yet its 0.01 must also have become 0 when the screen
        // closes.
        Settings.Log[2].MaxSize = 0.01f;   // the other channel of the kind follows the rule too
        std::vector<int> keys = {KEY_TAB};   // File -> Max Size
        for (int i = 0; i < 3; i++) keys.push_back(DEL);
        for (const char* p = c.typed; *p; p++) keys.push_back(*p);
        keys.push_back(ENTER);
        keys.push_back(ESC);
        Press(keys);
        CduLoggingScreen(0);
        EXPECT_FLOAT_EQ(Settings.Log[0].MaxSize, c.want);
        EXPECT_FLOAT_EQ(Settings.Log[2].MaxSize, 0.0f);
    }
}

TEST_F(ScreenTest, ComErrorsFollowThePortThatCarriesTheData) {
    struct Case { const char* label; int raw, onControl, port; const char* shown; };
    // The CDU screen counts errors on the control port. The raw screen takes port 1 when the data
    // has its own port, and the current port when the data shares the control port.
    const Case cases[] = {
        {"CDU screen, port 0",             0, 0, 0, "11   "},
        {"raw screen, separate data port", 1, 0, 0, "22   "},
        {"raw screen, data on control",    1, 1, 0, "11   "},
        {"raw screen of port 1",           1, 1, 1, "22   "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Keys.clear();
        Settings.DataOnControlPort = (int16_t)c.onControl;
        CurrentPort = (int16_t)c.port;
        // Different counts on the two ports show which one the screen has read.
        Ports[0].ComErrorCount = 11;
        Ports[1].ComErrorCount = 22;
        Press({ESC});
        (c.raw ? RawLoggingScreen : CduLoggingScreen)(0);
        // A row of the screen text takes CON_COLS + 1 characters, so this is row 11 from column
        // 74. Comparing all five characters also shows that the rest of the field is blank.
        EXPECT_EQ(Keys[0].screen.substr(10 * (CON_COLS + 1) + 73, 5), c.shown) << Keys[0].screen;
    }
}

TEST_F(ScreenTest, ComErrorsAreRedrawnWhenTheyChange) {
    Ports[0].ComErrorCount = 3;
    // No key is pressed between the two snapshots, so the new count has to be drawn by the waiting
    // screen itself.
    Actions.push_back({1.0, [] { Ports[0].ComErrorCount = 47; }, 0});
    Snapshots.push_back({0.5, "", 0});
    Snapshots.push_back({1.5, "", 0});
    PressKeyAt(2.0, ESC);
    PressKeyAt(40.0, ESC);
    CduLoggingScreen(0);
    EXPECT_EQ(Snapshots[0].Screen.substr(10 * (CON_COLS + 1) + 73, 5), "3    ");
    EXPECT_EQ(Snapshots[1].Screen.substr(10 * (CON_COLS + 1) + 73, 5), "47   ");
}

TEST_F(ScreenTest, LivePaneShowsTheLinesOfTheScreensKind) {
    struct Case { const char* label; int raw, onControl; const char* shown; const char* hidden; };
    // With a separate data port nothing is filtered out; "nothing hidden" is a text that never
    // arrives, so the check for hidden lines passes in that case.
    const Case cases[] = {
        {"CDU screen, data on control port", 0, 1, "$PXKRG,023", "$GPGGA"},
        {"CDU screen, separate data port",   0, 0, "$GPGGA", "nothing hidden"},
        {"raw screen, data on control port", 1, 1, "$GPGGA", "$PXKRG,023"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Keys.clear();
        Arrivals.clear();
        Settings.DataOnControlPort = (int16_t)c.onControl;
        // The clock runs on from case to case, so times are counted from here rather than from
        // zero.
        double t0 = timenow;
        Arrivals.push_back({t0 + 1.0, 0, "$PXKRG,023,1,2*00\r\n$GPGGA,1,2,3\r\n", 0});
        PressKeyAt(t0 + 3.0, ESC);
        PressKeyAt(t0 + 40.0, ESC);
        (c.raw ? RawLoggingScreen : CduLoggingScreen)(0);
        std::string pane;
        // Only the pane's rows, 14 to 22, are searched, so text elsewhere on the screen cannot
        // satisfy or spoil the checks.
        for (int row = 14; row <= 22; row++) pane += Keys[0].screen.substr((row - 1) * (CON_COLS + 1), CON_COLS);
        EXPECT_TRUE(ScreenHas(pane, c.shown)) << Keys[0].screen;
        EXPECT_FALSE(ScreenHas(pane, c.hidden)) << Keys[0].screen;
    }
}

TEST_F(ScreenTest, F5OpensTheFullViewAndEscReturnsToTheScreenAsItWas) {
    DrawTopWindow();   // the top window as the program shows it above every screen
    PressKeyAt(1.0, KEY_F5);
    PressKeyAt(2.0, ESC);   // ends the view
    PressKeyAt(3.0, ESC);   // leaves the screen
    PressKeyAt(40.0, ESC);
    CduLoggingScreen(0);
    EXPECT_TRUE(ScreenHas(Keys[1].screen, "<Esc>=Exit  <Space>=Pause")) << Keys[1].screen;
    // Compares the whole screen, top window included, just before F5 and again after the view has
    // closed.
    EXPECT_EQ(Keys[2].screen, Keys[0].screen);
    EXPECT_EQ(SaveStackDepth(), 0);
}

// A channel that stops while a popup covers its screen shows as stopped once
// the popup has closed (the Logging field on row 11).
TEST_F(ScreenTest, AChannelStoppedUnderAPopupShowsStoppedWhenItCloses) {
    // A popupKey of 0 stands for an error box raised by an action. With onFile set, Up first moves
    // from Logging to File. In each case the popup opens at 1 s, the channel stops at 2 s, the
    // popup closes at 3 s and the screen is judged at 4 s.
    struct Case { const char* label; int popupKey, onFile; };
    static const Case Cases[] = {
        {"full data view, editing File", KEY_F5, 1},
        {"error box, editing File", 0, 1},
        {"error box, on Logging", 0, 0},   // the choice editor follows a value left alone
    };
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.label);
        Keys.clear();
        Actions.clear();
        snprintf(Settings.Log[0].File, sizeof Settings.Log[0].File, "%s", Path("RVCDU.000").c_str());
        Settings.Log[0].Logging = 1;
        ASSERT_EQ(LogOpen(0, 0, 1), 1);
        double t0 = timenow;
        if (c.onFile) PressKeyAt(t0 + 0.5, KEY_UP);
        if (c.popupKey) {
            PressKeyAt(t0 + 1.0, c.popupKey);
            PressKeyAt(t0 + 3.0, ESC);   // ends the view
        } else {
            // The box is raised from inside the hook and holds the screen up until x is pressed;
            // the stop at 2 s runs from the box's own wait.
            Actions.push_back({t0 + 1.0, [] { ErrorBox("a box over the screen"); }, 0});
            PressKeyAt(t0 + 3.0, 'x');   // closes the box
        }
        Actions.push_back({t0 + 2.0, [] { LogStop(0, ""); }, 0});
        PressKeyAt(t0 + 4.0, ESC);   // leaves the screen
        PressKeyAt(t0 + 40.0, ESC);
        CduLoggingScreen(0);
        ASSERT_GE(Keys.size(), 2u);
        // The last entry is the spare Esc at 40 s, which is never pressed. The one before it
        // leaves the screen, so it shows the state after the popup closed.
        std::string shown = Keys[Keys.size() - 2].screen;
        EXPECT_EQ(shown.substr(10 * (CON_COLS + 1) + 12, 3), "No ") << shown;
        EXPECT_EQ(SaveStackDepth(), 0);
    }
}

TEST_F(ScreenTest, ThePaneCatchesUpWithWhatCameWhileTheViewWasOpen) {
    Settings.DataOnControlPort = 0;
    std::string burst;
    // Some 11,900 bytes pile up while the view covers the pane. The line that follows must be
    // visible within a second, not wait behind this backlog.
    for (int i = 0; i < 500; i++) burst += "$PXKRG,100,line " + std::to_string(i) + "*00\r\n";
    PressKeyAt(1.0, KEY_F5);
    Arrivals.push_back({2.0, 0, burst, 0});
    PressKeyAt(3.0, ESC);   // ends the view
    Arrivals.push_back({4.0, 0, "$PXKRG,023,newest*00\r\n", 0});
    Snapshots.push_back({5.0, "", 0});
    PressKeyAt(6.0, ESC);   // leaves the screen
    PressKeyAt(40.0, ESC);
    CduLoggingScreen(0);
    EXPECT_TRUE(ScreenHas(Snapshots[0].Screen, "$PXKRG,023,newest")) << Snapshots[0].Screen;
}

// ---- data views ---------------------------------------------------------------------------

std::string ViewArea(const std::string& screen) { return screen.substr(CON_COLS + 1, 23 * (CON_COLS + 1)); }

// The view's wait ends when the partial line is due, not at the next second.
TEST_F(ScreenTest, APartialLineIsShownAfterThreeSeconds) {
    Arrivals.push_back({0.5, 0, "$PXKRG,023,partial", 0});
    Snapshots.push_back({2.5, "", 0});
    Watches.push_back({"$PXKRG,023,partial", -1});
    PressKeyAt(4.0, ESC);
    DataView(0, 0, 0, 1);
    EXPECT_FALSE(ScreenHas(ViewArea(Snapshots[0].Screen), "partial"));
    // The bytes come at 0.5 s but must show just after 3.0 s, so the three seconds do not run from
    // their arrival. The upper bound allows 5 ms.
    EXPECT_GT(Watches[0].SeenAt, 3.0);
    EXPECT_LT(Watches[0].SeenAt, 3.005);
}

TEST_F(ScreenTest, LinesReceivedWhilePausedAreNotShown) {
    Arrivals.push_back({0.5, 0, "before\r\n", 0});
    PressKeyAt(1.0, SP);
    Arrivals.push_back({1.5, 0, "during\r\n", 0});
    PressKeyAt(2.0, 'x');
    Arrivals.push_back({2.5, 0, "after\r\n", 0});
    Snapshots.push_back({3.0, "", 0});
    PressKeyAt(3.5, ESC);
    DataView(0, 0, 0, 1);
    // Keys[1] is the x that ends the pause, so its screen is still the paused one. "Pause" is
    // padded to eight characters so that nothing of "Continue" remains.
    EXPECT_EQ(Keys[1].screen.substr(24 * (CON_COLS + 1) + 21, 8), "Continue");
    EXPECT_EQ(Keys[2].screen.substr(24 * (CON_COLS + 1) + 21, 8), "Pause   ");
    std::string area = ViewArea(Snapshots[0].Screen);
    EXPECT_TRUE(ScreenHas(area, "before"));
    EXPECT_FALSE(ScreenHas(area, "during"));
    EXPECT_TRUE(ScreenHas(area, "after"));
    EXPECT_EQ(BeepCount, 0);
}

TEST_F(ScreenTest, TheViewCatchesUpAfterABoxCoveredIt) {
    std::string burst;
    for (int i = 0; i < 500; i++) burst += "$PXKRG,100,line " + std::to_string(i) + "*00\r\n";
    // The box blocks the view from inside the hook, so the burst at 2 s arrives while the view
    // cannot read it.
    Actions.push_back({1.0, [] { ErrorBox("a box over the view"); }, 0});
    Arrivals.push_back({2.0, 0, burst, 0});
    PressKeyAt(3.0, 'x');   // closes the box
    Arrivals.push_back({4.0, 0, "$PXKRG,023,newest*00\r\n", 0});
    Snapshots.push_back({5.0, "", 0});
    PressKeyAt(6.0, ESC);
    DataView(0, 0, 0, 1);
    EXPECT_TRUE(ScreenHas(ViewArea(Snapshots[0].Screen), "$PXKRG,023,newest")) << Snapshots[0].Screen;
    EXPECT_EQ(SaveStackDepth(), 0);
}

TEST_F(ScreenTest, TheChannelStateChangesAtOnce) {
    snprintf(Settings.Log[0].File, sizeof Settings.Log[0].File, "%s", Path("RVCDU.000").c_str());
    Settings.Log[0].Logging = 1;
    ASSERT_EQ(LogOpen(0, 0, 1), 1);
    Actions.push_back({1.0, [] { LogStop(0, ""); }, 0});
    Snapshots.push_back({0.5, "", 0});
    Snapshots.push_back({1.5, "", 0});
    PressKeyAt(2.0, ESC);
    DataView(0, 0, 0, 1);
    std::string before = Snapshots[0].Screen.substr(24 * (CON_COLS + 1) + 31, 49);
    std::string after = Snapshots[1].Screen.substr(24 * (CON_COLS + 1) + 31, 49);
    EXPECT_EQ(before.find("COM1 logging to " + Path("RVCDU.000")), 0u) << before;
    // The message has 22 characters and the field 49. The 27 blanks prove that the longer text
    // with the file name has been wiped out completely.
    EXPECT_EQ(after, "COM1 logging disabled." + std::string(27, ' '));
}

TEST_F(ScreenTest, ALongLineIsShownInPiecesOf255) {
    // With the filter on, only the first piece starts like a control sentence.
    std::string line = "$PXKRG,023," + std::string(289, 'x') + "\n";
    Arrivals.push_back({0.5, 0, line, 0});
    Snapshots.push_back({1.5, "", 0});
    PressKeyAt(2.0, ESC);
    DataView(0, 0, 1, 1);
    std::string area = ViewArea(Snapshots[0].Screen);
    EXPECT_EQ(std::count(area.begin(), area.end(), 'x'), 255 - 11);
}

TEST_F(ScreenTest, HShowsABinaryStreamAsAHexDumpAndTextAgain) {
    std::string binary;
    for (int b = 0; b < 32; b++) binary += (char)b;
    // Makes 36 bytes: two rows of 16 and a short one of 4. The FF also checks that a byte above
    // 127 prints as two hex digits and as a dot.
    binary += "GPS\xFF";
    PressKeyAt(0.2, 'H');
    Arrivals.push_back({0.5, 0, binary, 0});
    Snapshots.push_back({1.5, "", 0});    // two whole rows; the short one waits
    Snapshots.push_back({4.0, "", 0});    // ... and is shown after the quiet
    PressKeyAt(4.5, 'h');
    Arrivals.push_back({5.0, 0, "$PXKRG,023,text again\r\n", 0});
    Snapshots.push_back({5.5, "", 0});
    PressKeyAt(6.0, ESC);
    DataView(0, 0, 1, 1);   // the line selection does not hide binary bytes
    const char* rows[] = {
        "00000000  00 01 02 03 04 05 06 07  08 09 0A 0B 0C 0D 0E 0F  ................",
        "00000010  10 11 12 13 14 15 16 17  18 19 1A 1B 1C 1D 1E 1F  ................",
        "00000020  47 50 53 FF                                       GPS.",
    };
    auto row = [](const std::string& screen, int r) { return screen.substr((r - 1) * (CON_COLS + 1), CON_COLS); };
    EXPECT_EQ(row(Snapshots[0].Screen, 2).substr(0, strlen(rows[0])), rows[0]);
    EXPECT_EQ(row(Snapshots[0].Screen, 3).substr(0, strlen(rows[1])), rows[1]);
    EXPECT_FALSE(ScreenHas(ViewArea(Snapshots[0].Screen), "GPS"));
    // One character more than the expected text is compared, so that nothing may follow the dot.
    EXPECT_EQ(row(Snapshots[1].Screen, 4).substr(0, strlen(rows[2]) + 1), std::string(rows[2]) + " ");
    // Text goes on in the row below the dump; switching back does not clear what is already shown.
    EXPECT_EQ(row(Snapshots[2].Screen, 5).substr(0, 21), "$PXKRG,023,text again");
    EXPECT_EQ(BeepCount, 0);
}

TEST_F(ScreenTest, TheViewsChooseTheirPortAndChannel) {
    // F6 in the CDU program with a separate data port shows port 1 and channel 1.
    Settings.DataOnControlPort = 0;
    ImMode = 0;
    // Both ports receive at the same moment, so only the view's choice of port decides which line
    // appears.
    Arrivals.push_back({0.5, 1, "from the data port\r\n", 0});
    Arrivals.push_back({0.5, 0, "from the control port\r\n", 0});
    Snapshots.push_back({1.5, "", 0});
    PressKeyAt(2.0, ESC);
    RawDataView();
    std::string area = ViewArea(Snapshots[0].Screen);
    EXPECT_TRUE(ScreenHas(area, "from the data port"));
    EXPECT_FALSE(ScreenHas(area, "from the control port"));
    EXPECT_TRUE(ScreenHas(Snapshots[0].Screen, "COM2 logging disabled."));
}

}  // namespace
