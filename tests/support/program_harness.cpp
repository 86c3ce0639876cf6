// The just-started program state of the whole-program tests (see program_harness.h).
#include "program_harness.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "protocol/Request.h"
#include "protocol/framing.h"
#include "receiver/ident.h"
#include "receiver/state.h"
#include "serial/uart.h"
#include "simdevice.h"

// Resets the shared parts first, from the rings to the receiver state, then goes through both
// ports to blank the unit's identity and tables, zero IdentState and drop any sentence half
// assembled.
void FreshProgramState() {
    RingsAllocate();
    PlatClockSet(0);
    PlatKeyQueueClear();
    RestorePortByIndex(0);
    RestorePortByIndex(1);
    SimDevicesForget();
    ReceiverStateInit();
    for (int p = 0; p < 2; p++) {
        BlankUnitIdent(p);
        ClearUnitTables(p);
        IdentState[p] = 0;
        ResetSentenceAssembly(p);
    }
}
