// Key reading without waiting, from the terminal or a test's key queue.
// Keys arrive as the system's key codes: characters 1..255 as themselves,
// extended keys as the negative DOS scan code (F1 -59, Up -72, ...).
#pragma once

// The next key code, or 0 when none waits. Never blocks.
int  PlatKeyPoll();
// 1 when a key waits (terminal input or queued), without reading it.
int  PlatKeyWaiting();
// Test key queue: keys pushed here are read before the terminal.
void PlatKeyQueuePush(int code);
void PlatKeyQueueClear();
int  PlatKeyQueueCount();
// The file descriptor to wait on for terminal input, -1 when headless.
int  PlatKeyFd();
// Terminal input may be waiting (the idle wait saw it, a window change or a
// resume came): the next key poll reads the terminal. Without it a key poll
// makes no system call, but for a look at the terminal every few
// milliseconds while the program is busy. Async-signal-safe.
void PlatKeyInputArrived();
// The idle wait has just watched the terminal and seen nothing.
void PlatKeyInputChecked();
// A background pass ended with work pending, so no idle wait watches the
// terminal: key polls look at it every few milliseconds meanwhile.
void PlatKeyBusy();
// 1 when the terminal may hold unread input (the idle wait then reads it
// into the look-ahead instead of waiting on it).
int  PlatKeyInputMaybe();
// Milliseconds until the first queued test key becomes readable; -1 when
// the queue is empty.
long long PlatKeyQueueDueIn();
// The terminal bell.
void PlatBell();

// The system key code of a key as the terminal library reports it (a
// character, or a function key code when isFunction is set); 0 for a key the
// system does not know. Ctrl-C, Ctrl-Z and Ctrl-L come as 3, 26 and 12 here;
// PlatKeyPoll acts on them.
int  PlatMapTerminalKey(int isFunction, int value);
// The code of Esc followed at once by the character ch (Alt-X), 0 if none.
int  PlatMapAltKey(int ch);
// Suspend (Ctrl-Z or SIGTSTP, acted on by the key poll): the terminal goes
// back to the shell and the process stops until it is continued; then
// PlatResumeHook runs, so that the system drops what arrived meanwhile and
// restarts its silence deadlines. PlatStopCall, when set, stands in for the
// stop (tests); without it the headless console does not suspend.
extern void (*PlatResumeHook)();
extern void (*PlatStopCall)();
// Test key queue: a key that becomes readable once PlatMillis() reaches atMs
// (so that a test can answer a box that first discards waiting keys).
void PlatKeyQueuePushAt(int code, long long atMs);
