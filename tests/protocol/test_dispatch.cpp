// Field splitting, sentence numbers, dispatch flags, the IM look at every
// sentence and the renewed identification request.
#include "proto_harness.h"
#include "app/mode.h"
#include "app/settings.h"
#include "protocol/dispatch.h"
#include "protocol/Request.h"
#include "serial/uart.h"
#include <string.h>

// Hands single sentences straight to DispatchSentence and checks what comes out: the fields and
// flags the captured decoder got, the number the IM hook saw, and the request and identification
// state left behind. CaptureDecoders has to run before a dispatch whose result is read from
// Decoded. No ring or assembly takes part, so a sentence here may lack its checksum.
class DispatchTest : public ProtocolTest {};

static std::string Fields(int n) {   // "$PXKRG,000" followed by n - 2 data fields "f2".."f<n-1>"
    std::string s = "$PXKRG,000";
    for (int i = 2; i < n; i++) s += ",f" + std::to_string(i);
    return s;
}

struct SplitCase { const char* label; std::string text; int maximum; int want; const char* last; };

TEST_F(DispatchTest, SplitFields) {
    // A full table ends the splitting but loses no text: Fields(40) with a maximum of 36 leaves
    // "f35" to "f39" with their commas in slot 35, and "a,b,c,d" with 3 gives "a", "b" and "c,d".
    const SplitCase cases[] = {
        {"three data fields", "$PXKRG,000,a,b,c", 36, 5, ""},
        {"no comma", "$PXKRG", 36, 1, ""},
        {"empty text", "", 36, 1, ""},
        {"trailing comma gives an empty field", "$PXKRG,000,a,", 36, 4, ""},
        {"36 fields fill the table", Fields(36), 36, 36, "f35"},
        {"40 fields keep the rest in the last", Fields(40), 36, 36, "f35,f36,f37,f38,f39"},
        {"smaller maximum", "a,b,c,d", 3, 3, "c,d"},
    };
    for (const SplitCase& c : cases) {
        char text[512];
        snprintf(text, sizeof text, "%s", c.text.c_str());
        char* fields[MAX_FIELDS];
        // Null pointers first, so the checks below pass only when SplitFields itself points the
        // unused slots at an empty string.
        memset(fields, 0, sizeof fields);
        int n = SplitFields(text, fields, c.maximum);
        EXPECT_EQ(n, c.want) << c.label;
        EXPECT_STREQ(fields[c.maximum - 1], c.last) << c.label;
        for (int k = n; k < c.maximum; k++) EXPECT_STREQ(fields[k], "") << c.label << " field " << k;
    }
}

TEST_F(DispatchTest, ThreeDataFields) {
    CaptureDecoders();
    const char* s = "$PXKRG,000,NAV,8,6*31";
    DispatchSentence(s, (int)strlen(s), 0);
    ASSERT_EQ(Decoded.size(), 1u);
    EXPECT_EQ(Decoded[0].count, 5);
    EXPECT_EQ(Decoded[0].line, s);                                      // text A keeps the checksum
    EXPECT_EQ(Decoded[0].fields, (std::vector<std::string>{"$PXKRG", "000", "NAV", "8", "6"}));
    EXPECT_EQ(Decoded[0].flags, 0);
}

struct NumberCase { const char* label; const char* line; int im; int decoded; int hookId; };

TEST_F(DispatchTest, SentenceNumbers) {
    // The number comes from three characters without a digit check, each counted as its code minus
    // 48: "0A1" is 0 * 100 + 17 * 10 + 1 = 171, and three zero characters give -48 * 111 = -5328.
    static const NumberCase cases[] = {
        {"known number", "$PXKRG,023,1*00", 1, 1, 23},
        {"unknown number: IM hook only", "$PXKRG,999,1*00", 1, 0, 999},
        {"number from character codes", "$PXKRG,0A1", 1, 0, 171},
        {"no number at all", "$PXKRG,", 1, 0, -5328},
        {"CDU program has no IM hook", "$PXKRG,999", 0, 0, -1},
    };
    // Static, so that the lambda can set it without a capture; -1 stands for a hook that was not
    // called.
    static int hookId;
    for (const NumberCase& c : cases) {
        Decoded.clear();
        CaptureDecoders();
        hookId = -1;
        ImMode = (int16_t)c.im;
        ImSentenceSeam = [](int id, const char*, char*[], int) { hookId = id; };
        DispatchSentence(c.line, (int)strlen(c.line), 0);
        EXPECT_EQ((int)Decoded.size(), c.decoded) << c.label;
        EXPECT_EQ(hookId, c.hookId) << c.label;
    }
}

TEST_F(DispatchTest, WithoutChecksumKeepsEveryCharacter) {
    CaptureDecoders();
    const char* s = "$PXKRG,023,12,34";
    DispatchSentence(s, (int)strlen(s), 0);
    ASSERT_EQ(Decoded.size(), 1u);
    EXPECT_EQ(Decoded[0].fields.back(), "34");
}

TEST_F(DispatchTest, OverlongLengthIsCut) {
    CaptureDecoders();
    // 11 + 400 = 411 characters go in, 256 reach the decoder.
    std::string s = "$PXKRG,023," + std::string(400, 'z');
    DispatchSentence(s.c_str(), (int)s.size(), 0);
    ASSERT_EQ(Decoded.size(), 1u);
    EXPECT_EQ(Decoded[0].line.size(), 256u);
}

TEST_F(DispatchTest, AwaitedAndBacklogFlags) {
    CaptureDecoders();
    RequestEntry* e = RequestSentence(0, 23);
    e->State = REQ_AWAITED;
    const char* s = "$PXKRG,023,1";
    DispatchSentence(s, (int)strlen(s), 0);
    EXPECT_EQ(e->State, REQ_ARRIVED);
    // 3001 unread bytes for the raw-data logger of ring 1.
    Rings[1]->WriteIndex.store(3001);
    // ReadA is level with the write index, so only the logger lags. The flag needs more than 3000
    // unread bytes and is set although the sentence belongs to port 0. The awaited flag is gone,
    // as the first dispatch moved the entry to REQ_ARRIVED.
    Rings[1]->ReadA = 3001;
    DispatchSentence(s, (int)strlen(s), 0);
    Rings[1]->WriteIndex.store(3000);
    Rings[1]->ReadA = 3000;
    DispatchSentence(s, (int)strlen(s), 0);
    ASSERT_EQ(Decoded.size(), 3u);
    EXPECT_EQ(Decoded[0].flags, DISPATCH_AWAITED);
    EXPECT_EQ(Decoded[1].flags, DISPATCH_BACKLOG);
    EXPECT_EQ(Decoded[2].flags, 0);
    EXPECT_EQ(ReceiveBacklog[3], 3000);
}

TEST_F(DispatchTest, GivenUpUnitIsAskedAgainWhenItTalks) {
    const char* s = "$PXKRG,999";
    IdentState[0] = 2;
    DebugEnabled = 1;
    DispatchSentence(s, (int)strlen(s), 0);
    EXPECT_EQ(IdentState[0], 2) << "not with the debug functions on";
    // Sentence 999 has no decoder, yet it is enough to take state 2 back to 1 and queue a query
    // for 35.
    DebugEnabled = 0;
    DispatchSentence(s, (int)strlen(s), 0);
    EXPECT_EQ(IdentState[0], 1);
    ASSERT_EQ(Request[0].HighWater, 1);
    EXPECT_EQ(Request[0].Entries[0].Id, 35);
    EXPECT_EQ(Request[0].Entries[0].State, REQ_QUERY);
}

TEST_F(DispatchTest, EveryRowHasItsOwnNumber) {
    // Pointers are compared, so of two rows with the same number one would fail.
    for (int i = 0; i < SentenceHandlerCount; i++)
        EXPECT_EQ(FindSentenceHandler(SentenceHandlers[i].Id), &SentenceHandlers[i]) << SentenceHandlers[i].Id;
    EXPECT_EQ(FindSentenceHandler(2), nullptr);
}
