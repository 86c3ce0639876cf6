// The receiver state and its text tables (all texts exact, blanks included).
#include "receiver/state.h"
#include "app/mode.h"
#include "receiver/nmeaout.h"
#include "tui/fields.h"
#include <math.h>
#include <string.h>
#include "app/cycle.h"
#include "tui/screen.h"

// Holds the state that the rest of the program reads, gives it its start values and turns status
// codes into fixed-width texts. The unit clock is fed in two halves: UnitClockDate stores a day,
// UnitClockTime stores a time of day stamped with timenow, and UnitClockNow runs both forward to
// the present. ReceiverStateInit sets the records here back, using the same form resets that stand
// alone for callers.
UnitStateRec UnitState[2] = {
    {0, 0, 0, 0, 0.0, 1, 0, 4, UT_ALL},
    {0, 0, 0, 0, 0.0, 1, 0, 4, UT_ANY_REF},
};
int16_t CurrentPort;
uint8_t ResultsOnControlPort[2];
uint8_t PredictedOnControlPort[2];

NavFixRec NavFix;
int32_t DisplayTime;
UnitClockRec UnitClock = {NOVAL_DATE, NOVAL_TIME, 0.0};
BeaconStatusRec BeaconStatus;
ChannelRow ChannelRows[CHANNEL_COUNT + 1];

// Values go by position, so a new or moved field in the struct needs this list and the one in
// ResetNavParamsForm changed together.
NavParamsCopy NavParamsForm = {NOVAL_CHOICE, NOVAL_CHOICE, NOVAL_FLOAT, NOVAL_FLOAT,
                               NOVAL_INT, NOVAL_INT, NOVAL_INT, NOVAL_CHOICE, NOVAL_FLOAT};
PositionCopy PositionForm = {NOVAL_TIME, NOVAL_DOUBLE, NOVAL_DOUBLE, NOVAL_DOUBLE, NOVAL_DATE};
BeaconRxCopy BeaconRxForm = {NOVAL_CHOICE, NOVAL_CHOICE, NOVAL_CHOICE, NOVAL_DOUBLE,
                             NOVAL_CHOICE, NOVAL_CHOICE};

void ResetNavParamsForm() {
    NavParamsForm = {NOVAL_CHOICE, NOVAL_CHOICE, NOVAL_FLOAT, NOVAL_FLOAT,
                     NOVAL_INT, NOVAL_INT, NOVAL_INT, NOVAL_CHOICE, NOVAL_FLOAT};
}
void ResetPositionForm() { PositionForm = {NOVAL_TIME, NOVAL_DOUBLE, NOVAL_DOUBLE, NOVAL_DOUBLE, NOVAL_DATE}; }
void ResetBeaconRxForm() {
    BeaconRxForm = {NOVAL_CHOICE, NOVAL_CHOICE, NOVAL_CHOICE, NOVAL_DOUBLE, NOVAL_CHOICE, NOVAL_CHOICE};
}

// Searched by code, so the order is free. Fewer entries than STATUS_CODES would leave a null Code
// for strcmp.
const StatusText StatusTexts[STATUS_CODES] = {
    {"ACQ", "Sat Re-acquire "},
    {"ALT", "    Sat Select "},
    {"IAC", "   Initial Acq "},
    {"IDL", " No Satellites "},
    {"NAV", "Navigation     "},
    {"STS", "Search the Sky "},
    {"TRK", "Tracking       "},
    {"COR", "Corrections Out"},
};
const char* const UnknownStatusRef = "Unknown         ";
const char* const UnknownStatusNav = "Unknown        ";

// ORDER: by mode value 0..11.
const char* const NavModeTexts[NAV_MODES] = {
    "Not Nav  ", " ??? 1   ", " 2D GPS  ", " 3D GPS  ", "2D DGPS  ", "3D DGPS  ",
    " ??? 6   ", " ??? 7   ", " ??? 8   ", " ??? 9   ", "2D P-DGPS", "3D P-DGPS",
};
const char* const DynamicsTexts[DYNAMICS] = {
    "  Dynamic ", "   Static ", "Pos Known ", "  Dynamic ", "          ",
};
// ORDER: modes 51..58.
const char* const NavFailTexts[NAV_FAILURES] = {
    "     Too few sats  ", "    DOPs too high  ", "Nav STD too high   ", "Init Fix STD high  ",
    "Pos iter too high  ", "Veloc  iter. high  ", "3sat Start failed  ", "Init Fix restart   ",
};

const char* StatusTextOf(const char* code) {
    for (const StatusText& s : StatusTexts)
        if (strcmp(s.Code, code) == 0) return s.Text;
    return 0;
}

int ShownLayout() {
    // -1 lies below each TOP_ value, so a range test drops it before the layout indexes a table.
    if (TopWindowLayout == TOP_PLOT_PANEL && CurrentScreen != SCR_PLOT) return -1;
    return TopWindowLayout;
}

enum { SECONDS_PER_DAY = 86400, HALF_DAY = SECONDS_PER_DAY / 2 };
constexpr double CLOCK_RUN_MAX_S = 3650.0 * 86400.0;   // a longer run is a clock gone wrong

// A time of day that falls back by more than half a day has passed midnight:
// the date of the last 533 moves on with it.
void UnitClockTime(int32_t time) {
    // The unset time, 90000, fails this test too, so the clock runs on from the last usable
    // report.
    if (time < 0 || time >= SECONDS_PER_DAY) return;
    // Must compare before Time is overwritten. From 86395 to 3 the date moves on, as 3 < 43195;
    // from 40000 to 100 it stays, as 100 is not below -3200.
    if (UnitClock.Date != NOVAL_DATE && UnitClock.Time != NOVAL_TIME && time < UnitClock.Time - HALF_DAY)
        UnitClock.Date = (int16_t)(UnitClock.Date + 1);
    UnitClock.Time = time;
    UnitClock.At = timenow;
}

void UnitClockDate(int16_t date) {
    if (date != NOVAL_DATE) UnitClock.Date = date;
}

int UnitClockNow(int16_t* date, int32_t* time) {
    if (UnitClock.Date == NOVAL_DATE || UnitClock.Time == NOVAL_TIME) return 0;
    double elapsed = timenow - UnitClock.At;
    // Written as a negated test so that a NaN counts as no elapsed time, like a negative or
    // overlong run.
    if (!(elapsed >= 0.0) || elapsed > CLOCK_RUN_MAX_S) elapsed = 0.0;
    // May pass midnight: 86390 plus 20.4 s gives 86410, which is the next day at second 10.
    long t = UnitClock.Time + lround(elapsed);
    *date = (int16_t)(UnitClock.Date + t / SECONDS_PER_DAY);
    *time = (int32_t)(t % SECONDS_PER_DAY);
    return 1;
}

void ReceiverStateInit() {
    for (int p = 0; p < 2; p++) {
        UnitState[p] = UnitStateRec{};
        UnitState[p].CommLost = 1;
        UnitState[p].Dynamics = 4;
        ResultsOnControlPort[p] = 0;
        PredictedOnControlPort[p] = 0;
        NmeaSourceReset(p);
    }
    // Has to follow the loop, which zeroes UnitType.
    UnitState[0].UnitType = ImMode ? UT_ANY_NAV : UT_ALL;
    UnitState[1].UnitType = UT_ANY_REF;
    CurrentPort = 0;
    NavFix = NavFixRec{};
    DisplayTime = 0;
    UnitClock = UnitClockRec{NOVAL_DATE, NOVAL_TIME, 0.0};
    // Leaves Blanked and BlankDeadline at 0, so the first refresh with timenow above 0 blanks the
    // beacon cells.
    BeaconStatus = BeaconStatusRec{};
    memset(ChannelRows, 0, sizeof ChannelRows);
    ResetNavParamsForm();
    ResetPositionForm();
    ResetBeaconRxForm();
}
