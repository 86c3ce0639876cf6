// The top status window: frames, title bar, periodic refresh, live pane and
// data view output.
#include "receiver_harness.h"
#include "tui_harness.h"
#include "app/cycle.h"
#include "app/mode.h"
#include "app/settings.h"
#include "platform/console.h"
#include "protocol/Request.h"
#include "receiver/ident.h"
#include "receiver/state.h"
#include "receiver/topwindow.h"
#include "serial/uart.h"
#include "platform/keyboard.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include <string.h>
#include <vector>

// Adds nothing to its base class. The tests set program globals directly, and the ones that change
// the colour scheme, ImMode, KeyWaitCycle or GraphicsActive put them back at their end.
class TopWindowTest : public ReceiverTest {};

// Screen rows and columns count from 1 here, so a row of 0 can't be a real position and is free to
// mark the end of a list.
struct LabelWant { int row, col; const char* text; int slot; };
struct FrameCase {
    const char* label;
    int layout, beacon, wayPoint;
    // Entries left out of an initialiser are zero, which supplies the closing row 0. At least one
    // of the 20 must therefore stay unused, or the loop over the list runs off its end.
    LabelWant want[20];          // ended by row 0
    // The text here is all spaces and gives the width to check; the slot is not compared. An empty
    // list ends at once, so a case without blank cells needs no special handling.
    LabelWant absent[4];         // cells that stay blank (slot unused), ended by row 0
};

static const FrameCase FrameCases[] = {
    {"Navigator with beacon receiver and way point", 1, 1, 1,
     {{2, 2, "Lat", SLOT_LABEL}, {3, 2, "Lon", SLOT_LABEL}, {4, 2, "       Ht", SLOT_LABEL},
      {5, 2, "F       SNR    SS   ", SLOT_LABEL}, {2, 25, "Mode", SLOT_LABEL}, {4, 25, "Time     ", SLOT_LABEL},
      {2, 49, "COG       deg", SLOT_LABEL}, {3, 49, "SOG       kt", SLOT_LABEL},
      {4, 49, "Range         m", SLOT_LABEL}, {5, 49, "Bearing       deg", SLOT_LABEL},
      {2, 70, "NDOP", SLOT_LABEL}, {3, 70, "EDOP", SLOT_LABEL}, {4, 70, "VDOP", SLOT_LABEL},
      {5, 70, "HDOP", SLOT_LABEL}, {2, 30, "Disconnect", SLOT_DATA}},
     {}},
    {"Navigator without either", 1, 0, 0,
     {{2, 2, "Lat", SLOT_LABEL}, {2, 30, "Disconnect", SLOT_DATA}, {5, 70, "HDOP", SLOT_LABEL}},
     {{5, 2, "                    ", 0}, {4, 49, "               ", 0}, {5, 49, "                 ", 0}}},
    {"Reference Station", 0, 1, 1,
     {{2, 2, "Latitude", SLOT_LABEL}, {3, 2, "Longitude", SLOT_LABEL}, {4, 2, "          Ht", SLOT_LABEL},
      {4, 26, "meters", SLOT_LABEL}, {5, 2, "Mode", SLOT_LABEL}, {2, 41, "     ", SLOT_LABEL},
      {3, 41, "Station ID", SLOT_LABEL}, {4, 41, "Frequency Offset", SLOT_LABEL}, {4, 67, "PPM", SLOT_LABEL},
      {5, 7, "Disconnect", SLOT_DATA}},
     {{5, 49, "                 ", 0}}},
};

TEST_F(TopWindowTest, Frames) {
    Settings.DisplayType = 1;   // colour, so that label and data colours differ
    SelectColourScheme();
    for (const FrameCase& c : FrameCases) {
        TopWindowLayout = (int16_t)c.layout;
        UnitState[0].BeaconPresent = (uint8_t)c.beacon;
        Settings.WayPointDisplay = (uint8_t)c.wayPoint;
        // Empties the request table, so that the search for Id 50 below finds what this draw asked
        // for and not an entry from the case before.
        Request[0].HighWater = 0;
        // Marks the screen with a character the frame does not use. A cell that still holds '#'
        // afterwards was not written, which tells a drawn blank from an untouched cell.
        FillScreen('#');
        DrawTopWindow();
        for (const LabelWant* w = c.want; w->row; w++) {
            EXPECT_EQ(CellsAt(w->row, w->col, (int)strlen(w->text)), w->text) << c.label << " " << w->text;
            EXPECT_EQ(CellAttr(w->row, w->col), SlotAttr(w->slot)) << c.label << " " << w->text;
        }
        for (const LabelWant* w = c.absent; w->row; w++)
            EXPECT_EQ(CellsAt(w->row, w->col, (int)strlen(w->text)), w->text) << c.label << " absent";
        // The window must cover rows 1 to 5 completely, blanks included, or remains of an earlier
        // screen would show through. Row 6 belongs to what lies below and must keep its marks.
        for (int row = 1; row <= 5; row++)
            EXPECT_EQ(CellsAt(row, 1, 80).find('#'), std::string::npos) << c.label << " row " << row;
        EXPECT_EQ(CellsAt(6, 1, 80), std::string(80, '#')) << c.label;
        bool asked = false;
        for (int i = 0; i < Request[0].HighWater; i++) asked |= Request[0].Entries[i].Id == 50;
        // The Reference Station layout (0) has a Station ID field and must ask the unit for its
        // value; the Navigator layout has no such field and must not send the request.
        EXPECT_EQ(asked, c.layout == 0) << c.label << ": station id asked for";
    }
    Settings.DisplayType = 0;
    SelectColourScheme();
}

// In layouts 2, 4 and 5 another screen owns these rows, so both drawing functions must return
// without writing a cell.
TEST_F(TopWindowTest, OtherLayoutsDrawNoFrame) {
    for (int layout : {2, 4, 5}) {
        TopWindowLayout = (int16_t)layout;
        FillScreen('#');
        DrawTopWindow();
        DrawTitleBar();
        EXPECT_EQ(CellsChangedFrom('#'), 0) << layout;
    }
}

struct TitleCase {
    const char* label;
    int im;
    const char* product; const char* option; int mode;
    const char* station;
    // The station name is cut so that the whole text fits the row. In the last case 43 characters
    // come before the name, which leaves room for 37 of its 39.
    const char* want;    // the centred text
};

static const char* const LongStation = "A station name of thirty-nine character";   // 39

static const TitleCase TitleCases[] = {
    {"before identification", 0, "xxxx", " ", -1, "", " QUENDRAL xxxx       CDU    "},
    {"Navigator", 0, "2612", "000", 0, "Oslo", " QUENDRAL 2612000 NAV  CDU   Oslo "},
    {"Reference Station, IM", 1, "7412", "B", 1, "Bergen", " QUENDRAL 7412B REF  Integrity Monitor   Bergen "},
    {"long name is cut at 80", 1, "7512", "ABC", 0, LongStation,
     " QUENDRAL 7512ABC NAV  Integrity Monitor   A station name of thirty-nine charact"},
};

TEST_F(TopWindowTest, TitleBar) {
    for (const TitleCase& c : TitleCases) {
        ImMode = (int16_t)c.im;
        UnitIdentRec* id = &UnitIdent[0];
        strcpy(id->Product, c.product);
        strcpy(id->Option, c.option);
        id->OperatingMode = (int8_t)c.mode;
        // Clears the whole array first, so that no bytes of a longer name from an earlier case
        // stay behind the new terminator.
        memset(Settings.StationName, 0, sizeof Settings.StationName);
        strcpy(Settings.StationName, c.station);
        FillScreen('#');
        DrawTitleBar();
        int n = (int)strlen(c.want);
        ASSERT_LE(n, 80) << c.label;
        // Centring by whole division: the 34 characters of the Oslo title start at 40 - 17 = 23. A
        // full 80 would give 0, which is raised to column 1.
        int start = 40 - n / 2 < 1 ? 1 : 40 - n / 2;
        EXPECT_EQ(CellsAt(1, start, n), c.want) << c.label;
        EXPECT_EQ(CellAttr(1, start), SlotAttr(SLOT_TITLE)) << c.label;
        // A title of 80 characters starts in column 1 and leaves no frame line beside it to check.
        if (start > 1) {
            EXPECT_EQ(ConCellAt(1, 1) & 0xFF, 0xC4) << c.label << ": the line";
            EXPECT_EQ(CellAttr(1, 1), SlotAttr(SLOT_FRAME)) << c.label;
        }
        EXPECT_EQ(CellsChangedFrom('#'), 80) << c.label << ": row 1 only";
    }
    ImMode = 0;
}

// A timeMode of 0 stands for UTC and 1 for local time; a heightRef of 0 stands for the ellipsoid
// and 1 for altitude. The texts are padded to one width per layout, so that a shorter label wipes
// out the longer one it replaces.
struct LabelRefreshCase {
    const char* label;
    int layout, timeMode, heightRef;
    int timeRow, timeCol; const char* timeText;
    int htRow, htCol; const char* htText;
};
static const LabelRefreshCase LabelRefreshCases[] = {
    {"Reference, UTC, ellipsoid", 0, 0, 0, 2, 41, "UTC  ", 4, 2, "Ellipsoid Ht"},
    {"Reference, local, altitude", 0, 1, 1, 2, 41, "Local", 4, 2, "Altitude    "},
    {"Navigator, UTC, altitude", 1, 0, 1, 4, 25, "UTC  ", 4, 2, "Altitude "},
    {"Navigator, local, ellipsoid", 1, 1, 0, 4, 25, "Local", 4, 2, "Ellips Ht"},
    {"plot panel", 2, 1, 1, 1, 16, "Local", 6, 2, "Altitude "},
};

TEST_F(TopWindowTest, RefreshWritesTheModeLabelsOnce) {
    for (const LabelRefreshCase& c : LabelRefreshCases) {
        TopWindowLayout = (int16_t)c.layout;
        CurrentScreen = (int16_t)(c.layout == TOP_PLOT_PANEL ? SCR_PLOT : SCR_FORM);
        UnitState[0].TimeMode = (int16_t)c.timeMode;
        UnitState[0].HeightReference = (int16_t)c.heightRef;
        // Marks the beacon cells as already blanked. Otherwise the refresh could blank them too,
        // and those cells would spoil the count of changes below.
        BeaconStatus.Blanked = 1;
        // The refresh compares with what it wrote last. Two neighbouring cases share the altitude
        // setting, so without this reset the second could find its label unchanged and leave it
        // out.
        ResetTopWindowCache();
        FillScreen('#');
        RefreshTopWindow();
        EXPECT_EQ(CellsAt(c.timeRow, c.timeCol, 5), c.timeText) << c.label;
        EXPECT_EQ(CellsAt(c.htRow, c.htCol, (int)strlen(c.htText)), c.htText) << c.label;
        EXPECT_EQ(CellAttr(c.timeRow, c.timeCol), SlotAttr(SLOT_LABEL)) << c.label;
        FillScreen('#');
        RefreshTopWindow();
        EXPECT_EQ(CellsChangedFrom('#'), 0) << c.label << ": unchanged labels are not rewritten";
    }
}

TEST_F(TopWindowTest, SwitchToLocalTimeRelabelsWithoutRedraw) {
    TopWindowLayout = 1;
    DrawTopWindow();
    RefreshTopWindow();
    EXPECT_EQ(CellsAt(4, 25, 5), "UTC  ");
    // The local time setting arrives through the decoder, as a report from the unit would, and not
    // by a write to UnitState. The refresh has to notice the change by itself.
    DecodeWith(0, 0, 4, "0,0,,,,,,,L,60");
    FillScreen('#');
    RefreshTopWindow();
    EXPECT_EQ(CellsAt(4, 25, 5), "Local");
    // The five cells of the time label and no others: the height label has not changed and is left
    // alone.
    EXPECT_EQ(CellsChangedFrom('#'), 5);
}

TEST_F(TopWindowTest, BeaconCellsBlankOnceAfterSilence) {
    TopWindowLayout = 1;
    UnitState[0].BeaconPresent = 1;
    timenow = 10.0;
    // The beacon report at 10.0 starts the silence. At 26.0 exactly 16 s have passed, which is not
    // yet enough; at 26.5 the limit is exceeded.
    DecodeWith(0, 0, 14, "1,19,304.0");
    RefreshTopWindow();   // labels
    FillScreen('#');
    timenow = 26.0;
    RefreshTopWindow();
    EXPECT_EQ(CellsChangedFrom('#'), 0) << "16 s have not passed";
    timenow = 26.5;
    RefreshTopWindow();
    // The gaps are the value cells between the labels F, SNR and SS: columns 4 to 8, 14 to 15 and
    // 20 to 21, together 5 + 2 + 2 = 9. The labels themselves must not be touched.
    EXPECT_EQ(CellsAt(5, 2, 22), "##" "     " "#####" "  " "####" "  " "##");
    EXPECT_EQ(CellsChangedFrom('#'), 9);
    EXPECT_EQ(BeaconStatus.Blanked, 1);
    FillScreen('#');
    timenow = 60.0;
    RefreshTopWindow();
    EXPECT_EQ(CellsChangedFrom('#'), 0) << "blanked once, no blinking";

    TopWindowLayout = 2;
    CurrentScreen = SCR_PLOT;
    // Clears the flag that stops a second blanking, so that the plot panel gets its own. The
    // screen is still full of '#' from above, because the refresh at 60.0 wrote nothing.
    BeaconStatus.Blanked = 0;
    ResetTopWindowCache();
    RefreshTopWindow();
    EXPECT_EQ(CellsAt(23, 3, 18), "     #####  ####  ");
}

// ---- live pane ---------------------------------------------------------------

static void PutRing(int port, const std::string& bytes) { FeedRing(port, bytes); }

TEST_F(TopWindowTest, LiveLineSplitsLongLines) {
    ResetLivePane(RingWriteIndex(0));
    // 7 bytes of header, 293 of filling and 2 of line end make 302, more than one call takes from
    // the ring.
    std::string line = "$PXKRG," + std::string(293, 'A') + "\r\n";   // 302 bytes
    PutRing(0, line);
    FillScreen('#');
    ShowLiveLine(Rings[0], RingWriteIndex(0), 0, 0);
    // One call takes at most 255 bytes. The pane is 76 columns wide, so they fill rows 14 to 16
    // (228 bytes) and 27 columns of row 17. The index also shows that the ring started at 0.
    EXPECT_EQ(LivePane.ReadIndex, 255) << "one line per call";
    EXPECT_EQ(CellsAt(14, 3, 76), line.substr(0, 76));
    EXPECT_EQ(CellsAt(17, 3, 27), line.substr(228, 27));
    EXPECT_EQ(CellAttr(14, 3), SlotAttr(SLOT_DATA));
    EXPECT_EQ(CellsAt(14, 2, 1), "#") << "inside the pane only";
    EXPECT_EQ(CellsAt(14, 79, 1), "#");
    ShowLiveLine(Rings[0], RingWriteIndex(0), 0, 0);
    // 302 - 255 leaves 47 bytes, of which 45 are visible and 2 are the line end. They start at
    // column 30, right after the 27 written from column 3 on.
    EXPECT_EQ(CellsAt(17, 30, 45), line.substr(255, 45)) << "the rest goes on from the cursor";
    EXPECT_EQ(LivePane.ReadIndex, 302);
    EXPECT_EQ(LivePane.Length, 0);
}

// The reset and the first call both happen at 1.0, so the wait runs from there. An unfinished line
// is held back in the hope of its line end and is shown only once more than 5 s have passed.
TEST_F(TopWindowTest, LiveLinePartialLineAfterFiveSeconds) {
    timenow = 1.0;
    ResetLivePane(RingWriteIndex(0));
    PutRing(0, "$PXKRG,000,NAV");
    FillScreen('#');
    ShowLiveLine(Rings[0], RingWriteIndex(0), 0, 0);
    EXPECT_EQ(CellsChangedFrom('#'), 0);
    timenow = 6.0;
    ShowLiveLine(Rings[0], RingWriteIndex(0), 0, 0);
    EXPECT_EQ(CellsChangedFrom('#'), 0) << "5 s exactly is not more than 5 s";
    timenow = 6.1;
    ShowLiveLine(Rings[0], RingWriteIndex(0), 0, 0);
    EXPECT_EQ(CellsAt(14, 3, 14), "$PXKRG,000,NAV");
}

// With filter 0 the value of want has no effect. With filter 1 a line is shown when its being
// accepted (1) or refused (0) by the protocol equals want.
struct PaneFilterCase { const char* label; const char* line; int filter, want; int shown; };
static const PaneFilterCase PaneFilterCases[] = {
    {"no filter shows all", "$GPGGA,1\r\n", 0, 1, 1},
    {"accepted line, accepted wanted", "$PXKRG,000,NAV\r\n", 1, 1, 1},
    {"refused line, accepted wanted", "$GPGGA,1\r\n", 1, 1, 0},
    {"refused line, refused wanted", "$GPGGA,1\r\n", 1, 0, 1},
    {"accepted line, refused wanted", "$PXKRG,000,NAV\r\n", 1, 0, 0},
};

TEST_F(TopWindowTest, LiveLineFilter) {
    for (const PaneFilterCase& c : PaneFilterCases) {
        ResetLivePane(RingWriteIndex(0));
        PutRing(0, c.line);
        FillScreen('#');
        ShowLiveLine(Rings[0], RingWriteIndex(0), c.filter, c.want);
        EXPECT_EQ(CellsAt(14, 3, 6) != "######", c.shown == 1) << c.label;
        // A line that is filtered out must be consumed as well, or it would be joined to the next
        // one.
        EXPECT_EQ(LivePane.Length, 0) << c.label;
    }
}

TEST_F(TopWindowTest, LiveLineDroppedWhenTheWriterCatchesUp) {
    ResetLivePane(RingWriteIndex(0));
    PutRing(0, "$PXKRG,000,NAV\r\n");
    // The first line takes 16 bytes and this filling RING_SIZE - 250, so after the line is read
    // the writer is 250 bytes short of the read position. That is too close to trust the line, and
    // it is dropped.
    PutRing(0, std::string(RING_SIZE - 250, 'x'));   // 250 bytes of room left
    FillScreen('#');
    ShowLiveLine(Rings[0], RingWriteIndex(0), 0, 0);
    EXPECT_EQ(CellsChangedFrom('#'), 0) << "dropped";
    // The index still moves past the 16 bytes of the dropped line, so that reading goes on behind
    // it and does not get stuck.
    EXPECT_EQ(LivePane.ReadIndex, 16);
    EXPECT_EQ(LivePane.Length, 0);
}

TEST_F(TopWindowTest, LiveLineMakesNulsVisible) {
    ResetLivePane(RingWriteIndex(0));
    // The length of 4 must be given, because a string built from the pointer alone would end at
    // the NUL after the A.
    PutRing(0, std::string("A\0B\n", 4));
    ShowLiveLine(Rings[0], RingWriteIndex(0), 0, 0);
    // The NUL is the second character, so it lands in column 4 of a pane that starts at column 3.
    // It is shown as character 1 and does not end the line early.
    EXPECT_EQ(ConCellAt(14, 4) & 0xFF, 1);
}

// ---- data view and cursor ----------------------------------------------------

TEST_F(TopWindowTest, DataViewTextContinuesWhereItStopped) {
    // A null text writes nothing and sets the view's position back to its start, row 2, column 1.
    // Later calls go on from where the last one stopped.
    ShowDataViewText(nullptr);
    FillScreen('#');
    ShowDataViewText("first ");
    ShowDataViewText("second\nthird");
    EXPECT_EQ(CellsAt(2, 1, 12), "first second");
    EXPECT_EQ(CellsAt(3, 1, 5), "third");
    ShowDataViewText(nullptr);
    ShowDataViewText("again");
    EXPECT_EQ(CellsAt(2, 1, 5), "again");
    // The view must give back the full window after its output, since later writes count their
    // positions from it.
    int top, left, bottom, right;
    ConGetWindow(&top, &left, &bottom, &right);
    EXPECT_EQ(top, 1);
    EXPECT_EQ(bottom, 25);
}

TEST_F(TopWindowTest, MoveCursorBy) {
    FullWindow();
    ConSetCursor(10, 20);
    // The first argument moves the row and the second the column: 10 + 2 = 12 and 20 - 5 = 15.
    EXPECT_EQ(MoveCursorBy(2, -5), 1);
    int row, col;
    ConGetCursor(&row, &col);
    EXPECT_EQ(row, 12);
    EXPECT_EQ(col, 15);
}

// Reports are decoded while the operator is typing in a field. Whatever the decoder writes at the
// top, the window, cursor and colour of the field must be as before, or the next typed character
// would land elsewhere.
TEST_F(TopWindowTest, DecoderWritesLeaveTheEditorsCursorAlone) {
    ConSetWindow(10, 10, 12, 40);
    ConSetCursor(2, 5);
    SetColour(ColourScheme[SLOT_CURRENT]);
    short colour = ConGetTextColour();
    DecodeWith(0, 0, 0, "NAV,09,07");
    int row, col, top, left, bottom, right;
    ConGetCursor(&row, &col);
    ConGetWindow(&top, &left, &bottom, &right);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(col, 5);
    EXPECT_EQ(top, 10);
    EXPECT_EQ(left, 10);
    EXPECT_EQ(ConGetTextColour(), colour);
    FullWindow();
}

// The other tests call these functions directly and would not show a hook that is unset or points
// to the wrong one.
TEST_F(TopWindowTest, RegisteredWithTheCycle) {
    EXPECT_EQ(TopWindowRefreshHook, RefreshTopWindow);
    EXPECT_EQ(TopWindowRedrawHook, DrawTopWindow);
    EXPECT_EQ(TopWindowCacheResetHook, ResetTopWindowCache);
}

// F2 over the screen: what the unit reports while the view is open is what
// the top window shows once it has closed.
static int IdentifyInsideView;
// Takes the place of the key wait cycle, so it runs while the view waits for a key. The Esc it
// queues closes the view again; without it the test would never return from KeyReady.
static void ViewStep() {
    if (IdentifyInsideView) {   // the unit answers while the view is open
        strcpy(UnitIdent[0].Product, "2612");
        UnitIdent[0].OperatingMode = 0;
        UnitState[0].UnitType = UT_2612;
        UnitState[0].BeaconPresent = 1;
        DrawTitleBar();
    }
    WriteCellText(2, 6, SLOT_DATA, "LIVE");   // a position report
    PlatKeyQueuePush(KEY_ESC);
}

TEST_F(TopWindowTest, TheChannelViewLeavesTheTopWindowOfTheUnitAsItIsNow) {
    // The value written in the view survives when the layout stayed the same. When the unit became
    // known meanwhile, the window is drawn afresh for the Navigator and the cells of lat are blank
    // until the next report.
    struct Case { const char* label; int knownBefore; const char* title; const char* row5; const char* lat; };
    static const Case Cases[] = {
        // The view draws the Reference Station layout for a unit not yet known.
        {"identified while the view is open", 0, " QUENDRAL 2612 NAV ", "F       SNR    SS   ", "    "},
        {"known before", 1, " QUENDRAL 2612 NAV ", "F       SNR    SS   ", "LIVE"},
    };
    void (*savedCycle)() = KeyWaitCycle;
    KeyWaitCycle = ViewStep;
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.label);
        strcpy(UnitIdent[0].Product, c.knownBefore ? "2612" : "xxxx");
        UnitIdent[0].Option[0] = 0;
        UnitIdent[0].OperatingMode = (int8_t)(c.knownBefore ? 0 : -1);
        UnitState[0].UnitType = (uint8_t)(c.knownBefore ? UT_2612 : 0);
        UnitState[0].BeaconPresent = (uint8_t)c.knownBefore;
        IdentifyInsideView = !c.knownBefore;
        TopWindowLayout = TOP_NAVIGATOR;
        CurrentScreen = SCR_MAIN_MENU;
        DrawTopWindow();
        PlatKeyQueuePush(KEY_F2);
        // KeyReady takes the F2 itself, runs the view until its Esc and then reports no key, so
        // the caller never sees either of them.
        EXPECT_EQ(KeyReady(), 0);
        // The view must have taken its saved screen off the stack; one left there would make a
        // later restore bring back the wrong screen.
        EXPECT_EQ(SaveStackDepth(), 0);
        EXPECT_EQ(TopWindowLayout, TOP_NAVIGATOR);
        EXPECT_NE(CellsAt(1, 1, 80).find(c.title), std::string::npos) << CellsAt(1, 1, 80);
        EXPECT_EQ(CellsAt(5, 2, 20), c.row5);
        EXPECT_EQ(CellsAt(2, 6, 4), c.lat);
    }
    KeyWaitCycle = savedCycle;
}

// A full-screen view that leaves the top window for a layout of its own and
// comes back to it (the data views): the window's values stand as they were,
// the title and the beacon label become the unit's of now.
TEST_F(TopWindowTest, AViewInItsOwnLayoutLeavesTheValuesAndMendsTitleAndLabels) {
    strcpy(UnitIdent[0].Product, "xxxx");
    UnitIdent[0].Option[0] = 0;
    UnitIdent[0].OperatingMode = -1;
    UnitState[0].BeaconPresent = 0;
    TopWindowLayout = TOP_NAVIGATOR;
    CurrentScreen = SCR_MAIN_MENU;
    DrawTopWindow();
    // A full redraw on return would lose this value until its next report, so it has to come back
    // from the saved screen.
    WriteCellText(4, 75, SLOT_DATA, " 1.6");   // a dilution, reported every 10 s
    ScrSave(1, 1, CON_ROWS, CON_COLS);
    TopWindowLayout = TOP_DATA_VIEW;
    FillScreen(' ');
    strcpy(UnitIdent[0].Product, "2612");   // the unit answers while the view is open
    UnitIdent[0].OperatingMode = 0;
    UnitState[0].BeaconPresent = 1;
    // The layout must be set before ScrPut, which brings the title and labels up to date for the
    // layout in force at that moment.
    TopWindowLayout = TOP_NAVIGATOR;          // the view gives its layout back, then closes
    ScrPut();
    EXPECT_NE(CellsAt(1, 1, 80).find(" QUENDRAL 2612 NAV "), std::string::npos) << CellsAt(1, 1, 80);
    EXPECT_EQ(CellsAt(5, 2, 20), "F       SNR    SS   ");
    EXPECT_EQ(CellsAt(4, 75, 4), " 1.6");
    EXPECT_EQ(CellsAt(2, 2, 3), "Lat");
}

// The console's state and every cell, to compare a cell write with its
// reference: a save, the whole screen, the slot's colours, the text, and a
// restore.
static std::vector<long> ConsoleNow() {
    std::vector<long> v;
    int a, b, c, d;
    ConGetWindow(&a, &b, &c, &d);
    // The state goes in first and the cells after it, in a fixed order, so that two results can be
    // compared with a plain ==.
    v.insert(v.end(), {a, b, c, d});
    ConGetCursor(&a, &b);
    v.insert(v.end(), {a, b, ConGetTextColour(), ConGetBackground(), GfxGetColour()});
    for (int r = 1; r <= CON_ROWS; r++)
        for (int col = 1; col <= CON_COLS; col++) v.push_back(ConCellAt(r, col));
    return v;
}

TEST_F(TopWindowTest, ACellWriteLeavesTheConsoleAsASaveAndRestoreDoes) {
    struct Case { const char* label; int row, col, wrap, graphics; const char* text; };
    static const Case Cases[] = {
        {"a value inside its row", 2, 13, 0, 0, "N 51 30.12340"},
        {"to the right edge with wrap on", 5, 75, 1, 0, " 1.6 "},
        {"in graphics mode", 3, 20, 0, 1, "12:34:56"},
        {"past the right edge", 4, 78, 0, 0, "12345"},
        {"bottom right with wrap on", 25, 76, 1, 1, "abcde"},
        {"with a line feed", 6, 10, 0, 0, "ab\ncd"},
    };
    int savedGraphics = GraphicsActive;
    for (const Case& c : Cases) {
        std::vector<long> result[2];
        // Both ways start from the same prepared console: way 0 is the cell write under test, way
        // 1 the long sequence that defines the right result.
        for (int way = 0; way < 2; way++) {
            FillScreen('.');
            GraphicsActive = c.graphics;
            GfxSetColour(9);
            ConSetTextColour(3);
            ConSetBackground(1);
            // A window smaller than the screen, so that a row and column taken relative to it
            // would miss. Row 2, for example, lies above its first row 6.
            ConSetWindow(6, 2, 24, 79);
            ConWrap(c.wrap);
            ConSetCursor(2, 78);
            ConWrite("x");            // the cursor stands past the right edge
            if (way == 0) {
                WriteCellText(c.row, c.col, SLOT_DATA, c.text);
            } else {
                ConsoleState s = SaveConsole();
                // The full window must be set before the cursor, because cursor positions count
                // from the window's corner. The save comes before both, so that the restore brings
                // back the small window.
                FullWindow();
                SetColour(ColourScheme[SLOT_DATA]);
                ConSetCursor(c.row, c.col);
                ConWrite(c.text);
                RestoreConsole(s);
            }
            result[way] = ConsoleNow();
        }
        EXPECT_EQ(result[0], result[1]) << c.label;
    }
    // Graphics mode, wrap and window are global and would otherwise carry over into the tests that
    // run next.
    GraphicsActive = savedGraphics;
    ConWrap(0);
    FullWindow();
}
