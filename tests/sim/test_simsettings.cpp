// The simulated unit's own ports: a new rate of its control port moves its
// link (the PC hears it garbled, and it the PC, until the PC follows), other
// ports' rates do not; a PC at another rate hears what a UART at that rate
// makes of the unit's characters; the equipment port's NMEA list reaches the link only when
// the equipment port is the control port; the control port's list is
// cleared apart from it.
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include "simunit.h"

namespace {

std::string Sentence(const char* address, const char* body) {
    std::string text = std::string(address) + "," + body;
    int sum = 0;
    for (char c : text) sum ^= (unsigned char)c;
    char tail[8];
    snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + text + tail;
}

struct Unit {
    SimUnit* u;
    double t = 0;
    explicit Unit(const char* model) {
        char err[80];
        u = SimUnitCreate(model, err, sizeof err);
    }
    ~Unit() { SimUnitDestroy(u); }
    void Send(const std::string& line) { SimUnitInput(u, line.data(), (int)line.size()); }
    // What the unit sends in the next seconds.
    std::string Take(double seconds) {
        std::string out;
        char buf[4096];
        for (double end = t + seconds; t < end;) {
            t += 0.25;
            int n;
            while ((n = SimUnitStep(u, t, buf, sizeof buf)) > 0) out.append(buf, n);
        }
        return out;
    }
};

TEST(SimSettings, TheControlPortsRateMovesTheLink) {
    Unit a("2612");
    SimUnitSetHostRate(a.u, 9600);
    a.Take(1);
    EXPECT_EQ(SimUnitLinkRate(a.u), 9600);
    // Port 3's rate: the link stays.
    a.Send(Sentence("PXKRG,070", ",,,,,,19200,,,,,"));
    EXPECT_NE(a.Take(1).find("$PXKRG,101,070,0"), std::string::npos);
    a.Send(Sentence("CDGPQ", "070"));
    EXPECT_NE(a.Take(1).find("$PXKRG,070,9600,N,8,9600,N,8,19200,N,8"), std::string::npos);
    // Port 1, the control port: the unit now talks at 19200, and the PC at
    // 9600 hears its answers garbled, with no sentence in them; nor does the
    // unit make out the PC's query.
    a.Send(Sentence("PXKRG,070", "19200,,,,,,,,,,,"));
    std::string heard = a.Take(1);
    EXPECT_FALSE(heard.empty());
    EXPECT_EQ(heard.find("$PXKRG"), std::string::npos) << heard;
    a.Send(Sentence("CDGPQ", "070"));
    heard = a.Take(1);
    EXPECT_EQ(heard.find("$PXKRG"), std::string::npos) << heard;
    // The PC follows: the unit is heard again.
    SimUnitSetHostRate(a.u, 19200);
    a.Send(Sentence("CDGPQ", "070"));
    EXPECT_NE(a.Take(1).find("$PXKRG,070,19200,N,8,9600,N,8,19200,N,8"), std::string::npos);
}

// A PC at another rate than the unit's hears no sentence, only characters
// that were never sent: fewer of them at a slower rate, more at a faster
// one. The unit in turn makes nothing of what the PC sends it. Option
// baud=RATE starts the unit at that rate.
TEST(SimSettings, AWrongRateGarblesTheLineBothWays) {
    struct Case { const char* model; long pcRate; double fewest, most; };   // bytes heard per byte sent
    static const Case cases[] = {
        {"2612",           9600,  1.0, 1.0},
        {"2612",           4800,  0.3, 0.7},
        {"2612",           2400,  0.1, 0.4},
        {"2612",           19200, 1.0, 3.0},
        {"2612,baud=4800", 4800,  1.0, 1.0},
        {"2612,baud=4800", 9600,  1.0, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " heard at " + std::to_string(c.pcRate));
        long unitRate = std::string(c.model).find("4800") != std::string::npos ? 4800 : 9600;
        Unit clean(c.model), heard(c.model);
        for (Unit* u : {&clean, &heard}) {
            SimUnitSetHostRate(u->u, unitRate);
            u->Send(Sentence("PXKRG,007", "023,,1,,1,,,"));
            u->Take(1);
        }
        SimUnitSetHostRate(heard.u, c.pcRate);
        std::string sent = clean.Take(10), got = heard.Take(10);
        ASSERT_GT(sent.size(), 500u);
        EXPECT_GE(got.size(), c.fewest * sent.size());
        EXPECT_LE(got.size(), c.most * sent.size());
        if (c.pcRate == unitRate) {
            EXPECT_EQ(got, sent);
            continue;
        }
        EXPECT_EQ(got.find("$PXKRG"), std::string::npos) << got;
        heard.Send(Sentence("CDGPQ", "035"));
        EXPECT_EQ(heard.Take(1).find("$PXKRG"), std::string::npos) << "the unit made out a query at the wrong rate";
        SimUnitSetHostRate(heard.u, unitRate);
        heard.Send(Sentence("CDGPQ", "035"));
        EXPECT_NE(heard.Take(1).find("$PXKRG,035,"), std::string::npos) << "at the unit's rate again";
    }
}

TEST(SimSettings, EquipmentPortNmeaReachesTheLinkOnlyOnTheSamePort) {
    Unit a("2612");
    a.Send(Sentence("PXKRG,026", "GGA,,1,1,,"));
    std::string out = a.Take(3);
    EXPECT_NE(out.find("$PXKRG,101,026,0"), std::string::npos);
    EXPECT_EQ(out.find("GGA,"), std::string::npos) << "the equipment port is port 4";
    a.Send(Sentence("PXKRG,071", ",,,,1,,,,"));   // the equipment port on the control port
    out = a.Take(3);
    EXPECT_NE(out.find("GGA,"), std::string::npos);
    // Clearing the control port's list leaves the equipment port's.
    a.Send(Sentence("PXKRG,007", ",1,,,,,,"));
    a.Take(1);
    EXPECT_NE(a.Take(3).find("GGA,"), std::string::npos);
    a.Send(Sentence("PXKRG,026", "GGA,,2,,,"));
    a.Take(1);
    EXPECT_EQ(a.Take(3).find("GGA,"), std::string::npos);
    // A number is no NMEA sentence; an unknown one is not supported.
    a.Send(Sentence("PXKRG,026", "023,,1,1,,"));
    EXPECT_NE(a.Take(1).find("$PXKRG,101,026,2,1"), std::string::npos);
    a.Send(Sentence("PXKRG,026", "XYZ,,1,1,,"));
    EXPECT_NE(a.Take(1).find("$PXKRG,101,026,6,1,XYZ"), std::string::npos);
}

}  // namespace
