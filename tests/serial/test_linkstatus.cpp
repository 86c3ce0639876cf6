// The link status (F3) over the program's own screens, with a device of the
// test's own on the data port that sends by program time: what the box
// lists, that its values stay current while it is open, and that Esc gives
// the screen beneath back as it was.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "app/cycle.h"
#include "app/menu.h"
#include "app/settings.h"
#include "logging/logging.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/serialdev.h"
#include "receiver/state.h"
#include "receiver_harness.h"
#include "screens/channels.h"
#include "serial/linkstatus.h"
#include "serial/uart.h"
#include "tui/keys.h"
#include "tui/screen.h"

namespace {

// "timed:" sends its line once the program clock reaches TIMED_LINE_AT.
const double TIMED_LINE_AT = 2.0;
const char TimedLine[] = "$GPGGA,101523.00,5954.0001,N*4B\r\n";
int TimedSent;

int TimedCheck(const char*, char*, int) { return 1; }
void* TimedOpen(const char*, char*, int) { return &TimedSent; }
void TimedClose(void*) {}
void TimedInput(void*, double, const char*, int) {}
int TimedOutput(void*, double now, char* out, int cap) {
    if (TimedSent || now < TIMED_LINE_AT || cap < (int)strlen(TimedLine)) return 0;
    TimedSent = 1;
    memcpy(out, TimedLine, strlen(TimedLine));
    return (int)strlen(TimedLine);
}
double TimedNextDue(void*) { return TimedSent ? 1e300 : TIMED_LINE_AT; }
const SerDevKindOps TimedKind = {"timed:", TimedCheck, TimedOpen, TimedClose, TimedInput, TimedOutput,
                                 nullptr, nullptr, TimedNextDue, nullptr};

int MenuBeneath(int16_t) {
    BuildMenu();
    DrawMenu();
    while (WaitKey() != KEY_ESC) {}
    return 0;
}
int FormBeneath(int16_t) { return CduLoggingScreen(0); }

struct BeneathCase { const char* label; int (*screen)(int16_t); };
const BeneathCase BeneathCases[] = {
    {"main menu", MenuBeneath},
    {"a form", FormBeneath},
    {"channel status", ChannelStatus},
};

class LinkStatusTest : public ReceiverTest {
protected:
    void SetUp() override {
        ReceiverTest::SetUp();
        ASSERT_TRUE(SerDevRegisterKind(&TimedKind));
        LinkStatusPopup = LinkStatus;
    }
    void TearDown() override {
        RestorePortByIndex(1);
        ResetPortDevices();
        LinkStatusPopup = nullptr;
        ReceiverTest::TearDown();
    }
    // COM2, the data port, on the timed device; no control port.
    void OpenDataPort() {
        TimedSent = 0;
        Settings.CduPort = 2;
        Settings.DataPort = 1;
        Settings.DataBaud = 3;
        ASSERT_TRUE(SetPortDevice(1, "timed:"));
        SETPORT(1);
        ASSERT_EQ(Ports[1].Initialised, 1);
    }
};

TEST_F(LinkStatusTest, F3ListsTheLinksLiveAndEscGivesTheScreenBack) {
    for (const BeneathCase& c : BeneathCases) {
        SCOPED_TRACE(c.label);
        OpenDataPort();
        Keys.clear();
        PlatClockSet(0);
        timenow = 0;
        CurrentScreen = SCR_MAIN_MENU;
        TopWindowLayout = TOP_NAVIGATOR;
        PressKeyAt(1.0, KEY_F3);
        PressKeyAt(1.5, 'x');        // beeps; the box as it was before the line
        PressKeyAt(3.0, KEY_ESC);    // the box after the line: closes it
        PressKeyAt(3.5, KEY_ESC);    // leaves the screen beneath
        for (int i = 1; i <= 3; i++) PressKeyAt(3.5 + 30.0 * i, KEY_ESC);
        BeepCount = 0;
        c.screen(0);
        ASSERT_TRUE(Keys[3].done);
        const std::string& before = Keys[1].screen;
        const std::string& after = Keys[2].screen;
        EXPECT_TRUE(ScreenHas(before, " Link Status ")) << before;
        EXPECT_TRUE(ScreenHas(before, "COM2   data port          timed:")) << before;
        EXPECT_TRUE(ScreenHas(before, "4800 8N1")) << before;
        EXPECT_TRUE(ScreenHas(before, "open")) << before;
        EXPECT_TRUE(ScreenHas(before, "received          0 bytes        0 sentences  last none yet")) << before;
        EXPECT_TRUE(ScreenHas(before, "checksum errors 0   overruns 0   XOFF no   carrier yes")) << before;
        EXPECT_FALSE(ScreenHas(before, "COM1")) << "a port set to None is not listed";
        EXPECT_TRUE(ScreenHas(after, "received         33 bytes        1 sentences  last 0.5 s ago")) << after;
        // Rows 6 to 25 as they were; the top status window above shows its current values.
        size_t working = 5 * (CON_COLS + 1);
        EXPECT_EQ(Keys[3].screen.substr(working), Keys[0].screen.substr(working)) << "the screen beneath as it was";
        EXPECT_EQ(BeepCount, 1);
        EXPECT_EQ(SaveStackDepth(), 0);
        RestorePortByIndex(1);
    }
}

// The states a link can be in, as the box words them.
TEST_F(LinkStatusTest, TheBoxSaysWhatBecameOfALink) {
    OpenDataPort();
    char text[4096];
    struct Case { const char* label; void (*set)(); const char* want; };
    const Case cases[] = {
        {"open", [] {}, "       open\n"},
        {"a bridge down", [] {
             Ports[1].DeviceLost = 1;
             snprintf(Ports[1].LinkReason, sizeof Ports[1].LinkReason, "Connection refused");
         }, "       reopening every 2 s: Connection refused\n"},
        {"a pseudo-terminal gone", [] { Ports[1].Gone = 1; }, "       gone for good (restart with --com2=DEVICE)\n"},
        {"an open that failed", [] { Ports[1].Base = 0; }, "       closed: Connection refused\n"},
    };
    for (const Case& c : cases) {
        c.set();
        LinkStatusText(text, sizeof text);
        EXPECT_NE(strstr(text, c.want), nullptr) << c.label << ":\n" << text;
    }
    Ports[1].Base = 0x2F8;
    Ports[1].DeviceLost = 0;
    Ports[1].Gone = 0;
    Receive(1, "$PXKRG,023,bad*FF\r\n");   // the data port of the CDU program is not assembled
    ImMode = 1;
    Receive(1, "$PXKRG,023,bad*FF\r\n");
    LinkStatusText(text, sizeof text);
    EXPECT_NE(strstr(text, "COM2   Reference Station"), nullptr) << text;
    EXPECT_NE(strstr(text, "checksum errors 1 "), nullptr) << text;
}

}  // namespace
