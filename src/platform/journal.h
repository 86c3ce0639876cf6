// Lines for an unattended program's standard error: the program's name and
// one message, made safe to store (code page 437 as UTF-8, control bytes as
// "?", so that no escape sequence ever reaches the output). When standard
// error is the journal (JOURNAL_STREAM set) each line starts with its syslog
// priority, "<3>" for an error, "<4>" a warning, "<6>" information (the
// variable names the device and inode of the journal's stream, which must be
// standard error's).
#pragma once

enum { PLAT_LINE_ERROR = 3, PLAT_LINE_WARNING = 4, PLAT_LINE_INFO = 6 };
enum { PLAT_LINE_MAX = 1024 };   // longer messages are cut

// The name each line starts with (the program's base name).
void PlatLineProgram(const char* name);
// Writes one line to standard error in a single write, so that lines of a
// signal report and of the program never interleave.
void PlatWriteLine(int priority, const char* text);
// The line as PlatWriteLine would write it, into out (size bytes, at least 16).
void PlatFormatLine(char* out, int size, int priority, const char* text);
