// The field editor driven by key sequences on the headless console: what the
// variable, the result, the changed flag, the pushed-back key and the screen
// are afterwards, for the line, choice and button editors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/cycle.h"
#include "app/fatal.h"
#include "app/settings.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "receiver/state.h"
#include "tui/editor.h"
#include "tui/fields.h"
#include "tui/form.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "tui_harness.h"

// Runs the field editor through InFld on descriptors placed at a fixed spot of the headless
// screen, then compares the variable, return value, changed flag, leftover key, beeps and cell
// colours with what is expected. InFld returns only when a key ends the edit, so a test queues its
// keys, timed ones included, before the call. What happens during the edit is seen by a probe that
// the background cycle calls; it leaves its samples in file-level variables, which the test resets
// before the edit and checks after it. Tables hold the key sequences for line, choice and button
// fields.
enum { ROW = 12, COL = 20, LABEL_ROW = 10, LABEL_COL = 18 };
static const char* const Formats[] = {"Off", "Ascii", "Compressed", "Both"};

// One piece of storage that can serve as the variable of the different field types, so that a
// single table can mix them. The member to read is the one that matches the descriptor's type.
union EditBox {
    int8_t  choice;
    int16_t i16;
    int32_t i32;
    double  d;
    char    text[FIELD_BUF + 8];
};

// Builds a descriptor that starts zeroed and points at the caller's variable, which therefore has
// to outlive it. The label has two lines, so its second one appears at LABEL_ROW + 1. The choices
// are filled in whatever the type is.
static FldDesc EditField(int type, int width, int prec, int flags, void* value) {
    FldDesc f = {};
    f.value = value;
    f.label = "Warm Start\nTime Limit";
    f.row = ROW, f.col = COL, f.width = (uint8_t)width, f.prec = (uint8_t)prec;
    f.choices = Formats;
    f.type = (uint8_t)type, f.flags = (uint8_t)flags;
    f.labelRow = LABEL_ROW, f.labelCol = LABEL_COL;
    f.unitMask = UT_ALL;
    return f;
}

// The variable's no-value marker, then the initial text if there is one.
static void Load(EditBox* box, FldDesc* f, const char* init) {
    // Zeroing comes first because types without a case below rely on it: a text becomes empty and
    // a date becomes 0, which means no date.
    memset(box, 0, sizeof *box);
    switch (f->type) {
    case FT_INT: box->i16 = NOVAL_INT; break;
    case FT_TIME: box->i32 = NOVAL_TIME; break;
    case FT_DOUBLE: box->d = NOVAL_DOUBLE; break;
    default: break;
    }
    if (init) {
        // A failed ASSERT leaves only this helper, not the calling test, which then carries on
        // with the marker or whatever the conversion left.
        ASSERT_EQ(C2Fld(box, f, init), 1);
    }
}

// Formats the descriptor's own variable through Fld2C, so expectations are written as field text,
// padding included: an FT_INT of 72 in five columns is "72   ".
static std::string Shown(const FldDesc* f) {
    char buf[FIELD_BUF];
    Fld2C(buf, f, nullptr, 0);
    return buf;
}

// The key waiting after the editor returned (0: none).
static int PushedKey() { return KeyReady() ? GetKey() : 0; }

class EditorTest : public testing::Test {
protected:
    void SetUp() override {
        HarnessUiSetUp();
    }
    void TearDown() override {
        HarnessStop();
        // HarnessUiSetUp turns this flag on and HarnessStop leaves it alone, so it has to be
        // cleared here for whatever runs next in the same program.
        FatalNoWait = 0;
    }
};

// ---- line editor -----------------------------------------------------------------

struct LineCase {
    const char* label;
    int type, width, prec, flags;
    const char* init;          // nullptr: the no-value marker
    // The list is handed on as a plain pointer and read up to a 0, so a row may use at most 15 of
    // the 16 places. The unused ones are zeroed by the initializer.
    int keys[16];
    // An empty list starts with 0, and HarnessKeysLater then queues nothing.
    int later[6];              // keys that arrive 3 s later (after a rejection)
    // 1 when the entry was accepted, 0 when the field was left without acceptance. A change can
    // survive a 0: Tab after typing 9 over "12" returns 0 and still leaves 92 with the flag set.
    int result;
    const char* shown;         // Fld2C of the variable afterwards
    // The middle number is the key that ended the edit and was put back for the caller, or 0 when
    // the editor used it up, as it does with Enter.
    int changed, pushed, beeps;
};
// The cursor starts on the first character in overwrite mode, so 7 typed on "12" gives "72", and
// "712" after Ins. At the end of a text the last position keeps taking keys: in width 3, a b c d e
// leaves "abe", but Enter is refused because more was typed than fits. Of the two later Enters the
// first closes the box and the second accepts "abe". A refused value is corrected in place: "1x"
// becomes "15" after backspace and 5.
static const LineCase LineCases[] = {
    {"overwrite at the first position", FT_INT, 5, 0, 0, "12", {'7', KEY_ENTER}, {}, 1, "72   ", 1, 0, 0},
    {"insert mode", FT_INT, 5, 0, 0, "12", {KEY_INS, '7', KEY_ENTER}, {}, 1, "712  ", 1, 0, 0},
    {"blank number keeps its value, accepted", FT_DOUBLE, 6, 2, 0, "1.5",
     {KEY_DEL, KEY_DEL, KEY_DEL, KEY_DEL, KEY_DEL, KEY_DEL, KEY_ENTER}, {}, 1, "1.50  ", 1, 0, 0},
    {"blank no-value number", FT_INT, 5, 0, 0, nullptr, {' ', KEY_ENTER}, {}, 1, "     ", 1, 0, 0},
    {"Esc undoes, second Esc leaves", FT_INT, 5, 0, 0, "12", {'9', KEY_ESC, KEY_ESC}, {}, 0, "12   ", 0, KEY_ESC, 0},
    {"Tab keeps the change unaccepted", FT_INT, 5, 0, 0, "12", {'9', KEY_TAB}, {}, 0, "92   ", 1, KEY_TAB, 0},
    {"local field accepted on leaving", FT_INT, 5, 0, FF_LOCAL, "12", {'9', KEY_DOWN}, {}, 1, "92   ", 1, KEY_DOWN, 0},
    {"local field left unchanged", FT_INT, 5, 0, FF_LOCAL, "12", {KEY_DOWN}, {}, 0, "12   ", 0, KEY_DOWN, 0},
    {"Enter without a change", FT_INT, 5, 0, 0, "12", {KEY_ENTER}, {}, 1, "12   ", 1, 0, 0},
    {"Home at 0 leaves", FT_INT, 5, 0, 0, "12", {KEY_HOME}, {}, 0, "12   ", 0, KEY_HOME, 0},
    {"Left at 0 leaves", FT_INT, 5, 0, 0, "12", {KEY_LEFT}, {}, 0, "12   ", 0, KEY_LEFT, 0},
    {"Right at the end leaves", FT_INT, 2, 0, 0, "12", {KEY_RIGHT, KEY_RIGHT}, {}, 0, "12", 0, KEY_RIGHT, 0},
    {"End twice leaves", FT_TEXT, 5, 0, 0, "ab", {KEY_END, KEY_END}, {}, 0, "ab", 0, KEY_END, 0},
    {"time skips its separators", FT_TIME, 8, 0, 0, "12:34:56", {'0', '1', '0', '2', '0', '3', KEY_ENTER}, {}, 1, "01:02:03", 1, 0, 0},
    {"typing into a no-value time", FT_TIME, 8, 0, 0, nullptr, {'0', '1', '0', '2', '0', '3', KEY_ENTER}, {}, 1, "01:02:03", 1, 0, 0},
    {"date: right from 1 lands on 3", FT_DATE, 10, 0, 0, "01/07/1980", {KEY_RIGHT, KEY_RIGHT, '2', KEY_ENTER}, {}, 1, "01/27/1980", 1, 0, 0},
    {"date: left from 3 lands on 1", FT_DATE, 10, 0, 0, "01/07/1980", {KEY_RIGHT, KEY_RIGHT, KEY_LEFT, '2', KEY_ENTER}, {}, 1, "02/07/1980", 1, 0, 0},
    {"date: backspace only moves", FT_DATE, 10, 0, 0, "01/07/1980", {KEY_RIGHT, KEY_BS, '1', KEY_ENTER}, {}, 1, "11/07/1980", 1, 0, 0},
    {"date: Del and Ins beep", FT_DATE, 10, 0, 0, "01/07/1980", {KEY_DEL, KEY_INS, KEY_ENTER}, {}, 1, "01/07/1980", 1, 0, 2},
    {"letters in a time are rejected", FT_TIME, 8, 0, 0, "12:00:00", {'a', KEY_ENTER}, {KEY_ESC, KEY_ESC}, 0, "12:00:00", 0, KEY_ESC, 1},
    {"a rejected entry keeps the keys out", FT_TIME, 8, 0, 0, "12:00:00", {'a', KEY_ENTER, KEY_ESC, KEY_ESC}, {KEY_ESC, KEY_ESC}, 0, "12:00:00", 0, KEY_ESC, 1},
    {"99:99:99 is rejected", FT_TIME, 8, 0, 0, "12:00:00", {'9', '9', '9', '9', '9', '9', KEY_TAB}, {KEY_ESC, KEY_ESC}, 0, "12:00:00", 0, KEY_ESC, 1},
    {"a number beyond 16 bits is rejected", FT_INT, 8, 0, 0, "1", {'9', '9', '9', '9', '9', '9', '9', KEY_ENTER}, {KEY_ESC, KEY_ESC}, 0, "1       ", 0, KEY_ESC, 1},
    {"a rejected Enter is not an acceptance", FT_TIME, 8, 0, 0, "12:00:00", {'a', KEY_ENTER}, {KEY_ESC, KEY_TAB}, 0, "12:00:00", 0, KEY_TAB, 1},
    {"a rejected entry can be corrected", FT_INT, 5, 0, 0, "1", {KEY_RIGHT, 'x', KEY_ENTER}, {KEY_BS, '5', KEY_ENTER}, 1, "15   ", 1, 0, 1},
    {"a date before 1977 is rejected", FT_DATE, 10, 0, 0, "01/07/1980", {KEY_END, KEY_BS, KEY_BS, '7', '6', KEY_ENTER}, {KEY_ESC, KEY_ESC}, 0, "01/07/1980", 0, KEY_ESC, 1},
    {"text loses trailing blanks", FT_TEXT, 10, 0, 0, "abc", {KEY_END, ' ', ' ', KEY_ENTER}, {}, 1, "abc", 1, 0, 0},
    {"backspace deletes", FT_TEXT, 10, 0, 0, "abcd", {KEY_END, KEY_BS, KEY_ENTER}, {}, 1, "abc", 1, 0, 0},
    {"Del deletes at the cursor", FT_TEXT, 5, 0, 0, "abc", {KEY_DEL, KEY_ENTER}, {}, 1, "bc", 1, 0, 0},
    {"insert into a full text is refused, then taken", FT_TEXT, 3, 0, 0, "abc", {KEY_INS, 'x', KEY_ENTER},
     {KEY_ENTER, KEY_ENTER}, 1, "xab", 1, 0, 2},
    {"right past the end adds blanks", FT_TEXT, 6, 0, 0, "ab", {KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, 'z', KEY_ENTER}, {}, 1, "ab z", 1, 0, 0},
    {"control codes and function keys beep", FT_TEXT, 5, 0, 0, "ab", {1, 127, KEY_PGUP, KEY_F4, KEY_BS, KEY_ENTER}, {}, 1, "ab", 1, 0, 5},
    {"typing past the last position is refused, then taken", FT_TEXT, 3, 0, 0, "", {'a', 'b', 'c', 'd', 'e', KEY_ENTER},
     {KEY_ENTER, KEY_ENTER}, 1, "abe", 1, 0, 2},
    {"a text of the field's width is taken", FT_TEXT, 3, 0, 0, "", {'a', 'b', 'c', KEY_ENTER}, {}, 1, "abc", 1, 0, 0},
    {"the last character typed again is past the end", FT_TEXT, 3, 0, 0, "abc", {KEY_END, 'x', 'y', KEY_ENTER},
     {KEY_ENTER, KEY_ENTER}, 1, "aby", 1, 0, 2},
    {"shortened after typing past the end: taken", FT_TEXT, 3, 0, 0, "", {'a', 'b', 'c', 'd', KEY_BS, KEY_ENTER}, {},
     1, "ad", 1, 0, 0},
    {"a local text left past its end is refused", FT_TEXT, 3, 0, FF_LOCAL, "", {'a', 'b', 'c', 'd', KEY_TAB},
     {KEY_ENTER, KEY_ESC, KEY_ESC}, 0, "", 0, KEY_ESC, 2},
    {"a number typed past its end is no text", FT_INT, 3, 0, 0, "", {'1', '2', '3', '4', KEY_ENTER}, {}, 1, "124", 1, 0, 0},
};

TEST_F(EditorTest, LineEditorKeySequences) {
    for (const LineCase& c : LineCases) {
        SCOPED_TRACE(c.label);
        // Removes what an earlier row left behind, including a timed batch that was never
        // delivered and would otherwise arrive in the middle of this row.
        HarnessDrainKeys();
        BeepCount = 0;
        EditBox box;
        FldDesc f = EditField(c.type, c.width, c.prec, c.flags, &box);
        Load(&box, &f, c.init);
        HarnessKeys(c.keys);
        // Three seconds is longer than the two for which a rejected entry is shown. Keys already
        // waiting at the rejection are thrown away, so the ones meant to follow it have to come
        // later.
        HarnessKeysLater(c.later, 3000);
        EXPECT_EQ(InFld(&f, nullptr), c.result);
        EXPECT_EQ(Shown(&f), c.shown);
        // Both sides are reduced to a truth value, since the flag is a bit in a mask while the
        // table holds 0 or 1.
        EXPECT_EQ((f.flags & FF_CHANGED) != 0, c.changed != 0);
        EXPECT_EQ(PushedKey(), c.pushed);
        EXPECT_EQ(BeepCount, c.beeps);
        // The value is drawn again at its place, in the changed colour when changed.
        EXPECT_EQ(ScreenText(ROW, COL, c.width), Shown(&f) + std::string(c.width - Shown(&f).size(), ' '));
        // The slot named for rejected entries is also the colour of a changed value that was
        // accepted or kept.
        EXPECT_EQ(CellAttr(ROW, COL), SlotAttr(c.changed ? SLOT_REJECTED : SLOT_DATA));
        // The count is zeroed in SetUp and not for each row, so one fatal error makes the rows
        // after it fail here as well.
        EXPECT_EQ(FatalCount, 0);
    }
}

TEST_F(EditorTest, EditsAnotherVariableWhenGiven) {
    int16_t own = 1, other = 5;
    FldDesc f = EditField(FT_INT, 3, 0, 0, &own);
    static const int keys[] = {'7', KEY_ENTER, 0};
    HarnessKeys(keys);
    // The second argument takes the place of the descriptor's variable: the 7 overwrites the 5 in
    // other, and own keeps its 1.
    EXPECT_EQ(InFld(&f, &other), 1);
    EXPECT_EQ(other, 7);
    EXPECT_EQ(own, 1);
    EXPECT_EQ(ScreenText(ROW, COL, 3), "7  ");
}

TEST_F(EditorTest, TextOfEightyCharacters) {
    static char text[FIELD_BUF] = "";
    FldDesc f = EditField(FT_TEXT, 80, 0, 0, text);
    // Eighty characters need the full width of the screen, so the field has to start in column 1.
    f.row = 24, f.col = 1;
    // Pushed one by one because the keys are computed. Keys 0 to 78 fill their own positions, and
    // keys 79 to 84 all land on position 79, where the last one stays: 84 % 26 is 6, a 'g'.
    for (int i = 0; i < 85; i++) PlatKeyQueuePush('a' + i % 26);
    PlatKeyQueuePush(KEY_ENTER);
    static const int later[] = {KEY_ENTER, KEY_ENTER, 0};   // the box about the limit, then the text that fits
    HarnessKeysLater(later, 3000);
    BeepCount = 0;
    EXPECT_EQ(InFld(&f, nullptr), 1);
    EXPECT_EQ(BeepCount, 2);
    EXPECT_EQ(strlen(text), 80u);
    EXPECT_EQ(text[78], 'a' + 78 % 26);
    EXPECT_EQ(text[79], 'a' + 84 % 26);   // the last position takes every further key
}

// ---- the rejected colour -----------------------------------------------------------

static int64_t ProbeFrom;
static int ProbeAttrAt1s, ProbeAttrAt2500;
static std::string ProbeTextAt1s;

// Takes each sample once, at the first call at or after its time; -1 marks a sample not yet taken.
// The test sets the start time and both markers before it installs the probe.
static void ProbeRejected() {
    int64_t t = HarnessMillis() - ProbeFrom;
    if (t >= 1000 && ProbeAttrAt1s < 0) {
        ProbeAttrAt1s = CellAttr(ROW, COL);
        ProbeTextAt1s = ScreenText(ROW, COL, 8);
    }
    if (t >= 2500 && ProbeAttrAt2500 < 0) ProbeAttrAt2500 = CellAttr(ROW, COL);
}

// The refusal of a text too long for its field says the limit (an error box).
static std::string BoxText;
// Scans the whole screen, so the test does not depend on where the box is drawn. The line found
// stays in BoxText after the box has closed.
static void WatchForBox() {
    for (int row = 1; row <= 25; row++) {
        std::string line = ScreenText(row, 1, 80);
        if (line.find("Too long") != std::string::npos) BoxText = line;
    }
}

TEST_F(EditorTest, ATextTooLongForItsFieldIsRefusedWithTheLimit) {
    EditBox box;
    FldDesc f = EditField(FT_TEXT, 40, 0, FF_LOCAL, &box);
    Load(&box, &f, "");
    // Zeroed so that the list ends by itself after the 41 letters and Enter. The letters are one
    // more than the field's 40 columns, the smallest excess that is refused.
    int keys[48] = {};
    for (int i = 0; i < 41; i++) keys[i] = 'a' + i % 26;
    keys[41] = KEY_ENTER;
    HarnessKeys(keys);
    // Enter closes the box, the first Esc undoes the typing and the second leaves the field, so
    // the text is empty again at the end.
    static const int later[] = {KEY_ENTER, KEY_ESC, KEY_ESC, 0};
    HarnessKeysLater(later, 3000);
    BoxText.clear();
    HarnessProbe = WatchForBox;
    EXPECT_EQ(InFld(&f, nullptr), 0);
    HarnessProbe = nullptr;
    EXPECT_NE(BoxText.find("Too long: at most 40 characters fit here"), std::string::npos) << BoxText;
    EXPECT_STREQ(box.text, "");
}

TEST_F(EditorTest, RejectedEntryShowsForTwoSecondsOrUntilAKey) {
    // Filled at run time, because SlotAttr depends on the colour scheme that SetUp selects. With
    // Right at 3000 ms the entry is still in the rejected colour at 1 s and back to normal at 2.5
    // s; with Right at 500 ms both samples are normal.
    struct { const char* label; int rightMs; int attrAt1s, attrAt2500; } cases[] = {
        {"no key: two seconds", 3000, SlotAttr(SLOT_REJECTED), SlotAttr(SLOT_DATA)},
        {"a key ends it early", 500, SlotAttr(SLOT_DATA), SlotAttr(SLOT_DATA)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        // 43200 seconds is 12:00:00. The 'a' overwrites the first digit, giving "a2:00:00" on the
        // screen, while the variable keeps its value because nothing was accepted.
        int32_t t = 43200;
        FldDesc f = EditField(FT_TIME, 8, 0, 0, &t);
        static const int keys[] = {'a', KEY_ENTER, 0};
        static const int right[] = {KEY_RIGHT, 0}, leave[] = {KEY_ESC, KEY_ESC, 0};
        HarnessKeys(keys);
        HarnessKeysLater(right, c.rightMs);
        HarnessKeysLater(leave, 3100);
        ProbeFrom = HarnessMillis();
        ProbeAttrAt1s = ProbeAttrAt2500 = -1;
        ProbeTextAt1s.clear();
        HarnessProbe = ProbeRejected;
        EXPECT_EQ(InFld(&f, nullptr), 0);
        HarnessProbe = nullptr;
        EXPECT_EQ(ProbeAttrAt1s, c.attrAt1s);
        EXPECT_EQ(ProbeAttrAt2500, c.attrAt2500);
        EXPECT_EQ(ProbeTextAt1s, "a2:00:00");
        EXPECT_EQ(t, 43200);
        EXPECT_EQ(PushedKey(), KEY_ESC);
    }
}

// ---- masked text -------------------------------------------------------------------

static std::string MaskedSeen;
// Appends what each call sees, so a letter shown even for a moment stays in the string and fails
// the check afterwards.
static void ProbeMasked() { MaskedSeen += ScreenText(ROW, COL, 12); }

TEST_F(EditorTest, MaskedTextShowsAsterisksOnly) {
    static char password[13];
    strcpy(password, "ab");
    MaskTextField(password);
    FldDesc f = EditField(FT_TEXT, 12, 0, 0, password);
    // End puts the cursor behind "ab", x and y make "abxy", Left goes back onto the y and z
    // overwrites it, giving "abxz".
    static const int keys[] = {KEY_END, 'x', 'y', KEY_LEFT, 'z', KEY_ENTER, 0};
    HarnessKeys(keys);
    MaskedSeen.clear();
    HarnessProbe = ProbeMasked;
    EXPECT_EQ(InFld(&f, nullptr), 1);
    HarnessProbe = nullptr;
    EXPECT_STREQ(password, "abxz");
    EXPECT_EQ(MaskedSeen.find_first_not_of("* "), std::string::npos) << MaskedSeen;
    // The check above would also pass on an empty string or on blanks, so this one proves that the
    // probe really saw masked characters.
    EXPECT_NE(MaskedSeen.find("***"), std::string::npos);
    EXPECT_EQ(ScreenText(ROW, COL, 12), "****        ");
}

// ---- labels and the cursor ---------------------------------------------------------

static int LabelAttrWhileEditing;
// Looks at the second line of the label, which shows that the highlight covers more than the
// first.
static void ProbeLabel() { LabelAttrWhileEditing = CellAttr(LABEL_ROW + 1, LABEL_COL); }

TEST_F(EditorTest, LabelIsHighlightedWhileEditing) {
    int16_t v = 3;
    FldDesc f = EditField(FT_INT, 3, 0, 0, &v);
    static const int keys[] = {KEY_TAB, 0};
    HarnessKeys(keys);
    HarnessProbe = ProbeLabel;
    InFld(&f, nullptr);
    HarnessProbe = nullptr;
    EXPECT_EQ(LabelAttrWhileEditing, SlotAttr(SLOT_CURRENT));
    EXPECT_EQ(ScreenText(LABEL_ROW, LABEL_COL, 10), "Warm Start");
    EXPECT_EQ(ScreenText(LABEL_ROW + 1, LABEL_COL, 10), "Time Limit");
    EXPECT_EQ(CellAttr(LABEL_ROW + 1, LABEL_COL), SlotAttr(SLOT_LABEL));
}

TEST_F(EditorTest, CursorCharacter) {
    ShowCursorChar(5, 7, 'Q');
    EXPECT_EQ(ScreenText(5, 7, 1), "Q");
    EXPECT_EQ(CellAttr(5, 7), SlotAttr(SLOT_EDIT_CURSOR));
}

TEST_F(EditorTest, MissingVariableIsReported) {
    FldDesc f = EditField(FT_INT, 3, 0, 0, nullptr);
    // The error is recorded in FatalLast without waiting for a key because SetUp turned
    // FatalNoWait on; InFld then returns 0 as for a field that was left.
    EXPECT_EQ(InFld(&f, nullptr), 0);
    EXPECT_STREQ(FatalLast, "NULL value pointer in InFld");
}

// ---- choice editor -------------------------------------------------------------------

struct ChoiceCase {
    const char* label;
    int flags, init;
    int keys[8];
    int result, value, changed, pushed, beeps;
    const char* shown;
};
// A letter searches onward from the current choice and wraps: 'a' from 3 finds 1. Space and plus
// step up, minus steps down, so three spaces from 2 pass 3 and 0 and end on 1. Unlike in the line
// editor, one Esc after a change both undoes it and leaves, with no key pushed back.
static const ChoiceCase ChoiceCases[] = {
    {"letter search", 0, 0, {'c', KEY_ENTER}, 1, 2, 1, 0, 0, "Compressed"},
    {"letter not found beeps", 0, 0, {'x', KEY_ENTER}, 1, 0, 1, 0, 1, "   Off    "},
    {"lower case, wrapping", 0, 3, {'a', KEY_ENTER}, 1, 1, 1, 0, 0, "  Ascii   "},
    {"the only match stays", 0, 3, {'b', KEY_ENTER}, 1, 3, 1, 0, 0, "   Both   "},
    {"space steps and wraps", 0, 2, {' ', ' ', ' ', KEY_ENTER}, 1, 1, 1, 0, 0, "  Ascii   "},
    {"plus from no value", 0, -1, {'+', KEY_ENTER}, 1, 0, 1, 0, 0, "   Off    "},
    {"minus from no value", 0, -1, {'-', KEY_ENTER}, 1, 3, 1, 0, 0, "   Both   "},
    {"minus wraps", 0, 0, {'-', KEY_ENTER}, 1, 3, 1, 0, 0, "   Both   "},
    {"plus past the last", 0, 3, {'+', KEY_ENTER}, 1, 0, 1, 0, 0, "   Off    "},
    {"Esc undoes and leaves the field", 0, 0, {' ', KEY_ESC}, 0, 0, 0, 0, 0, "   Off    "},
    {"Esc without a change is pushed", 0, 1, {KEY_ESC}, 0, 1, 0, KEY_ESC, 0, "  Ascii   "},
    {"Down keeps the change", 0, 0, {' ', KEY_DOWN}, 0, 1, 1, KEY_DOWN, 0, "  Ascii   "},
    {"Down on a changed local field accepts", FF_LOCAL, 0, {' ', KEY_DOWN}, 1, 1, 1, KEY_DOWN, 0, "  Ascii   "},
    {"Down on an unchanged local field", FF_LOCAL, 0, {KEY_DOWN}, 0, 0, 0, KEY_DOWN, 0, "   Off    "},
    {"other keys beep", 0, 1, {KEY_PGDN, '!', 200, KEY_ENTER}, 1, 1, 1, 0, 3, "  Ascii   "},
    {"no value shown as ????", 0, 7, {KEY_TAB}, 0, 7, 0, KEY_TAB, 0, "   ????   "},
};

TEST_F(EditorTest, ChoiceEditorKeySequences) {
    for (const ChoiceCase& c : ChoiceCases) {
        SCOPED_TRACE(c.label);
        HarnessDrainKeys();
        BeepCount = 0;
        int8_t v = (int8_t)c.init;
        // The width of 10 is the length of "Compressed", and shorter names are centred in it. The
        // 4 matches the number of entries in Formats.
        FldDesc f = EditField(FT_CHOICE, 10, 4, c.flags, &v);
        HarnessKeys(c.keys);
        EXPECT_EQ(InFld(&f, nullptr), c.result);
        EXPECT_EQ(v, c.value);
        EXPECT_EQ((f.flags & FF_CHANGED) != 0, c.changed != 0);
        EXPECT_EQ(PushedKey(), c.pushed);
        EXPECT_EQ(BeepCount, c.beeps);
        EXPECT_EQ(ScreenText(ROW, COL, 10), c.shown);
        EXPECT_EQ(CellAttr(LABEL_ROW, LABEL_COL), SlotAttr(SLOT_LABEL));
    }
}

static int8_t* DecodedChoice;
static int DecoderAttr;
static std::string DecoderText;
// Plays the decoder: at 200 ms it changes the variable from 0 to 2, and at 400 ms it samples the
// screen, before the closing key at 600 ms. Column COL + 3 falls on a letter in both "Compressed"
// and "  Ascii   ".
static void ProbeDecoder() {
    int64_t t = HarnessMillis() - ProbeFrom;
    if (t >= 200 && *DecodedChoice == 0) *DecodedChoice = 2;
    if (t >= 400 && DecoderAttr < 0) {
        DecoderAttr = CellAttr(ROW, COL + 3);
        DecoderText = ScreenText(ROW, COL, 10);
    }
}

// A decoder that changes the variable meanwhile: a choice the operator left
// alone follows it (a channel that stopped shows "No" at once, and leaving
// the field does not switch it back on); the operator's own choice stays,
// in the changed colour, and Esc takes the decoder's value.
TEST_F(EditorTest, ChoiceFollowsADecoderMeanwhile) {
    struct Case { const char* label; std::vector<int> keys; int later, result;
                  const char* shownMeanwhile; int slot; int value, changed, pushed; const char* shownAfter; };
    const Case cases[] = {
        {"untouched: follows, Esc leaves", {}, KEY_ESC, 0, "Compressed", SLOT_DATA, 2, 0, KEY_ESC, "Compressed"},
        {"untouched: follows, Tab leaves", {}, KEY_TAB, 0, "Compressed", SLOT_DATA, 2, 0, KEY_TAB, "Compressed"},
        {"operator's choice stays", {' '}, KEY_ESC, 0, "  Ascii   ", SLOT_REJECTED, 2, 0, 0, "Compressed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        int8_t v = 0;
        FldDesc f = EditField(FT_CHOICE, 10, 4, 0, &v);
        DecodedChoice = &v;
        DecoderAttr = -1;
        ProbeFrom = HarnessMillis();
        std::vector<int> now = c.keys;
        // Adds the 0 that ends a key list; a case without keys becomes a list holding just that 0.
        now.push_back(0);
        HarnessKeys(now.data());
        const int later[] = {c.later, 0};
        HarnessKeysLater(later, 600);
        HarnessProbe = ProbeDecoder;
        EXPECT_EQ(InFld(&f, nullptr), c.result);
        // The probe writes through DecodedChoice, which points at this round's local v, so it has
        // to be removed before v goes out of scope.
        HarnessProbe = nullptr;
        EXPECT_EQ(DecoderText, c.shownMeanwhile);
        EXPECT_EQ(DecoderAttr, SlotAttr(c.slot));
        EXPECT_EQ(v, c.value);
        EXPECT_EQ((f.flags & FF_CHANGED) != 0, c.changed != 0);
        EXPECT_EQ(ScreenText(ROW, COL, 10), c.shownAfter);
        EXPECT_EQ(PushedKey(), c.pushed);
        HarnessDrainKeys();
    }
}

TEST_F(EditorTest, UnlabelledChoiceIsHighlightedItself) {
    int8_t v = 1;
    FldDesc f = EditField(FT_CHOICE, 10, 4, FF_NOLABEL | FF_NOFRAME, &v);
    ConSetCursor(LABEL_ROW, LABEL_COL);
    // Text placed where a label would be drawn; finding it intact at the end shows that FF_NOLABEL
    // keeps the editor away from that spot.
    ConWrite("untouched");
    static const int keys[] = {' ', 0};
    static const int later[] = {KEY_ENTER, 0};
    HarnessKeys(keys);
    HarnessKeysLater(later, 500);
    ProbeFrom = HarnessMillis();
    DecoderAttr = -1;
    // The hook is a plain function pointer, so the lambda cannot capture and keeps its sample in
    // file-level variables. It looks at 300 ms, between the space and the Enter at 500 ms.
    HarnessProbe = [] {
        if (HarnessMillis() - ProbeFrom >= 300 && DecoderAttr < 0) DecoderAttr = CellAttr(ROW, COL + 3);
    };
    EXPECT_EQ(InFld(&f, nullptr), 1);
    HarnessProbe = nullptr;
    EXPECT_EQ(DecoderAttr, SlotAttr(SLOT_CHANGED));   // changed and current
    EXPECT_EQ(v, 2);
    EXPECT_EQ(ScreenText(LABEL_ROW, LABEL_COL, 9), "untouched");
}

// ---- button editor -------------------------------------------------------------------

struct ButtonCase { const char* label; int keys[4]; int result, changed, pushed, beeps; };
// A button has no value, so the result and the changed flag are what report a press. Space does
// not press it but beeps, and the longest row still leaves one place for the closing 0.
static const ButtonCase ButtonCases[] = {
    {"Enter presses", {KEY_ENTER}, 1, 1, 0, 0},
    {"Tab leaves", {KEY_TAB}, 0, 0, KEY_TAB, 0},
    {"Esc leaves", {KEY_ESC}, 0, 0, KEY_ESC, 0},
    {"other keys beep", {'x', ' ', KEY_ENTER}, 1, 1, 0, 2},
};

TEST_F(EditorTest, ButtonEditor) {
    for (const ButtonCase& c : ButtonCases) {
        SCOPED_TRACE(c.label);
        HarnessDrainKeys();
        BeepCount = 0;
        // A null variable is accepted for this type, as the zero FatalCount below confirms,
        // whereas a number field reports it.
        FldDesc f = EditField(FT_BUTTON, 5, 0, 0, nullptr);
        f.label = "Reset";
        HarnessKeys(c.keys);
        EXPECT_EQ(InFld(&f, nullptr), c.result);
        EXPECT_EQ((f.flags & FF_CHANGED) != 0, c.changed != 0);
        EXPECT_EQ(PushedKey(), c.pushed);
        EXPECT_EQ(BeepCount, c.beeps);
        EXPECT_EQ(ScreenText(ROW, COL, 5), "Reset");
        EXPECT_EQ(CellAttr(ROW, COL), SlotAttr(SLOT_LABEL));
        EXPECT_EQ(FatalCount, 0);
    }
}
