// The whole program under a fuzzer (see harness.h).
#include "harness.h"

#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/cycle.h"
#include "app/fatal.h"
#include "app/menu.h"
#include "app/settings.h"
#include "app/startup.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/idle.h"
#include "platform/keyboard.h"
#include "platform/serialdev.h"
#include "platform/signals.h"
#include "protocol/framing.h"
#include "protocol/periodic.h"
#include "protocol/Request.h"
#include "receiver/ident.h"
#include "receiver/state.h"
#include "serial/uart.h"
#include "simdevice.h"
#include "tui/keys.h"
#include "tui/screen.h"

// Thrown by the operator when the script is done, and by the exit stand-ins:
// it unwinds the program back to FuzzRunProgram.
struct FuzzEnd {};

enum { KEY_GAP_IDLES = 3 };      // idle waits between two keys of the script
enum { ESC_PRESSES_MAX = 200 };  // Esc presses after the script before the run ends anyway
enum { SETTINGS_NAME_CHARS = 16 };

static const char SettingsName[] = "fuzz.DEF";

// ---- the fuzz: device kind -------------------------------------------------

// One device per PC port choice ("fuzz:0" .. "fuzz:4"); it serves the script
// bytes of the program port that uses that choice.
struct FuzzDevice {
    int Open;
    int Port;
    std::string Pending;          // acknowledgements waiting to be sent
    std::string Line;             // what the program is sending, up to its line feed
};
static FuzzDevice FuzzDevices[PORT_CHOICES];
static std::vector<const std::string*> PortChunks[2];
static size_t NextChunk[2];
static const FuzzScript* Running;

static int FuzzCheck(const char* address, char* err, int errSize) {
    if (address[0] >= '0' && address[0] < '0' + PORT_CHOICES && !address[1]) return 1;
    snprintf(err, errSize, "no fuzz device %s", address);
    return 0;
}

static void* FuzzOpen(const char* address, char* err, int errSize) {
    if (!FuzzCheck(address, err, errSize)) return 0;
    int choice = address[0] - '0';
    FuzzDevice* d = &FuzzDevices[choice];
    d->Open = 1;
    d->Port = Settings.CduPort == choice ? 0 : 1;
    d->Pending.clear();
    d->Line.clear();
    return d;
}

static void FuzzClose(void* handle) { ((FuzzDevice*)handle)->Open = 0; }

// With AutoAcknowledge, every "$PXKRG,nnn" line the program sends is answered
// by sentence 101 with reason 0.
static void FuzzInput(void* handle, double, const char* bytes, int count) {
    FuzzDevice* d = (FuzzDevice*)handle;
    if (!Running || !Running->AutoAcknowledge) return;
    for (int i = 0; i < count; i++) {
        if (bytes[i] != '\n') {
            if (d->Line.size() < SENTENCE_SIZE) d->Line += bytes[i];
            continue;
        }
        const std::string& l = d->Line;
        if (l.compare(0, 7, "$PXKRG,") == 0 && l.size() >= 10 && isdigit((unsigned char)l[7]) &&
            isdigit((unsigned char)l[8]) && isdigit((unsigned char)l[9])) {
            char body[16], ack[SENTENCE_SIZE];
            snprintf(body, sizeof body, "%.3s,0,,", l.c_str() + 7);
            int n = makePXK(ack, 101, body, sizeof ack);
            d->Pending.append(ack, n);
        }
        d->Line.clear();
    }
}

// One chunk of the script per call (the driver calls again only when the
// buffer was filled), acknowledgements first.
static int FuzzOutput(void* handle, double, char* out, int cap) {
    FuzzDevice* d = (FuzzDevice*)handle;
    if (!d->Pending.empty()) {
        int n = (int)std::min<size_t>(d->Pending.size(), (size_t)cap - 1);
        memcpy(out, d->Pending.data(), n);
        d->Pending.erase(0, n);
        return n;
    }
    int p = d->Port;
    if (NextChunk[p] >= PortChunks[p].size()) return 0;
    const std::string* c = PortChunks[p][NextChunk[p]++];
    int n = (int)std::min<size_t>(c->size(), (size_t)cap - 1);
    memcpy(out, c->data(), n);
    return n;
}

// Named members: what later kinds may add stays null here.
static const SerDevKindOps FuzzKind = {
    .Prefix = "fuzz:", .Check = FuzzCheck, .Open = FuzzOpen, .Close = FuzzClose,
    .Input = FuzzInput, .Output = FuzzOutput,
};

// ---- the operator ------------------------------------------------------------

static size_t NextKey;
static int IdleCount, SinceKey, EscPresses;

// The fuzzer's own handlers of the crash signals: the program's start-up puts
// its own in (they restore the terminal and die), which would keep the
// fuzzer from saving the input that crashed. Its SIGFPE handler stays: that
// is the program's floating-point trap.
static const int CrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGABRT};
static struct sigaction FuzzerHandlers[sizeof CrashSignals / sizeof CrashSignals[0]];
static int HandlersPutBack;

static void SaveFuzzerHandlers() {
    for (size_t i = 0; i < sizeof CrashSignals / sizeof CrashSignals[0]; i++)
        sigaction(CrashSignals[i], nullptr, &FuzzerHandlers[i]);
}

static void PutBackFuzzerHandlers() {
    for (size_t i = 0; i < sizeof CrashSignals / sizeof CrashSignals[0]; i++)
        sigaction(CrashSignals[i], &FuzzerHandlers[i], nullptr);
    HandlersPutBack = 1;
}

static int FuzzExitAction(int16_t) { throw FuzzEnd{}; }
static void FuzzExit() { throw FuzzEnd{}; }

static int ScriptDelivered() {
    for (int p = 0; p < 2; p++) {
        if (NextChunk[p] < PortChunks[p].size()) return 0;
        if (Rings[p] && Rings[p]->ReadA != RingWriteIndex(p)) return 0;
    }
    return 1;
}

static int AtMainMenu() { return CurrentScreen == 3 && SaveStackDepth() == 0; }

// Runs in every idle wait: the program waits for something.
static void Operator() {
    // The program's own exits would end the process: they end the run instead.
    OrderlyExitHook = FuzzExit;
    MenuActions[ACT_EXIT] = FuzzExitAction;
    if (!HandlersPutBack) PutBackFuzzerHandlers();
    if (++IdleCount > Running->IdleLimit) throw FuzzEnd{};
    if (PlatKeyQueueCount() > 0 || ++SinceKey < KEY_GAP_IDLES) return;
    SinceKey = 0;
    if (NextKey < Running->Keys.size()) {
        int key = Running->Keys[NextKey++];
        if (key == 3) PlatRequestExit();   // Ctrl-C, as the terminal gives it
        else PlatKeyQueuePush(key);
        return;
    }
    if (!ScriptDelivered() || IdleCount < Running->MinIdle) return;
    if (AtMainMenu() || ++EscPresses > ESC_PRESSES_MAX) throw FuzzEnd{};
    PlatKeyQueuePush(KEY_ESC);
}

// ---- set-up and the run -------------------------------------------------------

// The program's files (settings, replays, logs named without a folder) are
// made in a folder of their own, the current folder while a run lasts; the
// fuzzer's own files stay where it was started.
static const char* Sandbox;

static void AbortOnInternalError(const char* message) {
    char screen[CON_ROWS * (CON_COLS + 1) + 1];
    ConDumpText(screen, sizeof screen);
    fprintf(stderr, "\n==== the screen before the page (%d saved screens):\n%s\n", SaveStackDepth(), screen);
    fprintf(stderr, "==== internal error page: %s\n", message);
    PutBackFuzzerHandlers();
    abort();
}

static int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }
// The sandbox goes when the fuzzer ends (a crash leaves it for a look).
static void RemoveSandbox() { nftw(Sandbox, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }

// The driver's waits (XOFF, a full line) pass on the test clock.
static void PassOnTheTestClock(int ms) { PlatClockAdvance(ms); }

void FuzzInit() {
    static int done;
    if (done) return;
    done = 1;
    static char dir[] = "/tmp/cdu-fuzz-XXXXXX";
    if (!mkdtemp(dir)) abort();
    Sandbox = dir;
    atexit(RemoveSandbox);
    setenv("HOME", dir, 1);
    setenv("XDG_CONFIG_HOME", dir, 1);
    setenv("COMSPEC", "/bin/true", 1);
    setenv("CDU_PRINTER", "/dev/null", 1);
    PlatClockStart();
    PlatClockManual(1);
    ConStart(CON_BACKEND_HEADLESS);
    RingsAllocate();
    SimDevicesInit();
    SerDevRegisterKind(&FuzzKind);
    FatalReportHook = AbortOnInternalError;
    SerDevWaitHook = PassOnTheTestClock;
}

void FuzzArmTraps() { PlatEnableFpTraps(); }

void FuzzDisarmTraps() {
    fedisableexcept(FE_ALL_EXCEPT);
    feclearexcept(FE_ALL_EXCEPT);
}

// What a fresh process would start with.
static void ResetProgram() {
    RestorePortByIndex(0);
    RestorePortByIndex(1);
    SimDevicesForget();
    ResetPortDevices();
    while (SaveStackDepth() > 0) ScrPut();
    PlatKeyQueueClear();
    while (GetKey()) {}
    PlatClearExitRequest();
    PlatTakeSuspendRequest();
    PlatClockSet(0);
    timenow = 0;
    for (int p = 0; p < 2; p++) {
        Rings[p]->WriteIndex.store(0);
        Rings[p]->ReadA = Rings[p]->ReadB = 0;
        Rings[p]->OverflowA = Rings[p]->OverflowB = 0;
        ResetSentenceAssembly(p);
        memset(&SendTable[p], 0, sizeof SendTable[p]);
        memset(&Request[p], 0, sizeof Request[p]);
        memset(&PeriodicTables[p], 0, sizeof PeriodicTables[p]);
        IdentState[p] = 0;
        EphemerisPending[p] = 0;
        BlankUnitIdent(p);
        LastOperatingMode[p] = 0;
        if (ReplaySource[p].Active && ReplaySource[p].File >= 0) close(ReplaySource[p].File);
        memset(&ReplaySource[p], 0, sizeof ReplaySource[p]);
        ReplaySource[p].File = -1;
    }
    ReplayActive = 0;
    ReplayRate = 100000;
    ReceiverStateInit();
    CurrentPort = 0;
    ComLostGuard = 0;
    AckBoxOpen = 0;
    EstablishRunning = 0;
    UnrecognisedProductShown = 0;
    SendFlag = RecvFlag = 0;
    NextBoxRow = 0;
    memset(MenuSelection, 0, sizeof MenuSelection);
    SettingsDirty = 0;
    FatalCount = 0;
}

static void WriteFile(const char* name, const std::string& bytes) {
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) abort();
    if (!bytes.empty() && write(fd, bytes.data(), bytes.size()) != (ssize_t)bytes.size()) abort();
    close(fd);
}

static void PrepareFiles(const FuzzScript& s, std::vector<std::string>* replayNames) {
    unlink(SettingsName);
    rmdir(SettingsName);
    unlink("fuzz.DEF.bad");
    if (s.SettingsFile) {
        WriteFile(SettingsName, *s.SettingsFile);
    } else if (!s.FirstRun) {
        SettingsBlock b;
        SettingsDefaults(&b);
        unsigned char bytes[SETTINGS_SIZE];
        SettingsToBytes(&b, bytes);
        WriteFile(SettingsName, std::string((const char*)bytes, SETTINGS_SIZE));
    }
    for (size_t k = 0; k < s.ReplayFiles.size() && k < 2; k++) {
        char name[16];
        snprintf(name, sizeof name, "replay%zu", k);
        WriteFile(name, s.ReplayFiles[k]);
        replayNames->push_back(name);
    }
}

static void PrepareDevices(const FuzzScript& s) {
    if (s.SimulatedUnits) {
        SetSimulatedDevice(0, "sim:2612");
        SetSimulatedDevice(1, ImMode ? "sim:7412" : "sim:2612");
        return;
    }
    // Every port choice has a fuzz device, so that no setting reaches a real one.
    for (int c = 0; c < PORT_CHOICES; c++) {
        if (c == 2) continue;   // "None"
        char name[16];
        snprintf(name, sizeof name, "fuzz:%d", c);
        SetPortDevice(c, name);
    }
}

void FuzzRunProgram(const FuzzScript& s) {
    FuzzInit();
    char home[4096];
    if (!getcwd(home, sizeof home) || chdir(Sandbox) != 0) abort();
    static int saved;   // by the first run the fuzzer has put its handlers in
    if (!saved) SaveFuzzerHandlers(), saved = 1;
    ResetProgram();
    Running = &s;
    for (int p = 0; p < 2; p++) {
        PortChunks[p].clear();
        NextChunk[p] = 0;
    }
    for (const FuzzChunk& c : s.Chunks) PortChunks[c.Port & 1].push_back(&c.Bytes);
    NextKey = 0;
    IdleCount = SinceKey = EscPresses = 0;
    HandlersPutBack = 0;
    std::vector<std::string> replayNames;
    PrepareFiles(s, &replayNames);
    std::vector<char*> replayArgs;
    for (std::string& n : replayNames) replayArgs.push_back(&n[0]);
    PrepareDevices(s);
    PlatIdleProbe = Operator;
    try {
        StartUp("cdu", SettingsName, (int)replayArgs.size(), replayArgs.data());
        MainMenu();
    } catch (const FuzzEnd&) {
    }
    PlatIdleProbe = nullptr;
    FuzzDisarmTraps();
    Running = nullptr;
    if (chdir(home) != 0) abort();
    if (getenv("FUZZ_TRACE")) fprintf(stderr, "run: %d idle waits, %zu keys, escs %d, screen %d\n", IdleCount, NextKey, EscPresses, CurrentScreen);
}

// ---- input helpers ------------------------------------------------------------

static const int SpecialKeys[] = {
    KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_TAB, KEY_SHIFT_TAB, KEY_HOME, KEY_END,
    KEY_PGUP, KEY_PGDN, KEY_INS, KEY_DEL, KEY_ENTER, KEY_ESC, KEY_BS, KEY_ALT_X,
    KEY_F1, KEY_F2, KEY_F3, KEY_F4, KEY_F5, KEY_F6, KEY_F7, KEY_F8, KEY_F9, KEY_F10,
    KEY_CTRL_L, 3 /* Ctrl-C */, 127, 1,
};
enum { SPECIAL_KEYS = sizeof SpecialKeys / sizeof SpecialKeys[0] };

int FuzzKeyOfByte(uint8_t b) {
    if (b >= 32 && b < 127) return b;
    if (b >= 128 + SPECIAL_KEYS && b != 255) return b;   // code page 437 characters
    return SpecialKeys[b % SPECIAL_KEYS];
}

void FuzzRepairChecksums(std::string* text) {
    static const char Hex[] = "0123456789ABCDEF";
    std::string& t = *text;
    for (size_t i = 0; i < t.size(); i++) {
        if (t[i] != '$') continue;
        size_t star = t.find('*', i + 1);
        if (star == std::string::npos || star + 2 >= t.size()) break;   // no room for the digits
        if (t.find('$', i + 1) < star) continue;
        unsigned char sum = 0;
        for (size_t k = i + 1; k < star; k++) sum ^= (unsigned char)t[k];
        t[star + 1] = Hex[sum >> 4];
        t[star + 2] = Hex[sum & 15];
        i = star + 2;
    }
}
