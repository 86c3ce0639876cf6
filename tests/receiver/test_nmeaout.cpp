// Standard NMEA sentences from the unit's reports: the sentences a unit's
// sentences decode into reach the output exactly, one epoch per 023.
#include "receiver_harness.h"
#include "app/cycle.h"
#include "receiver/nmeaout.h"
#include "receiver/state.h"
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

// Decodes unit sentences one by one and compares the NMEA text that comes out of NmeaSendHook,
// byte for byte. Sentences such as 004, 533, 022, 000 and 100 only update the state of a port; a
// 023 then turns that state into one block of output, provided NmeaWanted is set for the port. The
// hook appends each block with its port to Sent, which the tests read back. Order matters:
// whatever an epoch should contain has to be decoded before its 023. The fixture resets the
// receiver state, the clock and the hook around each test.
class NmeaOutTest : public ReceiverTest {
protected:
    void SetUp() override {
        ReceiverTest::SetUp();
        ReceiverStateInit();
        timenow = 100.0;
        Sent.clear();
        // A lambda without captures can reach only static data, which is why Sent is a static
        // member. The text is copied using its length, so the record stays valid after the call
        // returns.
        NmeaSendHook = [](int port, const char* text, int length) { Sent.push_back({port, std::string(text, length)}); };
    }
    void TearDown() override {
        // Output is switched off on both ports and the hook replaced by an empty one, so nothing a
        // later test decodes ends up in Sent. This also covers a table test that stopped at a
        // failed ASSERT before clearing its own flag.
        NmeaWanted[0] = NmeaWanted[1] = 0;
        NmeaSendHook = [](int, const char*, int) {};
        ReceiverTest::TearDown();
    }
public:
    struct Epoch { int port; std::string text; };
    static std::vector<Epoch> Sent;
};
std::vector<NmeaOutTest::Epoch> NmeaOutTest::Sent;

// "$" + body + "*hh" CR LF.
std::string Framed(const std::string& body) {
    // The checksum is the XOR of the characters between "$" and "*", both excluded. The cast keeps
    // a negative char from being sign-extended, so the sum stays within 0 to FF and the tail needs
    // six bytes with its terminator.
    unsigned sum = 0;
    for (char c : body) sum ^= (unsigned char)c;
    char tail[8];
    snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

// Decodes "ID BODY" on port as the dispatcher would.
void Decode(int port, const char* sentence) {
    // atoi stops at the blank and reads leading zeros as decimal, so "023 1015..." gives 23. A
    // sentence without a blank is decoded with an empty body.
    int id = atoi(sentence);
    const char* body = strchr(sentence, ' ');
    DecodeWith(port, 0, id, body ? body + 1 : "");
}

// The zone is given in minutes: 60 comes out as 01,00 in GPZDA. The letter before it selects the
// time mode: with U the times of 023 pass unchanged, with L the zone is subtracted from them.
const char* const Utc60 = "004 0,0,,2.000,1.000,5,10,10,U,60";   // ellipsoid, UTC, zone +1 h
const char* const Date = "533 15,06,24";
// The horizontal value is combined from the first two: the root of 0.9² + 1.2² is 1.5. The
// position value combines that with the vertical one: the root of 1.5² + 1.7² is about 2.27,
// written as 2.3.
const char* const Dops = "022 ,00.9,01.2,01.7";                   // HDOP 1.5, VDOP 1.7, PDOP 2.3
const char* const Status = "000 NAV,09,07";

// A row that fills fewer places than this leaves the rest null, and the loops in EpochSentences
// stop at the first null or at the array's end, so a completely full row works too.
enum { MAX_IN = 12, MAX_OUT = 9 };
struct EpochCase {
    const char* label;
    int port;
    // The type affects the altitude in GPGGA. For UT_2612 the last field of 023 must be present: 0
    // gives the altitude with separation 0.0, and when it is missing the altitude stays empty.
    // UT_2600 gets its altitude without that field, and with an empty separation.
    uint16_t unitType;
    // The ninth field of 023 is the fix code. In these rows 3 gives quality 1 and mode A, 2 the
    // same but as a 2D fix, 5 quality 2 and mode D, and 8 or 9 quality 7 and mode M. Codes 0 and
    // 51 mean no fix, which blanks position, course and speed even though the unit sent them.
    // Latitude 9954.0000, beyond 90 degrees, has the same effect despite code 3.
    const char* in[MAX_IN];      // decoded in order; the last 023 makes the epoch checked
    // GPGSA lists only satellites whose channel is NAV or DGPS, while GPGSV lists tracked ones as
    // well: satellite 09 with TRK is in the second only. Channels with satellite 00 are skipped,
    // so six channels give five satellites, split four and one over two GPGSV sentences. Azimuth
    // and elevation swap places on the way: 045,68 becomes 68,045.
    const char* want[MAX_OUT];   // the sentences of that epoch, without "$" and checksum
};

// Converting local time to UTC can move the date. With zone 60, 00:59:59 becomes 23:59:59 with the
// date as given, and 01:00:00 becomes midnight with the date one day on. With zone -330, 18:30:00
// plus 5 h 30 min is midnight, so 30 June turns into 1 July. The speed in km/h is knots times
// 1.852 with the decimals of the input: 0.31 gives 0.57, but 0.3 gives 0.6.
static const EpochCase EpochCases[] = {
    {"3D fix, north and east", 0, UT_2612,
     {Utc60, Date, Dops, Status, "023 101523.00,5954.0000,N,01042.0000,E,100.23,123.4,0.31,3,,,0"},
     {"GPGGA,101523.00,5954.0000,N,01042.0000,E,1,07,1.5,100.23,M,0.0,M,,",
      "GPRMC,101523.00,A,5954.0000,N,01042.0000,E,0.31,123.4,150624,,,A",
      "GPVTG,123.4,T,,M,0.31,N,0.57,K,A",
      "GPGSA,A,3,,,,,,,,,,,,,2.3,1.5,1.7",
      "GPZDA,101523.00,15,06,2024,01,00"}},
    {"no fix: quality 0, status V, no position", 0, UT_2612,
     {Utc60, Date, Dops, Status, "023 101523.00,5954.0000,N,01042.0000,E,100.23,123.4,0.31,51,,,0"},
     {"GPGGA,101523.00,,,,,0,07,1.5,,,,,,",
      "GPRMC,101523.00,V,,,,,,,150624,,,N",
      "GPVTG,,,,,,,,,N",
      "GPGSA,A,1,,,,,,,,,,,,,2.3,1.5,1.7",
      "GPZDA,101523.00,15,06,2024,01,00"}},
    {"not navigating is no fix", 0, UT_2612,
     {Utc60, "023 101523,5954.0000,N,01042.0000,E,100.23,123.4,0.31,0,,,0"},
     {"GPGGA,101523,,,,,0,,,,,,,,",
      "GPRMC,101523,V,,,,,,,,,,N",
      "GPVTG,,,,,,,,,N",
      "GPGSA,A,1,,,,,,,,,,,,,,,",
      "GPZDA,101523,,,,01,00"}},
    {"2D fix", 0, UT_2612,
     {Utc60, Date, "023 101523.5,5954.0000,N,01042.0000,E,100.2,123.4,0.3,2,,,0"},
     {"GPGGA,101523.5,5954.0000,N,01042.0000,E,1,,,100.2,M,0.0,M,,",
      "GPRMC,101523.5,A,5954.0000,N,01042.0000,E,0.3,123.4,150624,,,A",
      "GPVTG,123.4,T,,M,0.3,N,0.6,K,A",
      "GPGSA,A,2,,,,,,,,,,,,,,,",
      "GPZDA,101523.5,15,06,2024,01,00"}},
    {"differential 3D fix with the channel status", 0, UT_2612,
     {Utc60, Date, Dops, Status,
      "100 01,03,045,68,43,3.20,0.013,2.0,15,NAV,0.3,0.4", "100 02,06,130,52,40,,,,11,DGPS,0.1,0.4",
      "100 03,09,250,40,38,,,,22,TRK,,", "100 04,00,,,,,,,,SRCH,,", "100 05,12,310,05,30,,,,33,NAV,,",
      "100 06,14,200,24,35,,,,44,NAV,,",
      "023 101523.00,5954.0000,N,01042.0000,E,100.23,123.4,0.31,5,,,0"},
     {"GPGGA,101523.00,5954.0000,N,01042.0000,E,2,07,1.5,100.23,M,0.0,M,,",
      "GPRMC,101523.00,A,5954.0000,N,01042.0000,E,0.31,123.4,150624,,,D",
      "GPVTG,123.4,T,,M,0.31,N,0.57,K,D",
      "GPGSA,A,3,03,06,12,14,,,,,,,,,2.3,1.5,1.7",
      "GPZDA,101523.00,15,06,2024,01,00",
      "GPGSV,2,1,05,03,68,045,43,06,52,130,40,09,40,250,38,12,05,310,30",
      "GPGSV,2,2,05,14,24,200,35"}},
    {"channel status with empty values", 0, UT_2612,
     {Utc60, "100 01,07,,,,,,,,TRK,,", "100 02,00,,,,,,,,SRCH,,",
      "023 101523.00,5954.0000,N,01042.0000,E,100.23,123.4,0.31,3,,,0"},
     {"GPGGA,101523.00,5954.0000,N,01042.0000,E,1,,,100.23,M,0.0,M,,",
      "GPRMC,101523.00,A,5954.0000,N,01042.0000,E,0.31,123.4,,,,A",
      "GPVTG,123.4,T,,M,0.31,N,0.57,K,A",
      "GPGSA,A,3,,,,,,,,,,,,,,,",
      "GPZDA,101523.00,,,,01,00",
      "GPGSV,1,1,01,07,,,"}},
    {"south and west", 0, UT_2612,
     {Utc60, Date, "023 235959.99,3352.1234,S,07330.5678,W,12.5,359.9,10.00,3,,,0"},
     {"GPGGA,235959.99,3352.1234,S,07330.5678,W,1,,,12.5,M,0.0,M,,",
      "GPRMC,235959.99,A,3352.1234,S,07330.5678,W,10.00,359.9,150624,,,A",
      "GPVTG,359.9,T,,M,10.00,N,18.52,K,A",
      "GPGSA,A,3,,,,,,,,,,,,,,,",
      "GPZDA,235959.99,15,06,2024,01,00"}},
    {"0 degrees and 180 degrees", 0, UT_2612,
     {Utc60, "023 000000.00,0000.0000,N,18000.0000,E,-5.0,0.0,0.00,3,,,0"},
     {"GPGGA,000000.00,0000.0000,N,18000.0000,E,1,,,-5.0,M,0.0,M,,",
      "GPRMC,000000.00,A,0000.0000,N,18000.0000,E,0.00,0.0,,,,A",
      "GPVTG,0.0,T,,M,0.00,N,0.00,K,A",
      "GPGSA,A,3,,,,,,,,,,,,,,,",
      "GPZDA,000000.00,,,,01,00"}},
    {"180 degrees west, five decimals of minutes", 0, UT_2612,
     {Utc60, "023 120000.00,4500.00001,N,18000.00000,W,1.0,90.0,1.00,3,,,0"},
     {"GPGGA,120000.00,4500.00001,N,18000.00000,W,1,,,1.0,M,0.0,M,,",
      "GPRMC,120000.00,A,4500.00001,N,18000.00000,W,1.00,90.0,,,,A",
      "GPVTG,90.0,T,,M,1.00,N,1.85,K,A",
      "GPGSA,A,3,,,,,,,,,,,,,,,",
      "GPZDA,120000.00,,,,01,00"}},
    {"local time, one hour ahead, before UTC midnight", 0, UT_2612,
     {"004 0,0,,2.000,1.000,5,10,10,L,60", Date,
      "023 005959.00,5954.0000,N,01042.0000,E,100.23,123.4,0.31,3,,,0"},
     {"GPGGA,235959.00,5954.0000,N,01042.0000,E,1,,,100.23,M,0.0,M,,",
      "GPRMC,235959.00,A,5954.0000,N,01042.0000,E,0.31,123.4,150624,,,A",
      "GPVTG,123.4,T,,M,0.31,N,0.57,K,A",
      "GPGSA,A,3,,,,,,,,,,,,,,,",
      "GPZDA,235959.00,15,06,2024,01,00"}},
    {"local time, one hour ahead, across UTC midnight", 0, UT_2612,
     {"004 0,0,,2.000,1.000,5,10,10,L,60", Date,
      "023 005959.00,5954.0000,N,01042.0000,E,100.23,123.4,0.31,3,,,0",
      "023 010000.00,5954.0000,N,01042.0000,E,100.23,123.4,0.31,3,,,0"},
     {"GPGGA,000000.00,5954.0000,N,01042.0000,E,1,,,100.23,M,0.0,M,,",
      "GPRMC,000000.00,A,5954.0000,N,01042.0000,E,0.31,123.4,160624,,,A",
      "GPVTG,123.4,T,,M,0.31,N,0.57,K,A",
      "GPGSA,A,3,,,,,,,,,,,,,,,",
      "GPZDA,000000.00,16,06,2024,01,00"}},
    {"local time five and a half hours behind, across UTC midnight", 0, UT_2612,
     {"004 0,0,,2.000,1.000,5,10,10,L,-330", "023 182959.00,5954.0000,N,01042.0000,E,1.0,1.0,1.0,3,,,0",
      "533 30,06,24", "023 183000.00,5954.0000,N,01042.0000,E,1.0,1.0,1.0,3,,,0"},
     {"GPGGA,000000.00,5954.0000,N,01042.0000,E,1,,,1.0,M,0.0,M,,",
      "GPRMC,000000.00,A,5954.0000,N,01042.0000,E,1.0,1.0,010724,,,A",
      "GPVTG,1.0,T,,M,1.0,N,1.9,K,A",
      "GPGSA,A,3,,,,,,,,,,,,,,,",
      "GPZDA,000000.00,01,07,2024,-05,30"}},
    {"a date made just after midnight is not counted twice", 0, UT_2612,
     {Utc60, "533 31,12,23", "023 235959.50,5954.0000,N,01042.0000,E,1.0,1.0,1.0,3,,,0",
      "533 01,01,24", "023 000000.50,5954.0000,N,01042.0000,E,1.0,1.0,1.0,3,,,0"},
     {"GPGGA,000000.50,5954.0000,N,01042.0000,E,1,,,1.0,M,0.0,M,,",
      "GPRMC,000000.50,A,5954.0000,N,01042.0000,E,1.0,1.0,010124,,,A",
      "GPVTG,1.0,T,,M,1.0,N,1.9,K,A",
      "GPGSA,A,3,,,,,,,,,,,,,,,",
      "GPZDA,000000.50,01,01,2024,01,00"}},
    {"missing fields stay empty; no time before the time mode is known", 0, UT_2612,
     {"023 101523.00,5954.0000,N,01042.0000,E,,,,3,,,0"},
     {"GPGGA,,5954.0000,N,01042.0000,E,1,,,,,,,,",
      "GPRMC,,A,5954.0000,N,01042.0000,E,,,,,,A",
      "GPVTG,,,,,,,,,A",
      "GPGSA,A,3,,,,,,,,,,,,,,,",
      "GPZDA,,,,,,"}},
    {"no height reference told: no altitude", 0, UT_2612,
     {"023 101523.00,5954.0000,N,01042.0000,E,100.23,123.4,0.31,3"},
     {"GPGGA,,5954.0000,N,01042.0000,E,1,,,,,,,,",
      "GPRMC,,A,5954.0000,N,01042.0000,E,0.31,123.4,,,,A",
      "GPVTG,123.4,T,,M,0.31,N,0.57,K,A",
      "GPGSA,A,3,,,,,,,,,,,,,,,",
      "GPZDA,,,,,,"}},
    {"a 2600: altitude above sea level, no separation", 0, UT_2600,
     {Utc60, Date, "023 101523.00,5954.0000,N,01042.0000,E,60.23,123.4,0.31,3,,"},
     {"GPGGA,101523.00,5954.0000,N,01042.0000,E,1,,,60.23,M,,,,",
      "GPRMC,101523.00,A,5954.0000,N,01042.0000,E,0.31,123.4,150624,,,A",
      "GPVTG,123.4,T,,M,0.31,N,0.57,K,A",
      "GPGSA,A,3,,,,,,,,,,,,,,,",
      "GPZDA,101523.00,15,06,2024,01,00"}},
    {"position known: manual input", 0, UT_7512NAV,
     {Utc60, Date, "023 101523.00,5954.0000,N,01042.0000,E,100.23,0.0,0.00,8,,,1"},
     {"GPGGA,101523.00,5954.0000,N,01042.0000,E,7,,,100.23,M,,,,",
      "GPRMC,101523.00,A,5954.0000,N,01042.0000,E,0.00,0.0,150624,,,M",
      "GPVTG,0.0,T,,M,0.00,N,0.00,K,M",
      "GPGSA,A,3,,,,,,,,,,,,,,,",
      "GPZDA,101523.00,15,06,2024,01,00"}},
    {"port 1's unit while port 0 is addressed", 1, UT_7412,
     {Utc60, Date, Status, "023 101523.00,5954.0000,N,01042.0000,E,100.23,0.0,0.00,9,,,0"},
     {"GPGGA,101523.00,5954.0000,N,01042.0000,E,7,07,,100.23,M,0.0,M,,",
      "GPRMC,101523.00,A,5954.0000,N,01042.0000,E,0.00,0.0,150624,,,M",
      "GPVTG,0.0,T,,M,0.00,N,0.00,K,M",
      "GPGSA,A,3,,,,,,,,,,,,,,,",
      "GPZDA,101523.00,15,06,2024,01,00"}},
    {"a damaged position is no fix", 0, UT_2612,
     {Utc60, "023 101523.00,9954.0000,N,01042.0000,E,1.0,1.0,1.0,3,,,0"},
     {"GPGGA,101523.00,,,,,0,,,,,,,,",
      "GPRMC,101523.00,V,,,,,,,,,,N",
      "GPVTG,,,,,,,,,N",
      "GPGSA,A,1,,,,,,,,,,,,,,,",
      "GPZDA,101523.00,,,,01,00"}},
};

TEST_F(NmeaOutTest, EpochSentences) {
    for (const EpochCase& c : EpochCases) {
        // Each row starts from an empty receiver state; otherwise a date, DOP or channel of the
        // row before would fill fields that are expected to be empty here.
        ReceiverStateInit();
        // Port 0 stays the addressed one even for the row that decodes on port 1, which shows that
        // output depends on the port of the sentence and not on CurrentPort.
        CurrentPort = 0;
        UnitState[c.port].UnitType = c.unitType;
        NmeaWanted[c.port] = 1;
        Sent.clear();
        for (const char* const* s = c.in; s < c.in + MAX_IN && *s; s++) Decode(c.port, *s);
        std::string want;
        for (const char* const* w = c.want; w < c.want + MAX_OUT && *w; w++) want += Framed(*w);
        // Has to stop the test here, since back() on an empty vector is undefined.
        ASSERT_FALSE(Sent.empty()) << c.label;
        EXPECT_EQ(Sent.back().port, c.port) << c.label;
        // Only the last block is compared, because rows that cross midnight contain two 023
        // sentences and so send an earlier epoch first. One block holds all sentences of an epoch,
        // hence the single joined string.
        EXPECT_EQ(Sent.back().text, want) << c.label;
        NmeaWanted[c.port] = 0;
    }
}

// The expected checksums are literals here. Framed computes its own for the table test, so an
// error shared by Framed and the code under test would go unnoticed there.
TEST_F(NmeaOutTest, ChecksumsAreTheStandardOnes) {
    NmeaWanted[0] = 1;
    Decode(0, Utc60);
    Decode(0, Date);
    // A channel report without a satellite still counts as channel status, so GPGSV is sent with a
    // count of 00 instead of being left out.
    Decode(0, "100 01,00,,,,,,,,SRCH,,");
    Decode(0, "023 101523.00,5954.0000,N,01042.0000,E,100.23,123.4,0.31,3,,,0");
    ASSERT_EQ(Sent.size(), 1u);
    const std::string& text = Sent[0].text;
    EXPECT_NE(text.find("$GPZDA,101523.00,15,06,2024,01,00*65\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("$GPGSV,1,1,00*79\r\n"), std::string::npos) << text;
}

TEST_F(NmeaOutTest, EverySentenceFitsAndTheChannelStatusAges) {
    NmeaWanted[0] = 1;
    Decode(0, Utc60);
    for (int c = 1; c <= CHANNEL_COUNT; c++) {
        char s[96];
        snprintf(s, sizeof s, "100 %02d,%03d,359,-90,99,,,,,NAV,,", c, 100 + c);
        Decode(0, s);
    }
    // The horizontal value is far too large and the vertical one negative. In GPGSA the first is
    // limited to 99.9 and the other two values stay empty, as the last check of this test shows.
    Decode(0, "022 ,99999.9,99999.9,-99999.9");
    // Long fields throughout, with all channels in use, to push each sentence towards
    // NMEA_SENTENCE_MAX.
    Decode(0, "023 235959.999,8959.999999,S,17959.999999,W,-12345.12,359.9999,99999.9999,11,,,0");
    ASSERT_EQ(Sent.size(), 1u);
    const std::string& text = Sent[0].text;
    size_t lines = 0;
    for (size_t at = 0, end; at < text.size(); at = end + 2, lines++) {
        end = text.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        // The limit includes the CR LF: end points at the CR, so the two added characters are the
        // line ending.
        EXPECT_LE(end + 2 - at, (size_t)NMEA_SENTENCE_MAX) << text.substr(at, end - at);
    }
    EXPECT_EQ(lines, 5u + 4u) << text;   // four GSV sentences for sixteen satellites
    // The clock moves 17 seconds with no new 100 sentence. The old channels must then disappear
    // from both GPGSV and the satellite list of GPGSA, while the DOP values remain.
    timenow += 17.0;                     // the channel status stops
    Decode(0, "023 000000.000,8959.999999,S,17959.999999,W,1.0,1.0,1.0,11,,,0");
    EXPECT_EQ(Sent.back().text.find("GSV"), std::string::npos) << Sent.back().text;
    EXPECT_NE(Sent.back().text.find("$GPGSA,A,3,,,,,,,,,,,,,,99.9,*"), std::string::npos)
        << Sent.back().text;
}

// NmeaWanted is left at 0 here; the same sentences produce output once it is set.
TEST_F(NmeaOutTest, NothingWithoutAnOutput) {
    Decode(0, Utc60);
    Decode(0, "023 101523.00,5954.0000,N,01042.0000,E,100.23,123.4,0.31,3,,,0");
    EXPECT_TRUE(Sent.empty());
}

}  // namespace
