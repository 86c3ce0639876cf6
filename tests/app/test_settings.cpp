// The settings file at the byte level: defaults at their offsets, the size
// rule, the round trip, a failed write, and files of arbitrary content.
#include <gtest/gtest.h>
#include "app/settings.h"
#include "app/cycle.h"
#include "app/fatal.h"
#include "platform/files.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "tui/keys.h"
#include "tempdir.h"
#include <fcntl.h>
#include <errno.h>
#include <float.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <string>

namespace {

// Puts name inside the folder that TestTempDir gives for these tests.
std::string TempPath(const char* name) {
    std::string d = TestTempDir("settings");
    return d + "/" + name;
}

// ASSERT_TRUE needs a void function and leaves only this helper: when the file cannot be opened
// the test is marked failed, but the caller goes on.
void WriteRaw(const std::string& path, const void* data, size_t n) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(data, 1, n, f);
    fclose(f);
}

// Copies the value out because fields in the block are not aligned: the double at offset 258, for
// one, is not on a multiple of 8, so reading it through a cast pointer would be undefined.
template <typename T> T At(const unsigned char* b, int off) { T v; memcpy(&v, b + off, sizeof v); return v; }

// Settings, ReplaySource and the settings file name are globals, so each test starts from the
// defaults and a path of its own. TearDown also runs after a failed ASSERT, so a system call
// replaced through PlatSys does not stay replaced for the next test.
struct SettingsTest : testing::Test {
    void SetUp() override {
        SettingsDefaults(&Settings);
        memset(ReplaySource, 0, sizeof ReplaySource);
        path = TempPath("CDU.DEF");
        BuildSettingsFileName("x", path.c_str());
    }
    void TearDown() override { PlatSysReset(); }
    std::string path;
};

TEST_F(SettingsTest, DefaultsSitAtTheirOffsets) {
    unsigned char b[SETTINGS_SIZE];
    SettingsToBytes(&Settings, b);
    const char* logs[] = {"RVCDU.000", "DATALOG.000", "REFCDU.000", "REFDATA.000", "IMDATA.000"};
    // The five log records take 48 bytes each from offset 0. The last one starts at 4 * 48 = 192
    // and ends at 240, where the fields checked below begin.
    for (int c = 0; c < 5; c++) {
        SCOPED_TRACE(c);
        EXPECT_EQ(At<float>(b, c * 48), 0.0f);
        EXPECT_EQ(b[c * 48 + 4], 0);
        EXPECT_STREQ((const char*)b + c * 48 + 5, logs[c]);
        EXPECT_EQ(b[c * 48 + 45], 0);
        EXPECT_EQ(At<int16_t>(b, c * 48 + 46), 3);
    }
    // The offsets are written out as numbers, so a field that is added or resized fails here
    // instead of moving the expectation along with it.
    struct { int off; int16_t want; } words[] = {
        {242, 0}, {244, 1}, {246, 4}, {248, 4}, {250, 1}, {252, 0}, {254, 60}, {256, 30},
        {384, 0}, {386, 0}, {388, 60}, {390, 2}};
    for (auto& w : words) EXPECT_EQ(At<int16_t>(b, w.off), w.want) << "offset " << w.off;
    EXPECT_EQ(b[240], 0);
    EXPECT_EQ(At<double>(b, 258), 0.0);
    EXPECT_EQ(At<double>(b, 266), 15.0);
    EXPECT_EQ(At<double>(b, 274), 15.0);
    // Only the first four characters are compared; what follows them in the field is not checked.
    EXPECT_EQ(strncmp((const char*)b + 282, "ATDT", 4), 0);
    EXPECT_EQ(b[357], 0);
    EXPECT_EQ(b[370], 0);
    EXPECT_STREQ((const char*)b + 392, "$PXKRG,");
    EXPECT_STREQ((const char*)b + 467, "ALM.ALM");
    EXPECT_STREQ((const char*)b + 507, "ALM.ALM");
    EXPECT_EQ(b[547], 0);
    const unsigned char unset[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xEF, 0xFF};
    for (int off : {548, 556, 566, 574}) EXPECT_EQ(memcmp(b + off, unset, 8), 0) << "offset " << off;
    EXPECT_EQ(b[564], 1);
    EXPECT_EQ(At<int32_t>(b, 582), 30);
    // Compared as 10 bytes, since a string comparison would stop at the first zero and miss the
    // three after it.
    EXPECT_EQ(memcmp(b + 586, "3.11  \0\0\0\0", 10), 0);
    EXPECT_EQ(b[596], 0);
}

TEST_F(SettingsTest, OnlyAFileOfExactly636BytesIsTaken) {
    // One byte more than the block, so that the 637-byte case can be written from the same buffer.
    unsigned char b[SETTINGS_SIZE + 1];
    SettingsToBytes(&Settings, b);
    b[SETTINGS_SIZE] = 0;
    // Offset 246 holds a 16-bit word whose default is 4; changing its low byte makes it 2 on a
    // little-endian machine.
    b[246] = 2;   // a recognisable change: CDU baud index 2
    struct { const char* label; size_t size; int16_t want; int16_t baud; } cases[] = {
        {"635 bytes", 635, 0, 4}, {"637 bytes", 637, 0, 4}, {"636 bytes", 636, 1, 2}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        // With the defaults back in place, a baud index of 2 can only have come from the file, and
        // 4 means that the refused content was not taken.
        SettingsDefaults(&Settings);
        WriteRaw(path, b, c.size);
        EXPECT_EQ(ReadSettings(), c.want);
        EXPECT_EQ(Settings.CduBaud, c.baud);
    }
    // A missing file gives 0 as well, the same answer as a file of the wrong size.
    unlink(path.c_str());
    SettingsDefaults(&Settings);
    EXPECT_EQ(ReadSettings(), 0);
}

TEST_F(SettingsTest, RoundTripKeepsEveryByteAndTheFileIsPrivate) {
    // 123.25 and 1.5 are exact in binary, so the values read back can be compared with EXPECT_EQ
    // without a tolerance.
    Settings.DisplayType = 1;
    Settings.CduPort = 3;
    Settings.TruthHeight = 123.25;
    strcpy(Settings.StationName, "North Pier");
    strcpy(Settings.Password1, "secret");
    Settings.Log[2].MaxSize = 1.5f;
    Settings.Log[2].Logging = 1;
    ASSERT_EQ(WriteSettings(), 1);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, SETTINGS_SIZE);
    // The block holds passwords in plain form, so group and others must have no access to the
    // file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    unsigned char written[SETTINGS_SIZE], onDisc[SETTINGS_SIZE];
    SettingsToBytes(&Settings, written);
    ASSERT_EQ(PlatReadWholeFile(path.c_str(), onDisc, SETTINGS_SIZE), SETTINGS_SIZE);
    EXPECT_EQ(memcmp(written, onDisc, SETTINGS_SIZE), 0);
    // Wipes the values in memory, so that those checked below must come from the file.
    SettingsDefaults(&Settings);
    ASSERT_EQ(ReadSettings(), 1);
    EXPECT_EQ(Settings.CduPort, 3);
    EXPECT_EQ(Settings.TruthHeight, 123.25);
    EXPECT_STREQ(Settings.Password1, "secret");
    EXPECT_STREQ(Settings.StationName, "North Pier");
    EXPECT_EQ(Settings.Log[2].MaxSize, 1.5f);
}

// Fails as rename does, with errno set, because the program takes the reason it shows from there.
// It serves both for the rename that puts a new file in place and for the one that moves a damaged
// file aside.
int FailRename(const char*, const char*) { errno = EACCES; return -1; }

TEST_F(SettingsTest, AFailedWriteKeepsTheBlockAndTheOldFile) {
    ASSERT_EQ(WriteSettings(), 1);
    Settings.Scale = 99;
    PlatSys.Rename = FailRename;
    // Queued before the call and due 200 ms later, because the box opens inside WriteSettings,
    // which does not return until a key has closed it.
    PlatKeyQueuePushAt(' ', PlatMillis() + 200);   // answers the error box
    EXPECT_EQ(WriteSettings(), 0);
    EXPECT_EQ(Settings.Scale, 99);
    PlatSysReset();
    SettingsDefaults(&Settings);
    ASSERT_EQ(ReadSettings(), 1);
    EXPECT_EQ(Settings.Scale, 30);   // the earlier file is intact
    // The temporary file must be gone too, although it had been written by the time the rename
    // failed.
    EXPECT_NE(access((path + ".tmp").c_str(), F_OK), 0);
}

// Filled with 0x7F, a 16-bit field reads 0x7F7F = 32639, and with 0xFF it reads -1. Both lie
// outside the port range 0 to 4 and the baud range 0 to 5, so ReadSettings has to bring them back
// inside. Neither fill contains a zero byte, so the strlen checks pass only if reading also ends
// each string within its field.
TEST_F(SettingsTest, AnyContentOf636BytesIsSafeToUse) {
    unsigned char b[SETTINGS_SIZE];
    for (unsigned char fill : {0x00, 0x7F, 0xFF}) {
        SCOPED_TRACE(fill);
        memset(b, fill, sizeof b);
        WriteRaw(path, b, sizeof b);
        ASSERT_EQ(ReadSettings(), 1);
        EXPECT_LT(strlen(Settings.Log[0].File), sizeof Settings.Log[0].File);
        EXPECT_LT(strlen(Settings.StationName), sizeof Settings.StationName);
        EXPECT_LT(strlen(Settings.DialString), sizeof Settings.DialString);
        EXPECT_GE(Settings.CduPort, 0);
        EXPECT_LT(Settings.CduPort, 5);
        EXPECT_GE(Settings.DataPort, 0);
        EXPECT_LT(Settings.DataPort, 5);
        EXPECT_GE(Settings.CduBaud, 0);
        EXPECT_LT(Settings.CduBaud, 6);
        EXPECT_GE(Settings.DataBaud, 0);
        EXPECT_LT(Settings.DataBaud, 6);
    }
}

TEST_F(SettingsTest, ApplySettingsDerivesTheRunTimeFlags) {
    // In IM mode the data port is derived and the given one ignored: CduPort 0 yields DataPort 1,
    // and CduPort 1 yields 0, always the other of the two. In the CDU, DataPort 2 means data on
    // the CDU's own port, so port 1 is unused unless a replay feeds it, as in the third row.
    struct { const char* label; int im; int16_t cdu, data; int replay1; uint8_t use0, use1; int16_t doc, wantData; } cases[] = {
        {"CDU, data on COM2",      0, 0, 1, 0, 1, 1, 0, 1},
        {"CDU, data on CDU port",  0, 0, 2, 0, 1, 0, 1, 2},
        {"CDU, none, replay 1",    0, 2, 2, 1, 0, 1, 1, 2},
        {"IM, nav on COM1",        1, 0, 0, 0, 1, 1, 1, 1},
        {"IM, nav on COM2",        1, 1, 1, 0, 1, 1, 1, 0},
    };
    int16_t saved = ImMode;
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        SettingsDefaults(&Settings);
        ImMode = (int16_t)c.im;
        Settings.CduPort = c.cdu;
        Settings.DataPort = c.data;
        // The replay flag lies outside Settings, so the row sets it itself; it is cleared again at
        // the end of the test.
        ReplaySource[1].Active = (uint8_t)c.replay1;
        ApplySettings();
        EXPECT_EQ(PortInUse[0], c.use0);
        EXPECT_EQ(PortInUse[1], c.use1);
        EXPECT_EQ(Settings.DataOnControlPort, c.doc);
        EXPECT_EQ(Settings.DataPort, c.wantData);
    }
    ImMode = 1;
    SettingsDefaults(&Settings);
    ApplySettings();
    EXPECT_EQ(Settings.TruthLat, 0.0);
    EXPECT_EQ(Settings.WayPointLat, 0.0);
    EXPECT_EQ(Settings.WayPointDisplay, 1);
    ImMode = saved;
    ReplaySource[1].Active = 0;
}

// ---- files that exist but cannot be used ----------------------------------

std::string ReadAll(const std::string& path) {
    // "(none)" tells a missing file from an empty one. On Linux a folder can be opened this way
    // but yields no bytes, so it reads as "". The plain fopen does not go through PlatSys, so the
    // content stays visible while a test has replaced the program's own open.
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return "(none)";
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    fclose(f);
    return s;
}

// The screen while an error box waits, and the key that closes it.
std::string BoxSeen;
// Installed as KeyWaitCycle, so it runs while a box waits for its key. The screen is copied before
// the key is pushed, since the box is gone once it is answered. It ends with BackgroundCycle, the
// usual value of the hook.
void CaptureBoxAndAnswer() {
    // Room for each row with its line end, and for the final zero.
    char text[CON_ROWS * (CON_COLS + 1) + 1];
    ConDumpText(text, sizeof text);
    BoxSeen = text;
    PlatKeyQueuePush(' ');
    BackgroundCycle();
}

// The stream gets one byte less than the zeroed buffer, so the text always ends in a zero. It is
// complete only after fclose has flushed it; the returned string is a copy, so the next call may
// reuse the buffer.
std::string ExitReport() {
    static char text[16384];
    memset(text, 0, sizeof text);
    FILE* f = fmemopen(text, sizeof text - 1, "w");
    ReportSettingsAtExit(f);
    fclose(f);
    return text;
}

// Refuses only opens for reading. Opens for writing still work, so a file that survives was spared
// by WriteSettings and not by this function. O_RDONLY is 0 on Linux and cannot be tested as a bit,
// hence the O_ACCMODE mask.
int DenyReading(const char* path, int flags, int mode) {
    if ((flags & O_ACCMODE) == O_RDONLY) { errno = EACCES; return -1; }
    return open(path, flags, mode);
}

// folder is 0 or 1, so that it can be compared with S_ISDIR at the end; reason is the system's
// text for the error.
struct UnreadableCase { const char* label; int folder; const char* reason; };
static const UnreadableCase UnreadableCases[] = {
    {"another user's file", 0, "Permission denied"},
    {"a folder",            1, "Is a directory"},
};

// Run on the defaults, say once why, never write over it, and tell at exit
// that changed settings were not saved.
TEST_F(SettingsTest, AFileThatCannotBeReadIsNeverWrittenOver) {
    for (const UnreadableCase& c : UnreadableCases) {
        SCOPED_TRACE(c.label);
        // Each case needs a new folder: mkdir would fail on the file that the case before left
        // under the same name.
        path = TempPath("CDU.DEF");
        BuildSettingsFileName("x", path.c_str());
        unsigned char b[SETTINGS_SIZE];
        Settings.Scale = 77;
        SettingsToBytes(&Settings, b);
        if (c.folder) ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
        else WriteRaw(path, b, sizeof b);
        std::string before = ReadAll(path);
        // Only the file case replaces the open call; a folder is refused without help.
        PlatSys.Open = c.folder ? PlatSys.Open : DenyReading;
        SettingsDefaults(&Settings);
        EXPECT_EQ(ReadSettings(), 0);
        EXPECT_EQ(Settings.Scale, 30) << "the defaults";
        KeyWaitCycle = CaptureBoxAndAnswer;
        BoxSeen.clear();
        ReportSettingsReadFault();
        EXPECT_NE(BoxSeen.find("Can not read " + path + "."), std::string::npos) << BoxSeen;
        EXPECT_NE(BoxSeen.find(c.reason), std::string::npos) << BoxSeen;
        // Cleared so that a second box would show: the hook is still installed and would fill it
        // again.
        BoxSeen.clear();
        ReportSettingsReadFault();
        EXPECT_EQ(BoxSeen, "") << "told once";
        KeyWaitCycle = BackgroundCycle;
        EXPECT_EQ(ExitReport(), "") << "nothing changed, nothing lost";
        // Until now the settings equal the defaults in use and the exit report is empty. This
        // change is what gets lost, so the report must now name the file and the reason.
        Settings.Scale = 50;
        EXPECT_EQ(WriteSettings(), 0);
        PlatSysReset();
        EXPECT_EQ(ReadAll(path), before);
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        // ReadAll gives "" for a folder and for an empty file alike, so the kind is checked
        // separately.
        EXPECT_EQ(S_ISDIR(st.st_mode) ? 1 : 0, c.folder);
        std::string report = ExitReport();
        EXPECT_NE(report.find("settings not saved: " + path + " could not be read (" + c.reason + ")"),
                  std::string::npos) << report;
    }
}

// A file of another size is moved aside whole before the defaults replace it.
TEST_F(SettingsTest, ADamagedFileIsKeptBesideAsBad) {
    std::string damaged(637, 'q');
    WriteRaw(path, damaged.data(), damaged.size());
    EXPECT_EQ(ReadSettings(), 0);
    EXPECT_EQ(ReadAll(path + ".bad"), damaged);
    // The file was moved, not copied, so its name is free for the defaults.
    EXPECT_EQ(ReadAll(path), "(none)");
    ASSERT_EQ(WriteSettings(), 1);
    EXPECT_EQ(ReadAll(path).size(), (size_t)SETTINGS_SIZE);
    std::string report = ExitReport();
    EXPECT_NE(report.find("had 637 bytes, not 636: it is kept as " + path + ".bad"), std::string::npos) << report;
    // A single line: the write that succeeded adds no "settings not saved" to the report.
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << report;

    // When it cannot be moved aside it is not written over either.
    WriteRaw(path, "short", 5);
    PlatSys.Rename = FailRename;
    EXPECT_EQ(ReadSettings(), 0);
    PlatSysReset();
    // Rename works again by now, so the refusal comes from what ReadSettings remembered about the
    // file.
    EXPECT_EQ(WriteSettings(), 0);
    EXPECT_EQ(ReadAll(path), "short");
}

// The link stays a link; its target is what is read, written and kept aside.
TEST_F(SettingsTest, ASymbolicLinkKeepsPointingAtTheFileWritten) {
    std::string dir = path.substr(0, path.rfind('/'));
    std::string link = dir + "/link.DEF", target = dir + "/real.DEF";
    // The link text is relative, so it resolves against the link's own folder. The target does not
    // exist yet: the first pass creates it through the link, the second replaces it.
    ASSERT_EQ(symlink("real.DEF", link.c_str()), 0);
    BuildSettingsFileName("x", link.c_str());
    for (const char* stage : {"dangling link", "existing target"}) {
        SCOPED_TRACE(stage);
        Settings.Scale = 55;
        ASSERT_EQ(WriteSettings(), 1);
        struct stat st;
        // lstat looks at the link itself where stat would follow it. Renaming the temporary file
        // onto the link's name would leave a regular file here.
        ASSERT_EQ(lstat(link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(ReadAll(target).size(), (size_t)SETTINGS_SIZE);
        SettingsDefaults(&Settings);
        ASSERT_EQ(ReadSettings(), 1);
        EXPECT_EQ(Settings.Scale, 55);
    }
    WriteRaw(target, "damaged", 7);
    EXPECT_EQ(ReadSettings(), 0);
    // The name kept aside is made from the target's path, not from the link's.
    EXPECT_EQ(ReadAll(target + ".bad"), "damaged");
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    // A link to itself is refused with the system's reason, never followed for ever.
    std::string loop = dir + "/loop.DEF";
    // The link names itself, so opening it fails with ELOOP, whose text is looked for in the box.
    ASSERT_EQ(symlink("loop.DEF", loop.c_str()), 0);
    BuildSettingsFileName("x", loop.c_str());
    KeyWaitCycle = CaptureBoxAndAnswer;
    BoxSeen.clear();
    EXPECT_EQ(WriteSettings(), 0);
    KeyWaitCycle = BackgroundCycle;
    EXPECT_NE(BoxSeen.find("Too many levels of symbolic links"), std::string::npos) << BoxSeen;
}

// The write error box shortens the path, never the system's reason.
TEST_F(SettingsTest, TheWriteErrorBoxKeepsTheSystemsReason) {
    // 13 + 50 + 20 = 83 characters of path, in a folder that does not exist.
    std::string missing = "/nonexistent/" + std::string(50, 'n') + "/.config/cdu/cdu.DEF";
    BuildSettingsFileName("x", missing.c_str());
    KeyWaitCycle = CaptureBoxAndAnswer;
    BoxSeen.clear();
    EXPECT_EQ(WriteSettings(), 0);
    KeyWaitCycle = BackgroundCycle;
    // The wanted text begins in the last part of the path, so whatever is cut must come off the
    // front; the exit report below carries the path whole.
    EXPECT_NE(BoxSeen.find(".config/cdu/cdu.DEF to disc.: No such file or directory"), std::string::npos) << BoxSeen;
    std::string report = ExitReport();
    EXPECT_NE(report.find("settings not saved: Can not write " + missing + " to disc.: No such file or directory"),
              std::string::npos) << report;
}

// The disk fills in the middle of the write: the file on disk stays the
// earlier one, whole, and the box gives the system's reason.
ssize_t WriteHalfThenFull(int fd, const void* buf, size_t count) {
    // Even calls take at most 100 bytes and odd ones fail. Given 636 bytes, the first call writes
    // 100 and the attempt to write the rest meets the full disk. The count is never reset, but
    // such a pair leaves it even for the next write.
    static int calls;
    if (calls++ % 2 == 0) return write(fd, buf, count < 100 ? count : 100);
    errno = ENOSPC;
    return -1;
}

TEST_F(SettingsTest, ADiskThatFillsMidWriteKeepsTheEarlierFile) {
    ASSERT_EQ(WriteSettings(), 1);
    std::string before = ReadAll(path);
    Settings.Scale = 99;
    PlatSys.Write = WriteHalfThenFull;
    KeyWaitCycle = CaptureBoxAndAnswer;
    BoxSeen.clear();
    EXPECT_EQ(WriteSettings(), 0);
    KeyWaitCycle = BackgroundCycle;
    PlatSysReset();
    EXPECT_NE(BoxSeen.find("to disc.: No space left on device"), std::string::npos) << BoxSeen;
    EXPECT_EQ(ReadAll(path), before);
    // The partly written temporary file is removed as well.
    EXPECT_EQ(ReadAll(path + ".tmp"), "(none)");
    EXPECT_NE(ExitReport().find("settings not saved"), std::string::npos);
    ASSERT_EQ(WriteSettings(), 1) << "room again: the next write goes through";
    // A write that succeeds clears the earlier failure, so nothing is left to report at exit.
    EXPECT_EQ(ExitReport(), "");
}

// A name that would not fit is not cut into another file's name.
TEST_F(SettingsTest, ASettingsPathTooLongIsNeverCut) {
    // Nine characters longer than SETTINGS_PATH_MAX, counting "/tmp/" and ".DEF".
    std::string deep = "/tmp/" + std::string(SETTINGS_PATH_MAX, 'p') + ".DEF";
    BuildSettingsFileName("x", deep.c_str());
    EXPECT_EQ(ReadSettings(), 0);
    Settings.Scale = 12;
    EXPECT_EQ(WriteSettings(), 0);
    EXPECT_NE(ExitReport().find("File name too long"), std::string::npos);
}

TEST(SettingsFileName, FollowsTheProgramPath) {
    // With neither a program path nor a given name, the bare default name is used.
    BuildSettingsFileName("", 0);
    EXPECT_STREQ(SettingsFileName, "CDU.DEF");
    BuildSettingsFileName("/some/where/cdu", 0);   // /proc/self/exe wins over argv[0]
    const char* base = strrchr(SettingsFileName, '/');
    ASSERT_TRUE(base);
    // The name comes from the running executable, so this holds only while the test program is
    // called test_app.
    EXPECT_STREQ(base + 1, "test_app.DEF");
    BuildSettingsFileName("cdu", "/tmp/other.DEF");
    EXPECT_STREQ(SettingsFileName, "/tmp/other.DEF");
}

// Only a program run from its build tree keeps its settings beside itself;
// an installed one uses the user's configuration folder, even when its own
// folder is writable (a package installed as root).
TEST(SettingsFileName, BesideTheProgramOnlyInItsBuildTree) {
    char self[SETTINGS_PATH_MAX];
    // readlink adds no final zero; the byte held back from its size leaves room for the one stored
    // below.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    std::string selfPath = self, selfDir = selfPath.substr(0, selfPath.rfind('/'));
    std::string writable = TestTempDir("installed"), config = TestTempDir("config");
    const char* saved = getenv("XDG_CONFIG_HOME");
    // Copied before setenv, which may invalidate the pointer getenv returned; afterwards saved
    // only tells whether the variable was set.
    std::string savedValue = saved ? saved : "";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    struct Case { const char* label; std::string program, want; };
    // The file takes the program's name, but the folder stays cdu for both programs: cdu-im gives
    // cdu/cdu-im.DEF.
    const Case cases[] = {
        {"run from its build tree", selfPath, selfDir + "/test_app.DEF"},
        {"installed in a writable folder", writable + "/cdu", config + "/cdu/cdu.DEF"},
        {"installed in /usr/bin", "/usr/bin/cdu-im", config + "/cdu/cdu-im.DEF"},
    };
    for (const Case& c : cases) {
        BuildSettingsFileNameFor(c.program.c_str());
        // EXPECT, not ASSERT: the loop has to reach the lines that restore the environment.
        EXPECT_EQ(std::string(SettingsFileName), c.want) << c.label;
    }
    if (saved) setenv("XDG_CONFIG_HOME", savedValue.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
