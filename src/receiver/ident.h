// Unit identification: what a unit says it is in sentences 030 (software
// versions) and 035 (versions, product code, option, operating mode, product
// number), and the product-code table that gives the unit's UnitType.
// Owns UnitIdent and LastOperatingMode (one per port) and ProductCodes.
#pragma once
#include <cstdint>

struct UnitIdentRec {
    char    Software[6];      // software version, at most 5 characters
    char    Baseband[6];      // baseband version, at most 5 characters
    char    Product[6];       // product code text
    char    Option[4];        // at most 3 characters
    int8_t  OperatingMode;    // 1: the unit works as a Reference Station; -1 before identification
    int16_t ProductNumber;    // NOVAL_INT when the unit sent none
    int16_t Identified;       // 1 once a 030 or 035 has been decoded
};

struct ProductCode { const char* Code; uint16_t UnitType; };
enum { PRODUCT_CODES = 5 };
// 0x24 stands for a 7512, which is a Navigator or a Reference Station by its operating mode.
enum { UT_7512_EITHER = 0x24 };

extern UnitIdentRec UnitIdent[2];
extern int16_t LastOperatingMode[2];        // OperatingMode of the previous 035
extern int16_t UnrecognisedProductShown;    // the unknown-product message was shown once
extern const ProductCode ProductCodes[PRODUCT_CODES];

// Puts the port's UnitIdent back to its blank contents.
void BlankUnitIdent(int port);

// Decoders, called by the dispatcher for either port.
void DecodeSoftwareVersions(const char* line, char* fields[], int count, int flags, int port);  // 030
void DecodeUnitIdentification(const char* line, char* fields[], int count, int flags, int port); // 035

// Redraws the title bar after the addressed unit's identification changed;
// no-op until the title bar exists.
extern void (*DrawTitleBarHook)();
