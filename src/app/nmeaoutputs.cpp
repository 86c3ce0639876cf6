// The NMEA outputs between the command line, the sentence builder and the
// destinations of the platform layer. A dropped client is told in one line:
// unattended, on standard error with the other messages; with the screen, as
// a comment line ("# ...", never taken for a sentence when replayed) in the
// log of the unit's port: the control log of port 0, the Reference
// Station's control log (IM) or the data log (CDU) of port 1.
#include "app/nmeaoutputs.h"
#include "app/mode.h"
#include "platform/journal.h"
#include "platform/nmeadest.h"
#include "platform/options.h"
#include "protocol/Request.h"
#include "receiver/nmeaout.h"
#include "tui/keys.h"
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { PTY_NAMES_SIZE = 160, NOTE_SIZE = 480 };
static char PtyNames[PTY_NAMES_SIZE];

static void NoteInUnitsLog(int port, const char* line) {
    if (Unattended) {
        PlatWriteLine(PLAT_LINE_WARNING, line);
        return;
    }
    char text[NOTE_SIZE];
    int n = snprintf(text, sizeof text, "# %s\r\n", line);
    if (n >= (int)sizeof text) n = (int)sizeof text - 1;
    SentLogHook(port == 0 ? 0 : ImMode ? 2 : 1, text, n);
}

static void CloseAtExit() { NmeaDestCloseAll(); }

int NmeaOutputsStart(const CommandLine* line, const char* program, void* errOut) {
    FILE* err = (FILE*)errOut;
    for (int i = 0; i < line->NmeaOutCount; i++) {
        char reason[320];
        if (!NmeaDestOpen(&line->NmeaOut[i], reason, sizeof reason)) {
            fprintf(err, "%s: can not open NMEA output %s: %s\n", program, line->NmeaOut[i].Text, reason);
            NmeaDestCloseAll();
            return 0;
        }
        const char* pty = NmeaDestPtyName(i);
        if (*pty) {
            const char* link = line->NmeaOut[i].Link;
            fprintf(err, "%s: NMEA output %s on %s%s%s\n", program, line->NmeaOut[i].Text, pty,
                    *link ? ", linked as " : "", link);
        }
    }
    if (!line->NmeaOutCount) return 1;
    for (int p = 0; p < 2; p++) {
        NmeaSourceReset(p);
        NmeaWanted[p] = (uint8_t)NmeaDestServes(p);
    }
    NmeaSendHook = NmeaDestSend;
    NmeaDestNoteHook = NoteInUnitsLog;
    static int closeRegistered;
    if (!closeRegistered) atexit(CloseAtExit);
    closeRegistered = 1;
    return 1;
}

const char* NmeaOutputsPtyNames() {
    NmeaDestPtyNames(PtyNames, sizeof PtyNames);
    return PtyNames;
}
