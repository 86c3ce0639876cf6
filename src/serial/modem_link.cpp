// The reference station modem link: a state machine on port 1, one step per
// background cycle, so that dialling goes on while the operator works
// elsewhere. Every wait of an attempt ends at its deadline (the Dial timeout,
// 2 s after carrier loss, 30 s for the delivered sentence's acknowledgement);
// Automatic Dial redials while Max retries allows. Received characters are
// read behind port 1's write index with the link's own read position, so the
// sentence receiver still sees every one of them.
// Owns ModemLink; the pending sentence (WarningSentenceId, WarningText,
// WarningRequested) is the automatic user warnings'.
#include "serial/modem.h"

#include <cstdio>
#include <cstring>

#include "app/cycle.h"
#include "app/settings.h"
#include "monitor/monitor.h"
#include "protocol/Request.h"
#include "serial/uart.h"
#include "tui/keys.h"
#include "tui/screen.h"

ModemLinkRec ModemLink;

enum { SCREEN_MODEM = 14 };
enum { STATUS_WORD_WIDTH = 19, ELAPSED_MAX = 999 };
enum { MATCH_PASSWORD = 0, MATCH_DB = 1, MATCH_STATION = 2 };

static const char* const MatchWords[LINK_MATCHERS] = {"PASSWORD>", "DB>", "$PXKRG"};

static const char FAILED_TEXT[] = "Modem call to Reference Station failed.";
static const char NO_ACK_TEXT[] = "Reference Station failed to acknowledge message";

// The status word of each state; 0: the carrier line's "connect" or
// "disconnect", "": the field is blank. ORDER: the LINK_ states.
static const char* const StateWords[LINK_STATES] = {
    0,                      // 0 idle
    "modem reset",          // 1
    "modem reset",          // 2
    "modem reset",          // 3
    "modem reset",          // 4
    "Dialling",             // 5
    "Wait for CD",          // 6
    "wait for prompt 1 ",   // 7
    0,                      // 8
    "Carrier LOST",         // 9
    "wait for prompt 2 ",   // 10
    "sent password 2 ",     // 11
    "",                     // 12
    "password 1 failed",    // 13
    "password 2 failed",    // 14
    "wait for Ref Stn",     // 15
    "",                     // 16
    "wait for Ref Stn",     // 17
};
static_assert(sizeof StateWords / sizeof StateWords[0] == LINK_STATES, "one word per link state");

static SerialPort* LinkPort() { return &Ports[1]; }
static int Carrier() { return CarrierDetect(LinkPort()); }

void ModemStatusText(char* out, int state, int elapsed, int carrier) {
    out[0] = 0;
    if (state < 0 || state >= LINK_STATES) return;
    const char* word = StateWords[state];
    if (!word) word = carrier ? "connect" : "disconnect";
    if (!word[0]) return;
    if (state == LINK_IDLE || state == LINK_DELIVER || state == LINK_CARRIER_LOST) {
        snprintf(out, MODEM_STATUS_WIDTH + 1, "%s", word);
        return;
    }
    if (elapsed < 0) elapsed = 0;
    if (elapsed > ELAPSED_MAX) elapsed = ELAPSED_MAX;
    snprintf(out, MODEM_STATUS_WIDTH + 1, "%-*s%-3i", STATUS_WORD_WIDTH, word, elapsed);
}

void ModemLinkReset() {
    memset(&ModemLink, 0, sizeof ModemLink);
    ModemLink.LastShown = -1;
}

void ModemRequestDelivery() {
    if (ModemLink.State == LINK_IDLE) ModemLink.State = LINK_DELIVERY_REQUESTED;
}

static void Transmit(const char* text) { TransmitText(LinkPort(), text); }

// Transmits a password and its line ending without keeping the text anywhere.
static void TransmitPassword(const char* password, const char* ending) {
    char line[32];
    snprintf(line, sizeof line, "%s%s", password, ending);
    Transmit(line);
    memset(line, 0, sizeof line);
}

// The delivered sentence's slot is given back whenever the link stops
// watching it (acknowledged, hung up, redialled or failed).
static void ReleaseDelivery() {
    SendSlot* s = ModemLink.Delivery;
    ModemLink.Delivery = 0;
    if (s && s->Id == WarningSentenceId && (s->State == SLOT_AWAITED || s->State == SLOT_ANSWERED))
        s->State = SLOT_FREE;
}

// ---- the steps of the states ------------------------------------------------

static void StartCall(int hangUpAfter) {
    ReleaseDelivery();                      // a new call stops the watch of state 17
    ModemLink.HangUpAfterDelivery = (uint8_t)hangUpAfter;
    ModemLink.RetryCount = 0;
    ModemLink.State = LINK_RESET;
}

static void ResetModem() {
    dropDTR(LinkPort());
    // A Dial timeout of 0 sets no limit: an earlier attempt's deadline ends too.
    ModemLink.Deadline = timenow + Settings.DialTimeout;
    ModemLink.DeadlineActive = Settings.DialTimeout != 0;
    ModemLink.StepTime = timenow + LINK_RESET_S;
    ModemLink.DialStart = timenow;
    ModemLink.LastShown = -1;               // a new attempt shows at once, from 0 s
    ModemLink.State = LINK_RAISE_DTR;
}

static void RaiseDtrStep() {
    if (timenow < ModemLink.StepTime) return;
    RaiseDTR(LinkPort());
    ModemLink.StepTime = timenow + LINK_RESET_S;
    ModemLink.State = LINK_DIAL;
}

static void Dial() {
    if (timenow < ModemLink.StepTime) return;
    Transmit(Settings.DialString);
    Transmit("\r");
    ModemLink.State = LINK_WAIT_CARRIER;
}

static void WaitCarrier() {
    if (!Carrier()) return;
    for (int i = 0; i < LINK_MATCHERS; i++) ModemLink.Matcher[i] = 0;
    ModemLink.ReadPos = RingWriteIndex(1);
    if (Settings.Password1[0]) {
        ModemLink.State = LINK_WAIT_PROMPT1;
    } else {
        ModemLink.StepTime = timenow + LINK_STATION_POLL_S;
        ModemLink.State = LINK_WAIT_STATION;
    }
}

static void Deliver() {
    if (!WarningRequested) {
        ModemLink.DeadlineActive = 0;
        ModemLink.State = LINK_IDLE;
        return;
    }
    ReleaseDelivery();
    SendSlot* s = SendPXK(1, WarningSentenceId, WarningText);
    if (!s) {                               // no slot: the table-full error was shown
        ModemLink.DeadlineActive = 0;
        ModemLink.State = LINK_IDLE;
        return;
    }
    s->State = SLOT_AWAITED;
    ModemLink.Delivery = s;
    // Whatever the dial mode, the acknowledgement is awaited no longer than this.
    ModemLink.Deadline = timenow + LINK_ACK_S;
    ModemLink.DeadlineActive = 1;
    ModemLink.State = LINK_WAIT_ACK;
}

static void DeliveryRequested() {
    if (Settings.ModemMode[1] == DIAL_MODE_NONE || Carrier()) ModemLink.State = LINK_DELIVER;
    else if (Settings.ModemMode[1] == DIAL_MODE_AUTOMATIC) ModemLink.State = LINK_CALL_AND_HANG_UP;
    else ModemLink.State = LINK_IDLE;
}

static void HangUp() {
    ReleaseDelivery();
    dropDTR(LinkPort());
    ModemLink.DeadlineActive = 0;
    ModemLink.State = LINK_IDLE;
}

// Carrier gone while the line is in use: the attempt ends 2 s later (when
// its deadline is active).
static void CarrierLost() {
    ModemLink.State = LINK_CARRIER_LOST;
    ModemLink.Deadline = timenow + LINK_CARRIER_LOST_S;
}

static void WaitAck() {
    SendSlot* s = ModemLink.Delivery;
    // A slot given up because the line has no carrier was never acknowledged.
    if (Settings.ModemMode[1] != DIAL_MODE_NONE && !Carrier()) {
        ReleaseDelivery();
        CarrierLost();
        return;
    }
    // A slot handed to another sentence (the send table was cleared for a
    // new start of communication) is no acknowledgement: the deadline ends it.
    if (!s || s->Id != WarningSentenceId) {
        ModemLink.Delivery = 0;
        return;
    }
    if (s->State != SLOT_ANSWERED) return;
    ReleaseDelivery();
    ModemLink.DeadlineActive = 0;
    ModemLink.State = ModemLink.HangUpAfterDelivery ? LINK_HANG_UP : LINK_IDLE;
}

// ---- scanning the received characters -----------------------------------------

// Feeds one character to a matcher; 1 when its whole word has now matched.
static int MatchChar(int m, unsigned char ch) {
    const char* word = MatchWords[m];
    int16_t* pos = &ModemLink.Matcher[m];
    if (ch != (unsigned char)word[*pos]) *pos = 0;
    // A mismatching character may begin the word afresh.
    if (ch == (unsigned char)word[*pos]) (*pos)++;
    if (word[*pos]) return 0;
    *pos = 0;
    return 1;
}

// Acts on a completed word; gives 1 when scanning stops for this step.
static int WordMatched(int m) {
    int state = ModemLink.State;
    switch (m) {
    case MATCH_PASSWORD:
        ModemLink.State = state == LINK_WAIT_PROMPT1 ? LINK_WAIT_PROMPT2 : LINK_PASSWORD1_FAILED;
        TransmitPassword(Settings.Password1, "\r");
        return 1;
    case MATCH_DB:
        ModemLink.State = (state == LINK_WAIT_PROMPT2 || state == LINK_PASSWORD1_FAILED) ? LINK_SENT_PASSWORD2
                                                                                         : LINK_PASSWORD2_FAILED;
        TransmitPassword(Settings.Password2, "-\r");
        ModemLink.StepTime = timenow + LINK_PASSWORD2_S;
        return 1;
    default:
        ModemLink.State = LINK_DELIVER;
        return 1;
    }
}

static void ScanReceived() {
    const ReceiveRing* ring = Rings[1];
    if (ring) {
        uint32_t end = RingWriteIndex(1);
        uint32_t pos = ModemLink.ReadPos >= RING_SIZE ? 0 : ModemLink.ReadPos;
        int stop = 0;
        while (pos != end && !stop) {
            unsigned char ch = RingPeek(ring, pos);
            if (++pos >= RING_SIZE) pos = 0;
            for (int m = 0; m < LINK_MATCHERS && !stop; m++)
                if (MatchChar(m, ch)) stop = WordMatched(m);
        }
        ModemLink.ReadPos = pos;
    }
    int state = ModemLink.State;
    if (timenow >= ModemLink.StepTime &&
        (state == LINK_SENT_PASSWORD2 || state == LINK_PASSWORD2_FAILED || state == LINK_WAIT_STATION)) {
        Transmit("\r\n");
        RequestSentence(1, 0);
        ModemLink.StepTime = timenow + LINK_STATION_POLL_S;
        ModemLink.State = LINK_WAIT_STATION;
    }
    if (!Carrier()) CarrierLost();
}

// ---- one step -------------------------------------------------------------------

static void Dispatch() {
    switch (ModemLink.State) {
    case LINK_CALL_AND_HANG_UP: StartCall(1); break;
    case LINK_CALL: StartCall(0); break;
    case LINK_RESET: ResetModem(); break;
    case LINK_RAISE_DTR: RaiseDtrStep(); break;
    case LINK_DIAL: Dial(); break;
    case LINK_WAIT_CARRIER: WaitCarrier(); break;
    case LINK_WAIT_PROMPT1:
    case LINK_WAIT_PROMPT2:
    case LINK_SENT_PASSWORD2:
    case LINK_PASSWORD1_FAILED:
    case LINK_PASSWORD2_FAILED:
    case LINK_WAIT_STATION: ScanReceived(); break;
    case LINK_DELIVER: Deliver(); break;
    case LINK_DELIVERY_REQUESTED: DeliveryRequested(); break;
    case LINK_HANG_UP: HangUp(); break;
    case LINK_WAIT_ACK: WaitAck(); break;
    default: break;                         // 0 idle, 9 carrier lost: nothing
    }
}

static void CheckDeadline() {
    if (!ModemLink.DeadlineActive || timenow < ModemLink.Deadline) return;
    int waitedForAck = ModemLink.State == LINK_WAIT_ACK;
    ReleaseDelivery();
    if (Settings.ModemMode[1] == DIAL_MODE_AUTOMATIC && ++ModemLink.RetryCount <= Settings.MaxRetries) {
        ModemLink.State = LINK_RESET;
        return;
    }
    // Without a modem the warning went out on a direct line: there is no call
    // to hang up, and dropping DTR would only take it from the unit.
    int direct = waitedForAck && Settings.ModemMode[1] == DIAL_MODE_NONE;
    ModemLink.State = direct ? LINK_IDLE : LINK_HANG_UP;
    ModemLink.DeadlineActive = 0;
    if (ModemLink.BoxGuard) return;
    ModemLink.BoxGuard = 1;
    if (waitedForAck) ErrorBox2(FAILED_TEXT, NO_ACK_TEXT);
    else ErrorBox(FAILED_TEXT);
    ModemLink.BoxGuard = 0;
}

static void ShowStatus() {
    if (CurrentScreen != SCREEN_MODEM) return;
    int elapsed = (int)(timenow - ModemLink.DialStart);
    CycleWakeBy(ModemLink.DialStart + elapsed + 1);   // the next second counted
    if (elapsed == ModemLink.LastShown) return;
    ModemLink.LastShown = elapsed;
    char text[MODEM_STATUS_WIDTH + 1];
    ModemStatusText(text, ModemLink.State, elapsed, Carrier());
    ModemStatusShow(text);
}

// Tells the idle cycle when the link has its next step to take: at once
// after a change of state, else at the step time it waits for and at the
// attempt's deadline. Received characters and carrier are looked at in
// every pass anyway.
static void AskForNextStep(int stateBefore) {
    int state = ModemLink.State;
    if (state != stateBefore) {
        CycleWakeBy(timenow);
        return;
    }
    int waitsForStepTime = state == LINK_RAISE_DTR || state == LINK_DIAL || state == LINK_SENT_PASSWORD2 ||
                           state == LINK_PASSWORD2_FAILED || state == LINK_WAIT_STATION;
    if (waitsForStepTime && ModemLink.StepTime > timenow) CycleWakeBy(ModemLink.StepTime);
    if (ModemLink.DeadlineActive && ModemLink.Deadline > timenow) CycleWakeBy(ModemLink.Deadline);
}

void ModemLinkStep() {
    if (ModemLink.State < 0 || ModemLink.State >= LINK_STATES) ModemLink.State = LINK_IDLE;
    int stateBefore = ModemLink.State;
    Dispatch();
    CheckDeadline();
    ShowStatus();
    AskForNextStep(stateBefore);
}
