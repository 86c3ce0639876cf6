// Every file system call that tests may need to fail goes through this table,
// so that a test can swap one entry for a routine that returns an error.
#pragma once
#include <cstdint>
#include <sys/types.h>

struct PlatSysCalls {
    int     (*Open)(const char* path, int flags, int mode);
    ssize_t (*Read)(int fd, void* buf, size_t count);
    ssize_t (*Write)(int fd, const void* buf, size_t count);
    int     (*Close)(int fd);
    int     (*Rename)(const char* from, const char* to);
    int     (*Fdatasync)(int fd);
    int     (*FreeSpace)(const char* path, uint64_t* bytes);   // 0 on success, -1 and errno
    // Length and link count of an open file; 0 on success, -1 and errno.
    int     (*FileStatus)(int fd, int64_t* length, int* links);
    int     (*Truncate)(int fd, int64_t length);                 // 0 on success, -1 and errno
};
extern PlatSysCalls PlatSys;
void PlatSysReset();   // back to the real calls

// Conveniences over the table.
int     PlatFileSize(const char* path, int64_t* size);            // 1 when it exists
// What path names, links followed: PLAT_NO_FILE (errno ENOENT), a regular
// file (its size in *size), a folder or anything else (a device, a pipe),
// or -1 with errno when it cannot be looked at.
enum { PLAT_NO_FILE = 0, PLAT_REGULAR_FILE = 1, PLAT_FOLDER = 2, PLAT_OTHER_FILE = 3 };
int     PlatFileKind(const char* path, int64_t* size);
// The file that path names once every symbolic link in its last part is
// followed (a dangling link gives the file it would create); 0 and errno
// (ELOOP, ENAMETOOLONG) when it cannot be told.
int     PlatResolveLinks(const char* path, char* out, int size);
int     PlatReadWholeFile(const char* path, void* buf, int size); // bytes read, -1 on error
// Opens an existing file for reading, byte for byte, through the table; gives
// the handle (read with PlatSys.Read, closed with PlatSys.Close), or -1 with errno.
int     PlatOpenRead(const char* path);
// Reads up to count bytes, going on after an interrupted call; gives the
// bytes read, 0 at the end of the file, -1 with errno on a read error.
ssize_t PlatReadSome(int fd, void* buf, size_t count);
// Write a file through a temporary file and a rename; mode for a new file.
// A symbolic link is kept: its target is written, as editors do.
int     PlatWriteFileAtomic(const char* path, const void* buf, int size, int mode);
const char* PlatErrorText(int err);    // the system's text for an errno value

// Log files. How an existing name is treated when a log file is opened for writing:
// PLAT_LOG_NEW fails with EEXIST (an existing file is never touched),
// PLAT_LOG_APPEND adds at its end, PLAT_LOG_TRUNCATE empties it. A missing
// file is created with mode. Writes never block: a pipe or device that
// takes nothing more fails them. Gives the handle, or -1 with errno.
enum { PLAT_LOG_NEW = 0, PLAT_LOG_APPEND = 1, PLAT_LOG_TRUNCATE = 2 };
int     PlatOpenLog(const char* path, int how, int mode);
// Writes all count bytes, going on after short writes; gives 1, or 0 with
// errno (a short write that ends with no error counts as ENOSPC). *written
// holds the bytes that reached the file in either case.
int     PlatWriteAll(int fd, const void* buf, int count, int* written);
// 1 while an open file still has a name in its directory.
int     PlatFileNamed(int fd);

// Flushes to disk in the background: a worker thread runs the table's
// Fdatasync on a duplicate of the handle while the caller goes on writing to
// the file; the flush covers at least every byte written before it started.
// Flushes are made one after another. Gives the flush, or nullptr with errno
// when it could not be started.
struct PlatSyncRec;
PlatSyncRec* PlatSyncBehind(int fd);
// 0: no flush is made in the background, and PlatSyncBehind gives nullptr
// (its callers then flush in place). For a harness that keeps the program's
// state and wants no thread that lives outside it. 1 as a rule.
extern int PlatSyncInBackground;
// 1 once the flush has ended (a null flush has), without waiting.
int PlatSyncEnded(PlatSyncRec* sync);
// Waits for the flush to end and frees it; gives 1 when it succeeded, or 0
// with the errno of its Fdatasync. A null flush gives 1.
int PlatSyncEnd(PlatSyncRec* sync);
