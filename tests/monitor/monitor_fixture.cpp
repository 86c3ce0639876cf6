// The integrity monitor's test fixture (see monitor_fixture.h).
#include "monitor_fixture.h"
#include "app/cycle.h"
#include "app/menu.h"
#include "app/mode.h"
#include "app/settings.h"
#include "app/startup.h"
#include "monitor/monitor.h"
#include "protocol/dispatch.h"
#include "tui/screen.h"
#include "receiver/state.h"
#include <math.h>
#include <stdio.h>
#include <string.h>

// Sets the integrity monitor up for a test and feeds it sentences without a serial port. ImReceive
// passes a sentence to its decoder and then to ImSentenceSeam, and records for channel 4 end up in
// this list through CaptureRecord. SetUp keeps the hooks, the writer and three menu actions that
// TearDown puts back, so that later tests find them unchanged.
std::vector<std::string> RecordsWritten;
static constexpr double PI = 3.141592653589793;
static constexpr double R = 6378137.0;

static int CaptureRecord(int channel, const char* data, int length) {
    if (channel != 4) return 0;
    RecordsWritten.emplace_back(data, length);
    return 1;
}

double TruthLatPlus(double north) { return TEST_TRUTH_LAT_DEG * PI / 180 + north / R; }
double TruthLonPlus(double east) {
    // A metre east spans a larger angle than a metre north: the cosine of 59.9 degrees is about
    // 0.50, so roughly twice as much.
    return TEST_TRUTH_LON_DEG * PI / 180 + east / (R * cos(TEST_TRUTH_LAT_DEG * PI / 180));
}

void ImReceive(int id, const char* body) {
    // The fields are split in the copy b, so that a still holds the whole sentence for the decoder
    // and the monitor.
    char a[256], b[256];
    snprintf(a, sizeof a, "$PXKRG,%03d%s%s", id, *body ? "," : "", body);
    memcpy(b, a, sizeof b);
    char* fields[MAX_FIELDS];
    int count = SplitFields(b, fields, MAX_FIELDS);
    const SentenceHandler* h = FindSentenceHandler(id);
    if (h && *h->Decoder) (*h->Decoder)(a, fields, count, 0, 0);
    if (ImSentenceSeam) ImSentenceSeam(id, a, fields, count);
}

static void (*SavedWarningHook)();
static int (*SavedWriter)(int, const char*, int);
static void (*SavedDelivery)();
static void (*SavedResetHook)();
static MenuAction SavedActions[3];

void MonitorTest::SetUp() {
    ReceiverTest::SetUp();
    // Saved before MonitorInit runs, so that these are the values from before the monitor was
    // registered.
    SavedWarningHook = UserWarningHook;
    SavedResetHook = ImStatisticsResetHook;
    for (int i = 0; i < 3; i++) SavedActions[i] = MenuActions[ACT_TRUTH + i];
    SavedWriter = ImRecordWriter;
    SavedDelivery = WarningDeliveryHook;
    ImMode = 1;
    MonitorInit();
    // Set after MonitorInit so that the capture is the writer in force during the test.
    ImRecordWriter = CaptureRecord;
    RecordsWritten.clear();
    Settings.TruthLat = TEST_TRUTH_LAT_DEG * PI / 180;
    Settings.TruthLon = TEST_TRUTH_LON_DEG * PI / 180;
    Settings.TruthHeight = TEST_TRUTH_HEIGHT;
    ApplySettings();
    UnitState[0].TimeSettingsKnown = 1;
    UnitState[0].TimeMode = 0;
    UnitState[0].LocalOffset = 0;
    CurrentScreen = 6;
    ResetImStatistics();
    memset(ErrorStats, 0, sizeof ErrorStats);
}

void MonitorTest::TearDown() {
    ImMode = 0;
    ImSentenceSeam = nullptr;
    UserWarningHook = SavedWarningHook;
    ImStatisticsResetHook = SavedResetHook;
    for (int i = 0; i < 3; i++) MenuActions[ACT_TRUTH + i] = SavedActions[i];
    WarningDeliveryHook = SavedDelivery;
    ImRecordWriter = SavedWriter;
    ReceiverTest::TearDown();
}
