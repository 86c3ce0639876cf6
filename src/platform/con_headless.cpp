// The headless back end: renders nothing and reads no keys. Tests read the
// cells and pixels of ConScreen directly and feed keys through the key queue.
#include "platform/con_internal.h"

static int  HeadlessStart(int, int, const char*) { return 1; }
static void HeadlessNothing() {}
static void HeadlessFlush(int) {}
static int  HeadlessReadKey(int*) { return KEY_READ_NONE; }
static int  HeadlessKeyFd() { return -1; }

const ConBackendOps HeadlessBackendOps = {
    HeadlessStart, HeadlessNothing, HeadlessFlush, HeadlessNothing,
    HeadlessNothing, HeadlessNothing, HeadlessNothing, HeadlessReadKey, HeadlessKeyFd,
};
