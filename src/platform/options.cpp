// Command-line parsing for cdu and cdu-im.
#include "platform/options.h"
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char* const UsageText =
    "Usage: %s [OPTIONS] [REPLAY0 [REPLAY1]]\n"
    "Control and display unit for GPS receivers.\n"
    "\n"
    "  --com1=DEV .. --com4=DEV  device behind PC port COM1 .. COM4 (also CDU_COM1 ..)\n"
    "                            DEV: a tty path, tcp:HOST:PORT or sim:PRODUCT[,OPTION...]\n"
    "                            defaults /dev/ttyS0 .. /dev/ttyS3\n"
    "  --simulate                run on built-in simulated units\n"
    "  --settings=FILE           settings file instead of the one next to the program\n"
    "  --replay-rate=N|max       replay speed in bytes per second (default 2000)\n"
    "  --plot-png=FILE           write the navigation plot to FILE (PNG) on leaving it and at exit\n"
    "  --help                    show this text\n"
    "  --version                 show the version\n"
    "\n"
    "REPLAY0 and REPLAY1 are recorded files replayed as the input of port 0 and port 1;\n"
    "nothing is transmitted while replaying.\n";

void PrintUsage(const char* program, void* out) { fprintf((FILE*)out, UsageText, program); }

static int Fail(const char* program, void* errOut, const char* what, const char* arg) {
    fprintf((FILE*)errOut, "%s: %s '%s'\n", program, what, arg);
    PrintUsage(program, errOut);
    return OPT_ERROR;
}

static int CopyValue(char* dst, const char* value) {
    if (strlen(value) >= OPT_DEVICE_MAX) return 0;
    strcpy(dst, value);
    return 1;
}

int ParseCommandLine(int argc, char** argv, CommandLine* line, const char* program,
                     const char* version, void* stdOut, void* errOut) {
    memset(line, 0, sizeof *line);
    line->ReplayRate = 2000;
    for (int c = 0; c < 4; c++) {
        char name[16];
        snprintf(name, sizeof name, "CDU_COM%d", c + 1);
        const char* env = getenv(name);
        if (env && *env && CopyValue(line->ComDevice[c], env)) line->ComGiven[c] = 1;
    }
    int options = 1;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (!a) break;
        if (options && strcmp(a, "--") == 0) { options = 0; continue; }
        if (options && strncmp(a, "--", 2) == 0) {
            const char* eq = strchr(a, '=');
            size_t keyLen = eq ? (size_t)(eq - a) : strlen(a);
            const char* value = eq ? eq + 1 : 0;
            if (keyLen == 6 && strncmp(a, "--com", 5) == 0 && a[5] >= '1' && a[5] <= '4') {
                if (!value || !*value) return Fail(program, errOut, "missing device in", a);
                if (!CopyValue(line->ComDevice[a[5] - '1'], value)) return Fail(program, errOut, "device name too long in", a);
                line->ComGiven[a[5] - '1'] = 1;
            } else if (keyLen == 10 && strncmp(a, "--settings", 10) == 0) {
                if (!value || !*value) return Fail(program, errOut, "missing file in", a);
                if (!CopyValue(line->SettingsFile, value)) return Fail(program, errOut, "file name too long in", a);
            } else if (keyLen == 10 && strncmp(a, "--plot-png", 10) == 0) {
                if (!value || !*value) return Fail(program, errOut, "missing file in", a);
                if (!CopyValue(line->PlotPng, value)) return Fail(program, errOut, "file name too long in", a);
            } else if (keyLen == 13 && strncmp(a, "--replay-rate", 13) == 0) {
                if (!value || !*value) return Fail(program, errOut, "missing rate in", a);
                if (strcmp(value, "max") == 0) { line->ReplayRate = 0; continue; }
                char* end;
                long r = strtol(value, &end, 10);
                if (*end || r <= 0 || r > 100000000) return Fail(program, errOut, "bad replay rate in", a);
                line->ReplayRate = r;
            } else if (strcmp(a, "--simulate") == 0) {
                line->Simulate = 1;
            } else if (strcmp(a, "--help") == 0) {
                PrintUsage(program, stdOut);
                return OPT_EXIT;
            } else if (strcmp(a, "--version") == 0) {
                fprintf((FILE*)stdOut, "%s %s\n", program, version);
                return OPT_EXIT;
            } else {
                return Fail(program, errOut, "unknown option", a);
            }
            continue;
        }
        if (line->ReplayCount >= OPT_REPLAY_MAX) return Fail(program, errOut, "too many replay files", a);
        line->ReplayFiles[line->ReplayCount++] = argv[i];
    }
    return OPT_OK;
}
