// Received sentence dispatch. Works on two copies of the line, both on the
// stack: a decoder may open a box that waits, and the cycles run meanwhile
// dispatch further sentences. Every decoder runs with the changed fields of
// the open forms held, so that no report writes over an edit not yet sent.
#include "protocol/dispatch.h"
#include "app/mode.h"
#include "app/settings.h"
#include "protocol/Request.h"
#include "protocol/framing.h"
#include "receiver/ident.h"
#include "receiver/state.h"
#include "serial/uart.h"
#include "tui/form.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include <string.h>

// Having this as its decoder works out like having a null one: the row is still found, so an
// awaited sentence can still reach the monitor before nothing is done with it.
void DecodeNothing(const char*, char*[], int, int, int) {}

// SentenceHandlers holds the addresses of these variables, not their values, so a part that sets
// one is heard from the next sentence on although the table itself is const.
SentenceDecoder ReceiverStatusDecoder;
SentenceDecoder NavParamsReportDecoder = DecodeNothing;
SentenceDecoder NavParametersDecoder;
SentenceDecoder HealthOverridesDecoder;
SentenceDecoder BeaconStatusDecoder;
SentenceDecoder CorrectionCountersDecoder;
SentenceDecoder PositionDecoder;
SentenceDecoder DilutionsDecoder;
SentenceDecoder SpecialMessageDecoder;
SentenceDecoder SoftwareVersionsDecoder = DecodeSoftwareVersions;
SentenceDecoder HeardStationDecoder;
SentenceDecoder BeaconSettingsDecoder;
SentenceDecoder UnitIdentificationDecoder = DecodeUnitIdentification;
SentenceDecoder SelfSurveyDecoder;
SentenceDecoder NmeaFormatDecoder;
SentenceDecoder SatSelectionDecoder;
SentenceDecoder BeaconAlmanacDecoder;
SentenceDecoder UserBeaconAlmanacDecoder;
SentenceDecoder DiffOutputDecoder;
SentenceDecoder OscillatorOffsetDecoder;
SentenceDecoder DiffInputDecoder;
SentenceDecoder ModulatorSettingsDecoder;
SentenceDecoder ModulatorErrorDecoder;
SentenceDecoder PortConfigDecoder;
SentenceDecoder PortAssignmentDecoder;
SentenceDecoder RawOutputDecoder;
SentenceDecoder ChannelStatusDecoder;
SentenceDecoder AcknowledgementDecoder = DecodeAcknowledgement;
SentenceDecoder SatHealthTextsDecoder;
SentenceDecoder NavConfigDecoder;
SentenceDecoder OldRawOutputDecoder;
SentenceDecoder RawFormatDecoder;
SentenceDecoder WarmStartDecoder;
SentenceDecoder DateDecoder;

void (*SentenceDoneSeam)(int id) = nullptr;
// Gets the same field table the decoder had, so it sees whatever that decoder edited in place.
ImSentenceFn ImSentenceSeam;

// Searched in this order.
const SentenceHandler SentenceHandlers[] = {
    {0,   &ReceiverStatusDecoder},
    {1,   &NavParamsReportDecoder},      // reported and ignored
    {4,   &NavParametersDecoder},
    {6,   &HealthOverridesDecoder},
    {14,  &BeaconStatusDecoder},
    {15,  &CorrectionCountersDecoder},
    {23,  &PositionDecoder},
    {22,  &DilutionsDecoder},
    {27,  &SpecialMessageDecoder},
    {30,  &SoftwareVersionsDecoder},
    {33,  &HeardStationDecoder},
    {34,  &BeaconSettingsDecoder},
    {35,  &UnitIdentificationDecoder},
    {36,  &SelfSurveyDecoder},
    {37,  &NmeaFormatDecoder},
    {39,  &SatSelectionDecoder},
    {40,  &BeaconAlmanacDecoder},
    {41,  &UserBeaconAlmanacDecoder},
    {50,  &DiffOutputDecoder},
    {52,  &OscillatorOffsetDecoder},
    {53,  &DiffInputDecoder},
    {60,  &ModulatorSettingsDecoder},
    {61,  &ModulatorErrorDecoder},
    {70,  &PortConfigDecoder},
    {71,  &PortAssignmentDecoder},
    {74,  &RawOutputDecoder},
    {100, &ChannelStatusDecoder},
    {101, &AcknowledgementDecoder},
    {502, &SatHealthTextsDecoder},
    {523, &NavConfigDecoder},
    {524, &OldRawOutputDecoder},
    {527, &RawFormatDecoder},
    {532, &WarmStartDecoder},
    {533, &DateDecoder},
};
const int SentenceHandlerCount = sizeof SentenceHandlers / sizeof SentenceHandlers[0];
// Row numbers must also fit the int8_t entries of HandlerIndexTable, whose highest value is 127.
static_assert(sizeof SentenceHandlers / sizeof SentenceHandlers[0] == 34, "one row per decoded sentence");

uint16_t ReceiveBacklog[4];

// The row of each sentence number 0..999 (-1: none), so that a sentence
// finds its decoder without a search; numbers outside are searched.
struct HandlerIndexTable {
    int8_t Row[1000];
    HandlerIndexTable() {
        // Filling by bytes gives -1 only because each entry is one byte wide.
        memset(Row, -1, sizeof Row);
        // Filled from the last row back, so that with a duplicate number the earliest row wins,
        // just as in the linear search.
        for (int i = SentenceHandlerCount - 1; i >= 0; i--)
            if (SentenceHandlers[i].Id >= 0 && SentenceHandlers[i].Id < 1000) Row[SentenceHandlers[i].Id] = (int8_t)i;
    }
};

const SentenceHandler* FindSentenceHandler(int id) {
    // Built on the first call, from then on a lookup is one array read.
    static const HandlerIndexTable index;
    if (id >= 0 && id < 1000) return index.Row[id] < 0 ? nullptr : &SentenceHandlers[index.Row[id]];
    // Reached for negative numbers and those above 999, which DispatchSentence can produce from
    // characters that are not digits.
    for (int i = 0; i < SentenceHandlerCount; i++)
        if (SentenceHandlers[i].Id == id) return &SentenceHandlers[i];
    return 0;
}

// Stops splitting once the table is full, leaving later commas in the last field: "a,b,,c" with
// maximum 3 gives "a", "b" and ",c". An empty text counts as one empty field.
int SplitFields(char* text, char* fields[], int maximum) {
    if (maximum < 1) return 0;
    fields[0] = text;
    int n = 1;
    char* s = text;
    for (; *s && n < maximum; s++)
        if (*s == ',') {
            *s = 0;
            fields[n++] = s + 1;
        }
    // The unused entries all share this one byte, so text written through one of them would show
    // in the others.
    char* end = s + strlen(s);   // the text's terminator serves as the empty text
    for (int k = n; k < maximum; k++) fields[k] = end;
    return n;
}

// Equal indices mean nothing unread. After a wrap the difference is negative: write 100 and read
// RING_SIZE - 50 give 150 - RING_SIZE, corrected to 150.
static uint16_t Unread(uint32_t write, uint32_t read) {
    int32_t d = (int32_t)write - (int32_t)read;
    if (d < 0) d += RING_SIZE;
    return (uint16_t)d;
}

int ComputeReceiveBacklog() {
    int high = 0;
    for (int p = 0; p < 2; p++) {
        ReceiveRing* ring = Rings[p];
        if (!ring) { ReceiveBacklog[2 * p] = ReceiveBacklog[2 * p + 1] = 0; continue; }
        // Read once, so that both readers are measured against the same point.
        uint32_t write = RingWriteIndex(p);
        ReceiveBacklog[2 * p] = Unread(write, ring->ReadA);
        ReceiveBacklog[2 * p + 1] = Unread(write, ring->ReadB);
        // Exactly 3000 does not count, 3001 does. One slow reader on either port is enough to flag
        // sentences of both.
        if (ReceiveBacklog[2 * p] > BACKLOG_LIMIT || ReceiveBacklog[2 * p + 1] > BACKLOG_LIMIT) high = 1;
    }
    return high;
}

void DispatchSentence(const char* line, int length, int port) {
    if (length > SENTENCE_SIZE) length = SENTENCE_SIZE;
    if (length < 0) length = 0;
    char a[SENTENCE_SIZE + 1], b[SENTENCE_SIZE + 1];
    // An empty line thus gives -5328, which matches no row.
    memset(b, 0, 10);   // the number is read from b[7..9] even in a short line
    // A NUL inside the line would end the string early, hence the 1. Copy a stays whole for the
    // monitor and decoder while b is cut into fields.
    for (int i = 0; i < length; i++) a[i] = b[i] = line[i] ? line[i] : 1;
    a[length] = b[length] = 0;
    // Cuts off "*hh" so that the last field holds data only.
    if (length >= 3 && b[length - 3] == '*') b[length - 3] = 0;
    // The three characters after "$PXKRG," are taken by their codes, digits or not.
    int id = 100 * (b[7] - 48) + 10 * (b[8] - 48) + (b[9] - 48);
    char* fields[MAX_FIELDS];
    int count = SplitFields(b, fields, MAX_FIELDS);
    // Done for every sentence, even one without a row. The flags are a snapshot: sentences
    // dispatched while a decoder waits refresh ReceiveBacklog but not these.
    int flags = MarkRequested(port, id) ? DISPATCH_AWAITED : 0;
    if (ComputeReceiveBacklog()) flags |= DISPATCH_BACKLOG;
    const SentenceHandler* handler = FindSentenceHandler(id);
    HeldFields held;
    // Must be paired with KeepChangedFields below, so nothing in between may return early.
    HoldChangedFields(&held);
    if (handler) {
        // Must precede the decoder, which may wait in a box and would delay the display.
        if (RecvFlag && port == CurrentPort && ((flags & DISPATCH_AWAITED) || id == 30 || id == 35))
            SentenceMonitor(a, port, 0);
        SentenceDecoder decoder = *handler->Decoder;
        if (decoder) decoder(a, fields, count, flags, port);
    }
    if (ImMode && port == 0 && ImSentenceSeam) ImSentenceSeam(id, a, fields, count);
    // Checked after the decoder, so a state it has just set already counts for this sentence.
    if (!DebugEnabled && IdentState[port] == 2) RequestIdentification(port);
    KeepChangedFields(&held);
    if (SentenceDoneSeam) SentenceDoneSeam(id);
}
