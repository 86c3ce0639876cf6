// Unit identification decoders. A 030 or 035 marks the unit identified and,
// when communication start-up asked for it, starts the unit's initial
// requests; 035 also fixes the unit's model from its product code.
#include "receiver/ident.h"
#include "protocol/Request.h"
#include "receiver/state.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include <string.h>

static const UnitIdentRec BlankIdent = {"   ", "   ", "xxxx", " ", -1, 0, 0};

UnitIdentRec UnitIdent[2] = {BlankIdent, BlankIdent};
int16_t LastOperatingMode[2];
int16_t UnrecognisedProductShown;

// Compared exactly with field 3 of 035.
const ProductCode ProductCodes[PRODUCT_CODES] = {
    {"2600", UT_2600},
    {"2612", UT_2612},
    {"7612", UT_2612},
    {"7512", UT_7512_EITHER},
    {"7412", UT_7412},
};

static void Nothing() {}
void (*DrawTitleBarHook)() = Nothing;

void BlankUnitIdent(int port) { UnitIdent[port] = BlankIdent; }

// Copies at most max characters of a field; the rest of dst is cleared.
static void CopyField(char* dst, int size, const char* src, int max) {
    memset(dst, 0, size);
    strncpy(dst, src, max < size - 1 ? max : size - 1);
}

static void ShowOneKeyMessage(const char* text) {
    MsgBox(1, text);
    WaitKey();
    ScrPut();
}

// $PXKRG,030,1.23,4.56*hh  software version, baseband version
void DecodeSoftwareVersions(const char* line, char* fields[], int count, int flags, int port) {
    UnitIdentRec* id = &UnitIdent[port];
    id->Identified = 1;
    CopyField(id->Software, sizeof id->Software, fields[2], 5);
    CopyField(id->Baseband, sizeof id->Baseband, fields[3], 5);
    if (IdentState[port] != 0) {
        IdentState[port] = 0;
        InitialRequests(port);
    }
    if (port == CurrentPort) DrawTitleBarHook();
}

// $PXKRG,035,1.23,4.56,7512,A,1,1042*hh
//   software, baseband, product code, option, operating mode, product number
void DecodeUnitIdentification(const char* line, char* fields[], int count, int flags, int port) {
    const ProductCode* code = 0;
    for (int i = 0; i < PRODUCT_CODES; i++)
        if (strcmp(fields[4], ProductCodes[i].Code) == 0) { code = &ProductCodes[i]; break; }
    if (!code) {
        // Set before the box opens: the box waits by running cycles, which may
        // deliver the next 035.
        if (!UnrecognisedProductShown) {
            UnrecognisedProductShown = 1;
            ShowOneKeyMessage("Unrecognized product type (in 035 sentence)");
        }
        return;
    }
    UnitIdentRec* id = &UnitIdent[port];
    uint16_t type = code->UnitType;
    id->Identified = 1;
    CopyField(id->Software, sizeof id->Software, fields[2], 5);
    CopyField(id->Baseband, sizeof id->Baseband, fields[3], 5);
    CopyField(id->Product, sizeof id->Product, fields[4], 5);
    CopyField(id->Option, sizeof id->Option, fields[5], 3);
    id->OperatingMode = ScanByte(fields[6]);
    id->ProductNumber = ScanInt(fields[7]);
    if (type == UT_7512_EITHER) type = id->OperatingMode == 1 ? UT_7512REF : UT_7512NAV;
    UnitState[port].UnitType = type;
    if (IdentState[port] != 0 || id->OperatingMode != LastOperatingMode[port]) {
        IdentState[port] = 0;
        InitialRequests(port);
    }
    LastOperatingMode[port] = id->OperatingMode;
    if (port == CurrentPort) DrawTitleBarHook();
}
