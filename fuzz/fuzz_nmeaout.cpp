// The standard NMEA sentences: what a unit sends (lines "$PXKRG,nnn,..."
// whose checksums are not looked at) reaches the sentence builder through the
// calls its decoders make, with the time mode, local offset, model and clock
// taken from the first bytes. Every epoch's output must be whole sentences:
// "$GP", at most 82 characters, printable, a right checksum, CR LF.
#include "app/cycle.h"
#include "app/mode.h"
#include "protocol/dispatch.h"
#include "receiver/nmeaout.h"
#include "receiver/state.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int16_t ImMode = 0;

enum { HEADER_BYTES = 4, LINE_MAX = 200 };

static void CheckEpoch(int, const char* text, int length) {
    int at = 0;
    while (at < length) {
        const char* end = (const char*)memchr(text + at, '\n', length - at);
        if (!end) abort();
        int n = (int)(end + 1 - (text + at));
        const char* s = text + at;
        if (n > NMEA_SENTENCE_MAX || n < 11 || strncmp(s, "$GP", 3) != 0 || s[n - 2] != '\r') abort();
        unsigned sum = 0;
        int i = 1;
        for (; i < n - 5; i++) {
            if (s[i] < 32 || s[i] > 126 || s[i] == '*' || s[i] == '$') abort();
            sum ^= (unsigned char)s[i];
        }
        char tail[4];
        snprintf(tail, sizeof tail, "%02X", sum);
        if (s[i] != '*' || s[i + 1] != tail[0] || s[i + 2] != tail[1]) abort();
        at += n;
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    NmeaSendHook = CheckEpoch;
    return 0;
}

static void Take(char* line, int port) {
    char* fields[36];
    int count = SplitFields(line, fields, 36);
    if (count < 2) return;
    switch (atoi(fields[1])) {
    case 0:   NmeaTakeStatus(fields, port); break;
    case 4:   NmeaTakeHeightReference(atoi(fields[3]), port); break;
    case 22:  NmeaTakeDilutions(fields, port); break;
    case 23:  NmeaTakePosition(fields, count, port); break;
    case 100: NmeaTakeChannel(fields, port); break;
    case 533: NmeaTakeDate(fields, port); break;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < HEADER_BYTES) return 0;
    ReceiverStateInit();
    int port = data[0] & 1;
    UnitStateRec* u = &UnitState[port];
    u->TimeSettingsKnown = (data[0] >> 1) & 1;
    u->TimeMode = (data[0] >> 2) & 1;
    u->HeightReference = (data[0] >> 3) & 1;
    u->UnitType = (uint16_t)(data[0] >> 4);
    u->LocalOffset = (int32_t)(int16_t)(data[1] | data[2] << 8) * 60;
    timenow = data[3];
    NmeaWanted[port] = 1;
    std::string line;
    for (size_t i = HEADER_BYTES; i <= size; i++) {
        char c = i < size ? (char)data[i] : '\n';
        if (c == '\n' || line.size() >= LINE_MAX) {
            char* star = line.empty() ? nullptr : strchr(&line[0], '*');
            if (star) *star = 0;
            if (line.compare(0, 7, "$PXKRG,") == 0) Take(&line[1], port);
            line.clear();
            timenow += 0.5;
        } else if (c != '\r') {
            line += c;
        }
    }
    NmeaWanted[port] = 0;
    return 0;
}
