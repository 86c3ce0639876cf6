// Code page 437 for the terminal: Unicode of each code, the reverse for typed
// characters, and the stand-ins of a terminal without Unicode.
#pragma once
#include <cstdint>

uint32_t Cp437ToUnicode(unsigned char code);
// The code 128..255 of a typed Unicode character, the character itself below
// 128, or -1 when code page 437 lacks it.
int      UnicodeToCp437(uint32_t ch);
// The key of the line-drawing table for a line, block or symbol; 0 if none.
char     Cp437AcsKey(unsigned char code);
// A printable ASCII character that stands in for the code.
char     Cp437Ascii(unsigned char code);
