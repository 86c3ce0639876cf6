// The reference station modem link, PC Modem Control and the terminal window.
// The link is a state machine on port 1 that the background cycle steps once
// per pass: it resets the modem, dials, waits for carrier, answers the remote
// "PASSWORD>" and "DB>" prompts, waits for the station's own sentences and can
// deliver one pending sentence (the latest automatic user warning) before it
// hangs up. Owns ModemLink.
#pragma once
#include <cstdint>

struct SendSlot;

// Link states. ORDER: the numbers are the link's protocol with its callers.
enum {
    LINK_IDLE = 0,             // connected or idle after a hang-up
    LINK_CALL_AND_HANG_UP = 1, // start a call that hangs up after delivering
    LINK_CALL = 2,             // start a call that stays connected
    LINK_RESET = 3,            // drop DTR: the modem resets
    LINK_RAISE_DTR = 4,
    LINK_DIAL = 5,
    LINK_WAIT_CARRIER = 6,
    LINK_WAIT_PROMPT1 = 7,
    LINK_DELIVER = 8,          // connected: queue the pending sentence, if any
    LINK_CARRIER_LOST = 9,
    LINK_WAIT_PROMPT2 = 10,
    LINK_SENT_PASSWORD2 = 11,
    LINK_DELIVERY_REQUESTED = 12,
    LINK_PASSWORD1_FAILED = 13,
    LINK_PASSWORD2_FAILED = 14,
    LINK_WAIT_STATION = 15,
    LINK_HANG_UP = 16,
    LINK_WAIT_ACK = 17,
    LINK_STATES = 18
};

enum { LINK_MATCHERS = 3 };      // "PASSWORD>", "DB>", "$PXKRG"
enum { MODEM_STATUS_WIDTH = 22 };
enum { DIAL_MODE_NONE = 0, DIAL_MODE_MANUAL = 1, DIAL_MODE_AUTOMATIC = 2 };

// Timing of the link, in seconds.
constexpr double LINK_RESET_S = 1.0;          // DTR held down, then up, before dialling
constexpr double LINK_STATION_POLL_S = 2.0;   // CR LF and the query of sentence 000
constexpr double LINK_PASSWORD2_S = 1.0;      // after password 2, before the first poll
constexpr double LINK_CARRIER_LOST_S = 2.0;   // the attempt ends this long after carrier loss
constexpr double LINK_ACK_S = 30.0;           // for the delivered sentence's acknowledgement

struct ModemLinkRec {
    int16_t   State;
    double    StepTime;          // timenow at which the state may take its next step
    double    Deadline;          // the attempt fails at this timenow ...
    uint8_t   DeadlineActive;    // ... while this is set
    double    DialStart;         // when the attempt began (elapsed seconds shown)
    int16_t   RetryCount;
    uint8_t   HangUpAfterDelivery;
    int16_t   Matcher[LINK_MATCHERS];   // characters of each word matched so far
    uint32_t  ReadPos;           // the link's own read position in port 1's ring
    uint8_t   BoxGuard;          // the failure message is on screen
    int       LastShown;         // elapsed seconds last written to the status field
    SendSlot* Delivery;          // the slot of the delivered sentence (state 17)
};
extern ModemLinkRec ModemLink;

// Entry point of the automatic user warnings (the monitor's
// WarningDeliveryHook): the pending sentence (WarningSentenceId, WarningText
// and WarningRequested, kept by the monitor) is to be delivered. When the
// link is idle (state 0) it is asked to deliver (state 12): at once with
// "Modem Not Present" or while connected, after dialling in Automatic Dial
// mode, and with Manual Dial once the operator has dialled. When the link is
// busy its state is left alone; because WarningRequested stays set, the text
// then current is delivered at its next pass through state 8.
void ModemRequestDelivery();

// One step of the link; the background cycle calls it once per pass.
void ModemLinkStep();
// Back to state 0 with nothing pending (start-up and tests).
void ModemLinkReset();
// The "Modem Status" text of a state after elapsed seconds with the given
// carrier line; out holds MODEM_STATUS_WIDTH + 1 characters.
void ModemStatusText(char* out, int state, int elapsed, int carrier);

// The screens: PC Modem Control (autoStart as when the Reference Station is
// selected) and the raw text sender; both give 1.
int  PcModemControl(int autoStart);
int  ModemControlSender(int16_t);
// The full-screen terminal window on port 1 (from PC Modem Control) or the
// CurrentPort (from the raw text sender); F8 opens it through HotKeyPopup.
void ModemTerminalWindow();
// Writes the status field of the open PC Modem Control screen.
void ModemStatusShow(const char* text);

// Puts this subsystem's routines into the program's seams (decoders, menu
// actions, background-cycle hooks). Run once at start-up, after the receiver
// data's own registration and before the settings are read.
void ModemInit();
