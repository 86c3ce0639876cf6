// The Initialization screen (position, time, operating mode, resets and the
// almanac upload) and the beacon screens against a simulated unit.
#include "screen_harness.h"
#include "app/settings.h"
#include "platform/files.h"
#include "protocol/periodic.h"
#include "receiver/config.h"
#include "receiver/ident.h"
#include "receiver/state.h"
#include "screens/beacon.h"
#include "screens/initscreen.h"
#include "simunit.h"
#include "tui/form.h"
#include "tui/keys.h"
#include "tui_harness.h"
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const int TAB = KEY_TAB, ENTER = KEY_ENTER, ESC = KEY_ESC, SP = ' ', DEL = KEY_DEL;
const char* const LatHelp = "Antenna center Latitude";


class InitTest : public ScreenTest {
protected:
    void TearDown() override {
        PlatSysReset();
        if (!Dir.empty()) {
            std::string cmd = "rm -rf '" + Dir + "'";
            if (system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
        }
        ScreenTest::TearDown();
    }
    std::string TempDir() {
        char dir[] = "/tmp/cdu-almanac-XXXXXX";
        Dir = mkdtemp(dir);
        return Dir;
    }
    // Lines the unit received that start with prefix.
    int ReceivedStarting(const char* prefix) {
        int n = 0;
        for (int i = 0; i < SimUnitReceivedCount(Unit); i++)
            if (std::string(SimUnitReceivedLine(Unit, i)).rfind(prefix, 0) == 0) n++;
        return n;
    }
    std::string Dir;
};

TEST_F(InitTest, PositionAndHeightTravelInOneSentence) {
    StartWith("2612");
    static const KeyStep steps[] = {
        {LatHelp, {'S', TAB, TAB, TAB, 0}},
        {"Antenna center height", {'5', ENTER, 0}},
        {"Antenna center height", {ESC, 0}},
        {0, {0}},
    };
    Run(Initialization, steps);
    EXPECT_EQ(StepsLeft(), 0) << Screen();
    std::vector<std::string> sent = Commands();
    ASSERT_EQ(sent.size(), 1u) << ::testing::PrintToString(sent);
    EXPECT_EQ(sent[0].substr(0, 15), "$PXKRG,000,,,,,") << sent[0];
    EXPECT_EQ(FieldOf(sent[0], 6), "S") << sent[0];
    EXPECT_EQ(FieldOf(sent[0], 9).substr(0, 1), "5") << sent[0];
}

// A date without a time is refused and the screen goes back to the form at
// once, every change still marked: a reload (which the height reference sent
// in the same pass would ask for) would drop them.
TEST_F(InitTest, ADateWithoutATimeKeepsTheChangesMarked) {
    StartWith("2612");
    static const KeyStep steps[] = {
        {LatHelp, {TAB, TAB, SP, TAB, TAB, '0', '1', '0', '2', '2', '0', '2', '4', ENTER, 0},
         [] { PositionForm.Time = NOVAL_TIME; }},
        {"Both time and date must be defined.", {ENTER, 0}},
        {"Current Date", {ESC, 0}},
        {"Changed field(s) have not been sent.", {ESC, 0}},
        {0, {0}},
    };
    Run(Initialization, steps);
    EXPECT_EQ(StepsLeft(), 0) << Screen();
}

TEST_F(InitTest, On2600TheHeightReferenceIsShownOnly) {
    StartWith("2600");
    static const KeyStep steps[] = {
        {LatHelp, {TAB, TAB, 0}},
        {"Antenna center height", {ESC, 0}},
        {0, {0}},
    };
    Run(Initialization, steps);
    EXPECT_EQ(StepsLeft(), 0) << Screen();
    EXPECT_TRUE(InitForm[IN_HT_REFERENCE].flags & FF_READONLY);
    EXPECT_EQ(Screen().find("Operating Mode"), std::string::npos);
}

TEST_F(InitTest, AFactoryResetNotConfirmedSendsNothing) {
    StartWith("2612");
    static const KeyStep steps[] = {
        {LatHelp, {TAB, TAB, TAB, TAB, TAB, TAB, TAB, TAB, TAB, 0}},
        {"reset unit to Factory Defaults", {ENTER, 0}},
        {"Enter 'Y' to execute Cold Start,", {'n', 0}},
        {"reset unit to Factory Defaults", {ESC, 0}},
        {0, {0}},
    };
    Run(Initialization, steps);
    EXPECT_EQ(StepsLeft(), 0) << Screen();
    EXPECT_TRUE(Commands().empty());
}

// The unit restarts and is silent for a while: the screen waits for it and
// loads again, and the silence is not reported as lost communication.
TEST_F(InitTest, APowerOnResetIsWaitedFor) {
    StartWith("2612");
    static const KeyStep steps[] = {
        {LatHelp, {TAB, TAB, TAB, TAB, TAB, TAB, TAB, TAB, 0}},
        {"command a Power-On Reset", {ENTER, 0}},
        {"Enter 'Y' to execute Reset,", {'Y', 0}},
        {"@25", {0}},
        {"command a Power-On Reset", {ESC, 0}},
        {0, {0}},
    };
    Run(Initialization, steps);
    EXPECT_EQ(StepsLeft(), 0) << Screen();
    EXPECT_EQ(Commands(), std::vector<std::string>{"$PXKRG,018,W"});
    EXPECT_EQ(UnitState[0].CommLost, 0);
    EXPECT_EQ(Screen().find("communication lost"), std::string::npos);
}

// The unit comes back at its factory rate: the PC follows it there and
// brings it up again, with no false report of lost communication.
TEST_F(InitTest, AFactoryResetMovesThePortToTheFactoryRate) {
    StartWith("2612");
    Settings.CduBaud = 5;   // 19200
    static const KeyStep steps[] = {
        {LatHelp, {TAB, TAB, TAB, TAB, TAB, TAB, TAB, TAB, TAB, 0}},
        {"reset unit to Factory Defaults", {ENTER, 0}},
        {"Enter 'Y' to execute Cold Start,", {'y', 0}},
        {"@30", {0}},
        {"reset unit to Factory Defaults", {ESC, 0}},
        {0, {0}},
    };
    Run(Initialization, steps);
    EXPECT_EQ(StepsLeft(), 0) << Screen();
    std::vector<std::string> sent = Commands();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0], "$PXKRG,018,C");
    EXPECT_EQ(Settings.CduBaud, 4) << "9600 baud";
    EXPECT_EQ(UnitState[0].CommLost, 0);
    EXPECT_TRUE(UnitIdent[0].Identified);
}

TEST_F(InitTest, AReferenceStationModeChangesTheUnitType) {
    StartWith("7512nav");
    static const KeyStep steps[] = {
        {LatHelp, {TAB, TAB, TAB, TAB, TAB, TAB, TAB, TAB, 0}},
        {"Select Unit Operation Mode.", {SP, ENTER, 0}},
        {"Select Unit Operation Mode.", {ESC, 0}},
        {0, {0}},
    };
    Run(Initialization, steps);
    EXPECT_EQ(StepsLeft(), 0) << Screen();
    std::vector<std::string> sent = Commands();
    EXPECT_NE(std::find(sent.begin(), sent.end(), "$PXKRG,035,1,,,"), sent.end()) << ::testing::PrintToString(sent);
    EXPECT_EQ(UnitState[0].UnitType, UT_7512REF);
}

// ---- the almanac upload ----

const char* UploadPath;
int UploadResult;
int Upload(int16_t) {
    UploadResult = AlmanacUpload(UploadPath, 21, 50);
    return 0;
}

void WriteFile(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

std::string AlmanacLines(int n, int width = 0) {
    std::string s;
    for (int i = 1; i <= n; i++) {
        std::string line = "$ALM," + std::to_string(i);
        if (width) line += std::string(width - line.size() - 2, 'x');
        s += line + "\r\n";
    }
    return s;
}

int ReadCalls;
ssize_t FailSecondRead(int fd, void* buf, size_t n) {
    if (++ReadCalls == 2) return errno = EIO, -1;
    return read(fd, buf, n);
}

struct UploadCase {
    const char* label;
    const char* name;           // file name in the folder; "" for none at all
    std::string content;        // written unless the name is a folder ("dir")
    int failSecondRead;
    KeyStep steps[3];
    int wantLines;              // "$ALM" lines the unit got
    int wantResult;
    const char* wantEnd;        // at row 21, column 50
};

TEST_F(InitTest, AlmanacUploadOfEachKindOfFile) {
    const UploadCase cases[] = {
        {"ten lines", "alm.txt", AlmanacLines(10), 0, {{"@0", {0}}, {0, {0}}}, 10, 1, "Done sending    "},
        {"missing", "none.txt", "", 0, {{"No such file or directory", {ENTER, 0}}, {0, {0}}}, 0, 0, nullptr},
        {"a folder", "dir", "", 0, {{"Could not read", {ENTER, 0}}, {0, {0}}}, 0, 0, "Download aborted"},
        {"read error midway", "big.txt", AlmanacLines(100, 60), 1,
         {{"Input/output error", {ENTER, 0}}, {0, {0}}}, 68, 0, "Download aborted"},
        {"Esc at the first pause", "alm.txt", AlmanacLines(10), 0,
         {{"Sending line   1", {ESC, 0}}, {0, {0}}}, 0, 0, "Download aborted"},
        {"Esc at the second pause", "alm.txt", AlmanacLines(10), 0,
         {{"Sending line   5", {ESC, 0}}, {0, {0}}}, 4, 0, "Download aborted"},
        {"long lines go in pieces", "long.txt", AlmanacLines(5, 300), 0,
         {{"Sending line   9", {ESC, 0}}, {0, {0}}}, 0, 0, "Download aborted"},
        {"no name", "", "", 0, {{"No Almanac file defined", {ENTER, 0}}, {0, {0}}}, 0, 0, nullptr},
        {"a pipe", "pipe", "", 0, {{"Not a regular file", {ENTER, 0}}, {0, {0}}}, 0, 0, nullptr},
        {"replaying: says why", "alm.txt", AlmanacLines(10), 0,
         {{"Sending line   1", {0}, [] { ReplayActive = 1; }},
          {"Download aborted: replaying", {ENTER, 0}, [] { ReplayActive = 0; }}, {0, {0}}}, 0, 0, "Download aborted"},
    };
    for (const UploadCase& c : cases) {
        StartWith("2612");
        std::string dir = TempDir(), path = c.name[0] ? dir + "/" + c.name : "";
        if (std::string(c.name) == "dir") mkdir(path.c_str(), 0700);
        else if (std::string(c.name) == "pipe") mkfifo(path.c_str(), 0600);   // no writer: opening it would wait
        else if (!c.content.empty()) WriteFile(path, c.content);
        ReadCalls = 0;
        if (c.failSecondRead) PlatSys.Read = FailSecondRead;
        UploadPath = path.c_str();
        int before = ReceivedStarting("$ALM");
        Run(Upload, c.steps);
        PlatSysReset();
        WaitKeyFor(1.0f);   // the unit takes in what was sent last
        EXPECT_EQ(StepsLeft(), 0) << c.label << Screen();
        EXPECT_EQ(ReceivedStarting("$ALM") - before, c.wantLines) << c.label;
        EXPECT_EQ(UploadResult, c.wantResult) << c.label;
        if (c.wantEnd) {
            EXPECT_EQ(ScreenText(21, 50, 16), c.wantEnd) << c.label;
        }
        TearDown();
    }
}

// ---- beacon screens ----

const char* const Ch1Help = "for Ch 1, range";
const char* const Ch2Help = "for Ch 2, range";

// Frequencies are checked before anything is sent; the reset button goes
// alone and the screen stays as it is.
TEST_F(InitTest, ModulatorChecksThenSendsItsSetupAndResets) {
    StartWith("7412,beacon");
    static const KeyStep steps[] = {
        // bit rate 25, EDAC no, channel 1 off, 283.5 kHz, Mark, channel 2 off, 325.1 kHz
        {"Beacon Modulator is attached",
         {TAB, SP, TAB, SP, TAB, SP, TAB, '2', '8', '3', '.', '5', TAB, SP, TAB, SP, TAB, '3', '2', '5', '.', '1', ENTER, 0}},
        {"Channel 2 frequency must be between 283.5 and 325.0 KHz", {ENTER, 0}},
        {Ch2Help, {'3', '2', '5', '.', '0', ENTER, 0}},
        {Ch2Help, {TAB, ENTER, 0}},
        {"Issue Hardware Reset", {ESC, 0}},
        {0, {0}},
    };
    Run(ModulatorSetup, steps);
    EXPECT_EQ(StepsLeft(), 0) << Screen();
    std::vector<std::string> sent = Commands();
    ASSERT_EQ(sent.size(), 2u) << ::testing::PrintToString(sent);
    EXPECT_EQ(FieldOf(sent[0], 2), "CD414141CE0B13CF0CB2D0D2D4D9F0F4") << sent[0];
    EXPECT_EQ(sent[1], "$PXKRG,062");
}

// A carrier typed and left without Enter is the operator's until it is
// sent: the unit's periodic report meanwhile does not put its own back.
TEST_F(InitTest, AnEditLeftWithoutEnterSurvivesThePeriodicReport) {
    StartWith("7412,beacon");
    static const KeyStep steps[] = {
        {"Beacon Modulator is attached", {SP, ENTER, 0}},   // present: the unit reports its setup
        {"313.5", {TAB, TAB, TAB, TAB, '2', '9', '0', '.', '0', TAB, 0}},
        {"@21", {SP, ENTER, 0}, [] { EXPECT_EQ(ScreenText(15, 35, 5), "290.0"); }},   // two reports later
        {"@1", {ESC, 0}},
        {0, {0}},
    };
    Periodic(60, 10, 0);
    Run(ModulatorSetup, steps);
    EXPECT_EQ(StepsLeft(), 0) << Screen();
    static const KeyStep again[] = {{"Beacon Modulator is attached", {ESC, 0}}, {0, {0}}};
    Run(ModulatorSetup, again);
    EXPECT_EQ(ScreenText(15, 35, 5), "290.0") << "the unit took the typed carrier";
    Periodic(60, 0, 0);
}

TEST_F(InitTest, On2600TheReceiverCannotUseTheUserAlmanac) {
    StartWith("2600,beacon");
    static const KeyStep steps[] = {{"Beacon Receiver is attached", {ESC, 0}}, {0, {0}}};
    Run(BeaconRxSetup, steps);
    EXPECT_EQ(StepsLeft(), 0) << Screen();
    EXPECT_EQ(BeaconRxSetupForm[RX_AUTO_SELECT].prec, 2);
}

// The almanac the receiver heard, one beacon a row in the entry screen's columns.
TEST_F(InitTest, TheReceivedAlmanacIsShownInTheTableColumns) {
    StartWith("2612,beacon");
    static const KeyStep steps[] = {{"(KHz)", {ESC, 0}}, {0, {0}}};
    Run(BeaconAlmanacDisplay, steps);
    EXPECT_EQ(StepsLeft(), 0) << Screen();
    ASSERT_GT(ReceivedAlmanacCount, 0) << Screen();
    EXPECT_EQ(ScreenText(10, 4, 1), "N") << Screen();
    EXPECT_EQ(ScreenText(10 + ReceivedAlmanacCount, 4, 1), " ") << "rows past the count are blank";
}

TEST_F(InitTest, AnAlmanacRecordWithRangeZeroIsDropped) {
    StartWith("7512ref,beacon");
    static const KeyStep steps[] = {
        {"Latitude of Beacon transmitter", {TAB, TAB, 0}},
        {"Effective range of Beacon", {'0', DEL, DEL, DEL, ENTER, 0}},
        {"Effective range of Beacon", {ESC, 0}},
        {0, {0}},
    };
    Run(BeaconAlmanacEntryScreen, steps);
    EXPECT_EQ(StepsLeft(), 0) << Screen();
    std::vector<std::string> sent = Commands();
    ASSERT_EQ(sent.size(), 1u) << ::testing::PrintToString(sent);
    EXPECT_EQ(sent[0].substr(0, 11), "$PXKRG,041,");
    EXPECT_EQ(UserAlmanac[0].Range, NOVAL_INT);
}

}  // namespace

// A change of the operating mode that the unit leaves unanswered: the screen
// loads again and shows the mode the unit reports, not the blank of the
// identification asked for meanwhile.
static std::string ModeShown;
TEST_F(InitTest, TheOperatingModeIsShownAgainAfterAnUnansweredChange) {
    StartWith("7512nav");
    static SimUnit* unit;
    unit = Unit;
    static const KeyStep steps[] = {
        {LatHelp, {KEY_DOWN, KEY_DOWN, 0}},
        {"Select Unit Operation Mode.", {' ', KEY_ENTER, 0}, [] { SimUnitSetSilent(unit, 1); }},
        {"Waiting for acknowledgement", {KEY_ESC, 0}, [] { SimUnitSetSilent(unit, 0); }},
        {"@5", {KEY_ESC, 0}, [] { ModeShown = ScreenTest::Screen().substr(16 * 81 + 4, 20); }},
        {0, {0}},
    };
    Run(Initialization, steps);
    EXPECT_EQ(StepsLeft(), 0) << Screen();
    EXPECT_EQ(ModeShown.find("????"), std::string::npos) << ModeShown;
    EXPECT_TRUE(ModeShown.find("Navigator") != std::string::npos || ModeShown.find("Reference Station") != std::string::npos) << ModeShown;
}

// Download Almanac sets the unit's clock to its own time as it is now, not
// to the time the screen read when it opened.
static int32_t UnitTimeAtDownload;
TEST_F(InitTest, DownloadAlmanacSendsTheUnitsTimeOfNow) {
    StartWith("2612");
    static const KeyStep steps[] = {
        {LatHelp, {0}},
        {"@40", {TAB, TAB, TAB, TAB, TAB, TAB, TAB, TAB, TAB, TAB, TAB, 0}},
        {"Send Almanac File to unit", {ENTER, 0}, [] { UnitTimeAtDownload = DisplayTime; }},
        {"Could not open", {'x', 0}},
        {"Send Almanac File to unit", {ESC, 0}},
        {0, {0}},
    };
    Run(Initialization, steps);
    EXPECT_EQ(StepsLeft(), 0) << Screen();
    std::vector<std::string> sent = Commands();
    ASSERT_EQ(sent.size(), 1u) << ::testing::PrintToString(sent);
    std::string hms = FieldOf(sent[0], 4);
    ASSERT_EQ(hms.size(), 6u) << sent[0];
    int sentTime = std::stoi(hms.substr(0, 2)) * 3600 + std::stoi(hms.substr(2, 2)) * 60 + std::stoi(hms.substr(4, 2));
    EXPECT_NEAR(sentTime, UnitTimeAtDownload, 2) << sent[0];
}
