// Field scanners shared by the decoders.
#pragma once
#include <cstdint>

// The leading decimal number (after blanks, with a sign) as a signed byte, -1 without one.
int8_t  ScanByte(const char* text);
// The same in 32 bits, NOVAL_LONG without a number.
int32_t ScanLong(const char* text);
// The leading decimal number in 16 bits; NOVAL_INT for an empty field, 0 for one without digits.
int16_t ScanInt(const char* text);
