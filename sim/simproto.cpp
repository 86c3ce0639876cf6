// Framing of the simulated unit: sentences with their checksum, assembly of
// received bytes into lines, and the field helpers the unit uses on bodies.
// Kept apart from the program's own framing so that each checks the other.
#include <cstdio>
#include <cstring>
#include "siminternal.h"

static const char HEX_DIGITS[] = "0123456789ABCDEF";

// Exclusive-or of text[from .. to - 1].
int SimChecksum(const char* text, int from, int to) {
    int sum = 0;
    for (int i = from; i < to; i++) sum ^= (unsigned char)text[i];
    return sum;
}

int SimFrame(char* out, int cap, const char* address, const char* body) {
    int n = snprintf(out, cap, "$%s,%s", address, body);
    if (n < 0 || n + 6 > cap) return 0;
    int sum = SimChecksum(out, 1, n);
    out[n++] = '*';
    out[n++] = HEX_DIGITS[sum >> 4];
    out[n++] = HEX_DIGITS[sum & 15];
    out[n++] = '\r';
    out[n++] = '\n';
    out[n] = 0;
    return n;
}

int SimFrameSentence(char* out, int cap, int id, const char* body) {
    char text[SIM_BODY_SIZE + 8];
    if (body[0]) snprintf(text, sizeof text, "%03d,%s", id, body);
    else snprintf(text, sizeof text, "%03d", id);
    return SimFrame(out, cap, "PXKRG", text);
}

// Lines start at "$" and end at CR or LF. A "$" inside a line starts a new
// one (the unit resynchronises on a cut sentence); bytes outside a line and
// lines of SIM_LINE_MAX characters or more are dropped.
int SimLineFeed(SimLineBuffer* b, char byte, char* line, int cap) {
    if (byte == '$') {
        b->text[0] = '$';
        b->length = 1;
        b->collecting = 1;
        return 0;
    }
    if (!b->collecting) return 0;
    if (byte == '\r' || byte == '\n') {
        int n = b->length < cap - 1 ? b->length : cap - 1;
        memcpy(line, b->text, n);
        line[n] = 0;
        b->length = 0;
        b->collecting = 0;
        return 1;
    }
    if (b->length >= SIM_LINE_MAX - 1) {
        b->length = 0;
        b->collecting = 0;
        return 0;
    }
    b->text[b->length++] = byte == 0 ? 0x01 : byte;
    return 0;
}

static int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int SimCheckLine(const char* line, int length, int* bodyEnd) {
    if (length < 4 || line[length - 3] != '*') return -1;
    *bodyEnd = length - 3;
    int high = HexValue(line[length - 2]), low = HexValue(line[length - 1]);
    if (high < 0 || low < 0) return 0;
    return SimChecksum(line, 1, length - 3) == high * 16 + low;
}

int SimSplitFields(char* text, char* fields[], int maximum) {
    int n = 1;
    fields[0] = text;
    for (char* p = text; *p && n < maximum; p++) {
        if (*p == ',') {
            *p = 0;
            fields[n++] = p + 1;
        }
    }
    return n;
}

int SimFieldCount(const char* body) {
    int n = 1;
    for (const char* p = body; *p; p++) n += *p == ',';
    return n;
}

void SimGetField(const char* body, int k, char* out, int cap) {
    const char* p = body;
    for (int i = 0; i < k && p; i++) {
        p = strchr(p, ',');
        if (p) p++;
    }
    int n = 0;
    if (p)
        while (p[n] && p[n] != ',' && n < cap - 1) n++;
    if (p) memcpy(out, p, n);
    out[n] = 0;
}

int SimSetField(char* body, int cap, int k, const char* text) {
    char result[SIM_BODY_SIZE * 2];
    int count = SimFieldCount(body);
    int used = 0;
    for (int i = 0; i < count || i <= k; i++) {
        char field[SIM_BODY_SIZE];
        if (i == k) snprintf(field, sizeof field, "%s", text);
        else SimGetField(body, i, field, sizeof field);
        int n = snprintf(result + used, sizeof result - used, "%s%s", i ? "," : "", field);
        if (n < 0 || used + n >= (int)sizeof result) return 0;
        used += n;
    }
    if (used >= cap) return 0;
    memcpy(body, result, used + 1);
    return 1;
}
