// The settings by name: what --show-settings prints, what --set takes and
// refuses (as the forms do), the round trip, and files that --set must not
// write over.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "app/cycle.h"
#include "app/mode.h"
#include "app/settings.h"
#include "app/settingsnames.h"
#include "tui/keys.h"
#include "tempdir.h"

namespace {

// open_memstream sets buf and len for good only at fclose, so the string is made after it. The
// buffer belongs to the caller and is freed here.
std::string Shown() {
    char* buf = nullptr;
    size_t len = 0;
    FILE* out = open_memstream(&buf, &len);
    ShowSettings(out);
    fclose(out);
    std::string text(buf, len);
    free(buf);
    return text;
}

// The value --show-settings gives for name; "?" when it lists no such name.
std::string ShownValue(const std::string& name) {
    // A line counts only if it starts with the name followed by " =", so a longer name with the
    // same beginning does not match. For "plot.scale = 30" the name has 10 characters and the
    // value starts at 13. A line with nothing after the sign gives "", which differs from the "?"
    // for a name that is not listed.
    std::istringstream lines(Shown());
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(name + " =", 0) != 0) continue;
        return line.size() > name.size() + 3 ? line.substr(name.size() + 3) : "";
    }
    return "?";
}

// The mode, Unattended and KeyWaitCycle are globals shared with the other tests of the program, so
// TearDown puts them back. Unattended together with the empty wait function keeps a refused value
// from waiting for a key that nobody presses.
struct SettingsNamesTest : testing::Test {
    void SetUp() override {
        ImMode = 0;
        SettingsDefaults(&Settings);
        ApplySettings();
        Unattended = 1;   // a box a check opens is a line, answered at once
        KeyWaitCycle = [] {};
    }
    void TearDown() override {
        Unattended = 0;
        KeyWaitCycle = BackgroundCycle;
        ImMode = 0;
        SettingsDefaults(&Settings);
    }
};

// Each --set as its form takes or refuses it: the value shown afterwards, or
// a part of the refusal.
TEST_F(SettingsNamesTest, SetChecksAsTheFormsCheck) {
    // With ok 1, want is the whole value shown afterwards under name. With ok 0, name is null and
    // want is a part of the refusal.
    struct Case { const char* label; int im; const char* set; int ok; const char* name; const char* want; };
    // Several rows sit just past a limit: the station name has 40 characters against 39, the
    // timeout 1000 has four against three, and a scale of 4 is one below the minimum. Others are
    // accepted but altered: a size of .05 becomes 0.0, a log file ending in .1 becomes .001, and
    // the blank in "D L.000" is dropped.
    static const Case Cases[] = {
        {"choice",                  0, "pc.cdu-baud=19200",        1, "pc.cdu-baud",     "19200"},
        {"choice in any case",      0, "pc.display-type=color",    1, "pc.display-type", "Color"},
        {"spaced as shown",         0, "pc.debug = Yes",           1, "pc.debug",        "Yes"},
        {"choice refused",          0, "pc.cdu-baud=115200",       0, nullptr, "the choices are 300, 1200, 2400"},
        {"later port needs debug",  0, "pc.cdu-port=COM3(5)",      0, nullptr, "pc.debug = Yes"},
        {"data port on CDU's port", 0, "pc.data-port=COM1",        0, nullptr, "the CDU Port's own COM port"},
        {"text",                    0, "pc.station-name=North Pier", 1, "pc.station-name", "North Pier"},
        {"text too long",           0, "pc.station-name=0123456789012345678901234567890123456789", 0, nullptr,
                                    "longer than the 39 characters"},
        {"number",                  0, "modem.dial-timeout=45",    1, "modem.dial-timeout", "45"},
        {"negative timeout is 0",   0, "modem.dial-timeout=-5",    1, "modem.dial-timeout", "0"},
        {"number too wide",         0, "modem.dial-timeout=1000",  0, nullptr, "longer than the 3 characters"},
        {"not a number",            0, "modem.max-retries=x",      0, nullptr, "not a number"},
        {"blank number keeps",      0, "modem.max-retries=",       1, "modem.max-retries", "2"},
        {"scale minimum",           0, "plot.scale=4",             0, nullptr, "Minimum plot scale is 5 meters"},
        {"small size is no limit",  0, "log.cdu.max-size=.05",     1, "log.cdu.max-size", "0.0"},
        {"latitude",                0, "waypoint.latitude=N 33 50.5", 1, "waypoint.latitude", "N 33 50.50000"},
        {"bad latitude",            0, "waypoint.latitude=Q 1",    0, nullptr, "does not take"},
        {"log file numbered",       0, "log.cdu.file=/tmp/RV.1",   1, "log.cdu.file", "/tmp/RV.001"},
        {"log file blanks",         0, "log.data.file=/tmp/D L.000", 1, "log.data.file", "/tmp/DL.000"},
        {"password masked",         0, "modem.password1=alpha",    1, "modem.password1", "********"},
        {"unknown name",            0, "pc.nothing=1",             0, nullptr, "no such setting"},
        {"IM setting in CDU",       0, "im.warnings=Yes",          0, nullptr, "no such setting"},
        {"IM port assignment",      1, "pc.com-ports=COM1 = Reference / COM2 = Navigator", 1, "pc.com-ports",
                                    "COM1 = Reference / COM2 = Navigator"},
        {"IM warnings",             1, "im.warnings=Yes",          1, "im.warnings",     "Yes"},
        {"IM truth height",         1, "im.truth-height=12.5",     1, "im.truth-height", "12.50"},
        {"IM threshold too wide",   1, "im.vertical-threshold=100.25", 0, nullptr, "longer than the 4 characters"},
        {"CDU setting in IM",       1, "pc.cdu-port=COM2",         0, nullptr, "no such setting"},
    };
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.label);
        ImMode = (int16_t)c.im;
        // The mode is set first, because ApplySettings derives its values from it; the defaults
        // remove what the row before has set.
        SettingsDefaults(&Settings);
        ApplySettings();
        char message[512] = "";
        ASSERT_EQ(SetSettingByName(c.set, message, sizeof message), c.ok) << message;
        if (c.ok) {
            EXPECT_EQ(ShownValue(c.name), c.want);
        }
        else EXPECT_NE(std::string(message).find(c.want), std::string::npos) << message;
    }
}

// A password is never printed; its mask given back keeps it.
TEST_F(SettingsNamesTest, PasswordIsMaskedAndTheMaskKeepsIt) {
    char message[256];
    ASSERT_TRUE(SetSettingByName("modem.password2=beta", message, sizeof message));
    // The whole output is searched, so the password may not turn up under any other name either.
    EXPECT_EQ(Shown().find("beta"), std::string::npos);
    // The mask text means "keep what is there". Stored as it stands, it would replace the password
    // whenever shown settings are given back.
    ASSERT_TRUE(SetSettingByName((std::string("modem.password2=") + MASKED_VALUE_TEXT).c_str(), message, sizeof message));
    EXPECT_STREQ(Settings.Password2, "beta");
}

// Every line of --show-settings, given back to --set, changes no byte.
TEST_F(SettingsNamesTest, ShownSettingsSetAgainChangeNothing) {
    // Run in both modes, since each lists names that the other refuses.
    for (int im = 0; im < 2; im++) {
        SCOPED_TRACE(im ? "cdu-im" : "cdu");
        ImMode = (int16_t)im;
        SettingsDefaults(&Settings);
        char message[512];
        // Values that a round trip could easily alter: leading blanks, a numbered log file, and a
        // password that is shown only as its mask.
        for (const char* set : {"pc.station-name=  Pier 4", "modem.password1=x1", "plot.horizontal-threshold=7.25",
                                "log.cdu.file=/tmp/C.007", "log.cdu.logging=Yes", "log.cdu.max-size=1.5"})
            ASSERT_TRUE(SetSettingByName(set, message, sizeof message)) << message;
        Settings.TruthLat = 0.59;   // a value with more digits than the form shows
        Settings.DisplayType = 7;   // a choice beyond the form's, as a damaged file may hold
        // Run before the copy is taken, so that the fields it derives are already settled in
        // before and do not count as a change made by setting.
        ApplySettings();
        unsigned char before[SETTINGS_SIZE], after[SETTINGS_SIZE];
        SettingsToBytes(&Settings, before);
        std::istringstream lines(Shown());
        std::string line;
        int sets = 0;
        while (std::getline(lines, line)) {
            // Blank lines and those starting with # are not settings, and --set is not given them.
            if (line.empty() || line[0] == '#') continue;
            ASSERT_TRUE(SetSettingByName(line.c_str(), message, sizeof message)) << line << ": " << message;
            sets++;
        }
        // Without this count, an empty listing would pass, as nothing would have been set.
        EXPECT_GT(sets, 25);
        SettingsToBytes(&Settings, after);
        // Compared byte by byte rather than in one memcmp, so that a failure names the offset and
        // with it the field.
        for (int i = 0; i < SETTINGS_SIZE; i++) EXPECT_EQ(before[i], after[i]) << "offset " << i;
    }
}

std::string FileBytes(const std::string& path) { return FileText(path); }

// The whole command on files: a missing file means the defaults; an
// unreadable or damaged file, or a refused value, leaves the file as it was.
TEST_F(SettingsNamesTest, CommandNeverWritesOverAFileItCanNotUse) {
    std::string dir = TestTempDir("setnames");
    ASSERT_NE(dir, "");
    // The status is 0 when the change was written, 1 when the file cannot be used and 2 when the
    // value is refused. size is the length expected afterwards; -1 skips that check for the
    // folder.
    struct Case { const char* label; const char* make; const char* set; int status; int size; };
    static const Case Cases[] = {
        {"missing file: defaults and the change", "none",    "pc.debug=Yes",  0, SETTINGS_SIZE},
        {"refused value",                         "good",    "plot.scale=1",  2, SETTINGS_SIZE},
        {"damaged file",                          "short",   "pc.debug=Yes",  1, 600},
        {"a folder, not a file",                  "folder",  "pc.debug=Yes",  1, -1},
    };
    int k = 0;
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.label);
        // A path for each case, so that no case meets the file or folder of another.
        std::string path = dir + "/s" + std::to_string(k++) + ".DEF";
        // Zero bytes, 600 of them for the damaged file; the good one is overwritten with the
        // defaults below, the full SETTINGS_SIZE of them.
        std::string made(strcmp(c.make, "short") == 0 ? 600 : SETTINGS_SIZE, '\0');
        if (strcmp(c.make, "good") == 0) {
            SettingsDefaults(&Settings);
            SettingsToBytes(&Settings, (unsigned char*)&made[0]);
        }
        if (strcmp(c.make, "folder") == 0) {
            ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
        }
        else if (strcmp(c.make, "none") != 0) {
            FILE* f = fopen(path.c_str(), "wb");
            ASSERT_TRUE(f);
            fwrite(made.data(), 1, made.size(), f);
            fclose(f);
        }
        std::string before = FileBytes(path);
        // The command takes its settings as an array of char pointers, as main gets its arguments,
        // hence the cast.
        char* sets[] = {(char*)c.set};
        EXPECT_EQ(SettingsCommand("cdu", path.c_str(), 0, 1, sets), c.status);
        KeyWaitCycle = [] {};
        std::string after = FileBytes(path);
        if (c.size >= 0) {
            EXPECT_EQ((int)after.size(), c.size);
        }
        // Applies to the refused value too: a good file must not be rewritten, not even with the
        // same settings, if that would change a byte.
        if (c.status != 0) {
            EXPECT_EQ(after, before);
        }
        struct stat st;
        // Unlike ReadSettings alone, which renames a file of the wrong size to .bad, the command
        // leaves even the damaged one under its own name.
        EXPECT_NE(stat((path + ".bad").c_str(), &st), 0) << "kept aside";
        if (c.status == 0) {
            // Offset 547 is 0 in the defaults, so a 1 shows that the change reached the file.
            EXPECT_EQ((unsigned char)after[547], 1) << "Enable DEBUG functions";
        }
    }
}

}  // namespace
