// The beacon screens. The modulator and almanac entry screens check what the
// operator typed before anything is sent, so that the unit never receives a
// half-defined setup; the receiver screen and the almanac display redraw
// themselves as the unit's status and received almanac arrive.
#include "screens/beacon.h"
#include "protocol/periodic.h"
#include "receiver/config.h"
#include "receiver/state.h"
#include "screens/builders.h"
#include "screens/live.h"
#include "screens/runner.h"
#include "tui/form.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include <math.h>

static const char* const NoYes[] = {"No", "Yes"};
// The order is part of the protocol: BuildModulatorSetup adds the index to the character '4', so
// "100" at index 2 goes out as '6'.
static const char* const ModBitRates[] = {"25", "50", "100", "200"};
// The index picks a character of "9ABC" in BuildModulatorSetup, so "Park" at index 2 is sent as
// 'B'; reordering the names would change what the modulator is told.
static const char* const FillNames[] = {"Mark", "Space", "Park", "Alternate"};
enum { SHOWN = FF_READONLY | FF_NOFRAME };
enum { COUNTERS_INTERVAL_S = 5 };

// ---- RV-30M Beacon Modulator Setup ------------------------------------------------

FldDesc ModulatorForm[] = {
//   value                  label                row col wid prec choices      type       flags  lRow lCol units
    {&Modulator.Present,    "30M Present",        10,  8, 3, 2, NoYes,       FT_CHOICE, 0,       8,  4, UT_ALL},
    {&Modulator.Enable1,    "Ch 1 Enable",        15,  8, 3, 2, NoYes,       FT_CHOICE, 0,      13,  4, UT_ALL},
    {&Modulator.Enable2,    "Ch 2 Enable",        20,  8, 3, 2, NoYes,       FT_CHOICE, 0,      18,  4, UT_ALL},
    {&Modulator.BitRate,    "Bit Rate",           10, 35, 3, 4, ModBitRates, FT_CHOICE, 0,       8, 33, UT_ALL},
    {&Modulator.Frequency1, "Ch 1 Frequency",     15, 35, 5, 1, nullptr,     FT_FLOAT,  0,      13, 30, UT_ALL},
    {&Modulator.Frequency2, "Ch 2 Frequency",     20, 35, 5, 1, nullptr,     FT_FLOAT,  0,      18, 30, UT_ALL},
    {&Modulator.Edac,       "EDAC Encoding",      10, 63, 3, 2, NoYes,       FT_CHOICE, 0,       8, 58, UT_ALL},
    {&Modulator.Fill,       "Fill Pattern",       15, 60, 9, 4, FillNames,   FT_CHOICE, 0,      13, 58, UT_ALL},
    {nullptr,               "Reset Modulator",    19, 58, 0, 0, nullptr,     FT_BUTTON, 0,       0,  0, UT_ALL},
    {&Modulator.Version,    "Modulator Version",  22, 74, 3, 0, nullptr,     FT_INT,    SHOWN,  22, 56, UT_ALL},
    {},
};
static const char* const ModulatorHelps[] = {
    "Define whether RV-30M Beacon Modulator is attached",
    "Enable modulation on RV-30M Channel 1 output",
    "Enable modulation on RV-30M Channel 2 output",
    "Set bit rate (bits per second) for RV-30M output",
    "Set Carrier frequency (in KiloHertz) for Ch 1, range 283.5 to 325 KHz",
    "Set Carrier frequency (in KiloHertz) for Ch 2, range 283.5 to 325 KHz",
    "Enable EDAC (Error Detection And Correction) encoding on RV-30M output",
    "Set default pattern for RV-30M output when no data sent from unit",
    "Issue Hardware Reset to RV-30M",
    "",
};
// Form rows, help texts and the MOD_ enum are matched by position alone. A row added to one of
// them needs the same place in the others, with an empty help for a field that is just shown.
static_assert(FormSize(ModulatorForm) == MOD_COUNT && HelpSize(ModulatorHelps) == MOD_COUNT, "one help per field");

static void (*const ModulatorResets[])() = {ResetModulator, 0};
static const char* const ModulatorFetch[] = {"060", 0};

// A NaN fails both comparisons, so it is refused like a value outside the band. Both limits
// themselves are accepted.
static int ChannelFrequencyOk(float khz) { return khz >= 283.5f && khz <= 325.0f; }
static int InRange(int8_t v, int hi) { return v >= 0 && v <= hi; }

// Field is a row index of ModulatorForm, so that ModulatorAct can put it straight into CurField.
struct ModulatorCheck { int Field; const char* Message; };

// The field and message of the last check that fails, in the operator's
// order of importance; Field -1 when all pass.
static ModulatorCheck CheckModulator() {
    // Each failing check overwrites the one before, so the order below runs from least to most
    // important. With a bad channel 1 frequency and no EDAC choice, the operator hears about EDAC
    // first and about the frequency after that is mended.
    ModulatorCheck c = {-1, 0};
    const ModulatorRec* m = &Modulator;
    if (!ChannelFrequencyOk(m->Frequency1)) c = {MOD_FREQUENCY1, "Channel 1 frequency must be between 283.5 and 325.0 KHz"};
    if (!ChannelFrequencyOk(m->Frequency2)) c = {MOD_FREQUENCY2, "Channel 2 frequency must be between 283.5 and 325.0 KHz"};
    if (!InRange(m->Enable1, 1)) c = {MOD_ENABLE1, "Modulator enable must be entered"};
    if (!InRange(m->Enable2, 1)) c = {MOD_ENABLE2, "Modulator enable must be entered"};
    if (!InRange(m->BitRate, 3)) c = {MOD_BIT_RATE, "Bit rate must be entered"};
    if (!InRange(m->Fill, 3)) c = {MOD_FILL, "Fill pattern must be defined"};
    if (!InRange(m->Edac, 1)) c = {MOD_EDAC, "EDAC presence must be defined"};
    return c;
}

// The walk ends at the first row with a null or empty label, which is the {} row closing the
// table. A field that has no visible label therefore still needs a non-empty one, or the rows
// after it would be skipped.
static int AnyChanged(const FldDesc* form) {
    for (int i = 0; form[i].label && form[i].label[0]; i++)
        if (form[i].flags & FF_CHANGED) return 1;
    return 0;
}

static void ClearChanged(FldDesc* form) {
    // The complement is an int after promotion; the cast brings it back to eight bits and leaves
    // the other flags of the field alone.
    for (int i = 0; form[i].label && form[i].label[0]; i++) form[i].flags &= (uint8_t)~FF_CHANGED;
}

// The reset button resets the modulator only; the present flag goes alone;
// every other change is checked as a whole before the setup is sent.
static int ModulatorAct(int) {
    FldDesc* f = ModulatorForm;
    // The button is looked at first and returns at once, so edits made alongside it are not sent
    // by this call and keep their marks for a later one.
    if (f[MOD_RESET].flags & FF_CHANGED) {
        SendModulatorReset();
        f[MOD_RESET].flags &= (uint8_t)~FF_CHANGED;
        return 0;
    }
    // BuildModulatorPresent writes the flag and leaves the setup empty, so this can go out while
    // the frequencies and choices are still unset. It has to come before CheckModulator, which
    // would refuse such a form.
    if (f[MOD_PRESENT].flags & FF_CHANGED) {
        SendModulatorPresent();
        f[MOD_PRESENT].flags &= (uint8_t)~FF_CHANGED;
        return 1;
    }
    if (!AnyChanged(f)) return 0;
    // A refused setup stays the operator's: its fields stay marked changed.
    ModulatorCheck c = CheckModulator();
    // Field is -1 when all checks pass; 0 is a real row, hence the test for >= 0. After the
    // message the cursor is put on the field at fault.
    if (c.Field >= 0) {
        ErrorBox(c.Message);
        CurField = (int16_t)c.Field;
        return 0;
    }
    // BuildModulatorSetup reduces its sentence to the present flag when a value is unset or out of
    // range. The ranges CheckModulator has just enforced lie within those the builder accepts, so
    // here the whole setup goes out.
    int sent = SendModulatorSetup();
    ClearChanged(f);
    return !sent;
}

// There is no table of send rules here: ModulatorAct handles the changes itself, because the setup
// is checked and sent as a whole and not field by field.
static const SettingsScreen ModulatorScreen = {
    " RV-30M Beacon Modulator Setup ", ModulatorForm, ModulatorHelps, ModulatorResets, ModulatorFetch,
    0, 0, 0, 0, ModulatorAct, 0,
};

int ModulatorSetup(int16_t) { return RunSettingsScreen(&ModulatorScreen); }

// ---- RV-30R Setup -----------------------------------------------------------------------

enum { COUNTER_UNITS = UT_2600 | UT_2612 | UT_7512NAV };
// The last name must stay last: BeaconRxPrepare hides it from a 2600 by shortening the count of
// choices.
static const char* const AutoSelectNames[] = {"Disabled", "From Received Almanac", "From User Almanac"};
// The index itself is the digit that BuildBeaconRxTuning sends, so "100" goes out as 2.
static const char* const RxBitRates[] = {"25", "50", "100", "200"};

// The first five rows edit BeaconRxForm, the operator's copy. The rest show figures held in
// BeaconStatus and CorrectionCounters, which are read-only here and are redrawn in two groups, by
// BeaconRxStatusCells and BeaconRxLive.
FldDesc BeaconRxSetupForm[] = {
//   value                              label                         row col wid prec choices          type       flags  lRow lCol units
    {&BeaconRxForm.Present,             "RV 30R Present",              10, 13, 3, 2, NoYes,           FT_CHOICE, 0,       8,  8, UT_ALL},
    {&BeaconRxForm.AutoSelect,          "Automatic Beacon Selection",  21,  5, 0, 3, AutoSelectNames, FT_CHOICE, 0,      19,  3, UT_ALL},
    {&BeaconRxForm.Frequency,           "Frequency",                   11, 43, 5, 1, nullptr,         FT_DOUBLE, 0,      11, 31, UT_ALL},
    {&BeaconRxForm.BitRate,             "Bit Rate",                    14, 42, 0, 4, RxBitRates,      FT_CHOICE, 0,      14, 31, UT_ALL},
    {&BeaconRxForm.Edac,                "EDAC Encoding",               17, 47, 0, 2, NoYes,           FT_CHOICE, 0,      17, 31, UT_ALL},
    {&BeaconStatus.Version,             "RV-30R Version",               9, 68, 3, 0, nullptr,         FT_INT,    SHOWN,   8, 62, UT_ALL},
    {&BeaconStatus.Received,            "Received",                    14, 72, 6, 0, nullptr,         FT_LONG,   SHOWN,  14, 62, UT_ALL},
    {&BeaconStatus.Corrected,           "Corrected",                   15, 72, 6, 0, nullptr,         FT_LONG,   SHOWN,  15, 62, UT_ALL},
    {&CorrectionCounters.Decoded,       "Decoded",                     20, 71, 8, 0, nullptr,         FT_LONG,   SHOWN,  20, 61, COUNTER_UNITS},
    {&CorrectionCounters.ParityErrors,  "Parity Errors",               21, 74, 5, 0, nullptr,         FT_LONG,   SHOWN,  21, 60, COUNTER_UNITS},
    {},
};
static const char* const BeaconRxHelps[] = {
    "Define whether RV-30R Beacon Receiver is attached",
    "Enable selection of RV-30R parameters from Beacon Almanac",
    "Set Carrier frequency (in KiloHertz), range 283.5 to 325.0 KHz",
    "Set RV-30R bit rate (bits per second)",
    "Enable Error Detection And Correction decoding",
    "", "", "", "", "",
};
static_assert(FormSize(BeaconRxSetupForm) == RX_COUNT && HelpSize(BeaconRxHelps) == RX_COUNT, "one help per field");

// Puts the shown figures back to unset, so that values left from an earlier visit or another unit
// are not taken for current ones.
static void ResetBeaconRxStatus() {
    BeaconStatus.Version = NOVAL_INT;
    BeaconStatus.Received = NOVAL_LONG;
    BeaconStatus.Corrected = NOVAL_LONG;
    CorrectionCounters = {NOVAL_LONG, NOVAL_LONG};
}
static void (*const BeaconRxResets[])() = {ResetBeaconRxForm, ResetBeaconRxStatus, 0};
// Sentence 014 is not in this list because it is asked for just when a receiver is present, which
// is known once 034 has been read; see BeaconRxFetchMore.
static const char* const BeaconRxFetch[] = {"034", "015", 0};

// The presence of the receiver changes what the unit reports: reload always.
static int16_t SendPresentThenReload() {
    SendBeaconRxPresent();
    return 0;
}
enum : uint64_t { TUNING_FIELDS = FieldBit(RX_FREQUENCY) | FieldBit(RX_BIT_RATE) | FieldBit(RX_EDAC) };
// Frequency, bit rate and EDAC travel in one sentence, so their three rows share a sender and a
// mask naming all three. The options sentence likewise carries the Logging flag of BeaconRxForm
// beside the automatic selection.
static const SendRule BeaconRxRules[] = {
    {RX_PRESENT,     SendPresentThenReload, 0},
    {RX_AUTO_SELECT, SendBeaconRxOptions,   0},
    {RX_FREQUENCY,   SendBeaconRxTuning,    TUNING_FIELDS},
    {RX_BIT_RATE,    SendBeaconRxTuning,    TUNING_FIELDS},
    {RX_EDAC,        SendBeaconRxTuning,    TUNING_FIELDS},
    {RULE_END,       0,                     0},
};

// A 2600 cannot select a beacon from the user almanac.
static void BeaconRxPrepare() {
    // BeaconRxStatusCells compares against this value, so it must be set for the status cells to
    // be drawn.
    CurrentScreen = SCR_BEACON_RX;
    // For a choice field prec is the number of choices offered. The form is a global that outlives
    // the screen, so both counts are written: a 3 must replace the 2 left by an earlier visit with
    // a 2600.
    BeaconRxSetupForm[RX_AUTO_SELECT].prec = UnitState[CurrentPort & 1].UnitType == UT_2600 ? 2 : 3;
}

static int BeaconRxFetchMore() {
    static const char* const Status[] = {"014", 0};
    // Relies on Present having been filled by the fetch of 034. A failed fetch leaves before the
    // periodic request below is set up.
    if (BeaconRxForm.Present == 1 && !FetchSentences(Status)) return 0;
    Periodic(15, COUNTERS_INTERVAL_S, CurrentPort);
    return 1;
}

static void BeaconRxDecorate() {
    ShowUnit(&BeaconRxSetupForm[RX_FREQUENCY], "kHz");
    ShowUnit(&BeaconRxSetupForm[RX_BIT_RATE], "bits/sec");
    SetColour(ColourScheme[SLOT_LABEL]);
    WriteLabel(8, 31, "Manual Beacon Selection");
    HLine(9, 31, 55);
    WriteLabel(12, 62, "EDAC Code Words");
    HLine(13, 62, 78);
    WriteLabel(18, 61, "RTCM Messages");
    HLine(19, 61, 74);
}

// May be called by the status decoder whatever screen is up, so it does nothing unless this one is
// current; otherwise it would write over another form. The range relies on RX_VERSION, RX_RECEIVED
// and RX_CORRECTED being neighbours in the enum.
void BeaconRxStatusCells(int clear) {
    if (CurrentScreen != SCR_BEACON_RX) return;
    if (clear) BlankFields(BeaconRxSetupForm, RX_VERSION, RX_CORRECTED);
    else RedrawFields(BeaconRxSetupForm, RX_VERSION, RX_CORRECTED);
}

// Sentence 15 is the one BeaconRxFetchMore asks for periodically; it brings new counts for these
// two cells, and the fields being edited are left untouched.
static void BeaconRxLive(int id, int) {
    if (id == 15) RedrawFields(BeaconRxSetupForm, RX_DECODED, RX_PARITY);
}

static const SettingsScreen BeaconRxScreen = {
    " RV-30R Setup ", BeaconRxSetupForm, BeaconRxHelps, BeaconRxResets, BeaconRxFetch,
    BeaconRxRules, BeaconRxPrepare, BeaconRxFetchMore, BeaconRxDecorate, 0, 0,
};

int BeaconRxSetup(int16_t) {
    // The hook is in place before the screen runs and is taken out after it, so that a later
    // sentence 15 does not draw these cells over the next screen. The periodic request is then set
    // to interval 0, also when a failed fetch meant it was never started.
    SetLiveRedraw(BeaconRxLive);
    RunSettingsScreen(&BeaconRxScreen);
    SetLiveRedraw(0);
    Periodic(15, 0, CurrentPort);
    return 0;
}

// ---- the almanac tables -----------------------------------------------------------------

constexpr int ALMANAC_FIELDS = (int)BEACON_ALMANACS * (int)ALM_MEMBERS;
// The cells carry no label of their own; AlmanacHeadings writes the column titles above them.
enum { TABLE_CELL = FF_NOFRAME | FF_NOLABEL };

// The index is not the code on the wire: PackBeaconAlmanac maps it through HealthCodes, so "+" at
// index 1 is sent as 0 and "-" at index 2 as 3.
static const char* const HealthNames[] = {" ", "+", "-"};
// The index is packed into three bits, which these eight rates fill exactly. "150" is sent as 4.
static const char* const AlmanacBitRates[] = {"25", "50", "100", "110", "150", "200", "250", "300"};
static const char* const ModulationNames[] = {"MSK", "FSK"};
static const char* const FramingNames[] = {"Sync", "Async"};
static const char* const EdacLetters[] = {"N", "Y"};

// Prec has two meanings: decimals for a number, and the number of entries in Choices for
// FT_CHOICE.
struct AlmanacColumn { uint8_t Col, Width, Prec, Type; const char* const* Choices; };
// ORDER: the members of a record.
static const AlmanacColumn AlmanacColumns[ALM_MEMBERS] = {
    { 4, 7, 0, FT_LAT,    nullptr},
    {14, 8, 0, FT_LON,    nullptr},
    {26, 4, 0, FT_INT,    nullptr},
    {33, 5, 1, FT_FLOAT,  nullptr},
    {42, 1, 3, FT_CHOICE, HealthNames},
    {47, 4, 0, FT_INT,    nullptr},
    {54, 3, 8, FT_CHOICE, AlmanacBitRates},
    {61, 3, 2, FT_CHOICE, ModulationNames},
    {67, 5, 2, FT_CHOICE, FramingNames},
    {76, 1, 2, FT_CHOICE, EdacLetters},
};

// Gives an untyped pointer because the members differ in type; the Type in AlmanacColumns at the
// same index tells the form code how to read it, so the two must agree. ALM_EDAC is served by the
// default.
static void* MemberOf(BeaconAlmanacEntry* e, int member) {
    switch (member) {
    case ALM_LAT: return &e->Latitude;
    case ALM_LON: return &e->Longitude;
    case ALM_RANGE: return &e->Range;
    case ALM_FREQUENCY: return &e->Frequency;
    case ALM_HEALTH: return &e->Health;
    case ALM_STATION: return &e->StationId;
    case ALM_BIT_RATE: return &e->BitRate;
    case ALM_MODULATION: return &e->Modulation;
    case ALM_FRAMING: return &e->Framing;
    default: return &e->Edac;
    }
}

// One table of the ten records: field 10 r + member on row 10 + r.
static void BuildAlmanacTable(FldDesc* form, BeaconAlmanacEntry* records, uint8_t extraFlags) {
    for (int r = 0; r < BEACON_ALMANACS; r++)
        for (int m = 0; m < ALM_MEMBERS; m++) {
            const AlmanacColumn* c = &AlmanacColumns[m];
            // For record 2 and ALM_STATION (5) this is field 25, on row 12 at column 47. The label
            // is a blank and not empty because ClearChanged stops at the first empty label and
            // would otherwise clear nothing.
            FldDesc* f = &form[r * ALM_MEMBERS + m];
            *f = {MemberOf(&records[r], m), " ", (uint8_t)(ALMANAC_FIRST_ROW + r), c->Col, c->Width,
                  c->Prec, c->Choices, c->Type, (uint8_t)(TABLE_CELL | extraFlags), 0, 0, UT_ALL};
        }
    // The closing row, which is why the forms are declared with ALMANAC_FIELDS + 1 entries.
    form[ALMANAC_FIELDS] = {};
}

static void AlmanacHeadings() {
    SetColour(ColourScheme[SLOT_LABEL]);
    static const struct { uint8_t Row, Col; const char* Text; } Headings[] = {
        {7, 3, "Latitude"}, {7, 13, "Longitude"}, {7, 25, "Range"}, {7, 33, "Freq"}, {7, 41, "Hlth"},
        {7, 47, "ID"}, {7, 54, "Bit"}, {7, 61, "Modu"}, {7, 67, "Frame"}, {7, 75, "EDAC"},
        {8, 26, "(km)"}, {8, 33, "(KHz)"}, {8, 54, "Rate"}, {8, 61, "Mode"},
    };
    for (const auto& h : Headings) WriteLabel(h.Row, h.Col, h.Text);
}

// An empty record: unset, with modulation, framing and EDAC at rest at 0.
static void EmptyRecord(BeaconAlmanacEntry* e) {
    *e = {NOVAL_DOUBLE, NOVAL_DOUBLE, NOVAL_INT, NOVAL_FLOAT, NOVAL_CHOICE, NOVAL_INT, NOVAL_CHOICE, 0, 0, 0};
}

// ---- Beacon Almanac Entry -----------------------------------------------------------------

static FldDesc AlmanacEntryForm[ALMANAC_FIELDS + 1];
static const char* AlmanacEntryHelps[ALMANAC_FIELDS];
static const char* const MemberHelps[ALM_MEMBERS] = {
    "Latitude of Beacon transmitter",
    "Longitude of Beacon transmitter",
    "Effective range of Beacon transmitter",
    "Transmitter frequency in KiloHertz, 190.0 to 599.5",
    "<+> = Beacon normal  < > = No information available <-> = Do not use this beacon",
    "Reference station ID, 0 to 1023",
    "Broadcast Bit Rate",
    "Modulation type:  Minimum Shift Keying <MSK>  or Frequency Shift Keying <FSK>",
    "Data Framing type, Synchronous or Asynchronous",
    "Error Detection And Corrections broadcast, Yes or No",
};
// Indexed by the member that BadMember returns, so the order is that of the ALM_ enum.
static const char* const MemberMessages[ALM_MEMBERS] = {
    "Latitude out of range",
    "Longitude out of range",
    "Beacon range must be 0 to 1023 kilometers",
    "Beacon Frequency must be 190.0 KHz to 599.5KHz",
    "Illegal Beacon Health field",
    "Illegal Beacon station ID",
    "Illegal bit rate",
    "Illegal modulation type",
    "Illegal framing type",
    "EDAC presence must be defined",
};

static void ResetUserAlmanac() {
    for (int r = 0; r < BEACON_ALMANACS; r++) EmptyRecord(&UserAlmanac[r]);
}
static void (*const AlmanacEntryResets[])() = {ResetUserAlmanac, 0};
static const char* const AlmanacEntryFetch[] = {"041", 0};

static const double HALF_PI = 1.57079632679489661923, PI_ = 3.14159265358979323846;

// The first member of a record that is out of range, or -1.
static int BadMember(const BeaconAlmanacEntry* e) {
    // Angles are held in radians. The ranges are written as a negated "inside" test so that a NaN
    // counts as out of range. Unlike CheckModulator, the first failure wins, which leads the
    // operator through the row from left to right.
    if (!(e->Latitude >= -HALF_PI && e->Latitude <= HALF_PI)) return ALM_LAT;
    if (!(e->Longitude >= -PI_ && e->Longitude <= PI_)) return ALM_LON;
    if (!(e->Range >= 0 && e->Range <= 1023)) return ALM_RANGE;
    // The frequency is packed as tenths of a kHz above 190.0 in 12 bits: 599.5 gives 4095, the
    // largest value that fits. The limit of 1023 for range and station ID likewise fills their 10
    // bits.
    if (!(e->Frequency >= 190.0f && e->Frequency <= 599.5f)) return ALM_FREQUENCY;
    if (!InRange(e->Health, 2)) return ALM_HEALTH;
    if (!(e->StationId >= 0 && e->StationId <= 1023)) return ALM_STATION;
    if (!InRange(e->BitRate, 7)) return ALM_BIT_RATE;
    if (!InRange(e->Modulation, 1)) return ALM_MODULATION;
    if (!InRange(e->Framing, 1)) return ALM_FRAMING;
    if (!InRange(e->Edac, 1)) return ALM_EDAC;
    return -1;
}

// Records with range 0 or frequency 0 are dropped; records without a range
// are left as they are; every other record must be whole before the table
// goes to the unit.
static int AlmanacEntryAct(int) {
    for (int r = 0; r < BEACON_ALMANACS; r++) {
        BeaconAlmanacEntry* e = &UserAlmanac[r];
        // Typing 0 is how the operator deletes a row. The emptied record has an unset range, which
        // BuildBeaconAlmanac skips.
        if (e->Range == 0 || e->Frequency == 0.0f) {
            EmptyRecord(e);
            continue;
        }
        // The builder skips these rows as well, so a half-typed row without a range neither blocks
        // the others nor reaches the unit.
        if (e->Range == NOVAL_INT) continue;
        int m = BadMember(e);
        if (m >= 0) {
            ErrorBox(MemberMessages[m]);
            // The table is laid out row by row, so a bad bit rate (6) in record 3 puts the cursor
            // on field 36. Nothing has been sent at this point, but rows already emptied above
            // stay empty.
            CurField = (int16_t)(r * ALM_MEMBERS + m);
            return 0;
        }
    }
    // Reached with all ten rows passed or skipped. If no row has a range, the body is a single
    // comma and is still sent.
    int ok = SendBeaconAlmanac();
    ClearChanged(AlmanacEntryForm);
    return !ok;
}

static void AlmanacEntryDecorate() {
    ShowFormKeys();
    AlmanacHeadings();
}

static const SettingsScreen AlmanacEntryScreen = {
    " Beacon Almanac Entry ", AlmanacEntryForm, AlmanacEntryHelps, AlmanacEntryResets, AlmanacEntryFetch,
    0, 0, 0, AlmanacEntryDecorate, AlmanacEntryAct, 0,
};

int BeaconAlmanacEntryScreen(int16_t) {
    // The table is built at run time and must be complete before the screen runs. The help texts
    // repeat for each record: field 25 gets MemberHelps[5], the station ID.
    BuildAlmanacTable(AlmanacEntryForm, UserAlmanac, 0);
    for (int i = 0; i < ALMANAC_FIELDS; i++) AlmanacEntryHelps[i] = MemberHelps[i % ALM_MEMBERS];
    return RunSettingsScreen(&AlmanacEntryScreen);
}

// ---- Beacon Almanac display ----------------------------------------------------------------

static FldDesc AlmanacShownForm[ALMANAC_FIELDS + 1];

// The received records, one a row; rows beyond the count are blank.
static void DrawReceivedAlmanac() {
    // The count is held within 0 to BEACON_ALMANACS before it is used. With 3 records, fields 0 to
    // 29 are redrawn and 30 to 99 blanked, so rows of a longer almanac shown before do not linger.
    int shown = ReceivedAlmanacCount;
    if (shown < 0) shown = 0;
    if (shown > BEACON_ALMANACS) shown = BEACON_ALMANACS;
    for (int r = 0; r < BEACON_ALMANACS; r++) {
        int first = r * ALM_MEMBERS, last = first + ALM_MEMBERS - 1;
        if (r < shown) RedrawFields(AlmanacShownForm, first, last);
        else BlankFields(AlmanacShownForm, first, last);
    }
}

static void AlmanacLive(int id, int) {
    // Id 40 is the sentence fetched by BeaconAlmanacDisplay. This branch does not look at
    // CurrentScreen and so depends on the hook being removed when the display is left.
    if (id == 40 || (id == LIVE_UNCOVERED && CurrentScreen == SCR_BEACON_ALMANAC)) DrawReceivedAlmanac();
}

int BeaconAlmanacDisplay(int16_t) {
    CurrentScreen = SCR_BEACON_ALMANAC;
    ScreenFrame(" Beacon Almanac ");
    // Must come before the fetch: it forgets the almanac of an earlier visit, so that the table
    // stays blank if the unit has no records to report.
    ReceivedAlmanacCount = 0;
    BuildAlmanacTable(AlmanacShownForm, ReceivedAlmanac, FF_READONLY);
    static const char* const Fetch[] = {"040", 0};
    // Leaves before the live hook is set, so there is nothing to undo on this path.
    if (!FetchSentences(Fetch)) return 0;
    AlmanacHeadings();
    DrawReceivedAlmanac();
    SetLiveRedraw(AlmanacLive);
    for (;;) {
        int key = WaitKey();
        if (key == KEY_ESC) break;
        Beep();
    }
    // Without this a later sentence 40 would draw the table over whatever screen follows.
    SetLiveRedraw(0);
    return 0;
}
