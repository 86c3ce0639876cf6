// NMEA Message Control and Receiver Raw Data Control. The NMEA screen's list
// fields are the PC's own (a command is built from them when an action is
// chosen); its format fields go to the unit as they change. The raw data
// screen sends every change of the raw selection as one sentence, and its
// differential and beacon fields through their own groups' sentences.
#include "screens/output.h"
#include "app/settings.h"
#include "platform/console.h"
#include "protocol/periodic.h"
#include "receiver/config.h"
#include "receiver/state.h"
#include "screens/builders.h"
#include "screens/runner.h"
#include "tui/form.h"
#include "tui/keys.h"
#include "tui/screen.h"

// Runs two settings screens from tables, each with its own way of sending. The NMEA screen has no
// rules: ActNmea receives the field and either tidies the input, sends a list command or sends the
// format. The raw data screen works by rules, where most fields share SendRawSelection and the
// rest have a routine of their own. Both edit shared records in place, and the port, ID and
// interval must be filled in before a list action can use them.
enum { ALL_BUT_2600 = UT_ALL & ~UT_2600, ONLY_2600 = UT_2600 };
static const char* const NoYes[] = {"No", "Yes"};

// ---- NMEA Message Control -----------------------------------------------------------

static const char* const NmeaPortNames[] = {"Equipment", "Control"};
static const char* const VersionNames[] = {"1", "2"};
// A choice field stores the position in its name list, not the number shown: position 0 reads as 2
// digits and position 2 as 4.
static const char* const PrecisionNames[] = {"2", "3", "4"};

FldDesc NmeaForm[] = {
//   value                  label                 row col wid prec choices         type       flags     lRow lCol units
    {&NmeaCommand.Port,     "Port",                13,  7, 0, 2,  NmeaPortNames,  FT_CHOICE, FF_LOCAL, 11,  8, UT_ALL},
    {NmeaCommand.Id,        "Message ID",          13, 24, 3, 0,  nullptr,        FT_TEXT,   FF_LOCAL, 11, 21, UT_ALL},
    {&NmeaCommand.Interval, "Interval",            13, 37, 4, 0,  nullptr,        FT_INT,    FF_LOCAL, 11, 35, UT_ALL},
    {nullptr,               "Add to List",         17,  7, 0, 0,  nullptr,        FT_BUTTON, 0,         0,  0, UT_ALL},
    {nullptr,               "Delete from List",    17, 27, 0, 0,  nullptr,        FT_BUTTON, 0,         0,  0, UT_ALL},
    {nullptr,               "Clear List",          21, 17, 0, 0,  nullptr,        FT_BUTTON, FF_DEBUG,  0,  0, UT_ALL},
    {&NmeaFormat.Version,   "NMEA Version",        12, 73, 0, 2,  VersionNames,   FT_CHOICE, 0,        12, 58, ALL_BUT_2600},
    {&NmeaFormat.Precision, "Position Precision",  19, 74, 0, 3,  PrecisionNames, FT_CHOICE, 0,        19, 53, UT_ALL},
    {},
};
static const char* const NmeaHelps[] = {
    "Select port to be modified",
    "Enter 3 letter NMEA message ID. Eg GGA, GLL or VTG",
    "Set output interval (seconds) for selected NMEA message.",
    "Add NMEA message to output list. (Clears previous entry for this ID)",
    "Delete NMEA message from output list.",
    "Clear output list.",
    "Select NMEA version",
    "Set number of digits after decimal point in minutes field of Lat/Lon outputs",
};
// Only the counts are compared, so the order of rows, helps and NM_ indices has to be kept in step
// by hand.
static_assert(FormSize(NmeaForm) == NM_COUNT && HelpSize(NmeaHelps) == NM_COUNT, "one help per field");

// The cleared command cannot be added as it stands: three blanks fail ValidMessageId, and
// NOVAL_INT fails the interval check in ListAction.
static void ResetNmeaCommand() { NmeaCommand = {NMEA_PORT_EQUIPMENT, "   ", NOVAL_INT}; }
static void (*const NmeaResets[])() = {ResetNmeaCommand, ResetNmeaFormat, 0};
static const char* const NmeaFetch[] = {"037", 0};

static void NmeaDecorations() {
    ShowUnit(&NmeaForm[NM_INTERVAL], "sec");
    SetColour(ColourScheme[SLOT_LABEL]);
    ConSetCursor(7, 13);
    ConWrite("Message List Control");
    HLine(8, 13, 33);
    ConSetCursor(7, 54);
    ConWrite("Message Format Control");
    HLine(8, 54, 75);
    // The divider at column 48 separates the list fields, which start no further right than column
    // 37, from the format labels, which start at column 53.
    SetColour(ColourScheme[SLOT_FRAME]);
    VLine(7, 48, 22);
}

int ValidMessageId(const char* id) {
    // The loop stops at the first bad character, so a short ID is not read past its terminator:
    // "GG" fails on the third character, the terminator itself. Lower case fails too, which is why
    // ActNmea converts the field first.
    for (int i = 0; i < 3; i++) {
        char c = id[i];
        if ((c >= 'A' && c <= 'Z') || (DebugEnabled && c >= '0' && c <= '9')) continue;
        ErrorBox("Valid Message ID must be specified");
        return 0;
    }
    return 1;
}

// An action on the list: the cursor goes back to the port, or to the field
// that keeps the command from being sent. Gives 1 when a send failed.
static int ListAction(int action) {
    CurField = NM_PORT;
    // Clearing works on the whole list and needs no ID. Deleting needs the ID but no interval, so
    // only adding goes through the next check as well.
    if (action != NMEA_CLEAR && !ValidMessageId(NmeaCommand.Id)) {
        CurField = NM_ID;
        return 0;
    }
    // NOVAL_INT is tested by name so that an empty interval is refused whatever its value is. An
    // interval of 0 is refused and 1 is the smallest accepted.
    if (action == NMEA_ADD && (NmeaCommand.Interval == NOVAL_INT || NmeaCommand.Interval < 1)) {
        ErrorBox("Message interval must be >= 1");
        CurField = NM_INTERVAL;
        return 0;
    }
    // The result is inverted because the caller wants to know whether to reload. The refusals
    // above give 0, since nothing was sent and the operator's entries should stay for correction.
    return !SendNmeaListCommand(action);
}

// Gives nonzero when the screen should reload, which happens only after a failed send; the values
// shown might then differ from what the unit holds.
static int ActNmea(int field) {
    int reload = 0;
    switch (field) {
    // The ID is converted in place, so "gga" is already "GGA" when a list action checks it.
    case NM_ID: UpperCase(NmeaCommand.Id); break;
    case NM_ADD: reload = ListAction(NMEA_ADD); break;
    case NM_DELETE: reload = ListAction(NMEA_DELETE); break;
    case NM_CLEAR: reload = ListAction(NMEA_CLEAR); break;
    case NM_VERSION:
    case NM_PRECISION: reload = !SendNmeaFormat(); break;
    default: break;
    }
    // With no rule table on this screen, the changed mark is cleared here, even after a failed
    // send. The range check keeps an index outside the form from writing beyond the array.
    if (field >= 0 && field < NM_COUNT) NmeaForm[field].flags &= (uint8_t)~FF_CHANGED;
    return reload;
}

// The zero after the fetch list is the empty rule table; ActNmea, near the end, does that work
// instead.
static const SettingsScreen NmeaScreen = {
    " NMEA Message Control", NmeaForm, NmeaHelps, NmeaResets, NmeaFetch, 0, 0, 0, NmeaDecorations, ActNmea, 0,
};

int NmeaMessageControl(int16_t) { return RunSettingsScreen(&NmeaScreen); }

// ---- Receiver Raw Data Control ------------------------------------------------------------

enum { GENERATED_UNITS = UT_7412 | UT_7512REF, RECEIVED_UNITS = UT_2600 | UT_2612 | UT_7512NAV };
static const char* const NavNames[] = {"Off", "Type 8", "Type 9"};
static const char* const RawNames[] = {"Off", "Ascii", "Compressed", "Both"};
static const char* const CorrectionNames[] = {"Off", "Hex", "Real", "Both"};

// Some rows share a screen position and rely on their unit masks to keep them apart. Nav Results
// appears as record types or, on a 2600, as No/Yes, with both rows editing Members[0]. The two
// Differential rows edit different records, so GENERATED_UNITS and RECEIVED_UNITS must have no
// unit type in common.
FldDesc RawDataForm[] = {
//   value                         label                  row col wid prec choices          type       flags lRow lCol units
    {&RawOutput.Members[0],        "Nav Results",          10, 10, 0, 3,  NavNames,        FT_CHOICE, 0,     8,  6, ALL_BUT_2600},
    {&RawOutput.Members[0],        "Nav Results",          10, 10, 3, 2,  NoYes,           FT_CHOICE, 0,     8,  6, ONLY_2600},
    {&RawOutput.RawChoice,         "Raw Measurements",     15,  6, 10, 4, RawNames,        FT_CHOICE, 0,    13,  3, UT_ALL},
    {&RawOutput.Members[2],        "Almanac/Ephemeris",    20, 10, 3, 2,  NoYes,           FT_CHOICE, 0,    18,  3, UT_ALL},
    {&RawOutput.Members[3],        "Constellation",        10, 28, 3, 2,  NoYes,           FT_CHOICE, 0,     8, 23, UT_ALL},
    {&RawOutput.Members[4],        "Time Recovery",        15, 28, 3, 2,  NoYes,           FT_CHOICE, 0,    13, 23, UT_ALL},
    {&DiffOutput.RawOutput,        "Differential",         20, 28, 4, 4,  CorrectionNames, FT_CHOICE, 0,    18, 24, GENERATED_UNITS},
    {&DiffInput.RawOutput,         "Differential",         20, 28, 4, 4,  CorrectionNames, FT_CHOICE, 0,    18, 24, RECEIVED_UNITS},
    {&BeaconRxForm.Logging,        "RV-30R",               10, 50, 3, 2,  NoYes,           FT_CHOICE, 0,     8, 48, RECEIVED_UNITS},
    {nullptr,                      "Send Almanac Now",     13, 44, 0, 0,  nullptr,         FT_BUTTON, 0,     0,  0, UT_ALL},
    {nullptr,                      "Send Ephemeris Now",   18, 43, 0, 0,  nullptr,         FT_BUTTON, 0,     0,  0, UT_ALL},
    {&RawOutput.Members[5],        "Full Debug",           10, 72, 3, 2,  NoYes,           FT_CHOICE, 0,     8, 68, UT_ALL},
    {&RawOutput.Members[6],        "Partial Debug",        15, 71, 3, 2,  NoYes,           FT_CHOICE, 0,    13, 66, ONLY_2600},
    {&RawOutput.DebugBits,         "Partial Debug",        20, 71, 4, 0,  nullptr,         FT_BITS,   0,    18, 66, ALL_BUT_2600},
    {},
};
static const char* const RawDataHelps[] = {
    "Position and Velocity data.  (Type 8 record)Position and Velocity data. Type 8 = standard, Type 9 = Extended record",
    "Enables output of position and velocity data ",
    "Enable and select format of Raw Measurement output",
    "Enable output of received satellite parameters",
    "Enable output of Satellite geometry and theoretical DOPs",
    "Enable output of Time Recovery data (type 969) to raw data port.",
    "Enable output of generated Differential Corrections to raw data port",
    "Enable output of received Differential Corrections to raw data port",
    "Enable output of RV-30R logging record (type 799)",
    "Hit Enter to send Almanac data to raw data port now",
    "Hit Enter to send Ephemeris data to raw data port now",
    "Enable output of Quendral Proprietary Debug information",
    "Enable output of Quendral Proprietary Debug information",
    "Enable special Debug information. Rightmost bit = debug_out.misc4",
};
// Rows that share a position still count separately, so each needs its own help and its own RD_
// index.
static_assert(FormSize(RawDataForm) == RD_COUNT && HelpSize(RawDataHelps) == RD_COUNT, "one help per field");

static void (*const RawDataResets[])() = {ResetBeaconRxForm, ResetRawOutput, ResetDiffOutput, ResetDiffInput, 0};
static const char* const RawDataFetch[] = {"034", "050", "053", "524", "074", 0};

// A 2600 reports the format of its raw measurements separately.
static int FetchRawFormat() {
    // This reads Members[1], so the raw selection must have been fetched before. When there is no
    // format to ask for, it gives 1 without sending a request.
    if (UnitState[CurrentPort & 1].UnitType != UT_2600 || RawOutput.Members[1] != 1) return 1;
    return GETDATA(1, "527");
}

// The raw selection as one sentence in the unit's form; an older unit takes
// the measurement format in a sentence of its own.
static int16_t SendRawSelection() {
    if (!OlderFormatUnit()) return SendRawDataSelectExt();
    int ok = SendRawDataSelect();
    // SendRawFormat stands first so that it runs even when the selection failed; with the operands
    // swapped, a failure would skip it. The result is 1 only if both succeed: 0 from the first and
    // 1 from the second give 0. The changed mark on the raw field must still be set at this point,
    // or the new format is not sent.
    if (RawDataForm[RD_RAW].flags & FF_CHANGED) ok = SendRawFormat() && ok;
    return (int16_t)ok;
}

// Both variants of the navigation and partial debug fields are included, because the unit type
// decides which one is on the form. Left out are indices 6 to 10: the two differential fields, the
// beacon field and the two buttons, which have rules of their own.
enum : uint64_t {
    RAW_SELECTION_FIELDS = FieldBit(RD_NAV) | FieldBit(RD_NAV_2600) | FieldBit(RD_RAW) | FieldBit(RD_ALMANAC) |
                           FieldBit(RD_CONSTELLATION) | FieldBit(RD_TIME_RECOVERY) | FieldBit(RD_FULL_DEBUG) |
                           FieldBit(RD_PARTIAL_2600) | FieldBit(RD_PARTIAL_BITS)
};
// RULE_OTHER takes the fields not named in the rows above it, and RULE_END closes the table. A new
// field that needs its own sentence therefore gets its own row and stays out of
// RAW_SELECTION_FIELDS.
static const SendRule RawDataRules[] = {
    {RD_DIFF_OUT,       SendDiffOutput,      0},
    {RD_DIFF_IN,        SendDiffInput,       0},
    {RD_BEACON,         SendBeaconRxOptions, 0},
    {RD_SEND_ALMANAC,   SendAlmanacNow,      0},
    {RD_SEND_EPHEMERIS, SendEphemerisNow,    0},
    {RULE_OTHER,        SendRawSelection,    RAW_SELECTION_FIELDS},
    {RULE_END,          0,                   0},
};

// FetchRawFormat sits in the slot for an extra fetch, because its request depends on the unit type
// and on a value already reported, which the fixed list of sentence numbers cannot express.
static const SettingsScreen RawDataScreen = {
    " Receiver Raw Data Control ", RawDataForm, RawDataHelps, RawDataResets, RawDataFetch, RawDataRules,
    0, FetchRawFormat, 0, 0, 0,
};

int RawDataControl(int16_t) { return RunSettingsScreen(&RawDataScreen); }
