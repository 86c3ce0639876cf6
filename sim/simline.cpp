// The serial line between a simulated unit and the PC when the two ends use
// different bit rates: what a UART listening at one rate makes of characters
// sent at another, so that a wrong baud rate shows as it does on a real line
// (characters that are not the ones sent, more or fewer of them, NULs for
// characters without their stop bit) and can be recognised and practised.
#include "siminternal.h"

// The line level at a position counted in bit times of the sender: characters
// of 8N1 framing (start bit 0, eight data bits least significant first, stop
// bit 1) back to back, and the idle level 1 before and after them.
static int LevelAt(const unsigned char* in, int count, double position) {
    if (position < 0) return 1;
    long bit = (long)position;
    long character = bit / 10;
    if (character >= count) return 1;
    int within = (int)(bit % 10);
    if (within == 0) return 0;
    if (within == 9) return 1;
    return (in[character] >> (within - 1)) & 1;
}

int SimGarble(const char* bytes, int count, long from, long to, char* out, int cap) {
    const unsigned char* in = (const unsigned char*)bytes;
    if (from <= 0 || to <= 0 || count <= 0) return 0;
    double receiverBit = (double)from / (double)to;   // one receiver bit in sender bit times
    long end = 10L * count;
    int n = 0;
    long edge = 0;
    double resume = 0;   // the receiver looks for a start bit from here on
    while (n < cap) {
        // A start bit begins at a falling edge, which lies on a sender bit boundary.
        long first = (long)resume;
        if (first < resume) first++;
        if (edge < first) edge = first;
        while (edge < end && !(LevelAt(in, count, edge) == 0 && LevelAt(in, count, edge - 1) == 1)) edge++;
        if (edge >= end) break;
        double start = (double)edge;
        if (LevelAt(in, count, start + 0.5 * receiverBit) != 0) {   // a glitch, not a start bit
            resume = start + 1;
            edge++;
            continue;
        }
        int value = 0;
        for (int k = 0; k < 8; k++) value |= LevelAt(in, count, start + (1.5 + k) * receiverBit) << k;
        int framed = LevelAt(in, count, start + 9.5 * receiverBit);
        out[n++] = framed ? (char)value : 0;   // a framing error reads as NUL
        resume = start + 9.5 * receiverBit;
        edge++;
    }
    return n;
}
