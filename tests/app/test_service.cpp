// The status line of a port in an unattended program: its state as the
// device and the unit's silence give it.
#include <gtest/gtest.h>

#include <string>

#include "app/mode.h"
#include "app/service.h"
#include "app/settings.h"
#include "receiver/state.h"
#include "serial/uart.h"

// Each row sets the mode, two flags of the port and the unit's silence flag, all of them globals.
// The last row sets CommLost yet wants "device open": with ImMode 0, port 1 is a data port and its
// silence is not reported as lost communication.
TEST(ServiceStatus, PortStateByDeviceAndSilence) {
    struct Case { const char* label; int im, port, initialised, lost, commLost; const char* want; };
    static const Case Cases[] = {
        {"no device",                 0, 0, 0, 0, 0, "port 0 (Navigator, COM1): no device"},
        {"device went away",          1, 0, 1, 1, 0, "port 0 (Navigator, COM1): device gone, reopening"},
        {"unit silent",               1, 1, 1, 0, 1, "port 1 (Reference Station, COM2): communication lost"},
        {"unit heard",                1, 1, 1, 0, 0, "port 1 (Reference Station, COM2): communication ok"},
        {"CDU data port, no silence", 0, 1, 1, 0, 1, "port 1 (data port, COM2): device open"},
    };
    int16_t savedMode = ImMode;
    SettingsDefaults(&Settings);
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.label);
        ImMode = (int16_t)c.im;
        SerialPort* p = &Ports[c.port];
        // The name follows the index, so port 0 becomes COM1 and port 1 COM2, as the wanted texts
        // have it.
        snprintf(p->Name, sizeof p->Name, "COM%c", (char)('1' + c.port));
        p->Initialised = (uint8_t)c.initialised;
        p->DeviceLost = (uint8_t)c.lost;
        UnitState[c.port].CommLost = (int16_t)c.commLost;
        char line[512];
        ServiceStatusLine(c.port, line, sizeof line);
        // rfind from position 0 can match only at the start, so text after the wanted part is not
        // checked.
        EXPECT_EQ(std::string(line).rfind(c.want, 0), 0u) << line;
        p->Initialised = p->DeviceLost = 0;
        UnitState[c.port].CommLost = 0;
    }
    ImMode = savedMode;
}
