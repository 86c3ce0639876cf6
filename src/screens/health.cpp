// Satellite Health, Send RTCM Message and RTCM Messages. The health screen
// sends one override at a time, or one for all satellites; the message
// screens never reload from the unit, since it reports no message back.
#include "screens/health.h"
#include "platform/console.h"
#include "protocol/periodic.h"
#include "receiver/config.h"
#include "receiver/state.h"
#include "screens/builders.h"
#include "screens/live.h"
#include "screens/runner.h"
#include "tui/form.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include <cstdio>
#include <cstring>

// ---- Satellite Health -------------------------------------------------------------

static const char* const OverrideNames[] = {"  ", "in", "ex"};
// The signs come from HealthShown and the two short words from OverrideNames, so this text must
// change with them.
static const char* const HealthHelp = "- = unhealthy  + = healthy  ex = exclude satellite  in = include satellite";
// Four characters and the closing zero, just what "%3d " gives for 1 to 32. The form keeps
// pointers to these texts, so they must outlive BuildHealthForm.
static char SatLabels[SATELLITES][5];
// One row more than the fields, for the empty row that ends the form. SATELLITES must equal
// SH_ALL_NATURAL (32), or the satellite rows and the buttons would overlap or leave a gap.
static FldDesc HealthForm[SH_COUNT + 1];
static const char* HealthHelps[SH_COUNT];

// Satellite n (1..32): its value column and the rows of its label and value.
static int SatColumn(int n) { return 11 + 4 * (n > 16 ? n - 16 : n); }
// Satellites 17 to 32 go in the lower box under the columns of 1 to 16. Satellite 20, for example,
// has column 11 + 4 * 4 = 27, its setting in row 17 and its ephemeris health in row 19.
static int SatValueRow(int n) { return n > 16 ? 17 : 10; }
// This is the ephemeris row; the almanac health goes one row lower.
static int SatHealthRow(int n) { return n > 16 ? 19 : 12; }

// Runs at each opening of the screen. Writing the rows anew also drops change marks left from an
// earlier visit.
static void BuildHealthForm() {
    for (int i = 0; i < SATELLITES; i++) {
        int n = i + 1;
        snprintf(SatLabels[i], sizeof SatLabels[i], "%3d ", n);
        // The label stands two rows above the value and one column to its left, so the last digit
        // falls over the value's second character: for satellite 1 the label starts at column 14,
        // its digit is at 16, and the value fills 15 and 16.
        HealthForm[i] = {&HealthOverrides[i], SatLabels[i], (uint8_t)SatValueRow(n), (uint8_t)SatColumn(n), 2, 3,
                         OverrideNames, FT_CHOICE, FF_NOFRAME, (uint8_t)(SatValueRow(n) - 2),
                         (uint8_t)(SatColumn(n) - 1), UT_ALL};
        HealthHelps[i] = HealthHelp;
    }
    // The order of the three buttons carries meaning, as HealthAct turns their index into the
    // setting it sends. On the screen they stand in another order, at columns 15, 35 and 55, with
    // this one last.
    HealthForm[SH_ALL_NATURAL] = {nullptr, "All Sats Natural Health", 22, 55, 0, 0, nullptr, FT_BUTTON, FF_NOFRAME, 0, 0, UT_ALL};
    HealthForm[SH_INCLUDE_ALL] = {nullptr, "Include all Sats", 22, 15, 0, 0, nullptr, FT_BUTTON, FF_NOFRAME, 0, 0, UT_ALL};
    HealthForm[SH_EXCLUDE_ALL] = {nullptr, "Exclude all Sats", 22, 35, 0, 0, nullptr, FT_BUTTON, FF_NOFRAME, 0, 0, UT_ALL};
    HealthHelps[SH_ALL_NATURAL] = "Clear all user satellite health settings";
    HealthHelps[SH_INCLUDE_ALL] = "Force include all satellites";
    HealthHelps[SH_EXCLUDE_ALL] = "Exclude all satellites";
    HealthForm[SH_COUNT] = {};
}

static void ResetHealthTexts() {
    memset(HealthAlmanacTexts, 255, sizeof HealthAlmanacTexts);
    memset(HealthEphemerisTexts, 255, sizeof HealthEphemerisTexts);
}
static void (*const HealthResets[])() = {ResetHealthOverrides, ResetHealthTexts, 0};
static const char* const HealthFetch[] = {"502", "006", 0};

static void PutAt(int row, int col, const char* text) {
    ConSetCursor(row, col);
    ConWrite(text);
}

// One health character as shown: "+", "-", nothing for "no data", "??" else.
static const char* HealthShown(char c) {
    // Each result is two characters wide, so it fully covers what stood there before; the blank
    // for "no data" has to erase an older sign.
    if (c == '+') return "+ ";
    if (c == '-') return "- ";
    if (c == '0') return "  ";
    return "??";
}

// The divider two rows below the top parts the settings from the health rows. HLine covers only
// columns 14 to 77, so its two ends, on the frame at 13 and 78, are written as single cells.
static void HealthBox(int top) {
    SetColour(ColourScheme[SLOT_VALUE_FRAME]);
    BoxSingle(top, 13, top + 5, 78);
    HLine(top + 2, 14, 77);
    ConSetCursor(top + 2, 13);
    ConWriteCell(0xC3, (unsigned char)ConGetTextColour());
    ConSetCursor(top + 2, 78);
    ConWriteCell(0xB4, (unsigned char)ConGetTextColour());
}

static void HealthDecorate() {
    HealthBox(9);
    HealthBox(16);
    SetColour(ColourScheme[SLOT_LABEL]);
    // The captions follow the rows of the satellites: with top at 8, "Ephemeris" comes to row 12
    // and "Almanac" to 13, as SatHealthRow(1) gives; with top at 15 they come to 19 and 20.
    for (int half = 0; half < 2; half++) {
        int top = half ? 15 : 8;
        PutAt(top, 3, "Satellite");
        PutAt(top + 1, 3, "User");
        PutAt(top + 2, 3, "Setting");
        PutAt(top + 4, 3, "Ephemeris");
        PutAt(top + 5, 3, "Almanac");
    }
    SetColour(ColourScheme[SLOT_DATA]);
    // Health is drawn here as plain text, not as form fields, so new values show only when the
    // screen is decorated again.
    for (int n = 1; n <= SATELLITES; n++) {
        PutAt(SatHealthRow(n), SatColumn(n), HealthShown(HealthEphemerisTexts[n - 1]));
        PutAt(SatHealthRow(n) + 1, SatColumn(n), HealthShown(HealthAlmanacTexts[n - 1]));
    }
}

// Goes by the change marks of all fields and not by the field it is given. Satellites come before
// the buttons in the form, so a command for all satellites is sent last and prevails. A result of
// 1 asks for the screen to be loaded again.
static int HealthAct(int) {
    int reload = 0;
    for (int i = 0; i < SH_COUNT; i++) {
        if (!(HealthForm[i].flags & FF_CHANGED)) continue;
        // Unmarked before the send, so a refused setting is not sent again at the next action; the
        // reload then brings back what the unit holds.
        HealthForm[i].flags &= (uint8_t)~FF_CHANGED;
        if (i < SATELLITES) {
            if (!SendSatHealth(i + 1, HealthOverrides[i])) reload = 1;
        } else {
            // The index becomes the setting, in the order of OverrideNames: 32 gives 0 (natural),
            // 33 gives 1 (in), 34 gives 2 (ex). One command changes every satellite, so the reload
            // follows even after a successful send.
            SendSatHealth(SAT_ALL, i - SH_ALL_NATURAL);
            reload = 1;
        }
    }
    return reload;
}

static const SettingsScreen HealthScreen = {
    " Satellite Health ", HealthForm, HealthHelps, HealthResets, HealthFetch, 0, 0, 0, HealthDecorate, HealthAct, 0,
};

// The form is empty until it has been built, so building must come before the run.
int SatelliteHealth(int16_t) {
    BuildHealthForm();
    return RunSettingsScreen(&HealthScreen);
}

// ---- Send RTCM Message --------------------------------------------------------------------

FldDesc SendRtcmForm[] = {
//   value            label                 row col wid prec choices  type       flags     lRow lCol units
    {RtcmMessageText, "RTCM message",        12,  4, 74, 0, nullptr, FT_TEXT,   FF_LOCAL, 10, 18, UT_ANY_REF},
    {nullptr,         "Send RTCM message",   15,  4,  0, 0, nullptr, FT_BUTTON, 0,         0,  0, UT_ANY_REF},
    {},
};
static const char* const SendRtcmHelps[] = {
    "Special message to be sent via RTCM Type 16 record",
    "Send RTCM message now",
};
static_assert(FormSize(SendRtcmForm) == SR_COUNT && HelpSize(SendRtcmHelps) == SR_COUNT, "one help per field");

// Works in place and never lengthens the text: "GO, SLOW*  " becomes "GO; SLOW#". An empty text
// stays empty.
void CleanRtcmMessage(char* text) {
    TrimRight(text);
    for (char* c = text; *c; c++) {
        if (*c == ',') *c = ';';
        else if (*c == '*') *c = '#';
    }
}

// Committing the text only clears its mark; nothing is sent until the button is pressed. The
// cleaning changes the very buffer the form shows, so the operator's text itself takes the
// replaced characters.
static int SendRtcmAct(int field) {
    if (field == SR_SEND) {
        CleanRtcmMessage(RtcmMessageText);
        SendRtcmMessage();
    }
    // The range test keeps a field number outside the form from writing beyond its rows.
    if (field >= 0 && field < SR_COUNT) SendRtcmForm[field].flags &= (uint8_t)~FF_CHANGED;
    return 0;
}

// With no resets listed, opening the screen does not clear the text typed before.
static const SettingsScreen SendRtcmScreen = {
    " Send RTCM Message ", SendRtcmForm, SendRtcmHelps, 0, 0, 0, 0, 0, 0, SendRtcmAct, 0,
};

int SendRtcmMessageScreen(int16_t) { return RunSettingsScreen(&SendRtcmScreen); }

// ---- RTCM Messages -------------------------------------------------------------------------

constexpr int SLOTS = 3, RTCM_REQUESTS_BEFORE_GIVING_UP = 3, SLOT_FIELDS = (int)RM_PER_SLOT;
constexpr uint8_t SHOWN = FF_READONLY | FF_NOFRAME, SHOWN_CELL = SHOWN | FF_NOLABEL;
static FldDesc RtcmShownForm[SLOTS * SLOT_FIELDS + 1];
static const char* const SlotLabels[SLOTS] = {"Message 1", "Message 2", "Message 3"};

// Each slot takes five screen rows: dates and times in rows 8, 13 and 18, the two text lines two
// and three rows below. Only the date has a visible label, which names the slot.
static void BuildRtcmShownForm() {
    for (int k = 0; k < SLOTS; k++) {
        SpecialMessageRec* m = &SpecialMessages[k];
        FldDesc* f = &RtcmShownForm[k * SLOT_FIELDS];
        uint8_t row = (uint8_t)(8 + 5 * k);
        f[RM_DATE] = {&m->Date, SlotLabels[k], row, 17, 10, 0, nullptr, FT_DATE, SHOWN, row, 6, UT_ALL};
        f[RM_TIME] = {&m->Time, " ", row, 30, 8, 0, nullptr, FT_TIME, SHOWN_CELL, 0, 0, UT_ALL};
        f[RM_TEXT1] = {m->Text1, " ", (uint8_t)(row + 2), 5, 70, 0, nullptr, FT_TEXT, SHOWN_CELL, 0, 0, UT_ALL};
        f[RM_TEXT2] = {m->Text2, " ", (uint8_t)(row + 3), 5, 20, 0, nullptr, FT_TEXT, SHOWN_CELL, 0, 0, UT_ALL};
    }
    RtcmShownForm[SLOTS * SLOT_FIELDS] = {};
}

static int SlotEmpty(int k) { return !SpecialMessages[k].Valid; }

static int SlotsFilled() {
    int n = 0;
    for (int k = 0; k < SLOTS; k++) n += !SlotEmpty(k);
    return n;
}

// Asks for sentence 027 until each slot is filled. A unit holds fewer than
// three messages more often than not and answers at once, so asking stops
// after three requests in a row that filled no slot: otherwise the screen
// would ask for ever without showing what it has (the operator's Esc ends
// the asking in any case). Gives 0 when a request failed or was quit.
static int LoadRtcmMessages() {
    // Emptied first, so that messages from an earlier visit neither count as filled nor stay on
    // the screen; each visit thus sends at least one request.
    for (int k = 0; k < SLOTS; k++) {
        SpecialMessages[k].Valid = 0;
        SpecialMessages[k].Date = 0;
        SpecialMessages[k].Time = NOVAL_TIME;
        SpecialMessages[k].Text1[0] = 0;
        SpecialMessages[k].Text2[0] = 0;
    }
    static const char* const Fetch[] = {"027", 0};
    // Counts across slots, since one request may fill any of them. A unit with one message is
    // asked four times, once with success and three times in vain; a unit with none, three times.
    int fruitless = 0;
    for (int k = 0; k < SLOTS; k++) {
        while (SlotEmpty(k)) {
            int before = SlotsFilled();
            if (!FetchSentences(Fetch)) return 0;
            if (SlotsFilled() > before) fruitless = 0;
            else if (++fruitless >= RTCM_REQUESTS_BEFORE_GIVING_UP) return 1;
        }
    }
    return 1;
}

static void RtcmLive(int id, int which) {
    // The slot number is checked because it becomes a range of rows: slot 1 gives fields 4 to 7.
    if (id == 27 && which >= 0 && which < SLOTS)
        RedrawFields(RtcmShownForm, which * SLOT_FIELDS, which * SLOT_FIELDS + SLOT_FIELDS - 1);
    else if (id == LIVE_UNCOVERED && CurrentScreen == SCR_RTCM_MESSAGES)
        RedrawFields(RtcmShownForm, 0, SLOTS * SLOT_FIELDS - 1);
}

// Runs its own loop instead of RunSettingsScreen, so it sets CurrentScreen and CurField itself.
// The form is built before the callback is set, because messages that arrive during the load are
// drawn into it. Enter loads everything again; Esc or a failed load leaves.
int RtcmMessages(int16_t) {
    CurrentScreen = SCR_RTCM_MESSAGES;
    CurField = 0;
    BuildRtcmShownForm();
    SetLiveRedraw(RtcmLive);
    for (;;) {
        ScreenFrame(" RTCM Messages ");
        if (!LoadRtcmMessages()) break;
        FormDraw(RtcmShownForm);
        int key;
        while ((key = WaitKey()) != KEY_ENTER && key != KEY_ESC) Beep();
        if (key == KEY_ESC) break;
    }
    // Both ways out of the loop pass here, so the callback never outlives the screen.
    SetLiveRedraw(0);
    return 0;
}
