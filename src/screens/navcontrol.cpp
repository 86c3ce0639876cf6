// Navigation Control: five settings groups on one form. Every change of the
// navigation parameters goes out as one sentence 001; the mode, the warm
// start limit, differential navigation and the satellite selection each as
// their own group's sentence.
#include "screens/navcontrol.h"
#include "receiver/config.h"
#include "receiver/state.h"
#include "screens/builders.h"
#include "screens/runner.h"
#include "tui/form.h"

// Describes one settings form as a set of tables and leaves the running of it to
// RunSettingsScreen. The reset list and the fetch list cover the groups behind the form, the rule
// table names the send routine for a changed field, and a hook draws the units. The fields point
// straight into the shared settings records, so an edit, a fetched report and a send all work on
// the same values.
enum { ALL_BUT_2600 = UT_ALL & ~UT_2600, ONLY_2600 = UT_2600 };

static const char* const ModeNames[] = {"Dynamic", "Static", "Position Known"};
static const char* const AltitudeNames[] = {"Auto", "2D", "3D", "Auto Coast"};
static const char* const DiffNavNames[] = {"Never", "Always", "Auto"};
static const char* const ConstellationNames[] = {"Best DOPs", "4 High/2 Best", "6 Highest"};

// For a choice row the prec column holds the number of names, so it must change with the name
// array: AltitudeNames has four entries and its row says 4. The last column limits a row to unit
// types, which is how Vert Accel is kept off a 2600 and Constellation is kept to it.
FldDesc NavControlForm[] = {
//   value                           label                          row col wid prec choices             type       flags lRow lCol units
    {&TimeRecovery.Mode,             "Navigation Mode",              10,  4, 0, 3,  ModeNames,          FT_CHOICE, 0,     8,  4, ALL_BUT_2600},
    {&NavParamsForm.ConstrainAltitude, "Constrain Altitude",         10, 27, 0, 4,  AltitudeNames,      FT_CHOICE, 0,     8, 23, UT_ALL},
    {&NavParamsForm.SatElevMask,     "Sat Elev Mask",                14, 48, 2, 0,  nullptr,            FT_INT,    0,    12, 45, UT_ALL},
    {&WarmStart.Limit,               "Warm Start\nTime Limit",       20, 66, 3, 0,  nullptr,            FT_INT,    0,    17, 64, UT_ALL},
    {&NavParamsForm.HorizAccel,      "Horiz Accel",                  10, 66, 5, 3,  nullptr,            FT_FLOAT,  0,     8, 64, UT_ALL},
    {&DiffInput.DiffNav,             "Differential Nav",             14,  9, 6, 3,  DiffNavNames,       FT_CHOICE, 0,    12,  3, UT_ALL},
    {&NavParamsForm.VdopLimit,       "VDOP Limit",                   14, 30, 4, 0,  nullptr,            FT_INT,    0,    12, 27, UT_ALL},
    {&NavParamsForm.VertAccel,       "Vert Accel",                   14, 66, 5, 3,  nullptr,            FT_FLOAT,  0,    12, 64, ALL_BUT_2600},
    {&NavParamsForm.HdopLimit,       "HDOP Limit",                   19, 30, 4, 0,  nullptr,            FT_INT,    0,    17, 27, UT_ALL},
    {&SatSelection.Constellation,    "Constellation\n  Selection  ", 20, 44, 0, 3,  ConstellationNames, FT_CHOICE, 0,    17, 44, ONLY_2600},
    {},
};
static const char* const NavControlHelps[] = {
    "Dynamic = normal; Static = non-moving (Survey); Pos Known = no navigation",
    "Select 2D vs 3D navigation.  Auto Coast = use last 3D ht for 2D ht.",
    "Minimum Satellite elevation used for navigation",
    "Timeout when unit reverts to Cold Start after unsuccessful Warm Start.",
    "Maximum Horizontal acceleration (meters per second per second)",
    "Select Diff nav mode. Auto = Diff only if corrections newer than limit.",
    "Maximum Vertical Dilution Of Precision allowed for navigation",
    "Maximum Vertical acceleration (meters per second per second)",
    "Maximum Horizontal Dilution Of Precision allowed for navigation",
    "Method for selecting satellites when more than 6 visible.",
};
// This checks the counts only. Two rows or two helps swapped by mistake still compile, and the
// rules and units would then act on the wrong field, because they find fields by NC_ index.
static_assert(FormSize(NavControlForm) == NC_COUNT && HelpSize(NavControlHelps) == NC_COUNT, "one help per field");

// The navigation mode is also the unit's dynamics, which the top window shows.
static int16_t SendNavMode() {
    // A negative mode is no choice from the list, so the dynamics already recorded stay as they
    // are. The mask keeps the port index at 0 or 1.
    if (TimeRecovery.Mode >= 0) UnitState[CurrentPort & 1].Dynamics = TimeRecovery.Mode;
    return SendTimeRecovery();
}

// The null entry ends the list, as it does in the fetch list below. A settings group added to the
// form needs its entry in both.
static void (*const NavControlResets[])() = {
    ResetNavParamsForm, ResetSatSelection, ResetDiffInput, ResetTimeRecovery, ResetWarmStart, 0,
};
static const char* const NavControlFetch[] = {"004", "039", "053", "523", "532", 0};

// These are the fields at indices 1, 2, 4, 6, 7 and 8, the ones whose rules call
// SendNavParameters. A new navigation parameter must be added both here and as a rule, or its
// change is not counted as part of the shared sentence.
enum : uint64_t {
    NAV_PARAMETER_FIELDS = FieldBit(NC_ALTITUDE) | FieldBit(NC_ELEV_MASK) | FieldBit(NC_HORIZ_ACCEL) |
                           FieldBit(NC_VDOP) | FieldBit(NC_VERT_ACCEL) | FieldBit(NC_HDOP)
};
static const SendRule NavControlRules[] = {
    {NC_MODE,          SendNavMode,        0},
    {NC_ALTITUDE,      SendNavParameters,  NAV_PARAMETER_FIELDS},
    {NC_ELEV_MASK,     SendNavParameters,  NAV_PARAMETER_FIELDS},
    {NC_WARM_START,    SendWarmStartLimit, 0},
    {NC_HORIZ_ACCEL,   SendNavParameters,  NAV_PARAMETER_FIELDS},
    {NC_DIFF_NAV,      SendDiffInput,      0},
    {NC_VDOP,          SendNavParameters,  NAV_PARAMETER_FIELDS},
    {NC_VERT_ACCEL,    SendNavParameters,  NAV_PARAMETER_FIELDS},
    {NC_HDOP,          SendNavParameters,  NAV_PARAMETER_FIELDS},
    {NC_CONSTELLATION, SendSatSelection,   0},
    {RULE_END,         0,                  0},
};

static void NavControlUnits() {
    ShowUnit(&NavControlForm[NC_WARM_START], "min");
    ShowUnit(&NavControlForm[NC_ELEV_MASK], "deg");
    ShowAccelUnit(&NavControlForm[NC_HORIZ_ACCEL]);
    ShowAccelUnit(&NavControlForm[NC_VERT_ACCEL]);
}

// The slots are filled by position. The two zeros before NavControlUnits are the hooks that other
// screens use to prepare the form and to fetch something extra, and the zero after it is the
// action routine, which is not needed here because the rules do the sending.
static const SettingsScreen NavControlScreen = {
    " Navigation Control ", NavControlForm, NavControlHelps, NavControlResets, NavControlFetch,
    NavControlRules, 0, 0, NavControlUnits, 0, 0,
};

int NavigationControl(int16_t) { return RunSettingsScreen(&NavControlScreen); }
