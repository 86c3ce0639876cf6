// The form loop on the headless console: drawing (widths, frames, labels),
// the field styles, navigation on a two-column form and on a form with
// debug-only, read-only, hidden and other-unit fields, and the warning about
// changes that were not sent.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/cycle.h"
#include "app/fatal.h"
#include "app/settings.h"
#include "platform/console.h"
#include "receiver/state.h"
#include "tui/fields.h"
#include "tui/form.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "tui_harness.h"

// Drives the form routines with small field tables. Most tests draw a table first; those for the
// loop then queue their keys, run FormLoop until it returns, and read CurField, BeepCount and the
// screen. FormLoop gives -1 when the form is left and otherwise the index of the field to act on.
// The tables and the variables behind them are static, and drawing writes widths, label positions
// and flags back into the tables, so changes made by one test stay until they are undone.
static const char* const NoYes[] = {"No", "Yes"};
// Grid, Mixed and Staggered all point at these values. Each is an index into NoYes: 0 shows No, 1
// shows Yes.
static int8_t Choice[6];

// Two columns of three choices, labels above their values.
static FldDesc Grid[] = {
//   value       label    row col w prec choices type       flags lRow lCol units
    {&Choice[0], "Alpha", 10, 6, 0, 2, NoYes, FT_CHOICE, 0, 8, 4, UT_ALL},
    {&Choice[1], "Bravo", 14, 6, 0, 2, NoYes, FT_CHOICE, 0, 12, 4, UT_ALL},
    {&Choice[2], "Charlie", 18, 6, 0, 2, NoYes, FT_CHOICE, 0, 16, 4, UT_ALL},
    {&Choice[3], "Delta", 10, 42, 0, 2, NoYes, FT_CHOICE, 0, 8, 40, UT_ALL},
    {&Choice[4], "Echo", 14, 42, 0, 2, NoYes, FT_CHOICE, 0, 12, 40, UT_ALL},
    {&Choice[5], "Foxtrot", 18, 42, 0, 2, NoYes, FT_CHOICE, 0, 16, 40, UT_ALL},
    {},
};
static const char* const GridHelps[] = {"help 0", "help 1", "help 2", "help 3", "help 4", "help 5"};
// Grid has seven entries but FormSize gives 6, because the empty entry only marks the end. A field
// added without its help text stops the build here; the other tables have no such check and must
// be kept in step by hand.
static_assert(FormSize(Grid) == 6 && HelpSize(GridHelps) == 6, "one help per field");

// One column: normal, debug-only, read-only, hidden, another unit's, normal.
static FldDesc Mixed[] = {
    {&Choice[0], "Normal", 9, 30, 0, 2, NoYes, FT_CHOICE, 0, 8, 4, UT_ALL},
    {&Choice[1], "Debug only", 11, 30, 0, 2, NoYes, FT_CHOICE, FF_DEBUG, 10, 4, UT_ALL},
    {&Choice[2], "Read only", 13, 30, 0, 2, NoYes, FT_CHOICE, FF_READONLY, 12, 4, UT_ALL},
    {&Choice[3], "Hidden", 15, 30, 0, 2, NoYes, FT_CHOICE, FF_HIDDEN, 14, 4, UT_ALL},
    {&Choice[4], "Other unit", 17, 30, 0, 2, NoYes, FT_CHOICE, 0, 16, 4, 0x08},
    {&Choice[5], "Last", 19, 30, 0, 2, NoYes, FT_CHOICE, 0, 18, 4, UT_ALL},
    {},
};
static const char* const MixedHelps[] = {"h0", "h1", "h2", "h3", "h4", "h5"};

// Fields below that do not overlap: Down takes the first in table order.
static FldDesc Staggered[] = {
    {&Choice[0], "A", 10, 6, 0, 2, NoYes, FT_CHOICE, 0, 8, 4, UT_ALL},
    {&Choice[1], "B", 14, 32, 0, 2, NoYes, FT_CHOICE, 0, 12, 30, UT_ALL},
    {&Choice[2], "C", 12, 52, 0, 2, NoYes, FT_CHOICE, 0, 10, 50, UT_ALL},
    {},
};
static const char* const StaggeredHelps[] = {"a", "b", "c"};

// Typing overwrites from the first character of the shown number, so '5' on 12 gives 52. The
// unsent-change cases count on that.
static int16_t WarmLimit = 12, Other = 3;
static FldDesc Unsent[] = {
    {&WarmLimit, "Warm Start\nTime Limit", 11, 6, 5, 0, nullptr, FT_INT, 0, 8, 4, UT_ALL},
    {&Other, "Other", 10, 42, 5, 0, nullptr, FT_INT, 0, 8, 40, UT_ALL},
    {},
};
static const char* const UnsentHelps[] = {"Warm start limit", "Other value"};

// Resets what the tests share through globals. Flags in the static tables are not touched here, so
// a test that sets them has to clear them itself.
class FormTest : public testing::Test {
protected:
    void SetUp() override {
        HarnessUiSetUp();
        memset(Choice, 0, sizeof Choice);
        CurField = 0;
    }
    void TearDown() override {
        while (SaveStackDepth() > 0) ScrPut();
        HarnessStop();
        DebugEnabled = 0;
        FatalNoWait = 0;
    }
};

// Runs the loop from field start with one navigation key and then Esc; gives
// the field the cursor ended on.
static int NavigateFrom(FldDesc* form, const char* const* helps, int start, int key) {
    CurField = (int16_t)start;
    // The zero ends the list. Without the Esc the loop would go on waiting for keys.
    int keys[] = {key, KEY_ESC, 0};
    HarnessKeys(keys);
    EXPECT_EQ(FormLoop(form, helps), -1);
    return CurField;
}

struct NavCase { const char* label; int start, key, want; };

static void RunNavigation(FldDesc* form, const char* const* helps, const NavCase* cases, int count) {
    for (int i = 0; i < count; i++) {
        const NavCase& c = cases[i];
        SCOPED_TRACE(c.label);
        BeepCount = 0;
        EXPECT_EQ(NavigateFrom(form, helps, c.start, c.key), c.want);
        EXPECT_EQ(BeepCount, 0);
        // The new help text must wipe out the old one, so h5 is expected with four blanks after
        // it. Help texts used here may have at most six characters: with seven, 6 - strlen would
        // wrap round to a huge unsigned count and append would throw.
        EXPECT_EQ(ScreenText(25, 3, 6), std::string(helps[c.want]).append(6 - strlen(helps[c.want]), ' '));
    }
}

// Tab walks by screen line, 0 3 1 4 2 5, while Down walks by column, 0 1 2 3 4 5. Forward movement
// wraps from field 5 to 0, but backward movement stops at field 0. End from field 0 lands on 3,
// not on 5, the last field of the table.
static const NavCase GridCases[] = {
    {"Tab to the right", 0, KEY_TAB, 3},
    {"Tab to the next line", 3, KEY_TAB, 1},
    {"Tab on the last field wraps", 5, KEY_TAB, 0},
    {"Right as Tab", 1, KEY_RIGHT, 4},
    {"Shift-Tab on the first stays", 0, KEY_SHIFT_TAB, 0},
    {"Shift-Tab to the left", 4, KEY_SHIFT_TAB, 1},
    {"Shift-Tab to the line above", 1, KEY_SHIFT_TAB, 3},
    {"Left as Shift-Tab", 3, KEY_LEFT, 0},
    {"Down in a column", 0, KEY_DOWN, 1},
    {"Down from the bottom to the next column", 2, KEY_DOWN, 3},
    {"Down at the very end", 5, KEY_DOWN, 0},
    {"Up in a column", 4, KEY_UP, 3},
    {"Up from the top to the previous column", 3, KEY_UP, 2},
    {"Up at the very start", 0, KEY_UP, 0},
    {"Home", 5, KEY_HOME, 0},
    {"End takes the last of the staircase", 0, KEY_END, 3},
};

TEST_F(FormTest, NavigationOnTwoColumns) {
    FormDraw(Grid);
    RunNavigation(Grid, GridHelps, GridCases, sizeof GridCases / sizeof GridCases[0]);
}

// From A in row 10, both B in row 14 and C in row 12 lie below. C is nearer, but B comes first in
// the table, so Down gives B. Up from B likewise gives A, not the nearer C.
TEST_F(FormTest, NavigationWithoutOverlap) {
    FormDraw(Staggered);
    static const NavCase cases[] = {
        {"Down takes the first below in table order", 0, KEY_DOWN, 1},
        {"Up takes the first above in table order", 1, KEY_UP, 0},
    };
    RunNavigation(Staggered, StaggeredHelps, cases, 2);
}

TEST_F(FormTest, NavigationSkipsFieldsThatCannotBeEntered) {
    // Fields 1 to 4 are each closed for a different reason: the debug flag, read-only, hidden, and
    // a unit mask without the current unit. One key has to pass all four.
    static const NavCase debugOff[] = {
        {"Down skips to the last", 0, KEY_DOWN, 5},
        {"Tab skips to the last", 0, KEY_TAB, 5},
        {"Up skips to the first", 5, KEY_UP, 0},
        {"End", 0, KEY_END, 5},
    };
    static const NavCase debugOn[] = {
        {"Down reaches the debug field", 0, KEY_DOWN, 1},
        {"Up reaches the debug field", 5, KEY_UP, 1},
    };
    FormDraw(Mixed);
    RunNavigation(Mixed, MixedHelps, debugOff, 4);
    DebugEnabled = 1;
    FormDraw(Mixed);
    RunNavigation(Mixed, MixedHelps, debugOn, 2);
}

TEST_F(FormTest, FormDrawMovesTheCursorToAnActiveField) {
    // A start that cannot be entered moves forward to the next field that can: 2 passes 3 and 4
    // and ends on 5. An index past the table, such as 9 in a form of six, falls back to 0.
    struct { const char* label; int debug, start, want; } cases[] = {
        {"read-only field", 0, 2, 5},
        {"debug field, debug off", 0, 1, 5},
        {"debug field, debug on", 1, 1, 1},
        {"beyond the form", 0, 9, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        DebugEnabled = c.debug;
        CurField = (int16_t)c.start;
        FormDraw(Mixed);
        EXPECT_EQ(CurField, c.want);
    }
}

TEST_F(FormTest, FormDrawShowsOnlyDrawnFields) {
    // The mark is added with |= so that FF_HIDDEN stays set. FormDraw must clear it even on a
    // field that it does not draw.
    Mixed[3].flags |= FF_CHANGED;
    FormDraw(Mixed);
    EXPECT_EQ(ScreenText(8, 4, 6), "Normal");
    EXPECT_EQ(ScreenText(10, 4, 10), std::string(10, ' '));   // debug only
    EXPECT_EQ(ScreenText(12, 4, 9), "Read only");
    EXPECT_EQ(ScreenText(13, 30, 3), "No ");
    EXPECT_EQ(ScreenText(14, 4, 6), std::string(6, ' '));     // hidden
    EXPECT_EQ(ScreenText(16, 4, 10), std::string(10, ' '));   // another unit's
    EXPECT_EQ(Mixed[3].flags & FF_CHANGED, 0);
}

TEST_F(FormTest, ReadOnlyFormWaitsForEsc) {
    static FldDesc shown[] = {
        {&Choice[0], "One", 9, 30, 0, 2, NoYes, FT_CHOICE, FF_READONLY, 8, 4, UT_ALL},
        {&Choice[1], "Two", 11, 30, 0, 2, NoYes, FT_CHOICE, FF_READONLY | FF_NOFRAME, 10, 4, UT_ALL},
        {},
    };
    static const char* const helps[] = {"one", "two"};
    FormDraw(shown);
    static const int keys[] = {'x', KEY_DOWN, KEY_ENTER, KEY_ESC, 0};
    HarnessKeys(keys);
    EXPECT_EQ(FormLoop(shown, helps), -1);
    EXPECT_EQ(BeepCount, 0);
}

// ---- drawing -------------------------------------------------------------------------

static int8_t Mode = 1;
// Angles are in radians. 0.5 is 28.6479 degrees, shown as N 28 38.873; -1.5 is 85.9437 degrees to
// the west, shown as W 085 56.620.
static double Lat = 0.5, Lon = -1.5;
static int16_t Count = 42;
// FormDraw completes these entries: the 9 for Mode gives way to the width of its longest choice,
// widths of 0 are computed, and a label position of 0, 0 becomes the field's own.
static FldDesc Drawn[] = {
    {&Mode, "Mode", 10, 6, 9, 2, NoYes, FT_CHOICE, 0, 8, 4, UT_ALL},
    {&Lat, "Latitude", 14, 6, 0, 3, nullptr, FT_LAT, 0, 12, 4, UT_ALL},
    {&Lon, "Longitude", 18, 6, 0, 3, nullptr, FT_LON, 0, 16, 4, UT_ALL},
    {nullptr, "Send\nNow", 10, 42, 0, 0, nullptr, FT_BUTTON, 0, 0, 0, UT_ALL},
    {&Count, "Warm Start\nTime Limit", 17, 42, 5, 0, nullptr, FT_INT, 0, 14, 40, UT_ALL},
    {&Count, "", 20, 42, 5, 0, nullptr, FT_INT, FF_NOFRAME | FF_NOLABEL, 0, 0, UT_ALL},
    {},
};

static int CellChar(int row, int col) { return ConCellAt(row, col) & 0xFF; }

TEST_F(FormTest, FormDrawWidthsFramesAndLabels) {
    FullWindow();
    ConSetCursor(7, 2);
    ConWrite("ZZZZ");
    FormDraw(Drawn);
    EXPECT_EQ(ScreenText(7, 2, 4), "    ");                 // the working area was cleared
    struct { const char* label; int field, width; } widths[] = {
        {"choice: its longest text", 0, 3}, {"latitude", 1, 11}, {"longitude", 2, 12}, {"button: its label", 3, 4},
    };
    for (auto& w : widths) {
        SCOPED_TRACE(w.label);
        EXPECT_EQ(Drawn[w.field].width, w.width);
    }
    EXPECT_EQ(Drawn[3].labelRow, 10);
    EXPECT_EQ(Drawn[3].labelCol, 42);
    EXPECT_EQ(Drawn[5].labelRow, 20);
    EXPECT_EQ(Drawn[5].labelCol, 42);
    // A frame starts two columns left of the value and ends at column + width + 1. For the choice
    // that is 6 - 2 = 4 and 6 + 3 + 1 = 10. The button's text fills rows 10 and 11, so its frame
    // closes in row 12.
    struct { const char* label; int row, col, ch; } cells[] = {
        {"choice: double frame", 9, 4, 0xC9},
        {"choice frame right", 9, 10, 0xBB},
        {"choice frame bottom", 11, 4, 0xC8},
        {"latitude: single frame", 13, 4, 0xDA},
        {"latitude frame right", 15, 18, 0xD9},
        {"button frame over its two lines", 12, 40, 0xC8},
        {"button frame right", 9, 47, 0xBB},
        {"integer frame", 16, 40, 0xDA},
        {"unframed", 19, 40, ' '},
    };
    for (auto& c : cells) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(CellChar(c.row, c.col), c.ch);
    }
    EXPECT_EQ(ScreenText(10, 6, 3), "Yes");
    EXPECT_EQ(ScreenText(14, 6, 11), "N 28 38.873");
    EXPECT_EQ(ScreenText(18, 6, 12), "W 085 56.620");
    EXPECT_EQ(ScreenText(10, 42, 4), "Send");
    EXPECT_EQ(ScreenText(11, 42, 4), "Now ");
    EXPECT_EQ(CellAttr(10, 42), SlotAttr(SLOT_LABEL));
    EXPECT_EQ(ScreenText(14, 40, 10), "Warm Start");
    EXPECT_EQ(ScreenText(15, 40, 10), "Time Limit");
    EXPECT_EQ(ScreenText(20, 42, 5), "42   ");
    EXPECT_EQ(ScreenText(23, 13, 54), "<ESC>=Exit  <SPACE>=Toggle choice  <ENTER>=Save choice");
    EXPECT_EQ(CellAttr(23, 13), SlotAttr(SLOT_HINT));
}

TEST_F(FormTest, ShowFieldStyles) {
    FormDraw(Drawn);
    FldDesc* f = &Drawn[4];
    // A changed field uses SLOT_REJECTED; SLOT_CHANGED is for one that is both changed and
    // current. FF_CHANGED is combined with the style passed in, so with STYLE_CURRENT it gives
    // SLOT_CHANGED, and on a style that is already changed it alters nothing.
    struct { const char* label; int changed, style, slot; } cases[] = {
        {"normal", 0, STYLE_NORMAL, SLOT_DATA},
        {"changed", 0, STYLE_CHANGED, SLOT_REJECTED},
        {"current", 0, STYLE_CURRENT, SLOT_CURRENT},
        {"changed and current", 0, STYLE_CHANGED_CURRENT, SLOT_CHANGED},
        {"flag adds changed", 1, STYLE_NORMAL, SLOT_REJECTED},
        {"flag on changed stays changed", 1, STYLE_CHANGED, SLOT_REJECTED},
        {"flag on current", 1, STYLE_CURRENT, SLOT_CHANGED},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        f->flags = c.changed ? FF_CHANGED : 0;
        ShowField(f, nullptr, c.style);
        EXPECT_EQ(CellAttr(f->row, f->col), SlotAttr(c.slot));
        EXPECT_EQ(ScreenText(f->row, f->col, 5), "42   ");
    }
    f->flags = 0;
    int16_t other = 7;
    ShowField(f, &other, STYLE_NORMAL);
    EXPECT_EQ(ScreenText(f->row, f->col, 5), "7    ");
    f->flags = FF_HIDDEN;
    // Null means the field's own variable, so drawing the hidden field would bring back 42. The 7
    // from the call before must stay.
    ShowField(f, nullptr, STYLE_NORMAL);
    EXPECT_EQ(ScreenText(f->row, f->col, 5), "7    ");
    f->flags = 0;
}

TEST_F(FormTest, ShowFieldMarksBlankChoicesAndMasksPasswords) {
    static const char* const Health[] = {" ", "+", "-"};
    static int8_t health = 0;
    static char password[13] = "secret";
    // The six letters become six stars and blanks fill the width of 12. The buffer has one byte
    // more for the closing zero.
    MaskTextField(password);
    static FldDesc form[] = {
        {&health, "Health", 10, 6, 0, 3, Health, FT_CHOICE, 0, 8, 4, UT_ALL},
        {password, "Password", 14, 6, 12, 0, nullptr, FT_TEXT, 0, 12, 4, UT_ALL},
        {},
    };
    FormDraw(form);
    EXPECT_EQ(ScreenText(10, 6, 1), " ");
    EXPECT_EQ(ScreenText(14, 6, 12), "******      ");
    form[0].flags |= FF_CHANGED;
    ShowField(&form[0], nullptr, STYLE_NORMAL);
    EXPECT_EQ(ScreenText(10, 6, 1), "_");
}

TEST_F(FormTest, ShowUnitAndRefresh) {
    FormDraw(Drawn);
    // Without a frame the unit stands at 42 + 5 + 1 = 48. With one it moves to 49, since the
    // frame's right edge takes column 48.
    struct { const char* label; int field, flags, debug, result, col; } cases[] = {
        {"framed", 4, 0, 0, 1, 42 + 5 + 2},
        {"unframed", 4, FF_NOFRAME, 0, 1, 42 + 5 + 1},
        {"hidden", 4, FF_HIDDEN, 0, 0, 0},
        {"debug only, debug off", 4, FF_DEBUG, 0, 0, 0},
        {"debug only, debug on", 4, FF_DEBUG, 1, 1, 42 + 5 + 2},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        FullWindow();
        // Columns 48 to 53 are blanked, so that neither the unit of the case before nor the frame
        // edge is left there when no unit is drawn.
        ConSetCursor(17, 48);
        ConWrite("      ");
        Drawn[c.field].flags = (uint8_t)c.flags;
        DebugEnabled = c.debug;
        EXPECT_EQ(ShowUnit(&Drawn[c.field], "sec"), c.result);
        if (c.result) EXPECT_EQ(ScreenText(17, c.col, 3), "sec");
        else EXPECT_EQ(ScreenText(17, 48, 6), "      ");
    }
    Drawn[4].flags = 0;
    DebugEnabled = 0;
    Count = 77;
    Mode = 0;
    FormRefresh(Drawn);
    EXPECT_EQ(ScreenText(17, 42, 5), "77   ");
    EXPECT_EQ(ScreenText(20, 42, 5), "77   ");
    EXPECT_EQ(ScreenText(10, 6, 3), "No ");
    EXPECT_EQ(ScreenText(11, 42, 3), "Now");
    // Other tests on Drawn expect 42 and Yes, in whatever order they run.
    Count = 42;
    Mode = 1;
}

// ---- accepting and the unsent-change warning ------------------------------------------

static std::string BoxSeen;
// Runs as HarnessProbe during the loop. A saved screen means that a box is open, and the first
// such picture is kept, because the box is gone by the time FormLoop returns.
static void ProbeBox() {
    if (SaveStackDepth() > 0 && BoxSeen.empty()) {
        char dump[CON_ROWS * (CON_COLS + 1) + 1];
        ConDumpText(dump, sizeof dump);
        BoxSeen = dump;
    }
}

struct UnsentCase {
    const char* label;
    int keys[10];
    int answer[4];          // keys that come while the warning is shown
    int result, curField, beeps;
    int boxShown;
    int16_t warmLimit;
};
// The 5 turns 12 into 52 and Tab leaves the field, so Esc finds an unsent change in field 0. Enter
// then returns 0, the changed field. Esc returns -1 but leaves 52 in the variable: dropping a
// change does not restore the old value. In the last case x goes back to field 0, and the next Esc
// brings up the warning again, hence two beeps.
static const UnsentCase UnsentCases[] = {
    {"Enter gives the field", {KEY_TAB, '7', KEY_ENTER}, {}, 1, 1, 0, 0, 12},
    {"Esc without changes leaves", {KEY_ESC}, {}, -1, 0, 0, 0, 12},
    {"Enter in the warning sends", {'5', KEY_TAB, KEY_ESC}, {KEY_ENTER}, 0, 0, 1, 1, 52},
    {"Esc in the warning drops", {'5', KEY_TAB, KEY_ESC}, {KEY_ESC}, -1, 1, 1, 1, 52},
    {"another key goes back to the field", {'5', KEY_TAB, KEY_ESC}, {'x', KEY_ESC, KEY_ESC}, -1, 0, 2, 1, 52},
};

TEST_F(FormTest, AcceptingAndTheUnsentChangeWarning) {
    for (const UnsentCase& c : UnsentCases) {
        SCOPED_TRACE(c.label);
        HarnessDrainKeys();
        WarmLimit = 12, Other = 3;
        CurField = 0;
        // Drawing clears the changed marks of the case before, so that each case starts with
        // nothing unsent.
        FormDraw(Unsent);
        BeepCount = 0;
        BoxSeen.clear();
        HarnessProbe = ProbeBox;
        HarnessKeys(c.keys);
        // The answer is held back for 500 ms, while the first keys bring up the warning and
        // ProbeBox can record it.
        HarnessKeysLater(c.answer, 500);
        EXPECT_EQ(FormLoop(Unsent, UnsentHelps), c.result);
        HarnessProbe = nullptr;
        EXPECT_EQ(CurField, c.curField);
        EXPECT_EQ(BeepCount, c.beeps);
        EXPECT_EQ(WarmLimit, c.warmLimit);
        EXPECT_EQ(SaveStackDepth(), 0);
        EXPECT_EQ(!BoxSeen.empty(), c.boxShown != 0);
        if (c.boxShown) {
            EXPECT_NE(BoxSeen.find("Changed field(s) have not been sent."), std::string::npos);
            EXPECT_NE(BoxSeen.find("\"Warm Start Time Limit\""), std::string::npos);
            EXPECT_NE(BoxSeen.find("<ENTER> to send, <ESC> to abort"), std::string::npos);
        }
    }
}

TEST_F(FormTest, FormWithoutFields) {
    static FldDesc empty[] = {{}};
    FormDraw(empty);
    EXPECT_EQ(CurField, 0);
    static const int keys[] = {KEY_DOWN, KEY_ESC, 0};
    HarnessKeys(keys);
    EXPECT_EQ(FormLoop(empty, nullptr), -1);
}

// Every key that leaves a field is handed to the form loop on the push-back
// stack; the loop's background pass must not sleep while it waits there, so
// that a whole walk through a form takes no time on the test clock.
TEST_F(FormTest, KeysThatLeaveAFieldAreActedOnWithoutAnIdleSleep) {
    struct Case { const char* label; FldDesc* form; const char* const* helps; int keys[8]; };
    // The walk on Grid goes 0 3 1 2 1 3 0. Its seven keys and the closing zero fill the array
    // exactly.
    const Case cases[] = {
        {"choice fields", Grid, GridHelps, {KEY_TAB, KEY_TAB, KEY_DOWN, KEY_UP, KEY_SHIFT_TAB, KEY_HOME, KEY_ESC, 0}},
        {"number fields", Unsent, UnsentHelps, {KEY_TAB, KEY_SHIFT_TAB, KEY_RIGHT, KEY_LEFT, KEY_ESC, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        HarnessDrainKeys();
        CurField = 0;
        FormDraw(c.form);
        HarnessKeys(c.keys);
        int64_t start = HarnessMillis();
        EXPECT_EQ(FormLoop(c.form, c.helps), -1);
        EXPECT_LE(HarnessMillis() - start, 5) << "milliseconds of idle sleep for keys that were waiting";
    }
}
