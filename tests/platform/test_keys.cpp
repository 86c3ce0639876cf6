// Key codes: the terminal library's keys to the system's codes, Alt-X, and
// the test key queue on the headless back end.
#include <gtest/gtest.h>
#include <curses.h>
#include "platform/console.h"
#include "platform/keyboard.h"

namespace {

// Checks how terminal input becomes the program's key codes and how the test key queue hands them
// out. The mapping tests call functions that take a value and return a code, with 0 for a key that
// means nothing. The queue tests work on one queue shared by the whole process, so those that
// count keys clear it first. Keys are pushed, then polled in the same order, and an empty queue
// answers 0.
struct MapCase { const char* label; int isFunction; int value; int want; };
const MapCase MapCases[] = {
    {"F1",             1, KEY_F(1), -59},
    {"F2",             1, KEY_F(2), -60},
    {"F5",             1, KEY_F(5), -63},
    {"F10",            1, KEY_F(10), -68},
    {"Home",           1, KEY_HOME, -71},
    {"keypad Home",    1, KEY_A1, -71},
    {"vt220 Home",     1, KEY_FIND, -71},
    {"Up",             1, KEY_UP, -72},
    {"PgUp",           1, KEY_PPAGE, -73},
    {"Left",           1, KEY_LEFT, -75},
    {"Right",          1, KEY_RIGHT, -77},
    {"End",            1, KEY_END, -79},
    {"vt220 End",      1, KEY_SELECT, -79},
    {"Down",           1, KEY_DOWN, -80},
    {"PgDn",           1, KEY_NPAGE, -81},
    {"Ins",            1, KEY_IC, -82},
    {"Del",            1, KEY_DC, -83},
    {"Shift-Tab",      1, KEY_BTAB, -15},
    {"Backspace key",  1, KEY_BACKSPACE, 8},
    {"keypad Enter",   1, KEY_ENTER, 13},
    {"unknown key",    1, KEY_MOUSE, 0},
    {"letter",         0, 'a', 'a'},
    {"Enter",          0, '\r', 13},
    {"line feed",      0, '\n', 13},
    {"Ctrl-H",         0, 8, 8},
    {"DEL byte",       0, 127, 8},
    {"Tab",            0, 9, 9},
    {"Esc",            0, 27, 27},
    {"Ctrl-C",         0, 3, 3},
    {"Ctrl-L",         0, 12, 12},
    {"NUL",            0, 0, 0},
    {"degree sign",    0, 0x00B0, 0xF8},
    {"u umlaut",       0, 0x00FC, 0x81},
    {"no-break space", 0, 0x00A0, 0xFF},
    {"smiley glyph is not Ctrl-A", 0, 0x263A, 0},
    {"not in the set", 0, 0x4E2D, 0},
};

TEST(Keys, TerminalKeysMapToSystemCodes) {
    for (const MapCase& c : MapCases)
        EXPECT_EQ(PlatMapTerminalKey(c.isFunction, c.value), c.want) << c.label;
}

TEST(Keys, EscapeThenXIsAltX) {
    // A second Esc (27) or a letter other than x gives 0, so the pair is no key.
    struct { int ch, want; } cases[] = {{'x', -45}, {'X', -45}, {'y', 0}, {27, 0}};
    for (auto& c : cases) EXPECT_EQ(PlatMapAltKey(c.ch), c.want) << c.ch;
}

TEST(Keys, QueueGivesKeysInOrderThenNothing) {
    // An earlier test may have left keys behind, and the counts below need an empty queue.
    PlatKeyQueueClear();
    EXPECT_EQ(PlatKeyWaiting(), 0);
    const int keys[] = {'A', -72, 13, 27, -45};
    for (int k : keys) PlatKeyQueuePush(k);
    EXPECT_EQ(PlatKeyQueueCount(), 5);
    EXPECT_EQ(PlatKeyWaiting(), 1);
    for (int k : keys) EXPECT_EQ(PlatKeyPoll(), k);
    EXPECT_EQ(PlatKeyPoll(), 0);
    EXPECT_EQ(PlatKeyWaiting(), 0);
}

TEST(Keys, QueueKeepsWhatFitsAndClears) {
    PlatKeyQueueClear();
    // The values run from 1 to 200 and never reach 0, which a poll gives for an empty queue. Of
    // the 1100 pushes the first 1024 stay and the last 76 are dropped.
    for (int i = 0; i < 1100; i++) PlatKeyQueuePush(1 + i % 200);
    EXPECT_EQ(PlatKeyQueueCount(), 1024);
    EXPECT_EQ(PlatKeyPoll(), 1);
    PlatKeyQueuePush(7);   // wraps around the ring
    EXPECT_EQ(PlatKeyQueueCount(), 1024);
    // One key is already taken, so these 1022 polls leave two: push number 1023, whose value is 1
    // + 23 = 24, and the 7 that went into the freed place.
    for (int i = 1; i < 1023; i++) PlatKeyPoll();
    EXPECT_EQ(PlatKeyPoll(), 1 + 1023 % 200);
    EXPECT_EQ(PlatKeyPoll(), 7);
    // A key is put in first so that the clear has something to remove.
    PlatKeyQueuePush(5);
    PlatKeyQueueClear();
    EXPECT_EQ(PlatKeyQueueCount(), 0);
    EXPECT_EQ(PlatKeyPoll(), 0);
}

TEST(Keys, HeadlessHasNoTerminal) {
    ASSERT_EQ(ConBackend(), CON_BACKEND_HEADLESS);
    EXPECT_EQ(PlatKeyFd(), -1);
    PlatBell();
    PlatKeyQueuePush(3);   // queued codes are not acted on: Ctrl-C stays a key
    EXPECT_EQ(PlatKeyPoll(), 3);
}

}  // namespace
