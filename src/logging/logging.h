// Log files, the logging screens and the full-screen data views.
// The five log channels record what passes on the ports: every received line
// goes to the channel chosen for it, every sentence sent to the control log of
// its port (with "$" made ">"), and in the Integrity Monitor program the
// statistics records go to channel 4. A file with a numeric extension is
// followed by the next number (.000 .. .999) when it reaches its size limit.
#pragma once
#include <cstdint>

#include "app/settings.h"

struct FldDesc;
struct PlatSyncRec;

enum { LOG_LINE_SIZE = 256 };            // a received line is written in pieces of at most this
// At most this many bytes of a file are not yet on disk: a flush to disk
// starts in the background after half of it or more (once the one before has
// ended), and the program waits for the disk only when a flush has not ended
// by the time it would leave more than this many bytes unflushed.
enum { LOG_COMMIT_BYTES = 100000 };
enum { LOG_BUFFER_SIZE = 32768 };        // bytes held before they are written to the file
enum { LOG_NAME_MAX = 40 };              // longest file name the settings field keeps

struct LogChannelRec {
    int      Handle;          // -1 while no file is open
    int64_t  Size;            // bytes in the file: its length when opened, then counted
    int32_t  SinceCommit;     // bytes written since the last commit started
    int32_t  Unflushed;       // bytes written since the start of the last commit that ended
    int32_t  DiskBehind;      // commits still to be made in place after a wait for one
    PlatSyncRec* Behind;      // the commit running in the background, or nullptr
    float    FreeMB;          // free space where the file lives, megabytes of 1,048,576 bytes
    int      Pending;         // bytes of Buffer not yet written to the file
    unsigned char Buffer[LOG_BUFFER_SIZE];
};
extern LogChannelRec LogChannel[LOG_CHANNELS];

// (Re)opens the channel's file; gives its Logging value afterwards (1 logging).
// next = 1: the file with the next number (size limit reached); silent = 1:
// an existing file without a numeric extension is appended to without asking.
int  LogOpen(int channel, int next, int silent);
// Gives 1 when the bytes were taken for the file, 0 when the channel is not
// logging or the file could not be written (the channel is then stopped).
int  LogWrite(int channel, const void* data, int length);
// Writes what is held and flushes the file to disk, waiting for it; 0 on failure.
int  LogCommit(int channel);
// Stops the channel and tells the operator why: text nullptr shows the
// system's text for the failure, "" shows nothing.
void LogStop(int channel, const char* text);
// Gives 1 when the file name has a numeric extension; writes it with three
// digits and, with advance = 1, counts it up (stopping the channel at 1000).
int  FindExt(int channel, int advance);
// Free bytes of the file system that holds the file name; 0 when it can not be asked.
uint64_t FreeSpace(const char* fileName);
// One line at most from the port's receive ring (reader B) to its channel.
void LogReceived(int port);
// Free space once a minute and the COM error count, into the open logging form.
void LogStatus(int channel, int port, FldDesc* form);
// The "PC communications buffer overflow" box when receive data were lost.
void LogOverflowReport();
// Writes what every channel holds to its file.
void LogFlushAll();
// Closes the channel's file (at exit); the setting stays as it is.
void LogClose(int channel);
// Closes every logging channel's file and opens it again, a numbered file
// on its next number, another name afresh at its end (after a log rotation
// moved it away); everything held is written to the old file first.
void LogReopenAll();
// Before the command shell: everything received so far goes to the files and
// they are flushed to disk. After it: the partial lines are dropped, since
// what arrived meanwhile is thrown away.
void LogSuspend();
void LogResume();
// Drops the partial lines held for each port (tests, the shell).
void LogResetLines();

// The logging screens (menu actions) and the channel set-up they share with
// the integrity monitor's logging screen.
int  CduLoggingScreen(int16_t);
int  RawLoggingScreen(int16_t);
void LogChannelSetup(int channel, FldDesc* form);
// While a logging form is open the background cycle runs LogStatus for it;
// a screen of another part sets its own channel, port and form here (form
// nullptr: none).
void LogStatusTarget(int channel, int port, FldDesc* form);

// The full-screen data views (F5 and F6).
void DataView(int port, int channel, int filter, int want);
void CduDataView();
void RawDataView();

// Puts this subsystem's routines into the program's seams (decoders, menu
// actions, background-cycle hooks). Run once at start-up, after the receiver
// data's own registration and before the settings are read.
void LoggingInit();
