// The simulated Hayes modem in front of a unit: AT commands and echo, the
// dial's results chosen by options, the remote password prompts, the unit's
// sentences once online, and hanging up by DTR, "+++" with ATH and a line drop.
#include <gtest/gtest.h>
#include <string>
#include "simunit.h"

namespace {

// Owns one unit from constructor to destructor, so each table row or block that makes a Modem
// starts with a fresh line state. Now is the running total of the seconds given to Step.
struct Modem {
    SimUnit* Unit = nullptr;
    double Now = 0;
    explicit Modem(const char* model) {
        char err[200];
        Unit = SimUnitCreate(model, err, sizeof err);
        EXPECT_NE(Unit, nullptr) << err;
        // Discards what the unit may say on starting, so the first text a test reads answers its
        // own bytes.
        Step(0);
    }
    ~Modem() { SimUnitDestroy(Unit); }
    void Send(const std::string& s) { SimUnitInput(Unit, s.data(), (int)s.size()); }
    // What the line carries back after advancing the clock by seconds.
    std::string Step(double seconds) {
        Now += seconds;
        std::string out;
        char buf[512];
        int n;
        while ((n = SimUnitStep(Unit, Now, buf, sizeof buf)) > 0) {
            out.append(buf, n);
            if (n < (int)sizeof buf) break;
        }
        return out;
    }
};

struct CommandCase { const char* label; const char* model; const char* line; const char* want; };
// want holds echo and result together: "ATZ\r" comes back first, then "\r\nOK\r\n". ATE0 is itself
// echoed because echo is still on while its characters arrive; after ATE1 only the AT that follows
// is echoed.
static const CommandCase CommandCases[] = {
    {"reset, echoed",          "7512ref,modem",        "ATZ\r",           "ATZ\r\r\nOK\r\n"},
    {"factory settings",       "7512ref,modem,noecho", "AT&F\r",          "\r\nOK\r\n"},
    {"any settings",           "7512ref,modem,noecho", "AT S0=0 &C1 &D2 X4 V1\r", "\r\nOK\r\n"},
    {"lower case",             "7512ref,modem,noecho", "at\r",            "\r\nOK\r\n"},
    {"register query",         "7512ref,modem,noecho", "ATS7?\r",         "\r\n000\r\n\r\nOK\r\n"},
    {"echo off, then silent",  "7512ref,modem",        "ATE0\r",          "ATE0\r\r\nOK\r\n"},
    {"reset keeps the profile", "7512ref,modem,noecho", "ATZ\rAT\r",      "\r\nOK\r\n\r\nOK\r\n"},
    {"echo on again",          "7512ref,modem,noecho", "ATE1\rAT\r",     "\r\nOK\r\nAT\r\r\nOK\r\n"},
    {"not a command",          "7512ref,modem,noecho", "hello\r",         ""},
    {"bad character",          "7512ref,modem,noecho", "AT#\r",           "\r\nERROR\r\n"},
    {"online without a call",  "7512ref,modem,noecho", "ATO\r",           "\r\nNO CARRIER\r\n"},
};

TEST(SimModem, AnswersCommandsInCommandMode) {
    for (const CommandCase& c : CommandCases) {
        Modem m(c.model);
        m.Send(c.line);
        EXPECT_EQ(m.Step(0.1), c.want) << c.label;
        EXPECT_EQ(SimUnitCarrier(m.Unit), 0) << c.label;
    }
}

// after is the time from dialling to the result, 2 seconds unless delay= says otherwise; want is
// the text of the last tenth of a second.
struct DialCase { const char* label; const char* model; double after; const char* want; int carrier; };
static const DialCase DialCases[] = {
    {"connects after the delay", "7512ref,modem,noecho",             2.0, "\r\nCONNECT 9600\r\n\r\n", 1},
    {"chosen delay",             "7512ref,modem,noecho,delay=5",     5.0, "\r\nCONNECT 9600\r\n\r\n", 1},
    {"busy",                     "7512ref,modem,noecho,busy",        2.0, "\r\nBUSY\r\n",             0},
    {"no carrier",               "7512ref,modem,noecho,nocarrier",   2.0, "\r\nNO CARRIER\r\n",       0},
    {"never answers",            "7512ref,modem,noecho,noanswer",  100.0, "",                         0},
};

TEST(SimModem, DialGivesTheResultTheOptionsChoose) {
    for (const DialCase& c : DialCases) {
        Modem m(c.model);
        m.Send("ATDT5551234\r");
        // The wait is split, such as 1.9 and 0.1 seconds, to pin the result to its time: too early
        // fails here, too late fails on the next check.
        EXPECT_EQ(m.Step(c.after - 0.1), "") << c.label << ": nothing before the delay";
        EXPECT_EQ(m.Step(0.1), c.want) << c.label;
        EXPECT_EQ(SimUnitCarrier(m.Unit), c.carrier) << c.label;
        // An attempt counts as a call even when it ends busy or unanswered.
        EXPECT_EQ(SimUnitModemCalls(m.Unit), 1) << c.label;
    }
}

TEST(SimModem, RemoteEndAsksBothPasswordsAndRepeatsAWrongOne) {
    Modem m("7512ref,modem,noecho,pw1=alpha,pw2=beta");
    m.Send("ATDT1\r");
    // Without passwords CONNECT is followed by one more CR LF; here the prompts come first and a
    // CR LF follows the second password.
    EXPECT_EQ(m.Step(2.0), "\r\nCONNECT 9600\r\n");
    EXPECT_EQ(m.Step(1.0), "\r\nPASSWORD>");
    m.Send("wrong\r");
    EXPECT_EQ(m.Step(0.5), "\r\nPASSWORD>");
    m.Send("alpha\r");
    EXPECT_EQ(m.Step(0.2), "\r\nDB>");
    m.Send("beta-\r");
    EXPECT_EQ(m.Step(0.2), "\r\n");
    // Online: the unit answers its queries; the record masks the passwords.
    m.Send("$CDGPQ,000*5D\r\n");
    EXPECT_NE(m.Step(0.1).find("$PXKRG,000,"), std::string::npos);
    int n = SimUnitReceivedCount(m.Unit);
    // Five lines: the dial, three password entries and the query, at indexes 0 to 4. The rejected
    // entry is masked like the accepted ones. The assertion guards the reads by index below.
    ASSERT_EQ(n, 5);
    EXPECT_STREQ(SimUnitReceivedLine(m.Unit, 1), "*****");
    EXPECT_STREQ(SimUnitReceivedLine(m.Unit, 2), "*****");
    EXPECT_STREQ(SimUnitReceivedLine(m.Unit, 3), "*****");
}

TEST(SimModem, UnitIsSilentUntilTheCallIsUp) {
    Modem m("7512ref,modem,noecho");
    // 5D is the XOR of "CDGPQ,000", written out by hand because this Send adds no frame.
    m.Send("$CDGPQ,000*5D\r\n");
    EXPECT_EQ(m.Step(0.5), "") << "offline, a sentence is not a command and reaches no unit";
    m.Send("ATD1\r");
    // The CONNECT text is read and dropped, so the search below sees only what the unit itself
    // says.
    m.Step(2.0);
    m.Send("$CDGPQ,000*5D\r\n");
    EXPECT_NE(m.Step(0.1).find("$PXKRG,000,"), std::string::npos);
}

TEST(SimModem, HangsUpOnDtrDropEscapeAndLineDrop) {
    {
        Modem m("7512ref,modem,noecho");
        m.Send("ATD1\r");
        m.Step(2.0);
        ASSERT_EQ(SimUnitCarrier(m.Unit), 1);
        SimUnitSetDTR(m.Unit, 0);
        // The carrier falls without a step of the clock; the NO CARRIER text waits for the next
        // one.
        EXPECT_EQ(SimUnitCarrier(m.Unit), 0);
        EXPECT_EQ(m.Step(0.1), "\r\nNO CARRIER\r\n");
        m.Send("AT\r");
        EXPECT_EQ(m.Step(0.1), "") << "no commands while DTR is down";
        SimUnitSetDTR(m.Unit, 1);
        m.Send("AT\r");
        // A single OK: the AT sent while DTR was down was dropped, not saved up.
        EXPECT_EQ(m.Step(0.1), "\r\nOK\r\n");
    }
    {
        Modem m("7512ref,modem,noecho");
        m.Send("ATD1\r");
        m.Step(2.0);
        m.Send("+++");
        // Half a second after "+++" is too soon and 1.1 seconds is enough, so the guard time ends
        // between the two.
        EXPECT_EQ(m.Step(0.5), "") << "the guard time has not passed";
        EXPECT_EQ(m.Step(0.6), "\r\nOK\r\n");
        EXPECT_EQ(SimUnitCarrier(m.Unit), 1) << "the call is kept in command mode";
        m.Send("ATH\r");
        // Hanging up by command ends in OK, where a lost DTR or line gives NO CARRIER.
        EXPECT_EQ(m.Step(0.1), "\r\nOK\r\n");
        EXPECT_EQ(SimUnitCarrier(m.Unit), 0);
    }
    {
        Modem m("7512ref,modem,noecho");
        m.Send("ATD1\r");
        m.Step(2.0);
        SimUnitDropLine(m.Unit);
        EXPECT_EQ(SimUnitCarrier(m.Unit), 0);
        EXPECT_EQ(m.Step(0.1), "\r\nNO CARRIER\r\n");
    }
}

TEST(SimModem, BadModelOptionsAreRefusedAndPlainUnitsHaveCarrier) {
    char err[200];
    EXPECT_EQ(SimUnitCreate("7512ref,delay=x", err, sizeof err), nullptr);
    // The message must quote the refused option as it was written, so that it can be found in a
    // longer model string.
    EXPECT_NE(std::string(err).find("delay=x"), std::string::npos) << err;
    SimUnit* plain = SimUnitCreate("7512ref", err, sizeof err);
    ASSERT_NE(plain, nullptr);
    // Without the modem option the carrier reads 1 and DTR has no effect on it, so a caller can
    // test the carrier in the same way for both kinds of unit.
    EXPECT_EQ(SimUnitCarrier(plain), 1);
    SimUnitSetDTR(plain, 0);
    EXPECT_EQ(SimUnitCarrier(plain), 1);
    SimUnitDestroy(plain);
}

}  // namespace
