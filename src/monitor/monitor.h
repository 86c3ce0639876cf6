// The integrity monitor: error statistics of the Navigator's positions
// against the truth position, the once-a-minute data file record, the
// statistics, truth position and user warning screens, and the automatic user
// warnings that the Reference Station broadcasts as sentence 051.
// Runs in the IM program only; MonitorInit does nothing in the CDU program.
#pragma once
#include <cstdint>

// Puts this subsystem's routines into the program's seams (decoders, menu
// actions, background-cycle hooks). Run once at start-up, after the receiver
// data's own registration and before the settings are read.
void MonitorInit();

// ---- statistics (imstats.cpp) ------------------------------------------------

enum { IM_COMPONENTS = 3, IM_PERIODS = 4 };
enum { IM_NORTH = 0, IM_EAST = 1, IM_UP = 2 };
enum { IM_MINUTE = 0, IM_HOUR = 1, IM_DAY = 2, IM_WEEK = 3 };
enum { IM_RECORD_SIZE = 319, IM_STATS_OFFSET = 47, IM_STATS_TEXT = 270, IM_RESET_TEXT = 17 };
enum { IM_LOG_CHANNEL = 4 };          // log channel of the integrity monitor data file
enum { SCR_IM_STATISTICS = 13 };      // CurrentScreen of the statistics screen

struct ErrorCell {
    int32_t Count;        // samples in the period so far
    int32_t OutCount;     // samples beyond the threshold
    double  Mean;         // metres
    double  Variance;     // square metres, divisor Count - 1
    double  MaxError;     // the signed error of largest magnitude, metres
};
extern ErrorCell ErrorStats[IM_COMPONENTS][IM_PERIODS];

struct ImDateRec { int16_t Day, Month, Year; };
extern ImDateRec ImDate;                          // from the last 533 of port 0
extern char ImRecord[IM_RECORD_SIZE];             // no terminating NUL
extern char LastResetText[IM_RESET_TEXT + 1];

// Every port 0 sentence of the IM program, after its decoder.
void ImSentenceHook(int id, const char* text, char* fields[], int count);
void ResetImStatistics();
void FormatImStatistics();
void ShowImStatistics();
// Adds one sample of each component to its four period cells; an error that
// is not finite or beyond any distance on Earth is left out (no-value markers).
void AccumulateImErrors(const double errors[IM_COMPONENTS]);

// Writes the record to the data file; gives 1 when it was written. The log
// channels' writer; tests put their own here.
extern int (*ImRecordWriter)(int channel, const char* data, int length);

// ---- automatic user warnings (warning.cpp) -----------------------------------

enum { WARNING_TEXT_SIZE = 80 };
extern int16_t LastSentCondition, PendingCondition;
extern double  PendingSince, LastSentTime;
// The pending sentence of the reference station link.
extern char    WarningText[WARNING_TEXT_SIZE];
extern int16_t WarningSentenceId;
extern uint8_t WarningRequested;
extern const char* const WarningConditionTexts[3];

// Run once per background cycle.
void GenerateUserWarning();
// Puts the warning state back to its start values.
void ResetUserWarning();
// Asks for the pending sentence to be delivered to the Reference Station.
// Without the modem link it is queued on port 1 at once; the modem link puts
// its own request here (it delivers when its state allows).
extern void (*WarningDeliveryHook)();
void DeliverWarningDirectly();

// The settings of a first run with simulated units: the truth position is the
// simulated Navigator's base position and the warnings are on.
void ImSimulationDefaults();

// ---- screens (imscreens.cpp) -------------------------------------------------

int TruthPositionForm(int16_t);
int winlogim(int16_t);
int UserWarningForm(int16_t);
struct UncoverRec;
// Shows the statistics screen's current values when a popup over it closes.
void StatisticsUncovered(const UncoverRec& uncovered);
// The plot's set-up after the truth position (the plot centre) was changed in
// the truth position form (tests count it here).
extern void (*TruthMovedHook)();
