// The whole program under a fuzzer (see harness.h).
#include "harness.h"
#include "snapshot.h"

#include <cerrno>
#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>
#include <set>
#include <algorithm>
#include <vector>

#include "app/cycle.h"
#include "app/fatal.h"
#include "app/menu.h"
#include "app/settings.h"
#include "app/startup.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/idle.h"
#include "platform/keyboard.h"
#include "platform/serialdev.h"
#include "platform/signals.h"
#include "protocol/dispatch.h"
#include "protocol/framing.h"
#include "tui/form.h"
#include "protocol/periodic.h"
#include "protocol/Request.h"
#include "receiver/ident.h"
#include "receiver/state.h"
#include "serial/uart.h"
#include "simdevice.h"
#include "simunit.h"
#include "tui/keys.h"
#include "tui/screen.h"

// Thrown by the operator when the script is done, and by the exit stand-ins:
// it unwinds the program back to FuzzRunProgram.
struct FuzzEnd {};

enum { KEY_GAP_IDLES = 3 };      // idle waits between two keys of the script
enum { ESC_PRESSES_MAX = 200 };  // Esc presses after the script before the run ends anyway
enum { START_UP_PATIENCE_IDLES = 2000 };  // idle waits of the start-up before an Esc however it waits
enum { SETTINGS_NAME_CHARS = 16 };
enum { SERVE_BEFORE_IMAGE_MAX = 8 };
enum { CLEARED_STACK_BYTES = 256 * 1024 };   // stack below a checked run, cleared before it     // driver passes that empty the devices before an image

static const char SettingsName[] = "fuzz.DEF";

// ---- the fuzz: device kind -------------------------------------------------

// One device per PC port choice ("fuzz:0" .. "fuzz:4"); it serves the script
// bytes of the program port that uses that choice.
struct FuzzDevice {
    int Open;
    int Port;
    std::string Pending;          // acknowledgements waiting to be sent
    std::string Line;             // what the program is sending, up to its line feed
    size_t Replied;               // sentences answered by the script's replies
};
static FuzzDevice FuzzDevices[PORT_CHOICES];
static std::vector<const FuzzChunk*> PortChunks[2];
static size_t NextChunk[2], ChunkSent[2];   // the chunk being sent, and how much of it went
static size_t NextKey;                      // keys of the script pressed so far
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

// Every "$PXKRG,nnn" line the program sends is answered by sentence 101 as
// the script's replies say (accepted, refused with a reason, or not at all),
// or accepted with AutoAcknowledge.
static void FuzzInput(void* handle, double, const char* bytes, int count) {
    FuzzDevice* d = (FuzzDevice*)handle;
    if (!Running || (!Running->AutoAcknowledge && Running->Replies.empty())) return;
    for (int i = 0; i < count; i++) {
        if (bytes[i] != '\n') {
            if (d->Line.size() < SENTENCE_SIZE) d->Line += bytes[i];
            continue;
        }
        const std::string& l = d->Line;
        if (l.compare(0, 7, "$PXKRG,") == 0 && l.size() >= 10 && isdigit((unsigned char)l[7]) &&
            isdigit((unsigned char)l[8]) && isdigit((unsigned char)l[9])) {
            int reason = 0;
            if (!Running->Replies.empty()) {
                uint8_t r = (uint8_t)Running->Replies[d->Replied++ % Running->Replies.size()];
                reason = (r & 3) == 0 ? -1 : (r & 3) == 2 ? 1 + ((r >> 2) & 7) : 0;
            }
            if (reason >= 0) {
                char body[24], ack[SENTENCE_SIZE];
                snprintf(body, sizeof body, "%.3s,%d,,", l.c_str() + 7, reason);
                int n = makePXK(ack, 101, body, sizeof ack);
                d->Pending.append(ack, n);
            }
        }
        d->Line.clear();
    }
}

// 1 when port p has a chunk that may be sent now.
static int ChunkDue(int p) {
    return Running && NextChunk[p] < PortChunks[p].size() && PortChunks[p][NextChunk[p]]->KeysBefore <= NextKey;
}

// Acknowledgements first, then every chunk that may be sent, as much as the
// driver takes (it calls again while the buffer is filled).
static int FuzzOutput(void* handle, double, char* out, int cap) {
    FuzzDevice* d = (FuzzDevice*)handle;
    int n = 0;
    if (!d->Pending.empty()) {
        n = (int)std::min<size_t>(d->Pending.size(), (size_t)cap);
        memcpy(out, d->Pending.data(), n);
        d->Pending.erase(0, n);
    }
    int p = d->Port;
    while (n < cap && ChunkDue(p)) {
        const std::string& c = PortChunks[p][NextChunk[p]]->Bytes;
        size_t k = std::min<size_t>(c.size() - ChunkSent[p], (size_t)(cap - n));
        memcpy(out + n, c.data() + ChunkSent[p], k);
        n += (int)k;
        ChunkSent[p] += k;
        if (ChunkSent[p] == c.size()) NextChunk[p]++, ChunkSent[p] = 0;
    }
    return n;
}

// Due now while something waits to be sent; else never (the operator's next
// key may make a chunk due, and the driver asks again after every pass).
static double FuzzNextDue(void* handle) {
    FuzzDevice* d = (FuzzDevice*)handle;
    return !d->Pending.empty() || ChunkDue(d->Port) ? 0.0 : 1e300;
}

// Named members: what later kinds may add stays null here.
static const SerDevKindOps FuzzKind = {
    .Prefix = "fuzz:", .Check = FuzzCheck, .Open = FuzzOpen, .Close = FuzzClose,
    .Input = FuzzInput, .Output = FuzzOutput, .NextDue = FuzzNextDue,
};

// ---- the changed fields of the open forms -------------------------------------

// Every decoder runs through a wrapper that notes the values of the changed
// fields of the open forms; once the sentence is dispatched (the decoder and
// what the dispatch does after it have run) they must be unchanged. Sentences
// dispatched inside a decoder's own waits nest.
enum { HANDLER_ROWS_MAX = 64, NESTED_SENTENCES_MAX = 8 };
static SentenceDecoder RealDecoders[HANDLER_ROWS_MAX];
static HeldFields ChangedBefore[NESTED_SENTENCES_MAX];
static int SentenceDepth;        // sentences being dispatched, one inside the other
static int ChangedFieldChecks;   // checks of a run that found changed fields (FUZZ_TRACE)
static char LastSentence[SENTENCE_SIZE + 1];   // the sentence of the last check

static void CheckedDecoder(const char* line, char* fields[], int count, int flags, int port) {
    int id = 100 * (line[7] - 48) + 10 * (line[8] - 48) + (line[9] - 48);
    const SentenceHandler* h = FindSentenceHandler(id);
    if (!h) return;
    if (SentenceDepth < NESTED_SENTENCES_MAX) HoldChangedFields(&ChangedBefore[SentenceDepth]);
    SentenceDepth++;
    snprintf(LastSentence, sizeof LastSentence, "%s", line);
    SentenceDecoder real = RealDecoders[h - SentenceHandlers];
    if (real) real(line, fields, count, flags, port);
}

static void WrapDecoders() {
    if (SentenceHandlerCount > HANDLER_ROWS_MAX) abort();   // HANDLER_ROWS_MAX must grow with the table
    for (int i = 0; i < SentenceHandlerCount; i++) {
        SentenceDecoder* d = SentenceHandlers[i].Decoder;
        if (*d == CheckedDecoder) continue;
        RealDecoders[i] = *d;
        *d = CheckedDecoder;
    }
}

static void PutBackFuzzerHandlers();

static void ChangedFieldLost(const HeldField& was, const HeldField& is) {
    char screen[CON_ROWS * (CON_COLS + 1) + 1];
    ConDumpText(screen, sizeof screen);
    fprintf(stderr, "\n%s\n==== a field marked changed lost the operator's value to a unit's sentence (%d bytes:",
            screen, is.Size);
    for (int b = 0; b < is.Size; b++) fprintf(stderr, " %02x", was.Bytes[b]);
    fprintf(stderr, ", then");
    for (int b = 0; b < is.Size; b++) fprintf(stderr, " %02x", is.Bytes[b]);
    fprintf(stderr, "; the sentence %s)\n", LastSentence);
    PutBackFuzzerHandlers();
    abort();
}

// The end of a sentence's dispatch: the fields changed before it hold their values.
static void SentenceDispatched(int id) {
    if (!FindSentenceHandler(id) || SentenceDepth == 0) return;
    SentenceDepth--;
    if (SentenceDepth >= NESTED_SENTENCES_MAX || !Running || !Running->CheckChangedFields) return;
    const HeldFields& before = ChangedBefore[SentenceDepth];
    if (before.Count == 0) return;
    ChangedFieldChecks++;
    HeldFields now;
    HoldChangedFields(&now);
    for (int i = 0; i < before.Count; i++)
        for (int k = 0; k < now.Count; k++) {
            const HeldField &was = before.Fields[i], &is = now.Fields[k];
            if (is.Value == was.Value && is.Size == was.Size && memcmp(is.Bytes, was.Bytes, is.Size) != 0)
                ChangedFieldLost(was, is);
        }
}

// ---- the operator ------------------------------------------------------------

static int IdleCount, SinceKey, EscPresses;
static int StartingUp;   // the start-up of the started image: the operator only watches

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

// The bytes due before the next key, and the acknowledgements of what the
// program sent, are sent and read.
static int BytesBeforeKeyRead() {
    for (int p = 0; p < 2; p++) {
        if (ChunkDue(p)) return 0;
        if (Rings[p] && Rings[p]->ReadA != RingWriteIndex(p)) return 0;
    }
    for (const FuzzDevice& d : FuzzDevices)
        if (d.Open && !d.Pending.empty()) return 0;
    return 1;
}

// The program waits for a unit: a sentence sent and not yet acknowledged, or
// a query not yet answered. The next key then waits a few idle waits, so
// that a screen's fetch is answered before the key that was meant for the form.
static int AwaitingUnit() {
    for (int p = 0; p < 2; p++) {
        const SendSlotTable* t = &SendTable[p];
        for (int i = 0; i < t->HighWater; i++)
            if (t->Slots[i].State == SLOT_QUEUED || t->Slots[i].State == SLOT_AWAITED) return 1;
        const RequestTable* q = &Request[p];
        for (int i = 0; i < q->HighWater; i++)
            if (q->Entries[i].State == REQ_QUERY || q->Entries[i].State == REQ_AWAITED) return 1;
    }
    return 0;
}

static int AtMainMenu() { return CurrentScreen == 3 && SaveStackDepth() == 0; }

// The start-up of the started image: the operator answers a box that waits
// for a key with Esc, once the program no longer waits for a unit.
static void StartUpOperator() {
    if (PlatKeyQueueCount() > 0) return;
    if (++SinceKey < START_UP_PATIENCE_IDLES && AwaitingUnit()) return;
    SinceKey = 0;
    PlatKeyQueuePush(KEY_ESC);
}

// Runs in every idle wait: the program waits for something. A key is
// pressed as soon as the one before it was read and the bytes before it
// are read (a few idle waits later while the program waits for a simulated
// unit).
static void Operator() {
    // The program's own exits would end the process: they end the run instead.
    OrderlyExitHook = FuzzExit;
    MenuActions[ACT_EXIT] = FuzzExitAction;
    if (!HandlersPutBack) PutBackFuzzerHandlers();
    if (++IdleCount > Running->IdleLimit) throw FuzzEnd{};
    if (StartingUp) return StartUpOperator();
    if (PlatKeyQueueCount() > 0 || !BytesBeforeKeyRead()) return;
    // Fuzz devices have sent all they had by now; simulated units answer in
    // their own time.
    if (Running->SimulatedUnits && ++SinceKey < KEY_GAP_IDLES && AwaitingUnit()) return;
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

// ---- the program's files --------------------------------------------------------

static int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

// Files the program holds open, through the platform's file calls: a run
// from the started image must close what it opened (the image does not know
// those files), and must not have closed what the image holds open.
static std::set<int> ProgramFiles, ImageFiles;
static PlatSysCalls RealSys;

static int SandboxTouched;   // the program opened or renamed a file since the files were put back

static const char* Sandbox;

// The program writes only inside the sandbox: an operator's file name that
// leads elsewhere (an absolute path, "..") is refused as the system refuses
// a folder without write permission, so that runs neither litter the file
// system nor depend on what earlier runs left there.
static int OutsideSandbox(const char* path) {
    if (strstr(path, "..")) return 1;
    if (path[0] != '/') return 0;
    size_t n = strlen(Sandbox);
    return strncmp(path, Sandbox, n) != 0 || (path[n] != '/' && path[n] != 0);
}

static int TrackedOpen(const char* path, int flags, int mode) {
    SandboxTouched = 1;
    if ((flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) && OutsideSandbox(path)) {
        errno = EACCES;
        return -1;
    }
    int fd = RealSys.Open(path, flags, mode);
    if (fd >= 0) ProgramFiles.insert(fd);
    return fd;
}

static int TrackedClose(int fd) {
    ProgramFiles.erase(fd);
    return RealSys.Close(fd);
}

// Free space as the sandbox had it at the start: what other programs write
// meanwhile must not change a run.
static uint64_t SandboxFreeSpace;
static int FixedFreeSpace(const char*, uint64_t* bytes) {
    *bytes = SandboxFreeSpace;
    return 0;
}

// The sandbox's files are scratch: what the program makes durable need not reach the disk.
static int NoSync(int) { return 0; }

static int TrackedRename(const char* from, const char* to) {
    SandboxTouched = 1;
    if (OutsideSandbox(from) || OutsideSandbox(to)) {
        errno = EACCES;
        return -1;
    }
    return RealSys.Rename(from, to);
}

// The files of the sandbox folder as the started image found them (the
// settings file, log files), put back after a run that opened or renamed a
// file, with the offsets of the image's open files.
struct SandboxFile { std::string Name, Bytes; };
static std::vector<SandboxFile> ImageSandbox;
static std::vector<std::pair<int, off_t>> ImageOffsets;

static void TakeSandbox() {
    ImageSandbox.clear();
    DIR* dir = opendir(".");
    if (!dir) abort();
    while (struct dirent* e = readdir(dir)) {
        struct stat st;
        if (lstat(e->d_name, &st) != 0 || !S_ISREG(st.st_mode)) continue;
        SandboxFile f{e->d_name, std::string((size_t)st.st_size, '\0')};
        int fd = open(e->d_name, O_RDONLY);
        if (fd < 0 || read(fd, &f.Bytes[0], f.Bytes.size()) != (ssize_t)f.Bytes.size()) abort();
        close(fd);
        ImageSandbox.push_back(f);
    }
    closedir(dir);
    ImageOffsets.clear();
    for (int fd : ImageFiles) ImageOffsets.push_back({fd, lseek(fd, 0, SEEK_CUR)});
    SandboxTouched = 0;
}

static void WriteFile(const char* name, const std::string& bytes);

static void PutSandbox() {
    if (!SandboxTouched) return;
    std::set<std::string> kept;
    for (const SandboxFile& f : ImageSandbox) kept.insert(f.Name);
    DIR* dir = opendir(".");
    if (!dir) abort();
    std::vector<std::string> extra;
    while (struct dirent* e = readdir(dir))
        if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..") && !kept.count(e->d_name)) extra.push_back(e->d_name);
    closedir(dir);
    for (const std::string& name : extra) nftw(name.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    for (const SandboxFile& f : ImageSandbox) WriteFile(f.Name.c_str(), f.Bytes);
    for (auto& o : ImageOffsets) lseek(o.first, o.second, SEEK_SET);
    SandboxTouched = 0;
}

static void CloseProgramFiles(const std::set<int>& keep) {
    for (auto i = ProgramFiles.begin(); i != ProgramFiles.end();) {
        if (keep.count(*i)) { ++i; continue; }
        RealSys.Close(*i);
        i = ProgramFiles.erase(i);
    }
}

// ---- set-up and the run -------------------------------------------------------

// The program's files (settings, replays, logs named without a folder) are
// made in a folder of their own (Sandbox), the current folder while a run
// lasts; the fuzzer's own files stay where it was started.

static void AbortOnInternalError(const char* message) {
    char screen[CON_ROWS * (CON_COLS + 1) + 1];
    ConDumpText(screen, sizeof screen);
    fprintf(stderr, "\n==== the screen before the page (%d saved screens):\n%s\n", SaveStackDepth(), screen);
    fprintf(stderr, "==== internal error page: %s\n", message);
    PutBackFuzzerHandlers();
    abort();
}

// The sandbox goes when the fuzzer ends (a crash leaves it for a look).
static void RemoveSandbox() { nftw(Sandbox, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }

// What paces itself by the wall clock (the look at the terminal, the frame
// rate) goes by the test clock too.
static int64_t ManualWallClock() { return PlatMillis(); }

// The driver's waits (XOFF, a full line) pass on the test clock.
static void PassOnTheTestClock(int ms) { PlatClockAdvance(ms); }

// The program as a fresh process has it just before its start-up, and the
// program as its start-up left it (with simulated units or with fuzz devices).
static ProgramImage* Pristine;
static ProgramImage* Started;
static int StartedValid, StartedWithSim, LastWarm;
static int ImageGeneration;   // images of the started program taken so far
// The program's state is the started image's (run from it), so that its
// devices and files are the image's; else it is a fresh start's, whose
// devices and files are its own (the image's stay open meanwhile).
static int CurrentIsImage;
static FuzzDevice ImageFuzzDevices[PORT_CHOICES];   // the fuzz devices as the image has them open

static int KeepImageUnit(SimUnit* u);

void FuzzInit() {
    static int done;
    if (done) return;
    done = 1;
    // On a memory file system when there is one: the program makes, renames
    // and deletes files in many runs (settings saves, logs). Named by the
    // process, so that a fuzzer stopped by a signal (which skips the removal
    // at exit) leaves a folder that can be found.
    static char shm[64], tmp[64];
    snprintf(shm, sizeof shm, "/dev/shm/cdu-fuzz-%d-XXXXXX", (int)getpid());
    snprintf(tmp, sizeof tmp, "/tmp/cdu-fuzz-%d-XXXXXX", (int)getpid());
    char* dir = shm;
    if (!mkdtemp(dir)) dir = tmp;
    if (dir == tmp && !mkdtemp(dir)) abort();
    Sandbox = dir;
    atexit(RemoveSandbox);
    setenv("HOME", dir, 1);
    setenv("XDG_CONFIG_HOME", dir, 1);
    setenv("COMSPEC", "/bin/true", 1);
    setenv("CDU_PRINTER", "/dev/null", 1);
    PlatClockManual(1);
    PlatWallClockRead = ManualWallClock;   // after the manual clock: it reads that clock
    PlatClockStart();
    ConStart(CON_BACKEND_HEADLESS);
    RingsAllocate();
    SimDevicesInit();
    SerDevRegisterKind(&FuzzKind);
    SerDevServeInMemory(1);
    SimUnitKeepHook = KeepImageUnit;
    FatalReportHook = AbortOnInternalError;
    SerDevWaitHook = PassOnTheTestClock;
    PlatIdleProbe = Operator;
    ReplayRate = 100000;
    RealSys = PlatSys;
    PlatSys.Open = TrackedOpen;
    PlatSys.Close = TrackedClose;
    PlatSys.Rename = TrackedRename;
    PlatSys.Fdatasync = NoSync;
    PlatSyncInBackground = 0;   // the log's flushes in place: no worker thread outside the image
    if (RealSys.FreeSpace(dir, &SandboxFreeSpace) != 0) SandboxFreeSpace = (uint64_t)1 << 40;
    PlatSys.FreeSpace = FixedFreeSpace;
    Pristine = ProgramImageNew();
    Started = ProgramImageNew();
    ProgramImageTake(Pristine);
}

void FuzzArmTraps() { PlatEnableFpTraps(); }

void FuzzDisarmTraps() {
    fedisableexcept(FE_ALL_EXCEPT);
    feclearexcept(FE_ALL_EXCEPT);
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

// Where a run begins: the script's chunks by port, nothing pressed yet.
static void BeginScript(const FuzzScript& s) {
    Running = &s;
    for (int p = 0; p < 2; p++) {
        PortChunks[p].clear();
        NextChunk[p] = ChunkSent[p] = 0;
    }
    for (const FuzzChunk& c : s.Chunks) PortChunks[c.Port & 1].push_back(&c);
    for (FuzzDevice& d : FuzzDevices) d.Pending.clear(), d.Line.clear(), d.Replied = 0;
    SentenceDepth = ChangedFieldChecks = 0;
    NextKey = 0;
    IdleCount = SinceKey = EscPresses = 0;
}

// Closes the devices and files of the program's state (all but the image's
// files while keepImageFiles): the state must be the one that opened them.
static void CloseCurrentProgram(int keepImageFiles) {
    RestorePortByIndex(0);
    RestorePortByIndex(1);
    SimDevicesForget();
    CloseProgramFiles(keepImageFiles ? ImageFiles : std::set<int>());
}

// ---- the simulated units of the started image ----------------------------------

// A run from the started image may close its ports and open others. The
// units that the image refers to must outlive it, so that the image put back
// finds them: while the program runs from a usable image, a unit of the
// image that it destroys is kept (parked); the units that such runs made are
// freed before the image is put back, since it does not know them.
static std::vector<SimUnit*> ImageUnits;    // the units the started image refers to
static std::vector<SimUnit*> ParkedUnits;   // units of the image that the program destroyed

static int IsImageUnit(const SimUnit* u) { return std::find(ImageUnits.begin(), ImageUnits.end(), u) != ImageUnits.end(); }

static int KeepImageUnit(SimUnit* u) {
    if (!CurrentIsImage || !StartedValid || !IsImageUnit(u)) return 0;
    ParkedUnits.push_back(u);
    return 1;
}

// The state came from the started image: the units that runs made since go.
static void FreeRunUnits() {
    for (int i = 0; i < SIM_DEVICE_ROWS; i++)
        if (SimUnit* u = SimDeviceUnit(i); u && !IsImageUnit(u)) SimUnitDestroy(u);
}

// The image's units are its own again (put back), or go with it (given up).
static void ImageUnitsPutBack() { ParkedUnits.clear(); }
static void FreeParkedUnits() {
    std::vector<SimUnit*> parked;
    parked.swap(ParkedUnits);
    for (SimUnit* u : parked) SimUnitDestroy(u);
}

// Leaves the program's state for another: what it opened is closed, except
// what the started image holds while the image stays usable.
static void LeaveCurrentProgram() {
    if (CurrentIsImage && StartedValid) {   // the image's devices stay open
        FreeRunUnits();
        return;
    }
    CloseCurrentProgram(!CurrentIsImage && StartedValid);
}

// The program as a fresh process has it, with the script's files and devices.
static void FreshStart(const FuzzScript& s, std::vector<std::string>* replayNames) {
    LeaveCurrentProgram();
    ProgramImagePut(Pristine);
    CurrentIsImage = 0;
    SandboxTouched = 1;
    HandlersPutBack = 0;
    PrepareFiles(s, replayNames);
    PrepareDevices(s);
}

static void NothingAfterStartUp() {}
void (*FuzzAfterStartUpHook)() = NothingAfterStartUp;

static void StartProgram(const std::vector<std::string>& replayNames) {
    std::vector<char*> args;
    for (const std::string& n : replayNames) args.push_back((char*)n.c_str());
    StartUp("cdu", SettingsName, (int)args.size(), args.data());
    FuzzAfterStartUpHook();
    WrapDecoders();
    SentenceDoneSeam = SentenceDispatched;
}

// Gives up the started image: its devices and files are closed.
static void DropStarted() {
    if (!StartedValid) return;
    if (!CurrentIsImage) CloseCurrentProgram(1);
    else FreeRunUnits();
    ProgramImagePut(Started);
    ImageUnitsPutBack();
    CurrentIsImage = 1;
    StartedValid = 0;
    CloseCurrentProgram(0);
}

// A served device has something to move now (the program sent it bytes, or
// its output waits for room).
static int ServedDeviceDue() {
    for (int p = 0; p < 2; p++) {
        int dev = Ports[p].Device;
        if (Ports[p].Initialised && dev >= 0 && SerDevKind(dev) == SERDEV_KIND_SERVED &&
            SerDevNextDue(dev, timenow) <= timenow)
            return 1;
    }
    return 0;
}

// The started image: a start-up that meets no script (silent fuzz devices or
// the simulated units), kept.
static void TakeStarted(int simulated) {
    DropStarted();
    FuzzScript none;
    none.SimulatedUnits = simulated;
    std::vector<std::string> names;
    FreshStart(none, &names);
    BeginScript(none);
    StartingUp = 1;
    try {
        StartProgram(names);
    } catch (const FuzzEnd&) {
        char screen[CON_ROWS * (CON_COLS + 1) + 1];
        ConDumpText(screen, sizeof screen);
        fprintf(stderr, "fuzz harness: the start-up did not end by itself:\n%s\n", screen);
        abort();
    }
    StartingUp = 0;
    Running = nullptr;
    // What the program sent and its units answered is in the rings, not in
    // the devices' socket pairs, which no image holds: as the next pass
    // would, the driver serves the devices.
    for (int i = 0; i < SERVE_BEFORE_IMAGE_MAX && ServedDeviceDue(); i++) SerialService();
    ProgramImageTake(Started);
    ImageUnits.clear();
    for (int i = 0; i < SIM_DEVICE_ROWS; i++)
        if (SimUnit* u = SimDeviceUnit(i)) ImageUnits.push_back(u);
    ImageFiles = ProgramFiles;
    TakeSandbox();
    for (int c = 0; c < PORT_CHOICES; c++) ImageFuzzDevices[c] = FuzzDevices[c];
    StartedValid = 1;
    ImageGeneration++;
    StartedWithSim = simulated;
    CurrentIsImage = 1;
}

// The program's state as the started image has it.
static void PutStarted() {
    if (!CurrentIsImage) CloseCurrentProgram(1);
    else FreeRunUnits();
    ProgramImagePut(Started);
    ImageUnitsPutBack();
    PutSandbox();
    for (int c = 0; c < PORT_CHOICES; c++) FuzzDevices[c] = ImageFuzzDevices[c];
    CurrentIsImage = 1;
}

// After a run from the started image: what the program sent and the units
// still had for it is dropped, and the files the run opened are closed. The
// image stays usable while the devices and files it refers to are open.
static void EndWarmRun() {
    for (int p = 0; p < 2; p++) {
        int dev = Ports[p].Device;
        if (Ports[p].Initialised && dev >= 0 && SerDevKind(dev) == SERDEV_KIND_SERVED) {
            SerDevPump(dev, timenow, nullptr, p);
            SerDevDiscardInput(dev);
        }
    }
    int lostFile = 0;
    for (int fd : ImageFiles) lostFile |= !ProgramFiles.count(fd);
    CloseProgramFiles(ImageFiles);
    // Devices the run closed or opened leave nothing behind while every open
    // one is served in memory (no descriptor, the image holds the rest).
    int realDevice = 0;
    for (int dev = 0; dev < SERDEV_MAX; dev++) realDevice |= SerDevKind(dev) != 0 && SerDevKind(dev) != SERDEV_KIND_SERVED;
    if (lostFile || (SerDevOpenings != ProgramImageOpenings(Started) && realDevice)) StartedValid = 0;
    if (!StartedValid) FreeParkedUnits();
}

static int WarmScript(const FuzzScript& s) {
    return !s.ColdStart && !s.FirstRun && !s.SettingsFile && s.ReplayFiles.empty();
}

static void RunOnce(const FuzzScript& s) {
    char home[4096];
    if (!getcwd(home, sizeof home) || chdir(Sandbox) != 0) abort();
    static int saved;   // by the first run the fuzzer has put its handlers in
    if (!saved) SaveFuzzerHandlers(), saved = 1;
    LastWarm = WarmScript(s);
    std::vector<std::string> replayNames;
    if (!LastWarm) FreshStart(s, &replayNames);
    else if (!StartedValid || StartedWithSim != s.SimulatedUnits) TakeStarted(s.SimulatedUnits);
    else PutStarted();
    BeginScript(s);
    uint64_t passesBefore = CyclePasses;
    try {
        if (!LastWarm) StartProgram(replayNames);
        // A run from the started image arms the floating-point traps as its
        // start-up did: they are taken off after every run.
        else FuzzArmTraps();
        MainMenu();
    } catch (const FuzzEnd&) {
    }
    FuzzDisarmTraps();
    Running = nullptr;
    if (LastWarm) EndWarmRun();
    if (chdir(home) != 0) abort();
    if (getenv("FUZZ_TRACE"))
        fprintf(stderr, "run (%s): %llu passes, %d idle waits, %zu keys, escs %d, screen %d, %d changed-field checks, "
                "image %d%s\n", LastWarm ? "from the image" : "fresh", (unsigned long long)(CyclePasses - passesBefore),
                IdleCount, NextKey, EscPresses, CurrentScreen, ChangedFieldChecks, ImageGeneration,
                StartedValid ? "" : " (given up)");
    if (getenv("FUZZ_TRACE") && !strcmp(getenv("FUZZ_TRACE"), "screen")) {
        char screen[CON_ROWS * (CON_COLS + 1) + 1];
        ConDumpText(screen, sizeof screen);
        fprintf(stderr, "%s", screen);
    }
}

// With FUZZ_CHECK_IMAGE set, every run from the started image runs twice,
// with the run before it in between, and must leave the program in the same
// state both times: a program-wide record, heap record or file that the
// image does not put back shows as a difference (and aborts).
// Clears the stack below the caller's frame, where the next call's frames go.
__attribute__((noinline, no_sanitize("address"))) static void ClearStackBelow() {
    volatile char clear[CLEARED_STACK_BYTES];
    for (size_t i = 0; i < sizeof clear; i++) clear[i] = 0;
}

// Runs the script on a cleared stack: a record that takes a whole buffer
// from the stack (a text and the bytes after its end) then holds the same
// bytes after the same run, whatever ran before.
static void RunOnClearedStack(const FuzzScript& s) {
    ClearStackBelow();
    RunOnce(s);
}

static void CheckedRun(const FuzzScript& s) {
    static ProgramImage *first, *second;
    static FuzzScript previous;
    static int havePrevious;
    if (!first) first = ProgramImageNew(), second = ProgramImageNew();
    RunOnClearedStack(s);
    if (!LastWarm) return;
    ProgramImageTake(first);
    int generation = ImageGeneration;
    if (havePrevious) RunOnClearedStack(previous);
    RunOnClearedStack(s);
    previous = s;
    havePrevious = 1;
    if (generation != ImageGeneration || !StartedValid) return;   // a run set the ports up again: a new image
    ProgramImageTake(second);
    char what[200];
    if (ProgramImageDifference(first, second, what, sizeof what)) {
        fprintf(stderr, "==== the started image does not hold the whole program: a run ends otherwise after another run, "
                        "in %s\n", what);
        abort();
    }
}

void FuzzRunProgram(const FuzzScript& s) {
    FuzzInit();
    static int check = getenv("FUZZ_CHECK_IMAGE") != nullptr;
    if (check) CheckedRun(s);
    else RunOnce(s);
}

int FuzzLastRunWarm() { return LastWarm; }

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
