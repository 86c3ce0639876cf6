// Log channels and their files: opening with numbered rotation, writing,
// commits to disk (in the background on the write path) and stops with the
// reason shown.
// Owns LogChannel (five channels) and the messages of stops that happen
// while a stop message is already open.
//
// Bytes given to a channel are held in its buffer and written when the
// buffer is full, at each commit, at a change of file, and as soon as no more
// received lines wait in the rings (every background cycle at the ports'
// rates), so a line is normally in the file within one cycle while a backlog
// is written in large pieces.
#include "logging/logging.h"
#include "logging/loginternal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/cycle.h"
#include "app/settings.h"
#include "platform/console.h"
#include "platform/files.h"
#include "protocol/Request.h"
#include "receiver/state.h"
#include "receiver/topwindow.h"
#include "tui/fields.h"
#include "tui/form.h"
#include "tui/keys.h"
#include "tui/screen.h"

LogChannelRec LogChannel[LOG_CHANNELS] = {
    {-1, 0, 0, 0, 0, nullptr, 0.0f, 0, {0}}, {-1, 0, 0, 0, 0, nullptr, 0.0f, 0, {0}}, {-1, 0, 0, 0, 0, nullptr, 0.0f, 0, {0}},
    {-1, 0, 0, 0, 0, nullptr, 0.0f, 0, {0}}, {-1, 0, 0, 0, 0, nullptr, 0.0f, 0, {0}},
};

enum { LOG_FILE_MODE = 0600 };              // read and write by the owner
enum { VERSION_LIMIT = 1000 };              // extensions .000 .. .999
enum { STOP_TEXT = 128 };

static int LogErrno;                         // the failure a stop without text reports

// ---- small helpers ---------------------------------------------------------------

static LogFileSettings* SettingsOf(int channel) { return &Settings.Log[channel]; }

static int ValidChannel(int channel) { return channel >= 0 && channel < LOG_CHANNELS; }

// After a write that stopped part way (a full disk), the file is cut back to
// the last line end of what reached it, so that it never ends in the middle
// of a sentence. start is the file's length before the write.
static void CutToWholeLine(int fd, int64_t start, const unsigned char* data, int written) {
    int keep = written;
    while (keep > 0 && data[keep - 1] != '\n') keep--;
    if (keep < written) PlatSys.Truncate(fd, start + keep);
}

// Writes count bytes of data to the channel's file; 0 with LogErrno set on
// failure, the file then ending on a whole line.
static int WriteWholeLines(LogChannelRec* c, const void* data, int count, int64_t start) {
    int written;
    if (PlatWriteAll(c->Handle, data, count, &written)) return 1;
    LogErrno = errno;
    CutToWholeLine(c->Handle, start, (const unsigned char*)data, written);
    return 0;
}

// Writes the channel's held bytes to its file; 0 with LogErrno set on failure.
// A file that lost its name (removed while logging) fails here, before more
// data go into it where nobody can find them.
static int FlushChannel(int channel) {
    LogChannelRec* c = &LogChannel[channel];
    if (c->Pending == 0 || c->Handle < 0) return 1;
    int count = c->Pending;
    c->Pending = 0;
    if (!PlatFileNamed(c->Handle)) {
        LogErrno = ENOENT;
        return 0;
    }
    // Size counts the held bytes already: the file holds Size - count.
    return WriteWholeLines(c, c->Buffer, count, c->Size - count);
}

// A flush to disk that failed on a file that can be flushed: a pipe or a
// device is written all the same.
static int SyncFailed() { return errno != EINVAL && errno != EROFS; }

// A commit of the write path starts after half of LOG_COMMIT_BYTES, so that
// it has the other half to end in while the program goes on. After a wait
// for one, this many commits are made in place before the next try.
enum { COMMIT_EARLY = LOG_COMMIT_BYTES / 2 };
enum { COMMITS_IN_PLACE = 4 };

// Waits for the channel's commit in the background; everything written
// before it started is then on disk. 0 with LogErrno set when it failed.
static int EndCommitBehind(LogChannelRec* c) {
    PlatSyncRec* behind = c->Behind;
    if (!behind) return 1;
    c->DiskBehind = PlatSyncEnded(behind) ? 0 : COMMITS_IN_PLACE;
    c->Behind = nullptr;
    c->Unflushed = c->SinceCommit;
    if (PlatSyncEnd(behind) || !SyncFailed()) return 1;
    LogErrno = errno;
    return 0;
}

// Closes the channel's file after writing what it holds and flushing it to
// disk; gives 0 when the held bytes could not be written.
static int CloseChannelFile(int channel) {
    LogChannelRec* c = &LogChannel[channel];
    if (c->Handle < 0) return 1;
    int ok = FlushChannel(channel);
    int keep = LogErrno;
    EndCommitBehind(c);
    PlatSys.Fdatasync(c->Handle);
    PlatSys.Close(c->Handle);
    c->Handle = -1;
    c->Pending = 0;
    LogErrno = keep;
    return ok;
}

// The directory part of a file name, for the free-space question.
static void DirectoryOf(const char* name, char* out, int size) {
    const char* slash = strrchr(name, '/');
    if (!slash) { StrCopyN(out, ".", size); return; }
    if (slash == name) { StrCopyN(out, "/", size); return; }
    int n = (int)(slash - name);
    if (n >= size) n = size - 1;
    memcpy(out, name, n);
    out[n] = 0;
}

void RedrawField(const FldDesc* field) {
    ConsoleState s = SaveConsole();
    FullWindow();
    ShowField(field, nullptr, STYLE_NORMAL);
    RestoreConsole(s);
}

// ---- file names ------------------------------------------------------------------

uint64_t FreeSpace(const char* fileName) {
    char dir[SETTINGS_PATH_MAX];
    DirectoryOf(fileName, dir, sizeof dir);
    uint64_t bytes = 0;
    if (PlatSys.FreeSpace(dir, &bytes) != 0) return 0;
    return bytes;
}

// The number of a numeric extension (a dot and one or more digits, below
// 1000), or -1; *dot is where the extension starts.
static int NumericExtension(const char* name, const char** dot) {
    const char* slash = strrchr(name, '/');
    const char* base = slash ? slash + 1 : name;
    const char* d = strrchr(base, '.');
    if (!d || !d[1]) return -1;
    int n = 0;
    for (const char* p = d + 1; *p; p++) {
        if (*p < '0' || *p > '9') return -1;
        n = n * 10 + (*p - '0');
        if (n >= VERSION_LIMIT) return -1;
    }
    *dot = d;
    return n;
}

int FindExt(int channel, int advance) {
    char* name = SettingsOf(channel)->File;
    const char* dot;
    int n = NumericExtension(name, &dot);
    if (n < 0) {
        if (advance) LogStop(channel, "Internal error - Could not increment ext in FindExt");
        return 0;
    }
    if (advance && ++n >= VERSION_LIMIT) {
        LogStop(channel, "File version overflow");
        return 0;
    }
    // A name that no longer fits the settings field loses characters at the
    // end of its file name, never of its directory.
    int stem = (int)(dot - name);
    const char* slash = strrchr(name, '/');
    int dirLength = slash ? (int)(slash - name) + 1 : 0;
    if (stem + 4 > LOG_NAME_MAX) {
        stem = LOG_NAME_MAX - 4;
        if (stem <= dirLength) {
            LogErrno = ENAMETOOLONG;
            LogStop(channel, nullptr);
            return 0;
        }
    }
    char rebuilt[LOG_NAME_MAX + 1];
    snprintf(rebuilt, sizeof rebuilt, "%.*s.%03i", stem, name, n);
    StrCopyN(name, rebuilt, LOG_NAME_MAX + 1);
    return 1;
}

// ---- stop ------------------------------------------------------------------------------

// Stops that happen while a stop message is open (its wait runs the cycle)
// are shown one after another once it closes.
struct StopMessage { int Channel; char Name[48]; char Text[STOP_TEXT]; };
static StopMessage StopQueue[LOG_CHANNELS];
static int StopQueued;
static int StopBoxOpen;

static void ShowStopMessages() {
    StopBoxOpen = 1;
    for (int i = 0; i < StopQueued; i++) {
        char line[96];
        snprintf(line, sizeof line, "Can not write %s to disc.", StopQueue[i].Name);
        ErrorBox2(line, StopQueue[i].Text);
    }
    StopQueued = 0;
    StopBoxOpen = 0;
}

void LogStop(int channel, const char* text) {
    if (!ValidChannel(channel)) return;
    int err = LogErrno;
    LogFileSettings* s = SettingsOf(channel);
    s->Logging = 0;
    SettingsDirty = 1;
    CloseChannelFile(channel);
    if (CurrentScreen == 4 || CurrentScreen == 5 || CurrentScreen == 11 || CurrentScreen == 12)
        if (OpenLoggingForm) RedrawField(&OpenLoggingForm[1]);
    if (!text) text = PlatErrorText(err);
    if (!*text) return;
    if (TopWindowLayout == TOP_PLOT_PANEL) {
        WriteCellText(1, 21, SLOT_REJECTED, "Disk Full");
        return;
    }
    if (StopQueued >= LOG_CHANNELS) return;   // one per channel at most: a channel stops once
    StopMessage* m = &StopQueue[StopQueued++];
    m->Channel = channel;
    StrCopyN(m->Name, s->File, sizeof m->Name);
    StrCopyN(m->Text, text, sizeof m->Text);
    if (!StopBoxOpen) ShowStopMessages();
}

// ---- open ------------------------------------------------------------------------------

// The six-line question about an existing file: PLAT_LOG_TRUNCATE for "O",
// PLAT_LOG_APPEND for "A", -1 for Esc.
static int AskAboutExisting(int channel) {
    LogFileSettings* s = SettingsOf(channel);
    char first[96];
    snprintf(first, sizeof first, "File %s already exists.", s->File);
    s->Logging = 0;
    MsgBox(6, first, "", "Do you want to :", "O - Overwrite it ?    ", "A - Append to it ?    ",
           "<Esc> - Cancel logging to it ?");
    for (;;) {
        int key = WaitKey();
        if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
        if (key == 'O' || key == 'A') {
            s->Logging = 1;
            ScrPut();
            return key == 'O' ? PLAT_LOG_TRUNCATE : PLAT_LOG_APPEND;
        }
        if (key == KEY_ESC) {
            ScrPut();
            return -1;
        }
        Beep();
    }
}

// How the channel's file is to be opened, advancing a numbered name past
// every file that exists, so that no earlier log is ever written over.
// Gives a PLAT_LOG_ value, or -1 when the channel stopped or was cancelled.
static int ChooseOpenMode(int channel, int silent, int taken) {
    LogFileSettings* s = SettingsOf(channel);
    for (;;) {
        int64_t length;
        const char* dot;
        if (!taken && !PlatFileSize(s->File, &length)) return PLAT_LOG_NEW;
        taken = 0;
        if (NumericExtension(s->File, &dot) >= 0) {
            SettingsDirty = 1;
            if (!FindExt(channel, 1)) return -1;
            continue;
        }
        if (silent) return PLAT_LOG_APPEND;
        int how = AskAboutExisting(channel);
        if (how < 0) LogStop(channel, "");
        return how;
    }
}

int LogOpen(int channel, int next, int silent) {
    if (!ValidChannel(channel)) return 0;
    LogChannelRec* c = &LogChannel[channel];
    LogFileSettings* s = SettingsOf(channel);
    if (!CloseChannelFile(channel)) {
        LogStop(channel, nullptr);
        return 0;
    }
    // A Logging value that is neither No nor Yes (a damaged settings file)
    // counts as No, as the form and the exit's warning take it.
    if (s->Logging > 1) {
        s->Logging = 0;
        SettingsDirty = 1;
    }
    if (s->Logging) {
        if (next) {
            const char* dot;
            if (NumericExtension(s->File, &dot) < 0) {
                LogStop(channel, "Output file full");
                return 0;
            }
            SettingsDirty = 1;
            if (!FindExt(channel, 1)) return 0;
        }
        int fd = -1, taken = 0;
        for (;;) {
            int how = ChooseOpenMode(channel, silent, taken);
            if (how < 0) return 0;
            fd = PlatOpenLog(s->File, how, LOG_FILE_MODE);
            if (fd >= 0) break;
            if (how == PLAT_LOG_NEW && errno == EEXIST) {   // made meanwhile, or a dangling link
                taken = 1;
                continue;
            }
            LogErrno = errno;
            LogStop(channel, nullptr);
            return 0;
        }
        int64_t length;
        int links;
        if (PlatSys.FileStatus(fd, &length, &links) != 0) {
            LogErrno = errno;
            PlatSys.Close(fd);
            LogStop(channel, nullptr);
            return 0;
        }
        c->Handle = fd;
        c->Size = length;
        c->SinceCommit = c->Unflushed = 0;
        c->DiskBehind = 0;
        c->Pending = 0;
        if (channel == 1) RequestEphemeris(0);
        if (channel == 3) RequestEphemeris(1);
    }
    c->FreeMB = (float)(FreeSpace(s->File) / MEGABYTE);
    return s->Logging;
}

// ---- write and commit ----------------------------------------------------------------

// Writes what is held and flushes the file to disk here; 0 with LogErrno
// set on failure.
static int CommitHere(int channel) {
    LogChannelRec* c = &LogChannel[channel];
    if (!FlushChannel(channel)) return 0;
    if (PlatSys.Fdatasync(c->Handle) != 0 && SyncFailed()) {
        LogErrno = errno;
        return 0;
    }
    c->SinceCommit = c->Unflushed = 0;
    return 1;
}

int LogCommit(int channel) {
    if (!ValidChannel(channel)) return 0;
    LogChannelRec* c = &LogChannel[channel];
    if (c->Handle < 0) return 0;
    return EndCommitBehind(c) && CommitHere(channel);
}

// The commit of the write path, once more than COMMIT_EARLY bytes were
// written since the last one started: what is held goes to the file and a
// flush to disk starts in the background, so that the program goes on while
// the disk works. While the last one still runs the program goes on too,
// until waiting for it is the only way to keep at most LOG_COMMIT_BYTES off
// the disk. Once the program had to wait (it writes faster than the disk
// flushes), the next few commits are made in place after LOG_COMMIT_BYTES,
// each wait for twice as many bytes; then in the background again.
// 0 with LogErrno set when the file could not be written or flushed.
static int CommitWhenDue(int channel) {
    LogChannelRec* c = &LogChannel[channel];
    if (c->Behind && !PlatSyncEnded(c->Behind) && c->Unflushed <= LOG_COMMIT_BYTES) return 1;
    if (!EndCommitBehind(c)) return 0;
    if (c->DiskBehind) {
        if (c->Unflushed <= LOG_COMMIT_BYTES) return 1;
        c->DiskBehind--;
        return CommitHere(channel);
    }
    if (c->SinceCommit <= COMMIT_EARLY) return 1;
    if (!FlushChannel(channel)) return 0;
    c->SinceCommit = 0;
    c->Behind = PlatSyncBehind(c->Handle);
    // No worker to be had: the flush is made here.
    return c->Behind ? 1 : CommitHere(channel);
}

int LogWrite(int channel, const void* data, int length) {
    if (!ValidChannel(channel) || length <= 0) return 0;
    LogChannelRec* c = &LogChannel[channel];
    LogFileSettings* s = SettingsOf(channel);
    if (!s->Logging || c->Handle < 0) return 0;
    // An empty file takes even a line longer than the limit, so that a tiny
    // limit can not run through the numbers with empty files.
    if (s->MaxSize > 0.0f && c->Size > 0 && (double)(c->Size + length) > (double)s->MaxSize * MEGABYTE) {
        if (!LogOpen(channel, 1, 0) || c->Handle < 0) return 0;
    }
    if (c->Pending + length > LOG_BUFFER_SIZE && !FlushChannel(channel)) {
        LogStop(channel, nullptr);
        return 0;
    }
    if (length > LOG_BUFFER_SIZE) {
        if (!WriteWholeLines(c, data, length, c->Size)) {
            LogStop(channel, nullptr);
            return 0;
        }
    } else {
        memcpy(c->Buffer + c->Pending, data, length);
        c->Pending += length;
    }
    c->Size += length;
    c->SinceCommit += length;
    c->Unflushed += length;
    if (c->SinceCommit > COMMIT_EARLY || c->Unflushed > LOG_COMMIT_BYTES) {
        if (!CommitWhenDue(channel)) {
            LogStop(channel, nullptr);
            return 0;
        }
    }
    return 1;
}

void LogFlushAll() {
    for (int ch = 0; ch < LOG_CHANNELS; ch++)
        if (LogChannel[ch].Pending > 0 && !FlushChannel(ch)) LogStop(ch, nullptr);
}

void LogClose(int channel) {
    if (ValidChannel(channel)) CloseChannelFile(channel);
}

void LogReopenAll() {
    for (int ch = 0; ch < LOG_CHANNELS; ch++) {
        if (!SettingsOf(ch)->Logging || LogChannel[ch].Handle < 0) continue;
        const char* dot;
        LogOpen(ch, NumericExtension(SettingsOf(ch)->File, &dot) >= 0, 1);
    }
}
