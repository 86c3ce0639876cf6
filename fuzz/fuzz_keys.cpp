// Key sequences through the main menu and every screen that it opens, with
// simulated units answering on the ports, so that the screens hold real
// data. The operator presses the input's keys and then Esc until the main
// menu is back. Built twice, for the CDU program and for the Integrity
// Monitor program.
//
// Input: byte 0 holds options (its low 6 bits 1: first run, without a
// settings file, so that the PC setup screen opens first; the program then
// starts for this input alone); every further byte is one key.
#include "harness.h"
#include "app/mode.h"

int16_t ImMode = FUZZ_IM_MODE;

enum { KEYS_MAX = 1000 };

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    FuzzScript s;
    s.SimulatedUnits = 1;
    s.FirstRun = (data[0] & 0x3F) == 1;
    for (size_t i = 1; i < size && s.Keys.size() < KEYS_MAX; i++) s.Keys.push_back(FuzzKeyOfByte(data[i]));
    FuzzRunProgram(s);
    return 0;
}
