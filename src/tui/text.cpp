// Small text helpers shared by the whole system (bounded copies, trimming,
// line measures of multi-line labels, number cosmetics, hexadecimal), and the
// unpacking of the beacon almanac records that travel as hexadecimal text.
#include <cctype>
#include <cstring>

#include "tui/fields.h"

int StrCopyN(char* dst, const char* src, int size) {
    if (size < 1) return 0;
    int n = 0;
    while (n < size - 1 && src[n]) { dst[n] = src[n]; n++; }
    dst[n] = 0;
    return n;
}

int StrAppendN(char* dst, const char* src, int size) {
    if (size < 1) return 0;
    int n = (int)strnlen(dst, size - 1);
    return n + StrCopyN(dst + n, src, size - n);
}

int TrimRight(char* text) {
    int n = (int)strlen(text);
    while (n > 0 && text[n - 1] == ' ') n--;
    text[n] = 0;
    return n;
}

int TrimmedLength(const char* text) {
    int n = (int)strlen(text);
    while (n > 0 && text[n - 1] == ' ') n--;
    return n;
}

int UpperCase(char* text) {
    int last = 0;
    for (char* p = text; *p; p++) {
        if (*p >= 'a' && *p <= 'z') *p = (char)(*p - 'a' + 'A');
        last = (unsigned char)*p;
    }
    return last;
}

int IsBlank(const char* text) {
    for (const char* p = text; *p; p++)
        if (!isspace((unsigned char)*p)) return 0;
    return 1;
}

int LineCount(const char* text) {
    int n = 1;
    for (const char* p = text; *p; p++) n += *p == '\n';
    return n;
}

int LineWidth(const char* text) {
    int widest = 0, w = 0;
    for (const char* p = text;; p++) {
        if (*p == '\n' || *p == 0) {
            if (w > widest) widest = w;
            if (*p == 0) return widest;
            w = 0;
        } else {
            w++;
        }
    }
}

int SqueezeBlanks(char* text) {
    int n = 0;
    for (const char* p = text; *p; p++)
        if (*p != ' ') text[n++] = *p;
    text[n] = 0;
    return n;
}

void SuppressZeros(char* text) {
    char* p = text;
    while (*p == ' ') p++;
    int negative = *p == '-';
    if (negative) *p++ = ' ';
    while (p[0] == '0' && isdigit((unsigned char)p[1])) *p++ = ' ';
    if (negative) p[-1] = '-';
}

void DropNegativeZero(char* text) {
    char* minus = nullptr;
    int digits = 0;
    for (char* p = text; *p; p++) {
        if (*p == '-' && !minus) minus = p;
        else if (*p >= '1' && *p <= '9') return;
        else if (*p == '0') digits++;
    }
    if (minus && digits) *minus = ' ';
}

static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

int HexToBytes(const char* text, uint8_t* bytes, int count) {
    int ok = 1;
    for (int i = 0; i < count; i++) {
        int hi = ok ? HexDigit(text[2 * i]) : -1;
        int lo = hi >= 0 ? HexDigit(text[2 * i + 1]) : -1;
        if (lo < 0) ok = 0;
        bytes[i] = ok ? (uint8_t)(hi * 16 + lo) : 0;
    }
    return ok;
}

void BytesToHex(const uint8_t* bytes, char* text, int count) {
    static const char Digits[] = "0123456789ABCDEF";
    for (int i = 0; i < count; i++) {
        text[2 * i] = Digits[bytes[i] >> 4];
        text[2 * i + 1] = Digits[bytes[i] & 15];
    }
}

// ---- beacon almanac records ----------------------------------------------------

// The 72 bits of a record, most significant bit of b0 first.
// ORDER: the members of BeaconAlmanacEntry as BeaconMembers lists them.
struct BeaconBits { uint8_t first, count, isSigned; };
enum { BA_LAT, BA_LON, BA_RANGE, BA_FREQ, BA_HEALTH, BA_ID, BA_RATE, BA_MOD, BA_FRAME, BA_EDAC, BA_MEMBERS };
static const BeaconBits BeaconMembers[BA_MEMBERS] = {
    {0, 16, 1},    // latitude, b0 b1
    {16, 16, 1},   // longitude, b2 b3
    {32, 10, 0},   // range, b4 and the top 2 bits of b5
    {42, 12, 0},   // frequency, low 6 bits of b5 and the top 6 bits of b6
    {54, 2, 0},    // health code, low 2 bits of b6
    {56, 10, 0},   // station id, b7 and the top 2 bits of b8
    {66, 3, 0},    // bit rate index, bits 5..3 of b8
    {69, 1, 0},    // modulation, bit 2 of b8
    {70, 1, 0},    // framing, bit 1 of b8
    {71, 1, 0},    // EDAC, bit 0 of b8
};
static const double BEACON_LAT_SCALE = 4.794419455228423e-05;   // radians per unit
static const double BEACON_LON_SCALE = 9.587093581204851e-05;
static const int8_t BeaconHealthChoice[4] = {1, 3, 0, 2};       // health code to choice

static long BitsAt(const uint8_t* b, BeaconBits m) {
    long v = 0;
    for (int i = 0; i < m.count; i++) {
        int bit = m.first + i;
        v = (v << 1) | ((b[bit / 8] >> (7 - bit % 8)) & 1);
    }
    if (m.isSigned && (v >> (m.count - 1)) & 1) v -= 1L << m.count;
    return v;
}

int UnpackBeaconAlmanac(const char* hex, BeaconAlmanacEntry* entry) {
    uint8_t b[BEACON_RECORD_BYTES];
    int ok = HexToBytes(hex, b, BEACON_RECORD_BYTES);
    long v[BA_MEMBERS];
    for (int i = 0; i < BA_MEMBERS; i++) v[i] = BitsAt(b, BeaconMembers[i]);
    entry->Latitude = v[BA_LAT] * BEACON_LAT_SCALE;
    entry->Longitude = v[BA_LON] * BEACON_LON_SCALE;
    entry->Range = (int16_t)v[BA_RANGE];
    entry->Frequency = (float)(v[BA_FREQ] * 0.1 + 190.0);
    entry->Health = BeaconHealthChoice[v[BA_HEALTH]];
    entry->StationId = (int16_t)v[BA_ID];
    entry->BitRate = (int8_t)v[BA_RATE];
    entry->Modulation = (int8_t)v[BA_MOD];
    entry->Framing = (int8_t)v[BA_FRAME];
    entry->Edac = (int8_t)v[BA_EDAC];
    return ok;
}
