// Signals: the exit and suspend requests, and crash signals that still end
// the process by the same signal after the terminal was given back.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

#include "platform/signals.h"

// Raises real signals in the test process and reads back the requests they leave, then restores
// the default actions for later tests; crash signals are raised in a death-test child, because
// they end it.
static void DefaultSignals() {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGPIPE, SIGSEGV, SIGBUS, SIGILL, SIGABRT})
        signal(sig, SIG_DFL);
}

TEST(Signals, RequestsFromSignals) {
    struct Case { int sig; int exitRequest, suspendRequest; };
    static const Case Cases[] = {
        {SIGINT, 1, 0}, {SIGTERM, 1, 0}, {SIGHUP, 1, 0}, {SIGTSTP, 0, 1}, {SIGPIPE, 0, 0},
    };
    PlatInstallSignals();
    for (const Case& c : Cases) {
        PlatClearExitRequest();
        // Taking a suspend request also clears it, so this drops one left over from the case
        // before.
        PlatTakeSuspendRequest();
        raise(c.sig);
        EXPECT_EQ(PlatExitRequested(), c.exitRequest) << strsignal(c.sig);
        EXPECT_EQ(PlatTakeSuspendRequest(), c.suspendRequest) << strsignal(c.sig);
        EXPECT_EQ(PlatTakeSuspendRequest(), 0) << "taken once: " << strsignal(c.sig);
    }
    PlatClearExitRequest();
    DefaultSignals();
}

TEST(Signals, CrashSignalsStillEndTheProcess) {
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGABRT}) {
        // If raise() returned, exit(0) would end the child normally and KilledBySignal would fail.
        EXPECT_EXIT(
            {
                PlatInstallSignals();
                raise(sig);
                exit(0);
            },
            testing::KilledBySignal(sig), "")
            << strsignal(sig);
    }
}
