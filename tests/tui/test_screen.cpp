// Screen primitives: colour schemes, frames, centred text, the help line,
// the save stack and the sentence monitor window, on the headless console.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/cycle.h"
#include "app/fatal.h"
#include "app/settings.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "serial/uart.h"
#include "tui/keys.h"
#include "tui/screen.h"

// Stand-in until the serial driver provides the port records.
SerialPort Ports[2] __attribute__((weak));

// Builds the string from the count ConTextAt returns, so a short read shows up as a mismatch and
// not as stale buffer bytes. The buffer has room for a whole screen of cells plus one.
static std::string TextAt(int row, int col, int count) {
    char buf[CON_ROWS * CON_COLS + 1];
    int n = ConTextAt(row, col, buf, count);
    return std::string(buf, n);
}

// A cell holds the character in its low byte and the colours in its high byte. The unsigned type
// lets frame characters such as 0xC9 compare equal to their positive constants.
static unsigned char CharAt(int row, int col) { return (unsigned char)(ConCellAt(row, col) & 0xFF); }

static void NoCycle() {}

// The screen code keeps its state in globals, so each test has to start from the same values and
// hand them back afterwards.
class ScreenTest : public testing::Test {
protected:
    void SetUp() override {
        FatalNoWait = 1;
        FatalCount = 0;
        GraphicsActive = 0;
        CurrentScreen = 0;
        TopWindowLayout = 0;
        NextBoxRow = 0;
        PlotRedrawHook = nullptr;
        KeyWaitCycle = NoCycle;
        Settings.DisplayType = 1;
        // Has to follow the assignments to GraphicsActive and DisplayType, because the scheme is
        // chosen from both. Later colour checks such as 0x1F rely on this text-mode colour scheme.
        SelectColourScheme();
        // ConClearWindow clears only the current window, so a small window left by an earlier test
        // must be widened first or old cells would survive.
        FullWindow();
        ConSetTextColour(7);
        ConSetBackground(0);
        ConClearWindow();
    }
    // A test that stops early can leave saves open and keys unread. Popping down to depth 0 and
    // emptying the queue keeps them out of the next test.
    void TearDown() override {
        while (SaveStackDepth() > 0) ScrPut();
        GraphicsActive = 0;
        PlotRedrawHook = nullptr;
        KeyWaitCycle = BackgroundCycle;
        FatalNoWait = 0;
        PlatKeyQueueClear();
    }
};

// ---- colour schemes ------------------------------------------------------

struct SchemeCase { int displayType, graphics, slot; int16_t text; int32_t back; };
// Text and Back are the expected pair for one slot under one display type and graphics state. Back
// needs 32 bits, since values such as 2763264 do not fit in 16.
static const SchemeCase SchemeCases[] = {
    {0, 0, SLOT_CHANGED, 16, 7},        {0, 0, SLOT_PLOT_CURSOR, 0, 0},
    {1, 0, SLOT_FRAME, 2, 1},           {1, 0, SLOT_BOX, 8, 4},
    {1, 0, SLOT_PLOT_CURSOR, 4, 2763264},
    {0, 1, SLOT_FRAME, 0, 2763306},     {0, 1, SLOT_DATA, 15, 0},
    {1, 1, SLOT_BACKGROUND, 0, 2763264}, {1, 1, SLOT_CHANGED, 31, 42},
    {1, 1, SLOT_EDIT_CURSOR, 0, 2763306},
    {7, 0, SLOT_CURRENT, 15, 4},        // a damaged display type counts as colour
};

TEST_F(ScreenTest, SchemeFollowsDisplayTypeAndGraphics) {
    for (const SchemeCase& c : SchemeCases) {
        Settings.DisplayType = (uint8_t)c.displayType;
        GraphicsActive = c.graphics;
        SelectColourScheme();
        SCOPED_TRACE(testing::Message() << "type " << c.displayType << " graphics " << c.graphics
                                        << " slot " << c.slot);
        EXPECT_EQ(ColourScheme[c.slot].Text, c.text);
        EXPECT_EQ(ColourScheme[c.slot].Back, c.back);
    }
}

// ---- frames and texts ----------------------------------------------------

TEST_F(ScreenTest, BoxesDrawSidesAndCornersOnly) {
    struct Cell { int row, col; unsigned char ch; };
    // Besides corners and sides, the list has blank cells just inside the frame, (6,11) and
    // (7,19), and just outside it, (4,10) and (5,21), so a filled or oversized box fails.
    static const Cell Double[] = {
        {5, 10, 0xC9}, {5, 11, 0xCD}, {5, 19, 0xCD}, {5, 20, 0xBB}, {6, 10, 0xBA}, {7, 20, 0xBA},
        {8, 10, 0xC8}, {8, 15, 0xCD}, {8, 20, 0xBC}, {6, 11, ' '}, {7, 19, ' '}, {4, 10, ' '}, {5, 21, ' '},
    };
    static const Cell Single[] = {
        {5, 10, 0xDA}, {5, 15, 0xC4}, {5, 20, 0xBF}, {6, 10, 0xB3}, {7, 20, 0xB3},
        {8, 10, 0xC0}, {8, 20, 0xD9}, {6, 15, ' '},
    };
    BoxDouble(5, 10, 8, 20);
    for (const Cell& c : Double) EXPECT_EQ(CharAt(c.row, c.col), c.ch) << "double " << c.row << "," << c.col;
    // The window is made full before clearing so that no part of the double frame can be left to
    // disturb the single-frame checks.
    FullWindow();
    ConClearWindow();
    BoxSingle(5, 10, 8, 20);
    for (const Cell& c : Single) EXPECT_EQ(CharAt(c.row, c.col), c.ch) << "single " << c.row << "," << c.col;
}

TEST_F(ScreenTest, CentreTextStartColumn) {
    struct Case { int length, col, start; };
    // The start is col minus half the length, rounded down, and never below 1. Length 11 at 40
    // gives 40 - 5 = 35, the same as length 10; length 81 gives 40 - 40 = 0, raised to 1; length
    // 20 at 5 gives -5, also raised to 1.
    static const Case Cases[] = {{81, 40, 1}, {10, 40, 35}, {11, 40, 35}, {0, 40, 40}, {20, 5, 1}};
    for (const Case& c : Cases) {
        std::string text(c.length, 'T');
        FullWindow();
        ConClearWindow();
        EXPECT_EQ(CentreText(12, c.col, text.c_str()), c.start) << c.length << " at " << c.col;
        // Empty text leaves nothing to read back, and 81 characters do not fit on a row, so those
        // cases check only the returned column.
        if (c.length > 0 && c.length <= 80) {
            EXPECT_EQ(TextAt(12, c.start, c.length), text);
            if (c.start > 1) {
                EXPECT_EQ(CharAt(12, c.start - 1), ' ');
            }
        }
    }
}

TEST_F(ScreenTest, ShowHelpCutsAt77) {
    struct Case { int length, shown; };
    static const Case Cases[] = {{77, 77}, {78, 77}, {5, 5}};
    for (const Case& c : Cases) {
        FullWindow();
        // Marks at both ends of the help line prove that ShowHelp blanks the whole row, including
        // the columns its text never reaches.
        ConSetCursor(25, 1);
        ConWrite("##");
        ConSetCursor(25, 80);
        ConWrite("#");
        std::string text;
        for (int i = 0; i < c.length; i++) text += (char)('A' + i % 26);
        ShowHelp(text.c_str());
        SCOPED_TRACE(c.length);
        EXPECT_EQ(TextAt(25, 3, c.shown), text.substr(0, c.shown));
        // Text starts in column 3, so the rest of the row is 78 - shown cells. With 77 shown that
        // is column 80 alone; with 5 shown it is columns 8 to 80.
        EXPECT_EQ(TextAt(25, 3 + c.shown, 78 - c.shown), std::string(78 - c.shown, ' '));
        EXPECT_EQ(TextAt(25, 1, 2), "  ");
        EXPECT_EQ(ConCellAt(25, 1) >> 8, 0x1F);   // slot 5 of the colour scheme: 15 on 1
    }
}

// ---- the save stack --------------------------------------------------------

struct SaveCase {
    const char* label;
    int before;                        // entries pushed first
    int top, left, bottom, right;
    int accepted;
};
// The area limit is 2000 cells: 25 x 80 = 2000 is accepted, 23 x 87 = 2001 is refused. Inverted
// rectangles are refused through the same message as a full stack, which holds six entries.
static const SaveCase SaveCases[] = {
    {"2000 cells",     0, 1, 1, 25, 80, 1},
    {"2001 cells",     0, 1, 1, 23, 87, 0},
    {"right < left",   0, 5, 10, 6, 9, 0},
    {"bottom < top",   0, 6, 10, 5, 12, 0},
    {"sixth entry",    5, 2, 2, 3, 3, 1},
    {"seventh entry",  6, 2, 2, 3, 3, 0},
};

TEST_F(ScreenTest, SaveStackLimits) {
    for (const SaveCase& c : SaveCases) {
        SCOPED_TRACE(c.label);
        for (int i = 0; i < c.before; i++) ScrSave(1, 1, 1, 1);
        // A recognisable window: an accepted save replaces it with the saved rectangle, while a
        // refused one must leave it at 3, 4, 5, 6.
        ConSetWindow(3, 4, 5, 6);
        FatalCount = 0;
        ScrSave(c.top, c.left, c.bottom, c.right);
        int top, left, bottom, right;
        ConGetWindow(&top, &left, &bottom, &right);
        if (c.accepted) {
            EXPECT_EQ(SaveStackDepth(), c.before + 1);
            EXPECT_EQ(FatalCount, 0);
            // Packs the four coordinates into one number, two decimal digits each, so one
            // comparison covers the window: 3, 4, 5, 6 becomes 3040506. This works because each
            // coordinate is below 100.
            EXPECT_EQ(top * 1000000 + left * 10000 + bottom * 100 + right,
                      c.top * 1000000 + c.left * 10000 + c.bottom * 100 + c.right);
        } else {
            EXPECT_EQ(SaveStackDepth(), c.before);
            EXPECT_EQ(FatalCount, 1);
            EXPECT_STREQ(FatalLast, "\nStack Overflow in ScrSave\n");
            EXPECT_EQ(top * 1000000 + left * 10000 + bottom * 100 + right, 3040506);
            int depth = SaveStackDepth();
            ScrPut();   // the caller's pairing ScrPut restores nothing
            EXPECT_EQ(SaveStackDepth(), depth);
            // In the cases with nothing pushed first, the stack is empty here. The count staying
            // at 1 shows that the pairing ScrPut is not reported as an underflow.
            EXPECT_EQ(FatalCount, 1);
        }
        while (SaveStackDepth() > 0) ScrPut();
    }
}

// Without a refused save before it, a ScrPut on an empty stack is an error: it is reported once
// and the screen number stays as it was.
TEST_F(ScreenTest, ScrPutOnEmptyStackRestoresNothing) {
    CurrentScreen = 9;
    ScrPut();
    EXPECT_EQ(FatalCount, 1);
    EXPECT_STREQ(FatalLast, "\nStack underflow in ScrPut\n");
    EXPECT_EQ(CurrentScreen, 9);
    EXPECT_EQ(SaveStackDepth(), 0);
}

static int PlotRedraws;
static void CountPlotRedraw() { PlotRedraws++; }

// Console rows and columns count from 1, the array from 0. Whole cells are copied, so a later
// comparison covers colours as well as characters.
static void Snapshot(uint16_t cells[CON_ROWS][CON_COLS]) {
    for (int r = 1; r <= CON_ROWS; r++)
        for (int c = 1; c <= CON_COLS; c++) cells[r - 1][c - 1] = ConCellAt(r, c);
}

TEST_F(ScreenTest, ScrPutRestoresCellsColoursWindowAndDisplayState) {
    ConSetTextColour(14);
    ConSetBackground(1);
    ConSetCursor(10, 20);
    ConWrite("HELLO world");
    ConSetTextColour(16 + 3);    // blinking
    ConSetCursor(12, 30);
    ConWrite("Z");
    uint16_t before[CON_ROWS][CON_COLS];
    Snapshot(before);
    PlotRedraws = 0;
    PlotRedrawHook = CountPlotRedraw;
    CurrentScreen = 3; TopWindowLayout = 1; NextBoxRow = 12;
    ConSetWindow(2, 2, 20, 70);
    // Colours 11 on 2 differ from those of the cells drawn above, so restoring the current colours
    // is checked separately from restoring the cells.
    ConSetTextColour(11);
    ConSetBackground(2);

    ScrSave(10, 20, 12, 30);
    // From here to ScrPut everything the save should cover is disturbed: display state, colours,
    // cells and window. ScrSave has narrowed the window to the saved rectangle, so the clear stays
    // inside it.
    CurrentScreen = 6; TopWindowLayout = 4; NextBoxRow = 14;
    SetColour(ColourPair{4, 7});
    ConClearWindow();
    ConWrite("XXXXXXXX");
    FullWindow();
    ScrPut();

    uint16_t after[CON_ROWS][CON_COLS];
    Snapshot(after);
    EXPECT_EQ(memcmp(before, after, sizeof before), 0);
    EXPECT_EQ(ConGetTextColour(), 11);
    EXPECT_EQ(ConGetBackground(), 2);
    int top, left, bottom, right;
    ConGetWindow(&top, &left, &bottom, &right);
    EXPECT_EQ(top, 2); EXPECT_EQ(left, 2); EXPECT_EQ(bottom, 20); EXPECT_EQ(right, 70);
    EXPECT_EQ(CurrentScreen, 3);
    EXPECT_EQ(TopWindowLayout, 1);
    EXPECT_EQ(NextBoxRow, 12);
    // The hook is installed, but graphics are off, so ScrPut must write the cells back and leave
    // the plot alone.
    EXPECT_EQ(PlotRedraws, 0);
}

TEST_F(ScreenTest, GraphicsModeRedrawsThePlotInsteadOfCells) {
    GraphicsActive = 1;
    TopWindowLayout = 2;
    PlotRedraws = 0;
    PlotRedrawHook = CountPlotRedraw;
    ConSetCursor(3, 3);
    ConWrite("A");
    ScrSave(1, 1, 25, 80);
    FullWindow();
    ConSetCursor(3, 3);
    ConWrite("B");
    TopWindowLayout = 4;
    ScrPut();
    EXPECT_EQ(PlotRedraws, 1);
    EXPECT_EQ(TopWindowLayout, 2);
    // Saving and closing with graphics active calls the hook once, yet still restores the layout
    // from 4 to 2. The B written after the save therefore stays.
    EXPECT_EQ(CharAt(3, 3), 'B');   // no cells were kept to write back
}

TEST_F(ScreenTest, ScreenFrameClearsFramesAndTitles) {
    FullWindow();
    ConSetCursor(5, 1);
    ConWrite("top window");
    ConSetCursor(15, 40);
    ConWrite("old");
    ScreenFrame(" Setup ");
    EXPECT_EQ(TextAt(5, 1, 10), "top window");
    EXPECT_EQ(TextAt(15, 40, 3), "   ");
    EXPECT_EQ(CharAt(6, 1), 0xDA);
    EXPECT_EQ(CharAt(24, 80), 0xD9);
    // The title is centred on column 40: seven characters start at 40 - 3 = 37. The frame covers
    // rows 6 to 24, which is why the text in row 5 survives and the text in row 15 goes.
    EXPECT_EQ(TextAt(6, 37, 7), " Setup ");
    EXPECT_EQ(ConCellAt(6, 37) >> 8, 0x1F);   // slot 3: 15 on 1
    EXPECT_EQ(ConCellAt(6, 2) >> 8, 0x12);    // slot 2: 2 on 1
}

// ---- the sentence monitor window -------------------------------------------

struct MonitorCase { const char* label; int length; const char* suffix; int rows[4]; };
// The length leaves out the suffix, and rows gives the characters expected per row: 120 splits
// into 57 + 57 + 6. A 0 means the row must start blank, so exactly 57 characters must not spill
// into a second row.
static const MonitorCase MonitorCases[] = {
    {"120 characters", 120, "", {57, 57, 6, 0}},
    {"line end not shown", 13, "\r\n", {13, 0, 0, 0}},
    {"exactly one row", 57, "", {57, 0, 0, 0}},
};

TEST_F(ScreenTest, SentenceMonitorFillsRowsOf57) {
    strcpy(Ports[0].Name, "COM1");
    for (const MonitorCase& c : MonitorCases) {
        SCOPED_TRACE(c.label);
        CurrentScreen = 6;
        std::string text;
        for (int i = 0; i < c.length; i++) text += (char)('a' + i % 26);
        SentenceMonitor((text + c.suffix).c_str(), 0, 1);
        EXPECT_EQ(CurrentScreen, 7);
        EXPECT_EQ(SaveStackDepth(), 1);
        EXPECT_EQ(TextAt(6, 38, 4), "COM1");
        EXPECT_EQ(CharAt(6, 10), 0xC9);
        int done = 0;
        for (int r = 0; r < 4; r++) {
            int n = c.rows[r];
            EXPECT_EQ(TextAt(7 + r, 12, n), text.substr(done, n)) << "row " << 7 + r;
            // The cell after the text must be blank. For a full row that is column 12 + 57 = 69.
            EXPECT_EQ(CharAt(7 + r, 12 + n), ' ') << "row " << 7 + r;
            done += n;
        }
        // The key is queued before the closing call, which would otherwise wait for one that never
        // comes.
        PlatKeyQueuePush('q');
        SentenceMonitor("", 0, 0);   // waits for the key and closes
        EXPECT_EQ(SaveStackDepth(), 0);
        EXPECT_EQ(CurrentScreen, 6);
        EXPECT_EQ(CharAt(6, 10), ' ');
        EXPECT_EQ(CharAt(7, 12), ' ');
    }
}

TEST_F(ScreenTest, SentenceMonitorCoveredByAnotherWindowAddsNothing) {
    strcpy(Ports[1].Name, "COM2");
    SentenceMonitor("first", 1, 1);
    ScrSave(10, 10, 12, 20);
    // The extra save and the changed screen number imitate a popup lying over the monitor.
    CurrentScreen = 6;
    SentenceMonitor("second", 1, 0);     // returns without waiting
    EXPECT_EQ(SaveStackDepth(), 2);
    ScrPut();
    EXPECT_EQ(CurrentScreen, 7);
    SentenceMonitor("third", 1, 1);
    EXPECT_EQ(TextAt(7, 12, 5), "first");
    // The third sentence lands directly below the first, which shows that the covered call neither
    // wrote text nor used up a row.
    EXPECT_EQ(TextAt(8, 12, 5), "third");
    PlatKeyQueuePush(KEY_ESC);
    SentenceMonitor("", 1, 0);
    EXPECT_EQ(SaveStackDepth(), 0);
}

// A box refused over six popups: its pairing ScrPut must not close the sixth.
TEST(SaveStackRefusal, APairedScrPutLeavesThePopupsBeneathOpen) {
    // This test runs without the ScreenTest fixture, so it sets the flag itself.
    FatalNoWait = 1;
    for (int i = 0; i < SAVE_STACK_SIZE; i++) {
        // Each level gets its own screen number, 20 upwards, so the pops below can prove that
        // every entry is still there and comes back in reverse order.
        CurrentScreen = (int16_t)(20 + i);
        ScrSave(1, 1, 1, 1);
    }
    CurrentScreen = 99;
    MsgBox(1, "refused");
    ScrPut();
    EXPECT_EQ(SaveStackDepth(), SAVE_STACK_SIZE);
    for (int i = SAVE_STACK_SIZE - 1; i >= 0; i--) {
        ScrPut();
        EXPECT_EQ(CurrentScreen, 20 + i);
    }
    EXPECT_EQ(SaveStackDepth(), 0);
}

// ---- uncover routines ----------------------------------------------------

static int UncoverCalls, UncoverScreenSeen, UncoverTopSeen, UncoverOpensBox, WatchUncover;
static void RecordUncover(const UncoverRec& u) {
    // The routine stays registered after its test, so this flag keeps it quiet when other tests
    // call ScrPut.
    if (!WatchUncover) return;
    UncoverCalls++;
    UncoverScreenSeen = CurrentScreen;
    UncoverTopSeen = u.Top;
    if (UncoverOpensBox) {   // a routine with a box of its own: the box's ScrPut runs no routine again
        MsgBox(1, "inner");
        ScrPut();
    }
}

// Stands in for a plot redraw that fails and reports it in a box.
static void PlotRedrawWithBox() {
    PlotRedraws++;
    MsgBox(3, "ERROR", "plot", "Hit any key to continue");
    ScrPut();
}

TEST_F(ScreenTest, UncoverRoutinesRunOnceWithTheScreenBeneathAndNeverRecurse) {
    AddUncoverRoutine(RecordUncover);
    AddUncoverRoutine(RecordUncover);   // once only
    WatchUncover = 1;
    struct Case { const char* label; int graphics, opensBox; };
    static const Case Cases[] = {
        {"text screen", 0, 0},
        {"text screen, the routine opens a box", 0, 1},
        {"plot layout, the redraw opens a box", 1, 1},
    };
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.label);
        UncoverCalls = 0;
        PlotRedraws = 0;
        FatalCount = 0;
        UncoverOpensBox = c.opensBox;
        GraphicsActive = c.graphics;
        TopWindowLayout = c.graphics ? 2 : 1;
        PlotRedrawHook = c.graphics ? PlotRedrawWithBox : nullptr;
        CurrentScreen = 13;
        MsgBox(1, "outer");
        EXPECT_EQ(CurrentScreen, 6);
        ScrPut();
        EXPECT_EQ(UncoverCalls, 1);
        // Screen 13 seen from inside the routine, not the box's 6, shows that ScrPut restores the
        // state beneath before it runs the routines.
        EXPECT_EQ(UncoverScreenSeen, 13);
        EXPECT_EQ(UncoverTopSeen, 8);
        // One redraw with graphics on, none with them off. The box opened by the redraw must not
        // start a second redraw when it closes.
        EXPECT_EQ(PlotRedraws, c.graphics);
        EXPECT_EQ(SaveStackDepth(), 0);
        EXPECT_EQ(FatalCount, 0);
        EXPECT_EQ(CurrentScreen, 13);
    }
    WatchUncover = 0;
}

TEST_F(ScreenTest, ATopWindowKeptLiveStaysWhenItsPopupCloses) {
    struct Case { const char* label; int keep, layoutChanged; const char* row1; };
    static const Case Cases[] = {
        {"kept, same layout",    1, 0, "live"},
        {"kept, layout changed", 1, 1, "old "},
        {"not kept",             0, 0, "old "},
    };
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.label);
        TopWindowLayout = 1;
        FullWindow();
        ConSetCursor(1, 1); ConWrite("old ");
        ConSetCursor(9, 1); ConWrite("base");
        ScrSave(1, 1, CON_ROWS, CON_COLS);
        // The call comes after ScrSave because it applies to the popup just opened. On closing,
        // the top rows then keep their live text, but only if the layout is still the one that was
        // saved.
        if (c.keep) KeepTopWindowRows();
        if (c.layoutChanged) TopWindowLayout = 0;
        FullWindow();
        ConSetCursor(1, 1); ConWrite("live");   // a decoder writes the top window
        ConSetCursor(9, 1); ConWrite("view");   // the popup's own cells
        ScrPut();
        EXPECT_EQ(TextAt(1, 1, 4), c.row1);
        // Row 9 lies below the top window, so it is written back from the save in all three cases.
        EXPECT_EQ(TextAt(9, 1, 4), "base");
    }
}
