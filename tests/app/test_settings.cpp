// The settings file at the byte level: defaults at their offsets, the size
// rule, the round trip, a failed write, and files of arbitrary content.
#include <gtest/gtest.h>
#include "app/settings.h"
#include "app/fatal.h"
#include "platform/files.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include <errno.h>
#include <float.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>

namespace {

std::string TempPath(const char* name) {
    char dir[] = "/tmp/cdu-settings-XXXXXX";
    std::string d = mkdtemp(dir);
    return d + "/" + name;
}

void WriteRaw(const std::string& path, const void* data, size_t n) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(data, 1, n, f);
    fclose(f);
}

template <typename T> T At(const unsigned char* b, int off) { T v; memcpy(&v, b + off, sizeof v); return v; }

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
    for (int c = 0; c < 5; c++) {
        SCOPED_TRACE(c);
        EXPECT_EQ(At<float>(b, c * 48), 0.0f);
        EXPECT_EQ(b[c * 48 + 4], 0);
        EXPECT_STREQ((const char*)b + c * 48 + 5, logs[c]);
        EXPECT_EQ(b[c * 48 + 45], 0);
        EXPECT_EQ(At<int16_t>(b, c * 48 + 46), 3);
    }
    struct { int off; int16_t want; } words[] = {
        {242, 0}, {244, 1}, {246, 4}, {248, 4}, {250, 1}, {252, 0}, {254, 60}, {256, 30},
        {384, 0}, {386, 0}, {388, 60}, {390, 2}};
    for (auto& w : words) EXPECT_EQ(At<int16_t>(b, w.off), w.want) << "offset " << w.off;
    EXPECT_EQ(b[240], 0);
    EXPECT_EQ(At<double>(b, 258), 0.0);
    EXPECT_EQ(At<double>(b, 266), 15.0);
    EXPECT_EQ(At<double>(b, 274), 15.0);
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
    EXPECT_EQ(memcmp(b + 586, "3.11  \0\0\0\0", 10), 0);
    EXPECT_EQ(b[596], 0);
}

TEST_F(SettingsTest, OnlyAFileOfExactly636BytesIsTaken) {
    unsigned char b[SETTINGS_SIZE + 1];
    SettingsToBytes(&Settings, b);
    b[SETTINGS_SIZE] = 0;
    b[246] = 2;   // a recognisable change: CDU baud index 2
    struct { const char* label; size_t size; int16_t want; int16_t baud; } cases[] = {
        {"635 bytes", 635, 0, 4}, {"637 bytes", 637, 0, 4}, {"636 bytes", 636, 1, 2}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        SettingsDefaults(&Settings);
        WriteRaw(path, b, c.size);
        EXPECT_EQ(ReadSettings(), c.want);
        EXPECT_EQ(Settings.CduBaud, c.baud);
    }
    unlink(path.c_str());
    SettingsDefaults(&Settings);
    EXPECT_EQ(ReadSettings(), 0);
}

TEST_F(SettingsTest, RoundTripKeepsEveryByteAndTheFileIsPrivate) {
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
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    unsigned char written[SETTINGS_SIZE], onDisc[SETTINGS_SIZE];
    SettingsToBytes(&Settings, written);
    ASSERT_EQ(PlatReadWholeFile(path.c_str(), onDisc, SETTINGS_SIZE), SETTINGS_SIZE);
    EXPECT_EQ(memcmp(written, onDisc, SETTINGS_SIZE), 0);
    SettingsDefaults(&Settings);
    ASSERT_EQ(ReadSettings(), 1);
    EXPECT_EQ(Settings.CduPort, 3);
    EXPECT_EQ(Settings.TruthHeight, 123.25);
    EXPECT_STREQ(Settings.Password1, "secret");
    EXPECT_STREQ(Settings.StationName, "North Pier");
    EXPECT_EQ(Settings.Log[2].MaxSize, 1.5f);
}

int FailRename(const char*, const char*) { errno = EACCES; return -1; }

TEST_F(SettingsTest, AFailedWriteKeepsTheBlockAndTheOldFile) {
    ASSERT_EQ(WriteSettings(), 1);
    Settings.Scale = 99;
    PlatSys.Rename = FailRename;
    PlatKeyQueuePushAt(' ', PlatMillis() + 200);   // answers the error box
    EXPECT_EQ(WriteSettings(), 0);
    EXPECT_EQ(Settings.Scale, 99);
    PlatSysReset();
    SettingsDefaults(&Settings);
    ASSERT_EQ(ReadSettings(), 1);
    EXPECT_EQ(Settings.Scale, 30);   // the earlier file is intact
    EXPECT_NE(access((path + ".tmp").c_str(), F_OK), 0);
}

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

TEST(SettingsFileName, FollowsTheProgramPath) {
    BuildSettingsFileName("", 0);
    EXPECT_STREQ(SettingsFileName, "CDU.DEF");
    BuildSettingsFileName("/some/where/cdu", 0);   // /proc/self/exe wins over argv[0]
    const char* base = strrchr(SettingsFileName, '/');
    ASSERT_TRUE(base);
    EXPECT_STREQ(base + 1, "test_app.DEF");
    BuildSettingsFileName("cdu", "/tmp/other.DEF");
    EXPECT_STREQ(SettingsFileName, "/tmp/other.DEF");
}

}  // namespace
