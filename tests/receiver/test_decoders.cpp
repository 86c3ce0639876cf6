// Navigation sentence decoders: sentence in, screen cells and state out.
// Every case starts from a screen filled with '#', so that a case also proves
// that nothing but its cells was written.
#include "receiver_harness.h"
#include "tui_harness.h"
#include "app/cycle.h"
#include "app/settings.h"
#include "protocol/dispatch.h"
#include "protocol/framing.h"
#include "protocol/periodic.h"
#include "protocol/Request.h"
#include "receiver/ident.h"
#include "receiver/nav.h"
#include "receiver/state.h"
#include "receiver/topwindow.h"
#include "serial/uart.h"
#include "simunit.h"
#include "tui/fields.h"
#include "tui/screen.h"
#include <math.h>
#include <string.h>

// Feeds sentence bodies to the decoders and compares the cells they draw and the globals they set
// with expected values. Tables of cases go straight to a decoder through DecodeWith, which takes
// the port and the dispatch flags, while the later tests push framed bytes through the rings, some
// written by hand and some produced by a simulated unit. The decoders share global state
// (UnitState, NavFix, the form copies, the layout and the screen number), so table loops that
// depend on it reset it before decoding a row. Hooks and settings that a test replaces are put
// back at its end.
class DecoderTest : public ReceiverTest {};

// Short names keep the table rows readable. The two are separate bits and can be combined, as in
// AW | BL.
enum { AW = DISPATCH_AWAITED, BL = DISPATCH_BACKLOG };

// The text is compared cell for cell from row, col rightwards, so its trailing blanks count as
// cells that must have been written.
struct CellWant { int row, col; const char* text; };
// One sentence and everything it may draw. The want array has 12 places and the loop stops at the
// first row 0, which the unset places supply. A case can therefore list 11 texts at most, and the
// 100 Navigator case uses all 11; a twelfth would leave the loop without an end.
struct CellCase {
    const char* label;
    // In the table, layout 0 is the Reference window, 1 the Navigator window, 2 the plot panel and
    // 4 the data view. The beacon value goes to both units.
    int layout, screen, port, flags, beacon;
    int id;
    // The fields after the sentence number. A leading comma, as in the 022 rows, means that the
    // first field is empty.
    const char* body;
    CellWant want[12];   // ended by row 0
};

// Blanks differ from '#', so a row that a decoder clears counts as written cells and has to be
// listed at its full width.
static const char* const Blank19 = "                   ";
static const char* const Blank27 = "                           ";

static const CellCase CellCases[] = {
    // 000 receiver status
    {"000 Navigator window, menu counts", 1, 3, 0, 0, 0, 0, "NAV,09,07",
     {{2, 30, "Navigation     "}, {23, 66, "09"}, {23, 76, "07"}}},
    {"000 unknown code, Reference window, channel counts", 0, 0, 0, 0, 0, 0, "XYZ,10,8",
     {{5, 7, "Unknown         "}, {23, 40, "10"}, {24, 40, "8 "}}},
    {"000 code compared exactly", 1, 6, 0, 0, 0, 0, "ACQ ,1,1", {{2, 30, "Unknown        "}}},
    {"000 plot panel shows the raw code", 2, 2, 0, 0, 0, 0, "COR,12,11",
     {{2, 7, "COR "}, {25, 10, "12"}, {25, 19, "11"}}},
    {"000 Navigator channel screen, blanks skipped", 1, 1, 0, 0, 0, 0, "TRK,  5, 3",
     {{2, 30, "Tracking       "}, {24, 55, "5 "}, {24, 66, "3 "}}},
    {"000 empty fields", 1, 3, 0, 0, 0, 0, "", {{2, 30, "Unknown        "}, {23, 66, "  "}, {23, 76, "  "}}},
    {"000 overlong count cut", 1, 3, 0, 0, 0, 0, "NAV,123,4567", {{2, 30, "Navigation     "}, {23, 66, "12"}, {23, 76, "45"}}},
    {"000 backlog writes nothing", 1, 3, 0, BL, 0, 0, "NAV,09,07", {}},
    {"000 other port writes nothing", 1, 3, 1, 0, 0, 0, "NAV,09,07", {}},
    {"000 data view layout: counts only", 4, 3, 0, 0, 0, 0, "NAV,09,07", {{23, 66, "09"}, {23, 76, "07"}}},

    // 014 beacon receiver status
    {"014 signal 1 shows NT", 1, 6, 0, 0, 1, 14, "1,19,304.0,,,12,1234,3",
     {{5, 4, "304.0"}, {5, 14, "19"}, {5, 20, "NT"}}},
    {"014 signal 0 shows NC", 1, 6, 0, 0, 1, 14, "0,00,304.0,,,,0,0",
     {{5, 4, "304.0"}, {5, 14, " 0"}, {5, 20, "NC"}}},
    {"014 signal 2 shown as it is", 1, 6, 0, 0, 1, 14, "2,7,313.5", {{5, 4, "313.5"}, {5, 14, " 7"}, {5, 20, " 2"}}},
    {"014 plot panel", 2, 2, 0, 0, 1, 14, "02,19,304.0", {{23, 3, "304.0"}, {23, 13, "19"}, {23, 19, " 2"}}},
    {"014 overlong and empty", 1, 6, 0, 0, 1, 14, "123,,123456.7", {{5, 4, "12345"}, {5, 14, "  "}, {5, 20, "99"}}},
    {"014 no beacon receiver attached", 1, 6, 0, 0, 0, 14, "1,19,304.0", {}},
    {"014 Reference window shows none", 0, 6, 0, 0, 1, 14, "1,19,304.0", {}},
    {"014 backlog", 1, 6, 0, BL, 1, 14, "1,19,304.0", {}},
    {"014 other port", 1, 6, 1, 0, 1, 14, "1,19,304.0", {}},

    // 022 dilutions
    {"022 Navigator window", 1, 6, 0, 0, 0, 22, ",00.9,01.2,01.7",
     {{2, 75, " 1.2"}, {3, 75, " 0.9"}, {4, 75, " 1.7"}, {5, 75, " 1.5"}}},
    {"022 HDOP of 99.96 shows 99.9", 1, 6, 0, 0, 0, 22, ",99.96,0,1",
     {{2, 75, "0   "}, {3, 75, "99.9"}, {4, 75, "1   "}, {5, 75, "99.9"}}},
    {"022 minus sign kept before the digits", 1, 6, 0, 0, 0, 22, ",-01.5,02.0,03.0",
     {{2, 75, " 2.0"}, {3, 75, "-1.5"}, {4, 75, " 3.0"}, {5, 75, " 2.5"}}},
    {"022 huge values", 1, 6, 0, 0, 0, 22, ",1e300,1e300,1",
     {{2, 75, "9999"}, {3, 75, "9999"}, {4, 75, "1   "}, {5, 75, "99.9"}}},
    {"022 empty fields", 1, 6, 0, 0, 0, 22, ",,,", {{2, 75, "    "}, {3, 75, "    "}, {4, 75, "    "}, {5, 75, "    "}}},
    {"022 plot panel", 2, 2, 0, 0, 0, 22, ",00.9,01.2,01.7", {{24, 6, " 1.7"}, {24, 16, " 1.5"}}},
    {"022 Reference window shows none", 0, 6, 0, 0, 0, 22, ",00.9,01.2,01.7", {}},
    {"022 backlog", 1, 6, 0, BL, 0, 22, ",00.9,01.2,01.7", {}},
    {"022 other port", 1, 6, 1, 0, 0, 22, ",00.9,01.2,01.7", {}},

    // 023 position
    {"023 Navigator window", 1, 6, 0, 0, 0, 23, "101523.00,5954.0000,N,01042.0000,E,100.23,123.4,0.31,3,,,0",
     {{4, 32, "10:15:23"}, {2, 7, "N 59 54.00000"}, {3, 6, "E 010 42.00000"}, {4, 11, "   100.23"},
      {3, 25, "           3D GPS  "}, {2, 53, "123.4"}, {3, 53, " 0.31"}}},
    {"023 Reference window", 0, 6, 0, 0, 0, 23, "101523,3350.5000,S,11820.2000,W,-5.5,12,0,9",
     {{2, 47, "10:15:23"}, {2, 13, "S 33 50.50000"}, {3, 12, "W 118 20.20000"}, {4, 15, "     -5.5"}}},
    {"023 plot panel", 2, 2, 0, 0, 0, 23, "101523.00,5954.0000,N,01042.0000,E,100.23,123.4,0.31,3,,,0",
     {{1, 7, "10:15:23"}, {4, 7, "N 59 54.00000"}, {5, 6, "E 010 42.00000"}, {6, 11, "   100.23"},
      {2, 11, " 3D GPS  "}, {3, 2, Blank19}, {9, 10, "123.4"}, {9, 16, "0.31"}}},
    {"023 mode 52 fails", 1, 6, 0, 0, 0, 23, "101523,,,,,,,,52", {{4, 32, "10:15:23"}, {2, 7, "             "},
      {3, 6, "              "}, {4, 11, "         "}, {3, 25, "    DOPs too high  "}, {2, 53, "     "}, {3, 53, "     "}}},
    {"023 mode 50 is unrecognised", 1, 6, 0, 0, 0, 23, ",,,,,,,,50", {{4, 32, "  :  :  "}, {2, 7, "             "},
      {3, 6, "              "}, {4, 11, "         "}, {3, 25, "    ???            "}, {2, 53, "     "}, {3, 53, "     "}}},
    {"023 mode 8 Navigator", 1, 6, 0, 0, 0, 23, "0,,,,,,,,8", {{4, 32, "00:00:00"}, {2, 7, "             "},
      {3, 6, "              "}, {4, 11, "         "}, {3, 25, "Position Known     "}, {2, 53, "     "}, {3, 53, "     "}}},
    {"023 mode 9 plot panel", 2, 2, 0, 0, 0, 23, "235959,,,,,,,,9", {{1, 7, "23:59:59"}, {4, 7, "             "},
      {5, 6, "              "}, {6, 11, "         "}, {2, 11, "           "}, {3, 2, "Reference Station  "},
      {9, 10, "     "}, {9, 16, "    "}}},
    {"023 failure on the plot panel", 2, 2, 0, 0, 0, 23, ",,,,,,,,58", {{1, 7, "  :  :  "}, {4, 7, "             "},
      {5, 6, "              "}, {6, 11, "         "}, {2, 11, "           "}, {3, 2, "Init Fix restart   "},
      {9, 10, "     "}, {9, 16, "    "}}},
    {"023 latitude out of range, bad time", 0, 6, 0, 0, 0, 23, "ab,9130.0000,N,18100.0000,E,1234567890",
     {{2, 47, "  :  :  "}, {2, 13, "             "}, {3, 12, "              "}, {4, 15, "999999999"}}},
    {"023 backlog", 1, 6, 0, BL, 0, 23, "101523,5954.0,N,01042.0,E,1,2,3,3", {}},
    {"023 other port", 1, 6, 1, 0, 0, 23, "101523,5954.0,N,01042.0,E,1,2,3,3", {}},
    {"023 data view layout", 4, 6, 0, 0, 0, 23, "101523,5954.0,N,01042.0,E,1,2,3,3", {}},

    // 034 beacon receiver settings
    {"034 receiver appears: label", 1, 6, 0, 0, 0, 34, "1,0,1,304.0,2,1", {{5, 2, "F       SNR    SS   "}}},
    {"034 receiver goes: row cleared", 1, 6, 0, 0, 1, 34, "0,0,1,304.0,2,1", {{5, 2, "                     "}}},
    {"034 no change, nothing drawn", 1, 6, 0, 0, 1, 34, "1,0,1,304.0,2,1", {}},
    {"034 empty field changes nothing", 1, 6, 0, 0, 1, 34, "", {}},
    {"034 Reference window", 0, 6, 0, 0, 0, 34, "1", {}},
    {"034 other port", 1, 6, 1, 0, 0, 34, "1", {}},

    // 052 oscillator offset
    {"052 Reference window", 0, 6, 0, 0, 0, 52, "-0.412", {{4, 58, "  -0.412"}}},
    {"052 Navigator channel screen", 1, 1, 0, 0, 0, 52, "12.5", {{24, 21, "    12.5"}}},
    {"052 overlong", 0, 6, 0, 0, 0, 52, "123456789", {{4, 58, "99999999"}}},
    {"052 Navigator elsewhere", 1, 6, 0, 0, 0, 52, "12.5", {}},
    {"052 backlog", 0, 6, 0, BL, 0, 52, "1", {}},
    {"052 other port", 0, 6, 1, 0, 0, 52, "1", {}},

    // 100 channel status
    {"100 Navigator channel screen", 1, 1, 0, 0, 0, 100, "01,03,045,68,43,3.20,0.013,2.0,15,NAV,0.3,0.4",
     {{11, 3, " 3"}, {11, 8, "NAV   "}, {11, 17, "43"}, {11, 22, "   0.3"}, {11, 31, "  3.20"}, {11, 40, " 0.013"},
      {11, 48, "  2.0"}, {11, 58, " 0.4"}, {11, 66, "15"}, {11, 71, "045"}, {11, 76, "68"}}},
    {"100 Reference channel screen", 0, 0, 0, 0, 0, 100, "12,31,270,05,38,-12.75,0.101,12.5,A7,COR,,",
     {{21, 4, "31"}, {21, 10, "COR   "}, {21, 21, "38"}, {21, 29, "-12.75"}, {21, 40, " 0.101"},
      {21, 49, " 12.5"}, {21, 58, "A7"}, {21, 65, "270"}, {21, 73, " 5"}}},
    {"100 plot panel", 2, 2, 0, 0, 0, 100, "02,14,100,45,40,,,,,TRK,,",
     {{12, 3, "14"}, {12, 6, "TRK   "}, {12, 13, "45"}, {12, 17, "40"}}},
    {"100 main menu cuts the correction", 1, 3, 0, 0, 0, 100, "01,03,045,68,43,3.20,0.013,2.0,15,NAV,0.3,0.4",
     {{9, 53, " 3"}, {9, 58, "68"}, {9, 64, "43"}, {9, 66, "     3"}, {9, 74, "NAV   "}}},
    {"100 DGPS shows NO COR", 1, 1, 0, 0, 0, 100, "03,07,,,,,,,,DGPS,,",
     {{13, 3, " 7"}, {13, 8, "NO COR"}, {13, 17, "  "}, {13, 22, "      "}, {13, 31, "      "}, {13, 40, "      "},
      {13, 48, "     "}, {13, 58, "    "}, {13, 66, "  "}, {13, 71, "   "}, {13, 76, "  "}}},
    {"100 PRN 0 clears the plot row", 2, 2, 0, 0, 0, 100, "05,00,,,,,,,,SRCH,,", {{15, 2, Blank19}}},
    {"100 PRN 0 clears the menu row", 1, 3, 0, 0, 0, 100, "05,0,,,,,,,,SRCH,,", {{13, 53, Blank27}}},
    {"100 channel 17", 1, 1, 0, 0, 0, 100, "17,03,045,68,43", {}},
    {"100 channel 0", 1, 1, 0, 0, 0, 100, "00,03,045,68,43", {}},
    {"100 channel not a number", 1, 1, 0, 0, 0, 100, "x1,03,045,68,43", {}},
    {"100 channel 16 lies below the frame", 1, 1, 0, 0, 0, 100, "16,03,045,68,43", {}},
    {"100 other screens only fill the cache", 1, 6, 0, 0, 0, 100, "01,03,045,68,43", {}},
    {"100 backlog", 1, 1, 0, BL, 0, 100, "01,03,045,68,43", {}},
    {"100 other port", 1, 1, 1, 0, 0, 100, "01,03,045,68,43", {}},

    // 533 date
    {"533 Navigator window", 1, 6, 0, 0, 0, 533, "15,06,24", {{5, 30, "06/15/2024"}}},
    {"533 Reference window, 1999", 0, 6, 0, 0, 0, 533, "31,12,99", {{2, 58, "12/31/1999"}}},
    {"533 plot panel shows none", 2, 2, 0, 0, 0, 533, "15,06,24", {}},
    {"533 day that does not exist", 1, 6, 0, 0, 0, 533, "30,02,24", {}},
    {"533 month 13", 1, 6, 0, 0, 0, 533, "01,13,24", {}},
    {"533 missing year", 1, 6, 0, 0, 0, 533, "01,01", {}},
    {"533 not numbers", 1, 6, 0, 0, 0, 533, "aa,bb,cc", {}},
    {"533 backlog", 1, 6, 0, BL, 0, 533, "15,06,24", {}},
    {"533 other port", 1, 6, 1, 0, 0, 533, "15,06,24", {}},
};

// Two checks work together: the listed cells must hold their text, and the number of changed cells
// must equal the summed text lengths. The second finds stray writes that the first can't see. It
// holds only while the wanted texts of a case don't overlap and contain no '#'.
TEST_F(DecoderTest, ScreenCells) {
    for (const CellCase& c : CellCases) {
        // Without a reset a row would start from what the previous sentence left behind, such as a
        // beacon receiver that 034 has just switched on.
        ReceiverStateInit();
        TopWindowLayout = (int16_t)c.layout;
        CurrentScreen = (int16_t)c.screen;
        // Both units get the flag, so that the 014 case on port 1 is silent because of its port
        // and not for want of a beacon receiver.
        UnitState[0].BeaconPresent = UnitState[1].BeaconPresent = (uint8_t)c.beacon;
        FillScreen('#');
        DecodeWith(c.port, c.flags, c.id, c.body);
        int expected = 0;
        for (const CellWant* w = c.want; w->row; w++) {
            EXPECT_EQ(CellsAt(w->row, w->col, (int)strlen(w->text)), w->text)
                << c.label << " at " << w->row << "," << w->col;
            expected += (int)strlen(w->text);
        }
        // For the first row of the table this is 15 + 2 + 2 = 19 cells.
        EXPECT_EQ(CellsChangedFrom('#'), expected) << c.label << ": cells written";
    }
}

// Covers one example of each of three colours: a decoded value, a label, and a row cleared because
// its PRN is 0.
TEST_F(DecoderTest, ValuesAreInTheDataColour) {
    TopWindowLayout = 1;
    DecodeWith(0, 0, 0, "NAV,09,07");
    EXPECT_EQ(CellAttr(2, 30), SlotAttr(SLOT_DATA));
    // 034 draws the label only when the receiver's presence changes, so the unit has to start
    // without one.
    UnitState[0].BeaconPresent = 0;
    DecodeWith(0, 0, 34, "1");
    EXPECT_EQ(CellAttr(5, 2), SlotAttr(SLOT_LABEL));
    TopWindowLayout = 2;
    CurrentScreen = 2;
    // Channel 5 is on row 15 of the plot panel.
    DecodeWith(0, 0, 100, "05,00");
    EXPECT_EQ(CellAttr(15, 2), SlotAttr(SLOT_BACKGROUND));
}

TEST_F(DecoderTest, UnrecognisedModeWithDebugShowsTheValue) {
    DebugEnabled = 1;
    TopWindowLayout = 1;
    DecodeWith(0, 0, 23, ",,,,,,,,59");
    EXPECT_EQ(CellsAt(3, 25, 19), "??Nav mode    59   ");
    TopWindowLayout = 2;
    CurrentScreen = SCR_PLOT;   // the plot screen on top: its panel shows the reports
    // An empty mode field reads as -1, which is then shown like any other unknown mode.
    DecodeWith(0, 0, 23, ",,,,,,,,");
    EXPECT_EQ(CellsAt(3, 2, 19), "?? Nav mode    -1  ");
    // The flag is global and has to be cleared by hand. A failed EXPECT doesn't leave the test, so
    // this line is still reached.
    DebugEnabled = 0;
}

// The Navigator window puts dynamics and mode into one field of 19 cells. The plot panel splits
// them: the mode goes to row 2 and the dynamics text to row 3.
TEST_F(DecoderTest, DynamicsTextPrecedesTheMode) {
    TopWindowLayout = 1;
    UnitState[0].Dynamics = 1;
    DecodeWith(0, 0, 23, ",,,,,,,,11");
    EXPECT_EQ(CellsAt(3, 25, 19), "   Static 3D P-DGPS");
    TopWindowLayout = 2;
    CurrentScreen = SCR_PLOT;
    UnitState[0].Dynamics = 2;
    DecodeWith(0, 0, 23, ",,,,,,,,4");
    EXPECT_EQ(CellsAt(2, 11, 9), "2D DGPS  ");
    EXPECT_EQ(CellsAt(3, 2, 19), "Pos Known          ");
}

// ---- state --------------------------------------------------------------

TEST_F(DecoderTest, ReceiverStatusState) {
    // Set beforehand, so that the change to 0 can be seen.
    UnitIdent[1].Identified = 1;
    DecodeWith(1, BL, 0, "ALT,05,04");
    EXPECT_EQ(UnitIdent[1].Identified, 0) << "ALT restarts identification on an undisplayed port";
    bool asked = false;
    // Only the slots below HighWater are searched. The request for 35 must be queued on the port
    // that sent ALT, even though the sentence was decoded as backlog.
    for (int i = 0; i < Request[1].HighWater; i++) asked |= Request[1].Entries[i].Id == 35;
    EXPECT_TRUE(asked);
    EXPECT_EQ(NavFix.SatsUsed, 0) << "port 1 leaves the fix alone";
    DecodeWith(0, BL, 0, "NAV,05,04");
    EXPECT_EQ(NavFix.SatsUsed, 4);
    // An empty count replaces the 4 stored before with the no-value mark; the old count is not
    // kept.
    DecodeWith(0, 0, 0, "NAV,05,");
    EXPECT_EQ(NavFix.SatsUsed, NOVAL_INT);
}

// One 004 sentence with two results that can differ: the unit's state, which takes only usable
// values, and the form copy, which keeps what the unit reported.
struct NavParamsCase {
    const char* label;
    const char* body;
    uint16_t unitType;
    int port, flags;
    int heightRef, timeMode, localOffset, known;   // UnitState afterwards (from 0, 0, 0, 0)
    int copied;                                    // the form copy was filled
    // Height reference and time choice as the form holds them: U gives 0, L gives 1, and an empty
    // field or another letter gives -1. These two and offsetHours are not compared when copied is
    // 0.
    int htChoice, timeChoice;
    float offsetHours;
};

static const NavParamsCase NavParamsCases[] = {
    {"UTC, MSL", "0,1,,2.000,1.000,5,10,12,U,60", UT_2612, 0, AW, 1, 0, 3600, 1, 1, 1, 0, 1.0f},
    {"local, negative offset", "0,0,,2,1,5,10,10,L,-90", UT_7412, 0, AW, 0, 1, -5400, 1, 1, 0, 1, -1.5f},
    {"oldest model reports altitude", "0,0,,,,,,,L,30", UT_2600, 0, AW, 1, 1, 1800, 1, 1, 1, 1, 0.5f},
    {"no offset: time mode not taken", "0,0,,,,,,,L,", UT_2612, 0, AW, 0, 0, 0, 0, 1, 0, 1, NOVAL_FLOAT},
    {"odd letter", "0,0,,,,,,,X,60", UT_2612, 0, AW, 0, 0, 0, 0, 1, 0, -1, 1.0f},
    {"empty height reference", "0,,,,,,,,U,0", UT_2612, 0, AW, 0, 0, 0, 1, 1, -1, 0, 0.0f},
    {"height reference out of range", "0,7,,,,,,,U,0", UT_2612, 0, AW, 0, 0, 0, 1, 1, 7, 0, 0.0f},
    {"not awaited: no copy", "0,1,,,,,,,L,60", UT_2612, 0, 0, 1, 1, 3600, 1, 0, 0, 0, 0.0f},
    {"other port: state, no copy", "0,1,,,,,,,L,60", UT_2612, 1, AW, 1, 1, 3600, 1, 0, 0, 0, 0.0f},
};

TEST_F(DecoderTest, NavParameters) {
    for (const NavParamsCase& c : NavParamsCases) {
        ReceiverStateInit();
        // Must be set before decoding, because the decoder reads the height reference differently
        // for UT_2600.
        UnitState[c.port].UnitType = c.unitType;
        FillScreen('#');
        DecodeWith(c.port, c.flags, 4, c.body);
        const UnitStateRec& u = UnitState[c.port];
        EXPECT_EQ(u.HeightReference, c.heightRef) << c.label;
        EXPECT_EQ(u.TimeMode, c.timeMode) << c.label;
        EXPECT_EQ(u.LocalOffset, c.localOffset) << c.label;
        EXPECT_EQ(u.TimeSettingsKnown, c.known) << c.label;
        // 004 has nothing to draw in these cases, so the whole screen must still be '#'.
        EXPECT_EQ(CellsChangedFrom('#'), 0) << c.label;
        if (!c.copied) {
            // The rows without a copy send L, which would have set 1 here, so the no-value mark
            // shows that the form was left alone.
            EXPECT_EQ(NavParamsForm.TimeMode, NOVAL_CHOICE) << c.label;
            continue;
        }
        EXPECT_EQ(NavParamsForm.HtReference, c.htChoice) << c.label;
        EXPECT_EQ(NavParamsForm.TimeMode, c.timeChoice) << c.label;
        EXPECT_FLOAT_EQ(NavParamsForm.LocalTimeOffset, c.offsetHours) << c.label;
    }
}

// The main menu's Corr column shows whole metres, never "-0".
TEST_F(DecoderTest, TheMenusCorrectionsHaveNoNegativeZero) {
    struct Case { const char* correction; const char* shown; };
    // The fraction is cut towards zero: 0.7 gives 0 and -1.6 gives -1. Cutting -0.4 in the text
    // alone would leave "-0", which is what these cases rule out.
    const Case cases[] = {{"-0.4", "     0"}, {"-0.0", "     0"}, {"0.7", "     0"}, {"-1.6", "    -1"}, {"12.5", "    12"}};
    CurrentScreen = SCR_MAIN_MENU;
    for (const Case& c : cases) {
        char body[96];
        snprintf(body, sizeof body, "01,03,045,68,43,%s,0.013,2.0,15,NAV,0.3,0.4", c.correction);
        DecodeWith(0, 0, 100, body);
        // Row 9 is channel 1 on the main menu, and the Corr column is the six cells from 66.
        EXPECT_EQ(CellsAt(9, 66, 6), c.shown) << c.correction;
    }
}

// Ties each form value to its place in the sentence. The second field, the third and the last two
// are the height reference, an unused one, the time letter and the offset; the numbers chosen for
// the others differ, so swapped fields would show.
TEST_F(DecoderTest, NavParametersCopiesTheFormValues) {
    DecodeWith(0, AW, 4, "3,1,,2.500,1.250,15,10,12,U,60");
    EXPECT_EQ(NavParamsForm.ConstrainAltitude, 3);
    // An exact comparison works because 2.5 and 1.25 have exact binary values.
    EXPECT_EQ(NavParamsForm.HorizAccel, 2.5f);
    EXPECT_EQ(NavParamsForm.VertAccel, 1.25f);
    EXPECT_EQ(NavParamsForm.SatElevMask, 15);
    EXPECT_EQ(NavParamsForm.HdopLimit, 10);
    EXPECT_EQ(NavParamsForm.VdopLimit, 12);
    // A second sentence with empty fields must overwrite the first one's values with no-value
    // marks, or the form would show stale settings.
    DecodeWith(0, AW, 4, ",,,,,,,,,");
    EXPECT_EQ(NavParamsForm.ConstrainAltitude, NOVAL_CHOICE);
    EXPECT_EQ(NavParamsForm.HorizAccel, NOVAL_FLOAT);
    EXPECT_EQ(NavParamsForm.VertAccel, NOVAL_FLOAT);
    EXPECT_EQ(NavParamsForm.SatElevMask, NOVAL_INT);
    EXPECT_EQ(NavParamsForm.HdopLimit, NOVAL_INT);
    EXPECT_EQ(NavParamsForm.VdopLimit, NOVAL_INT);
    EXPECT_EQ(NavParamsForm.LocalTimeOffset, NOVAL_FLOAT);
}

// The hook is a plain function pointer and can't carry a test object, so its results are kept in
// file statics.
static int PlotCalls;
static double PlotLat, PlotLon;
// Counts the calls and keeps the last point; the third argument is ignored.
static void RecordPlot(double lat, double lon, int) {
    PlotCalls++;
    PlotLat = lat;
    PlotLon = lon;
}

// Follows the effects of 023 outside the screen, first on port 1 and then on port 0. The steps
// build on each other: PlotCalls and the height reference carry over from one sentence to the
// next, so their order matters.
TEST_F(DecoderTest, PositionState) {
    // Put back on the last line. The test uses no ASSERT, which would return early and leave
    // RecordPlot installed for later tests.
    void (*saved)(double, double, int) = PlotPointHook;
    PlotPointHook = RecordPlot;
    PlotCalls = 0;
    // Radians in one minute of arc, pi / (180 * 60).
    const double minute = 0.0002908882086657216;
    timenow = 100.0;
    DecodeWith(1, 0, 23, "101523,5954.0,N,01042.0,E,1,2,3,3,,,1");
    EXPECT_EQ(UnitState[1].CommLost, 0);
    // The deadline is 16 seconds after the program clock: 100 + 16. It is kept for each port.
    EXPECT_EQ(UnitState[1].PositionDeadline, 116.0);
    // Taken from the twelfth field, so this part of the state is updated for port 1 too.
    EXPECT_EQ(UnitState[1].HeightReference, 1);
    EXPECT_EQ(UnitState[0].CommLost, 1) << "port 0's watchdog untouched";
    EXPECT_EQ(PlotCalls, 0) << "port 1 does not move the plot";
    EXPECT_EQ(DisplayTime, 0);

    DecodeWith(0, 0, 23, "101523,5954.0,N,01042.0,W,1,2,3,5,,,1");
    EXPECT_EQ(PlotCalls, 1);
    // 5954.0 is 59 degrees and 54.0 minutes, or 59 * 60 + 54 = 3594 minutes. Positions are held in
    // radians.
    EXPECT_DOUBLE_EQ(NavFix.Latitude, (59 * 60 + 54.0) * minute);
    // W makes the longitude negative; S does the same for latitude in the hemisphere convention
    // used here.
    EXPECT_DOUBLE_EQ(NavFix.Longitude, -(10 * 60 + 42.0) * minute);
    EXPECT_EQ(PlotLat, NavFix.Latitude);
    EXPECT_EQ(NavFix.NavMode, 5);
    EXPECT_EQ(DisplayTime, 10 * 3600 + 15 * 60 + 23);
    EXPECT_EQ(UnitState[0].HeightReference, 1);
    // The form copy needs the awaited flag, which this sentence didn't have.
    EXPECT_EQ(PositionForm.Time, NOVAL_TIME) << "not awaited";

    DecodeWith(0, AW, 23, "101523,5954.0,N,01042.0,E,1,2,3,5,,");   // 11 data fields
    EXPECT_EQ(UnitState[0].HeightReference, 1) << "11 data fields leave the height reference";
    // One comma more than before gives a twelfth field, but an empty one must not be read as 0.
    DecodeWith(0, AW, 23, "101523,5954.0,N,01042.0,E,1,2,3,5,,,");  // field 12 empty
    EXPECT_EQ(UnitState[0].HeightReference, 1);
    DecodeWith(0, AW, 23, "101523,5954.0,N,01042.0,E,-12.5,2,3,5,,,0");
    EXPECT_EQ(UnitState[0].HeightReference, 0);
    EXPECT_EQ(PositionForm.Time, DisplayTime);
    EXPECT_DOUBLE_EQ(PositionForm.Latitude, NavFix.Latitude);
    EXPECT_DOUBLE_EQ(PositionForm.Longitude, (10 * 60 + 42.0) * minute);
    EXPECT_EQ(PositionForm.Height, -12.5);

    // Awaited and backlog together: the form is still filled, here with no-value marks that
    // replace the previous position.
    DecodeWith(0, AW | BL, 23, "");
    // The four calls come from the four port 0 sentences above that had a position.
    EXPECT_EQ(PlotCalls, 4) << "no position, no plot point";
    EXPECT_EQ(NavFix.Latitude, NOVAL_DOUBLE);
    EXPECT_EQ(NavFix.NavMode, -1);
    EXPECT_EQ(DisplayTime, NOVAL_TIME);
    EXPECT_EQ(PositionForm.Time, NOVAL_TIME);
    EXPECT_EQ(PositionForm.Height, NOVAL_DOUBLE);
    // The two coordinates are judged separately. 90 degrees and 0.0001 minutes is rejected, while
    // a longitude of exactly 180 degrees is still accepted.
    DecodeWith(0, 0, 23, "1,9000.0001,S,18000.0,E");
    EXPECT_EQ(NavFix.Latitude, NOVAL_DOUBLE) << "beyond the pole";
    EXPECT_DOUBLE_EQ(NavFix.Longitude, 180 * 60 * minute);
    PlotPointHook = saved;
}

// The waypoint of 1.0 and 0.2 radians is about 57.3 N, 11.5 E, close to the position sent. Range
// and bearing are checked only for having been drawn, not for their values.
TEST_F(DecoderTest, PositionShowsRangeAndBearing) {
    Settings.WayPointDisplay = 1;
    Settings.WayPointLat = 1.0;
    Settings.WayPointLon = 0.2;
    TopWindowLayout = 1;
    FillScreen('#');
    DecodeWith(0, 0, 23, "101523,5730.0,N,01130.0,E,1,2,3,5");
    EXPECT_NE(CellsAt(4, 54, 8), "########");
    EXPECT_NE(CellsAt(5, 57, 5), "#####");
    FillScreen('#');
    DecodeWith(0, 0, 23, "101523,,N,01130.0,E,1,2,3,5");
    EXPECT_EQ(CellsAt(4, 54, 8), "########") << "no position, no range";
    // Settings are global, and a waypoint left here would add range and bearing cells to later
    // position tests.
    Settings.WayPointLat = Settings.WayPointLon = SETTING_UNSET;
}

TEST_F(DecoderTest, BeaconStatusState) {
    timenow = 50.0;
    // Set beforehand, so that the sentence can be seen to lift the blanking.
    BeaconStatus.Blanked = 1;
    DecodeWith(1, 0, 14, "1,19,304.0,,,12,1234,3");
    // 50 + 16 seconds. The deadline is set before the port matters, while the counters below are
    // stored for port 0 only.
    EXPECT_EQ(BeaconStatus.BlankDeadline, 66.0) << "either port re-arms the blanking";
    EXPECT_EQ(BeaconStatus.Blanked, 0);
    EXPECT_EQ(BeaconStatus.Version, 0) << "port 1 is not shown";
    DecodeWith(0, BL, 14, "1,19,304.0,,,12,1234,3");
    EXPECT_EQ(BeaconStatus.Version, 12);
    EXPECT_EQ(BeaconStatus.Received, 1234);
    EXPECT_EQ(BeaconStatus.Corrected, 3);
    // Fields missing from a short sentence count as empty and replace the earlier numbers.
    DecodeWith(0, 0, 14, "1,19");
    EXPECT_EQ(BeaconStatus.Version, NOVAL_INT);
    EXPECT_EQ(BeaconStatus.Received, NOVAL_LONG);
    EXPECT_EQ(BeaconStatus.Corrected, NOVAL_LONG);
}

static int CounterCalls[2];
// The argument is used as the index, so it has to be 0 or 1.
static void RecordCounters(int clear) { CounterCalls[clear]++; }

TEST_F(DecoderTest, BeaconStatusRedisplaysTheBeaconScreen) {
    void (*saved)(int) = BeaconCountersHook;
    BeaconCountersHook = RecordCounters;
    CounterCalls[0] = CounterCalls[1] = 0;
    UnitState[0].BeaconPresent = 1;
    CurrentScreen = 9;
    DecodeWith(0, 0, 14, "1,19,304.0,,,12,1234,3");
    EXPECT_EQ(CounterCalls[0], 1);
    // The same sentence on the same screen is sent again, so the missing receiver is the one
    // difference and the count has to stay at 1.
    UnitState[0].BeaconPresent = 0;
    DecodeWith(0, 0, 14, "1,19,304.0,,,12,1234,3");
    EXPECT_EQ(CounterCalls[0], 1) << "no receiver, no redisplay";
    BeaconCountersHook = saved;
}

// Returns the first entry with this id, or 0 if the port has none. An entry whose output was
// switched off is still found, with an interval of 0.
static const PeriodicEntry* PeriodicOf(int port, int id) {
    for (int i = 0; i < PeriodicTables[port].Count; i++)
        if (PeriodicTables[port].Entries[i].Id == id) return &PeriodicTables[port].Entries[i];
    return 0;
}

TEST_F(DecoderTest, BeaconSettingsArmTheStatusOutput) {
    DecodeWith(1, 0, 34, "1,0,1,304.0,2,1");
    EXPECT_EQ(UnitState[1].BeaconPresent, 1);
    // ASSERT, not EXPECT, because the next line dereferences the entry.
    ASSERT_TRUE(PeriodicOf(1, 14));
    EXPECT_EQ(PeriodicOf(1, 14)->Interval, 8);
    EXPECT_EQ(BeaconRxForm.Present, NOVAL_CHOICE) << "the form copies the addressed unit only";
    EXPECT_EQ(PeriodicOf(0, 14), nullptr);
    DecodeWith(1, 0, 34, "0");
    EXPECT_EQ(UnitState[1].BeaconPresent, 0);
    // Switching off keeps the entry and sets its interval to 0, so that the unit can be told to
    // stop.
    EXPECT_EQ(PeriodicOf(1, 14)->Interval, 0);
    DecodeWith(1, 0, 34, "5");
    EXPECT_EQ(UnitState[1].BeaconPresent, 0) << "only 0 or 1 is taken";

    // Unlike 004, this sentence fills its form copy without having been awaited, and does so in
    // backlog as well.
    DecodeWith(0, BL, 34, "1,1,0,313.5,3,0");
    EXPECT_EQ(BeaconRxForm.Present, 1);
    EXPECT_EQ(BeaconRxForm.Logging, 1);
    EXPECT_EQ(BeaconRxForm.AutoSelect, 0);
    EXPECT_EQ(BeaconRxForm.Frequency, 313.5);
    EXPECT_EQ(BeaconRxForm.BitRate, 3);
    EXPECT_EQ(BeaconRxForm.Edac, 0);
    // The form and the unit's state part ways here: the form shows that nothing was reported, the
    // state keeps the receiver it knew.
    DecodeWith(0, 0, 34, "");
    EXPECT_EQ(BeaconRxForm.Present, NOVAL_CHOICE);
    EXPECT_EQ(BeaconRxForm.Frequency, NOVAL_DOUBLE);
    EXPECT_EQ(UnitState[0].BeaconPresent, 1) << "an empty field keeps the receiver";
}

struct DilutionCase { const char* label; const char* body; int port; double pdop; };
// Here the result uses all three fields: sqrt(9 + 16 + 144) = 13. One empty field leaves no result
// at all.
static const DilutionCase DilutionCases[] = {
    {"pdop", ",3,4,12", 0, 13.0},
    {"empty VDOP", ",3,4,", 0, NOVAL_DOUBLE},
    {"empty EDOP", ",,4,12", 0, NOVAL_DOUBLE},
    {"port 1 leaves the fix", ",3,4,12", 1, -1.0},
};

TEST_F(DecoderTest, DilutionsGiveThePdopOfPort0) {
    for (const DilutionCase& c : DilutionCases) {
        // An impossible value, so that the port 1 row can show that nothing was stored.
        NavFix.Pdop = -1.0;
        DecodeWith(c.port, BL, 22, c.body);
        EXPECT_EQ(NavFix.Pdop, c.pdop) << c.label;
    }
}

// The cache holds the text as the channel screens show it: padded to its width, with the status
// already translated. It is filled on a screen that draws no channel rows, so that a change of
// screen has something to show.
TEST_F(DecoderTest, ChannelRowsCache) {
    CurrentScreen = 6;
    DecodeWith(0, 0, 100, "04,09,123,45,40,1.5,-0.25,3.0,2C,CORR,12345678,1");
    // Rows are indexed by the channel number itself, so channel 4 is ChannelRows[4] and channel 16
    // needs index 16.
    const ChannelRow& r = ChannelRows[4];
    EXPECT_STREQ(r.Prn, " 9");
    EXPECT_STREQ(r.Azimuth, "123");
    EXPECT_STREQ(r.Elevation, "45");
    EXPECT_STREQ(r.Snr, "40");
    EXPECT_STREQ(r.Correction, "   1.5");
    EXPECT_STREQ(r.CorrectionRate, " -0.25");
    EXPECT_STREQ(r.CorrectionAge, "  3.0");
    EXPECT_STREQ(r.Iode, "2C");
    EXPECT_STREQ(r.Status, "NO COR");
    // A number too wide for its six cells becomes a row of nines rather than a cut and misleading
    // value.
    EXPECT_STREQ(r.Residual, "999999");
    EXPECT_STREQ(r.Latency, "   1");
    DecodeWith(0, 0, 100, "16,30");
    EXPECT_STREQ(ChannelRows[16].Prn, "30");
    // A negative channel has no row and must not be used as an index.
    DecodeWith(0, 0, 100, "-1,31");
    DecodeWith(1, 0, 100, "04,31");
    EXPECT_STREQ(ChannelRows[4].Prn, " 9") << "port 1 is not shown";
}

// Times are in seconds: displayTime is the unit's local time of day and localOffset is local time
// minus UTC.
struct DateCase {
    const char* label;
    int timeMode, displayTime, localOffset, flags;
    const char* body;
    const char* shown;   // at (5, 30); 0 when nothing is written
    int copied;          // the form copy is the shown date
};
// The sentence carries the UTC date, and the day moves when local time less the offset falls
// outside the day. 1800 - 3600 is below 0, so UTC is still on the day before and the date goes
// forward by one. 86000 + 3600 = 89600 is past 86400, so UTC is already on the next day and the
// date goes back by one. Without a time the date is taken as it is.
static const DateCase DateCases[] = {
    {"UTC", 0, 1000, 0, AW, "15,06,24", "06/15/2024", 1},
    {"local, same day", 1, 40000, 3600, AW, "15,06,24", "06/15/2024", 1},
    {"local ahead of UTC, before midnight UTC", 1, 1800, 3600, AW, "14,06,24", "06/15/2024", 1},
    {"local behind UTC, after midnight UTC", 1, 86000, -3600, AW, "15,06,24", "06/14/2024", 1},
    {"local, no time yet", 1, NOVAL_TIME, -3600, AW, "15,06,24", "06/15/2024", 1},
    {"year end wraps", 1, 500, 3600, AW, "31,12,23", "01/01/2024", 1},
    {"not awaited", 0, 0, 0, 0, "15,06,24", "06/15/2024", 0},
    {"backlog: copy only", 0, 0, 0, AW | BL, "15,06,24", 0, 1},
};

TEST_F(DecoderTest, DateInLocalTime) {
    for (const DateCase& c : DateCases) {
        ReceiverStateInit();
        UnitState[0].TimeMode = (int16_t)c.timeMode;
        UnitState[0].LocalOffset = c.localOffset;
        // Mode, offset and time are set directly, in place of the 004 and 023 sentences that would
        // supply them.
        DisplayTime = c.displayTime;
        FillScreen('#');
        DecodeWith(0, c.flags, 533, c.body);
        if (c.shown) EXPECT_EQ(CellsAt(5, 30, 10), c.shown) << c.label;
        else EXPECT_EQ(CellsChangedFrom('#'), 0) << c.label;
        char text[16];
        DateText(text, PositionForm.Date);
        // A copied date must equal the one drawn. The backlog row draws nothing, so its date is
        // given here, and a form without a copy prints as bare slashes.
        EXPECT_STREQ(text, c.copied ? (c.shown ? c.shown : "06/15/2024") : "  /  /    ") << c.label;
    }
}

// ---- through the receive path ------------------------------------------------

TEST_F(DecoderTest, RegisteredWithTheDispatcher) {
    const int ids[] = {0, 4, 14, 22, 23, 34, 52, 100, 533};
    for (int id : ids) {
        const SentenceHandler* h = FindSentenceHandler(id);
        ASSERT_TRUE(h) << id;
        // Decoder points to a function pointer, so an entry can exist while its slot is still
        // empty; both are checked.
        EXPECT_NE(*h->Decoder, nullptr) << id;
    }
}

TEST_F(DecoderTest, BacklogUpdatesStateWithoutScreenWork) {
    // The waiting bytes are on port 1, yet they put the sentence on port 0 into backlog, so the
    // limit is not a matter of the sentence's own port.
    FeedRing(1, std::string(BACKLOG_LIMIT + 1, 'x'));
    TopWindowLayout = 1;
    FillScreen('#');
    Receive(0, Pxk(23, "101523,5954.0,N,01042.0,E,1,2,3,3"));
    EXPECT_EQ(DisplayTime, 10 * 3600 + 15 * 60 + 23);
    EXPECT_EQ(UnitState[0].CommLost, 0);
    EXPECT_EQ(CellsChangedFrom('#'), 0);
    // Moving both read positions up to the write index empties the ring, and the next sentence is
    // drawn again.
    Rings[1]->ReadA = Rings[1]->ReadB = RingWriteIndex(1);
    Receive(0, Pxk(23, "101524,5954.0,N,01042.0,E,1,2,3,3"));
    EXPECT_EQ(CellsAt(4, 32, 8), "10:15:24");
}

TEST_F(DecoderTest, AwaitedSentenceFillsTheForm) {
    RequestSentence(0, 533);
    // Nothing is sent in this test, so the state that follows sending is set by hand. Entry 0 is
    // the new request because the queue was empty.
    Request[0].Entries[0].State = REQ_AWAITED;
    Receive(0, Pxk(533, "15,06,24"));
    char text[16];
    DateText(text, PositionForm.Date);
    EXPECT_STREQ(text, "06/15/2024");
}

// ---- sentences of the simulated units -------------------------------------------

static void AskSim(SimUnit* unit, int id) {
    // Room for the ten characters of the query and the checksum that AppendChecksum adds; it
    // returns the new length.
    char q[32];
    int n = snprintf(q, sizeof q, "$CDGPQ,%03d", id);
    n = AppendChecksum(q, n);
    SimUnitInput(unit, q, n);
}

// Queries the unit for ids and delivers everything it sends through the
// receive path of port 0.
static void RunSim(SimUnit* unit, const int* ids, int count, double at) {
    // The queries are all handed over before the unit is stepped, so its answers may come in one
    // piece.
    for (int i = 0; i < count; i++) AskSim(unit, ids[i]);
    char out[4096];
    int n;
    // A completely filled buffer may mean that more is waiting, so the unit is stepped again at
    // the same time. A shorter piece is the last one.
    while ((n = SimUnitStep(unit, at, out, sizeof out)) > 0) {
        FeedRing(0, std::string(out, n));
        // Sentences are taken out until none is left, which makes room in the ring before the next
        // piece is fed.
        while (AssembleSentences(0)) {}
        if (n < (int)sizeof out) break;
    }
}

TEST_F(DecoderTest, SimulatedNavigatorFillsTheWindow) {
    char err[128];
    SimUnit* unit = SimUnitCreate("2612,beacon,local", err, sizeof err);
    ASSERT_TRUE(unit) << err;
    TopWindowLayout = 1;
    CurrentScreen = 1;
    FillScreen('#');
    // The order matters. 34 comes before 14, which draws nothing without a beacon receiver, and 4
    // and 23 come before 533, whose local date needs the offset and the time.
    const int ids[] = {34, 4, 0, 22, 23, 52, 100, 533, 14};
    RunSim(unit, ids, 9, 1.0);
    EXPECT_EQ(UnitState[0].TimeMode, 1);
    EXPECT_EQ(UnitState[0].LocalOffset, 3600);
    EXPECT_EQ(UnitState[0].BeaconPresent, 1);
    // The beacon values are written between the letters of the label, so only the letters can be
    // compared.
    EXPECT_EQ(CellsAt(5, 2, 1) + CellsAt(5, 10, 3) + CellsAt(5, 17, 2), "FSNRSS") << "beacon label";
    EXPECT_EQ(CellsAt(2, 7, 5), "N 59 ");
    EXPECT_EQ(CellsAt(3, 6, 6), "E 010 ");
    // One hour ahead of the 10:00 that the reference station shows at the same simulated time,
    // which is the offset of 3600 seconds.
    EXPECT_EQ(CellsAt(4, 32, 5), "11:00") << "the unit's local time";
    EXPECT_EQ(CellsAt(5, 30, 10), "06/15/2024");
    EXPECT_EQ(CellsAt(2, 30, 10), "Navigation");
    EXPECT_NE(CellsAt(5, 75, 4), "####");
    EXPECT_NE(CellsAt(24, 21, 8), "########") << "oscillator offset";
    EXPECT_NE(CellsAt(11, 3, 2), "##") << "channel 1";
    EXPECT_NE(CellsAt(5, 4, 5), "#####") << "beacon frequency";
    // Channel 12 is on row 22, so row 23 must be untouched at this column.
    EXPECT_EQ(CellsAt(23, 3, 1), "#") << "channel 12 stays above the counts";
    EXPECT_NE(ChannelRows[12].Prn[0], 0);
    EXPECT_EQ(ChannelRows[13].Prn[0], 0) << "a 12-channel unit";
    SimUnitDestroy(unit);
}

TEST_F(DecoderTest, SimulatedReferenceStationFillsTheWindow) {
    char err[128];
    SimUnit* unit = SimUnitCreate("7412", err, sizeof err);
    ASSERT_TRUE(unit) << err;
    // Set by hand, because no identification sentence is among the queries.
    UnitState[0].UnitType = UT_7412;
    TopWindowLayout = 0;
    CurrentScreen = 0;
    FillScreen('#');
    const int ids[] = {4, 0, 23, 52, 100, 533};
    RunSim(unit, ids, 6, 1.0);
    EXPECT_EQ(CellsAt(5, 7, 15), "Corrections Out");
    EXPECT_EQ(CellsAt(2, 13, 5), "N 59 ");
    EXPECT_EQ(CellsAt(2, 47, 5), "10:00");
    EXPECT_EQ(CellsAt(2, 58, 10), "06/15/2024");
    EXPECT_NE(CellsAt(4, 58, 8), "########");
    // In the Reference window's list channel 1 is on row 10.
    EXPECT_NE(CellsAt(10, 4, 2), "##");
    SimUnitDestroy(unit);
}

// The unit's clock: the last 533 date and position time, run on by the
// program clock, over midnight too.
TEST_F(DecoderTest, TheUnitsClockRunsOnFromItsLastReports) {
    struct Case { const char* label; const char* time1; double later; const char* time2; double ask;
                  int wantDay; int32_t wantTime; };
    // 10:15:00 is 36900 seconds, and 10 more give 36910. 23:59:59 is 86399, and 3 more give 86402,
    // which is second 2 of the next day. In the last case the date was reported before midnight,
    // so the fall from 86399 to 1 between two positions has to move the day on.
    static const Case Cases[] = {
        {"10 s after a position", "101500.00", 0, nullptr, 10.0, 0, 36910},
        {"past midnight by the clock", "235959.00", 0, nullptr, 3.0, 1, 2},
        {"a position after midnight", "235959.00", 2.0, "000001.00", 2.0, 1, 3},
    };
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.label);
        ReceiverStateInit();
        // The program clock is set before the first sentence, since later readings are measured
        // from the time at which a report came in.
        timenow = 100.0;
        int16_t date;
        int32_t time;
        EXPECT_EQ(UnitClockNow(&date, &time), 0) << "nothing known yet";
        DecodeWith(0, 0, 23, (std::string(c.time1) + ",5954.0000,N,01042.0000,E,100.2,0.0,0.00,3,,,0").c_str());
        // The year is given with four digits here and with two in the tables; both forms are
        // accepted.
        DecodeWith(0, 0, 533, "15,06,2024");
        if (c.time2) {
            timenow += c.later;
            DecodeWith(0, 0, 23, (std::string(c.time2) + ",5954.0000,N,01042.0000,E,100.2,0.0,0.00,3,,,0").c_str());
        }
        timenow += c.ask;
        ASSERT_EQ(UnitClockNow(&date, &time), 1);
        // Day numbers are subtracted, so that the result is the number of midnights passed.
        EXPECT_EQ(date - DateToDays(15, 6, 2024), c.wantDay);
        EXPECT_EQ(time, c.wantTime);
    }
}
