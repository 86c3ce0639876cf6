// Sentence building, checksums, receive assembly, replay feed and the
// control-log filter.
#include "proto_harness.h"
#include "app/cycle.h"
#include "app/fatal.h"
#include "app/settings.h"
#include "platform/clock.h"
#include "protocol/framing.h"
#include "receiver/state.h"
#include "serial/uart.h"
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

// Checks the way of a sentence in both directions: makePXK and AppendChecksum build the text to
// send, while AssembleSentences takes received bytes from a port's ring and passes complete lines
// on to the decoders. Most receive tests call CaptureDecoders, put bytes in with FeedRing, call
// AssembleSentences a set number of times and then read Decoded. In the replay tests the same call
// first feeds the ring from a file. One long stream is also run against a simple model of the
// rules, and the last test covers the log filter.
class FramingTest : public ProtocolTest {};

// ---- makePXK and AppendChecksum ----

struct MakeCase { const char* label; int id; std::string body; const char* want; int fatal; };

TEST_F(FramingTest, MakePxk) {
    // A body of 239 is the longest that fits behind a three-digit number: 10 characters of head, a
    // comma, 239, then "*", two digits, CR and LF make 255, plus the closing NUL. One more body
    // character or a fourth digit in the number makes it too long.
    static const MakeCase cases[] = {
        {"empty body has no comma", 0, "", "$PXKRG,000*4A\r\n", 0},
        {"body after a comma", 7, ",1,,,,,,", "$PXKRG,007,,1,,,,,,*7C\r\n", 0},
        {"239 characters fit", 7, std::string(239, 'x'), nullptr, 0},
        {"240 characters are too long", 7, std::string(240, 'x'), "", 1},
        {"a number of four digits never overflows", 1000, std::string(239, 'x'), "", 1},
    };
    for (const MakeCase& c : cases) {
        FatalCount = 0;
        char out[SENTENCE_SIZE + 8];
        // The 8 spare bytes keep their '#' unless makePXK writes beyond the size it was given.
        memset(out, '#', sizeof out);
        int n = makePXK(out, (int16_t)c.id, c.body.c_str(), SENTENCE_SIZE);
        EXPECT_EQ(FatalCount, c.fatal) << c.label;
        EXPECT_EQ(out[SENTENCE_SIZE], '#') << c.label << ": wrote past the buffer";
        if (c.fatal) {
            EXPECT_EQ(n, 0) << c.label;
            EXPECT_STREQ(FatalLast, "Sentence too long in makePXK") << c.label;
        } else if (c.want) {
            EXPECT_STREQ(out, c.want) << c.label;
            EXPECT_EQ(n, (int)strlen(c.want)) << c.label;
        } else {
            EXPECT_EQ(n, 255) << c.label;
            // Only the form of the tail is checked: 11 + 239 puts the "*" at 250.
            EXPECT_EQ(std::string(out + 250), "*" + std::string(out + 251, 2) + "\r\n") << c.label;
        }
    }
}

TEST_F(FramingTest, AppendChecksumOfQuery) {
    char text[32] = "$CDGPQ,035";
    // 10 characters plus "*5B", CR and LF. The sum is the XOR of the characters after the "$".
    EXPECT_EQ(AppendChecksum(text, 10), 15);
    EXPECT_STREQ(text, "$CDGPQ,035*5B\r\n");
}

// ---- assembly ----

static std::string Line(int length) {   // a sentence of exactly length characters before its CR
    // 11 characters of head and 3 of checksum make the 14, so length must not be below 14.
    std::string body(length - 14, 'a');
    std::string s = "$PXKRG,000," + body;
    unsigned char sum = 0;
    for (size_t i = 1; i < s.size(); i++) sum ^= (unsigned char)s[i];
    char hex[4];
    snprintf(hex, sizeof hex, "%02X", sum);
    return s + "*" + hex + "\r\n";
}

static std::string Lower(std::string s) {   // checksum digits in lower case
    // The text must contain a "*". A checksum without letters comes back unchanged.
    size_t star = s.find('*');
    for (size_t i = star + 1; i < star + 3; i++) s[i] = (char)tolower(s[i]);
    return s;
}

struct AssembleCase {
    const char* label;
    int port, im, replay;
    std::string bytes;
    int calls;
    std::vector<std::string> want;   // lines delivered, without CR LF, one per call at most
};

TEST_F(FramingTest, AssemblyRules) {
    const std::string s000 = "$PXKRG,000*4A\r\n";
    const std::string s023 = "$PXKRG,023,1,2*48\r\n";
    // A line is discarded when it reaches 255 characters with its terminator, so 253 plus CR
    // passes and 254 plus CR does not. Text before "$" is skipped only at the start of a call;
    // after a dropped line the same call goes on collecting, so "zz" becomes part of the next line
    // and spoils it. In "4:" the colon is the character after "9": its code minus 48 is 10, so
    // plain subtraction would read it as the correct 4A.
    const AssembleCase cases[] = {
        {"000 without fields", 0, 0, 0, s000, 1, {"$PXKRG,000*4A"}},
        {"253 characters delivered", 0, 0, 0, Line(253), 1, {Line(253).substr(0, 253)}},
        {"254 characters discarded", 0, 0, 0, Line(254), 3, {}},
        {"overlong line, then a good one", 0, 0, 0, "$" + std::string(300, 'x') + "\r\n" + s000, 3, {"$PXKRG,000*4A"}},
        {"one sentence per call", 0, 0, 0, s000 + s023, 1, {"$PXKRG,000*4A"}},
        {"second one in the next call", 0, 0, 0, s000 + s023, 2, {"$PXKRG,000*4A", "$PXKRG,023,1,2*48"}},
        {"LF alone ends a line", 0, 0, 0, "$PXKRG,000*4A\n", 1, {"$PXKRG,000*4A"}},
        {"garbage and NULs before $ skipped", 0, 0, 0, std::string("zz\0\0\x7f", 5) + s000, 1, {"$PXKRG,000*4A"}},
        {"NMEA line dropped, next delivered", 0, 0, 0, "$GPGGA,1,2*00\r\n" + s023, 1, {"$PXKRG,023,1,2*48"}},
        {"junk after a dropped line is not skipped", 0, 0, 0, "$GPGGA\rzz" + s000, 2, {}},
        {"bad checksum", 0, 0, 0, "$PXKRG,000*4B\r\n", 2, {}},
        {"lower-case checksum", 0, 0, 0, Lower(s000), 2, {}},
        {"non-hex checksum", 0, 0, 0, "$PXKRG,000*4:\r\n", 2, {}},
        {"no checksum from a port 0 replay", 0, 0, 1, "$PXKRG,000,NAV\r\n", 1, {"$PXKRG,000,NAV"}},
        {"no checksum live", 0, 0, 0, "$PXKRG,000,NAV\r\n", 2, {}},
        {"short lines", 0, 0, 1, "$PXKRG,\r\n$PXK\r\n", 2, {}},
        {"CDU program: port 1 never dispatched", 1, 0, 0, s000 + s000, 3, {}},
        {"IM program: port 1 dispatched", 1, 1, 0, s000, 1, {"$PXKRG,000*4A"}},
        {"IM program: port 1 without checksum", 1, 1, 0, "$PXKRG,000,NAV\r\n", 2, {}},
    };
    for (const AssembleCase& c : cases) {
        // Fresh rings for each case. The SetUp after the loop pairs with the TearDown that gtest
        // calls at the end.
        SetUp();
        CaptureDecoders();
        ImMode = (int16_t)c.im;
        ReplaySource[0].Active = (uint8_t)c.replay;
        ReplaySource[0].File = -1;
        ReplaySource[0].Path[0] = 0;        // nothing more to feed
        FeedRing(c.port, c.bytes);
        for (int i = 0; i < c.calls; i++) AssembleSentences(c.port);
        ASSERT_EQ(Decoded.size(), c.want.size()) << c.label;
        for (size_t i = 0; i < c.want.size(); i++) {
            EXPECT_EQ(Decoded[i].line, c.want[i]) << c.label;
            EXPECT_EQ(Decoded[i].port, c.port) << c.label;
        }
        // The bytes of port 1 are not dispatched but still have to be consumed.
        if (c.port == 1 && !c.im) { EXPECT_EQ(Rings[1]->ReadA, RingWriteIndex(1)) << c.label; }
        TearDown();
    }
    SetUp();
}

TEST_F(FramingTest, SentenceSplitAcrossCyclesAndRingWrap) {
    CaptureDecoders();
    // Five bytes before the ring's end: the first piece of 8 already wraps, and its unfinished
    // line must survive until the next call.
    Rings[0]->WriteIndex.store(RING_SIZE - 5);
    Rings[0]->ReadA = RING_SIZE - 5;
    std::string s = "$PXKRG,023,1,2*48\r\n";
    FeedRing(0, s.substr(0, 8));
    EXPECT_EQ(AssembleSentences(0), 0);
    EXPECT_TRUE(Decoded.empty());
    FeedRing(0, s.substr(8));
    EXPECT_EQ(AssembleSentences(0), 1);
    ASSERT_EQ(Decoded.size(), 1u);
    EXPECT_EQ(Decoded[0].line, "$PXKRG,023,1,2*48");
}

TEST_F(FramingTest, NulInsideSentenceCountsInChecksumAndReachesDecoderAs01) {
    CaptureDecoders();
    // The explicit length keeps the NUL and the "B" behind it.
    std::string s = std::string("$PXKRG,000,A\0B", 14);
    unsigned char sum = 0;
    for (size_t i = 1; i < s.size(); i++) sum ^= (unsigned char)s[i];
    char tail[8];
    snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    Receive(0, s + tail);
    ASSERT_EQ(Decoded.size(), 1u);
    // Two literals, because "\x01B" would be read as the single character 1B.
    EXPECT_EQ(Decoded[0].fields[2], "A\x01" "B");
}

TEST_F(FramingTest, GarbageStreamNeverDeliversStaleText) {
    CaptureDecoders();
    unsigned seed = 12345;
    std::string noise;
    for (int i = 0; i < 30000; i++) {
        seed = seed * 1103515245u + 12345u;
        unsigned char c = (unsigned char)(seed >> 16);
        if (c % 7 == 0) c = (c & 1) ? '$' : '\r';
        noise += (char)c;
    }
    // The extra CR ends whatever line the noise left open, so the good sentence starts clean.
    FeedRing(0, noise + "\r" + "$PXKRG,000*4A\r\n");
    for (int i = 0; i < 2000 && Rings[0]->ReadA != RingWriteIndex(0); i++) AssembleSentences(0);
    ASSERT_FALSE(Decoded.empty());
    EXPECT_EQ(Decoded.back().line, "$PXKRG,000*4A");
    for (const DecodedCall& d : Decoded) {
        EXPECT_LE(d.line.size(), 253u);
        EXPECT_EQ(d.line.compare(0, 7, "$PXKRG,"), 0);
    }
}

// The assembly rules taken one byte at a time, on a stream of absolute
// positions: what AssembleSentences must do, however it reads the ring.
struct AssemblyModel {
    std::string stream;
    // Counts on from 0 and never wraps, unlike the ring's ReadA.
    size_t read = 0;
    std::string line;
    bool cutPending = false;
    size_t cutAt = 0;
    std::vector<std::string> delivered;
    int errors = 0;

    static int Hex(char c) {
        const char* digits = "0123456789ABCDEF";
        // strchr also finds the closing NUL, so without the test for zero a NUL would count as
        // digit 16.
        const char* at = c ? strchr(digits, c) : nullptr;
        return at ? (int)(at - digits) : -1;
    }
    int Call(size_t write) {
        // Runs only when no line is open from the call before. A cut met here has no line to end
        // and is dropped; one directly after the "$" is left to the loop below.
        while (line.empty() && read != write) {
            if (cutPending && read == cutAt) cutPending = false;
            if (stream[read++] == '$') line = "$";
        }
        for (;;) {
            char ch;
            // Tested before the write position, since a cut often lies exactly where the bytes
            // end. It closes an open line like an LF but uses up no byte.
            bool cut = cutPending && read == cutAt;
            if (cut) cutPending = false;
            if (cut && !line.empty()) ch = '\n';
            else if (read != write) ch = stream[read++];
            else break;
            line += ch;
            // Comes before the terminator test, so the terminator counts towards the length. What
            // is left of the line is then collected as a line of its own.
            if (line.size() >= LINE_DISCARD_LENGTH) { line.clear(); continue; }
            if (ch != '\r' && ch != '\n') continue;
            std::string text = line.substr(0, line.size() - 1);
            line.clear();
            if (text.size() < 7 || text.compare(0, 7, "$PXKRG,") != 0) continue;
            size_t n = text.size();
            unsigned char sum = 0;
            // Sums from after the "$" up to the "*": for "$PXKRG,000*4A", n is 13 and i runs from
            // 1 to 9. The length check above keeps n - 3 from going below zero.
            for (size_t i = 1; i + 3 < n; i++) sum ^= (unsigned char)text[i];
            int high = Hex(text[n - 2]), low = Hex(text[n - 1]);
            if (text[n - 3] == '*' && high >= 0 && low >= 0 && high * 16 + low == sum) delivered.push_back(text);
            else errors++;
            // A checksum error ends the call just as a delivery does; other dropped lines do not.
            return 1;
        }
        return 0;
    }
};

// A long stream of good and bad sentences, other lines, noise, overlong
// lines, lone terminators and cuts, fed in pieces of every size across the
// ring's end and assembled a few calls at a time: the same calls deliver the
// same lines and count the same checksum errors as the rules byte by byte.
TEST_F(FramingTest, AssemblyInRunsEqualsTheRulesByteByByte) {
    CaptureDecoders();
    unsigned seed = 2024;
    auto next = [&seed](unsigned range) {
        seed = seed * 1103515245u + 12345u;
        // The lowest bits of such a generator repeat after a few steps, so they are shifted out.
        return (seed >> 8) % range;
    };
    AssemblyModel model;
    while (model.stream.size() < 300000) {
        switch (next(9)) {
        case 0: case 1: case 2: model.stream += Pxk(next(2) ? 23 : 0, "5130.1234,N,00007.5678,W"); break;
        case 3: model.stream += Lower(Pxk(23, "1,2,3")); break;
        case 4: model.stream += "$GPGGA,123456,5130.1234,N*5A\r\n"; break;
        case 5: model.stream += "$" + std::string(200 + next(120), 'x') + (next(2) ? "\r" : "\n"); break;
        case 6: model.stream += next(2) ? "\r" : "$$"; break;
        case 7: model.stream += "$PXKRG,000,NAV"; break;   // cut short, no checksum
        default:
            // Codes 1 to 255 only: the model keeps bytes as they are, while a decoder sees a NUL
            // as 01.
            for (unsigned k = next(40); k > 0; k--) model.stream += (char)(1 + next(255));
        }
    }
    uint64_t errorsBefore = Links[0].ChecksumErrors;
    ReceiveRing* r = Rings[0];
    const uint32_t start = RING_SIZE - 1000;
    r->WriteIndex.store(start);
    r->ReadA = start;
    size_t fed = 0;
    while (fed < model.stream.size()) {
        size_t k = next(10) == 0 ? 1 + next(600) : 1 + next(40);
        if (k > model.stream.size() - fed) k = model.stream.size() - fed;
        FeedRing(0, model.stream.substr(fed, k));
        fed += k;
        if (next(40) == 0) {   // the device went away after these bytes
            r->CutAt = RingWriteIndex(0);
            r->CutPending = 1;
            model.cutPending = true;
            model.cutAt = fed;
        }
        // One to three calls, then more while over 20000 bytes wait, so that the backlog stays
        // bounded. The count is unsigned and must stop at 0 instead of wrapping.
        for (unsigned calls = 1 + next(3); calls > 0 || fed - model.read > 20000; calls = calls ? calls - 1 : 0)
            ASSERT_EQ(AssembleSentences(0), model.Call(fed)) << "at byte " << model.read;
        // The same bytes must be used up after each piece, not just the same lines delivered: 1000
        // bytes read put ReadA at 0.
        ASSERT_EQ(r->ReadA.load(), (uint32_t)((start + model.read) % RING_SIZE));
    }
    ASSERT_EQ(Decoded.size(), model.delivered.size());
    for (size_t i = 0; i < Decoded.size(); i++) ASSERT_EQ(Decoded[i].line, model.delivered[i]) << i;
    EXPECT_EQ(Links[0].ChecksumErrors - errorsBefore, (uint64_t)model.errors);
    // Guards against a stream that agrees only because it holds hardly any good or bad lines.
    EXPECT_GT(model.delivered.size(), 1000u);
    EXPECT_GT(model.errors, 100);
}

// ---- replay ----

class ReplayTest : public ProtocolTest {
protected:
    char path[64];
    void Write(const std::string& content) {
        strcpy(path, "/tmp/replayXXXXXX");
        int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, content.data(), content.size()), (ssize_t)content.size());
        close(fd);
    }
    void Start(int port) {
        ReplaySourceRec* r = &ReplaySource[port];
        snprintf(r->Path, sizeof r->Path, "%s", path);
        // No file open yet: the feed opens Path itself, and TearDown closes what it opened.
        r->File = -1;
        r->Position = r->Count = r->Fed = 0;
        r->Active = 1;
        ReplayActive = 1;
    }
    void TearDown() override {
        for (int p = 0; p < 2; p++)
            if (ReplaySource[p].File >= 0) close(ReplaySource[p].File);
        unlink(path);
        ProtocolTest::TearDown();
    }
};

TEST_F(ReplayTest, FeedsTenBytesPerCallAndRepeatsTheFile) {
    CaptureDecoders();
    std::string s = "$PXKRG,000,NAV\r\n";   // no checksum: taken from a replay
    Write(s);
    Start(0);
    AssembleSentences(0);
    EXPECT_EQ(RingWriteIndex(0), 10u);
    EXPECT_EQ(ReplaySource[0].Fed, 10);
    // 21 calls feed 210 bytes, about 13 passes through the file.
    for (int i = 0; i < 20; i++) AssembleSentences(0);
    // 16 bytes a pass, and the file starts again after its end.
    EXPECT_GE(Decoded.size(), 3u);
    for (const DecodedCall& d : Decoded) EXPECT_EQ(d.line, "$PXKRG,000,NAV");
}

TEST_F(ReplayTest, CduProgramNeverFeedsPortOne) {
    Write("$PXKRG,000*4A\r\n");
    Start(1);
    for (int i = 0; i < 5; i++) AssembleSentences(1);
    EXPECT_EQ(RingWriteIndex(1), 0u);
    // The replay is still set up, so the mode alone decides whether port 1 is fed.
    ImMode = 1;
    AssembleSentences(1);
    EXPECT_EQ(RingWriteIndex(1), 10u);
}

TEST_F(ReplayTest, PacedFeedFollowsTheRate) {
    Write(std::string(1000, 'x'));
    ReplayRate = 2000;
    Start(0);
    PlatClockSet(1000);
    AssembleSentences(0);                      // starts the pace: nothing due yet
    EXPECT_EQ(RingWriteIndex(0), 0u);
    // 2000 bytes a second for 20 ms.
    PlatClockAdvance(20);                      // 40 bytes due
    AssembleSentences(0);
    EXPECT_EQ(RingWriteIndex(0), 40u);
    // Only 88 more bytes arrive, up to 128; the rest has to wait for later calls.
    PlatClockAdvance(500);                     // 1000 due: one block per call
    AssembleSentences(0);
    EXPECT_EQ(RingWriteIndex(0), 128u);
    // The rate is global; 0 brings back the unpaced feed of ten bytes per call.
    ReplayRate = 0;
}

// ---- the control-log filter ----

struct FilterCase { const char* label; const char* line; int results, predicted, want; };

TEST_F(FramingTest, DataLogFilter) {
    // The results flag decides for 830, the predicted flag for 121 and 123. Those rows set the
    // other flag the opposite way, to show that it has no say. Both flags on do not let an NMEA
    // line through, and 8301 passes with both off because the whole number is compared, not its
    // first three digits.
    static const FilterCase cases[] = {
        {"control sentence", "$PXKRG,023,1,2*48\r\n", 0, 0, 1},
        {"NMEA sentence", "$GPGGA,1*00\r\n", 1, 1, 0},
        {"830 without its flag", "$PXKRG,830,1*00\r\n", 0, 1, 0},
        {"830 with its flag", "$PXKRG,830,1*00\r\n", 1, 0, 1},
        {"121 without its flag", "$PXKRG,121,1*00\r\n", 1, 0, 0},
        {"123 with its flag", "$PXKRG,123,1*00\r\n", 0, 1, 1},
        {"8301 is another number", "$PXKRG,8301*00\r\n", 0, 0, 1},
    };
    for (const FilterCase& c : cases) {
        ResultsOnControlPort[1] = (uint8_t)c.results;
        PredictedOnControlPort[1] = (uint8_t)c.predicted;
        EXPECT_EQ(DataLogFilter(c.line, 1), c.want) << c.label;
    }
}
