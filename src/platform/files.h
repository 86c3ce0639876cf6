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
};
extern PlatSysCalls PlatSys;
void PlatSysReset();   // back to the real calls

// Conveniences over the table.
int     PlatFileSize(const char* path, int64_t* size);            // 1 when it exists
int     PlatReadWholeFile(const char* path, void* buf, int size); // bytes read, -1 on error
// Write a file through a temporary file and a rename; mode for a new file.
int     PlatWriteFileAtomic(const char* path, const void* buf, int size, int mode);
const char* PlatErrorText(int err);    // the system's text for an errno value
