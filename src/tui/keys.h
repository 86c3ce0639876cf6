// Keyboard input with a push-back stack, the poll that serves the global hot
// keys, the waits that keep the background cycle running, the beep, and the
// centred message boxes with their error variants.
#pragma once
#include <cstdint>

enum {
    KEY_BS = 8, KEY_TAB = 9, KEY_CTRL_L = 12, KEY_ENTER = 13, KEY_ESC = 27,
    KEY_SHIFT_TAB = -15, KEY_ALT_X = -45,
    KEY_F1 = -59, KEY_F2 = -60, KEY_F3 = -61, KEY_F4 = -62, KEY_F5 = -63,
    KEY_F6 = -64, KEY_F7 = -65, KEY_F8 = -66, KEY_F9 = -67, KEY_F10 = -68,
    KEY_HOME = -71, KEY_UP = -72, KEY_PGUP = -73, KEY_LEFT = -75, KEY_RIGHT = -77,
    KEY_END = -79, KEY_DOWN = -80, KEY_PGDN = -81, KEY_INS = -82, KEY_DEL = -83
};
enum { PUSHBACK_SIZE = 3, BOX_LINES_MAX = 7, BOX_LINE_WIDTH = 76 };

extern int SendFlag;
extern int RecvFlag;

int  GetKey();
void UNGETCH2(int key);
int  KeyReady();
// Keys on the push-back stack, waiting to be read again (and the answer an
// unattended program's open box waits for).
int  KeysPushedBack();
// 1 when KeyReady was asked since the last call (the wait that runs the
// background cycle reads keys); clears the mark.
int  KeyReaderTake();
int  WaitKey();
int  WaitKeyFor(float seconds);
// Runs the background cycle until any key comes, hot keys included, and
// gives it without serving it (boxes that any key closes).
int  WaitAnyKey();
// F1: the keys of the screen beneath (KeyTopic), the keys that work
// anywhere and how to quit, in a box that any key closes.
void KeyHelp();
void Beep();
void HotKeyPopup(int key, void (*routine)());
int  VWINBOX(int n, char lines[][BOX_LINE_WIDTH + 1]);
int  MsgBox(int n, ...);                  // n const char* lines
int  ErrorBox(const char* text);
int  ErrorBox2(const char* text1, const char* text2);
// One box line of before + path + after. When it is wider than a box line,
// the path loses its beginning (shown as "...") so that its end and the text
// after it (the system's reason) stay whole. out needs BOX_LINE_WIDTH + 1.
void FitPathLine(char* out, const char* before, const char* path, const char* after);

// An unattended program (no operator, nothing on a screen): every message box
// is also given to BoxLineHook as one line (its lines joined, the key prompts
// left out), and a box that asks for a key gets the answer that keeps data
// (No to a y/n question, Append for an existing log file, Esc otherwise),
// which the line names. The answer comes to the box's own wait, after one
// background cycle, so that a box that first discards waiting keys gets it.
extern int Unattended;
extern void (*BoxLineHook)(int priority, const char* text);   // PlatWriteLine
// The line and priority of a box of n lines, and the key that answers it (0:
// the box asks for none); what VWINBOX reports. out needs PLAT_LINE_MAX bytes.
int  UnattendedBoxLine(int n, char lines[][BOX_LINE_WIDTH + 1], char* out, int size, int* key);

// The cycle that the waits of this module run: BackgroundCycle, or a test's own.
extern void (*KeyWaitCycle)();
// Beeps given so far (tests count them).
extern int BeepCount;

// Screens opened by the hot keys; later parts of the program set them.
extern void (*ChannelStatusPopup)();     // F2
extern void (*CduDataViewPopup)();       // F5
extern void (*RawDataViewPopup)();       // F6
extern void (*ModemTerminalPopup)();     // F8
extern void (*LinkStatusPopup)();        // F3
