// Replay sources: recorded files named on the command line, fed into the
// receive rings as if they came from the ports. Also the normalisation of
// file names that the operator types.
#include "app/settings.h"
#include "platform/files.h"
#include "tui/keys.h"
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { FILE_NAME_CHARS = 40 };   // a log file name field holds 40 characters and its NUL

// Removes every blank of name in place.
static void RemoveBlanks(char* name) {
    char* w = name;
    for (char* r = name; *r; r++)
        if (*r != ' ' && *r != '\t') *w++ = *r;
    *w = 0;
}

// Opens replay file k and reads its first block. The path is opened as
// given (a Linux path may hold blanks and capitals); Name is the display form.
static int OpenReplay(int k, const char* path) {
    ReplaySourceRec* r = &ReplaySource[k];
    char shown[SETTINGS_PATH_MAX];
    snprintf(shown, sizeof shown, "%s", path);
    RemoveBlanks(shown);
    if (!*shown) return 2;   // an empty name is skipped
    snprintf(r->Name, sizeof r->Name, "%.39s", shown);
    snprintf(r->Path, sizeof r->Path, "%s", path);
    char text[SETTINGS_PATH_MAX + 32];
    int fd = PlatSys.Open(path, O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
        int err = errno;
        snprintf(text, sizeof text, "Can not open %s.", r->Name);
        ErrorBox2(text, PlatErrorText(err));
        return 0;
    }
    ssize_t n = PlatSys.Read(fd, r->Buffer, REPLAY_BLOCK);
    if (n <= 0) {
        int err = n < 0 ? errno : ENODATA;   // an empty file: the system's "No data available"
        PlatSys.Close(fd);
        snprintf(text, sizeof text, "Can not read %s.", r->Name);
        ErrorBox2(text, PlatErrorText(err));
        return 0;
    }
    r->File = fd;
    r->Position = 0;
    r->Count = (int16_t)n;
    r->Fed = 0;
    r->Active = 1;
    ReplayActive = 1;
    return 1;
}

void OpenReplayFiles(int count, char** names) {
    for (int k = 0; k < 2 && k < count; k++) {
        if (!names[k]) break;
        if (OpenReplay(k, names[k]) == 0) break;
    }
}

// Removes the blanks of a typed file name and makes it absolute when the
// result fits the field it was typed in (limit characters); a name that does
// not fit the field even as typed is refused with the error box, which says
// the limit. Case is kept.
int NormaliseFileName(char* name, int limit) {
    RemoveBlanks(name);
    if (!*name) return 0;
    if (name[0] == '/') {
        if ((int)strlen(name) <= limit) return 1;
    } else {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd)) {
            char full[PATH_MAX + FILE_NAME_CHARS + 2];
            snprintf(full, sizeof full, "%s/%s", cwd, name);
            if ((int)strlen(full) <= limit) { strcpy(name, full); return 1; }
        }
        if ((int)strlen(name) <= limit) return 1;
    }
    char text[PATH_MAX + 64], why[64];
    snprintf(text, sizeof text, "Can not get current directory for %s", name);
    snprintf(why, sizeof why, "%s: at most %d characters", PlatErrorText(ENAMETOOLONG), limit);
    ErrorBox2(text, why);
    return 0;
}
