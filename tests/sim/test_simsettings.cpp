// The simulated unit's own ports: a new rate of its control port moves its
// link (it is deaf and mute to the PC until the PC follows), other ports'
// rates do not; the equipment port's NMEA list reaches the link only when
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
    // Port 1, the control port: the unit now talks at 19200 and the PC at 9600 hears nothing.
    a.Send(Sentence("PXKRG,070", "19200,,,,,,,,,,,"));
    EXPECT_EQ(a.Take(1), "");
    a.Send(Sentence("CDGPQ", "070"));
    EXPECT_EQ(a.Take(1), "");
    // The PC follows: the unit is heard again.
    SimUnitSetHostRate(a.u, 19200);
    a.Send(Sentence("CDGPQ", "070"));
    EXPECT_NE(a.Take(1).find("$PXKRG,070,19200,N,8,9600,N,8,19200,N,8"), std::string::npos);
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
