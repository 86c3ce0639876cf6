// The simulator's integrity monitor runs: a scattering Navigator's positions
// (spread, mean, mode with and without corrections, the far offset) read back
// from its 023 texts, and a Reference Station that takes a user message in
// 051 and reports it back when asked.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "simunit.h"

namespace {

// The checksum is the XOR of the characters between "$" and "*", as two upper-case hex digits: "A"
// becomes "$A*41". The cast keeps a character above 127 from being sign-extended, which would
// print more than two digits.
std::string Framed(const std::string& body) {
    int sum = 0;
    for (char c : body) sum ^= (unsigned char)c;
    char tail[8];
    snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

void Send(SimUnit* u, const std::string& body) {
    std::string s = Framed(body);
    SimUnitInput(u, s.data(), (int)s.size());
}

// t is the unit's clock reading, not an increment. A full buffer may mean that more is waiting, so
// the call is repeated at the same t until one comes back short or empty.
std::string Step(SimUnit* u, double t) {
    std::string all;
    char buf[4096];
    int n;
    while ((n = SimUnitStep(u, t, buf, sizeof buf)) > 0) {
        all.append(buf, n);
        if (n < (int)sizeof buf) break;
    }
    return all;
}

// Keeps only lines closed by CR LF; an unfinished tail is dropped. rfind from position 0 can match
// only at the start, so it is a prefix test.
std::vector<std::string> Lines(const std::string& text, const char* prefix) {
    std::vector<std::string> out;
    size_t start = 0, end;
    while ((end = text.find("\r\n", start)) != std::string::npos) {
        std::string line = text.substr(start, end - start);
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
        start = end + 2;
    }
    return out;
}

// Empty fields are kept and "$PXKRG" is f[0], so the first data field of a sentence is f[2].
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> f;
    std::string body = line.substr(0, line.find('*'));
    size_t start = 0;
    for (;;) {
        size_t comma = body.find(',', start);
        f.push_back(body.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return f;
}

// Splits packed degrees and minutes: "5954.0" with 2 degree digits is 59 + 54.0 / 60 = 59.9. The
// hemisphere letter is not looked at, so the result suits north and east only.
double Degrees(const std::string& text, int degreeDigits) {
    return atof(text.substr(0, degreeDigits).c_str()) + atof(text.substr(degreeDigits).c_str()) / 60.0;
}

struct Spread { double meanN, sigmaN, meanE, sigmaE, meanU, sigmaU; int modes[64]; int count; };

// Ten minutes of positions, one a second, as offsets in metres from the base.
Spread Positions(const char* model) {
    char err[128];
    SimUnit* u = SimUnitCreate(model, err, sizeof err);
    EXPECT_NE(u, nullptr) << err;
    Spread s = {};
    if (!u) return s;
    Send(u, "PXKRG,007,023,,1,,1,,,");
    double sum[3] = {}, squares[3] = {};
    const double r = 6371000.0, deg = M_PI / 180;
    for (int t = 1; t <= 600; t++) {
        for (const std::string& line : Lines(Step(u, t), "$PXKRG,023,")) {
            std::vector<std::string> f = Fields(line);
            // On a sphere of this radius a degree of latitude is about 111.2 km; a degree of
            // longitude is that times cos 59.9, about 55.8 km.
            double e[3] = {(Degrees(f[3], 2) - 59.9) * deg * r, (Degrees(f[5], 3) - 10.7) * deg * r * cos(59.9 * deg),
                           atof(f[7].c_str()) - 100.0};
            for (int c = 0; c < 3; c++) sum[c] += e[c], squares[c] += e[c] * e[c];
            int mode = atoi(f[10].c_str());
            if (mode >= 0 && mode < 64) s.modes[mode]++;
            s.count++;
        }
    }
    SimUnitDestroy(u);
    double* means[3] = {&s.meanN, &s.meanE, &s.meanU};
    double* sigmas[3] = {&s.sigmaN, &s.sigmaE, &s.sigmaU};
    // Standard deviation from the running sums: values 1 and 3 have mean 2 and mean square 5, so
    // sqrt(5 - 4) = 1.
    for (int c = 0; c < 3; c++) {
        *means[c] = sum[c] / s.count;
        *sigmas[c] = sqrt(squares[c] / s.count - *means[c] * *means[c]);
    }
    return s;
}

TEST(SimIm, NavigatorScattersWithTheKnownSpread) {
    struct Case { const char* model; double north; int mode; };
    const Case cases[] = {{"2612,im", 0.0, 5}, {"2612,far", 30.0, 5}, {"2612,nodgps", 0.0, 3}};
    for (const Case& c : cases) {
        Spread s = Positions(c.model);
        // Stops before the means are judged when too little came back; with a count of 0 they
        // would be 0 / 0.
        ASSERT_GT(s.count, 590) << c.model;
        EXPECT_NEAR(s.meanN, c.north, 0.3) << c.model;
        EXPECT_NEAR(s.meanE, 0.0, 0.3) << c.model;
        EXPECT_NEAR(s.meanU, 0.0, 0.5) << c.model;
        EXPECT_NEAR(s.sigmaN, 2.0, 0.2) << c.model;
        EXPECT_NEAR(s.sigmaE, 2.0, 0.2) << c.model;
        EXPECT_NEAR(s.sigmaU, 3.0, 0.3) << c.model;
        EXPECT_EQ(s.modes[c.mode], s.count) << c.model;
    }
}

TEST(SimIm, OffsetAndCorrectionsChangeWhileRunning) {
    char err[128];
    SimUnit* u = SimUnitCreate("2612,im", err, sizeof err);
    ASSERT_NE(u, nullptr);
    Send(u, "PXKRG,007,023,,1,,1,,,");
    // Uses up the acknowledgement and the first position, so that the next step holds just the one
    // made after the change.
    Step(u, 1);
    SimUnitSetImOffset(u, -40.0);
    SimUnitSetDifferential(u, 0);
    std::vector<std::string> lines = Lines(Step(u, 2), "$PXKRG,023,");
    ASSERT_EQ(lines.size(), 1u);
    std::vector<std::string> f = Fields(lines[0]);
    // The limit lies 10 m short of the offset, five times the 2 m spread, so scatter alone should
    // not fail it.
    EXPECT_LT((Degrees(f[3], 2) - 59.9) * M_PI / 180 * 6371000.0, -30.0);
    EXPECT_EQ(f[10], "3");
    SimUnitDestroy(u);
}

TEST(SimIm, StationTakesTheUserMessageAndReportsItBack) {
    char err[128];
    SimUnit* u = SimUnitCreate("7412", err, sizeof err);
    ASSERT_NE(u, nullptr);
    EXPECT_STREQ(SimUnitUserMessage(u), "");
    // The text has a comma and runs of blanks: the unit must take all that follows "051," as the
    // message, not one field of it.
    Send(u, "PXKRG,051,Integrity Monitor navigating O.K.   1.8 PDOP,  7 Sats");
    EXPECT_EQ(Lines(Step(u, 1), "$PXKRG,101,"), std::vector<std::string>{"$PXKRG,101,051,0,,*4E"});
    EXPECT_STREQ(SimUnitUserMessage(u), "Integrity Monitor navigating O.K.   1.8 PDOP,  7 Sats");
    Send(u, "CDGPQ,051");
    std::vector<std::string> back = Lines(Step(u, 2), "$PXKRG,051,");
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0] + "\r\n", Framed("PXKRG,051,Integrity Monitor navigating O.K.   1.8 PDOP,  7 Sats"));
    // A Navigator has no broadcast to make.
    SimUnit* nav = SimUnitCreate("2612", err, sizeof err);
    Send(nav, "PXKRG,051,text");
    std::vector<std::string> ack = Lines(Step(nav, 1), "$PXKRG,101,");
    ASSERT_EQ(ack.size(), 1u);
    // Field 3 is the acknowledgement's code; 0 is acceptance, and which refusal comes back is left
    // open.
    EXPECT_NE(Fields(ack[0])[3], "0");
    SimUnitDestroy(nav);
    SimUnitDestroy(u);
}

}  // namespace
