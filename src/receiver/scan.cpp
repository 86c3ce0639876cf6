// Field scanners shared by the decoders: numbers, bytes and latitudes or
// longitudes read from sentence fields, and the display-field formatter.
#include "receiver/scan.h"
#include "receiver/state.h"
#include <stdint.h>

// Reads blanks, a sign and decimal digits; the value wraps like the unit's
// 32-bit arithmetic instead of overflowing. Gives 0 when there are no digits.
static int ScanDecimal(const char* text, uint32_t* value) {
    const char* s = text;
    while (*s == ' ' || *s == '\t') s++;
    int negative = 0;
    if (*s == '-' || *s == '+') negative = *s++ == '-';
    if (*s < '0' || *s > '9') return 0;
    uint32_t v = 0;
    while (*s >= '0' && *s <= '9') v = v * 10u + (uint32_t)(*s++ - '0');
    *value = negative ? 0u - v : v;
    return 1;
}

int8_t ScanByte(const char* text) {
    uint32_t v;
    if (!ScanDecimal(text, &v)) return -1;
    return (int8_t)(uint8_t)v;
}

int32_t ScanLong(const char* text) {
    uint32_t v;
    if (!ScanDecimal(text, &v)) return NOVAL_LONG;
    return (int32_t)v;
}

int16_t ScanInt(const char* text) {
    if (!*text) return NOVAL_INT;
    uint32_t v;
    if (!ScanDecimal(text, &v)) return 0;
    return (int16_t)(uint16_t)v;
}
