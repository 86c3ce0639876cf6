// Signals: SIGINT, SIGTERM and SIGHUP only set the exit request (the next key
// poll or background cycle runs the orderly exit; in an unattended program
// SIGHUP asks for the logs to be reopened and SIGUSR1 for a status report
// instead); SIGTSTP sets the suspend
// request; a crash signal gives the terminal back and dies by the same
// signal; SIGFPE goes to the fatal-error page and, for a floating-point trap,
// resumes with that exception masked.
// Owns the exit, suspend, reopen and status request flags and the SIGFPE handler routine.
#include "platform/signals.h"

#include <cfenv>
#include <csignal>
#include <cstring>
#include <ucontext.h>

#include "platform/console.h"
#include "platform/idle.h"

static volatile sig_atomic_t ExitRequest = 0;
static volatile sig_atomic_t SuspendRequest = 0;
static volatile sig_atomic_t ReopenRequest = 0;
static volatile sig_atomic_t StatusRequest = 0;
static PlatFpeHandler FpeHandler = nullptr;

static void OnExitSignal(int) {
    ExitRequest = 1;
    PlatIdleWake();
}

static void OnSuspendSignal(int) {
    SuspendRequest = 1;
    PlatIdleWake();
}

static void OnReopenSignal(int) {
    ReopenRequest = 1;
    PlatIdleWake();
}

static void OnStatusSignal(int) {
    StatusRequest = 1;
    PlatIdleWake();
}

// The disposition is already back to the default (SA_RESETHAND) and the
// signal is not blocked (SA_NODEFER), so raise ends the process at once.
static void OnCrashSignal(int sig) {
    ConEmergencyRestore();
    raise(sig);
}

// A stack overflow is a SIGSEGV too; its handler needs a stack of its own.
enum { ALT_STACK_SIZE = 64 * 1024 };
alignas(16) static char AltStack[ALT_STACK_SIZE];

static void Install(int sig, void (*handler)(int), int flags) {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(sig, &action, nullptr);
}

static const int ExitSignals[] = {SIGINT, SIGTERM, SIGHUP};
static const int CrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGABRT};

void PlatInstallSignals() {
    stack_t alt;
    memset(&alt, 0, sizeof alt);
    alt.ss_sp = AltStack;
    alt.ss_size = sizeof AltStack;
    sigaltstack(&alt, nullptr);
    for (int sig : ExitSignals) Install(sig, OnExitSignal, SA_RESTART);
    Install(SIGTSTP, OnSuspendSignal, SA_RESTART);
    for (int sig : CrashSignals) Install(sig, OnCrashSignal, SA_RESETHAND | SA_NODEFER | SA_ONSTACK);
    // A peer that closed a TCP bridge makes write fail with EPIPE instead.
    Install(SIGPIPE, SIG_IGN, 0);
}

int  PlatExitRequested() { return ExitRequest ? 1 : 0; }
void PlatClearExitRequest() { ExitRequest = 0; }

void PlatRequestExit() {
    ExitRequest = 1;
    PlatIdleWake();
}

void PlatServiceSignals() {
    Install(SIGHUP, OnReopenSignal, SA_RESTART);
    Install(SIGUSR1, OnStatusSignal, SA_RESTART);
}

int PlatTakeReopenRequest() {
    if (!ReopenRequest) return 0;
    ReopenRequest = 0;
    return 1;
}

int PlatTakeStatusRequest() {
    if (!StatusRequest) return 0;
    StatusRequest = 0;
    return 1;
}

int PlatTakeSuspendRequest() {
    if (!SuspendRequest) return 0;
    SuspendRequest = 0;
    return 1;
}


// ---- floating point ------------------------------------------------------

struct FpeCode { int SiCode; int SubCode; unsigned Flag; };   // Flag: the x86 exception bit
static const FpeCode FpeCodes[] = {
    {FPE_FLTINV, FPE_SUB_INVALID,    0x01},
    {FPE_FLTDIV, FPE_SUB_ZERODIVIDE, 0x04},
    {FPE_FLTOVF, FPE_SUB_OVERFLOW,   0x08},
    {FPE_FLTUND, FPE_SUB_UNDERFLOW,  0x10},
    {FPE_FLTRES, FPE_SUB_INEXACT,    0x20},
    {FPE_INTDIV, FPE_SUB_INTDIV,     0},
    {FPE_INTOVF, FPE_SUB_INTOVERFLOW, 0},
};

// Masks in the interrupted context every exception that is pending there
// (and the one reported), and clears the pending flags, so that the
// instruction runs again without trapping; the result is the masked
// default (an infinity for a division by zero).
static void MaskInContext(void* context, unsigned flag) {
#if defined(__x86_64__)
    ucontext_t* uc = static_cast<ucontext_t*>(context);
    if (!uc || !uc->uc_mcontext.fpregs) return;
    struct _libc_fpstate* fp = uc->uc_mcontext.fpregs;
    unsigned sse = (fp->mxcsr & 0x3F) | flag;
    fp->mxcsr = (fp->mxcsr | sse << 7) & ~0x3Fu;
    unsigned x87 = (fp->swd & 0x3F) | flag;
    fp->cwd = (uint16_t)(fp->cwd | x87);
    fp->swd = (uint16_t)(fp->swd & ~0x80BFu);   // flags, error summary, busy
#else
    (void)context;
    (void)flag;
#endif
}

// Set by the handler after it masked a trapped exception in the saved state.
static volatile sig_atomic_t FpTrapReported;

static void OnFpeSignal(int sig, siginfo_t* info, void* context) {
    int subCode = info ? info->si_code : 0;
    unsigned flag = 0;
    for (const FpeCode& c : FpeCodes)
        if (info && info->si_code == c.SiCode) {
            subCode = c.SubCode;
            flag = c.Flag;
        }
    if (FpeHandler) FpeHandler(subCode);
    if (subCode == FPE_SUB_INTDIV || subCode == FPE_SUB_INTOVERFLOW) {
        // The handler did not end the program; the division cannot be resumed.
        ConEmergencyRestore();
        signal(SIGFPE, SIG_DFL);
        return;                     // the instruction faults again and ends the process
    }
    MaskInContext(context, flag);
    FpTrapReported = 1;
}

int PlatInstallFpeHandler(PlatFpeHandler handler) {
    FpeHandler = handler;
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_sigaction = OnFpeSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO;
    return sigaction(SIGFPE, &action, nullptr) == 0 ? 1 : 0;
}

void PlatEnableFpTraps() {
    feclearexcept(FE_ALL_EXCEPT);
    feenableexcept(FE_DIVBYZERO | FE_OVERFLOW);
}

// The trapping instruction ran on untrapped; later ones trap again.
void PlatRearmFpTraps() {
    if (!FpTrapReported) return;
    FpTrapReported = 0;
    PlatEnableFpTraps();
}
