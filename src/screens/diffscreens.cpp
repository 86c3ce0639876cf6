// The differential screens. Differential Input asks for the correction
// counters every 5 s while it is open, and their report redraws the two
// counters in place; Differential Output offers the "$PXKRG,671" output only
// to units that can send it, and asks for its report again after a new
// station id, which the unit may have refused in part.
#include "screens/diffscreens.h"
#include "protocol/Request.h"
#include "protocol/periodic.h"
#include "receiver/config.h"
#include "receiver/state.h"
#include "screens/builders.h"
#include "screens/live.h"
#include "screens/runner.h"
#include "tui/form.h"
#include "tui/screen.h"

// Unit masks for the last column of the form rows. The heard-station rows also go to a UT_2600;
// the smoothing rows do not.
enum { SMOOTHING_UNITS = UT_2612 | UT_7512NAV, HEARD_UNITS = UT_2600 | UT_2612 | UT_7512NAV };
// Marks rows that only report: the operator can't edit them, and their values change through a
// fetch or a live redraw.
enum { SHOWN = FF_READONLY | FF_NOFRAME };
enum { COUNTERS_INTERVAL_S = 5 };

// ---- Differential Input ---------------------------------------------------------

static const char* const DiffNavNames[] = {"Never", "Always", "Auto"};
static const char* const SmoothingNames[] = {"Disable", "Enable"};

// The rows must stand in the order of the DI_ enum, since the code below picks them by index. In a
// choice row the prec column holds the number of names, so it must follow the length of the names
// array. The empty row ends the table.
FldDesc DiffInputForm[] = {
//   value                             label                                 row col wid prec choices         type       flags lRow lCol units
    {&DiffInput.DiffNav,               "Differential Nav",                    10,  9, 6, 3, DiffNavNames,   FT_CHOICE, 0,      8,  3, UT_ALL},
    {&DiffInput.AgeLimit,              "Diff Correction\n   Age Limit   ",    16,  9, 3, 0, nullptr,        FT_INT,    0,     13,  3, UT_ALL},
    {&DiffInput.Smoothing,             "Proprietary Smoothing",               10, 31, 7, 2, SmoothingNames, FT_CHOICE, 0,      8, 25, SMOOTHING_UNITS},
    {&DiffInput.StationSelect,         "Reference Station\n  ID Selection  ", 16, 32, 5, 0, nullptr,        FT_INT,    0,     13, 29, SMOOTHING_UNITS},
    {&HeardStation.Latitude,           "Lat",                                 11, 63, 14, 5, nullptr,       FT_LAT,    SHOWN, 11, 58, HEARD_UNITS},
    {&HeardStation.Longitude,          "Lon",                                 12, 62, 15, 5, nullptr,       FT_LON,    SHOWN, 12, 58, HEARD_UNITS},
    {&HeardStation.Height,             "Ht",                                  13, 68, 9, 2, nullptr,        FT_DOUBLE, SHOWN, 13, 58, HEARD_UNITS},
    {&HeardStation.StationId,          "ID",                                  14, 71, 4, 0, nullptr,        FT_INT,    SHOWN, 14, 58, HEARD_UNITS},
    {&HeardStation.Health,             "Health",                              15, 71, 1, 0, nullptr,        FT_INT,    SHOWN, 15, 58, HEARD_UNITS},
    {&CorrectionCounters.Decoded,      "Decoded",                             20, 70, 8, 0, nullptr,        FT_LONG,   SHOWN, 20, 58, HEARD_UNITS},
    {&CorrectionCounters.ParityErrors, "Parity Errors",                       21, 72, 5, 0, nullptr,        FT_LONG,   SHOWN, 21, 58, HEARD_UNITS},
    {},
};
// The seven empty texts belong to the read-only rows; with the four real ones they make up the 11
// that DI_COUNT demands.
static const char* const DiffInputHelps[] = {
    "Select Diff nav mode. Auto = Diff only if corrections newer than limit.",
    "Maximum age of differential corrections.",
    "Enable use of Quendral Proprietary Smoothing corrections",
    "Specify reference station ID to be used. 0 = Use any Ref Stn",
    "", "", "", "", "", "", "",
};
// Only the counts are compared. Two rows or two helps exchanged by mistake still compile, so their
// order has to be kept by hand.
static_assert(FormSize(DiffInputForm) == DI_COUNT && HelpSize(DiffInputHelps) == DI_COUNT, "one help per field");

// Both counters get the no-value mark and not 0, which would look like a real count of no
// messages.
static void ResetCorrectionCounters() { CorrectionCounters = {NOVAL_LONG, NOVAL_LONG}; }

// One reset for each record the form shows: settings, counters, heard station. A new record behind
// the form needs its reset here, before the closing 0.
static void (*const DiffInputResets[])() = {ResetDiffInput, ResetCorrectionCounters, ResetHeardStation, 0};
static const char* const DiffInputFetch[] = {"015", "033", "053", 0};
// A single sender serves the whole form, whichever row changed. The cast comes before the
// complement, so all 64 bits of the mask are set, more than the 11 rows need.
static const SendRule DiffInputRules[] = {
    {RULE_OTHER, SendDiffInput, ~(uint64_t)0},
    {RULE_END,   0,             0},
};

// Sentence 015 redraws the counters while the screen is open.
static void DiffInputLive(int id, int) {
    // A 015 needs no test of CurrentScreen, because DifferentialInput installs this callback only
    // around its own run. LIVE_UNCOVERED names no screen, so there the test is needed. The range 9
    // to 10 works because DI_DECODED and DI_PARITY are neighbours in the enum; a row put between
    // them would be redrawn too.
    if (id == 15 || (id == LIVE_UNCOVERED && CurrentScreen == SCR_DIFF_INPUT))
        RedrawFields(DiffInputForm, DI_DECODED, DI_PARITY);
}

// Without this the LIVE_UNCOVERED test in DiffInputLive would fail and the counters would not be
// drawn again.
static void DiffInputPrepare() { CurrentScreen = SCR_DIFF_INPUT; }

// Runs after the fetch, which has already asked for 015 once; from here on the request repeats by
// itself. The 1 lets the screen go on. DifferentialInput has to end the repetition when the screen
// closes.
static int DiffInputFetchMore() {
    Periodic(15, COUNTERS_INTERVAL_S, CurrentPort);
    return 1;
}

// The headings have fixed places that must follow the form: the first stands above the station
// rows 11 to 15, the second above the counter rows 20 and 21.
static void DiffInputDecorate() {
    ShowUnit(&DiffInputForm[DI_AGE_LIMIT], "sec");
    SetColour(ColourScheme[SLOT_LABEL]);
    WriteLabel(8, 58, "Reference Station");
    HLine(9, 58, 72);
    WriteLabel(17, 58, "Correction Messages");
    HLine(18, 58, 76);
}

// The entries go by position. The last two zeros leave out the action function, the place
// HealthAct takes in the health screen, and the entry after it.
static const SettingsScreen DiffInputScreen = {
    " Differential Input ", DiffInputForm, DiffInputHelps, DiffInputResets, DiffInputFetch,
    DiffInputRules, DiffInputPrepare, DiffInputFetchMore, DiffInputDecorate, 0, 0,
};

// The callback is in place before the screen runs, so the first counters to arrive can be drawn.
// The runner's result is dropped: the caller gets 0 however the screen ended.
int DifferentialInput(int16_t) {
    SetLiveRedraw(DiffInputLive);
    RunSettingsScreen(&DiffInputScreen);
    // Removed before the requests are stopped, so an answer still under way can't draw counters
    // over whatever screen comes next.
    SetLiveRedraw(0);
    // An interval of 0 ends the repeated request begun in DiffInputFetchMore; without it the unit
    // would be asked for 015 long after the screen is gone.
    Periodic(15, 0, CurrentPort);
    return 0;
}

// ---- Differential Output --------------------------------------------------------

enum { SEVENTY_FIVE_TWELVE = UT_7512NAV | UT_7512REF };

// The 671 entry must stay last: DiffOutputPrepare hides it by lowering the number of choices from
// 3 to 2, which cuts the list at its end.
static const char* const OutputNames[] = {"Disable", "RTCM", "$PXKRG,671"};
// Position and version number differ: position 0 is version 2 and position 1 is version 1.
static const char* const VersionNames[] = {"2", "1"};
// This list and the next run in opposite orders. CountAll uses this one, with "Yes" first, and
// EndsWithCrLf the other, with "No" first; exchanging them would turn the meaning of a stored
// choice round.
static const char* const YesNoNames[] = {"Yes", "No"};
static const char* const NoYesNames[] = {"No", "Yes"};
static const char* const PortNames[] = {"Control", "RTCM", "Equipment"};

// Rows follow the DO_ enum. The 3 choices and the width of the first row are only starting values,
// since DiffOutputPrepare sets both at each opening. The smoothing rate and the two 671 rows are
// limited to the 7512 types.
FldDesc DiffOutputForm[] = {
//   value                      label                                          row col wid prec choices       type       flags lRow lCol units
    {&DiffOutput.Output,        "Differential\n   Output   ",                   10,  5, 0, 3, OutputNames,  FT_CHOICE, 0,  7,  4, UT_ALL},
    {&DiffOutput.SmoothingRate, "Proprietary\n Smoothing \nOutput Rate",        20,  7, 2, 0, nullptr,      FT_INT,    0, 16,  4, SEVENTY_FIVE_TWELVE},
    {&DiffOutput.RtcmVersion,   "RTCM Version",                                  9, 28, 1, 2, VersionNames, FT_CHOICE, 0,  7, 24, UT_ALL},
    {&DiffOutput.Type3Minutes,  "RTCM Type 3\n Interval  ",                     15, 27, 2, 0, nullptr,      FT_INT,    0, 12, 24, UT_ALL},
    {&DiffOutput.Type7Minutes,  "RTCM Type 7\n Interval  ",                     21, 27, 2, 0, nullptr,      FT_INT,    0, 18, 24, UT_ALL},
    {&DiffOutput.StationId,     "RTCM Ref Stn ID",                               9, 46, 4, 0, nullptr,      FT_INT,    0,  7, 42, UT_ALL},
    {&DiffOutput.MaxDataRate,   "RTCM Max Avg\n Data Rate  ",                   15, 46, 4, 0, nullptr,      FT_INT,    0, 12, 44, UT_ALL},
    {&DiffOutput.CountAll,      " Count All RTCM \nin Avg Data Rate",           21, 47, 3, 2, YesNoNames,   FT_CHOICE, 0, 18, 42, UT_ALL},
    {&DiffOutput.Interval671,   "671 Interval",                                  9, 69, 2, 0, nullptr,      FT_INT,    0,  7, 66, SEVENTY_FIVE_TWELVE},
    {&DiffOutput.Port671,       "671 Port",                                     14, 68, 0, 3, PortNames,    FT_CHOICE, 0, 12, 67, SEVENTY_FIVE_TWELVE},
    {&DiffOutput.EndsWithCrLf,  "  RTCM Ends  \nWith <CR><LF>",                 21, 71, 3, 2, NoYesNames,   FT_CHOICE, 0, 18, 66, UT_ALL},
    {},
};
static const char* const OutputHelpWith671 = "Enable output of Differential Corrections, in RTCM or $PXKRG,671 format";
static const char* const OutputHelpRtcmOnly = "Enable output of RTCM Differential Corrections.";
// The array itself is not const, unlike the other help tables here, because DiffOutputPrepare
// replaces its first entry.
static const char* DiffOutputHelps[] = {
    OutputHelpWith671,
    "Set output interval (0 = off) of QUENDRAL Proprietary Smoothing information",
    "Select RTCM Version 1 or 2",
    "Set output interval (0 = off) for RTCM Reference Station parameters",
    "Set output interval (0 = off) for RTCM Beacon Almanac",
    "Set Reference Station ID (0-1023) sent in RTCM",
    "Set maximum value for average RTCM bit rate (0 disables software rate limit)",
    "\"No\" allows only Type 1 RTCM to be counted when limiting Avg Data Rate",
    "Set output interval for $PXKRG,671 corrections",
    "Select output port for $PXKRG,671 corrections",
    "End each RTCM message with carriage return and line feed (\"6 of 8\" mode only)",
};
static_assert(FormSize(DiffOutputForm) == DO_COUNT && HelpSize(DiffOutputHelps) == DO_COUNT, "one help per field");

static void (*const DiffOutputResets[])() = {ResetDiffOutput, 0};
static const char* const DiffOutputFetch[] = {"050", 0};

// A new station id is asked back from the unit after the send, since the
// unit may keep another one.
static int16_t SendDiffOutputGroup() {
    // Taken before the send, so the answer does not depend on what sending does to the change
    // marks.
    int idChanged = DiffOutputForm[DO_STATION_ID].flags & FF_CHANGED;
    int16_t ok = SendDiffOutput();
    // Asked whether or not the send succeeded; the caller still gets the result of the send alone.
    if (idChanged) RequestSentence(CurrentPort, 50);
    return ok;
}
static const SendRule DiffOutputRules[] = {
    {RULE_OTHER, SendDiffOutputGroup, ~(uint64_t)0},
    {RULE_END,   0,                   0},
};

// The proprietary "$PXKRG,671" output exists only on units that are not a
// 7412 alone (and on a unit of unknown type it is not offered).
static void DiffOutputPrepare() {
    ScreenFrame(" Differential Output ");
    // The mask keeps the index at 0 or 1, the two ports.
    uint16_t type = UnitState[CurrentPort & 1].UnitType;
    // The whole type is compared, not one bit: a type with the UT_7412 bit and another bit set
    // still gets the 671 choice.
    int with671 = !(type == 0 || type == UT_7412);
    DiffOutputForm[DO_OUTPUT].prec = with671 ? 3 : 2;
    // Goes back to the table's 0 along with the new count, so a width that suited the other list
    // of names does not stay.
    DiffOutputForm[DO_OUTPUT].width = 0;
    // Set in both cases, because the table keeps its text between openings and the port may since
    // have changed to another type of unit.
    DiffOutputHelps[DO_OUTPUT] = with671 ? OutputHelpWith671 : OutputHelpRtcmOnly;
}

// The intervals are not all in one unit: the smoothing and 671 intervals are in seconds, RTCM
// types 3 and 7 in minutes.
static void DiffOutputDecorate() {
    ShowUnit(&DiffOutputForm[DO_SMOOTHING_RATE], "sec");
    ShowUnit(&DiffOutputForm[DO_671_INTERVAL], "sec");
    ShowUnit(&DiffOutputForm[DO_TYPE3], "min");
    ShowUnit(&DiffOutputForm[DO_TYPE7], "min");
    ShowUnit(&DiffOutputForm[DO_MAX_RATE], "bits/sec");
}

// The 0 after DiffOutputPrepare means no step after the fetch. Nothing is asked for repeatedly, so
// DifferentialOutput has nothing to stop afterwards.
static const SettingsScreen DiffOutputScreen = {
    " Differential Output ", DiffOutputForm, DiffOutputHelps, DiffOutputResets, DiffOutputFetch,
    DiffOutputRules, DiffOutputPrepare, 0, DiffOutputDecorate, 0, 0,
};

int DifferentialOutput(int16_t) { return RunSettingsScreen(&DiffOutputScreen); }

// ---- Reference Station Control ----------------------------------------------------

FldDesc RefControlForm[] = {
//   value                         label                    row col wid prec choices  type    flags lRow lCol units
    {&NavParamsForm.SatElevMask,   "Sat Elev Mask",          10, 29, 2, 0, nullptr, FT_INT, 0, 8, 25, UT_ANY_REF},
    {&WarmStart.Limit,             "Warm Start\nTime Limit", 11, 47, 3, 0, nullptr, FT_INT, 0, 8, 45, UT_ANY_REF},
    {},
};
static const char* const RefControlHelps[] = {
    "Minimum Satellite elevation used for correction generation",
    "Timeout when unit reverts to Cold Start after unsuccessful Warm Start.",
};
static_assert(FormSize(RefControlForm) == RC_COUNT && HelpSize(RefControlHelps) == RC_COUNT, "one help per field");

// The two rows live in different records, so each record has its own reset.
static void (*const RefControlResets[])() = {ResetNavParamsForm, ResetWarmStart, 0};
static const char* const RefControlFetch[] = {"004", "019", "532", 0};
// Each row has its own sender here, so changing one limit does not send the other.
// SendNavParameters also serves the time mode and offset of the Initialization screen; a change to
// it reaches both screens.
static const SendRule RefControlRules[] = {
    {RC_ELEV_MASK,  SendNavParameters,  0},
    {RC_WARM_START, SendWarmStartLimit, 0},
    {RULE_END,      0,                  0},
};

static void RefControlDecorate() {
    ShowUnit(&RefControlForm[RC_ELEV_MASK], "deg");
    ShowUnit(&RefControlForm[RC_WARM_START], "min");
}

static const SettingsScreen RefControlScreen = {
    " Reference Station Control ", RefControlForm, RefControlHelps, RefControlResets, RefControlFetch,
    RefControlRules, 0, 0, RefControlDecorate, 0, 0,
};

int ReferenceStationControl(int16_t) { return RunSettingsScreen(&RefControlScreen); }
