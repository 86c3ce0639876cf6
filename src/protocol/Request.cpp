// Send slots, the query table, the acknowledgement decoder and communication
// start-up. A sentence is queued in a slot and resent every 2 s until its 101
// arrives; a query is repeated every 2 s until its sentence arrives. Waiting
// callers run background cycles, so every decoder, this file's 101 decoder
// included, may run while they wait.
#include "protocol/Request.h"
#include "app/cycle.h"
#include "app/fatal.h"
#include "app/mode.h"
#include "app/settings.h"
#include "protocol/periodic.h"
#include "receiver/ident.h"
#include "receiver/state.h"
#include "serial/uart.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include <stdio.h>
#include <string.h>

SendSlotTable SendTable[2];
RequestTable  Request[2];
int16_t IdentState[2];
uint8_t EphemerisPending[2];
int16_t AckBoxOpen;
int16_t EstablishRunning;

static void NoLog(int, const char*, int) {}
static void NoEphemeris(int) {}
void (*SentLogHook)(int channel, const char* text, int length) = NoLog;
void (*SendEphemerisHook)(int port) = NoEphemeris;

// Indexed by the reason code of sentence 101.
const char* const AckReasonTexts[ACK_REASONS] = {
    "Reason unknown  #xxxxx",
    "Bad Checksum",
    "Illegal value",
    "Unrecognized ID",
    "Wrong # fields",
    "Required data field missing",
    "XXX Sentence not supported",
    "User must input Known Position First",
};
enum { REASON_CODE_COLUMN = 17 };   // where "xxxxx" starts in the reason 0 text

// ---- send slots ----

// The same sentence already queued is sent now instead of twice. A sentence
// of the same number with another body never replaces a pending one: it
// takes a slot after it and goes out once that one is answered (the
// scheduler keeps the order), so that each has its own acknowledgement.
SendSlot* SendPXK(int port, int id, const char* body) {
    SendSlotTable* t = &SendTable[port];
    // A text that does not fit takes no slot: a queued slot without a
    // sentence would be resent empty for ever. The slot takes the whole
    // buffer: zeros after the sentence, not what the stack held.
    char text[SENTENCE_SIZE] = {};
    if (makePXK(text, (int16_t)id, body, SENTENCE_SIZE) == 0) return 0;
    int last = -1;   // the last slot of this number still in use
    for (int i = 0; i < t->HighWater; i++) {
        SendSlot* s = &t->Slots[i];
        if (s->Id != id || s->State == SLOT_FREE) continue;
        if (s->State == SLOT_QUEUED && strcmp(s->Text, text) == 0) {
            s->DueTime = timenow;
            return s;
        }
        last = i;
    }
    int index = -1;
    for (int i = last + 1; i < t->HighWater; i++)
        if (t->Slots[i].State == SLOT_FREE) { index = i; break; }
    if (index < 0) {
        if (t->HighWater >= SEND_SLOTS) {
            FatalError("No vacant slot in SendPXK");
            return 0;
        }
        index = t->HighWater;
    }
    SendSlot* s = &t->Slots[index];
    static_assert(sizeof s->Text == sizeof text, "a slot holds any sentence makePXK builds");
    memcpy(s->Text, text, sizeof text);
    if (index == t->HighWater) t->HighWater++;
    s->Id = (int16_t)id;
    s->State = SLOT_QUEUED;
    s->Result = 0;
    s->DueTime = timenow;
    return s;
}

// ---- the query table ----

RequestEntry* RequestSentence(int port, int id) {
    RequestTable* t = &Request[port];
    for (int i = 0; i < t->HighWater; i++)
        if (t->Entries[i].Id == id && t->Entries[i].State == REQ_QUERY) return &t->Entries[i];
    int index = -1;
    for (int i = 0; i < t->HighWater; i++)
        if (t->Entries[i].State == REQ_FREE) { index = i; break; }
    if (index < 0) {
        if (t->HighWater >= REQUEST_ENTRIES) {
            FatalError("No vacant slot in Request.c");
            return 0;
        }
        index = t->HighWater++;
    }
    RequestEntry* e = &t->Entries[index];
    e->Id = (int16_t)id;
    e->State = REQ_QUERY;
    e->DueTime = timenow;
    return e;
}

int MarkRequested(int port, int id) {
    RequestTable* t = &Request[port];
    for (int i = 0; i < t->HighWater; i++) {
        RequestEntry* e = &t->Entries[i];
        if (e->Id != id) continue;
        if (e->State == REQ_AWAITED) {
            e->State = REQ_ARRIVED;
            return 1;
        }
        if (e->State == REQ_QUERY) e->State = REQ_FREE;   // any arrival satisfies a plain request
    }
    return 0;
}

void ClearUnitTables(int port) {
    SendTable[port].HighWater = 0;
    PeriodicTables[port].Count = 0;
    Request[port].HighWater = 0;
}

// ---- the transmit scheduler ----

// A modem line without carrier, or a running replay, takes nothing.
static int LineDown(int port) {
    return Settings.ModemMode[port] != 0 && CarrierDetect(&Ports[port]) == 0;
}

// Sends text on the port when its line is open; gives 1 when it was sent.
static int SendOnLine(int port, const char* text) {
    if (!PortLineOpen(&Ports[port])) return 0;
    TransmitText(&Ports[port], text);
    return 1;
}

// Logs text on the port's control log with its "$" made ">" when it was
// sent (the log holds what went to the unit: what was given up, or could not
// go out during a replay or while the device is closed, is not logged), and
// shows it in the sentence monitor when asked.
static void RecordSent(const char* text, int port, int sent, int monitor) {
    if (sent) {
        char copy[SENTENCE_SIZE];
        int n = (int)strlen(text);
        if (n >= SENTENCE_SIZE) n = SENTENCE_SIZE - 1;
        memcpy(copy, text, n);
        copy[n] = 0;
        if (copy[0] == '$') copy[0] = '>';
        SentLogHook(port == 0 ? 0 : 2, copy, n);
    }
    if (monitor) SentenceMonitor(text, port, 0);
}

static int Pending(const SendSlot* s) { return s->State == SLOT_QUEUED || s->State == SLOT_AWAITED; }

// The pending slot of the same number before slot i, which goes out first;
// null when there is none.
static const SendSlot* EarlierOfTheSameId(const SendSlotTable* t, int i) {
    for (int k = 0; k < i; k++)
        if (t->Slots[k].Id == t->Slots[i].Id && Pending(&t->Slots[k])) return &t->Slots[k];
    return 0;
}

// Sends every due slot of the port; gives 1 when a slot is still pending.
// A slot behind a pending one of the same number waits (due when that one
// is next), since the unit takes the later body as its last word.
static int TransmitSlots(int port) {
    SendSlotTable* t = &SendTable[port];
    int pending = 0;
    for (int i = 0; i < t->HighWater; i++) {
        SendSlot* s = &t->Slots[i];
        if (!Pending(s)) continue;
        pending = 1;
        if (s->DueTime > timenow) continue;
        if (const SendSlot* first = EarlierOfTheSameId(t, i)) {
            s->DueTime = first->DueTime;
            continue;
        }
        s->DueTime = timenow + RETRANSMIT_INTERVAL_S;
        int sent = 0;
        if (ReplayActive || LineDown(port)) {
            // Given up: a waiter sees it answered, with Result 0.
            s->State = s->State == SLOT_QUEUED ? SLOT_FREE : SLOT_ANSWERED;
        } else {
            sent = SendOnLine(port, s->Text);
        }
        RecordSent(s->Text, port, sent, SendFlag && port == CurrentPort);
    }
    return pending;
}

// With nothing pending: shrink the table and send the next output command.
// The table keeps the slots that a waiter has yet to free (State 3), so that
// a new sentence never takes the slot that a SendAndWait caller holds.
static void ServeIdlePort(int port) {
    SendSlotTable* t = &SendTable[port];
    int keep = 0;
    for (int i = 0; i < t->HighWater; i++)
        if (t->Slots[i].State != SLOT_FREE) keep = i + 1;
    t->HighWater = (int16_t)keep;
    PeriodicTable* p = &PeriodicTables[port];
    if (p->Count <= 0) return;
    p->Count--;
    char body[40];
    PeriodicCommandBody(&p->Entries[p->Count], body, sizeof body);
    SendPXK(port, 7, body);
}

static void TransmitQueries(int port) {
    RequestTable* t = &Request[port];
    for (int i = 0; i < t->HighWater; i++) {
        RequestEntry* e = &t->Entries[i];
        if (e->State != REQ_QUERY && e->State != REQ_AWAITED) continue;
        if (e->DueTime > timenow) continue;
        e->DueTime = timenow + RETRANSMIT_INTERVAL_S;
        char query[24];
        int n = snprintf(query, sizeof query - 6, "$CDGPQ,%03i", e->Id);
        AppendChecksum(query, n);
        int sent = 0;
        if (!LineDown(port)) sent = SendOnLine(port, query);
        else e->State = e->State == REQ_QUERY ? REQ_FREE : REQ_ARRIVED;
        RecordSent(query, port, sent, SendFlag);
    }
}

void TransmitScheduler() {
    for (int port = 0; port < 2; port++) {
        if (!TransmitSlots(port)) ServeIdlePort(port);
        TransmitQueries(port);
    }
}

// ---- acknowledgements ----

// Leading blanks, a sign and digits, kept in 16 bits; 0 without a number.
static int16_t FieldValue(const char* text) {
    int16_t v = ScanInt(text);
    return v == NOVAL_INT && !*text ? 0 : v;
}

void AckReasonText(int code, const char* sentenceId, char* out, int size) {
    if (code < 0 || code >= ACK_REASONS) {
        snprintf(out, size, "%.*s%u", (int)REASON_CODE_COLUMN, AckReasonTexts[0], (unsigned)(uint16_t)code);
        return;
    }
    snprintf(out, size, "%s", AckReasonTexts[code]);
    if (code == 6)
        for (int i = 0; i < 3 && sentenceId[i] && i < size - 1; i++) out[i] = sentenceId[i];
}

// $PXKRG,101,023,2,5,*hh  acknowledged sentence, reason code (0 accepted), bad field, sentence id
void DecodeAcknowledgement(const char* line, char* fields[], int count, int flags, int port) {
    if (AckBoxOpen) return;
    int code = FieldValue(fields[3]);
    int id = FieldValue(fields[2]);
    int due = 0;
    SendSlotTable* t = &SendTable[port];
    for (int i = 0; i < t->HighWater; i++) {
        SendSlot* s = &t->Slots[i];
        // A slot answered already, whose waiter has yet to free it, is not
        // the one this answer is for.
        if (s->Id != id || s->State == SLOT_FREE || s->State == SLOT_ANSWERED) continue;
        if (s->State == SLOT_AWAITED) s->State = SLOT_ANSWERED;
        else if (s->State == SLOT_QUEUED) s->State = SLOT_FREE;
        due = code != 0;
        s->Result = (uint8_t)code;
        for (int k = i + 1; k < t->HighWater; k++)   // the next of this number goes out now
            if (t->Slots[k].Id == id && Pending(&t->Slots[k])) {
                t->Slots[k].DueTime = timenow;
                break;
            }
        break;
    }
    if (!due && !(code != 0 && DebugEnabled)) return;
    AckBoxOpen = 1;
    char reason[64];
    AckReasonText(code, fields[5], reason, sizeof reason);
    const char* title = port == 1 ? "Reference Station has rejected CDU sentence" : "Unit has rejected CDU sentence";
    if (DebugEnabled) {
        char idLine[80], badField[80];
        snprintf(idLine, sizeof idLine, "Sentence ID = %s", fields[2]);
        snprintf(badField, sizeof badField, "Bad field = %s", fields[4]);
        MsgBox(5, title, idLine, reason, badField, line);
    } else {
        MsgBox(2, title, reason);
    }
    WaitKeyFor(REJECTION_SHOW_S);
    ScrPut();
    AckBoxOpen = 0;
}

// ---- waiting for an acknowledgement ----

int16_t SendAndWait(int id, const char* body, double seconds, int port) {
    SendSlot* slot = SendPXK(port, id, body);
    if (!slot) return 0;
    double deadline = timenow + seconds;
    double showTime = timenow + WAIT_MESSAGE_DELAY_S;
    if (seconds <= 0) {
        TransmitScheduler();
        // Behind a pending sentence of the same number it stays queued and
        // goes out after that one.
        if (!EarlierOfTheSameId(&SendTable[port], (int)(slot - SendTable[port].Slots))) slot->State = SLOT_FREE;
        return 0;
    }
    slot->State = SLOT_AWAITED;
    int shown = 0;
    for (;;) {
        if (KeyReady()) {
            int key = GetKey();
            if (shown && (key == KEY_UP || key == KEY_ESC)) {
                ScrPut();
                slot->State = SLOT_FREE;
                return key == KEY_UP;
            }
            Beep();
            if (!shown) showTime = timenow;   // a key brings the message up at once
        }
        CycleWakeBy(shown ? deadline + 0.001 : showTime);
        BackgroundCycle();
        if (slot->State == SLOT_ANSWERED) {
            slot->State = SLOT_FREE;
            if (shown) ScrPut();
            return slot->Result == 0;
        }
        if (timenow > deadline) {
            if (shown) ScrPut();
            slot->State = SLOT_FREE;
            int key = port == CurrentPort ? ErrorBox("No acknowledgement received")
                                          : ErrorBox2("Modem call failed", "No acknowledgement received");
            return key == KEY_UP;
        }
        if (!shown && timenow >= showTime) {
            MsgBox(2, port == 1 ? "Waiting for acknowledgement from Reference Station" : "Waiting for acknowledgement",
                   "<ESC> = Quit");
            shown = 1;
        }
    }
}

// ---- identification and communication start-up ----

void RequestIdentification(int port) {
    BlankUnitIdent(port);
    RequestSentence(port, 35);
    IdentState[port] = 1;
}

void InitialRequests(int port) {
    uint16_t u = UnitState[port].UnitType;
    if (u & UT_2600) SendPXK(port, 102, "1,,");
    SendPXK(port, 7, ",1,,,,,,");              // clear the unit's output list
    if (u & UT_2600) SendPXK(port, 39, "5,,,,,,,,,");
    Periodic(0, 1, port);
    Periodic(100, 5, port);
    Periodic(533, 10, port);
    if (u & ~UT_2600) Periodic(52, 1, port);
    RequestSentence(port, 4);
    RequestSentence(port, 533);
    RequestSentence(port, 523);
    if (ImMode && (u & UT_ANY_REF)) Periodic(60, 10, port);
    if (u & UT_ANY_NAV) {
        Periodic(22, 10, port);
        RequestSentence(port, 34);
        UnitState[port].BeaconPresent = 0;
        Periodic(15, 10, port);
    }
    Periodic(23, 1, port);
    if (EphemerisPending[port]) RequestEphemeris(port);
}

void RequestEphemeris(int port) {
    if (UnitIdent[port].Identified) {
        SendEphemerisHook(port);
        EphemerisPending[port] = 0;
        return;
    }
    EphemerisPending[port] = 1;
    if (IdentState[port] != 1) RequestIdentification(port);
}

void EstablishComm(int port) {
    if (EstablishRunning || !PortInUse[port]) return;
    ClearUnitTables(port);
    EstablishRunning = 1;
    MsgBox(1, "Attempting to establish communications with unit.");
    RequestIdentification(port);
    double limit = timenow + ESTABLISH_LIMIT_S;
    int decided = 0;
    while (!UnitIdent[port].Identified && timenow < limit && !decided) {
        if (KeyReady()) {
            int key = GetKey();
            if (key == KEY_UP) {
                InitialRequests(port);
                TransmitScheduler();
                IdentState[port] = 0;
                decided = 1;
            } else if (key == KEY_ESC) {
                IdentState[port] = 2;
                decided = 1;
            } else {
                Beep();
            }
        }
        CycleWakeBy(limit);
        BackgroundCycle();
    }
    ScrPut();
    if (!decided && !UnitIdent[port].Identified) {
        Beep();
        MsgBox(3, "ERROR", "Could not establish communication with unit", "<ESC> to continue");
        Beep();
        while (!UnitIdent[port].Identified && !decided) {
            if (KeyReady()) {
                if (GetKey() == KEY_ESC) decided = 1;
                else Beep();
            }
            if (!decided) BackgroundCycle();
        }
        ScrPut();
    }
    EstablishRunning = 0;
    if (decided) ClearUnitTables(port);
}
