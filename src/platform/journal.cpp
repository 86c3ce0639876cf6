// Standard error lines of an unattended program: a priority prefix for the
// journal, the program name, the text with code page 437 shown as UTF-8 and
// every control byte (escape included) replaced, one write per line.
#include "platform/journal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/cp437.h"

static char ProgramName[64] = "cdu";

void PlatLineProgram(const char* name) {
    snprintf(ProgramName, sizeof ProgramName, "%s", name && *name ? name : "cdu");
}

// Appends the UTF-8 form of a code point; gives the new length, or n
// unchanged when it would not fit.
static int PutUtf8(char* out, int n, int size, unsigned u) {
    char b[4];
    int k;
    if (u < 0x80) { b[0] = (char)u; k = 1; }
    else if (u < 0x800) { b[0] = (char)(0xC0 | u >> 6); b[1] = (char)(0x80 | (u & 0x3F)); k = 2; }
    else { b[0] = (char)(0xE0 | u >> 12); b[1] = (char)(0x80 | ((u >> 6) & 0x3F)); b[2] = (char)(0x80 | (u & 0x3F)); k = 3; }
    if (n + k >= size) return n;
    memcpy(out + n, b, k);
    return n + k;
}

// Standard error is the journal when JOURNAL_STREAM names its device and
// inode ("DEV:INO"), as the service manager sets it; a standard error that
// the service redirected elsewhere gets no prefixes.
static int StderrIsJournal() {
    const char* stream = getenv("JOURNAL_STREAM");
    unsigned long long dev, ino;
    struct stat st;
    if (!stream || sscanf(stream, "%llu:%llu", &dev, &ino) != 2 || fstat(STDERR_FILENO, &st) != 0) return 0;
    return (unsigned long long)st.st_dev == dev && (unsigned long long)st.st_ino == ino;
}

void PlatFormatLine(char* out, int size, int priority, const char* text) {
    int n = 0;
    if (StderrIsJournal()) n = snprintf(out, size, "<%d>", priority);
    n += snprintf(out + n, size - n, "%s: ", ProgramName);
    if (n >= size - 2) n = size - 2;
    for (const unsigned char* p = (const unsigned char*)(text ? text : ""); *p; p++) {
        unsigned u = *p < 0x20 || *p == 0x7F ? '?' : *p < 0x80 ? *p : Cp437ToUnicode(*p);
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0)) u = '?';
        int before = n;
        n = PutUtf8(out, n, size - 1, u);
        if (n == before) break;   // full: the rest is cut
    }
    out[n++] = '\n';
    out[n] = 0;
}

void PlatWriteLine(int priority, const char* text) {
    char line[PLAT_LINE_MAX];
    PlatFormatLine(line, sizeof line, priority, text);
    size_t length = strlen(line), done = 0;
    while (done < length) {
        ssize_t w = write(STDERR_FILENO, line + done, length - done);
        if (w <= 0) return;   // nobody reads standard error: the line is dropped
        done += (size_t)w;
    }
}
