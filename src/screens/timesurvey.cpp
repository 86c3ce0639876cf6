// Time Recovery and Self Survey. A single-satellite time solution needs a
// known position on a Navigator, and disables correction generation on a
// Reference Station: the screen refuses the first and asks about the second
// before anything is sent. The survey's progress is asked for every 5 s
// while its screen is open and redrawn as each report arrives.
#include "screens/timesurvey.h"
#include "protocol/periodic.h"
#include "receiver/config.h"
#include "receiver/ident.h"
#include "receiver/state.h"
#include "screens/builders.h"
#include "screens/live.h"
#include "screens/runner.h"
#include "tui/form.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include <ctype.h>
#include <string.h>

// Builds two screens as tables for RunSettingsScreen, with message boxes for the questions they
// ask. Both supply an Act and therefore no send rules: Time Recovery checks the PRN and then sends
// its values as one group, while Self Survey treats its buttons as commands. The forms point
// straight into the TimeRecovery and SelfSurvey records, which the runner resets and fetches again
// on each reload. SelfSurveyScreen also installs a live redraw around the run and removes it
// afterwards.
enum { POSITION_KNOWN = 2 };
enum { SURVEY_INTERVAL_S = 5 };

// ---- the boxes --------------------------------------------------------------------

static void OpenBox(int n, const char* const lines[]) {
    char text[BOX_LINES_MAX][BOX_LINE_WIDTH + 1];
    // Lines beyond BOX_LINES_MAX are dropped, which keeps the copy below inside text.
    if (n > BOX_LINES_MAX) n = BOX_LINES_MAX;
    for (int i = 0; i < n; i++) StrCopyN(text[i], lines[i], BOX_LINE_WIDTH + 1);
    VWINBOX(n, text);
}

int YesNoBox(int n, const char* const lines[]) {
    OpenBox(n, lines);
    for (;;) {
        int key = WaitKey();
        // Only these four keys reach ScrPut and close the box; after any other key the loop waits
        // again with the box still open.
        if (key == 'Y' || key == 'y' || key == 'N' || key == 'n') {
            ScrPut();
            return key == 'Y' || key == 'y';
        }
        Beep();
    }
}

int AnyKeyBox(int n, const char* const lines[]) {
    OpenBox(n, lines);
    int key = WaitKey();
    ScrPut();
    return key;
}

// ---- Time Recovery -------------------------------------------------------------------

static const char* const ModeNames[] = {"Dynamic", "Static", "Position Known", "Off"};
static const char* const ReferenceNames[] = {"UTC", "GPS"};
static const char* const MarkNames[] = {"Always", "When Valid"};
// The position in the list is the stored choice. Raw Data Port must stay last, because
// TimeRecoveryPrepare hides it by cutting the count from 4 to 3.
static const char* const OutputPorts[] = {"Disabled", "Control Port", "Equipment Port", "Raw Data Port"};
static const char* const RecordTypes[] = {"121", "123"};

// For the FT_CHOICE rows prec holds the number of choices, not decimals. The mode row is limited
// to UT_2600; on other units the mode is not editable here, which is why the PRN refusal has two
// wordings.
FldDesc TimeRecoveryForm[] = {
//   value                          label                    row col wid prec choices         type       flags lRow lCol units
    {&TimeRecovery.Mode,            "Time Recovery Mode",     11,  5, 0, 4, ModeNames,      FT_CHOICE, 0,  9,  4, UT_2600},
    {&TimeRecovery.TimeReference,   "Time Reference",         11, 36, 0, 2, ReferenceNames, FT_CHOICE, 0,  9, 32, UT_ALL},
    {&TimeRecovery.TimeMark,        "Time Mark Output",       16,  7, 0, 2, MarkNames,      FT_CHOICE, 0, 14,  4, UT_ALL},
    {&TimeRecovery.ResultsOutput,   "Time Recovery Results",  11, 59, 0, 4, OutputPorts,    FT_CHOICE, 0,  9, 55, UT_ALL},
    {&TimeRecovery.TimeMarkOffset,  "Time Mark Offset",       16, 35, 6, 0, nullptr,        FT_LONG,   0, 14, 31, UT_ALL},
    {&TimeRecovery.MaxTimeError,    "Maximum Time Error",     21,  7, 4, 0, nullptr,        FT_LONG,   0, 19,  4, UT_ALL},
    {&TimeRecovery.PredictedOutput, "Predicted Position",     16, 59, 0, 4, OutputPorts,    FT_CHOICE, 0, 14, 57, UT_ALL},
    {&TimeRecovery.SinglePrn,       "Single PRN Select",      21, 37, 2, 0, nullptr,        FT_INT,    0, 19, 31, UT_ALL},
    {&TimeRecovery.RecordType,      "Position Record Type",   21, 64, 0, 2, RecordTypes,    FT_CHOICE, 0, 19, 56, UT_ALL},
    {},
};
static const char* const TimeRecoveryHelps[] = {
    "Enable Time Recovery processing (and time mark output)",
    "Select GPS or UTC (GMT) for time synchronization",
    "\"When Valid\" => only output mark if estimated error < \"Maximum Error\"",
    "Enable output of $PXKRG,830 sentence to specified port",
    "Offset time mark from true time, in nanoseconds",
    "Maximum estimated error allowed for time mark. Range 50-1000 nanoseconds.",
    "Enable output of NMEA sentence with position projected to time mark",
    "Enter PRN used for time recovery. 0 = Use all sats. Pos Known mode only.",
    "Select NMEA sentence $PXKRG,121 or $PXKRG,123 for predicted position output",
};
// Catches a row or help line added on one side only. It compares counts, so two swapped rows would
// still compile and the TR_ indices would then point at the wrong fields.
static_assert(FormSize(TimeRecoveryForm) == TR_COUNT && HelpSize(TimeRecoveryHelps) == TR_COUNT, "one help per field");

static void (*const TimeRecoveryResets[])() = {ResetTimeRecovery, 0};
static const char* const TimeRecoveryFetch[] = {"523", 0};

// The raw data port exists on every unit but the older ones.
static void TimeRecoveryPrepare() {
    // Worked out before every fetch because the form is shared by all units: an earlier visit to
    // an older unit may have left the count at 3.
    uint8_t ports = OlderFormatUnit() ? 3 : 4;
    TimeRecoveryForm[TR_RESULTS].prec = ports;
    TimeRecoveryForm[TR_PREDICTED].prec = ports;
    TimeRecoveryForm[TR_RESULTS].width = 0;
    TimeRecoveryForm[TR_PREDICTED].width = 0;
}

static void TimeRecoveryDecorate() {
    ShowUnit(&TimeRecoveryForm[TR_MARK_OFFSET], "nanosec");
    ShowUnit(&TimeRecoveryForm[TR_MAX_ERROR], "nanosec");
    SetColour(ColourScheme[SLOT_LABEL]);
    WriteLabel(7, 58, "Message Outputs");
    HLine(8, 58, 72);
}

// Clears the one bit and keeps the others, such as FF_READONLY.
static void ClearFlag(FldDesc* f) { f->flags &= (uint8_t)~FF_CHANGED; }

static void ClearAllFlags(FldDesc* form) {
    for (int i = 0; form[i].label && form[i].label[0]; i++) ClearFlag(&form[i]);
}

// The field number is ignored: any result the runner passes on sends the group, unless the PRN
// check returns first. The result is inverted for the runner, so a failed send gives 1 and
// reloads.
static int TimeRecoveryAct(int) {
    FldDesc* prn = &TimeRecoveryForm[TR_SINGLE_PRN];
    // Keeps the index to 0 or 1, the two entries used for the PC's ports.
    int p = CurrentPort & 1;
    uint16_t type = UnitState[p].UnitType;
    if (prn->flags & FF_CHANGED) {
        // Mode is compared with index 2 of ModeNames. On a mismatch nothing is sent: the PRN goes
        // back to its no-value marker, and 0 keeps the form open without a fetch.
        if ((type & UT_ANY_NAV) && TimeRecovery.Mode != POSITION_KNOWN) {
            static const char* const Refusal = "Single Satellite Time Recovery requires Known Position mode";
            if (type == UT_2600) ErrorBox(Refusal);
            else ErrorBox2(Refusal, "(Set in Navigation Control screen)");
            ClearFlag(prn);
            TimeRecovery.SinglePrn = NOVAL_INT;
            return 0;
        }
        // PRN 0 means all satellites, so it needs no question; entering 14 on a unit in operating
        // mode 1 does.
        if (TimeRecovery.SinglePrn != NOVAL_INT && TimeRecovery.SinglePrn != 0 && UnitIdent[p].OperatingMode == 1) {
            static const char* const Question[] = {
                "Warning", "Single PRN mode will disable correction generation", "Do you wish to continue (Y/N) ?",
            };
            // Answering N withdraws only the PRN. Control still falls through to the send below,
            // so the other edited values go out.
            if (!YesNoBox(3, Question)) {
                ClearFlag(prn);
                TimeRecovery.SinglePrn = NOVAL_INT;
            }
        }
    }
    // Flags are cleared whatever the outcome; after a failure the reload replaces the edited
    // values with the unit's own.
    int ok = SendTimeRecovery();
    ClearAllFlags(TimeRecoveryForm);
    return !ok;
}

static const SettingsScreen TimeRecoveryScreenDef = {
    " Time Recovery ", TimeRecoveryForm, TimeRecoveryHelps, TimeRecoveryResets, TimeRecoveryFetch, 0,
    TimeRecoveryPrepare, 0, TimeRecoveryDecorate, TimeRecoveryAct, 0,
};

int TimeRecoveryScreen(int16_t) { return RunSettingsScreen(&TimeRecoveryScreenDef); }

// ---- Self Survey ------------------------------------------------------------------------

enum { SHOWN = FF_READONLY | FF_NOFRAME | FF_RIGHT };
static const char* const StatusNames[] = {"Stopped", "Startup", "Running"};

// Buttons have no value pointer, and the other rows are display only. Columns and widths are
// paired to line up the right edges: latitude 40 + 13, longitude 39 + 14 and samples 47 + 6 all
// give 53.
FldDesc SelfSurveyForm[] = {
//   value                  label                           row col wid prec choices      type       flags lRow lCol units
    {nullptr,               "Start Self-Survey",              9,  5, 0, 0, nullptr,     FT_BUTTON, 0,      0,  0, UT_ALL},
    {nullptr,               "Stop Self-Survey",              13,  5, 0, 0, nullptr,     FT_BUTTON, 0,      0,  0, UT_ALL},
    {nullptr,               "Use Self-Survey\n   Position    ", 17, 5, 0, 0, nullptr,    FT_BUTTON, 0,      0,  0, UT_ALL},
    {&SelfSurvey.Latitude,  "Lat",                           13, 40, 13, 5, nullptr,    FT_LAT,    SHOWN, 13, 35, UT_ALL},
    {&SelfSurvey.Longitude, "Lon",                           14, 39, 14, 5, nullptr,    FT_LON,    SHOWN, 14, 35, UT_ALL},
    {&SelfSurvey.Height,    "Height",                        15, 42, 8, 2, nullptr,     FT_DOUBLE, SHOWN, 15, 35, UT_ALL},
    {&SelfSurvey.Samples,   "Samples",                       18, 47, 6, 0, nullptr,     FT_LONG,   SHOWN, 18, 35, UT_ALL},
    {&SelfSurvey.Hours,     "Total time",                    19, 46, 7, 1, nullptr,     FT_DOUBLE, SHOWN, 19, 35, UT_ALL},
    {&SelfSurvey.Status,    "Status",                        21, 45, 0, 3, StatusNames, FT_CHOICE, SHOWN, 21, 35, UT_ALL},
    {},
};
// The empty strings stand for the six read-only rows, keeping one help per field for the assertion
// below.
static const char* const SelfSurveyHelps[] = {
    "Reset and start Self-Survey process from current position",
    "Stop Self-Survey",
    "Set Known Position to Self-Survey position",
    "", "", "", "", "", "",
};
static_assert(FormSize(SelfSurveyForm) == SS_COUNT && HelpSize(SelfSurveyHelps) == SS_COUNT, "one help per field");

static void (*const SelfSurveyResets[])() = {ResetSelfSurvey, 0};
static const char* const SelfSurveyFetch[] = {"036", 0};

// Must be set from here, since RunSettingsScreen puts SCR_FORM in CurrentScreen when it starts;
// SelfSurveyLive tests for this value.
static void SelfSurveyPrepare() { CurrentScreen = SCR_SELF_SURVEY; }

// Runs only after the first fetch has succeeded, and again on each reload. It gives 1 because 0
// would leave the screen.
static int SelfSurveyFetchMore() {
    Periodic(36, SURVEY_INTERVAL_S, CurrentPort);
    return 1;
}

static void SelfSurveyDecorate() {
    ShowUnit(&SelfSurveyForm[SS_HOURS], "hours");
    SetColour(ColourScheme[SLOT_LABEL]);
    WriteLabel(9, 38, "Self-Surveyed");
    WriteLabel(10, 40, "Position");
    HLine(11, 35, 52);
}

// Start and stop never reload; the periodic report brings their effect to the screen. Only a
// nonzero result from SendUseSurveyPosition asks for a reload.
static int SelfSurveyAct(int field) {
    int reload = 0;
    if (field == SS_START) SendSelfSurveyCommand(1);
    else if (field == SS_STOP) SendSelfSurveyCommand(0);
    else if (field == SS_USE) reload = SendUseSurveyPosition() != 0;
    // The range test guards the index into the form.
    if (field >= 0 && field < SS_COUNT) ClearFlag(&SelfSurveyForm[field]);
    return reload;
}

// A new report 36 redraws at once, but an uncovered window only while this screen is the current
// one. The range from SS_LAT to SS_STATUS leaves the buttons alone.
static void SelfSurveyLive(int id, int) {
    if (id == 36 || (id == LIVE_UNCOVERED && CurrentScreen == SCR_SELF_SURVEY))
        RedrawFields(SelfSurveyForm, SS_LAT, SS_STATUS);
}

static const SettingsScreen SelfSurveyScreenDef = {
    " Self Survey ", SelfSurveyForm, SelfSurveyHelps, SelfSurveyResets, SelfSurveyFetch, 0,
    SelfSurveyPrepare, SelfSurveyFetchMore, SelfSurveyDecorate, SelfSurveyAct, 0,
};

// The redraw is installed before the run so that the first periodic report already finds it. The
// runner returns here on every way out, a failed fetch included, so both clean-up calls are
// reached.
int SelfSurveyScreen(int16_t) {
    SetLiveRedraw(SelfSurveyLive);
    RunSettingsScreen(&SelfSurveyScreenDef);
    SetLiveRedraw(0);
    Periodic(36, 0, CurrentPort);
    return 0;
}
