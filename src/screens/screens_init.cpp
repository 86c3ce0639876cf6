// Start-up registration of this subsystem's routines: the settings report
// decoders and the settings screens' menu actions.
#include "screens/screens.h"
#include "app/menu.h"
#include "receiver/config.h"
#include "screens/navcontrol.h"

void ScreensInit() {
    ConfigStateInit();
    ConfigDecodersInit();
    MenuActions[ACT_NAV_CONTROL] = NavigationControl;
}
