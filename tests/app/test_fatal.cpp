// The fatal error page, its key wait and exit, and the floating-point trap
// (a real division by zero that shows the page and then goes on).
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/fatal.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/signals.h"

// ConTextAt gives the number of characters it stored, and the string is built from that count, so
// it needs no terminating zero. Rows and columns count from 1.
static std::string TextAt(int row, int col, int count) {
    char buf[CON_ROWS * CON_COLS + 1];
    int n = ConTextAt(row, col, buf, count);
    return std::string(buf, n);
}

class FatalTest : public testing::Test {
protected:
    void SetUp() override {
        // With FatalNoWait set, FatalError shows its page and returns 0 at once. A test of the key
        // wait must set it back to 0 itself.
        FatalNoWait = 1;
        FatalCount = 0;
        // The key queue and the exit request outlive a test, and a leftover of either could end
        // the next test's wait early.
        PlatKeyQueueClear();
        PlatClearExitRequest();
    }
    void TearDown() override {
        FatalNoWait = 0;
        PlatKeyQueueClear();
    }
};

TEST_F(FatalTest, PageShowsTheFixedTextsAndTheMessage) {
    // A small window, other colours and some text are left behind on purpose: the page has to
    // appear at full-screen positions whatever the console state was.
    ConSetWindow(3, 3, 10, 40);
    ConSetTextColour(4);
    ConSetBackground(2);
    ConWrite("left over");
    EXPECT_EQ(FatalError("Too many menu entries in WINMENU"), 0);
    struct Line { int row, col; const char* text; };
    // The rows of blanks check the clearing. "left over" stood at row 3, column 3, and the
    // 32-character message fills columns 2 to 33 of row 4, so column 34 is the first cell after
    // it.
    static const Line Lines[] = {
        {2, 2, "Internal Program Error."},
        {4, 2, "Too many menu entries in WINMENU"},
        {18, 6, "Please contact Quendral for further instructions."},
        {20, 6, "Ctl-C to exit."},
        {2, 1, " "}, {3, 3, "         "}, {4, 34, "      "}, {25, 1, " "},
    };
    for (const Line& l : Lines) EXPECT_EQ(TextAt(l.row, l.col, (int)strlen(l.text)), l.text) << l.row;
    // The high byte of a cell is its attribute; 0x0F is bright white on black. The bottom right
    // corner is checked too, to show that the colours cover more than the texts.
    EXPECT_EQ(ConCellAt(2, 2) >> 8, 0x0F);
    EXPECT_EQ(ConCellAt(25, 80) >> 8, 0x0F);
    EXPECT_EQ(FatalCount, 1);
    EXPECT_STREQ(FatalLast, "Too many menu entries in WINMENU");
}

TEST_F(FatalTest, LineFeedsInTheMessageStartAtTheLeftColumn) {
    // A message normally starts at row 4, column 2. The leading line feed moves this one to row 5,
    // column 1, and leaves row 4 blank.
    FatalError("\nStack Overflow in ScrSave\n");
    EXPECT_EQ(TextAt(4, 1, 3), "   ");
    EXPECT_EQ(TextAt(5, 1, 25), "Stack Overflow in ScrSave");
    FatalErrorF("Illegal port #%i in SETPORT", 7);
    EXPECT_EQ(TextAt(4, 2, 26), "Illegal port #7 in SETPORT");
}

// The wait sleeps in the idle wait (which advances the manual clock), so a
// key that arrives later is found without spinning on the console.
TEST_F(FatalTest, KeyWaitSleepsUntilAKeyAndGivesIt) {
    FatalNoWait = 0;
    int64_t start = PlatMillis();
    // The key has to be scheduled before the call, because FatalError does not return until it has
    // one.
    PlatKeyQueuePushAt(-72, start + 200);
    EXPECT_EQ(FatalError("x"), -72);
    EXPECT_GE(PlatMillis() - start, 200);
    // The 40 ms of slack bounds how coarse the steps of the idle wait may be.
    EXPECT_LE(PlatMillis() - start, 240);
}

static void ExitSeven() { exit(7); }
// When the exit routine comes back, the fatal page itself must still end the process, with status
// 1.
static void ReturningExit() {}

struct ExitCase { const char* label; int ctrlCKey; int signalFlag; void (*hook)(); int status; };
static const ExitCase ExitCases[] = {
    {"Ctrl-C key",            1, 0, ExitSeven, 7},
    {"exit request (SIGINT)", 0, 1, ExitSeven, 7},
    {"exit routine returns",  1, 0, ReturningExit, 1},
};

TEST_F(FatalTest, CtrlCOnThePageRunsTheOrderlyExit) {
    // In this style gtest starts the test binary again for each death test, so the child does not
    // inherit the parent's state at that point.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    for (const ExitCase& c : ExitCases) {
        SCOPED_TRACE(c.label);
        // The block runs in a child process, so the hook, the signal handlers and FatalNoWait stay
        // unchanged in the parent. Status 99 would mean that FatalError had returned.
        EXPECT_EXIT(
            {
                FatalNoWait = 0;
                OrderlyExitHook = c.hook;
                if (c.ctrlCKey) PlatKeyQueuePush(3);
                if (c.signalFlag) {
                    // The handlers must be in place before the raise: SIGINT's default action
                    // would kill the child by signal, and ExitedWithCode would not match.
                    PlatInstallSignals();
                    raise(SIGINT);
                }
                FatalError("x");
                exit(99);
            },
            testing::ExitedWithCode(c.status), "");
    }
}

// ---- floating point ------------------------------------------------------

struct FpeCase { int subCode; const char* text; };
// A code without a text of its own is shown in decimal: 0x90 gives 144 and 0x80 gives 128. The
// integer division code takes the same path and gives 112.
static const FpeCase FpeCases[] = {
    {0x81, "Floating point number invalid"},
    {0x82, "Un-normalized floating point number"},
    {0x83, "Attempted FP division by 0.0"},
    {0x84, "Floating point overflow"},
    {0x85, "Floating point underflow"},
    {0x86, "Unexpected Floating point interrupt -- Inexact result"},
    {0x90, "Unexpected FP interrupt  -- errcode = 144"},
    {0x80, "Unexpected FP interrupt  -- errcode = 128"},
    {FPE_SUB_INTDIV, "Unexpected FP interrupt  -- errcode = 112"},
};

TEST(FpeMessageTest, SubCodesGiveTheirMessages) {
    for (const FpeCase& c : FpeCases) {
        char out[80];
        FpeMessage(c.subCode, out, sizeof out);
        EXPECT_STREQ(out, c.text) << std::hex << c.subCode;
    }
}

// Volatile operands keep the compiler from working the result out itself.
static double Divide(double a, double b) {
    volatile double x = a, y = b;
    return x / y;
}
// 1e308 * 1e10 passes the largest double, about 1.8e308, and must do so at run time for the trap
// to fire.
static double Multiply(double a, double b) {
    volatile double x = a, y = b;
    return x * y;
}

struct TrapCase {
    const char* label;
    double (*op)(double, double);
    double a, b;
    int pages;               // error pages shown by the operation
    const char* message;     // the last page's message
    int infinite;            // 1: infinity, 0: NaN
};
// In order: each trap is masked once it has been reported.
static const TrapCase TrapCases[] = {
    {"invalid stays quiet",     Divide,   0.0, 0.0, 0, "", 0},
    {"division by zero",        Divide,   1.0, 0.0, 1, "Attempted FP division by 0.0", 1},
    {"overflow",                Multiply, 1e308, 1e10, 1, "Floating point overflow", 1},
    {"division again untrapped", Divide,  -1.0, 0.0, 0, "", 1},
};

TEST_F(FatalTest, FloatingPointTrapShowsThePageAndContinues) {
    // Installed once, outside the loop, because the masks carry over from row to row. The division
    // in row 2 uses up its own trap only: overflow still reports in row 3, while the division in
    // row 4 stays quiet.
    InstallTrapHandlers();
    for (const TrapCase& c : TrapCases) {
        FatalCount = 0;
        FatalLast[0] = 0;
        double result = c.op(c.a, c.b);
        // The outcome is copied to locals before the first check, so the checks compare what the
        // operation itself left behind.
        int pages = FatalCount;
        std::string last = FatalLast;
        int infinite = std::isinf(result) ? 1 : 0;
        int nan = std::isnan(result) ? 1 : 0;
        SCOPED_TRACE(c.label);
        EXPECT_EQ(pages, c.pages);
        EXPECT_EQ(last, c.message);
        EXPECT_EQ(infinite, c.infinite);
        EXPECT_EQ(nan, 1 - c.infinite);
    }
    // Trap masks and signal handlers belong to the whole process, so they are put back for the
    // tests that follow.
    fedisableexcept(FE_ALL_EXCEPT);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGPIPE, SIGFPE, SIGSEGV, SIGBUS, SIGILL, SIGABRT})
        signal(sig, SIG_DFL);
}

// After the page the trapped division ran on untrapped; once re-armed (the
// next background cycle does it), a later division shows the page again.
TEST_F(FatalTest, TrapsAreArmedAgainAfterAReport) {
    InstallTrapHandlers();
    FatalCount = 0;
    EXPECT_TRUE(std::isinf(Divide(1.0, 0.0)));
    EXPECT_TRUE(std::isinf(Divide(2.0, 0.0)));   // still masked: no second page
    EXPECT_EQ(FatalCount, 1);
    // Without this call the count would stay at 1: the first division shows page 1, the second
    // none, the third page 2.
    PlatRearmFpTraps();
    EXPECT_TRUE(std::isinf(Divide(3.0, 0.0)));
    EXPECT_EQ(FatalCount, 2);
    fedisableexcept(FE_ALL_EXCEPT);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGPIPE, SIGFPE, SIGSEGV, SIGBUS, SIGILL, SIGABRT})
        signal(sig, SIG_DFL);
}

// An integer division by zero cannot go on: the page, then the orderly exit.
static volatile int IntResult;
// The attributes keep the undefined-behaviour sanitizer from reporting the division first and keep
// the call from being inlined. The volatile operands and result keep the division itself in the
// program.
__attribute__((no_sanitize("undefined"), noinline)) static void IntDivide(int a, int b) {
    volatile int x = a, y = b;
    IntResult = x / y;
}

// Runs as the exit hook in the child. The message goes to standard error, where EXPECT_EXIT
// matches it, and status 3 shows that the exit came through here.
static void ReportAndExit() {
    fprintf(stderr, "[%s]", FatalLast);
    exit(3);
}

TEST_F(FatalTest, IntegerDivisionEndsThroughTheOrderlyExit) {
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The hook is set before the division because control never comes back from it; reaching
    // exit(99) would mean the program had carried on.
    EXPECT_EXIT(
        {
            OrderlyExitHook = ReportAndExit;
            InstallTrapHandlers();
            IntDivide(1, 0);
            exit(99);
        },
        testing::ExitedWithCode(3), "\\[Unexpected FP interrupt  -- errcode = 112\\]");
}
