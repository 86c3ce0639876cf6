// The settings file of any size and content: read at start-up, applied, and
// shown by the title bar, the PC setup screen and the About box, with
// simulated units on the ports that the file selects, whose positions meet
// the file's way point and (in the IM program) its truth position and
// thresholds. Built twice, for the CDU program and for the Integrity Monitor.
#include "harness.h"
#include "app/mode.h"
#include "tui/keys.h"

int16_t ImMode = FUZZ_IM_MODE;

// Program time (10 ms per idle wait) for the units' positions to meet the
// file's way point, truth position and thresholds.
enum { SETTLE_IDLES = 400 };

// Into PC Setup and through its fields, out again, the About box, the
// channel status display.
static const int Visit[] = {
    'P', KEY_ENTER, KEY_TAB, KEY_TAB, KEY_TAB, KEY_TAB, KEY_TAB, KEY_TAB, KEY_TAB, KEY_ESC,
    'A', KEY_ENTER, KEY_ESC, KEY_F2, KEY_ESC,
};

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string file((const char*)data, size);
    FuzzScript s;
    s.SimulatedUnits = 1;
    s.SettingsFile = &file;
    s.Keys.assign(Visit, Visit + sizeof Visit / sizeof Visit[0]);
    s.MinIdle = SETTLE_IDLES;
    FuzzRunProgram(s);
    return 0;
}
