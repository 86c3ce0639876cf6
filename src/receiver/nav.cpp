// Navigation sentence decoders. Field k of a sentence is fields[k + 1]; the
// dispatcher makes every missing field an empty text, so a short sentence
// reads as one with empty fields. No decoder rejects what a unit sent: empty
// fields give the no-value markers, unknown codes the unrecognised texts,
// over-long values are fitted by FitField.
#include "receiver/nav.h"
#include "app/cycle.h"
#include "app/menu.h"
#include "app/settings.h"
#include "plot/geodesy.h"
#include "protocol/dispatch.h"
#include "protocol/periodic.h"
#include "protocol/Request.h"
#include "receiver/ident.h"
#include "receiver/nmeaout.h"
#include "receiver/state.h"
#include "receiver/topwindow.h"
#include "screens/channels.h"
#include "tui/fields.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include <math.h>
#include <stdio.h>
#include <string.h>

static void NoPlotPoint(double, double, int) {}
void (*PlotPointHook)(double, double, int) = NoPlotPoint;

static inline const char* Field(char* fields[], int k) { return fields[k + 1]; }

static int Displayed(int port, int flags) { return port == CurrentPort && !(flags & DISPATCH_BACKLOG); }

// Writes the text fitted to width (FitField's buffer is used at once).
static void PutFitted(int row, int col, const char* text, int width, int fit) {
    WriteCellText(row, col, SLOT_DATA, FitField(text, width, fit));
}

// Writes text padded with blanks to width, so that a shorter text clears
// what a longer one left in the same cells.
static void PutPadded(int row, int col, const char* text, int width) {
    char padded[FIT_WIDTH_MAX + 1];
    int n = (int)strlen(text);
    if (n > width) n = width;
    memcpy(padded, text, n);
    memset(padded + n, ' ', width - n);
    padded[width] = 0;
    WriteCellText(row, col, SLOT_DATA, padded);
}

// ---- 000 receiver status ----------------------------------------------------

// Cells of satellites visible and used, by CurrentScreen 0..3.
struct SatCountCells { int8_t VisibleRow, VisibleCol, UsedRow, UsedCol; };
static const SatCountCells SatCounts[4] = {
    {23, 40, 24, 40},   // Reference Station channel status
    {24, 55, 24, 66},   // Navigator channel status
    {25, 10, 25, 19},   // navigation plot
    {23, 66, 23, 76},   // main menu
};

// $PXKRG,000,NAV,09,07  status code, satellites visible, satellites used
void DecodeReceiverStatus(const char*, char* fields[], int, int flags, int port) {
    NmeaTakeStatus(fields, port);
    const char* code = Field(fields, 1);
    if (strcmp(code, "ALT") == 0) RequestIdentification(port);
    if (port == 0) NavFix.SatsUsed = ScanInt(Field(fields, 3));
    if (!Displayed(port, flags)) return;
    const char* text = StatusTextOf(code);
    if (TopWindowLayout == TOP_REFERENCE) WriteCellText(5, 7, SLOT_DATA, text ? text : UnknownStatusRef);
    else if (TopWindowLayout == TOP_NAVIGATOR) WriteCellText(2, 30, SLOT_DATA, text ? text : UnknownStatusNav);
    else if (ShownLayout() == TOP_PLOT_PANEL) PutFitted(2, 7, code, 4, 0);
    if (CurrentScreen >= 0 && CurrentScreen <= 3) {
        const SatCountCells* c = &SatCounts[CurrentScreen];
        PutFitted(c->VisibleRow, c->VisibleCol, Field(fields, 2), 2, FIT_SKIP_BLANKS);
        PutFitted(c->UsedRow, c->UsedCol, Field(fields, 3), 2, FIT_SKIP_BLANKS);
    }
}

// ---- 004 navigation parameters ----------------------------------------------

// Minutes to hours exactly as the unit's single-precision arithmetic does it.
constexpr float HOURS_PER_MINUTE = 0.016666668f;

// $PXKRG,004,0,0,,2.000,1.000,5,10,10,U,60  constrain altitude, height
// reference, -, horizontal and vertical acceleration, elevation mask, HDOP and
// VDOP limits, time mode (L/U), local time offset in minutes
void DecodeNavParameters(const char*, char* fields[], int, int flags, int port) {
    const char* offsetText = Field(fields, 10);
    float offsetHours = NOVAL_FLOAT;
    if (*offsetText) offsetHours = (float)ScanInt(offsetText) * HOURS_PER_MINUTE;
    char letter = Field(fields, 9)[0];
    int timeMode = letter == 'L' ? 1 : letter == 'U' ? 0 : -1;
    // The oldest model (and an unknown unit) only reports altitude.
    int heightRef = 1;
    if (UnitState[port].UnitType >= 2) heightRef = ScanByte(Field(fields, 2));
    UnitStateRec* u = &UnitState[port];
    if (heightRef == 0 || heightRef == 1) u->HeightReference = (int16_t)heightRef;
    NmeaTakeHeightReference(heightRef, port);
    if (timeMode != -1 && *offsetText) {
        u->TimeMode = (int16_t)timeMode;
        u->LocalOffset = (int32_t)((double)offsetHours * 3600.0);
        u->TimeSettingsKnown = 1;
    }
    if (port != CurrentPort || !(flags & DISPATCH_AWAITED)) return;
    NavParamsForm.ConstrainAltitude = ScanByte(Field(fields, 1));
    NavParamsForm.HtReference = (int8_t)heightRef;
    NavParamsForm.HorizAccel = ScanFloat(Field(fields, 4));
    NavParamsForm.VertAccel = ScanFloat(Field(fields, 5));
    NavParamsForm.SatElevMask = ScanInt(Field(fields, 6));
    NavParamsForm.HdopLimit = ScanInt(Field(fields, 7));
    NavParamsForm.VdopLimit = ScanInt(Field(fields, 8));
    NavParamsForm.TimeMode = (int8_t)timeMode;
    NavParamsForm.LocalTimeOffset = offsetHours;
}

// ---- 014 beacon receiver status ---------------------------------------------

static const char* const BeaconLabel = "F       SNR    SS   ";
enum { BEACON_PERIOD_S = 8 };

// $PXKRG,014,2,19,304.0,,,12,1234,3  signal status, SNR, frequency kHz, -, -,
// beacon receiver version, messages received, messages corrected
void DecodeBeaconStatus(const char*, char* fields[], int, int flags, int port) {
    BeaconStatus.BlankDeadline = timenow + BEACON_SILENCE_S;
    BeaconStatus.Blanked = 0;
    if (port != CurrentPort) return;
    BeaconStatus.Version = ScanInt(Field(fields, 6));
    BeaconStatus.Received = ScanLong(Field(fields, 7));
    BeaconStatus.Corrected = ScanLong(Field(fields, 8));
    if (flags & DISPATCH_BACKLOG) return;
    char ss[3];
    memcpy(ss, FitField(Field(fields, 1), 2, FIT_RIGHT | FIT_NUMERIC), 3);
    if (strcmp(ss, " 0") == 0) memcpy(ss, "NC", 3);
    else if (strcmp(ss, " 1") == 0) memcpy(ss, "NT", 3);
    if (!UnitState[CurrentPort].BeaconPresent) return;
    int row = 0, col = 0;
    if (TopWindowLayout == TOP_NAVIGATOR) row = 5, col = 4;
    else if (ShownLayout() == TOP_PLOT_PANEL) row = 23, col = 3;
    if (row) {
        PutFitted(row, col, Field(fields, 3), 5, 0);
        PutFitted(row, col + 10, Field(fields, 2), 2, FIT_RIGHT | FIT_NUMERIC);
        WriteCellText(row, col + 16, SLOT_DATA, ss);
    }
    if (CurrentScreen == SCR_BEACON_RX) BeaconCountersHook(0);
}

// ---- 022 dilutions of precision ---------------------------------------------

// Leading zeros become blanks, except one before a '.' or at the end; a
// leading '-' moves to just before the first character kept.
static void TidyNumber(char* s) {
    int negative = s[0] == '-';
    int i = negative;
    while (s[i] == '0' && s[i + 1] != '.' && s[i + 1] != 0) s[i++] = ' ';
    if (negative && i > 1) {
        s[0] = ' ';
        s[i - 1] = '-';
    }
}

// A dilution beyond any the unit reports; larger values are held here so
// that the squares below stay finite.
constexpr double DOP_LIMIT = 1e6;
static double HeldDop(double v) { return v > DOP_LIMIT ? DOP_LIMIT : v < -DOP_LIMIT ? -DOP_LIMIT : v; }

// $PXKRG,022,,00.9,01.2,01.7  (unused), EDOP, NDOP, VDOP
void DecodeDilutions(const char*, char* fields[], int, int flags, int port) {
    NmeaTakeDilutions(fields, port);
    char* ndopText = fields[4];
    char* edopText = fields[3];
    char* vdopText = fields[5];
    TidyNumber(ndopText);
    TidyNumber(edopText);
    TidyNumber(vdopText);
    double n = ScanReal(ndopText), e = ScanReal(edopText), v = ScanReal(vdopText);
    int hdopSet = n != NOVAL_DOUBLE && e != NOVAL_DOUBLE;
    double hdop = 0.0;
    if (hdopSet) {
        n = HeldDop(n);
        e = HeldDop(e);
        hdop = sqrt(e * e + n * n);
    }
    if (port == 0) {
        if (hdopSet && v != NOVAL_DOUBLE) {
            v = HeldDop(v);
            NavFix.Pdop = sqrt(v * v + hdop * hdop);
        } else {
            NavFix.Pdop = NOVAL_DOUBLE;
        }
    }
    if (!Displayed(port, flags)) return;
    char hdopText[16] = "    ";
    if (hdopSet) {
        int length = FormatFixed(hdopText, sizeof hdopText, hdop, 4, 1, 0);
        if (hdop > 100.0 || length > 4) strcpy(hdopText, "99.9");
    }
    if (TopWindowLayout == TOP_NAVIGATOR) {
        PutFitted(2, 75, ndopText, 4, FIT_NUMERIC);
        PutFitted(3, 75, edopText, 4, FIT_NUMERIC);
        PutFitted(4, 75, vdopText, 4, FIT_NUMERIC);
        WriteCellText(5, 75, SLOT_DATA, hdopText);
    } else if (ShownLayout() == TOP_PLOT_PANEL) {
        PutFitted(24, 6, vdopText, 4, FIT_NUMERIC);
        WriteCellText(24, 16, SLOT_DATA, hdopText);
    }
}

// ---- 023 position -------------------------------------------------------------

constexpr double HALF_PI = 1.5707963267948966;
constexpr double FULL_PI = 3.141592653589793;
enum { MODE_TEXT_WIDTH = 19 };   // the mode cell of the Navigator window and the plot panel
enum { MODE_POSITION_KNOWN = 8, MODE_REFERENCE = 9 };

// hhmmss (digits after a '.' ignored) in seconds of the day; the unset time
// when the field is empty or holds no number.
static int32_t TimeOfDayField(const char* text) {
    int32_t v = ScanLong(text);
    if (v == NOVAL_LONG) return NOVAL_TIME;
    return 3600 * (v / 10000) + 60 * ((v / 100) % 100) + v % 100;
}

// An angle beyond its range (a damaged field) counts as no position; the
// margin keeps 90 and 180 degrees exactly, whatever the last bit of rounding.
constexpr double ANGLE_MARGIN = 1e-12;
static double InRange(double angle, double limit) {
    if (angle == NOVAL_DOUBLE || fabs(angle) > limit + ANGLE_MARGIN) return NOVAL_DOUBLE;
    return angle;
}

// first and then second into out (size bytes), cut to what fits.
static void JoinTexts(char* out, int size, const char* first, const char* second) {
    int n = 0;
    for (const char* s = first; *s && n < size - 1; s++) out[n++] = *s;
    for (const char* s = second; *s && n < size - 1; s++) out[n++] = *s;
    out[n] = 0;
}

// The mode text of the Navigator window (plotPanel 0) or of row 3 of the plot
// panel (plotPanel 1): special, failure, dynamics and mode, or unrecognised.
static void ModeText(char* out, int size, int mode, int dynamics, int plotPanel) {
    if (mode == MODE_POSITION_KNOWN) {
        JoinTexts(out, size, plotPanel ? "Position Known   " : "Position Known     ", "");
    } else if (mode == MODE_REFERENCE) {
        JoinTexts(out, size, plotPanel ? "Reference Station" : "Reference Station  ", "");
    } else if (mode >= NAV_FAIL_FIRST && mode < (int)NAV_FAIL_FIRST + (int)NAV_FAILURES) {
        JoinTexts(out, size, NavFailTexts[mode - NAV_FAIL_FIRST], "");
    } else if (mode >= 0 && mode < NAV_MODES) {
        const char* d = DynamicsTexts[dynamics >= 0 && dynamics < DYNAMICS ? dynamics : 4];
        JoinTexts(out, size, d, plotPanel ? "         " : NavModeTexts[mode]);
    } else if (DebugEnabled) {
        snprintf(out, size, "%s%6d", plotPanel ? "?? Nav mode" : "??Nav mode", mode);
    } else {
        JoinTexts(out, size, "    ???    ", "");
    }
}

static void ShowPositionNavigator(char* fields[], int mode, int dynamics) {
    char text[48];
    ModeText(text, sizeof text, mode, dynamics, 0);
    PutPadded(3, 25, text, MODE_TEXT_WIDTH);
    PutFitted(2, 53, Field(fields, 7), 5, FIT_RIGHT);
    PutFitted(3, 53, Field(fields, 8), 5, FIT_RIGHT | FIT_NUMERIC);
}

static void ShowPositionPlotPanel(char* fields[], int mode, int dynamics) {
    char text[48];
    if (mode >= 0 && mode < NAV_MODES && mode != MODE_POSITION_KNOWN && mode != MODE_REFERENCE)
        WriteCellText(2, 11, SLOT_DATA, NavModeTexts[mode]);
    else
        WriteCellText(2, 11, SLOT_DATA, "           ");
    ModeText(text, sizeof text, mode, dynamics, 1);
    PutPadded(3, 2, text, MODE_TEXT_WIDTH);
    PutFitted(9, 10, Field(fields, 7), 5, FIT_RIGHT);
    PutFitted(9, 16, Field(fields, 8), 4, FIT_RIGHT | FIT_NUMERIC);
}

// Cells of time, latitude, longitude and height by layout 0..2.
struct PositionCells { int8_t TimeRow, TimeCol, LatRow, LatCol, LonRow, LonCol, HtRow, HtCol; };
static const PositionCells PositionCellsOf[3] = {
    {2, 47, 2, 13, 3, 12, 4, 15},   // Reference Station window
    {4, 32, 2, 7, 3, 6, 4, 11},     // Navigator window
    {1, 7, 4, 7, 5, 6, 6, 11},      // plot side panel
};
enum { LAT_TEXT_WIDTH = 13, LON_TEXT_WIDTH = 14, MINUTE_DECIMALS = 5 };

static void ShowPositionValues(char* fields[], int layout, double lat, double lon) {
    const PositionCells* c = &PositionCellsOf[layout];
    char text[24];
    TimeText(text, DisplayTime);
    WriteCellText(c->TimeRow, c->TimeCol, SLOT_DATA, text);
    LatText(text, lat, MINUTE_DECIMALS);
    PutPadded(c->LatRow, c->LatCol, text, LAT_TEXT_WIDTH);
    LonText(text, lon, MINUTE_DECIMALS);
    PutPadded(c->LonRow, c->LonCol, text, LON_TEXT_WIDTH);
    PutFitted(c->HtRow, c->HtCol, Field(fields, 6), 9, FIT_RIGHT | FIT_NUMERIC);
}

// $PXKRG,023,101523.00,5954.0000,N,01042.0000,E,100.23,123.4,0.31,3,,,0
// time, latitude, longitude, height, course, knots, mode, -, -, height reference
void DecodePosition(const char*, char* fields[], int count, int flags, int port) {
    UnitStateRec* u = &UnitState[port];
    u->PositionDeadline = timenow + POSITION_SILENCE_S;
    u->CommLost = 0;
    int32_t time = TimeOfDayField(Field(fields, 1));
    double lat = InRange(ScanLatLon(Field(fields, 2), Field(fields, 3)), HALF_PI);
    double lon = InRange(ScanLatLon(Field(fields, 4), Field(fields, 5)), FULL_PI);
    double height = ScanReal(Field(fields, 6));
    int mode = ScanByte(Field(fields, 9));
    if (count >= 14) {
        int href = ScanByte(Field(fields, 12));
        if (href == 0 || href == 1) u->HeightReference = (int16_t)href;
    }
    if (port == 0) {
        NavFix.Longitude = lon;
        NavFix.NavMode = (int16_t)mode;
        NavFix.Latitude = lat;
        if (lat != NOVAL_DOUBLE && lon != NOVAL_DOUBLE) PlotPointHook(lat, lon, flags);
    }
    NmeaTakePosition(fields, count, port);   // the epoch is complete
    if (port != CurrentPort) return;
    DisplayTime = time;
    UnitClockTime(time);
    ShowRangeBearing(lat, lon, flags);
    if (flags & DISPATCH_AWAITED) PositionForm = {time, lat, lon, height, PositionForm.Date};
    if (flags & DISPATCH_BACKLOG) return;
    int layout = ShownLayout();
    if (layout == TOP_NAVIGATOR) ShowPositionNavigator(fields, mode, u->Dynamics);
    else if (layout == TOP_PLOT_PANEL) ShowPositionPlotPanel(fields, mode, u->Dynamics);
    if (layout >= TOP_REFERENCE && layout <= TOP_PLOT_PANEL) ShowPositionValues(fields, layout, lat, lon);
}

// ---- 034 beacon receiver settings ---------------------------------------------

// $PXKRG,034,1,0,1,304.0,2,1  present, logging, automatic selection,
// frequency kHz, bit rate choice, EDAC
void DecodeBeaconSettings(const char*, char* fields[], int, int, int port) {
    int present = ScanByte(Field(fields, 1));
    UnitStateRec* u = &UnitState[port];
    // Only a clear answer changes the state: an empty or odd field says nothing.
    if ((present == 0 || present == 1) && present != u->BeaconPresent) {
        u->BeaconPresent = (uint8_t)present;
        int shown = port == CurrentPort && TopWindowLayout == TOP_NAVIGATOR;
        if (present) {
            Periodic(14, BEACON_PERIOD_S, port);
            if (shown) WriteCellText(5, 2, SLOT_LABEL, BeaconLabel);
        } else {
            Periodic(14, 0, port);
            if (shown) ClearCells(5, 2, 22);
        }
    }
    if (port != CurrentPort) return;
    BeaconRxForm.Present = ScanByte(Field(fields, 1));
    BeaconRxForm.Logging = ScanByte(Field(fields, 2));
    BeaconRxForm.AutoSelect = ScanByte(Field(fields, 3));
    BeaconRxForm.Frequency = ScanReal(Field(fields, 4));
    BeaconRxForm.BitRate = ScanByte(Field(fields, 5));
    BeaconRxForm.Edac = ScanByte(Field(fields, 6));
}

// ---- 052 oscillator offset ------------------------------------------------------

// $PXKRG,052,-0.412  oscillator offset in parts per million
void DecodeOscillatorOffset(const char*, char* fields[], int, int flags, int port) {
    if (!Displayed(port, flags)) return;
    if (TopWindowLayout == TOP_REFERENCE) PutFitted(4, 58, Field(fields, 1), 8, FIT_RIGHT | FIT_NUMERIC);
    else if (CurrentScreen == SCR_CHANNELS_NAV) PutFitted(24, 21, Field(fields, 1), 8, FIT_RIGHT | FIT_NUMERIC);
}

// ---- 100 channel status -----------------------------------------------------------

enum { LAST_WORK_ROW = 24 };   // rows below belong to the frame and the help line

static void FitInto(char* out, const char* text, int width, int fit) {
    memcpy(out, FitField(text, width, fit), width + 1);
}

// Where a screen shows a channel row: the row offset, the columns to clear,
// and the column of each text (0: not shown).
struct ChannelLayout {
    int8_t RowOffset, ClearFrom, ClearTo;
    int8_t Prn, Status, Snr, Residual, Correction, Rate, Age, Latency, Iode, Azimuth, Elevation;
};
static const ChannelLayout ChannelLayouts[4] = {
    // Reference Station channel status
    {9, 2, 79, 4, 10, 21, 0, 29, 40, 49, 0, 58, 65, 73},
    // Navigator channel status
    {10, 2, 79, 3, 8, 17, 22, 31, 40, 48, 58, 66, 71, 76},
    // navigation plot panel
    {10, 2, 20, 3, 6, 17, 0, 0, 0, 0, 0, 0, 0, 13},
    // main menu
    {8, 53, 79, 53, 74, 64, 0, 66, 0, 0, 0, 0, 0, 58},
};

static void PutChannelText(int row, int col, const char* text) {
    if (col) WriteCellText(row, col, SLOT_DATA, text);
}

static void ShowChannelRow(const ChannelLayout* l, int row, const ChannelRow* r) {
    PutChannelText(row, l->Prn, r->Prn);
    PutChannelText(row, l->Status, r->Status);
    PutChannelText(row, l->Snr, r->Snr);
    PutChannelText(row, l->Residual, r->Residual);
    PutChannelText(row, l->Correction, r->Correction);
    PutChannelText(row, l->Rate, r->CorrectionRate);
    PutChannelText(row, l->Age, r->CorrectionAge);
    PutChannelText(row, l->Latency, r->Latency);
    PutChannelText(row, l->Iode, r->Iode);
    PutChannelText(row, l->Azimuth, r->Azimuth);
    PutChannelText(row, l->Elevation, r->Elevation);
}

// $PXKRG,100,01,03,045,68,43,3.20,0.013,2.0,15,NAV,0.3,0.4  channel, PRN,
// azimuth, elevation, signal to noise, correction, rate, age, IODE, status,
// residual, latency
void DecodeChannelStatus(const char*, char* fields[], int, int flags, int port) {
    NmeaTakeChannel(fields, port);
    if (!Displayed(port, flags)) return;
    int channel = ScanInt(Field(fields, 1));
    if (channel < 1 || channel > CHANNEL_COUNT) return;
    if (CurrentScreen == SCR_MAIN_MENU) {
        // Whole metres: "-0.4" is "0", not "-0".
        char* point = strchr(fields[7], '.');
        if (point) *point = 0;
        DropNegativeZero(fields[7]);
    }
    const int num = FIT_RIGHT | FIT_NUMERIC;
    ChannelRow* r = &ChannelRows[channel];
    FitInto(r->Prn, Field(fields, 2), 2, num);
    FitInto(r->Azimuth, Field(fields, 3), 3, FIT_RIGHT);
    FitInto(r->Elevation, Field(fields, 4), 2, num);
    FitInto(r->Snr, Field(fields, 5), 2, num);
    FitInto(r->Correction, Field(fields, 6), 6, num);
    FitInto(r->CorrectionRate, Field(fields, 7), 6, num);
    FitInto(r->CorrectionAge, Field(fields, 8), 5, num);
    FitInto(r->Iode, Field(fields, 9), 2, 0);
    FitInto(r->Status, Field(fields, 10), 6, 0);
    FitInto(r->Residual, Field(fields, 11), 6, num);
    FitInto(r->Latency, Field(fields, 12), 4, num);
    if (strcmp(r->Status, "CORR  ") == 0 || strcmp(r->Status, "DGPS  ") == 0) strcpy(r->Status, "NO COR");
    if (CurrentScreen < 0 || CurrentScreen > 3) return;
    const ChannelLayout* l = &ChannelLayouts[CurrentScreen];
    int row = channel + l->RowOffset;
    if (row > LAST_WORK_ROW) return;
    if (ScanInt(Field(fields, 2)) == 0) ClearCells(row, l->ClearFrom, l->ClearTo);
    else ShowChannelRow(l, row, r);
}

// ---- 533 date -------------------------------------------------------------------

// $PXKRG,533,15,06,24  day, month, two-digit year (UTC)
void DecodeDate(const char*, char* fields[], int, int flags, int port) {
    NmeaTakeDate(fields, port);
    if (port != CurrentPort) return;
    int16_t day = DateToDays(ScanInt(Field(fields, 1)), ScanInt(Field(fields, 2)), ScanInt(Field(fields, 3)));
    if (day == 0) return;
    const UnitStateRec* u = &UnitState[port];
    // The unit dates in UTC; a local time of day may lie on the day before or after.
    if (u->TimeMode == 1 && DisplayTime != NOVAL_TIME) {
        int32_t d = DisplayTime - u->LocalOffset;
        if (d >= 86400) day = (int16_t)(day - 1);
        else if (d < 0) day = (int16_t)(day + 1);
    }
    UnitClockDate(day);
    if (flags & DISPATCH_AWAITED) PositionForm.Date = day;
    if (flags & DISPATCH_BACKLOG) return;
    char text[16];
    DateText(text, day);
    if (TopWindowLayout == TOP_REFERENCE) WriteCellText(2, 58, SLOT_DATA, text);
    else if (TopWindowLayout == TOP_NAVIGATOR) WriteCellText(5, 30, SLOT_DATA, text);
}

// ---- start-up ---------------------------------------------------------------------

void ReceiverInit() {
    ReceiverStatusDecoder = DecodeReceiverStatus;
    NavParametersDecoder = DecodeNavParameters;
    BeaconStatusDecoder = DecodeBeaconStatus;
    DilutionsDecoder = DecodeDilutions;
    PositionDecoder = DecodePosition;
    BeaconSettingsDecoder = DecodeBeaconSettings;
    OscillatorOffsetDecoder = DecodeOscillatorOffset;
    ChannelStatusDecoder = DecodeChannelStatus;
    DateDecoder = DecodeDate;
    DrawTitleBarHook = DrawTitleBar;
    TopWindowRefreshHook = RefreshTopWindow;
    TopWindowRedrawHook = DrawTopWindow;
    TopWindowCacheResetHook = ResetTopWindowCache;
    AddUncoverRoutine(TopWindowUncovered);
    ChannelStatusPopup = ChannelStatusKey;
    MenuActions[ACT_CHANNEL_STATUS] = ChannelStatus;
}
