// File system calls through one table so that tests can make them fail.
#include "platform/files.h"
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>

static int RealOpen(const char* path, int flags, int mode) { return open(path, flags, mode); }
static int RealFreeSpace(const char* path, uint64_t* bytes) {
    struct statvfs st;
    if (statvfs(path, &st) != 0) return -1;
    *bytes = (uint64_t)st.f_bavail * (uint64_t)st.f_frsize;
    return 0;
}

static int RealFileStatus(int fd, int64_t* length, int* links) {
    struct stat st;
    if (fstat(fd, &st) != 0) return -1;
    *length = st.st_size;
    *links = (int)st.st_nlink;
    return 0;
}

static int RealTruncate(int fd, int64_t length) { return ftruncate(fd, (off_t)length); }

static const PlatSysCalls RealCalls = {RealOpen, read, write, close, rename, fdatasync, RealFreeSpace,
                                       RealFileStatus, RealTruncate};
PlatSysCalls PlatSys = RealCalls;

void PlatSysReset() { PlatSys = RealCalls; }

int PlatFileSize(const char* path, int64_t* size) {
    struct stat st;
    if (stat(path, &st) != 0) return 0;
    *size = st.st_size;
    return 1;
}

int PlatOpenRead(const char* path) { return PlatSys.Open(path, O_RDONLY | O_CLOEXEC, 0); }

ssize_t PlatReadSome(int fd, void* buf, size_t count) {
    for (;;) {
        ssize_t n = PlatSys.Read(fd, buf, count);
        if (n >= 0 || errno != EINTR) return n;
    }
}

int PlatFileKind(const char* path, int64_t* size) {
    struct stat st;
    if (stat(path, &st) != 0) return errno == ENOENT ? PLAT_NO_FILE : -1;
    *size = st.st_size;
    if (S_ISREG(st.st_mode)) return PLAT_REGULAR_FILE;
    return S_ISDIR(st.st_mode) ? PLAT_FOLDER : PLAT_OTHER_FILE;
}

enum { LINK_HOPS_MAX = 40 };   // as the kernel allows

int PlatResolveLinks(const char* path, char* out, int size) {
    if (snprintf(out, size, "%s", path) >= size) { errno = ENAMETOOLONG; return 0; }
    for (int hop = 0; hop < LINK_HOPS_MAX; hop++) {
        char target[4096];
        ssize_t n = readlink(out, target, sizeof target - 1);
        if (n < 0) return 1;   // not a link (or nothing there): this is the file
        target[n] = 0;
        if (target[0] == '/') {
            if (snprintf(out, size, "%s", target) >= size) { errno = ENAMETOOLONG; return 0; }
            continue;
        }
        // A relative target counts from the link's own folder.
        char* slash = strrchr(out, '/');
        int keep = slash ? (int)(slash - out) + 1 : 0;
        if (keep + n >= size) { errno = ENAMETOOLONG; return 0; }
        memcpy(out + keep, target, (size_t)n + 1);
    }
    errno = ELOOP;
    return 0;
}

int PlatReadWholeFile(const char* path, void* buf, int size) {
    int fd = PlatSys.Open(path, O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) return -1;
    int total = 0;
    while (total < size) {
        ssize_t r = PlatSys.Read(fd, (char*)buf + total, size - total);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) { int e = errno; PlatSys.Close(fd); errno = e; return -1; }
        if (r == 0) break;
        total += (int)r;
    }
    PlatSys.Close(fd);
    return total;
}

// Writes path.tmp, flushes it to disk and renames it over path, so that a
// crash during the write never leaves a short file behind.
int PlatWriteFileAtomic(const char* linkPath, const void* buf, int size, int mode) {
    char path[4096], tmp[4200];
    if (!PlatResolveLinks(linkPath, path, sizeof path)) return 0;
    if (snprintf(tmp, sizeof tmp, "%s.tmp", path) >= (int)sizeof tmp) { errno = ENAMETOOLONG; return 0; }
    int fd = PlatSys.Open(tmp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return 0;
    fchmod(fd, mode);
    int done = 0;
    while (done < size) {
        ssize_t w = PlatSys.Write(fd, (const char*)buf + done, size - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) { int e = w < 0 ? errno : ENOSPC; PlatSys.Close(fd); unlink(tmp); errno = e; return 0; }
        done += (int)w;
    }
    if (PlatSys.Fdatasync(fd) != 0 && errno != EINVAL) {
        int e = errno; PlatSys.Close(fd); unlink(tmp); errno = e; return 0;
    }
    if (PlatSys.Close(fd) != 0) { int e = errno; unlink(tmp); errno = e; return 0; }
    if (PlatSys.Rename(tmp, path) != 0) { int e = errno; unlink(tmp); errno = e; return 0; }
    return 1;
}

const char* PlatErrorText(int err) { return strerror(err); }

int PlatOpenLog(const char* path, int how, int mode) {
    // Non-blocking, so that a log named after a pipe or a device whose reader
    // stalls fails its write instead of holding the program (no effect on files).
    int flags = O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (how == PLAT_LOG_NEW) flags |= O_EXCL;
    else if (how == PLAT_LOG_APPEND) flags |= O_APPEND;
    else flags |= O_TRUNC;
    int fd;
    do fd = PlatSys.Open(path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int PlatWriteAll(int fd, const void* buf, int count, int* written) {
    int done = 0;
    while (done < count) {
        ssize_t w = PlatSys.Write(fd, (const char*)buf + done, count - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            if (w == 0) errno = ENOSPC;
            *written = done;
            return 0;
        }
        done += (int)w;
    }
    *written = done;
    return 1;
}

int PlatFileNamed(int fd) {
    int64_t length;
    int links;
    if (PlatSys.FileStatus(fd, &length, &links) != 0) return 1;   // can not tell: assume it is
    return links > 0;
}

// ---- flushes behind ---------------------------------------------------------------

// One flush: its own handle on the file, so that the caller may close or
// reopen its handle meanwhile, and the table's call as it was when the flush
// started (the worker never reads the table, which tests change).
struct PlatSyncRec {
    PlatSyncRec* Next;          // the queue of flushes waiting for the worker
    int Fd;
    int (*Sync)(int fd);
    int Result;                 // the call's result
    int Error;                  // its errno
    std::atomic<int> Ended;     // set (release) once Result and Error hold
};

// One worker thread makes the flushes of every file in turn. Its record is
// made once and never freed, so that it outlives every caller; a caller
// waits on Finished for a flush of its own.
struct SyncWorker {
    pthread_mutex_t Lock;
    pthread_cond_t Queued;
    pthread_cond_t Finished;
    PlatSyncRec* First;
    PlatSyncRec* Last;
};
static SyncWorker* Worker;

enum { SYNC_STACK_BYTES = 262144 };  // the worker makes one call at a time (room for the sanitizers)

static void* SyncLoop(void* arg) {
    SyncWorker* w = (SyncWorker*)arg;
    pthread_mutex_lock(&w->Lock);
    for (;;) {
        while (!w->First) pthread_cond_wait(&w->Queued, &w->Lock);
        PlatSyncRec* s = w->First;
        w->First = s->Next;
        if (!w->First) w->Last = nullptr;
        pthread_mutex_unlock(&w->Lock);
        s->Result = s->Sync(s->Fd);
        s->Error = errno;
        close(s->Fd);
        pthread_mutex_lock(&w->Lock);
        s->Ended.store(1, std::memory_order_release);
        pthread_cond_broadcast(&w->Finished);
    }
    return nullptr;
}

// The worker, started on first use; nullptr with errno when it can not be.
static SyncWorker* StartWorker() {
    if (Worker) return Worker;
    SyncWorker* w = new SyncWorker();
    pthread_mutex_init(&w->Lock, nullptr);
    pthread_cond_init(&w->Queued, nullptr);
    pthread_cond_init(&w->Finished, nullptr);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, SYNC_STACK_BYTES);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // The worker takes no asynchronous signals: they stay with the main
    // thread, whose handlers expect them.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    pthread_t thread;
    int err = pthread_create(&thread, &attr, SyncLoop, w);
    pthread_sigmask(SIG_SETMASK, &old, 0);
    pthread_attr_destroy(&attr);
    if (err != 0) {
        delete w;
        errno = err;
        return nullptr;
    }
    Worker = w;
    return w;
}

int PlatSyncInBackground = 1;

PlatSyncRec* PlatSyncBehind(int fd) {
    if (!PlatSyncInBackground) return nullptr;
    SyncWorker* w = StartWorker();
    if (!w) return nullptr;
    int dup = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (dup < 0) return nullptr;
    PlatSyncRec* s = new PlatSyncRec();
    s->Fd = dup;
    s->Sync = PlatSys.Fdatasync;
    pthread_mutex_lock(&w->Lock);
    if (w->Last) w->Last->Next = s; else w->First = s;
    w->Last = s;
    pthread_cond_signal(&w->Queued);
    pthread_mutex_unlock(&w->Lock);
    return s;
}

int PlatSyncEnded(PlatSyncRec* s) { return !s || s->Ended.load(std::memory_order_acquire); }

int PlatSyncEnd(PlatSyncRec* s) {
    if (!s) return 1;
    if (!s->Ended.load(std::memory_order_acquire)) {
        pthread_mutex_lock(&Worker->Lock);
        while (!s->Ended.load(std::memory_order_relaxed)) pthread_cond_wait(&Worker->Finished, &Worker->Lock);
        pthread_mutex_unlock(&Worker->Lock);
    }
    int ok = s->Result == 0;
    int e = s->Error;
    delete s;
    if (!ok) errno = e;
    return ok;
}
