// Start-up registration of this subsystem's routines: the settings report
// decoders and the settings screens' menu actions.
#include "screens/screens.h"
#include "app/menu.h"
#include "protocol/Request.h"
#include "receiver/config.h"
#include "receiver/topwindow.h"
#include "screens/beacon.h"
#include "screens/diffscreens.h"
#include "screens/health.h"
#include "screens/initscreen.h"
#include "screens/live.h"
#include "screens/builders.h"
#include "screens/navcontrol.h"
#include "screens/output.h"
#include "screens/ports.h"
#include "screens/timesurvey.h"
#include "tui/screen.h"

// Connects this subsystem to the rest of the program: configuration state and decoders are set up
// first, then the hooks and menu slots receive their routines. After that the program reaches the
// screens only through MenuActions and the hooks, so a screen without a line here cannot be opened
// from its menu slot.
void ScreensInit() {
    ConfigStateInit();
    ConfigDecodersInit();
    SendEphemerisHook = QueueEphemerisNow;
    // Each slot is indexed by its ACT_ number and holds one routine, so a second assignment to the
    // same number would replace the first; the order of these lines does not matter.
    MenuActions[ACT_NAV_CONTROL] = NavigationControl;
    ConfigRedrawHook = LiveRedraw;
    AddUncoverRoutine(LiveUncovered);
    BeaconCountersHook = BeaconRxStatusCells;
    MenuActions[ACT_DIFF_INPUT] = DifferentialInput;
    MenuActions[ACT_DIFF_OUTPUT] = DifferentialOutput;
    MenuActions[ACT_REF_CONTROL] = ReferenceStationControl;
    MenuActions[ACT_BEACON_MOD] = ModulatorSetup;
    MenuActions[ACT_BEACON_RX] = BeaconRxSetup;
    MenuActions[ACT_BEACON_ALMANAC_ENTRY] = BeaconAlmanacEntryScreen;
    MenuActions[ACT_BEACON_ALMANAC] = BeaconAlmanacDisplay;
    MenuActions[ACT_INITIALIZATION] = Initialization;
    MenuActions[ACT_TIME_RECOVERY] = TimeRecoveryScreen;
    MenuActions[ACT_SELF_SURVEY] = SelfSurveyScreen;
    MenuActions[ACT_SAT_HEALTH] = SatelliteHealth;
    MenuActions[ACT_SEND_RTCM] = SendRtcmMessageScreen;
    MenuActions[ACT_RTCM_MESSAGES] = RtcmMessages;
    MenuActions[ACT_PORT_CONFIG] = ReceiverPortConfig;
    MenuActions[ACT_PORT_ASSIGN] = ReceiverPortAssign;
    MenuActions[ACT_NMEA] = NmeaMessageControl;
    MenuActions[ACT_RAW_DATA] = RawDataControl;
}
