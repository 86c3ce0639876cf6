// The protocol test harness (see proto_harness.h).
#include "proto_harness.h"
#include "app/cycle.h"
#include "app/fatal.h"
#include "app/settings.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "protocol/dispatch.h"
#include "protocol/framing.h"
#include "protocol/periodic.h"
#include "protocol/Request.h"
#include "receiver/ident.h"
#include "receiver/state.h"
#include "serial/uart.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include <stdio.h>
#include <string.h>

// Surrounds the protocol code with a scripted unit and a scripted operator, joined to it by hooks
// that SetUp installs. LogSent gets the sentences sent, keeps them in Sent and puts matching
// replies from Answers into the ring; OperatorCycle pushes due keys and moves the clock. Tests
// script both sides beforehand and read Decoded, Sent and Keys afterwards. These globals outlive a
// test, so SetUp has to empty them, and TearDown puts back the decoders and warning hook that
// SetUp saved.
std::vector<DecodedCall> Decoded;
std::vector<std::string> Sent[2];
std::vector<PressedKey> Keys;
int EphemerisAsked[2];
int TitleBarRedraws;
int CycleStepMs;

struct Answer { int port; std::string prefix, reply; double after; };
static std::vector<Answer> Answers;
// One entry for each handler, in table order, so SentenceHandlerCount must not exceed 64.
static SentenceDecoder SavedDecoders[64];
static void (*SavedWarningHook)();

std::string Pxk(int id, const char* body) {
    char text[SENTENCE_SIZE];
    int n = makePXK(text, (int16_t)id, body, SENTENCE_SIZE);
    return std::string(text, n);
}

void FeedRing(int port, const std::string& bytes) {
    ReceiveRing* r = Rings[port];
    uint32_t w = r->WriteIndex.load();
    for (unsigned char c : bytes) {
        r->Data[w] = c;
        w = w + 1 == RING_SIZE ? 0 : w + 1;
    }
    // Published once, after the last byte is in place, so a reader that goes by WriteIndex gets
    // the whole batch or none of it.
    r->WriteIndex.store(w);
}

void Receive(int port, const std::string& sentence) {
    FeedRing(port, sentence);
    AssembleSentences(port);
}

static void Capture(const char* line, char* fields[], int count, int flags, int port) {
    // fields[35] is read whatever count says, so the caller's array must hold a valid string there
    // even for a short sentence.
    DecodedCall c{port, 0, count, flags, line, {}, fields[35]};
    for (int i = 0; i < count; i++) c.fields.push_back(fields[i]);
    c.id = atoi(fields[1]);
    Decoded.push_back(c);
}

void CaptureDecoders() {
    for (int i = 0; i < SentenceHandlerCount; i++) *SentenceHandlers[i].Decoder = Capture;
}

void UnitAnswers(int port, const char* prefix, const std::string& reply, double after) {
    Answers.push_back({port, prefix, reply, after});
}

void AcknowledgeAll(int port) {
    for (int i = 0; i < SendTable[port].HighWater; i++) {
        SendSlot* s = &SendTable[port].Slots[i];
        // Slots in other states get no acknowledgement; a queued slot with Id 7 gets the body
        // "007,0,,".
        if (s->State != SLOT_QUEUED && s->State != SLOT_AWAITED) continue;
        char body[16];
        snprintf(body, sizeof body, "%03d,0,,", s->Id);
        Receive(port, Pxk(101, body));
    }
}

void PressKeyAt(double at, int key) { Keys.push_back({at, key, "", 0}); }

std::string ScreenText() {
    char text[CON_ROWS * (CON_COLS + 1) + 1];
    ConDumpText(text, sizeof text);
    return text;
}

int ScreenHas(const std::string& screen, const char* text) { return screen.find(text) != std::string::npos; }

static void LogSent(int channel, const char* text, int length) {
    int port = channel == 0 ? 0 : 1;
    std::string s(text, length);
    if (!s.empty() && s[0] == '>') s[0] = '$';
    Sent[port].push_back(s);
    // An answer stays in the list, so it replies to each matching sentence, and two that match
    // both reply in the order added. The bytes only go into the ring: no decoder runs inside the
    // send.
    for (const Answer& a : Answers)
        if (a.port == port && timenow >= a.after && s.compare(0, a.prefix.size(), a.prefix) == 0)
            FeedRing(port, a.reply);
}

static void AskEphemeris(int port) { EphemerisAsked[port]++; }
static void RedrawTitle() { TitleBarRedraws++; }

// Runs in every background cycle: the operator's keys, then the clock step.
// Tests built on this harness schedule keys, arrivals and screen snapshots
// by program time: the idle wait steps the test clock by at most 10 ms, and
// the next key is announced to it, as a key in the terminal wakes it.
static void OperatorCycle() {
    // One key goes in per cycle, even if several are due, so the program can react before the next
    // snapshot is taken.
    for (PressedKey& k : Keys)
        if (!k.done && timenow >= k.at) {
            k.screen = ScreenText();
            k.done = 1;
            PlatKeyQueuePush(k.key);
            break;
        }
    // Announces the first unpressed key in list order, not the earliest, so tests should call
    // PressKeyAt in order of time.
    for (PressedKey& k : Keys)
        if (!k.done) {
            CycleWakeBy(k.at);
            break;
        }
    CycleWakeBy(timenow + 0.010);
    if (CycleStepMs) PlatClockAdvance(CycleStepMs);
}

void ProtocolTest::SetUp() {
    if (!Rings[0]) RingsAllocate();
    for (int p = 0; p < 2; p++) {
        Rings[p]->WriteIndex.store(0);
        Rings[p]->ReadA = Rings[p]->ReadB = 0;
        Rings[p]->OverflowA = Rings[p]->OverflowB = 0;
        ResetSentenceAssembly(p);
        memset(&SendTable[p], 0, sizeof SendTable[p]);
        memset(&Request[p], 0, sizeof Request[p]);
        memset(&PeriodicTables[p], 0, sizeof PeriodicTables[p]);
        IdentState[p] = 0;
        EphemerisPending[p] = 0;
        BlankUnitIdent(p);
        LastOperatingMode[p] = 0;
        ReplaySource[p].Active = 0;
        ReplaySource[p].File = -1;
        ReplaySource[p].Position = ReplaySource[p].Count = ReplaySource[p].Fed = 0;
        Sent[p].clear();
        EphemerisAsked[p] = 0;
        PortInUse[p] = 1;
    }
    ImMode = 0;
    ReceiverStateInit();
    SettingsDefaults(&Settings);
    DebugEnabled = 0;
    ReplayActive = 0;
    ReplayRate = 0;
    AckBoxOpen = 0;
    EstablishRunning = 0;
    UnrecognisedProductShown = 0;
    SendFlag = RecvFlag = 0;
    FatalNoWait = 1;
    FatalCount = 0;
    FatalLast[0] = 0;
    Decoded.clear();
    Answers.clear();
    Keys.clear();
    TitleBarRedraws = 0;
    CycleStepMs = 0;
    PlatKeyQueueClear();
    while (GetKey()) {}
    PlatClockSet(0);
    // timenow is set by hand along with the clock, because key and answer times are compared with
    // it and the last test's value would make them due at once.
    timenow = 0;
    for (int i = 0; i < SentenceHandlerCount; i++) SavedDecoders[i] = *SentenceHandlers[i].Decoder;
    SentLogHook = LogSent;
    SendEphemerisHook = AskEphemeris;
    DrawTitleBarHook = RedrawTitle;
    SavedWarningHook = UserWarningHook;
    UserWarningHook = OperatorCycle;
}

void ProtocolTest::TearDown() {
    // EXPECT_EQ records the failure but carries on, so the boxes are still closed and the hooks
    // restored for the next test.
    EXPECT_EQ(SaveStackDepth(), 0) << "a box was left open";
    while (SaveStackDepth() > 0) ScrPut();
    for (int i = 0; i < SentenceHandlerCount; i++) *SentenceHandlers[i].Decoder = SavedDecoders[i];
    UserWarningHook = SavedWarningHook;
    ImSentenceSeam = 0;
    ImMode = 0;
    PlatKeyQueueClear();
    while (GetKey()) {}
}
