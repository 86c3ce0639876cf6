// Sentence framing and receive assembly. Each call of AssembleSentences
// works off the port's ring (reader A) until it has handled one complete
// "$PXKRG," line; bytes of a line split across cycles wait in the port's line
// buffer. Replay files are fed into the rings here as well.
#include "protocol/framing.h"
#include "app/cycle.h"
#include "app/fatal.h"
#include "app/mode.h"
#include "app/settings.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "protocol/dispatch.h"
#include "receiver/state.h"
#include "serial/uart.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include <fcntl.h>
#include <stdio.h>
#include <string.h>

// How far a paced replay may fall behind the wall clock before the backlog is
// forgiven (after a suspend, say), so that it never arrives as one burst.
enum { REPLAY_PACE_SLACK = 2000 };

static char Line[2][SENTENCE_SIZE];
static int  LineLength[2];

static const char HexDigits[] = "0123456789ABCDEF";

int AppendChecksum(char* text, int length) {
    unsigned char sum = 0;
    for (int i = 1; i < length; i++) sum ^= (unsigned char)text[i];
    text[length] = '*';
    text[length + 1] = HexDigits[sum >> 4];
    text[length + 2] = HexDigits[sum & 15];
    text[length + 3] = '\r';
    text[length + 4] = '\n';
    text[length + 5] = 0;
    return length + 5;
}

int16_t makePXK(char* out, int16_t id, const char* body, int size) {
    int bodyLength = (int)strlen(body);
    if (bodyLength > size - 17) {
        FatalError("Sentence too long in makePXK");
        return 0;
    }
    int n = bodyLength ? snprintf(out, size, "$PXKRG,%03i,%s", id, body)
                       : snprintf(out, size, "$PXKRG,%03i", id);
    // A number outside 0..999 takes more than three digits; never write past out.
    if (n < 0 || n + 6 > size) {
        FatalError("Sentence too long in makePXK");
        return 0;
    }
    return (int16_t)AppendChecksum(out, n);
}

// Only upper-case hexadecimal digits count: the unit never sends others, and
// taking any character by its code would let a lower-case or stray character
// pass as a digit.
static int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int ChecksumValue(char high, char low) {
    int h = HexValue(high), l = HexValue(low);
    if (h < 0 || l < 0) return -1;
    return h * 16 + l;
}


static void ShowChecksumError(const char* line, int port) {
    if (!RecvFlag || CurrentPort != port) return;
    SentenceMonitor(line, port, 1);
    SentenceMonitor("^ Checksum Error ^", port, 0);
}

// A complete "$PXKRG," line of length characters: dispatched when its
// checksum holds (or, from a port 0 replay, when it has none).
static void CheckAndDeliver(const char* line, int length, int port) {
    if (line[length - 3] == '*') {
        unsigned char sum = 0;
        for (int i = 1; i <= length - 4; i++) sum ^= (unsigned char)line[i];
        if (ChecksumValue(line[length - 2], line[length - 1]) == sum) {
            DispatchSentence(line, length, port);
            return;
        }
    } else if (port == 0 && ReplaySource[0].Active) {
        DispatchSentence(line, length, port);   // recorded files may lack checksums
        return;
    }
    Links[port & 1].ChecksumErrors++;
    ShowChecksumError(line, port);
}

// Copies p[0..count) to out up to and including the first CR or LF; gives
// the terminator's place, or count when there is none.
static int CopyToTerminator(char* out, const unsigned char* p, int count) {
    int k = 0;
    for (; k < count; k++) {
        out[k] = (char)p[k];
        if (p[k] == '\r' || p[k] == '\n') break;
    }
    return k;
}

// The ring is worked off in runs of contiguous bytes: each run ends at the
// write index, the end of the ring, a cut and the length at which a line is
// thrown away, so that within a run only the terminators need looking at.
int AssembleSentences(int port) {
    ReceiveRing* ring = Rings[port];
    if (port == 1 && ImMode == 0) {
        // The data port of the CDU program is left to the raw-data logger.
        if (ring) {
            uint32_t write = ring->WriteIndex.load(std::memory_order_acquire);
            if (ring->ReadA.load(std::memory_order_relaxed) != write) ring->ReadA.store(write, std::memory_order_release);
            ring->CutPending = 0;
        }
        return 0;
    }
    if (port == 0 || ReplaySource[1].Active) ReplayFeed(port);
    if (!ring) return 0;

    uint32_t write = ring->WriteIndex.load(std::memory_order_acquire);
    uint32_t read = ring->ReadA.load(std::memory_order_relaxed);
    uint32_t start = read;
    char* line = Line[port];
    int n = LineLength[port];
    while (n == 0 && read != write) {           // synchronise on "$"
        uint32_t end = read < write ? write : (uint32_t)RING_SIZE;
        const unsigned char* p = &ring->Data[read];
        const unsigned char* dollar = (const unsigned char*)memchr(p, '$', end - read);
        uint32_t last = dollar ? read + (uint32_t)(dollar - p) : end - 1;   // the last byte taken
        if (ring->CutPending && ring->CutAt >= read && ring->CutAt <= last) ring->CutPending = 0;   // no half line to end
        read = last + 1 == RING_SIZE ? 0 : last + 1;
        if (dollar) line[n++] = '$';
    }
    for (;;) {
        int length;
        if (ring->CutPending && read == ring->CutAt) {
            ring->CutPending = 0;
            if (n == 0) continue;
            line[n++] = '\n';                   // the device went away here
            if (n >= LINE_DISCARD_LENGTH) { n = 0; continue; }   // overlong: start again at once
            length = n - 1;
        } else if (read != write) {
            uint32_t end = read < write ? write : (uint32_t)RING_SIZE;
            if (ring->CutPending && ring->CutAt > read && ring->CutAt < end) end = ring->CutAt;
            int count = (int)(end - read);
            if (count > LINE_DISCARD_LENGTH - n) count = LINE_DISCARD_LENGTH - n;
            const unsigned char* p = &ring->Data[read];
            int k = CopyToTerminator(line + n, p, count);
            int taken = k < count ? k + 1 : count;
            n += taken;
            read += taken;
            if (read == RING_SIZE) read = 0;
            if (n >= LINE_DISCARD_LENGTH) { n = 0; continue; }   // overlong: start again at once
            if (k == count) continue;
            length = n - 1;
        } else {
            break;
        }
        line[length] = 0;
        n = 0;
        if (length < 7 || memcmp(line, "$PXKRG,", 7) != 0) continue;
        // The line leaves the buffer before anything runs that may wait and
        // assemble again from inside.
        char copy[SENTENCE_SIZE];
        memcpy(copy, line, sizeof copy);       // the whole buffer: a copy of fixed size is the quicker
        ring->ReadA.store(read, std::memory_order_release);
        LineLength[port] = 0;
        CheckAndDeliver(copy, length, port);
        return 1;
    }
    if (read != start) ring->ReadA.store(read, std::memory_order_release);
    LineLength[port] = n;
    return 0;
}

// Paced replay: the wall-clock start of each port's feed and the bytes fed since.
static int64_t PaceStartMs[2] = {-1, -1};
static int64_t PaceFed[2];

// How many bytes the port's replay may feed now: REPLAY_FEED_BYTES per call
// unpaced, else what the replay rate allows since the first feed (at most a
// piece).
static int ReplayAllowance(int port) {
    if (ReplayRate <= 0) return REPLAY_FEED_BYTES;
    int64_t now = PlatMillis();
    if (PaceStartMs[port] < 0) { PaceStartMs[port] = now; PaceFed[port] = 0; }
    int64_t due = ReplayRate * (now - PaceStartMs[port]) / 1000 - PaceFed[port];
    if (due > REPLAY_PACE_SLACK) {
        PaceFed[port] += due - REPLAY_PACE_SLACK;
        due = REPLAY_PACE_SLACK;
    }
    if (due <= 0) return 0;
    return due > REPLAY_PIECE ? REPLAY_PIECE : (int)due;
}

// Reads the next block when the buffer is used up; reopens the file after its
// end so that the replay repeats. Gives 0 when there is nothing to feed now.
static int ReplayRefill(ReplaySourceRec* r) {
    if (r->Position < r->Count) return 1;
    if (r->File < 0) {
        r->File = PlatSys.Open(r->Path, O_RDONLY | O_CLOEXEC, 0);
        if (r->File < 0) return 0;
    }
    ssize_t got = PlatSys.Read(r->File, r->Buffer, REPLAY_BLOCK);
    r->Position = 0;
    r->Count = got > 0 ? (int16_t)got : 0;
    if (got <= 0) {
        PlatSys.Close(r->File);
        r->File = -1;
        return 0;
    }
    return 1;
}

void ResetSentenceAssembly(int port) {
    LineLength[port] = 0;
    PaceStartMs[port] = -1;
    if (Rings[port]) Rings[port]->CutPending = 0;   // no half line left to end
}

void ReplayFeed(int port) {
    ReplaySourceRec* r = &ReplaySource[port];
    ReceiveRing* ring = Rings[port];
    if (!r->Active || !ring) return;
    if (r->Position >= r->Count && !ReplayRefill(r)) return;
    int allowance = ReplayAllowance(port);
    // Never past the reader furthest behind: the replay waits for room instead.
    uint32_t room = RingRoom(port);
    if ((uint32_t)allowance > room) allowance = (int)room;
    uint32_t write = ring->WriteIndex.load(std::memory_order_relaxed);
    // Never past the end of the piece: the feed keeps the steps it has when
    // the file is read a piece at a time.
    int fed = REPLAY_PIECE - r->Position % REPLAY_PIECE;
    if (fed > r->Count - r->Position) fed = r->Count - r->Position;
    if (fed > allowance) fed = allowance;
    for (int left = fed; left > 0;) {
        int piece = (int)(RING_SIZE - write) < left ? (int)(RING_SIZE - write) : left;
        memcpy(&ring->Data[write], &r->Buffer[r->Position], piece);
        r->Position = (int16_t)(r->Position + piece);
        write += piece;
        if (write == RING_SIZE) write = 0;
        left -= piece;
    }
    // Only port 0's count runs the replay clock; port 1's is kept from wrapping.
    r->Fed = (int16_t)(r->Fed + fed);
    if (port != 0 && r->Fed >= 30000) r->Fed = 0;
    PaceFed[port] += fed;
    ring->WriteIndex.store(write, std::memory_order_release);
}

// Whether text starts with prefix (a text shorter than prefix does not).
static inline int StartsWith(const char* text, const char* prefix) {
    for (; *prefix; text++, prefix++)
        if (*text != *prefix) return 0;
    return 1;
}

int16_t DataLogFilter(const char* line, int port) {
    if (!StartsWith(line, "$PXKRG,")) return 0;
    const char* number = line + 7;
    if (StartsWith(number, "830,") && !ResultsOnControlPort[port]) return 0;
    if ((StartsWith(number, "121,") || StartsWith(number, "123,")) && !PredictedOnControlPort[port])
        return 0;
    return 1;
}
