// Start-up registration of this subsystem's routines: the settings report
// decoders and the settings screens' menu actions.
#include "screens/screens.h"
#include "app/menu.h"
#include "receiver/config.h"
#include "screens/navcontrol.h"
#include "screens/output.h"
#include "screens/ports.h"

void ScreensInit() {
    ConfigStateInit();
    ConfigDecodersInit();
    MenuActions[ACT_NAV_CONTROL] = NavigationControl;
    MenuActions[ACT_PORT_CONFIG] = ReceiverPortConfig;
    MenuActions[ACT_PORT_ASSIGN] = ReceiverPortAssign;
    MenuActions[ACT_NMEA] = NmeaMessageControl;
    MenuActions[ACT_RAW_DATA] = RawDataControl;
}
