// Faults planted on purpose in builds of the receive and keys targets of
// their own, for the test that the targets still find what they are meant
// to find, and fast (tools/fuzz --planted): a decoder that traps on one
// sentence (a dilution report that holds the word PLANTED divides by zero,
// with the program's floating-point traps armed) and a screen that
// overflows the save stack on one key (the Dos Shell item, then Enter).
#include "harness.h"

#include <cstring>

#include "app/menu.h"
#include "platform/keyboard.h"
#include "protocol/dispatch.h"
#include "tui/keys.h"
#include "tui/screen.h"

enum { PLANTED_BOXES = 7 };   // one more than the save stack holds

static SentenceDecoder RealDilutions;
static volatile double Zero = 0;

static void TrappingDilutions(const char* line, char* fields[], int count, int flags, int port) {
    if (strstr(line, "PLANTED")) {
        volatile double trap = 1.0 / Zero;
        (void)trap;
    }
    RealDilutions(line, fields, count, flags, port);
}

static int OverflowingScreen(int16_t) {
    ScrSave(10, 10, 12, 30);
    int key = WaitKey();
    if (key == KEY_ENTER)
        for (int i = 1; i < PLANTED_BOXES; i++) ScrSave(10, 10, 12, 30);
    ScrPut();
    return 1;
}

// FUZZ_PLANT (set per target) 1: the decoder (the receive target); 2: the screen (the keys target).
static void PlantFaults() {
    if (FUZZ_PLANT == 1) {
        if (DilutionsDecoder != TrappingDilutions) RealDilutions = DilutionsDecoder;
        DilutionsDecoder = TrappingDilutions;
    } else {
        MenuActions[ACT_DOS_SHELL] = OverflowingScreen;
    }
}

static struct Planting { Planting() { FuzzAfterStartUpHook = PlantFaults; } } PlantedOnce;
