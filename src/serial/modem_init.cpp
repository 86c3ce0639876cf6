// Start-up registration of the modem link: its step in the background cycle,
// the PC Modem Control screen (menu item and the call started when the
// Reference Station is selected), the raw text sender, the F8 terminal
// window, the delivery of the automatic user warnings and the masking of the
// two passwords.
#include "serial/modem.h"

#include "app/cycle.h"
#include "app/menu.h"
#include "app/settings.h"
#include "monitor/monitor.h"
#include "tui/fields.h"
#include "tui/keys.h"

static int RefModemAction(int16_t) { return PcModemControl(0); }
static void AutoStartCall() { PcModemControl(1); }

void ModemInit() {
    ModemLinkReset();
    ModemStepHook = ModemLinkStep;
    ModemCallHook = AutoStartCall;
    WarningDeliveryHook = ModemRequestDelivery;
    ModemTerminalPopup = ModemTerminalWindow;
    MenuActions[ACT_MODEM_CONTROL] = ModemControlSender;
    MenuActions[ACT_REF_MODEM] = RefModemAction;
    MaskTextField(Settings.Password1);
    MaskTextField(Settings.Password2);
}
