// Leaving the program: the logging question on exit, and the shell that
// neither counts as silence nor leaves old data behind.
#include <gtest/gtest.h>
#include "app/cycle.h"
#include "app/fatal.h"
#include "app/settings.h"
#include "app/shutdown.h"
#include "platform/keyboard.h"
#include "platform/signals.h"
#include "tui/keys.h"
#include <stdio.h>
#include "platform/clock.h"
#include "platform/signals.h"
#include <signal.h>
#include "receiver/state.h"
#include "serial/uart.h"
#include "tempdir.h"
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <string>

namespace {

std::string TempSettings() {
    return TestTempDir("exit") + "/CDU.DEF";
}

TEST(Exit, AnsweringYesStopsLoggingAndSavesItOff) {
    std::string path = TempSettings();
    SettingsDefaults(&Settings);
    BuildSettingsFileName("x", path.c_str());
    Settings.Log[0].Logging = 1;
    Settings.Log[3].Logging = 1;
    EXPECT_EXIT({
        PlatKeyQueuePush('x');   // other keys beep and wait again
        PlatKeyQueuePush('Y');
        ExitCommand(0);
    }, testing::ExitedWithCode(0), "");
    SettingsDefaults(&Settings);
    ASSERT_EQ(ReadSettings(), 1);
    for (int c = 0; c < LOG_CHANNELS; c++) EXPECT_EQ(Settings.Log[c].Logging, 0) << c;
}

TEST(Exit, AnsweringNoChangesNothing) {
    SettingsDefaults(&Settings);
    Settings.Log[1].Logging = 1;
    SettingsDirty = 0;
    PlatKeyQueuePush('n');
    EXPECT_EQ(ExitCommand(0), 0);
    EXPECT_EQ(Settings.Log[1].Logging, 1);
    EXPECT_EQ(SettingsDirty, 0);
    EXPECT_EQ(AnyLoggingActive(), 1);
}

// Exit by a signal with settings that cannot be written: the error box waits
// for the operator (a second request only finishes the exit), and the loss is
// told on standard error after the screen is restored.
static int BoxCycles;
static int SecondRequest;
static void OperatorAtTheBox() {
    BackgroundCycle();
    if (++BoxCycles != 5) return;
    fprintf(stderr, "[box waited]");
    if (SecondRequest) PlatRequestExit();
    else PlatKeyQueuePush(' ');
}

TEST(Exit, OnASignalTheSettingsErrorBoxWaitsAndTheLossIsTold) {
    struct Case { const char* label; int second; };
    static const Case Cases[] = {{"a key closes the box", 0}, {"a second request ends at once", 1}};
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EXIT({
            SettingsDefaults(&Settings);
            BuildSettingsFileName("x", "/nonexistent/folder/cdu.DEF");
            SettingsDirty = 1;
            BoxCycles = 0;
            SecondRequest = c.second;
            KeyWaitCycle = OperatorAtTheBox;
            OrderlyExitHook = ExitProgram;
            PlatRequestExit();          // SIGTERM, SIGHUP or Ctrl-C as a signal
            BackgroundCycle();
            exit(99);
        }, testing::ExitedWithCode(0),
        "\\[box waited\\]cdu: settings not saved: Can not write /nonexistent/folder/cdu.DEF to disc.: "
        "No such file or directory");
    }
}

TEST(Shell, ReturnsWithoutAFalseSilenceAndDropsWhatArrived) {
    SettingsDefaults(&Settings);
    RingsAllocate();
    setenv("COMSPEC", "/bin/true", 1);
    UpdateClock();
    for (int p = 0; p < 2; p++) {
        UnitState[p].PositionDeadline = timenow - 1.0;   // the shell took longer than 16 s
        UnitState[p].CommLost = 0;
    }
    RingStoreByte(0, 'x');
    Rings[0]->OverflowA = 1;
    EXPECT_EQ(DosShell(0), 0);
    EXPECT_EQ(Rings[0]->ReadA, RingWriteIndex(0));
    EXPECT_EQ(Rings[0]->ReadB, RingWriteIndex(0));
    EXPECT_EQ(Rings[0]->OverflowA, 0);
    BackgroundCycle();
    EXPECT_EQ(UnitState[0].CommLost, 0);
    EXPECT_EQ(UnitState[1].CommLost, 0);
    EXPECT_STREQ(getenv("PROMPT"), "Shell $p$g");
    unsetenv("COMSPEC");
}

// Ctrl-Z held for 20 s, then fg: the time away is no silence, and what
// arrived while stopped is dropped, as after the shell.
void StoppedForTwentySeconds() {
    PlatClockAdvance(20000);
    RingStoreByte(0, 'x');
}

TEST(Suspend, ResumeRestartsTheSilenceWatchAndDropsWhatArrived) {
    SettingsDefaults(&Settings);
    RingsAllocate();
    PlatInstallSignals();
    UpdateClock();
    for (int p = 0; p < 2; p++) {
        UnitState[p].PositionDeadline = timenow + 16.0;
        UnitState[p].CommLost = 0;
    }
    PlatResumeHook = AfterShell;   // as start-up wires it
    PlatStopCall = StoppedForTwentySeconds;
    raise(SIGTSTP);
    PlatKeyPoll();
    PlatStopCall = nullptr;
    EXPECT_EQ(Rings[0]->ReadA, RingWriteIndex(0));
    EXPECT_EQ(Rings[0]->ReadB, RingWriteIndex(0));
    PlatKeyQueuePushAt(27, PlatMillis() + 1000);   // closes a wrongly shown silence message
    BackgroundCycle();
    PlatKeyQueueClear();
    EXPECT_EQ(UnitState[0].CommLost, 0);
    EXPECT_EQ(UnitState[1].CommLost, 0);
    EXPECT_GT(UnitState[0].PositionDeadline, timenow + 15.0);
}

TEST(Shell, AShellThatCannotStartIsReported) {
    SettingsDefaults(&Settings);
    setenv("COMSPEC", "/nonexistent/shell", 1);
    PlatKeyQueuePushAt(' ', PlatMillis() + 100);
    EXPECT_EQ(DosShell(0), 0);
    unsetenv("COMSPEC");
}

}  // namespace
