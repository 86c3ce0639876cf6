// The orderly exit: writes a still-dirty settings block, restores both ports,
// gives the terminal back and reports ports whose settings could not be put back.
#include "app/shutdown.h"
#include "app/settings.h"
#include "platform/console.h"
#include "serial/uart.h"
#include <stdlib.h>

void ExitProgram() {
    if (SettingsDirty) {
        SettingsDirty = 0;
        ApplySettings();
        WriteSettings();
    }
    RestorePortByIndex(0);
    RestorePortByIndex(1);
    ConStop();
    ReportSerialVectors();
    exit(0);
}
