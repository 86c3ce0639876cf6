// The GPS Channel Status Display: layout by unit type, headings, the key loop.
#include "receiver_harness.h"
#include "tui_harness.h"
#include "app/menu.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "receiver/state.h"
#include "screens/channels.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include <string.h>

class ChannelsTest : public ReceiverTest {};

// Rows and columns count from 1, as on the 25 by 80 screen.
struct HeadingWant { int row, col; const char* text; };
struct ChannelLayoutCase {
    const char* label;
    uint16_t unitType;
    int screen;                  // CurrentScreen and TopWindowLayout wanted
    HeadingWant want[24];        // ended by row 0
    // Cells that have to be blank on this type although another layout writes there, so the text
    // wanted is spaces.
    HeadingWant absent[3];       // ended by row 0
};

// Layout 1 is the Navigator screen and 0 that of the Reference Station. The two kinds of unknown
// differ: UT_ALL, a unit not yet identified, gets the Navigator screen, and type 0 the one of the
// Reference Station.
static const ChannelLayoutCase LayoutCases[] = {
    {"2612: Navigator with oscillator offset", UT_2612, 1,
     {{9, 3, "PRN"}, {9, 8, "Status"}, {8, 15, "Sig/No"}, {9, 15, "(db/Hz)"}, {8, 24, "Resid"}, {9, 24, " (m)"},
      {8, 33, "Corr"}, {9, 33, "(m)"}, {7, 41, "Corr"}, {8, 41, "Rate"}, {9, 41, "(m/s)"}, {7, 49, "Corr"},
      {8, 49, " Age"}, {9, 49, " (s)"}, {8, 56, "Latency"}, {9, 56, "   (s)"}, {9, 65, "IODE"}, {8, 70, "Azm"},
      {9, 70, "(dg)"}, {8, 75, "Elev"}, {9, 75, "(dg)"}, {24, 42, "Sats visible       Used   "},
      {24, 3, "Oscillator offset"}, {24, 30, "ppm"}},
     {}},
    {"2600: Navigator without oscillator offset", UT_2600, 1,
     {{9, 3, "PRN"}, {24, 42, "Sats visible       Used   "}},
     {{24, 3, "                 "}, {24, 30, "   "}}},
    {"unit not yet known: Navigator", UT_ALL, 1, {{8, 56, "Latency"}, {24, 3, "Oscillator offset"}}, {}},
    {"7512 Navigator", UT_7512NAV, 1, {{8, 24, "Resid"}}, {}},
    {"7412: Reference Station", UT_7412, 0,
     {{7, 4, "PRN"}, {7, 10, "Status"}, {7, 19, "Sig/No"}, {8, 19, "(db/Hz)"}, {7, 31, "Corr"}, {8, 31, " (m)"},
      {7, 41, "Rate"}, {8, 41, "(m/s)"}, {7, 51, "Age"}, {8, 51, "(s)"}, {7, 57, "IODE"}, {7, 65, "Azm"},
      {8, 64, "(dg)"}, {7, 72, "Elev"}, {8, 72, "(dg)"}, {23, 27, "Sats visible"}, {24, 30, "Sats Used"},
      {2, 2, "Latitude"}},
     {{24, 3, "                 "}, {8, 56, "       "}}},
    {"7512 Reference Station", UT_7512REF, 0, {{23, 27, "Sats visible"}}, {}},
    {"no model", 0, 0, {{24, 30, "Sats Used"}}, {}},
};

TEST_F(ChannelsTest, LayoutByUnitType) {
    for (const ChannelLayoutCase& c : LayoutCases) {
        UnitState[0].UnitType = c.unitType;
        TopWindowLayout = 1;
        // No case wants 3, so the check on CurrentScreen passes only if the drawing really sets
        // it.
        CurrentScreen = 3;
        // Every cell starts as '#', so a cell the drawing leaves out can be told from one it
        // blanks.
        FillScreen('#');
        DrawChannelStatus();
        EXPECT_EQ(CurrentScreen, c.screen) << c.label;
        EXPECT_EQ(TopWindowLayout, c.screen) << c.label;
        for (const HeadingWant* w = c.want; w->row; w++)
            EXPECT_EQ(CellsAt(w->row, w->col, (int)strlen(w->text)), w->text) << c.label << " " << w->text;
        for (const HeadingWant* w = c.absent; w->row; w++)
            EXPECT_EQ(CellsAt(w->row, w->col, (int)strlen(w->text)), w->text) << c.label << " absent";
        // The title is 28 characters wide and centred on column 40, so it begins at column 26.
        EXPECT_EQ(CellsAt(6, 40 - 14, 28), " GPS Channel Status Display ") << c.label;
        // The low byte of a cell is its character: DA and D9 are the upper left and lower right
        // corners of a single-line frame in code page 437.
        EXPECT_EQ(ConCellAt(6, 1) & 0xFF, 0xDA) << c.label;
        EXPECT_EQ(ConCellAt(25, 80) & 0xFF, 0xD9) << c.label;
        // The lines between the top and bottom frame rows, over the full width: no '#' may be
        // left.
        for (int row = 7; row <= 24; row++)
            EXPECT_EQ(CellsAt(row, 1, 80).find('#'), std::string::npos) << c.label << " row " << row;
    }
}

TEST_F(ChannelsTest, HeadingColours) {
    UnitState[0].UnitType = UT_2612;
    DrawChannelStatus();
    EXPECT_EQ(CellAttr(9, 3), SlotAttr(SLOT_LABEL));
    EXPECT_EQ(CellAttr(24, 3), SlotAttr(SLOT_LABEL));
    // "ppm" has the colour of the data, unlike the heading of the same line.
    EXPECT_EQ(CellAttr(24, 30), SlotAttr(SLOT_DATA));
    EXPECT_EQ(CellAttr(6, 1), SlotAttr(SLOT_FRAME));
    EXPECT_EQ(CellAttr(6, 26), SlotAttr(SLOT_TITLE));
}

TEST_F(ChannelsTest, EscapeLeavesOtherKeysBeep) {
    UnitState[0].UnitType = UT_2612;
    // The keys are queued before the screen opens and are read in this order. Escape has to come
    // last, since it ends the loop.
    PlatKeyQueuePush('x');
    PlatKeyQueuePush(KEY_DOWN);
    PlatKeyQueuePush(KEY_ESC);
    EXPECT_EQ(ChannelStatus(0), 0);
    // One beep each for 'x' and the down arrow, none for Escape.
    EXPECT_EQ(BeepCount, 2);
    EXPECT_EQ(CurrentScreen, 1);
    EXPECT_EQ(CellsAt(9, 3, 3), "PRN") << "the keys changed nothing";
}

TEST_F(ChannelsTest, RowsArriveWhileTheScreenWaits) {
    UnitState[0].UnitType = UT_7412;
    // Escape is arranged before the call because ChannelStatus returns only after it.
    PressKeyAt(0, KEY_ESC);
    Receive(0, Pxk(100, "03,07,123,45,40,1.5,-0.25,3.0,2C,COR,,"));   // before: cache only
    // Unlike the line above, this one is left in the ring, so it is the screen's own waiting loop
    // that has to take it in and draw the row.
    FeedRing(0, Pxk(100, "01,31,270,05,38,2.5,0.1,1.0,A7,COR,,"));
    ChannelStatus(0);
    // Keys[0].screen is the picture kept from the moment of the key, so it is of use only once the
    // key has been delivered.
    ASSERT_TRUE(Keys[0].done);
    EXPECT_TRUE(ScreenHas(Keys[0].screen, "31    COR")) << Keys[0].screen;
    EXPECT_EQ(CellsAt(12, 4, 2), "  ") << "channel 3 came before the screen was drawn";
}

TEST_F(ChannelsTest, OpenedByF2AndTheMenu) {
    // The function key and the menu reach the display by separate pointers, so each is checked by
    // itself.
    EXPECT_EQ(ChannelStatusPopup, ChannelStatusKey);
    EXPECT_EQ(MenuActions[ACT_CHANNEL_STATUS], ChannelStatus);
}
