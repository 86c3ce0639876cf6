// Unit identification: sentences 030 and 035 through the receive path.
#include "proto_harness.h"
#include "app/mode.h"
#include "protocol/Request.h"
#include "receiver/ident.h"
#include "receiver/state.h"
#include "tui/keys.h"

// Sends framed 030 and 035 sentences through Receive and checks what they leave in the per-port
// globals: UnitIdent, UnitState, IdentState and the send table. A 035 sets the unit type and the
// identification fields, while a 030 fills in only the versions. Both end a running identification
// by setting IdentState back to 0 and queue the initial requests, seen as a HighWater above 0.
// Because this state is global, the table tests rebuild the fixture for each row.
class IdentTest : public ProtocolTest {};

struct IdentCase {
    const char* label;
    const char* body;
    int unitType;
    const char* software; const char* baseband; const char* product; const char* option;
    int mode, number;
};

TEST_F(IdentTest, UnitIdentification) {
    // Software and baseband keep at most five characters and the option three, so 123456789
    // becomes 12345 and WXYZ becomes WXY. The unit type comes from the product field, and for 7512
    // also from the mode: 1 gives UT_7512REF, 0 gives UT_7512NAV. A missing mode reads as -1 and a
    // missing number as NOVAL_INT.
    static const IdentCase cases[] = {
        {"2612", "1.23,4.56,2612,A,0,1042", UT_2612, "1.23", "4.56", "2612", "A", 0, 1042},
        {"7612", "1.23,4.56,7612,,0,1", UT_2612, "1.23", "4.56", "7612", "", 0, 1},
        {"7512 as Reference Station", "2.0,3.0,7512,B,1,7", UT_7512REF, "2.0", "3.0", "7512", "B", 1, 7},
        {"7512 as Navigator", "2.0,3.0,7512,B,0,7", UT_7512NAV, "2.0", "3.0", "7512", "B", 0, 7},
        {"7412", "2.0,3.0,7412,B, 1,7", UT_7412, "2.0", "3.0", "7412", "B", 1, 7},
        {"long fields cut", "123456789,ABCDEFG,2600,WXYZ,0,", UT_2600, "12345", "ABCDE", "2600", "WXY", 0, NOVAL_INT},
        {"short sentence", "1.0,2.0,2600", UT_2600, "1.0", "2.0", "2600", "", -1, NOVAL_INT},
    };
    for (const IdentCase& c : cases) {
        SetUp();
        IdentState[0] = 1;
        Receive(0, Pxk(35, c.body));
        const UnitIdentRec& id = UnitIdent[0];
        EXPECT_EQ(UnitState[0].UnitType, c.unitType) << c.label;
        EXPECT_EQ(id.Identified, 1) << c.label;
        EXPECT_STREQ(id.Software, c.software) << c.label;
        EXPECT_STREQ(id.Baseband, c.baseband) << c.label;
        EXPECT_STREQ(id.Product, c.product) << c.label;
        EXPECT_STREQ(id.Option, c.option) << c.label;
        EXPECT_EQ(id.OperatingMode, c.mode) << c.label;
        EXPECT_EQ(id.ProductNumber, c.number) << c.label;
        EXPECT_EQ(LastOperatingMode[0], c.mode) << c.label;
        EXPECT_EQ(IdentState[0], 0) << c.label;
        EXPECT_GT(SendTable[0].HighWater, 0) << c.label << ": initial requests";
        EXPECT_EQ(TitleBarRedraws, 1) << c.label;
        TearDown();
    }
    // gtest calls TearDown once more after the body, so the fixture has to be set up again after
    // the last row's own TearDown.
    SetUp();
}

TEST_F(IdentTest, OperatingModeChangeRerunsTheInitialRequests) {
    Receive(0, Pxk(35, "2.0,3.0,7512,B,0,7"));
    EXPECT_EQ(SendTable[0].HighWater, 0) << "identified, same mode, nothing asked for";
    Receive(0, Pxk(35, "2.0,3.0,7512,B,1,7"));
    EXPECT_EQ(UnitState[0].UnitType, UT_7512REF);
    EXPECT_GT(SendTable[0].HighWater, 0);
    // Empties the send table so that HighWater shows only what the next sentence queues. The
    // remembered operating mode survives this, which is why repeating mode 1 asks for nothing.
    ClearUnitTables(0);
    Receive(0, Pxk(35, "2.0,3.0,7512,B,1,7"));
    EXPECT_EQ(SendTable[0].HighWater, 0);
    Receive(0, Pxk(35, "2.0,3.0,7512,B,0,7"));
    EXPECT_EQ(UnitState[0].UnitType, UT_7512NAV);
    EXPECT_GT(SendTable[0].HighWater, 0);
}

TEST_F(IdentTest, UnrecognisedProductToldOnceAndChangesNothing) {
    IdentState[0] = 1;
    UnitState[0].UnitType = UT_ALL;
    // The key is queued first because the message shown during Receive consumes it; Keys[0].screen
    // then holds the display as it was at that moment.
    PressKeyAt(0, 'x');
    Receive(0, Pxk(35, "1.23,4.56,9999,A,0,1042"));
    ASSERT_EQ(Keys[0].done, 1);
    EXPECT_TRUE(ScreenHas(Keys[0].screen, "Unrecognized product type (in 035 sentence)"));
    PressKeyAt(0, 'y');
    Receive(0, Pxk(35, "1.23,4.56,9999,A,0,1042"));
    EXPECT_EQ(Keys[1].done, 0) << "shown once per run";
    EXPECT_EQ(UnitIdent[0].Identified, 0);
    EXPECT_STREQ(UnitIdent[0].Product, "xxxx");
    EXPECT_EQ(UnitState[0].UnitType, UT_ALL);
    EXPECT_EQ(IdentState[0], 1);
    // Key 'y' was never taken, as no second message waited for it. It is drained here so that it
    // cannot answer a prompt in a later test.
    while (GetKey()) {}
}

TEST_F(IdentTest, SoftwareVersionsAlone) {
    // The initial member is a yes/no flag compared with HighWater > 0, not a count of requests.
    // The last row uses port 1, where the versions are stored and the requests queued but the
    // title bar is not redrawn.
    struct Case { const char* label; int port, identState; int initial, redraws; };
    static const Case cases[] = {
        {"while identification runs", 0, 1, 1, 1},
        {"unsolicited", 0, 0, 0, 1},
        {"unit not addressed", 1, 2, 1, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        ImMode = 1;
        UnitState[c.port].UnitType = UT_ANY_NAV;
        IdentState[c.port] = (int16_t)c.identState;
        Receive(c.port, Pxk(30, "1.234567,4.56"));
        EXPECT_EQ(UnitIdent[c.port].Identified, 1) << c.label;
        EXPECT_STREQ(UnitIdent[c.port].Software, "1.234") << c.label;
        EXPECT_STREQ(UnitIdent[c.port].Baseband, "4.56") << c.label;
        EXPECT_EQ(UnitState[c.port].UnitType, UT_ANY_NAV) << c.label << ": the model stays";
        EXPECT_EQ(IdentState[c.port], 0) << c.label;
        EXPECT_EQ(SendTable[c.port].HighWater > 0, c.initial == 1) << c.label;
        EXPECT_EQ(TitleBarRedraws, c.redraws) << c.label;
        TearDown();
    }
    SetUp();
}

TEST_F(IdentTest, RequestIdentificationBlanks) {
    // Fills every field with real values first, so the blanks checked below must have been written
    // by RequestIdentification.
    Receive(0, Pxk(35, "1.23,4.56,2612,A,0,1042"));
    RequestIdentification(0);
    const UnitIdentRec& id = UnitIdent[0];
    EXPECT_STREQ(id.Software, "   ");
    EXPECT_STREQ(id.Baseband, "   ");
    EXPECT_STREQ(id.Product, "xxxx");
    EXPECT_STREQ(id.Option, " ");
    EXPECT_EQ(id.OperatingMode, -1);
    EXPECT_EQ(id.ProductNumber, 0);
    EXPECT_EQ(id.Identified, 0);
    EXPECT_EQ(UnitState[0].UnitType, UT_2612) << "the model is kept until the next 035";
    EXPECT_EQ(IdentState[0], 1);
}
