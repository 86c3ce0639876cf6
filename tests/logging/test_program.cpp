// Logging through the whole program: start-up resumes the channels from the
// settings file (continuing after an existing numbered file) and logs what is
// sent and received with a simulated unit; exit answered "y" leaves every
// held byte in the files and every Logging setting off; the shell logs
// everything received before it and nothing of what it cut short.
#include <gtest/gtest.h>
#include "program_harness.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "app/cycle.h"
#include "app/settings.h"
#include "app/shutdown.h"
#include "app/startup.h"
#include "logging/logging.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "protocol/Request.h"
#include "protocol/framing.h"
#include "receiver/ident.h"
#include "receiver/state.h"
#include "serial/uart.h"
#include "tui/keys.h"

namespace {

// Each test works in its own temporary folder: it fills the global Settings, names the settings
// file, drives the program through calls and queued keys, and judges it by the files left on disk.
// Settings, LogChannel and the receive rings are shared between the tests, so each one starts from
// SettingsDefaults and sets what it depends on. Logged bytes can be held in memory, so a log is
// read back only after a step that has to write it out.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string NewFolder() {
    char tmpl[] = "/tmp/cdu-logprog-XXXXXX";
    return mkdtemp(tmpl);
}

// The settings as the program saved them.
SettingsBlock SavedSettings(const std::string& path) {
    std::string bytes = ReadFile(path);
    SettingsBlock b;
    SettingsDefaults(&b);
    // A missing or wrong-sized file leaves the defaults in b, so the caller's checks then compare
    // against default values.
    if (bytes.size() == SETTINGS_SIZE) SettingsFromBytes(&b, (const unsigned char*)bytes.data());
    return b;
}

// Changes the settings only; no file is opened until StartUp or LogOpen acts on them. A name
// longer than the File field is cut to fit.
void SetLog(SettingsBlock* b, int channel, const std::string& file) {
    snprintf(b->Log[channel].File, sizeof b->Log[channel].File, "%s", file.c_str());
    b->Log[channel].Logging = 1;
}

TEST(LoggingProgram, StartUpResumesLoggingAfterTheLastFile) {
    std::string dir = NewFolder();
    std::string settings = dir + "/CDU.DEF";
    std::ofstream(dir + "/RVCDU.000") << "yesterday\n";
    SettingsDefaults(&Settings);
    Settings.DataPort = 2;
    SetLog(&Settings, 0, dir + "/RVCDU.000");
    BuildSettingsFileName("x", settings.c_str());
    ASSERT_EQ(WriteSettings(), 1);
    ASSERT_TRUE(SetPortDevice(0, "sim:2612"));
    FreshProgramState();

    StartUp("cdu", settings.c_str(), 0, nullptr);
    WaitKeyFor(5.0f);
    EXPECT_EQ(std::string(Settings.Log[0].File), dir + "/RVCDU.001");
    EXPECT_EQ(Settings.Log[0].Logging, 1);
    EXPECT_EQ(std::string(SavedSettings(settings).Log[0].File), dir + "/RVCDU.001");
    LogClose(0);
    RestorePortByIndex(0);
    EXPECT_EQ(ReadFile(dir + "/RVCDU.000"), "yesterday\n");
    std::string log = ReadFile(dir + "/RVCDU.001");
    // find gives npos, the largest size_t, for a missing text. Without an answer in the log, query
    // < answer would still hold, so both are also checked against npos.
    size_t query = log.find(">CDGPQ,035*");
    size_t answer = log.find("$PXKRG,035,");
    EXPECT_NE(query, std::string::npos) << log;
    EXPECT_NE(answer, std::string::npos) << log;
    EXPECT_LT(query, answer) << "the question before its answer";
    EXPECT_NE(log.find("$PXKRG,023,"), std::string::npos) << "the unit's positions are logged";
    std::string cmd = "rm -rf " + dir;
    ASSERT_EQ(system(cmd.c_str()), 0);
}

TEST(LoggingProgram, ExitAnsweredYesKeepsEveryByteAndSavesLoggingOff) {
    std::string dir = NewFolder();
    std::string settings = dir + "/CDU.DEF";
    SettingsDefaults(&Settings);
    BuildSettingsFileName("x", settings.c_str());
    LoggingInit();
    SetLog(&Settings, 0, dir + "/RVCDU.000");
    SetLog(&Settings, 1, dir + "/DATALOG.000");
    ASSERT_EQ(LogOpen(0, 0, 1), 1);
    ASSERT_EQ(LogOpen(1, 0, 1), 1);
    LogWrite(0, "held in memory\n", 15);
    LogWrite(1, "and this\n", 9);
    // The statement runs in a child process, so the parent sees its effect only through the files
    // and the exit code. 99 is reached only if ExitCommand returns, and fails the test.
    EXPECT_EXIT({
        PlatKeyQueuePush('y');
        ExitCommand(0);
        exit(99);
    }, testing::ExitedWithCode(0), "");
    for (int c = 0; c < 2; c++) {   // the child wrote and closed them; the parent's copies go unwritten
        close(LogChannel[c].Handle);
        LogChannel[c].Handle = -1;
        LogChannel[c].Pending = 0;
    }
    EXPECT_EQ(ReadFile(dir + "/RVCDU.000"), "held in memory\n");
    EXPECT_EQ(ReadFile(dir + "/DATALOG.000"), "and this\n");
    SettingsBlock saved = SavedSettings(settings);
    for (int c = 0; c < LOG_CHANNELS; c++) EXPECT_EQ(saved.Log[c].Logging, 0) << "channel " << c;
    std::string cmd = "rm -rf " + dir;
    ASSERT_EQ(system(cmd.c_str()), 0);
}

TEST(LoggingProgram, TheShellLogsWhatCameBeforeItAndDropsWhatItCutShort) {
    std::string dir = NewFolder();
    SettingsDefaults(&Settings);
    BuildSettingsFileName("x", (dir + "/CDU.DEF").c_str());
    RingsAllocate();
    LoggingInit();
    ImMode = 0;
    PortInUse[1] = 1;
    // Skips whatever already lies in port 1's ring, so that the log starts with the bytes stored
    // below.
    Rings[1]->ReadB = RingWriteIndex(1);
    LogResetLines();
    SetLog(&Settings, 1, dir + "/DATALOG.000");
    ASSERT_EQ(LogOpen(1, 0, 1), 1);
    for (const char* s = "one\ntwo\nthree\ncut sho"; *s; s++) RingStoreByte(1, (unsigned char)*s);
    setenv("COMSPEC", "/bin/true", 1);
    PlatKeyQueueClear();
    PlatKeyQueuePush('y');
    EXPECT_EQ(DosShell(0), 0);
    unsetenv("COMSPEC");
    // Read with the channel still open: the 14 bytes of whole lines must be on disk once DosShell
    // has returned, and the 7 bytes of "cut sho" must not.
    EXPECT_EQ(ReadFile(dir + "/DATALOG.000"), "one\ntwo\nthree\n");
    // The tail of the cut line comes after the shell and is logged as a line of its own, giving 14
    // + 3 + 6 = 23 bytes.
    for (const char* s = "rt\nafter\n"; *s; s++) RingStoreByte(1, (unsigned char)*s);
    for (int i = 0; i < 10; i++) LogReceived(1);
    LogClose(1);
    EXPECT_EQ(ReadFile(dir + "/DATALOG.000"), "one\ntwo\nthree\nrt\nafter\n");
    std::string cmd = "rm -rf " + dir;
    ASSERT_EQ(system(cmd.c_str()), 0);
}

}  // namespace
